// The socket server around the archive, as a real service process
// (service-demo registered as "SocketServer" in the test's machine root).

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>

#include "core/archive/ArchiveTexts.h"
#include "core/archive/tests/DailyArchiveTestSupport.h"
#include "platform/service/Registration.h"
#include "platform/service/ServiceController.h"

namespace core::testing {
namespace {

platform::ControllerTimeouts QuickTimeouts() {
  platform::ControllerTimeouts t;
  t.marginMs = 8000;
  t.pollMs = 20;
  t.launcherGraceMs = 500;
  return t;
}

class DailyArchiveSocketServer : public ::testing::Test {
 protected:
  void SetUp() override {
    world.Open();
    world.Seed();
    world.setting.Clear_Base = 0;  // every Log row stays to be looked at
    world.archive.SetSocketServerTimeouts(QuickTimeouts());
  }

  void TearDown() override {
    if (auto c = platform::ServiceController::Open("SocketServer", world.root.path())) {
      c->SetTimeouts(QuickTimeouts());
      if (c->QueryState() != platform::ServiceState::Stopped) c->Stop();
    }
  }

  void Install() {
    platform::ServiceRegistration r;
    r.name = "SocketServer";
    r.displayName = "Socket server";
    r.commandLine = QStringLiteral("\"%1\" --name SocketServer --root \"%2\"")
                        .arg(QStringLiteral(SERVICE_DEMO_PATH), world.root.path());
    QString error;
    ASSERT_TRUE(platform::InstallService(r, world.root.path(), &error)) << error.toStdString();
  }

  void StartServer() {
    auto c = platform::ServiceController::Open("SocketServer", world.root.path());
    ASSERT_TRUE(c);
    c->SetTimeouts(QuickTimeouts());
    QString error;
    ASSERT_TRUE(c->Start(&error)) << error.toStdString();
  }

  // The Log rows written after the seeded ones.
  QStringList NewLogRows() { return Messages(world.tables.LogTable()).mid(2); }

  ArchiveWorld world{Engine::Sqlite};
};

TEST_F(DailyArchiveSocketServer, AbsentServerIsLeftAlone) {
  EXPECT_EQ(world.archive.GetSocketServerState(), -1);
  world.CrossMidnight();
  world.archive.SysTimeTimer();
  EXPECT_FALSE(world.archive.RestartSocketServerPending());
  EXPECT_EQ(NewLogRows(), QStringList{texts::kArchiveCreated.toString()});
}

TEST_F(DailyArchiveSocketServer, ServerMissingAtFirstUseStaysMissing) {
  EXPECT_EQ(world.archive.GetSocketServerState(), -1);
  Install();
  EXPECT_EQ(world.archive.GetSocketServerState(), -1) << "the handle is opened once, at the first use";
}

TEST_F(DailyArchiveSocketServer, StoppedServerIsNotStarted) {
  Install();
  EXPECT_EQ(world.archive.GetSocketServerState(), 0);
  world.CrossMidnight();
  world.archive.SysTimeTimer();
  world.archive.SysTimeTimer();
  EXPECT_FALSE(world.archive.RestartSocketServerPending());
  EXPECT_EQ(NewLogRows(), QStringList{texts::kArchiveCreated.toString()});
  EXPECT_EQ(world.archive.GetSocketServerState(), 0);
}

TEST_F(DailyArchiveSocketServer, RunningServerIsStoppedForTheArchiveAndStartedAgain) {
  Install();
  StartServer();
  ASSERT_EQ(world.archive.GetSocketServerState(), 2);
  world.CrossMidnight();
  world.archive.SysTimeTimer();
  EXPECT_TRUE(world.archive.RestartSocketServerPending());
  ASSERT_EQ(NewLogRows(), (QStringList{texts::kStoppingSocketServer.toString(), texts::kArchiveCreated.toString()}));

  // Ticks until one finds it stopped (it starts it) and one sees it running.
  QElapsedTimer waited;
  waited.start();
  while (world.archive.RestartSocketServerPending() && waited.elapsed() < 20000) {
    world.archive.SysTimeTimer();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  EXPECT_FALSE(world.archive.RestartSocketServerPending());
  EXPECT_EQ(world.archive.GetSocketServerState(), 2);
  const QStringList rows = NewLogRows();
  ASSERT_GE(rows.size(), 3);
  EXPECT_EQ(rows.mid(0, 3), (QStringList{texts::kStoppingSocketServer.toString(), texts::kArchiveCreated.toString(),
                                         texts::kStartingSocketServer.toString()}));
  EXPECT_EQ(rows.count(texts::kStartingSocketServer.toString()), 1) << rows.join(" / ").toStdString();
  EXPECT_TRUE(QFileInfo::exists(world.ArchiveOf(kDay)));
}

}  // namespace
}  // namespace core::testing
