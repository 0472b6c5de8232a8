// The registry API on a hive file in a temporary machine root.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <climits>
#include <functional>
#include <optional>

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryText.h"

namespace platform {
namespace {

using Kind = RegistryError::Kind;

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Puts new text in place the way an editor that saves by rename does.
void ReplaceFile(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path + ".new");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
  f.close();
  ASSERT_TRUE(QFile::remove(path) || !QFile::exists(path));
  ASSERT_TRUE(QFile::rename(path + ".new", path));
}

// The kind of RegistryError that call throws; nullopt when it throws nothing.
std::optional<Kind> ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const RegistryError& e) {
    return e.kind();
  }
  return std::nullopt;
}

ino_t Inode(const QString& path) {
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return st.st_ino;
}

TEST(RegistryValues, EveryTypeRoundTripsThroughTheFile) {
  QTemporaryDir root;
  const QString text = "Строка с \"кавычками\", C:\\путь\\ и\r\nпереводом строки\tи табуляцией";
  QByteArray bytes;
  for (int i = 255; i >= 0; --i) bytes.append(static_cast<char>(i));
  {
    Registry reg(RegistryHive::LocalMachine, root.path());
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Maker\\Product\\CONFIG", true));
    reg.WriteString("Text", text);
    reg.WriteString("Empty", "");
    reg.WriteString("", "default");
    reg.WriteInteger("Min", INT_MIN);
    reg.WriteInteger("Max", INT_MAX);
    reg.WriteBool("On", true);
    reg.WriteBool("Off", false);
    reg.WriteBinaryData("Bytes", bytes);
    reg.WriteBinaryData("NoBytes", QByteArray());
  }
  // With the writer gone, a new object reads the file afresh.
  Registry reg(RegistryHive::LocalMachine, root.path());
  ASSERT_TRUE(reg.OpenKeyReadOnly("SOFTWARE\\Maker\\Product\\CONFIG"));
  EXPECT_EQ(reg.ReadString("Text"), text);
  EXPECT_EQ(reg.ReadString("Empty"), "");
  EXPECT_EQ(reg.ReadString(""), "default");
  EXPECT_EQ(reg.ReadInteger("Min"), INT_MIN);
  EXPECT_EQ(reg.ReadInteger("Max"), INT_MAX);
  EXPECT_TRUE(reg.ReadBool("On"));
  EXPECT_FALSE(reg.ReadBool("Off"));
  EXPECT_EQ(reg.ReadInteger("On"), 1);
  EXPECT_EQ(reg.ReadBinaryData("Bytes"), bytes);
  EXPECT_EQ(reg.ReadBinaryData("NoBytes"), QByteArray());
  EXPECT_EQ(reg.GetDataType("Empty"), RegistryDataType::String);
  EXPECT_EQ(reg.GetDataType("NoBytes"), RegistryDataType::Binary);

  const QByteArray file = ReadFile(root.path() + "/registry/HKLM.reg");
  EXPECT_TRUE(file.startsWith("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n")) << file.toStdString();
  EXPECT_TRUE(file.contains("\"Max\"=dword:7fffffff\n"));
  EXPECT_TRUE(file.contains("\"On\"=dword:00000001\n"));
  EXPECT_TRUE(file.contains("\"Text\"=hex(1):")) << "a text with a line break is written as bytes";
}

TEST(RegistryValues, ReadBoolIsAnyNonZeroInteger) {
  QTemporaryDir root;
  Registry reg(RegistryHive::LocalMachine, root.path());
  ASSERT_TRUE(reg.OpenKey("K", true));
  for (qint32 n : {0, 1, 2, -1, INT_MIN}) {
    reg.WriteInteger("Flag", n);
    EXPECT_EQ(reg.ReadBool("Flag"), n != 0) << n;
  }
}

