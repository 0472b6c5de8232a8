// An abonent's stored messages shown again through the processing thread and
// the dispatch together, on the local tables (SQLite files, PostgreSQL) and
// through the remote data server: only that abonent's groups of the asked
// class, the new rows of every abonent shown whole once, the operator's stop.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "core/tables/Schema.h"
#include "core/tables/SharedTables.h"
#include "desk/processing/data/tests/ProcessFixture.h"
#include "desk/processing/data/tests/RemoteServerFixture.h"
#include "desk/processing/dispatch/MessageDispatch.h"
#include "desk/processing/protocol/tests/ProtocolTestValues.h"  // readable texts in failures
#include "platform/tables/Table.h"
#include "platform/tables/tests/TestStore.h"

namespace desk::testing {
namespace {

using platform::testing::Engine;
using platform::testing::TestStore;

// A log window as its lines; `onLine` sees each as it is written.
struct Lines final : MessageLog {
  void AppendLine(const QString& line) override {
    lines << line;
    if (onLine) onLine(line);
  }
  qsizetype Count(const QString& part) const { return lines.filter(part).size(); }
  QStringList lines;
  std::function<void(const QString&)> onLine;
};

void AddReceive(core::SharedTables& tables, const QString& phone, const QString& message) {
  tables.ReceiveTable().Append({{"DateEvent", QDate(2024, 7, 4)}, {"TimeEvent", QTime(9, 5, 0)}, {"Phone", phone},
                                {"Message", message}, {"ClassMessage", 4}});
}

// The desk on `options` with two abonents `a` and `b`, both subscribed.
void ShowAgainScenario(HostStub& host, ProcessingOptions options, core::SharedTables& tables, const QString& a,
                       const QString& b) {
  AddReceive(tables, a, "#1#0#0#тревога A#2#4#0#GA1");
  AddReceive(tables, b, "#1#4#0#GB1");
  AddReceive(tables, a, "#1#4#0#GA2");
  Lines received;
  Lines system;
  MessageDispatch dispatch(host, received, system);
  options.dispatch = &dispatch;
  options.waitDivisor = 100;
  TProcessData processing(host, options);
  const auto settle = [&] {
    const int now = processing.Cycles();
    ASSERT_TRUE(RunUntil([&] { return processing.Cycles() >= now + 2 && dispatch.Pending() == 0; }));
  };
  ASSERT_TRUE(RunUntil([&] { return host.connected && processing.Cycles() >= 2; }));
  AddReceive(tables, a, "#1#3#0#\"новая A\"");
  ASSERT_TRUE(RunUntil([&] { return received.Count("INFO MESSAGE : \"новая A\"") == 1; }));
  EXPECT_EQ(received.lines.size(), 1) << "the rows stored before the desk came are not new";

  // The GPS messages of A again, while new rows of both come.
  qsizetype from = received.lines.size();
  ASSERT_TRUE(processing.ReshowStoredMessages(5, a, true));
  AddReceive(tables, b, "#1#0#0#новая B#2#4#0#GB2");
  AddReceive(tables, a, "#1#0#0#новая A2");
  ASSERT_TRUE(RunUntil([&] {
    return !dispatch.ShowingAgain() && received.Count("новая B") == 1 && received.Count("новая A2") == 1;
  })) << received.lines.join('\n').toStdString();
  settle();
  QStringList after = received.lines.mid(from);
  const auto tagged = [](const QStringList& lines, const QString& part) {
    QStringList out;
    static const QRegularExpression tag(QStringLiteral("[A-Z]+ MESSAGE : "));
    for (const QString& l : lines.filter(part)) out << l.mid(l.indexOf(tag));
    return out;
  };
  EXPECT_EQ(tagged(after, "GA"), QStringList({"GPS MESSAGE : GA1", "GPS MESSAGE : GA2"}));
  EXPECT_EQ(after.filter(a).size() - after.filter("новая A2").size(), 2) << "A's other groups are not shown again";
  EXPECT_EQ(tagged(after, b), QStringList({"ALARM MESSAGE : новая B", "GPS MESSAGE : GB2"}))
      << "B's new row is shown whole, once, and its stored one not again";
  EXPECT_EQ(tagged(after, "новая A2"), QStringList{"ALARM MESSAGE : новая A2"});
  EXPECT_EQ(host.stopItem, QList<bool>{false});

  // Many stored GPS messages of A; the operator stops after the first one
  // is shown again.
  std::vector<QVariantMap> many;
  for (int i = 0; i < 3 * MessageDispatch::kChunkRows; ++i)
    many.push_back({{"Phone", a}, {"Message", QStringLiteral("#1#4#0#S%1").arg(i)}, {"ClassMessage", 4}});
  tables.ReceiveTable().AppendRows(many);
  ASSERT_TRUE(RunUntil([&] { return received.Count("GPS MESSAGE : S") == qsizetype(many.size()); }));
  settle();
  from = received.lines.size();
  received.onLine = [&](const QString&) {
    if (dispatch.ShowingAgain()) processing.StopInfo();
  };
  ASSERT_TRUE(processing.ReshowStoredMessages(5, a, true));
  ASSERT_TRUE(RunUntil([&] { return !dispatch.ShowingAgain(); }));
  received.onLine = nullptr;
  settle();
  EXPECT_EQ(received.lines.mid(from), QStringList{received.lines.value(from)});
  EXPECT_TRUE(received.lines.value(from).endsWith("GPS MESSAGE : GA1"));
  EXPECT_EQ(host.stopItem, QList<bool>({false, false}));
  // The desk goes on: a new row is shown, and the next pass runs whole.
  AddReceive(tables, b, "#1#0#0#после");
  ASSERT_TRUE(RunUntil([&] { return received.Count("ALARM MESSAGE : после") == 1; }));
  from = received.lines.size();
  ASSERT_TRUE(processing.ReshowStoredMessages(5, a, false));
  ASSERT_TRUE(RunUntil([&] { return !dispatch.ShowingAgain(); }));
  EXPECT_EQ(received.lines.size() - from, qsizetype(many.size()) + 2);
  EXPECT_EQ(host.stopItem, QList<bool>({false, false})) << "not shown for this pass: not hidden";
  EXPECT_TRUE(processing.Stop(std::chrono::milliseconds(5000)));
}

class LocalShowAgain : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    QUILLMAR_NEED_STORE(store);
    tables = LocalTables(host, store, GetParam() == Engine::Postgres);
    tables->UserTable().Append({{"Phone", kA}, {"IMSI", "1"}, {"Manage", true}});
    tables->UserTable().Append({{"Phone", kB}, {"IMSI", "2"}, {"Manage", true}});
  }
  void TearDown() override {
    if (tables) tables->CloseTables();
  }

