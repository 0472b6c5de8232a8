#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

#include "platform/instance/SingleInstance.h"

namespace {

QString HolderProgram() { return QStringLiteral(INSTANCE_HOLDER_PATH); }

// Starts a holder process and waits for its first line.
QString StartHolder(QProcess& p, const QString& name, const QString& root) {
  p.start(HolderProgram(), {name, root});
  if (!p.waitForStarted(5000)) return "not started";
  if (!p.waitForReadyRead(5000)) return "no answer";
  return QString::fromLocal8Bit(p.readLine()).trimmed();
}

TEST(SingleInstance, SecondProcessIsRefusedWhileFirstRuns) {
  QTemporaryDir root;
  QProcess first, second;
  ASSERT_EQ(StartHolder(first, "OperatorDesk", root.path()), "held");
  const QString answer = StartHolder(second, "OperatorDesk", root.path());
  EXPECT_TRUE(answer.startsWith("refused already running")) << answer.toStdString();
  second.waitForFinished(5000);
  EXPECT_EQ(second.exitCode(), 1);

  // This process is refused too and learns who holds the name.
  platform::SingleInstance here("OperatorDesk", root.path());
  EXPECT_FALSE(here.TryAcquire());
  EXPECT_EQ(here.HolderPid(), first.processId());

  first.closeWriteChannel();
  ASSERT_TRUE(first.waitForFinished(5000));
  EXPECT_TRUE(here.TryAcquire()) << here.ErrorText().toStdString();
}

TEST(SingleInstance, LockOfKilledProcessDoesNotBlock) {
  QTemporaryDir root;
  QProcess holder;
  ASSERT_EQ(StartHolder(holder, "Programmer", root.path()), "held");
  ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
  ASSERT_TRUE(holder.waitForFinished(5000));

  platform::SingleInstance guard("Programmer", root.path());
  ASSERT_TRUE(QFile::exists(guard.LockPath())) << "the killed holder should leave its lock file";
  EXPECT_EQ(guard.HolderPid(), 0);
  EXPECT_TRUE(guard.TryAcquire()) << guard.ErrorText().toStdString();
}

TEST(SingleInstance, NamesAreIndependentAndReleaseFreesTheName) {
  QTemporaryDir root;
  platform::SingleInstance a("Panel", root.path()), b("Desk", root.path());
  EXPECT_TRUE(a.TryAcquire());
  EXPECT_TRUE(a.TryAcquire()) << "acquiring again in the holder is not a refusal";
  EXPECT_TRUE(b.TryAcquire());
  a.Release();
  QProcess other;
  EXPECT_EQ(StartHolder(other, "Panel", root.path()), "held");
  other.closeWriteChannel();
  other.waitForFinished(5000);
}

TEST(SingleInstance, NameCannotLeaveTheLocksDirectory) {
  QTemporaryDir root;
  platform::SingleInstance guard("../../etc/evil", root.path());
  EXPECT_TRUE(guard.LockPath().startsWith(root.path() + "/locks/"));
  EXPECT_FALSE(guard.LockPath().contains(".."));
  EXPECT_TRUE(guard.TryAcquire());
}

}  // namespace
