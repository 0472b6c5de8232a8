// The processing thread against the real CoreQuillmar on its local tables,
// SQLite files and PostgreSQL, and through the remote data server: unit
// messages the simulated modem brings are stored by the core and handed on by
// the desk into its received-messages window, and the rows the desk queues
// are sent by the core.
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>

#include "core/service/tests/CoreMachine.h"
#include "core/tables/Schema.h"
#include "desk/processing/data/tests/ProcessFixture.h"
#include "desk/processing/data/tests/RemoteServerFixture.h"
#include "desk/processing/dispatch/MessageDispatch.h"
#include "desk/shell/TInputMessageForm.h"
#include "desk/shell/TSysMessageForm.h"
#include "platform/tables/Table.h"
#include "platform/tables/tests/TestStore.h"

namespace desk::testing {
namespace {

using core::testing::CoreMachine;
using platform::testing::Engine;
using platform::testing::TestStore;

const QString kUnit = QString::fromLatin1(CoreMachine::kUnitPhone);

class CoreProcessing : public ::testing::TestWithParam<Engine>, protected CoreMachine {
 protected:
  void SetUp() override {
    QUILLMAR_NEED_STORE(store);
    Prepare();
    database = GetParam() == Engine::Postgres ? store.Connection() : QString();
    // Stored messages leave the SIM, so a later start lists nothing again;
    // the daily clearing empties the tables in place and restarts their numbering.
    Config({{"Send_Delay", 0}, {"Input_Text_Delay", 0}, {"CTRLZ_Delay", 0}, {"Arhiv_Base", 1}, {"Clear_Base", 2}});
    if (!database.isEmpty()) Config({{"Database", database}});
    RegisterChannel(2, /*allowSend=*/1, /*cnmi=*/3);  // +CMT delivery
    SetChannelValue(2, "Delete_SMS", 1);
    AddUser(kUnit, database);
    ASSERT_TRUE(sim.call([](modemsim::ModemSim* m) { return m->plugIn(); }));

    host.setting.Protocol = 0;
    host.setting.Data_Dir = DataDir();
    host.setting.Database = database;
    host.setting.Server_Auto_Connect = true;
  }
  void TearDown() override {
    if (processing) {
      EXPECT_TRUE(processing->Stop(std::chrono::milliseconds(5000)));
    }
    processing.reset();
    if (controller && controller->QueryState() == platform::ServiceState::Running) controller->Stop();
    qunsetenv("QUILLMAR_CLOCK_START");
  }

  void StartDesk(NewRowDispatch* to = nullptr, ProcessingOptions options = {}) {
    options.dispatch = to ? to : &dispatch;
    options.waitDivisor = 100;
    processing = std::make_unique<TProcessData>(host, options);
    ASSERT_TRUE(RunUntil([&] { return host.connected && processing->Cycles() >= 2; }));
  }
  // The core is ready for messages once the modem is initialised (its last
  // step empties the SIM).
  void StartCore() {
    Start();
    ASSERT_TRUE(RunUntil([&] {
      return sim.call([](modemsim::ModemSim* m) { return m->commands().count("AT+CMGD=1,1"); }) > initialised;
    })) << LogText().toStdString();
    ++initialised;
  }

  QString LogText() {
    QStringList messages;
    for (const auto& row : Rows("Log")) messages << row["Message"].toString();
    return messages.join(" | ");
  }
  // The Receive rows handed on, by their messages.
  QStringList HandedOn() const {
    QStringList out;
    for (const QString& s : dispatch.seen)
      if (s.startsWith("Receive:")) out << s.mid(s.lastIndexOf(':') + 1);
    return out;
  }
  static QStringList UnitMessages(int first, int last) {
    QStringList out;
    for (int i = first; i <= last; ++i) out << QStringLiteral("#1#4#0#%1").arg(i);
    return out;
  }
  // Delivered to the modem and stored by the core, off the SIM again.
  void Deliver(int first, int last, int stored) {
    DeliverUnitMessages(sim, last, first);
    ASSERT_TRUE(RunUntil([&] { return Rows("Receive").size() == stored && OnSim(sim) == 0; })) << LogText().toStdString();
  }
  // Two more whole cycles have run.
  void Settle() {
    const int now = processing->Cycles();
    ASSERT_TRUE(RunUntil([&] { return processing->Cycles() >= now + 2; }));
    QCoreApplication::processEvents();
  }

