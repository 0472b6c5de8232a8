// The desk's configuration through a real hive in a temporary machine root.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/config/CoreSettings.h"
#include "desk/shell/DeskSettings.h"
#include "desk/shell/PortKeyStore.h"
#include "desk/shell/WindowPlacement.h"
#include "platform/registry/Registry.h"
#include "platform/serial/SerialSettings.h"

namespace {

using desk::DeskSetting;

class DeskConfig : public ::testing::Test {
 public:
  QString BinDir() const { return root->path() + "/QUILLMAR SERVER"; }
  // The registry with no key open.
  platform::Registry& Reg() {
    reg_->CloseKey();
    return *reg_;
  }
  // The registry as it is.
  platform::Registry& R() { return *reg_; }
  void FreshRoot() {
    root = std::make_unique<QTemporaryDir>();
    reg_ = std::make_unique<platform::Registry>(platform::RegistryHive::LocalMachine, root->path());
  }
  void Put(const char* name, const QVariant& value) {
    Reg().OpenKey(core::ConfigKeyPath(), true);
    if (value.typeId() == QMetaType::Int)
      R().WriteInteger(name, value.toInt());
    else
      R().WriteString(name, value.toString());
    R().CloseKey();
  }
  void Remove(const char* name) {
    Reg().OpenKey(core::ConfigKeyPath(), true);
    R().DeleteValue(name);
    R().CloseKey();
  }
  desk::DeskReadResult Read(DeskSetting& s, QString& mapState) {
    return desk::ReadSettings(Reg(), BinDir(), s, mapState);
  }

