// The installation's start values: read from its registry key, so that the
// built-in credentials can be changed or emptied, and handed to the groups.
#include "desk/processing/protocol/DeploymentDefaults.h"
#include "desk/processing/protocol/GroupCommands.h"
#include "platform/registry/Registry.h"
#include "ProtocolTestValues.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace protocol {
namespace {

class DeploymentDefaultsTest : public ::testing::Test {
 protected:
  QTemporaryDir root;
  platform::Registry registry{platform::RegistryHive::LocalMachine, root.path()};

  void Put(const QString& name, const QString& value) {
    ASSERT_TRUE(registry.OpenKey(u'\\' + DeploymentDefaultsKeyPath(), true));
    registry.WriteString(name, value);
    registry.CloseKey();
  }
};

TEST_F(DeploymentDefaultsTest, WithoutTheKeyTheBuiltInValuesHold) {
  const DeploymentDefaults read = ReadDeploymentDefaults(registry);
  EXPECT_EQ(read.FtpUserName, u"quillmar"_s);
  EXPECT_EQ(read.FtpPassword, u"mervalto"_s);
  EXPECT_EQ(read.LockPassword, u"5830271946"_s);
  EXPECT_EQ(read.UpdatePassword, u"mervalto"_s);
}

TEST_F(DeploymentDefaultsTest, WrittenValuesComeBackAndReachTheGroups) {
  DeploymentDefaults mine;
  mine.GprsAccessPoint = u"apn.example"_s;
  mine.FtpServerName = u"ftp.example"_s;
  mine.FtpUserName = u"fleet"_s;
  mine.FtpPassword = QString();  // emptied by the installation
  mine.LockPassword = u"1"_s;
  mine.UpdatePassword = u"2"_s;
  WriteDeploymentDefaults(registry, mine);

  platform::Registry other{platform::RegistryHive::LocalMachine, root.path()};
  const DeploymentDefaults read = ReadDeploymentDefaults(other);
  EXPECT_EQ(read.GprsAccessPoint, mine.GprsAccessPoint);
  EXPECT_EQ(read.FtpServerName, mine.FtpServerName);
  EXPECT_EQ(read.FtpUserName, mine.FtpUserName);
  EXPECT_EQ(read.FtpPassword, QString());
  EXPECT_EQ(read.LockPassword, mine.LockPassword);
  EXPECT_EQ(read.UpdatePassword, mine.UpdatePassword);

  const CommandText ftp = WriteCommand(DefaultValues(Group(u"FtpConfig"), -1, Side::Desk, read));
  EXPECT_EQ(ftp.text, u"#1#02#00#7,6000,0,\"A\",\"ftp.example\",\"fleet\",\"\",\"DATA\""_s);
  const CommandText gprs = WriteCommand(DefaultValues(Group(u"GprsConfig"), -1, Side::Programmer, read));
  EXPECT_EQ(gprs.text, u"#1#02#00#5,1,\"apn.example\",\"\",\"\""_s);
}

TEST_F(DeploymentDefaultsTest, AMissingOrMistypedValueKeepsItsBuiltInValue) {
  Put(u"FTP_user_name"_s, u"fleet"_s);
  ASSERT_TRUE(registry.OpenKey(u'\\' + DeploymentDefaultsKeyPath(), true));
  registry.WriteInteger(u"FTP_password"_s, 7);
  registry.CloseKey();
  const DeploymentDefaults read = ReadDeploymentDefaults(registry);
  EXPECT_EQ(read.FtpUserName, u"fleet"_s);
  EXPECT_EQ(read.FtpPassword, u"mervalto"_s);
  EXPECT_EQ(read.LockPassword, u"5830271946"_s);
}

TEST_F(DeploymentDefaultsTest, ABrokenHiveGivesTheBuiltInValues) {
  Put(u"FTP_user_name"_s, u"fleet"_s);
  QFile hive(registry.HiveFilePath());
  ASSERT_TRUE(hive.open(QIODevice::Append));
  hive.write("[broken\n\"x\"=zzz\n");
  hive.close();
  EXPECT_EQ(ReadDeploymentDefaults(registry).FtpUserName, u"quillmar"_s);
}

}  // namespace
}  // namespace protocol