TEST(RegistryValues, MissingAndMismatchedValuesAreToldApart) {
  QTemporaryDir root;
  Registry reg(RegistryHive::LocalMachine, root.path());
  ASSERT_TRUE(reg.OpenKey("K", true));
  reg.WriteString("S", "1");
  reg.WriteInteger("I", 1);
  reg.WriteBinaryData("B", "\x01");

  struct Reader {
    const char* name;
    RegistryDataType type;
    std::function<void(Registry&, const QString&)> read;
  };
  const Reader readers[] = {
      {"ReadString", RegistryDataType::String, [](Registry& r, const QString& n) { r.ReadString(n); }},
      {"ReadInteger", RegistryDataType::Integer, [](Registry& r, const QString& n) { r.ReadInteger(n); }},
      {"ReadBool", RegistryDataType::Integer, [](Registry& r, const QString& n) { r.ReadBool(n); }},
      {"ReadBinaryData", RegistryDataType::Binary, [](Registry& r, const QString& n) { r.ReadBinaryData(n); }},
  };
  const std::pair<QString, RegistryDataType> stored[] = {
      {"S", RegistryDataType::String}, {"I", RegistryDataType::Integer}, {"B", RegistryDataType::Binary}};
  for (const Reader& reader : readers) {
    for (const auto& [name, type] : stored) {
      const auto error = ErrorOf([&] { reader.read(reg, name); });
      if (type == reader.type)
        EXPECT_EQ(error, std::nullopt) << reader.name << " of " << name.toStdString();
      else
        EXPECT_EQ(error, Kind::TypeMismatch) << reader.name << " of " << name.toStdString();
      EXPECT_EQ(reg.GetDataType(name.toLower()), type);
    }
    EXPECT_EQ(ErrorOf([&] { reader.read(reg, "Missing"); }), Kind::MissingValue) << reader.name;
  }
  EXPECT_EQ(reg.GetDataType("Missing"), RegistryDataType::Unknown);
  EXPECT_FALSE(reg.ValueExists("Missing"));
  EXPECT_TRUE(reg.ValueExists("s"));

  try {
    reg.ReadInteger("S");
    FAIL();
  } catch (const RegistryError& e) {
    EXPECT_STREQ(e.what(), "the value 'S' in [HKEY_LOCAL_MACHINE\\K] is string, not integer");
  }
}

TEST(RegistryValues, RewritingChangesTypeAndKeepsTheFirstCase) {
  QTemporaryDir root;
  Registry reg(RegistryHive::LocalMachine, root.path());
  ASSERT_TRUE(reg.OpenKey("K", true));
  reg.WriteString("ComPort", "COM1");
  reg.WriteString("COMPORT", "COM2");
  reg.WriteString("Ёмкость", "a");
  reg.WriteString("ЁМКОСТЬ", "b");
  EXPECT_EQ(reg.GetValueNames(), QStringList({"ComPort", "Ёмкость"}));
  EXPECT_EQ(reg.ReadString("comport"), "COM2");
  EXPECT_EQ(reg.ReadString("ёмкость"), "b");
  reg.WriteInteger("comPORT", 3);
  EXPECT_EQ(reg.GetValueNames(), QStringList({"ComPort", "Ёмкость"}));
  EXPECT_EQ(reg.ReadInteger("ComPort"), 3);
  EXPECT_EQ(ErrorOf([&] { reg.ReadString("ComPort"); }), Kind::TypeMismatch);
}

TEST(RegistryValues, NamesAFileCannotHoldAreRefused) {
  QTemporaryDir root;
  Registry reg(RegistryHive::LocalMachine, root.path());
  ASSERT_TRUE(reg.OpenKey("K", true));
  EXPECT_EQ(ErrorOf([&] { reg.WriteString("two\nlines", "x"); }), Kind::BadName);
  EXPECT_FALSE(reg.OpenKey("tab\there", true));
  EXPECT_EQ(reg.CurrentPath(), "K") << "a refused open keeps the current key";
  EXPECT_TRUE(reg.GetValueNames().isEmpty());
}

