#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/config/CoreSettings.h"
#include "platform/registry/Registry.h"

namespace {

using core::ConfigKeyPath;
using core::CoreSetting;
using core::ReadSettings;

class CoreSettingsTest : public ::testing::Test {
 protected:
  QTemporaryDir root;
  platform::Registry registry{platform::RegistryHive::LocalMachine, root.path()};
  QString binDir() const { return root.path() + "/QUILLMAR SERVER"; }

  void Write(std::initializer_list<std::pair<const char*, QVariant>> values) {
    platform::Registry r(platform::RegistryHive::LocalMachine, root.path());
    ASSERT_TRUE(r.OpenKey(ConfigKeyPath(), true));
    for (const auto& [name, value] : values) {
      if (value.typeId() == QMetaType::Int)
        r.WriteInteger(name, value.toInt());
      else
        r.WriteString(name, value.toString());
    }
  }
  QVariant Stored(const char* name) {
    platform::Registry r(platform::RegistryHive::LocalMachine, root.path());
    if (!r.OpenKeyReadOnly(ConfigKeyPath()) || !r.ValueExists(name)) return {};
    if (r.GetDataType(name) == platform::RegistryDataType::Integer) return r.ReadInteger(name);
    return r.ReadString(name);
  }
  // The four directory values set, so that no defaults are written.
  void WriteDirectories() {
    Write({{"Bin_Dir", "/srv/q"}, {"Data_Dir", "/srv/q/D"}, {"Arhiv_Dir", "/srv/q/A"}, {"FTP_Dir", "/srv/q/F"}});
  }
  // Every value present with its default, then the overrides.
  void WriteAll(std::initializer_list<std::pair<const char*, QVariant>> overrides) {
    core::WriteDefaultSettings(registry, binDir());
    registry.CloseKey();
    Write(overrides);
  }
};

TEST_F(CoreSettingsTest, NoConfigKeyWritesEveryDefault) {
  CoreSetting s;
  const auto result = ReadSettings(registry, binDir(), s);
  EXPECT_TRUE(result.defaultsNeeded);
  EXPECT_FALSE(result.defaultsFailed);
  EXPECT_FALSE(result.readFailed) << result.detail.toStdString();

  EXPECT_EQ(s.Bin_Dir, binDir());
  EXPECT_EQ(s.Data_Dir, binDir() + "/DATA");
  EXPECT_EQ(s.Arhiv_Dir, binDir() + "/ARHIV");
  EXPECT_EQ(s.FTP_Dir, binDir() + "/FTP/DATA");
  EXPECT_EQ(s.Arhiv_Base, 1);
  EXPECT_EQ(s.Clear_Base, 1);
  EXPECT_EQ(s.Send_Delay, 2);
  EXPECT_EQ(s.Input_Text_Delay, 2);
  EXPECT_EQ(s.CTRLZ_Delay, 5);
  EXPECT_EQ(s.VP, 0);
  EXPECT_EQ(s.RD, 0);
  EXPECT_EQ(s.PID, 1);
  EXPECT_EQ(s.SRR, 1);
  EXPECT_EQ(s.FTP_manage, 0);
  EXPECT_EQ(s.FTP_server_port, "6000");
  EXPECT_EQ(s.FTP_user_name, "administrator");
  EXPECT_EQ(s.FTP_folder, "/DATA");
  EXPECT_EQ(s.FTP_socks_proxy_port, "2048");
  EXPECT_EQ(s.Bad_ping_message, "QUILLMAR NET CONNECT ABSENT");
  EXPECT_TRUE(s.Root_Phone.isEmpty());

  // Booleans and integers are stored as 32-bit values, texts as strings.
  EXPECT_EQ(registry.OpenKeyReadOnly(ConfigKeyPath()), true);
  for (const core::ConfigValue& v : core::kConfigValues) {
    const auto type = registry.GetDataType(v.name);
    EXPECT_EQ(type, v.kind == core::ConfigKind::Text ? platform::RegistryDataType::String
                                                      : platform::RegistryDataType::Integer)
        << v.name;
  }
}

TEST_F(CoreSettingsTest, EmptyDataDirResetsEverythingButTheSetDirectories) {
  WriteAll({{"Bin_Dir", "/srv/q"}, {"Arhiv_Dir", "/mnt/archive"}, {"Data_Dir", ""},
            {"Send_Delay", 7}, {"FTP_manage", 1}, {"Root_Phone", "+380501234567"}});
  CoreSetting s;
  const auto result = ReadSettings(registry, binDir(), s);
  EXPECT_TRUE(result.defaultsNeeded);
  EXPECT_FALSE(result.defaultsFailed) << result.detail.toStdString();
  EXPECT_FALSE(result.readFailed);
  EXPECT_EQ(s.Bin_Dir, "/srv/q");
  EXPECT_EQ(s.Data_Dir, "/srv/q/DATA");
  EXPECT_EQ(s.Arhiv_Dir, "/mnt/archive");
  EXPECT_EQ(s.Send_Delay, 2);
  EXPECT_EQ(s.FTP_manage, 0);
  EXPECT_TRUE(s.Root_Phone.isEmpty());
}

TEST_F(CoreSettingsTest, MissingIntegerStopsReadingThere) {
  WriteDirectories();
  Write({{"Arhiv_Base", 1}, {"Clear_Base", 2}, {"Send_Delay", 3}, {"Input_Text_Delay", 4},
         {"CTRLZ_Delay", 5}, {"Root_Phone", "+380501234567"}, {"FTP_manage", 1},
         {"Bad_ping_message", "DOWN"}});
  CoreSetting s;
  const auto result = ReadSettings(registry, binDir(), s);
  EXPECT_FALSE(result.defaultsNeeded) << "all four directories are set";
  EXPECT_TRUE(result.readFailed);
  EXPECT_EQ(result.failedValue, "VP");
  EXPECT_EQ(s.Clear_Base, 2);
  EXPECT_EQ(s.Root_Phone, "+380501234567");
  EXPECT_EQ(s.FTP_manage, 0) << "read after VP, so never read";
  EXPECT_TRUE(s.Bad_ping_message.isEmpty());
  EXPECT_FALSE(Stored("VP").isValid()) << "no defaults were written";
}

TEST_F(CoreSettingsTest, IntegersKeepTheirLowByteAndBooleansAnyNonZero) {
  WriteAll({{"Send_Delay", 300}, {"VP", -1}, {"Arhiv_Base", 256}, {"FTP_manage", 256}, {"Verify_host", -5}});
  CoreSetting s;
  ASSERT_FALSE(ReadSettings(registry, binDir(), s).readFailed);
  EXPECT_EQ(s.Send_Delay, 44);
  EXPECT_EQ(s.VP, 255);
  EXPECT_EQ(s.Arhiv_Base, 1) << "a boolean is any non-zero value";
  EXPECT_EQ(s.FTP_manage, 1);
  EXPECT_EQ(s.Verify_host, 1);
}

TEST_F(CoreSettingsTest, ValueOfAnotherTypeStopsReading) {
  WriteAll({{"Clear_Base", "1"}});
  CoreSetting s;
  const auto result = ReadSettings(registry, binDir(), s);
  EXPECT_TRUE(result.readFailed);
  EXPECT_EQ(result.failedValue, "Clear_Base");
  EXPECT_EQ(s.Arhiv_Base, 1);
  EXPECT_EQ(s.Send_Delay, 0);
}

TEST_F(CoreSettingsTest, MissingTextReadsEmptyAndOtherValuesSurvive) {
  WriteAll({{"FTP_server_port", "21"}});
  {
    platform::Registry r(platform::RegistryHive::LocalMachine, root.path());
    ASSERT_TRUE(r.OpenKey(ConfigKeyPath(), false));
    ASSERT_TRUE(r.DeleteValue("Root_Phone"));
  }
  CoreSetting s;
  const auto result = ReadSettings(registry, binDir(), s);
  EXPECT_FALSE(result.defaultsNeeded);
  EXPECT_FALSE(result.readFailed);
  EXPECT_TRUE(s.Root_Phone.isEmpty());
  EXPECT_EQ(s.FTP_server_port, "21");
}

TEST_F(CoreSettingsTest, DatabaseValueIsReadButNeverDefaulted) {
  WriteAll({{"Database", "postgresql://quillmar@db.local/quillmar"}});
  CoreSetting s;
  ReadSettings(registry, binDir(), s);
  EXPECT_EQ(s.Database, "postgresql://quillmar@db.local/quillmar");

  Write({{"FTP_Dir", ""}});  // forces the defaults again
  CoreSetting again;
  ReadSettings(registry, binDir(), again);
  EXPECT_EQ(again.Database, "postgresql://quillmar@db.local/quillmar");
}

TEST(CoreSettingsTable, NamesAreUniqueAndMembersDistinct) {
  std::set<QString> names;
  std::set<const void*> members;
  CoreSetting s;
  for (const core::ConfigValue& v : core::kConfigValues) {
    EXPECT_TRUE(names.insert(QString::fromLatin1(v.name).toLower()).second) << v.name;
    const void* address = std::visit([&](auto member) -> const void* { return &(s.*member); }, v.member);
    EXPECT_TRUE(members.insert(address).second) << v.name;
    const bool textMember = std::holds_alternative<QString CoreSetting::*>(v.member);
    EXPECT_EQ(textMember, v.kind == core::ConfigKind::Text) << v.name;
  }
  EXPECT_EQ(std::string(core::kConfigValues.front().name), "Bin_Dir");
  EXPECT_EQ(std::string(core::kConfigValues.back().name), "Bad_ping_message");
}

TEST(CoreSettingsPaths, RelativeDirectoriesLieBelowBinDirAndARelativeBinDirIsRefused) {
  struct Case {
    const char* label;
    QString bin, data, arhiv, ftp;
    bool accepted;
    QString data2, arhiv2, ftp2;  // as resolved
  };
  const Case cases[] = {
      {"absolute values stay", "/opt/q", "/srv/data", "/srv/arhiv", "/srv/ftp", true, "/srv/data", "/srv/arhiv",
       "/srv/ftp"},
      {"relative values below Bin_Dir", "/opt/q", "DATA", "../ARHIV", "./FTP/DATA", true, "/opt/q/DATA", "/opt/ARHIV",
       "/opt/q/FTP/DATA"},
      {"relative Bin_Dir", "QUILLMAR", "/srv/data", "ARHIV", "/srv/ftp", false, "/srv/data", "ARHIV", "/srv/ftp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    core::CoreSetting s;
    s.Bin_Dir = c.bin;
    s.Data_Dir = c.data;
    s.Arhiv_Dir = c.arhiv;
    s.FTP_Dir = c.ftp;
    QString error;
    EXPECT_EQ(core::ResolveDirectories(s, &error), c.accepted);
    EXPECT_EQ(error.contains("Bin_Dir"), !c.accepted) << error.toStdString();
    EXPECT_EQ(s.Bin_Dir, c.bin);
    EXPECT_EQ(s.Data_Dir, c.data2);
    EXPECT_EQ(s.Arhiv_Dir, c.arhiv2);
    EXPECT_EQ(s.FTP_Dir, c.ftp2);
  }
}

TEST(CoreSettingsPaths, ChannelKeyNamesTheChannelInDecimal) {
  EXPECT_EQ(core::ChannelKeyPath(7), "SOFTWARE\\Brakmont\\QUILLMAR SERVER\\PORTS\\ComPort7");
  EXPECT_EQ(core::ConfigKeyPath(), "SOFTWARE\\Brakmont\\QUILLMAR SERVER\\CONFIG");
  EXPECT_EQ(core::DefaultBinDir("/m"), "/m/QUILLMAR SERVER");
}

}  // namespace
