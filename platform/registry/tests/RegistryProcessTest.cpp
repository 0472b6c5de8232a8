// Several processes on one hive: registry_worker runs as the other process.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <set>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryText.h"
#include "platform/registry/tests/RegistryPayload.h"

namespace platform {
namespace {

const QString kWorker = QStringLiteral(REGISTRY_WORKER_PATH);

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool Parses(const QByteArray& text, QString* error) {
  auto parsed = ParseRegistryText(text, "HKEY_LOCAL_MACHINE");
  if (auto* e = std::get_if<RegistryParseError>(&parsed)) {
    *error = QStringLiteral("line %1: %2").arg(e->line).arg(e->message);
    return false;
  }
  return true;
}

std::string Output(QProcess& p) { return (p.readAllStandardOutput() + p.readAllStandardError()).toStdString(); }

TEST(RegistryProcesses, ConcurrentWritersLoseNothing) {
  QTemporaryDir root;
  constexpr int kCount = 300;
  const QStringList prefixes = {"First", "Second", "Third"};
  std::vector<std::unique_ptr<QProcess>> workers;
  for (const QString& prefix : prefixes) {
    auto p = std::make_unique<QProcess>();
    p->start(kWorker, {"write", root.path(), "SOFTWARE\\Shared", prefix, QString::number(kCount)});
    ASSERT_TRUE(p->waitForStarted(5000));
    workers.push_back(std::move(p));
  }
  // All start at once. QProcess sends only while waiting on that process, so
  // each "go" is pushed out before waiting for any of them to finish.
  for (auto& p : workers) {
    p->write("go\n");
    p->closeWriteChannel();
    ASSERT_TRUE(p->waitForBytesWritten(5000));
  }
  for (auto& p : workers) {
    ASSERT_TRUE(p->waitForFinished(120000)) << "a writer hangs";
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0) << Output(*p);
  }

  QString error;
  EXPECT_TRUE(Parses(ReadFile(root.path() + "/registry/HKLM.reg"), &error)) << error.toStdString();
  Registry reg(RegistryHive::LocalMachine, root.path());
  ASSERT_TRUE(reg.OpenKeyReadOnly("SOFTWARE\\Shared"));
  EXPECT_EQ(reg.GetValueNames().size(), prefixes.size() * kCount);
  int wrong = 0;
  for (const QString& prefix : prefixes) {
    for (int i = 0; i < kCount; ++i) {
      const QString name = prefix + QString::number(i);
      bool ok;
      if (i % 2 == 0)
        ok = reg.GetDataType(name) == RegistryDataType::String && reg.ReadString(name) == QString("v%1").arg(i);
      else
        ok = reg.GetDataType(name) == RegistryDataType::Integer && reg.ReadInteger(name) == i;
      if (!ok && ++wrong <= 5) ADD_FAILURE() << name.toStdString() << " lost or wrong";
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(QFile::exists(root.path() + "/registry/HKLM.reg.lock"));
}

TEST(RegistryProcesses, ReaderNeverSeesHalfAFile) {
  QTemporaryDir root;
  QProcess writer;
  writer.start(kWorker, {"rewrite", root.path(), "Busy", "300"});
  ASSERT_TRUE(writer.waitForStarted(5000));
  ASSERT_TRUE(writer.waitForReadyRead(30000)) << Output(writer);
  ASSERT_EQ(writer.readLine().trimmed(), "filled");

  Registry reg(RegistryHive::LocalMachine, root.path());
  const QString path = reg.HiveFilePath();
  std::set<qint32> counters;
  int reads = 0, failures = 0;
  const QDeadlineTimer deadline(120000);
  while (!writer.waitForFinished(0) && !deadline.hasExpired()) {
    ++reads;
    QString problem;
    try {
      if (!reg.OpenKeyReadOnly("\\Busy")) {
        problem = "the key is gone";
      } else if (reg.ValueExists("Payload")) {
        if (!registry_test::IsWholePayload(reg.ReadString("Payload"))) problem = "a torn payload";
        if (reg.ValueExists("Counter")) counters.insert(reg.ReadInteger("Counter"));
        if (reg.GetValueNames().size() < 100) problem = "values are missing";
      }
    } catch (const RegistryError& e) {
      problem = e.what();
    }
    QString error;
    if (problem.isEmpty() && !Parses(ReadFile(path), &error)) problem = "the raw file: " + error;
    if (!problem.isEmpty() && ++failures <= 5) ADD_FAILURE() << "read " << reads << ": " << problem.toStdString();
  }
  ASSERT_EQ(writer.exitCode(), 0) << Output(writer);
  EXPECT_EQ(failures, 0) << "of " << reads << " reads";
  EXPECT_GT(counters.size(), 2u) << "the reader should see the writer's changes as they come";

  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Busy"));
  EXPECT_EQ(reg.ReadInteger("Counter"), 299);
  EXPECT_EQ(reg.ReadString("Payload"), registry_test::PayloadText(299));
}

TEST(RegistryProcesses, AnotherProcessReadsWhatThisOneWrote) {
  QTemporaryDir root;
  const QString text = "Привет, \"мир\" C:\\temp\\\nвторая строка";
  Registry reg(RegistryHive::LocalMachine, root.path());
  ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Maker", true));
  reg.WriteString("Greeting", text);

  auto get = [&](const QString& key, const QString& name) {
    QProcess p;
    p.start(kWorker, {"get", root.path(), key, name});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  };
  EXPECT_EQ(get("software\\maker", "GREETING"), QString::fromLatin1(text.toUtf8().toHex()));
  EXPECT_TRUE(get("SOFTWARE\\Maker", "Nothing").startsWith("error 0 ")) << "MissingValue";
  reg.WriteInteger("Greeting", 5);
  EXPECT_TRUE(get("SOFTWARE\\Maker", "Greeting").startsWith("error 1 ")) << "TypeMismatch";
}

}  // namespace
}  // namespace platform