TEST(RegistryValues, WithoutAWritableKeyNothingIsReadOrWritten) {
  QTemporaryDir root;
  Registry reg(RegistryHive::LocalMachine, root.path());
  EXPECT_EQ(ErrorOf([&] { reg.ReadString("a"); }), Kind::NoKey);
  EXPECT_EQ(ErrorOf([&] { reg.WriteInteger("a", 1); }), Kind::NoKey);
  EXPECT_EQ(ErrorOf([&] { reg.DeleteValue("a"); }), Kind::NoKey);
  EXPECT_FALSE(reg.ValueExists("a"));
  EXPECT_TRUE(reg.GetKeyNames().isEmpty());

  ASSERT_TRUE(reg.OpenKey("Conf", true));
  reg.WriteString("a", "1");
  const QByteArray before = ReadFile(reg.HiveFilePath());
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Conf"));
  EXPECT_EQ(reg.ReadString("a"), "1");
  EXPECT_EQ(ErrorOf([&] { reg.WriteString("a", "2"); }), Kind::NoKey);
  EXPECT_EQ(ErrorOf([&] { reg.DeleteValue("a"); }), Kind::NoKey);
  reg.CloseKey();
  EXPECT_EQ(ErrorOf([&] { reg.ReadString("a"); }), Kind::NoKey);
  EXPECT_EQ(ReadFile(reg.HiveFilePath()), before);

  // The open key deleted under it: reads and writes fail, nothing comes back.
  Registry other(RegistryHive::LocalMachine, root.path());
  ASSERT_TRUE(reg.OpenKey("Conf", false));
  ASSERT_TRUE(other.DeleteKey("Conf"));
  EXPECT_EQ(ErrorOf([&] { reg.ReadString("a"); }), Kind::NoKey);
  EXPECT_EQ(ErrorOf([&] { reg.WriteString("a", "3"); }), Kind::NoKey);
  EXPECT_FALSE(reg.ValueExists("a"));
  EXPECT_FALSE(other.KeyExists("Conf"));
}

TEST(RegistryKeys, PathsAreRelativeUnlessTheyStartWithABackslash) {
  QTemporaryDir root;
  Registry reg(RegistryHive::LocalMachine, root.path());
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Maker\\", true));
  EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\Maker");
  ASSERT_TRUE(reg.OpenKey("Product\\\\CONFIG", true));
  EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\Maker\\Product\\CONFIG");
  EXPECT_TRUE(reg.KeyExists("\\software\\maker\\product"));
  EXPECT_FALSE(reg.KeyExists("Product")) << "relative to SOFTWARE\\Maker\\Product\\CONFIG";
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE", false));
  EXPECT_TRUE(reg.KeyExists("Maker\\Product\\CONFIG"));

  EXPECT_FALSE(reg.OpenKey("Nowhere", false));
  EXPECT_FALSE(reg.OpenKeyReadOnly("\\Nowhere"));
  EXPECT_EQ(reg.CurrentPath(), "SOFTWARE") << "a failed open keeps the current key";
  EXPECT_FALSE(reg.KeyExists("\\Nowhere")) << "opening without create creates nothing";

  reg.CloseKey();
  EXPECT_EQ(reg.CurrentPath(), "");
  EXPECT_TRUE(reg.KeyExists("SOFTWARE\\Maker")) << "with no key open, paths start at the hive";
  ASSERT_TRUE(reg.OpenKey("software\\MAKER", false));
  EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\Maker") << "the stored case, not the case asked for";
}

TEST(RegistryKeys, ListingsKeepCaseAndOrder) {
  QTemporaryDir root;
  Registry reg(RegistryHive::LocalMachine, root.path());
  for (const char* key : {"\\K\\beta", "\\K\\Alpha", "\\K\\gamma\\deep", "\\K\\ALPHA\\x", "\\K\\Яблоко", "\\K\\арбуз"})
    ASSERT_TRUE(reg.OpenKey(QString::fromUtf8(key), true)) << key;
  ASSERT_TRUE(reg.OpenKey("\\K", false));
  EXPECT_EQ(reg.GetKeyNames(), QStringList({"Alpha", "beta", "gamma", "арбуз", "Яблоко"}));
  EXPECT_TRUE(reg.HasSubKeys());
  reg.WriteString("Zeta", "");
  reg.WriteInteger("alpha", 1);
  reg.WriteString("", "default");
  reg.WriteBinaryData("Mid", "x");
  EXPECT_EQ(reg.GetValueNames(), QStringList({"Zeta", "alpha", "", "Mid"})) << "values in the order first written";
  EXPECT_TRUE(reg.DeleteValue("ZETA"));
  EXPECT_FALSE(reg.DeleteValue("Zeta"));
  EXPECT_EQ(reg.GetValueNames(), QStringList({"alpha", "", "Mid"}));

  ASSERT_TRUE(reg.OpenKey("beta", false));
  EXPECT_FALSE(reg.HasSubKeys());
  EXPECT_TRUE(reg.GetKeyNames().isEmpty());
  EXPECT_TRUE(reg.GetValueNames().isEmpty());
}