  TestStore store{GetParam()};
  HostStub host;  // the application first, then the modem's thread
  modemsim::ModemSimThread sim{modemsim::ModemSim::Config{root.path(), 2}};
  int initialised = 0;
  RecordingDispatch dispatch;
  std::unique_ptr<TProcessData> processing;
};

TEST_P(CoreProcessing, StoredUnitMessagesAreHandedOnOnceInOrderAcrossAReconnectAndTheDailyClearing) {
  // The first run of the core lives yesterday, so that the next start finds
  // yesterday's rows and clears the tables for today.
  const QDate yesterday = QDate::currentDate().addDays(-1);
  qputenv("QUILLMAR_CLOCK_START", yesterday.startOfDay().addSecs(12 * 3600).toString(Qt::ISODate).toLatin1());
  StartDesk();
  StartCore();
  Deliver(1, 3, 3);
  ASSERT_TRUE(RunUntil([&] { return HandedOn().size() >= 3; })) << dispatch.seen.join(" ").toStdString();
  Settle();
  EXPECT_EQ(HandedOn(), UnitMessages(1, 3));

  // Stored while the desk is away: handed on when it is back.
  host.setting.Server_Auto_Connect = false;
  processing->CloseDataSets();
  ASSERT_TRUE(RunUntil([&] { return !host.connected; }));
  Deliver(4, 5, 5);
  Settle();
  EXPECT_EQ(HandedOn(), UnitMessages(1, 3));
  host.setting.Server_Auto_Connect = true;
  ASSERT_TRUE(RunUntil([&] { return HandedOn().size() >= 5; })) << dispatch.seen.join(" ").toStdString();
  Settle();
  EXPECT_EQ(HandedOn(), UnitMessages(1, 5));
  Stop();

  // Today: the core archives yesterday and empties the tables, and the new
  // messages come under the row numbers the desk has seen already.
  qunsetenv("QUILLMAR_CLOCK_START");
  StartCore();
  const QString archive = BinDir() + "/ARHIV/" + yesterday.toString("yyyyMMdd") + ".lzh";
  ASSERT_TRUE(RunUntil([&] { return QFile::exists(archive); })) << LogText().toStdString();
  ASSERT_TRUE(Rows("Receive").isEmpty());
  Deliver(6, 8, 3);
  EXPECT_LE(Rows("Receive").last()["Nmbr"].toInt(), 3);
  ASSERT_TRUE(RunUntil([&] { return HandedOn().size() >= 8; })) << dispatch.seen.join(" ").toStdString();
  Settle();
  EXPECT_EQ(HandedOn(), UnitMessages(1, 8));
  Stop();
}

TEST_P(CoreProcessing, CommandsQueuedInOneCycleAllLandAndTheCoreSendsThemInOrder) {
  StartDesk();
  StartCore();
  processing->QueueSendRow(kUnit, "#1#02#00#56,3,0");
  processing->QueueSendRow(kUnit, "#1#02#00#24,1");
  ASSERT_TRUE(RunUntil([&] {
    const auto rows = Rows("Send");
    return rows.size() == 2 && rows[0]["SendStatus"].toInt() == 2 && rows[1]["SendStatus"].toInt() == 2;
  })) << LogText().toStdString();
  const auto sent = sim.call([](modemsim::ModemSim* m) { return m->sentMessages(); });
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent[0].destination, kUnit);
  EXPECT_EQ(sent[0].text, "#1#02#00#56,3,0");
  EXPECT_EQ(sent[1].destination, kUnit);
  EXPECT_EQ(sent[1].text, "#1#02#00#24,1");
  Stop();
}

// Unit messages of several classes, more than one group to a message, and
// the lines the received-messages window shows for them, in that order.
struct UnitTraffic {
  QStringList messages{"#1#0#0#DOOR OPEN#2#3#0#\"POWER LOW\"", "#1#4#0#0A1B2C3D",
                       "#1#2#1#56,3,0#2#1#0#\"SPEED 90\"#3#3#2#10.0.0.7"};
  QStringList lines{"ALARM MESSAGE : DOOR OPEN",  "INFO MESSAGE : \"POWER LOW\"", "GPS MESSAGE : 0A1B2C3D",
                    "COMMAND MESSAGE : 56,3,0", "DEVPARAM MESSAGE : \"SPEED 90\"", "INFO MESSAGE : 10.0.0.7"};
};

// What follows the date, time and phone of each line of the window; the
// phone must be the unit's.
QStringList Shown(const MessageLogForm& form) {
  QStringList out;
  for (const QString& line : form.Text().split('\n', Qt::SkipEmptyParts)) {
    const QString head = QStringLiteral(" %1  ").arg(kUnit);
    const qsizetype at = line.indexOf(head);
    out << (at == 19 ? line.mid(at + head.size()) : QStringLiteral("?") + line);
  }
  return out;
}

class CoreDispatch : public CoreProcessing {
 protected:
  // Delivered one after another, each stored before the next comes.
  void DeliverAll(const QStringList& messages) {
    for (qsizetype i = 0; i < messages.size(); ++i) {
      sim.call([&](modemsim::ModemSim* m) { m->deliverSms(kUnit, messages[i]); });
      ASSERT_TRUE(RunUntil([&] { return Rows("Receive").size() == i + 1 && OnSim(sim) == 0; }))
          << LogText().toStdString();
    }
  }
  void Shows(const MessageLogForm& input, const QStringList& lines) {
    ASSERT_TRUE(RunUntil([&] { return Shown(input).size() >= lines.size(); })) << input.Text().toStdString();
    Settle();
    EXPECT_EQ(Shown(input), lines);
  }
  // The desk on `options` with its two log windows, the core, the unit's
  // traffic; then the unit's messages of `messageClass` shown again, which
  // adds `again` to the window.
  void ShowTraffic(ProcessingOptions options, int messageClass, const QString& again) {
    TInputMessageForm input(host);
    TSysMessageForm sys(host);
    MessageDispatch shown(host, input, sys);
    StartDesk(&shown, std::move(options));
    StartCore();
    const UnitTraffic traffic;
    DeliverAll(traffic.messages);
    Shows(input, traffic.lines);
    ASSERT_TRUE(processing->ReshowStoredMessages(messageClass, kUnit, true));
    ASSERT_TRUE(RunUntil([&] { return !shown.ShowingAgain(); }));
    Shows(input, traffic.lines + QStringList{again});
    EXPECT_EQ(host.stopItem, QList<bool>{false});
    Stop();
  }
};

TEST_P(CoreDispatch, AUnitsMessagesAppearInTheReceivedMessagesWindowInOrderOnce) {
  // The unit's GPS messages again: only those, after the others.
  ShowTraffic({}, 5, "GPS MESSAGE : 0A1B2C3D");
}

INSTANTIATE_TEST_SUITE_P(Engines, CoreProcessing, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         platform::testing::EngineName);
INSTANTIATE_TEST_SUITE_P(Engines, CoreDispatch, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         platform::testing::EngineName);

// The desk on the core's PostgreSQL through the remote data server.
class CoreRemoteDispatch : public CoreDispatch {};

TEST_P(CoreRemoteDispatch, AUnitsMessagesAppearInTheReceivedMessagesWindowInOrderOnce) {
  QString deskRole;
  InstallDeskServer(store, deskRole);
  ASSERT_FALSE(HasFatalFailure());
  // The server serves only abonents whose stored password the desk knows.
  {
    auto users = Open("Users");
    ASSERT_TRUE(users->Locate("Phone", kUnit));
    users->Edit({{"UserPassword", Stored("secret1", QTime(12, 0, 0))}});
  }
  host.setting.Protocol = 2;
  host.servers.servers = {{store.db().Host(), store.db().Port(), true}};
  ProcessingOptions options;
  options.remote = DeskServerOptions(store, deskRole);
  options.abonents = [](const DeskSetting&) { return QList<Abonent>{{kUnit, Stored("secret1", QTime(8, 0, 0))}}; };
  ShowTraffic(options, 1, "ALARM MESSAGE : DOOR OPEN");
}

INSTANTIATE_TEST_SUITE_P(Remote, CoreRemoteDispatch, ::testing::Values(Engine::Postgres),
                         platform::testing::EngineName);

}  // namespace
}  // namespace desk::testing
