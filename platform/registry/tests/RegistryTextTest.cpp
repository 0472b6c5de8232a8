// The hive file text on its own: what is written, what is read back, and
// where a broken file is reported.
#include <gtest/gtest.h>

#include <QString>

#include <climits>

#include "platform/registry/RegistryText.h"

namespace platform {
namespace {

const QString kHive = QStringLiteral("HKEY_LOCAL_MACHINE");

RegistryKey ParseOk(const QByteArray& text) {
  auto parsed = ParseRegistryText(text, kHive);
  if (auto* error = std::get_if<RegistryParseError>(&parsed)) {
    ADD_FAILURE() << "line " << error->line << ": " << error->message.toStdString();
    return {};
  }
  return std::get<RegistryKey>(parsed);
}

TEST(RegistryText, WritesTheRegeditExportForm) {
  RegistryKey root;
  RegistryKey& maker = root.EnsureSubKey("SOFTWARE").EnsureSubKey("Maker");
  maker.SetValue(RegistryValue::String("", "по умолчанию"));
  maker.SetValue(RegistryValue::String("Path", R"(C:\Data "new")"));
  maker.SetValue(RegistryValue::Integer("Count", 2));
  maker.SetValue(RegistryValue::Integer("Minus", -1));
  maker.SetValue(RegistryValue::Binary("Key", QByteArray::fromHex("0102ff")));
  maker.SetValue(RegistryValue::String("Note", "с\n2"));
  maker.EnsureSubKey("Empty");

  EXPECT_EQ(QString::fromUtf8(FormatRegistryText(root, kHive)).toStdString(),
            "REGEDIT4\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Maker]\n"
            "@=\"по умолчанию\"\n"
            "\"Path\"=\"C:\\\\Data \\\"new\\\"\"\n"
            "\"Count\"=dword:00000002\n"
            "\"Minus\"=dword:ffffffff\n"
            "\"Key\"=hex:01,02,ff\n"
            "\"Note\"=hex(1):d1,81,0a,32,00\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Maker\\Empty]\n"
            "\n");
}

TEST(RegistryText, LongBinaryWrapsAtEightyColumnsAndReadsBack) {
  QByteArray all;
  for (int i = 0; i < 256; ++i) all.append(static_cast<char>(i));
  RegistryKey root;
  root.EnsureSubKey("K").SetValue(RegistryValue::Binary("Table", all));
  const QByteArray text = FormatRegistryText(root, kHive);
  for (const QByteArray& line : text.split('\n')) EXPECT_LE(line.size(), 80) << line.toStdString();
  EXPECT_TRUE(text.contains(",\\\n  ")) << "continued lines end in a backslash and are indented";
  EXPECT_EQ(ParseOk(text), root);
}

// Every kind of data and name a caller may store, written and read back.
TEST(RegistryText, EveryValueRoundTrips) {
  const QString strings[] = {
      "",
      "plain",
      "Привет, мир! Ёлка",
      R"(C:\Program Files\Maker\)",
      R"(say "hi" \" \\ "")",
      "first\r\nsecond",
      "\n",
      "tab\there",
      QString("ends with nul") + QChar(0),
      QString("bell") + QChar(7) + QChar(0x7f),
      "日本語 and emoji \U0001F600",
      "  spaces around  ",
      "; not a comment",
      "[HKEY_LOCAL_MACHINE\\Fake]",
      "trailing backslash\\",
  };
  const qint32 numbers[] = {0, 1, -1, 2, INT_MAX, INT_MIN, 0x7f00ff00};
  const QByteArray blobs[] = {QByteArray(), QByteArray(1, '\0'), QByteArray::fromHex("00ff7f80"), QByteArray(100, 'x')};
  const QString names[] = {"", "Name", "Имя", R"(with "quotes" and \ )", "[bracket]", "=", "@", " lead"};

  RegistryKey root;
  RegistryKey& key = root.EnsureSubKey("Ключ с пробелом ").EnsureSubKey("a]b\"c");
  int i = 0;
  for (const QString& s : strings) key.SetValue(RegistryValue::String(QString("s%1").arg(i++), s));
  for (qint32 n : numbers) key.SetValue(RegistryValue::Integer(QString("n%1").arg(i++), n));
  for (const QByteArray& b : blobs) key.SetValue(RegistryValue::Binary(QString("b%1").arg(i++), b));
  RegistryKey& named = root.EnsureSubKey("Names");
  for (const QString& name : names) named.SetValue(RegistryValue::String(name, "value of " + name));
  root.SetValue(RegistryValue::Integer("AtTheHive", 5));

  const QByteArray text = FormatRegistryText(root, kHive);
  for (char c : text) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << "raw control byte " << int(c);
  const RegistryKey back = ParseOk(text);
  EXPECT_EQ(back, root);
  // The comparison covers everything; this names the first string that differs.
  const RegistryKey* backKey = back.Find({"Ключ с пробелом ", "a]b\"c"});
  ASSERT_NE(backKey, nullptr);
  for (const RegistryValue& v : key.Values()) {
    const RegistryValue* r = backKey->FindValue(v.name);
    ASSERT_NE(r, nullptr) << v.name.toStdString();
    EXPECT_TRUE(r->SameData(v)) << v.name.toStdString() << " was " << v.text.toStdString();
  }
}

TEST(RegistryText, ReadsWhatRegeditAndEditorsWrite) {
  const QByteArray text =
      "\xEF\xBB\xBFREGEDIT4\r\n"
      "\r\n"
      "; edited by hand\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Maker]\r\n"
      "\"Port\" = \"COM1\"   \r\n"
      "\"Speed\"=DWORD:1C200\r\n"
      "\"Bytes\"=hex:0A, 0b ,\\\r\n"
      "    FF\r\n"
      "\"Empty\"=hex:\r\n"
      "\r\n"
      "[hkey_local_machine\\SOFTWARE\\MAKER\\Sub]\r\n"
      "\"Port\"=\"x\"\r\n"
      "[HKEY_LOCAL_MACHINE\\software\\maker]\r\n"
      "\"PORT\"=\"COM2\"\r\n";
  const RegistryKey root = ParseOk(text);
  ASSERT_EQ(root.SubKeys().size(), 1u);
  EXPECT_EQ(root.SubKeys()[0].Name(), "Software") << "a key keeps the case it was first written with";
  const RegistryKey* maker = root.Find({"software", "maker"});
  ASSERT_NE(maker, nullptr);
  EXPECT_EQ(maker->Name(), "Maker");
  ASSERT_EQ(maker->Values().size(), 4u) << "a repeated value replaces the first";
  EXPECT_EQ(maker->Values()[0].name, "Port");
  EXPECT_EQ(maker->Values()[0].text, "COM2");
  EXPECT_EQ(maker->FindValue("speed")->number, 115200);
  EXPECT_EQ(maker->FindValue("Bytes")->bytes, QByteArray::fromHex("0a0bff"));
  EXPECT_EQ(maker->FindValue("Empty")->type, RegistryDataType::Binary);
  EXPECT_TRUE(maker->FindValue("Empty")->bytes.isEmpty());
  ASSERT_NE(maker->FindSubKey("SUB"), nullptr);
  EXPECT_EQ(maker->FindSubKey("sub")->Name(), "Sub");
}

TEST(RegistryText, BrokenFilesNameTheLine) {
  struct Case {
    const char* what;
    QByteArray text;
    int line;
    const char* message;  // a part of the message
  };
  const QByteArray head = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\A]\n";  // lines 1-3
  const Case cases[] = {
      {"empty file", "", 1, "REGEDIT4"},
      {"other header", "Windows Registry Editor Version 5.00\n\n", 1, "REGEDIT4"},
      {"value before any key", "REGEDIT4\n\n\"a\"=\"b\"\n", 3, "before the first"},
      {"key of another hive", "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n", 3, "not in HKEY_LOCAL_MACHINE"},
      {"hive name only as a prefix", "REGEDIT4\n\n[HKEY_LOCAL_MACHINEX\\A]\n", 3, "not in"},
      {"empty key name", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\A\\\\B]\n", 3, "empty name"},
      {"no closing bracket", head + "[HKEY_LOCAL_MACHINE\\B\n", 4, "']'"},
      {"key deletion", "REGEDIT4\n\n[-HKEY_LOCAL_MACHINE\\A]\n", 3, "deletion"},
      {"value deletion", head + "\"a\"=-\n", 4, "deletion"},
      {"unterminated string", head + "\"a\"=\"open\n", 4, "closing quote"},
      {"unterminated name", head + "\"a=\"b\"\n", 4, "expected '='"},
      {"unescaped backslash", head + "\"Path\"=\"C:\\Temp\"\n", 4, "backslash"},
      {"text after the string", head + "\"a\"=\"b\" c\n", 4, "after the value"},
      {"no equals sign", head + "\"a\" \"b\"\n", 4, "expected '='"},
      {"dword too long", head + "\"a\"=dword:123456789\n", 4, "dword"},
      {"dword not hex", head + "\"a\"=dword:12g4\n", 4, "dword"},
      {"dword empty", head + "\"a\"=dword:\n", 4, "dword"},
      {"bad hex byte", head + "\"a\"=hex:01,zz\n", 4, "zz"},
      {"three-digit byte", head + "\"a\"=hex:100\n", 4, "100"},
      {"trailing comma", head + "\"a\"=hex:01,\n", 4, "not a byte"},
      {"unsupported type", head + "\"a\"=hex(7):41,00,00,00\n", 4, "hex(7)"},
      {"hex(1) not UTF-8", head + "\"a\"=hex(1):ff,fe,00\n", 4, "UTF-8"},
      {"unknown data", head + "\"a\"=qword:1\n", 4, "unknown value data"},
      {"stray line", head + "\"a\"=\"b\"\ngarbage\n", 5, "garbage"},
      {"file ends in a continuation", head + "\"a\"=hex:01,\\\n", 4, "ends inside"},
      {"line not UTF-8", head + "\"a\"=\"b\"\n\"c\"=\"\xD0\"\n", 5, "UTF-8"},
      {"second value broken", head + "\"a\"=hex:01,\\\n  02\n\"b\"=dword:x\n", 6, "dword"},
  };
  for (const Case& c : cases) {
    auto parsed = ParseRegistryText(c.text, kHive);
    const auto* error = std::get_if<RegistryParseError>(&parsed);
    ASSERT_NE(error, nullptr) << c.what << " was accepted";
    EXPECT_EQ(error->line, c.line) << c.what << ": " << error->message.toStdString();
    EXPECT_TRUE(error->message.contains(QLatin1StringView(c.message))) << c.what << ": " << error->message.toStdString();
  }
}

TEST(RegistryText, NamesThatCannotBeStored) {
  EXPECT_TRUE(IsValidValueName(""));
  EXPECT_TRUE(IsValidValueName("a\\b \"c\" Имя"));
  EXPECT_FALSE(IsValidValueName("line\nbreak"));
  EXPECT_FALSE(IsValidValueName(QString("nul") + QChar(0)));
  EXPECT_TRUE(IsValidKeyName("Ключ ] \""));
  EXPECT_FALSE(IsValidKeyName(""));
  EXPECT_FALSE(IsValidKeyName("a\\b"));
  EXPECT_FALSE(IsValidKeyName("tab\t"));
}

}  // namespace
}  // namespace platform
