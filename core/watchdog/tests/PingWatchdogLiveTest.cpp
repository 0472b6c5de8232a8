// The watchdog against real peers: the ICMP layer on loopback, a silent host
// in a network namespace of the test's own, and the core service's tables.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "core/config/CoreSettings.h"
#include "core/service/QuillmarCoreService.h"
#include "core/watchdog/PingWatchdog.h"
#include "core/watchdog/ServiceMaintenance.h"
#include "core/watchdog/tests/WatchdogFakes.h"
#include "platform/ping/Pinger.h"
#include "platform/ping/tests/NetNamespace.h"
#include "platform/registry/Registry.h"

namespace {

using namespace core;
using namespace core::testing;
using namespace std::chrono_literals;

// Runs checks one after another until `ticks` have ended.
void RunChecks(PingWatchdog& watchdog, int ticks, std::chrono::milliseconds each = 15s) {
  for (int i = 0; i < ticks; ++i) {
    watchdog.Check();
    ASSERT_TRUE(ProcessUntil([&] { return !watchdog.IsChecking(); }, each)) << "check " << i;
  }
}

TEST(PingWatchdogLive, LocalhostResolvesAndAnswers) {
  QTemporaryDir root;
  RecordingHost host;
  host.settings.Verify_host_name = "localhost";
  PingerProber prober;
  PingWatchdog watchdog(host, prober);
  RunChecks(watchdog, 3);
  const std::vector<LoggedRow> expected{{tmWarning, ResolvingRow("localhost"), QString()},
                                        {tmInformation, kResolvedRow, "127.0.0.1"}};
  EXPECT_EQ(host.rows, expected);
  EXPECT_TRUE(host.notices.isEmpty());
  EXPECT_EQ(watchdog.PingFailures(), 0);
  EXPECT_EQ(prober.Address(), QHostAddress(QHostAddress::LocalHost));
}

// The resolver refuses the name without asking a server; counted as a
// failed lookup, the next tick tries again.
TEST(PingWatchdogLive, MalformedNameCountsAsFailedLookup) {
  QTemporaryDir root;
  RecordingHost host;
  host.settings.Verify_host_name = "nohost..invalid";
  PingerProber prober;
  PingWatchdog watchdog(host, prober);
  RunChecks(watchdog, 2);
  const std::vector<LoggedRow> expected{
      {tmWarning, ResolvingRow("nohost..invalid"), QString()},
      {tmWarning, kNoDnsRow, CannotResolveDetail("nohost..invalid")},
      {tmWarning, ResolvingRow("nohost..invalid"), QString()},
      {tmWarning, kNoDnsRow, CannotResolveDetail("nohost..invalid")}};
  EXPECT_EQ(host.rows, expected);
  EXPECT_EQ(watchdog.DnsFailures(), 2);
}

bool WriteProc(const char* path, const char* value) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, value, 1) == 1;
  ::close(fd);
  return ok;
}

// A host that ignores every echo request: a check of four requests ends in
// one row, the 37th such check in the notice, and the first answer after it
// in "NET CONNECT OK". The ticks never wait for the silence.
TEST(PingWatchdogLive, SilentHostInNamespace) {
  QTemporaryDir root;
  platform::testing::NamespaceSetup setup;
  setup.ignoreEchoV4 = true;
  const std::string why = platform::testing::RunInNetNamespace(setup, [&] {
    RecordingHost host;
    host.settings.Verify_host_name = "127.0.0.1";
    PingerProber prober({56, 30, 64});
    PingWatchdog watchdog(host, prober);

    QElapsedTimer clock;
    qint64 longestTick = 0;
    for (int i = 0; i < 37; ++i) {
      clock.start();
      watchdog.Check();
      longestTick = std::max(longestTick, clock.elapsed());
      ASSERT_TRUE(ProcessUntil([&] { return !watchdog.IsChecking(); }, 5s)) << "check " << i;
      if (i < 36) {
        EXPECT_TRUE(host.notices.isEmpty()) << "check " << i;
      }
    }
    EXPECT_LT(longestTick, 30) << "a tick waited for the echo";
    EXPECT_EQ(host.notices, QStringList{"HOST SILENT"});

    int noAnswer = 0;
    for (const LoggedRow& r : host.rows)
      if (r == LoggedRow{tmWarning, NoAnswerRow("127.0.0.1"), "127.0.0.1"}) ++noAnswer;
    EXPECT_EQ(noAnswer, 37);
    EXPECT_EQ(host.rows.size(), 39u);  // and the lookup's pair

    ASSERT_TRUE(WriteProc("/proc/sys/net/ipv4/icmp_echo_ignore_all", "0"));
    RunChecks(watchdog, 2, 5s);
    EXPECT_EQ(host.notices, (QStringList{"HOST SILENT", "NET CONNECT OK"}));
    EXPECT_EQ(host.rows.size(), 39u);
    EXPECT_FALSE(watchdog.PingNotified());
  });
  if (!why.empty()) GTEST_SKIP() << why;
}

