#include "platform/tables/tests/TestStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <atomic>

namespace platform::testing {

std::string EngineName(const ::testing::TestParamInfo<Engine>& info) {
  return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
}

bool TestStore::PostgresRequired() { return qEnvironmentVariable("QUILLMAR_TEST_PG_REQUIRED") == QLatin1String("1"); }

namespace {

std::atomic<int> counter{0};

// Runs one statement on the server's test database outside any transaction
// (CREATE/DROP DATABASE need that).
QString AdminExec(const QString& adminUri, const QString& sql) {
  const QUrl url(adminUri);
  const QString name = QStringLiteral("tables_admin_%1").arg(++counter);
  QString error;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(url.host());
    db.setPort(url.port(5432));
    db.setUserName(url.userName());
    db.setDatabaseName(url.path().mid(1));
    db.setConnectOptions(QStringLiteral("connect_timeout=5"));
    if (!db.open()) {
      error = db.lastError().text();
    } else {
      QSqlQuery q(db);
      if (!q.exec(sql)) error = q.lastError().text();
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  return error;
}

}  // namespace

TestStore::TestStore(Engine engine, int busyTimeoutMs) : engine_(engine), busyTimeoutMs_(busyTimeoutMs) {
  if (engine_ == Engine::Sqlite) return;
  adminUri_ = qEnvironmentVariable("QUILLMAR_TEST_PG");
  if (adminUri_.isEmpty()) {
    unavailable_ = QStringLiteral("QUILLMAR_TEST_PG is not set: no PostgreSQL server for this test");
    return;
  }
  dbName_ = QStringLiteral("tables_%1_%2_%3")
                .arg(QCoreApplication::applicationPid())
                .arg(++counter)
                .arg(QDateTime::currentMSecsSinceEpoch() % 100000000);
  const QString error = AdminExec(adminUri_, QStringLiteral("CREATE DATABASE %1").arg(dbName_));
  if (!error.isEmpty()) {
    unavailable_ = QStringLiteral("cannot create a test database on %1: %2").arg(adminUri_, error);
    dbName_.clear();
    return;
  }
  QUrl url(adminUri_);
  url.setPath(QLatin1Char('/') + dbName_);
  uri_ = url.toString();
}

TestStore::~TestStore() {
  if (!dbName_.isEmpty()) AdminExec(adminUri_, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(dbName_));
}

Database TestStore::db() const {
  Database db = ChooseDatabase(uri_, dir_.path());
  db.SetBusyTimeoutMs(busyTimeoutMs_);
  return db;
}

Peer::Peer(const TestStore& store, const QString& table) {
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(QStringLiteral(TABLES_PEER_PATH),
                 {store.Connection().isEmpty() ? QStringLiteral("-") : store.Connection(), store.Dir(), table,
                  QString::number(store.BusyTimeoutMs())});
  process_.waitForStarted(5000);
}

Peer::~Peer() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.write("quit\n");
  process_.closeWriteChannel();
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(2000);
  }
}

QString Peer::Ask(const QString& command) {
  if (process_.state() != QProcess::Running) return QStringLiteral("error peer not running");
  process_.write(command.toUtf8() + '\n');
  QElapsedTimer timer;
  timer.start();
  while (!process_.canReadLine()) {
    const qint64 left = 15000 - timer.elapsed();
    if (left <= 0 || !process_.waitForReadyRead(static_cast<int>(left))) break;
  }
  if (!process_.canReadLine()) return QStringLiteral("error no answer to ") + command;
  return QString::fromUtf8(process_.readLine()).trimmed();
}

}  // namespace platform::testing
