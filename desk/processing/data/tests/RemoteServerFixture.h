#pragma once

// The remote data server on a throw-away PostgreSQL: the server's SQL
// installed for a desk role of its own, and the shared tables with two
// abonents whose passwords are stored forms.

#include <gtest/gtest.h>

#include <QProcess>
#include <QRandomGenerator>

#include "core/tables/Schema.h"
#include "core/tables/SharedTables.h"
#include "core/text/Clock.h"
#include "desk/processing/data/RemoteDataSource.h"
#include "desk/processing/data/tests/ProcessFixture.h"
#include "panel/codec/PasswordCodec.h"
#include "platform/tables/Connection.h"
#include "platform/tables/Table.h"
#include "platform/tables/tests/TestStore.h"

namespace desk::testing {

class SilentStatus final : public panel::StatusSink {
 public:
  void ShowStatusMessage(const QString&) override {}
};

// The stored form of `plain` made at the time of day `at`.
inline QString Stored(const QString& plain, QTime at) {
  SilentStatus status;
  core::TestClock clock(QDateTime(QDate(2024, 5, 1), at));
  return panel::PasswordCodec(status, &clock).EncodePassword(plain);
}

// The server's SQL installed on the PostgreSQL of `store` for a desk role of
// its own; `deskRole` gets its name.
inline void InstallDeskServer(const platform::testing::TestStore& store, QString& deskRole) {
  const QString tag = QString::number(QRandomGenerator::global()->generate64(), 16);
  deskRole = "desk_" + tag;
  QProcess psql;
  psql.start("psql", {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-v", "desk_role=" + deskRole, "-v",
                      "owner_role=deskowner_" + tag, "-f", DESK_SERVER_SQL, store.Connection()});
  ASSERT_TRUE(psql.waitForFinished(60000));
  ASSERT_EQ(psql.exitCode(), 0) << psql.readAllStandardError().toStdString();
}

// How the desk's role reaches the server of `store`.
inline RemoteOptions DeskServerOptions(const platform::testing::TestStore& store, const QString& deskRole) {
  RemoteOptions o;
  o.host = store.db().Host();
  o.port = store.db().Port();
  o.database = store.db().DatabaseName();
  o.user = deskRole;
  o.sslMode = "disable";  // the throw-away server has no certificate
  return o;
}

class RemoteServer : public ::testing::Test {
 protected:
  // Two abonents with passwords, and a phone that is none.
  static inline const QString kA = QStringLiteral("+380501111111");
  static inline const QString kB = QStringLiteral("+380502222222");
  static inline const QString kC = QStringLiteral("+380503333333");

  void SetUp() override {
    QUILLMAR_NEED_STORE(store);
    tables = std::make_unique<core::SharedTables>(store.Connection());
    tables->OpenTables(store.Dir());
    tables->UserTable().Append({{"Phone", kA}, {"IMSI", "1"}, {"UserPassword", Stored("secret1", QTime(12, 34, 56))},
                                {"Manage", true}});
    tables->UserTable().Append({{"Phone", kB}, {"IMSI", "2"}, {"UserPassword", Stored("other22", QTime(1, 2, 3))},
                                {"Manage", true}});
    InstallDeskServer(store, deskRole);
  }
  void TearDown() override {
    if (tables) tables->CloseTables();
  }

  RemoteOptions Options() const { return DeskServerOptions(store, deskRole); }
  // A plain connection as the desk's role, for what the desk must not do.
  std::unique_ptr<platform::detail::Connection> AsDesk() {
    return std::make_unique<platform::detail::Connection>(platform::Database::Postgres(Options().Uri()), "direct",
                                                          "test", false);
  }
  void Receive(const QString& phone, const QString& message) {
    tables->ReceiveTable().Append({{"Phone", phone}, {"Message", message}, {"ClassMessage", 3}});
  }
  static QStringList Texts(const QList<DeskRow>& rows) {
    QStringList out;
    for (const DeskRow& r : rows) out << r.values.value("Phone").toString() + ":" + r.values.value("Message").toString();
    return out;
  }
  QStringList SendRows() {
    platform::Table send(store.db(), core::SharedTableDef("Send"));
    send.Open();
    QStringList out;
    for (send.First(); !send.Eof(); send.Next())
      out << send.Value("Phone").toString() + ":" + send.Value("Message").toString();
    return out;
  }

  platform::testing::TestStore store{platform::testing::Engine::Postgres};
  QString deskRole;
  std::unique_ptr<core::SharedTables> tables;
};

}  // namespace desk::testing
