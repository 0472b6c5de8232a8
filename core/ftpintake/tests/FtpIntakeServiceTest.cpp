// The intake hooked to the real service object on a machine root of its own.

#include "core/ftpintake/ServiceFtpIntake.h"
#include "core/ftpintake/FtpIntakeTexts.h"
#include "core/ftpintake/tests/FtpIntakeFixture.h"
#include "core/service/QuillmarCoreService.h"
#include "platform/registry/Registry.h"

namespace core::ftptesting {
namespace {

TEST(FtpIntakeService, TheServiceHostCarriesSettingsTablesAndArchiveFlag) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString bin = root.path() + "/QUILLMAR SERVER";
  {
    platform::Registry r(platform::RegistryHive::LocalMachine, root.path());
    ASSERT_TRUE(r.OpenKey(ConfigKeyPath(), true));
    WriteDefaultSettings(r, bin);
    r.WriteBool("FTP_manage", true);
    r.WriteString("FTP_server_name", "localhost");
  }
  TQuillmarCoreService service(root.path());
  ASSERT_EQ(service.setting().FTP_server_name, "localhost");
  service.Tables().UserTable().Append({{"Phone", kPhone}, {"IMSI", kImsi}});

  ServiceFtpIntake ftp(service, FastIntervals());
  ftp.Start();
  ASSERT_EQ(ftp.Intake().mode(), FtpIntake::Mode::Local);
  const QString file = service.setting().FTP_Dir + "/" + kFileName;

  service.FArchiveBusy = true;
  ASSERT_TRUE(WriteFile(file, kMessage));
  SpinFor(400);
  EXPECT_TRUE(QFileInfo::exists(file));
  service.FArchiveBusy = false;

  ASSERT_TRUE(SpinUntil([&] { return !QFileInfo::exists(file); }));
  const auto rows = Rows(service.Tables().ReceiveTable());
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0]["Phone"].toString(), kPhone);
  EXPECT_EQ(rows[0]["Other"].toString(), kSentOther);
  bool started = false;
  for (const QVariantMap& row : Rows(service.Tables().LogTable()))
    started = started || (row["Message"].toString() == ftptexts::kStarted &&
                          row["Other"].toString() == ftptexts::kServesLocal);
  EXPECT_TRUE(started);
  ftp.Stop();
}

}  // namespace
}  // namespace core::ftptesting