TEST(RegistryKeys, EmptyKeysAreKept) {
  QTemporaryDir root;
  {
    Registry reg(RegistryHive::LocalMachine, root.path());
    ASSERT_TRUE(reg.OpenKey("A\\Empty", true));
  }
  Registry reg(RegistryHive::LocalMachine, root.path());
  EXPECT_TRUE(reg.KeyExists("A\\Empty"));
}

TEST(RegistryKeys, DeleteKeyTakesItsSubkeys) {
  QTemporaryDir root;
  Registry reg(RegistryHive::LocalMachine, root.path());
  ASSERT_TRUE(reg.OpenKey("\\App\\Ports\\COM1\\Settings", true));
  reg.WriteString("Baud", "9600");
  ASSERT_TRUE(reg.OpenKey("\\App\\Ports\\COM2", true));
  reg.WriteString("Baud", "115200");
  ASSERT_TRUE(reg.OpenKey("\\App\\PortsOld", true));

  ASSERT_TRUE(reg.OpenKey("\\App", false));
  EXPECT_TRUE(reg.DeleteKey("ports\\com1")) << "relative to the current key";
  EXPECT_FALSE(reg.KeyExists("Ports\\COM1"));
  EXPECT_FALSE(reg.KeyExists("Ports\\COM1\\Settings"));
  EXPECT_TRUE(reg.KeyExists("Ports\\COM2"));
  EXPECT_TRUE(reg.KeyExists("PortsOld")) << "a key whose name only starts the same stays";
  EXPECT_FALSE(reg.DeleteKey("Ports\\COM1"));
  EXPECT_FALSE(reg.DeleteKey("\\"));
  EXPECT_FALSE(reg.DeleteKey("")) << "an empty path is not the current key";
  EXPECT_TRUE(reg.KeyExists("\\App"));

  const QByteArray file = ReadFile(reg.HiveFilePath());
  EXPECT_FALSE(file.contains("COM1")) << file.toStdString();
  EXPECT_FALSE(file.contains("9600"));

  EXPECT_TRUE(reg.DeleteKey("\\APP")) << "absolute, the current key itself";
  reg.CloseKey();
  EXPECT_TRUE(reg.GetKeyNames().isEmpty());
  EXPECT_FALSE(reg.KeyExists("App"));
  EXPECT_EQ(ReadFile(reg.HiveFilePath()), "REGEDIT4\n\n");
}

TEST(RegistryFile, MissingFileIsAnEmptyHiveAndTheFirstWriteMakesIt) {
  QTemporaryDir root;
  Registry reg(RegistryHive::CurrentUser, root.path());
  EXPECT_EQ(reg.HiveFilePath(), root.path() + "/registry/HKCU.reg");
  EXPECT_FALSE(reg.KeyExists("Anything"));
  EXPECT_FALSE(reg.OpenKey("Anything", false));
  EXPECT_FALSE(reg.DeleteKey("Anything"));
  EXPECT_FALSE(QDir(root.path() + "/registry").exists()) << "reading creates nothing";

  ASSERT_TRUE(reg.OpenKey("Software\\Desk", true));
  reg.WriteInteger("Left", 10);
  EXPECT_EQ(ReadFile(root.path() + "/registry/HKCU.reg"),
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n\n[HKEY_CURRENT_USER\\Software\\Desk]\n"
            "\"Left\"=dword:0000000a\n\n");
  EXPECT_FALSE(QFile::exists(root.path() + "/registry/HKLM.reg")) << "the hives are apart";
  EXPECT_FALSE(Registry(RegistryHive::LocalMachine, root.path()).KeyExists("Software"));
}