  const QString kA = QStringLiteral("+380501111111");
  const QString kB = QStringLiteral("+380502222222");
  TestStore store{GetParam()};
  HostStub host;
  std::unique_ptr<core::SharedTables> tables;
};

TEST_P(LocalShowAgain, OneAbonentsStoredMessagesOfOneClassAreShownAgainAndNewRowsStayNew) {
  ShowAgainScenario(host, ProcessingOptions{}, *tables, kA, kB);
}

INSTANTIATE_TEST_SUITE_P(Engines, LocalShowAgain, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         platform::testing::EngineName);

using RemoteShowAgain = RemoteServer;

TEST_F(RemoteShowAgain, OneAbonentsStoredMessagesOfOneClassAreShownAgainAndNewRowsStayNew) {
  HostStub host;
  host.setting.Protocol = 2;
  host.setting.Server_Auto_Connect = true;
  host.servers.servers = {{store.db().Host(), store.db().Port(), true}};
  ProcessingOptions options;
  options.remote = Options();
  // The desk's copies of the passwords, stored at other times of day.
  const QList<Abonent> abonents{{kA, Stored("secret1", QTime(8, 0, 0))}, {kB, Stored("other22", QTime(9, 0, 0))}};
  options.abonents = [abonents](const DeskSetting&) { return abonents; };
  ShowAgainScenario(host, options, *tables, kA, kB);
}

}  // namespace
}  // namespace desk::testing