  std::unique_ptr<QTemporaryDir> root = std::make_unique<QTemporaryDir>();
  std::unique_ptr<platform::Registry> reg_ =
      std::make_unique<platform::Registry>(platform::RegistryHive::LocalMachine, root->path());
};

TEST_F(DeskConfig, FirstReadWritesTheDefaultsOnceAndReadsThem) {
  DeskSetting s;
  s.Centred_Scale = 7;  // whatever was in memory is replaced
  QString mapState = "old";
  const auto result = Read(s, mapState);
  ASSERT_TRUE(result.ok) << result.detail.toStdString();
  EXPECT_EQ(result.defaultsWritten, 1);
  DeskSetting expected;
  expected.Bin_Dir = BinDir();
  expected.Data_Dir = BinDir() + "/DATA";
  EXPECT_EQ(s, expected);
  EXPECT_EQ(mapState, "");
  EXPECT_EQ(s.Servers, "") << "no server of anybody's by default";

  DeskSetting again;
  const auto second = Read(again, mapState);
  EXPECT_EQ(second.defaultsWritten, 0);
  EXPECT_EQ(again, expected);
}

TEST_F(DeskConfig, WrittenValuesReadBackAndTheDirectoriesAreNeverWritten) {
  DeskSetting s;
  QString mapState;
  ASSERT_TRUE(Read(s, mapState).ok);
  Put("Bin_Dir", "/opt/q");
  Put("Data_Dir", "/srv/data");
  // Every member flipped from its default.
  DeskSetting changed = s;
  for (const desk::DeskValue& v : desk::kDeskValues) {
    if (auto m = std::get_if<bool DeskSetting::*>(&v.member)) changed.**m = !(changed.**m);
  }
  changed.Protocol = 2;
  changed.Wait_Timer = 600;
  changed.Centred_Scale = 55;
  changed.Centred_Delay = 4900;
  changed.Servers = "a,211,b,212";
  changed.Bin_Dir = "/elsewhere";  // never written
  desk::WriteSettings(Reg(), changed, "&MAP&x");

  DeskSetting back;
  ASSERT_TRUE(Read(back, mapState).ok);
  DeskSetting expected = changed;
  expected.Bin_Dir = "/opt/q";
  expected.Data_Dir = "/srv/data";
  EXPECT_EQ(back, expected);
  EXPECT_EQ(mapState, "&MAP&x");
}

// A configuration that lacks a value of the desk or holds one of another
// type: every option back to its default, the directories and the map state
// kept, and the defaults written once.
TEST_F(DeskConfig, AMissingOrMistypedValueBringsBackTheDefaultsAndKeepsTheDirectories) {
  const struct {
    const char* name;
    std::function<void(DeskConfig&)> spoil;
  } cases[] = {
      {"older configuration without Wait_Timer", [](DeskConfig& t) { t.Remove("Wait_Timer"); }},
      {"Servers as a number", [](DeskConfig& t) { t.Put("Servers", 5); }},
      {"a boolean as text", [](DeskConfig& t) { t.Put("Centred_Map", "yes"); }},
  };
  for (const auto& c : cases) {
    FreshRoot();
    DeskSetting s;
    QString mapState;
    ASSERT_TRUE(Read(s, mapState).ok);
    Put("Bin_Dir", "/opt/q");
    Put("Map_State", "&MAP&kept");
    Put("Centred_Scale", 300);
    Put("Auto_Start_Service", 1);
    c.spoil(*this);

    DeskSetting back;
    const auto result = Read(back, mapState);
    ASSERT_TRUE(result.ok) << c.name;
    EXPECT_EQ(result.defaultsWritten, 1) << c.name;
    EXPECT_EQ(back.Bin_Dir, "/opt/q") << c.name;
    EXPECT_EQ(back.Data_Dir, BinDir() + "/DATA") << c.name;
    EXPECT_EQ(mapState, "&MAP&kept") << c.name;
    EXPECT_EQ(back.Centred_Scale, 100) << c.name;
    EXPECT_FALSE(back.Auto_Start_Service) << c.name;
  }
}

TEST_F(DeskConfig, TheServicesValuesInTheSameKeyAreUntouchedAndStillReadByTheCore) {
  core::WriteDefaultSettings(Reg(), BinDir());
  Put("Root_Phone", "+380501234567");
  Put("Send_Delay", 9);
  Put("Database", "postgresql://q@db.example/quillmar");
  core::CoreSetting before;
  ASSERT_FALSE(core::ReadSettings(Reg(), BinDir(), before).readFailed);

  DeskSetting s;
  QString mapState;
  ASSERT_TRUE(Read(s, mapState).ok);
  EXPECT_EQ(s.Database, "postgresql://q@db.example/quillmar") << "the desk chooses the engine as the core does";
  s.Servers = "h,1";
  desk::WriteSettings(Reg(), s, "state");

  core::CoreSetting after;
  const auto result = core::ReadSettings(Reg(), BinDir(), after);
  EXPECT_FALSE(result.defaultsNeeded);
  EXPECT_FALSE(result.readFailed);
  EXPECT_EQ(after.Root_Phone, before.Root_Phone);
  EXPECT_EQ(after.Send_Delay, 9);
  EXPECT_EQ(after.Bin_Dir, before.Bin_Dir);
  EXPECT_EQ(after.Data_Dir, before.Data_Dir);
  EXPECT_EQ(after.Database, before.Database);
  EXPECT_EQ(after.FTP_server_name, before.FTP_server_name);
}

TEST_F(DeskConfig, AHiveThatCannotBeReadOrWrittenEndsTheReadingAfterOneRetry) {
  // The hive's file is a directory: every reading and writing fails.
  ASSERT_TRUE(QDir().mkpath(root->path() + "/registry/HKLM.reg"));
  DeskSetting s;
  QString mapState;
  const auto result = Read(s, mapState);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.defaultsFailed);
  EXPECT_EQ(result.defaultsWritten, 1);
  EXPECT_FALSE(result.detail.isEmpty());
}

TEST_F(DeskConfig, WindowPlacementsReadBackPerFormClass) {
  const desk::WindowPlacement main{QRect(10, 20, 800, 600), 2, true};
  const desk::WindowPlacement settings{QRect(5, 6, 300, 200), 0, false};
  desk::SaveWindowPlacement(Reg(), "TQuillmarInterfaceMainForm", main);
  desk::SaveWindowPlacement(Reg(), "TSettingForm", settings);
  EXPECT_EQ(desk::LoadWindowPlacement(Reg(), "TQuillmarInterfaceMainForm"), main);
  EXPECT_EQ(desk::LoadWindowPlacement(Reg(), "TSettingForm"), settings);
  EXPECT_TRUE(desk::StoredVisible(Reg(), "TQuillmarInterfaceMainForm"));
  EXPECT_FALSE(desk::StoredVisible(Reg(), "TSettingForm"));
  EXPECT_EQ(desk::LoadWindowPlacement(Reg(), "TUsersForm"), std::nullopt);
  ASSERT_TRUE(Reg().OpenKeyReadOnly(core::ConfigKeyPath() + "\\window position\\TSettingForm"));
  EXPECT_EQ(R().ReadString("Visible"), "0");
}