TEST(RegistryFile, UnchangedWritesLeaveTheFileAlone) {
  QTemporaryDir root;
  Registry reg(RegistryHive::LocalMachine, root.path());
  ASSERT_TRUE(reg.OpenKey("K", true));
  reg.WriteString("a", "1");
  const ino_t inode = Inode(reg.HiveFilePath());
  reg.WriteString("A", "1");
  ASSERT_TRUE(reg.OpenKey("\\k", true));
  EXPECT_FALSE(reg.DeleteValue("none"));
  EXPECT_EQ(Inode(reg.HiveFilePath()), inode);
  reg.WriteString("a", "2");
  EXPECT_NE(Inode(reg.HiveFilePath()), inode);
}

TEST(RegistryFile, SeesAFileReplacedOrEditedUnderIt) {
  QTemporaryDir root;
  Registry reg(RegistryHive::LocalMachine, root.path());
  ASSERT_TRUE(reg.OpenKey("K", true));
  reg.WriteString("a", "old");
  ASSERT_EQ(reg.ReadString("a"), "old");

  ReplaceFile(reg.HiveFilePath(), "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K]\n\"a\"=\"new\"\n");
  EXPECT_EQ(reg.ReadString("a"), "new") << "a file put in place by rename";

  // Written in place, same inode, other size.
  QFile f(reg.HiveFilePath());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K]\n\"a\"=\"in place\"\n");
  f.close();
  EXPECT_EQ(reg.ReadString("a"), "in place");
  reg.WriteString("b", "x");
  EXPECT_EQ(reg.GetValueNames(), QStringList({"a", "b"}));
}

TEST(RegistryFile, BrokenFileIsReportedWithItsLineAndNeverOverwritten) {
  QTemporaryDir root;
  const QString path = root.path() + "/registry/HKLM.reg";
  const QByteArray broken =
      "REGEDIT4\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\K]\n"
      "\"a\"=\"kept\"\n"
      "\"b\"=dword:zz\n"
      "\"c\"=\"after\"\n";
  ReplaceFile(path, broken);

  Registry reg(RegistryHive::LocalMachine, root.path());
  try {
    reg.KeyExists("K");
    FAIL() << "a broken file was read";
  } catch (const RegistryError& e) {
    EXPECT_EQ(e.kind(), Kind::Parse);
    EXPECT_TRUE(QString(e.what()).startsWith(path + ":5: ")) << e.what();
  }
  EXPECT_EQ(ErrorOf([&] { reg.OpenKey("K", true); }), Kind::Parse);
  EXPECT_EQ(ErrorOf([&] { reg.OpenKey("New", true); }), Kind::Parse);
  EXPECT_EQ(ErrorOf([&] { reg.DeleteKey("K"); }), Kind::Parse);
  EXPECT_EQ(ErrorOf([&] { reg.KeyExists("K"); }), Kind::Parse) << "reported every time, not once";
  EXPECT_EQ(ReadFile(path), broken);

  // A key opened before the file broke cannot write into it either.
  QTemporaryDir root2;
  Registry early(RegistryHive::LocalMachine, root2.path());
  ASSERT_TRUE(early.OpenKey("K", true));
  early.WriteString("a", "1");
  ReplaceFile(early.HiveFilePath(), broken);
  EXPECT_EQ(ErrorOf([&] { early.WriteString("a", "2"); }), Kind::Parse);
  EXPECT_EQ(ErrorOf([&] { early.DeleteValue("a"); }), Kind::Parse);
  EXPECT_EQ(ErrorOf([&] { early.ReadString("a"); }), Kind::Parse);
  EXPECT_EQ(ReadFile(early.HiveFilePath()), broken);

  // Once mended the file is used again.
  ReplaceFile(path, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K]\n\"a\"=\"mended\"\n");
  ASSERT_TRUE(reg.OpenKey("K", false));
  EXPECT_EQ(reg.ReadString("a"), "mended");
  reg.WriteString("b", "ok");
  EXPECT_EQ(reg.ReadString("b"), "ok");
}

}  // namespace
}  // namespace platform