// The timer on the core service itself: its settings, its Log and its Send.
class MaintenanceOnService : public ::testing::Test {
 protected:
  QTemporaryDir root;
  QString cwd = QDir::currentPath();

  ~MaintenanceOnService() override { QDir::setCurrent(cwd); }

  static void Configure(const QString& rootPath, const QString& host, const QString& phone) {
    platform::Registry registry(platform::RegistryHive::LocalMachine, rootPath);
    WriteDefaultSettings(registry, DefaultBinDir(rootPath));
    registry.CloseKey();
    ASSERT_TRUE(registry.OpenKey(ConfigKeyPath(), true));
    registry.WriteInteger("Verify_host", 1);
    registry.WriteString("Verify_host_name", host);
    registry.WriteString("Bad_ping_phone", phone);
  }

  static std::vector<LoggedRow> LogRows(TQuillmarCoreService& service) {
    std::vector<LoggedRow> rows;
    platform::Table& log = service.Tables().LogTable();
    for (log.First(); !log.Eof(); log.Next()) {
      EXPECT_TRUE(log.Value("Phone").toString().isEmpty());
      EXPECT_TRUE(log.Value("Port").isNull());
      rows.push_back({log.Value("TypeMessage").toInt(), log.Value("Message").toString(), log.Value("Other").toString()});
    }
    return rows;
  }

  static QStringList SendMessages(TQuillmarCoreService& service, const QString& phone) {
    QStringList messages;
    platform::Table& send = service.Tables().SendTable();
    for (send.First(); !send.Eof(); send.Next()) {
      EXPECT_EQ(send.Value("Phone").toString(), phone);
      EXPECT_EQ(send.Value("SendStatus").toInt(), ssQueued);
      messages << send.Value("Message").toString();
    }
    return messages;
  }
};

TEST_F(MaintenanceOnService, AnsweringLoopbackWritesOnlyTheLookupPair) {
  Configure(root.path(), "127.0.0.1", "+700000000001");
  TQuillmarCoreService service(root.path());
  service.Maintenance().Stop();  // this test drives a timer of its own
  ServiceMaintenance maintenance(service);
  for (int i = 0; i < 3; ++i) {
    maintenance.Timer().MaintenanceTimer();
    ASSERT_TRUE(ProcessUntil([&] { return !maintenance.Timer().Watchdog().IsChecking(); }, 15s));
  }
  const std::vector<LoggedRow> expected{{tmWarning, ResolvingRow("127.0.0.1"), QString()},
                                        {tmInformation, kResolvedRow, "127.0.0.1"}};
  EXPECT_EQ(LogRows(service), expected);
  EXPECT_TRUE(SendMessages(service, "+700000000001").isEmpty());
}

// The notices reach Send only for a bad-ping phone of 13 characters; with
// another the counting goes on all the same.
TEST_F(MaintenanceOnService, NoticesGoToTheBadPingPhone) {
  struct Case {
    QString phone;
    QStringList queued;
  };
  const Case cases[] = {{"+700000000001", {"QUILLMAR NET CONNECT ABSENT", "NET CONNECT OK"}},
                        {"+70000000001", {}},
                        {"+7000000000011", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phone.toStdString());
    QTemporaryDir caseRoot;
    ASSERT_TRUE(caseRoot.isValid());
    Configure(caseRoot.path(), "watched-host", c.phone);
    {
      TQuillmarCoreService service(caseRoot.path());
      service.Maintenance().Stop();  // its own would look the name up for real
      auto prober = std::make_unique<ScriptedProber>();
      ScriptedProber& script = *prober;
      ServiceMaintenance maintenance(service, std::move(prober));
      PingWatchdog& watchdog = maintenance.Timer().Watchdog();
      for (int i = 0; i < 37; ++i) {
        maintenance.Timer().MaintenanceTimer();
        ASSERT_TRUE(ProcessUntil([&] { return !watchdog.IsChecking(); }, 2s));
      }
      EXPECT_TRUE(watchdog.PingNotified());
      EXPECT_EQ(watchdog.PingFailures(), 0);
      script.echoes = {true};
      maintenance.Timer().MaintenanceTimer();
      ASSERT_TRUE(ProcessUntil([&] { return !watchdog.IsChecking(); }, 2s));
      EXPECT_FALSE(watchdog.PingNotified());
      EXPECT_EQ(SendMessages(service, c.phone), c.queued);
      EXPECT_EQ(LogRows(service).size(), 39u);
    }
    QDir::setCurrent(cwd);
  }
}

}  // namespace
