#pragma once

// A host of tables, writer and setting of its own for each test, a loopback
// FTP server, and the waits the intake tests share.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "core/config/CoreSettings.h"
#include "core/ftpintake/FtpIntake.h"
#include "core/ftpintake/FtpIntakeHost.h"
#include "core/tables/SharedTables.h"
#include "core/writers/RowWriter.h"
#include "tools/ftp-server/FtpTestServer.h"

namespace core::ftptesting {

using namespace std::chrono_literals;

struct LogEntry {
  int type;
  QString message;
  QString detail;
  bool operator==(const LogEntry&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const LogEntry& r) {
  return os << "{" << r.type << ", \"" << r.message.toStdString() << "\", \"" << r.detail.toStdString() << "\"}";
}

// Real tables (SQLite in the test's own folder) and the real writer.
class TestHost final : public FtpIntakeHost {
 public:
  explicit TestHost(const QString& root)
      : binDir(root + "/BIN"), tables(), writer(tables, binDir) {
    setting.Bin_Dir = binDir;
    setting.Data_Dir = root + "/DATA";
    setting.FTP_Dir = root + "/FTP/DATA";
    for (const QString& dir : {setting.Data_Dir, setting.FTP_Dir, binDir + "/LOG"}) QDir().mkpath(dir);
    tables.OpenTables(setting.Data_Dir);
  }

  const CoreSetting& Setting() const override { return setting; }
  SharedTables& Tables() override { return tables; }
  void WriteLogMessage(int type, const QString& message, const QString& detail) override {
    writer.WriteLogMessage(type, "0", 0, message, detail);
  }
  bool StoreReceivedMessage(const QString& phone, const QString& imsi, int port, const QString& message,
                            const QString& detail) override {
    return writer.StoreReceivedMessage(phone, imsi, port, message, detail);
  }
  void AppendLogFile(const QString& fileName, const QString& text) override { writer.AppendLogFile(fileName, text); }
  bool ArchiveBusy() const override { return archiveBusy.load(); }
  void EventLog(const QString& text) override { events << text; }

  QString binDir;
  CoreSetting setting;
  SharedTables tables;
  RowWriter writer;
  std::atomic<bool> archiveBusy{false};
  QStringList events;
};

inline QList<QVariantMap> Rows(platform::Table& t) {
  QList<QVariantMap> rows;
  for (t.First(); !t.Eof(); t.Next()) rows.append(t.Row());
  return rows;
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the event loop until `done` holds or `ms` pass; returns `done()`.
inline bool SpinUntil(const std::function<bool()>& done, int ms = 10000) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

inline void SpinFor(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The waits of the intake, short enough for a suite that runs in seconds.
inline FtpIntakeIntervals FastIntervals() {
  FtpIntakeIntervals i;
  i.firstCycle = 10ms;
  i.listToProcess = 150ms;
  i.cycleWait = 50ms;
  i.connect = 100ms;
  i.getFile = 10ms;
  i.clientTimeout = 5s;
  return i;
}

// A message file of a unit: "240131235959_" + IMSI + ".SMG".
inline const QString kImsi = QStringLiteral("250991234567890");
inline const QString kPhone = QStringLiteral("+79010000001");
inline const QString kFileName = QStringLiteral("240131235959_") + kImsi + QStringLiteral(".SMG");
inline const QString kSentOther = QString::fromUtf8("IP CANNEL\r\nОтправлено : 01/31/2024 23:59:59");
inline const QByteArray kMessage = "#1#02#00#56,3,0";

class FtpIntakeFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(root.isValid()); }
  void TearDown() override {
    if (intake) intake->Stop();
    intake.reset();
  }

  void AddUser(const QString& phone, const QString& imsi) {
    host.tables.UserTable().Append({{"Phone", phone}, {"IMSI", imsi}});
  }

  // A server of the test's own, with the remote folder /DATA, and the
  // FTP_* values that reach it.
  void StartServer(ftptest::FtpServerOptions options = {}) {
    server = std::make_unique<ftptest::FtpTestServer>(std::move(options));
    QString why;
    ASSERT_TRUE(server->start(&why)) << why.toStdString();
    ASSERT_TRUE(server->mkdir("DATA"));
    CoreSetting& s = host.setting;
    s.FTP_manage = 1;
    s.FTP_server_name = "127.0.0.1";
    s.FTP_server_port = QString::number(server->port());
    s.FTP_user_name = server->options().user;
    s.FTP_password = server->options().password;
    s.FTP_folder = "/DATA";
    s.FTP_connection_type = 0;
  }

  void StartIntake() {
    intake = std::make_unique<FtpIntake>(host, FastIntervals());
    intake->Start();
  }

  QString Local(const QString& name) const { return host.setting.FTP_Dir + "/" + name; }
  QString Remote(const QString& name) const { return "DATA/" + name; }

  std::vector<LogEntry> LogRows() {
    std::vector<LogEntry> out;
    for (const QVariantMap& r : Rows(host.tables.LogTable()))
      out.push_back({r["TypeMessage"].toInt(), r["Message"].toString(), r["Other"].toString()});
    return out;
  }
  int LogCount(const QString& message) {
    int n = 0;
    for (const LogEntry& r : LogRows()) n += r.message == message;
    return n;
  }
  QList<QVariantMap> ReceiveRows() { return Rows(host.tables.ReceiveTable()); }
  QString TraceText() const { return QString::fromUtf8(ReadFile(host.binDir + "/LOG/FTP.log")); }

  QTemporaryDir root;
  TestHost host{root.path()};
  std::unique_ptr<ftptest::FtpTestServer> server;
  std::unique_ptr<FtpIntake> intake;
};

}  // namespace core::ftptesting