// The port keys as the serial layer reads them, for both of the desk's ports.
TEST_F(DeskConfig, APortKeyIsMadeWithTheDefaultsAndReplacedByTheChosenPortAlone) {
  for (desk::DeskPort port : {desk::DeskPort::Local, desk::DeskPort::Nmea}) {
    const QString key = desk::PortKeyPath(port);
    const auto first = desk::OpenPortKey(root->path(), port);
    EXPECT_TRUE(first.created);
    EXPECT_EQ(first.number, 1);
    EXPECT_EQ(first.settings, desk::DefaultPortSettings());
    ASSERT_TRUE(Reg().OpenKeyReadOnly(key));
    EXPECT_EQ(R().GetKeyNames(), QStringList({"ComPort1"}));

    platform::SerialSettings chosen = first.settings;
    chosen.port = "COM7";
    chosen.baudRate = 230400;  // no standard rate: stored as Custom
    chosen.parity = platform::Parity::Even;
    chosen.flowControl = platform::FlowControl::None;
    ASSERT_TRUE(desk::ReplacePortKey(root->path(), port, chosen));
    ASSERT_TRUE(Reg().OpenKeyReadOnly(key));
    EXPECT_EQ(R().GetKeyNames(), QStringList({"ComPort7"}));

    // What the serial layer makes of the stored texts.
    ASSERT_TRUE(Reg().OpenKeyReadOnly(key + "\\ComPort7"));
    const auto parsed = platform::ParseSerialSettings([&](const QString& name) -> std::optional<QString> {
      if (!R().ValueExists(name)) return std::nullopt;
      return R().ReadString(name);
    });
    ASSERT_TRUE(std::holds_alternative<platform::SerialSettings>(parsed)) << std::get<QString>(parsed).toStdString();
    EXPECT_EQ(std::get<platform::SerialSettings>(parsed), chosen);

    const auto reopened = desk::OpenPortKey(root->path(), port);
    EXPECT_FALSE(reopened.created);
    EXPECT_EQ(reopened.number, 7);
    EXPECT_EQ(reopened.settings, chosen);

    chosen.port = "LPT1";
    EXPECT_FALSE(desk::ReplacePortKey(root->path(), port, chosen));
    EXPECT_EQ(desk::OpenPortKey(root->path(), port).number, 7) << "a refused port changes nothing";
  }
  ASSERT_TRUE(Reg().OpenKeyReadOnly(QString::fromLatin1(core::kRegistryKey)));
  EXPECT_EQ(R().GetKeyNames(), QStringList({"LOCAL PORT", "NMEA PORT"}));
}

TEST_F(DeskConfig, AStoredPortThatDoesNotParseShowsTheDefaultsAndSaysWhy) {
  desk::OpenPortKey(root->path(), desk::DeskPort::Local);
  desk::ReplacePortKey(root->path(), desk::DeskPort::Local, [] {
    auto s = desk::DefaultPortSettings();
    s.port = "COM3";
    return s;
  }());
  ASSERT_TRUE(Reg().OpenKey(desk::PortKeyPath(desk::DeskPort::Local) + "\\ComPort3", false));
  R().WriteString("Parity", "Sometimes");
  const auto contents = desk::OpenPortKey(root->path(), desk::DeskPort::Local);
  EXPECT_TRUE(contents.error.contains("Parity")) << contents.error.toStdString();
  EXPECT_EQ(contents.number, 3);
  EXPECT_EQ(contents.settings.port, "COM3");
  EXPECT_EQ(contents.settings.baudRate, 115200);
}

}  // namespace
