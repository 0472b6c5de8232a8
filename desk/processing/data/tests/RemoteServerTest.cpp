// The remote data server on PostgreSQL: the functions installed by the
// server's SQL, called by a second role that has nothing but them, and the
// processing thread on it.
#include <gtest/gtest.h>

#include <QSqlRecord>

#include "desk/processing/data/tests/RemoteServerFixture.h"

namespace desk::testing {
namespace {

TEST_F(RemoteServer, TheDeskRoleSeesAndQueuesOnlyForItsSubscribedPhonesAndReachesNoTable) {
  Receive(kA, "a1");
  Receive(kB, "b1");
  Receive("BROADCAST", "all");
  Receive(kC, "c1");

  RemoteDataSource source(Options());
  for (int t = 0; t < kDeskTableCount; ++t) source.Open(t);
  // The desk's copy of the password was stored at another time of day: the
  // server compares what both forms decode to.
  ASSERT_TRUE(source.Subscribe(kReceiveIndex, {{kA, Stored("secret1", QTime(8, 0, 0))}}));
  const QList<DeskRow> rows = source.RowsAfter(kReceiveIndex, 0, 100);
  EXPECT_EQ(Texts(rows), QStringList({kA + ":a1", "BROADCAST:all"}));
  EXPECT_EQ(source.Mark(kReceiveIndex, 0).highest, 4);
  EXPECT_FALSE(source.Mark(kReceiveIndex, 2).fingerprint.has_value()) << "B's row is not this desk's";
  EXPECT_EQ(source.Mark(kReceiveIndex, 1).fingerprint, RowFingerprint(kReceiveIndex, rows[0].values));

  // One abonent's stored rows: its own, between the two numbers, none of a
  // phone this desk has not subscribed.
  Receive(kA, "a2");
  Receive(kB, "b2");
  EXPECT_EQ(Texts(source.AbonentRowsAfter(kA, 0, 6, 100)), QStringList({kA + ":a1", kA + ":a2"}));
  EXPECT_EQ(Texts(source.AbonentRowsAfter(kA, 0, 4, 100)), QStringList({kA + ":a1"}));
  EXPECT_EQ(Texts(source.AbonentRowsAfter(kA, 1, 6, 1)), QStringList({kA + ":a2"}));
  EXPECT_EQ(Texts(source.AbonentRowsAfter(kA, 0, 6, 1)), QStringList({kA + ":a1"}));
  EXPECT_TRUE(source.AbonentRowsAfter(kB, 0, 6, 100).isEmpty()) << "not subscribed";
  EXPECT_TRUE(source.AbonentRowsAfter("BROADCAST", 0, 6, 100).isEmpty());
  EXPECT_TRUE(source.AbonentRowsAfter("' OR true --", 0, 6, 100).isEmpty());

  source.InsertSend(kA, "#1#02#00#24,1");
  const QString query = "COMMAND: QUERY,0,1,%1,196,03/07/2005,00:00:01,03/07/2005,23:59:59";
  source.InsertCommand(query.arg(kA));
  const struct {
    const char* name;
    std::function<void()> call;
  } refused[] = {
      {"Send for another phone", [&] { source.InsertSend(kB, "#1#02#00#24,1"); }},
      {"Send for the broadcast", [&] { source.InsertSend("BROADCAST", "#1#02#00#24,1"); }},
      {"another service command", [&] { source.InsertCommand("COMMAND: STOP SERVICE"); }},
      {"a query without fields", [&] { source.InsertCommand("COMMAND: QUERY"); }},
      {"a query about another phone", [&] { source.InsertCommand(query.arg(kB)); }},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(c.call(), platform::TableError);
  }
  EXPECT_EQ(SendRows(), QStringList({kA + ":#1#02#00#24,1"}));

  // Nothing but the functions: no table, no helper, no forged subscription.
  auto direct = AsDesk();
  const char* forbidden[] = {
      R"(SELECT * FROM "Receive")", R"(SELECT * FROM "Log")", R"(SELECT * FROM "Users")",
      R"(SELECT * FROM "Response")", R"(INSERT INTO "Send" ("Phone", "Message", "SendStatus") VALUES ('x', 'y', 0))",
      R"(INSERT INTO "Manage" ("Command", "CommandStatus") VALUES ('COMMAND: STOP SERVICE', 0))",
      R"(UPDATE "Users" SET "UserPassword" = NULL)", R"(DELETE FROM "Send")",
      "SELECT quillmar_desk.decode_password('x')",
  };
  for (const char* sql : forbidden) {
    SCOPED_TRACE(sql);
    EXPECT_THROW(direct->Run(QString::fromLatin1(sql), "test"), platform::TableError);
  }
  direct->Run("CREATE TEMPORARY TABLE quillmar_desk_subscription (phone text PRIMARY KEY)", "test");
  direct->Run("INSERT INTO pg_temp.quillmar_desk_subscription VALUES ('+380502222222')", "test");
  EXPECT_THROW(direct->Rows("SELECT * FROM quillmar_desk.rows_after(?, ?, ?)", {"Receive", 0, 100}, "test"),
               platform::TableError);
  EXPECT_THROW(direct->Rows("SELECT * FROM quillmar_desk.abonent_rows(?, ?, ?, ?)", {kB, 0, 100, 100}, "test"),
               platform::TableError);

  // The password: from the present one to a new one that fits.
  const QString next = Stored("newpass9", QTime(9, 9, 9));
  EXPECT_FALSE(source.ChangePassword(kA, Stored("wrong12", QTime(8, 0, 0)), next));
  EXPECT_FALSE(source.ChangePassword(kA, Stored("secret1", QTime(8, 0, 0)), Stored("muchlonger1", QTime(9, 9, 9))));
  EXPECT_FALSE(source.ChangePassword(kB, Stored("other22", QTime(8, 0, 0)), next)) << "not subscribed";
  EXPECT_TRUE(source.ChangePassword(kA, Stored("secret1", QTime(8, 0, 0)), next));
  EXPECT_EQ(tables->UserTable().Lookup("Phone", kA, "UserPassword").toString(), next);
}

TEST_F(RemoteServer, ASubscriptionWithOneWrongPasswordSubscribesNothing) {
  Receive(kA, "a1");
  Receive("BROADCAST", "all");
  const QString goodA = Stored("secret1", QTime(8, 0, 0));
  const struct {
    const char* name;
    QList<Abonent> abonents;
    bool accepted;
    QStringList rows;
  } cases[] = {
      {"right password", {{kA, goodA}}, true, {kA + ":a1", "BROADCAST:all"}},
      {"one wrong password", {{kA, goodA}, {kB, Stored("secret1", QTime(8, 0, 0))}}, false, {}},
      {"a phone the server has not", {{kA, goodA}, {kC, goodA}}, false, {}},
      {"no stored form: not sent, broadcast only", {{kA, "abcde"}}, true, {"BROADCAST:all"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteDataSource source(Options());
    source.Open(kReceiveIndex);
    EXPECT_EQ(source.Subscribe(kReceiveIndex, c.abonents), c.accepted);
    EXPECT_EQ(Texts(source.RowsAfter(kReceiveIndex, 0, 100)), c.rows);
  }
}

TEST_F(RemoteServer, AKilledConnectionIsTakenUpAgainOnAnotherServerWithNothingLost) {
  HostStub host;
  host.setting.Protocol = 2;
  host.setting.Server_Auto_Connect = true;
  // The first server refuses: the desk takes the next one.
  host.servers.servers = {{"127.0.0.1", 1, true}, {store.db().Host(), store.db().Port(), true}};
  RecordingDispatch dispatch;
  ProcessingOptions options;
  options.dispatch = &dispatch;
  options.waitDivisor = 100;
  options.remote = Options();
  const QString deskCopy = Stored("secret1", QTime(8, 0, 0));
  options.abonents = [&](const DeskSetting&) { return QList<Abonent>{{kA, deskCopy}}; };
  Receive(kA, "before");
  TProcessData processing(host, options);
  ASSERT_TRUE(RunUntil([&] { return host.connected && processing.Cycles() >= 3; }));
  Receive(kA, "r1");
  ASSERT_TRUE(RunUntil([&] { return dispatch.seen.size() >= 1; }));

  platform::detail::Connection admin(store.db(), "admin", "test", false);
  const auto killed = admin.Rows("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE usename = ?",
                                 {deskRole}, "test");
  ASSERT_EQ(killed.value(0).value(0).toInt(), 1);
  Receive(kA, "r2");
  Receive(kB, "other");
  Receive(kA, "r3");
  processing.QueueSendRow(kA, "#1#02#00#24,1");
  ASSERT_TRUE(RunUntil([&] { return dispatch.seen.size() >= 4; }));
  const int now = processing.Cycles();
  ASSERT_TRUE(RunUntil([&] { return processing.Cycles() >= now + 3; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(dispatch.seen.filter("Receive:"),
            QStringList({"Receive:" + kA + ":r1", "Receive:" + kA + ":r2", "Receive:" + kA + ":r3"}));
  // The desk's own Send row is one of its rows too.
  EXPECT_EQ(dispatch.seen.filter("Send:"), QStringList({"Send:" + kA + ":#1#02#00#24,1"}));
  EXPECT_EQ(SendRows(), QStringList({kA + ":#1#02#00#24,1"}));
  EXPECT_TRUE(processing.Stop(std::chrono::milliseconds(5000)));
}

}  // namespace
}  // namespace desk::testing
