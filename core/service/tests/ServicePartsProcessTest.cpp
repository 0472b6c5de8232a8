// The parts of the service through the real CoreQuillmar executable: rows
// queued by another process as the desk and the panel queue them, a simulated
// modem on a pseudo-terminal, message files dropped into the FTP directory,
// and the tables and archives the service leaves.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <functional>

#include "core/config/CoreSettings.h"
#include "core/service/tests/CoreMachine.h"
#include "core/tables/Schema.h"
#include "core/tables/SharedTables.h"
#include "platform/archive/Archive.h"
#include "platform/registry/Registry.h"
#include "platform/service/ServiceController.h"
#include "platform/tables/Table.h"

namespace {

using core::testing::WaitUntil;

class ServiceParts : public ::testing::Test, protected core::testing::CoreMachine {
 protected:
  void SetUp() override { Prepare(); }

  QStringList LogMessages() {
    QStringList messages;
    for (const auto& row : Rows("Log")) messages << row["Message"].toString();
    return messages;
  }

  // The service dies at once, as in a power cut of the process.
  void Kill() {
    const qint64 pid = Controller().ProcessId();
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(WaitUntil([&] { return Controller().QueryState() == platform::ServiceState::Stopped; }));
  }
  // The Message of every Receive row.
  QStringList Received() {
    QStringList messages;
    for (const auto& row : Rows("Receive")) messages << row["Message"].toString();
    return messages;
  }
};

TEST_F(ServiceParts, StopServiceCommandEndsTheRunningService) {
  Start();
  Open("Manage")->Append({{"Command", "COMMAND: STOP_SERVICE,0"}, {"CommandStatus", 0}});
  ASSERT_TRUE(WaitUntil([&] { return Controller().QueryState() == platform::ServiceState::Stopped; }))
      << LogMessages().join(" | ").toStdString();
  EXPECT_FALSE(Controller().DiedUnexpectedly());

  const auto manage = Rows("Manage");
  ASSERT_EQ(manage.size(), 1);
  EXPECT_EQ(manage[0]["CommandStatus"].toInt(), 2);
  const auto log = Rows("Log");
  bool received = false;
  for (const auto& row : log)
    received |= row["Message"].toString() == "Получена команда управления" && row["Other"].toString() == "STOP_SERVICE";
  EXPECT_TRUE(received) << LogMessages().join(" | ").toStdString();
  // The command ends the service thread itself, not through the stop control.
  EXPECT_FALSE(LogMessages().contains("Служба остановлена"));
}

// A row queued while the service was down is executed at the start; a row
// queued afterwards must not wait for yet another row to be noticed.
TEST_F(ServiceParts, RowQueuedAfterARestartWithAQueuedRowIsExecutedPromptly) {
  Start();
  // The desk keeps its table open through the service's stop and start.
  auto desk = Open("Manage");
  Stop();
  desk->Append({{"Command", "COMMAND: RESTART_SERVICE,0"}, {"CommandStatus", 0}});
  Start();
  ASSERT_TRUE(WaitUntil([&] { return Rows("Manage").value(0)["CommandStatus"].toInt() == 2; }))
      << LogMessages().join(" | ").toStdString();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    QThread::msleep(300);  // the poller has gone to sleep on the table's files
    desk->Append({{"Command", "COMMAND: RESTART_SERVICE,0"}, {"CommandStatus", 0}});
    // The poller looks at least every 2 s all the same; well within that.
    EXPECT_TRUE(WaitUntil([&] { return Rows("Manage").value(round + 1)["CommandStatus"].toInt() == 2; }, 1500))
        << LogMessages().join(" | ").toStdString();
  }
  Stop();
}

TEST_F(ServiceParts, RestartPortClosesAndInitialisesTheModemAgain) {
  Config({{"Send_Delay", 0}});
  RegisterChannel(2);
  modemsim::ModemSimThread sim(modemsim::ModemSim::Config{root.path(), 2});
  ASSERT_TRUE(sim.call([](modemsim::ModemSim* m) { return m->plugIn(); }));
  auto commands = [&] { return sim.call([](modemsim::ModemSim* m) { return m->commands(); }); };
  const QStringList initialisation{"AT", "AT&F", "ATE0", "AT+CMGF=0", "AT+CMGL=4"};

  Start();
  ASSERT_TRUE(WaitUntil([&] { return commands() == initialisation; })) << commands().join(" ").toStdString();
  Open("Manage")->Append({{"Command", "COMMAND: RESTART_PORT,2"}, {"CommandStatus", 0}});
  ASSERT_TRUE(WaitUntil([&] { return commands().size() >= 2 * initialisation.size() + 1; }))
      << commands().join(" ").toStdString();
  EXPECT_EQ(commands(), initialisation + QStringList{"AT&F"} + initialisation);
  ASSERT_TRUE(WaitUntil([&] { return Rows("Manage").value(0)["CommandStatus"].toInt() == 2; }));
  Stop();
  EXPECT_TRUE(LogMessages().contains("Порт 2 закрыт"));
}

QString RowText(const QVariantMap& row) {
  QStringList fields;
  for (auto it = row.cbegin(); it != row.cend(); ++it) fields << it.key() + '=' + it.value().toString();
  return fields.join(", ");
}

// The main road: a unit's SMS into Receive, and a queued command out to the
// unit, confirmed by the modem.
TEST_F(ServiceParts, UnitMessageIsStoredAndQueuedCommandIsSentAndConfirmed) {
  Config({{"Send_Delay", 0}, {"Input_Text_Delay", 0}, {"CTRLZ_Delay", 0}});
  RegisterChannel(2, /*allowSend=*/1, /*cnmi=*/3);  // +CMT delivery
  {
    ASSERT_TRUE(QDir().mkpath(DataDir()));
    core::SharedTables tables;
    tables.OpenTables(DataDir());
    tables.UserTable().Append({{"Phone", "+380501234567"}, {"IMSI", "255011234567890"}, {"Manage", true}});
    tables.CloseTables();
  }
  modemsim::ModemSimThread sim(modemsim::ModemSim::Config{root.path(), 2});
  ASSERT_TRUE(sim.call([](modemsim::ModemSim* m) { return m->plugIn(); }));
  Start();
  ASSERT_TRUE(WaitUntil([&] {
    return sim.call([](modemsim::ModemSim* m) { return m->commands().contains("AT+CMGL=4"); });
  }));

  sim.call([](modemsim::ModemSim* m) { return m->deliverSms("+380501234567", "#1#4#0#4807.038,N,01131.000,E"); });
  ASSERT_TRUE(WaitUntil([&] { return !Rows("Receive").isEmpty(); })) << LogMessages().join(" | ").toStdString();
  const auto receive = Rows("Receive");
  EXPECT_EQ(receive[0]["Phone"].toString(), "+380501234567");
  EXPECT_EQ(receive[0]["IMSI"].toString(), "255011234567890");
  EXPECT_EQ(receive[0]["Port"].toInt(), 2);
  EXPECT_EQ(receive[0]["ClassMessage"].toInt(), 4);
  EXPECT_EQ(receive[0]["Message"].toString(), "#1#4#0#4807.038,N,01131.000,E");

  Open("Send")->Append({{"Phone", "+380501234567"}, {"Message", "#1#02#00#56,3,0"}, {"SendStatus", 0}});
  ASSERT_TRUE(WaitUntil([&] { return Rows("Send").value(0)["SendStatus"].toInt() == 2; }))
      << LogMessages().join(" | ").toStdString() << "\nSend row: " << RowText(Rows("Send").value(0)).toStdString()
      << "\nmodem commands: " << sim.call([](modemsim::ModemSim* m) { return m->commands(); }).join(" ").toStdString()
      << "\nmodem: sent " << sim.call([](modemsim::ModemSim* m) { return m->sentMessages().size(); })
      << ", output queued " << sim.call([](modemsim::ModemSim* m) { return m->queuedBytes(); }) << ", dropped "
      << sim.call([](modemsim::ModemSim* m) { return m->droppedBytes(); }) << "\ncore_error.log:\n"
      << TextLog("core_error.log").toStdString() << "\nthe service died: " << Controller().DiedUnexpectedly();
  const auto sent = sim.call([](modemsim::ModemSim* m) { return m->sentMessages(); });
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].destination, "+380501234567");
  EXPECT_EQ(sent[0].text, "#1#02#00#56,3,0");
  const auto row = Rows("Send").value(0);
  EXPECT_EQ(row["Port"].toInt(), 2);
  EXPECT_EQ(row["IMSI"].toString(), "255011234567890");
  EXPECT_EQ(row["Other"].toString(), "SMS CANNEL");
  Stop();
}

// Messages waiting on the SIM at start are listed and stored, then deleted
// one by one, Send_Delay apart. The service killed in between finds them on
// the SIM again and stores none of them twice.
TEST_F(ServiceParts, KilledWhileDeletingTheListedMessagesStoresNoneTwice) {
  Config({{"Send_Delay", 2}});
  RegisterChannel(2);
  SetChannelValue(2, "Delete_SMS", 1);
  AddUser("+380501234567");
  modemsim::ModemSimThread sim(modemsim::ModemSim::Config{root.path(), 2});
  ASSERT_TRUE(sim.call([](modemsim::ModemSim* m) { return m->plugIn(); }));
  DeliverUnitMessages(sim, 6);

  Start();
  // The deletes follow the commit of the listing's rows, Send_Delay apart:
  // killed once the first has gone out.
  ASSERT_TRUE(WaitUntil([&] {
    return Received().size() == 6 && sim.call([](modemsim::ModemSim* m) {
      return m->commands().filter(QRegularExpression("^AT\\+CMGD=[0-9]+$")).size() >= 1;
    });
  })) << LogMessages().join(" | ").toStdString();
  Kill();
  ASSERT_GT(OnSim(sim), 1) << "killed before the deletes were through";

  Start();
  ASSERT_TRUE(WaitUntil([&] { return OnSim(sim) == 0; })) << LogMessages().join(" | ").toStdString();
  Stop();
  QStringList messages = Received();
  EXPECT_EQ(messages.size(), 6) << messages.join(" ").toStdString();
  messages.removeDuplicates();
  EXPECT_EQ(messages.size(), 6);
}

// The listing's messages wait for their rows while another program holds
// Receive; messages that arrive meanwhile take free places on the SIM and
// are neither deleted unread nor lost when the listed ones go.
TEST_F(ServiceParts, MessagesArrivingWhileTheListedOnesWaitForTheirRowsAreKept) {
  Config({{"Send_Delay", 0}});
  RegisterChannel(2, 0, 5);  // new messages announced by +CMTI
  SetChannelValue(2, "Delete_SMS", 1);
  AddUser("+380501234567");
  modemsim::ModemSimThread sim(modemsim::ModemSim::Config{root.path(), 2});
  DeliverUnitMessages(sim, 4);
  Start();
  ASSERT_TRUE(WaitUntil([&] { return !LogMessages().isEmpty(); }));
  auto desk = Open("Receive");
  desk->Lock();
  ASSERT_TRUE(sim.call([](modemsim::ModemSim* m) { return m->plugIn(); }));
  ASSERT_TRUE(WaitUntil([&] {
    return sim.call([](modemsim::ModemSim* m) { return m->commands().contains("AT+CMGL=4"); });
  }));
  QThread::msleep(300);
  sim.call([](modemsim::ModemSim* m) {
    m->deliverSms("+380501234567", "#1#4#0#new 1");
    m->deliverSms("+380501234567", "#1#4#0#new 2");
  });
  QThread::msleep(700);
  desk->Unlock();
  desk.reset();
  ASSERT_TRUE(WaitUntil([&] { return Received().size() >= 6 && OnSim(sim) == 0; }))
      << Received().join(" ").toStdString() << " | "
      << sim.call([](modemsim::ModemSim* m) { return m->commands(); }).join(" ").toStdString() << " | " << OnSim(sim);
  Stop();
  QStringList messages = Received();
  messages.sort();
  EXPECT_EQ(messages, QStringList({"#1#4#0#1", "#1#4#0#2", "#1#4#0#3", "#1#4#0#4", "#1#4#0#new 1", "#1#4#0#new 2"}));
}

// Delete_SMS = 0 keeps the messages on the SIM: every start and every
// RESTART_PORT lists them again, and none is stored a second time.
TEST_F(ServiceParts, MessagesKeptOnTheSimAreStoredOnceAcrossRestartsAndAPortRestart) {
  Config({{"Send_Delay", 0}});
  RegisterChannel(2);
  SetChannelValue(2, "Delete_SMS", 0);
  AddUser("+380501234567");
  modemsim::ModemSimThread sim(modemsim::ModemSim::Config{root.path(), 2});
  ASSERT_TRUE(sim.call([](modemsim::ModemSim* m) { return m->plugIn(); }));
  DeliverUnitMessages(sim, 3);
  auto listings = [&] {
    return sim.call([](modemsim::ModemSim* m) { return m->commands(); }).filter("AT+CMGL=").size();
  };

  Start();
  ASSERT_TRUE(WaitUntil([&] { return listings() == 1 && Received().size() == 3; }))
      << LogMessages().join(" | ").toStdString();
  Open("Manage")->Append({{"Command", "COMMAND: RESTART_PORT,2"}, {"CommandStatus", 0}});
  ASSERT_TRUE(WaitUntil([&] { return listings() == 2; }));
  Stop();
  for (int run = 3; run <= 4; ++run) {
    Start();
    ASSERT_TRUE(WaitUntil([&] { return listings() == run; }));
    QThread::msleep(300);  // the listed bodies are handled
    Stop();
  }
  EXPECT_EQ(OnSim(sim), 3) << "Delete_SMS = 0 leaves them on the SIM";
  QStringList messages = Received();
  EXPECT_EQ(messages.size(), 3) << messages.join(" ").toStdString();
  messages.removeDuplicates();
  EXPECT_EQ(messages.size(), 3);
}

// Under TABLE_LOCK the announced messages are read and stored into the
// lock's transaction; killed before the unlock, the service finds them all
// on the modem again.
TEST_F(ServiceParts, KilledWhileTheTablesAreLockedLosesNoMessage) {
  Config({{"Send_Delay", 0}});
  RegisterChannel(2, 0, /*cnmi=*/1);  // +CMTI
  SetChannelValue(2, "Delete_SMS", 1);
  AddUser("+380501234567");
  modemsim::ModemSimThread sim(modemsim::ModemSim::Config{root.path(), 2});
  ASSERT_TRUE(sim.call([](modemsim::ModemSim* m) { return m->plugIn(); }));
  auto commands = [&] { return sim.call([](modemsim::ModemSim* m) { return m->commands(); }); };
  Start();
  // The initialisation's last step.
  ASSERT_TRUE(WaitUntil([&] { return commands().contains("AT+CMGD=1,1"); }));
  sim.call([](modemsim::ModemSim* m) { return m->deliverSms("+380501234567", "#1#4#0#0"); });
  ASSERT_TRUE(WaitUntil([&] { return Received().size() == 1; })) << LogMessages().join(" | ").toStdString();

  ASSERT_TRUE(WaitUntil([&] { return OnSim(sim) == 0; }));
  const qsizetype deletesBefore = commands().filter("AT+CMGD=").size();
  Open("Manage")->Append({{"Command", "COMMAND: TABLE_LOCK,0"}, {"CommandStatus", 0}});
  ASSERT_TRUE(WaitUntil([&] { return Rows("Manage").value(0)["CommandStatus"].toInt() == 2; }));
  DeliverUnitMessages(sim, 4);
  ASSERT_TRUE(WaitUntil([&] { return commands().filter("AT+CMGR=").size() == 5; })) << commands().join(" ").toStdString();
  QThread::msleep(500);
  EXPECT_EQ(commands().filter("AT+CMGD=").size(), deletesBefore) << commands().join(" ").toStdString();
  Kill();

  Start();
  ASSERT_TRUE(WaitUntil([&] { return Received().size() == 5; })) << LogMessages().join(" | ").toStdString();
  ASSERT_TRUE(WaitUntil([&] { return OnSim(sim) == 0; }));
  Stop();
  QStringList messages = Received();
  messages.removeDuplicates();
  EXPECT_EQ(messages.size(), 5);
}

// Killed after the commit that stores an announced message and before its
// delete goes out (the writer's news held back for the kill), the service
// lists the message again at the next start and knows it is stored.
TEST_F(ServiceParts, KilledBetweenTheCommitOfAMessageAndItsDeleteStoresItOnce) {
  Config({{"Send_Delay", 0}});
  RegisterChannel(2, 0, /*cnmi=*/1);  // +CMTI
  SetChannelValue(2, "Delete_SMS", 1);
  AddUser();
  modemsim::ModemSimThread sim(modemsim::ModemSim::Config{root.path(), 2});
  ASSERT_TRUE(sim.call([](modemsim::ModemSim* m) { return m->plugIn(); }));
  auto commands = [&] { return sim.call([](modemsim::ModemSim* m) { return m->commands(); }); };
  const QRegularExpression deleteOne("^AT\\+CMGD=[0-9]+$");
  qputenv("QUILLMAR_COMMIT_NEWS_DELAY_MS", "4000");
  Start();
  qunsetenv("QUILLMAR_COMMIT_NEWS_DELAY_MS");
  ASSERT_TRUE(WaitUntil([&] { return commands().contains("AT+CMGD=1,1"); })) << commands().join(" ").toStdString();
  sim.call([](modemsim::ModemSim* m) { return m->deliverSms(QString::fromLatin1(kUnitPhone), "#1#4#0#once"); });
  ASSERT_TRUE(WaitUntil([&] { return Received().size() == 1; })) << LogMessages().join(" | ").toStdString();
  ASSERT_TRUE(commands().filter(deleteOne).isEmpty()) << "the window was already over";
  Kill();
  ASSERT_EQ(OnSim(sim), 1);

  Start();
  ASSERT_TRUE(WaitUntil([&] { return OnSim(sim) == 0; })) << LogMessages().join(" | ").toStdString();
  Stop();
  EXPECT_EQ(Received().join(" ").toStdString(), "#1#4#0#once");
}

struct StartArchiveCase {
  const char* name;
  int arhivBase;
  bool archived;
};

TEST_F(ServiceParts, LastLoggedDayBeforeTodayIsArchivedAtStart) {
  const StartArchiveCase cases[] = {{"archive on", 1, true}, {"archive off", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir caseRoot;
    root.swap(caseRoot);
    controller.reset();
    SetUp();
    Config({{"Arhiv_Base", c.arhivBase}});
    const QDate yesterday = QDate::currentDate().addDays(-1);
    {
      ASSERT_TRUE(QDir().mkpath(DataDir()));
      core::SharedTables tables;
      tables.OpenTables(DataDir());
      tables.AppendLogRow({yesterday, QTime(23, 0), QString(), std::nullopt, 0, "вчера", QString()});
      tables.AppendReceiveRow({yesterday, QTime(23, 0), "+380501234567", "255011234567890", 1, 2,
                               "#1#02#00#56,3,0", "SMS CANNEL"});
      tables.CloseTables();
    }
    Start();
    Stop();
    const QString archive = BinDir() + "/ARHIV/" + yesterday.toString("yyyyMMdd") + ".lzh";
    EXPECT_EQ(QFile::exists(archive), c.archived);
    EXPECT_EQ(LogMessages().contains("вчера"), !c.archived) << "cleared only once archived";
    EXPECT_EQ(Rows("Receive").isEmpty(), c.archived);
    if (c.archived) {
      QTemporaryDir out;
      const QStringList expanded = platform::ExpandArchive(
          archive, out.path(), [](const QString& name) { return name.startsWith("Receive"); });
      ASSERT_EQ(expanded.size(), 1);
      platform::Table receive(platform::Database::Sqlite(out.path()), core::SharedTableDef("Receive"));
      receive.Open();
      ASSERT_EQ(receive.RecordCount(), 1);
      EXPECT_EQ(receive.Value("Message").toString(), "#1#02#00#56,3,0");
    }
  }
}

TEST_F(ServiceParts, MessageFileDroppedIntoTheFtpDirectoryBecomesAReceiveRow) {
  Config({{"FTP_manage", 1}, {"FTP_server_name", "localhost"}});
  {
    ASSERT_TRUE(QDir().mkpath(DataDir()) && QDir().mkpath(BinDir() + "/FTP/DATA"));
    core::SharedTables tables;
    tables.OpenTables(DataDir());
    tables.UserTable().Append({{"Phone", "+380501234567"}, {"IMSI", "255011234567890"}, {"Manage", true}});
    tables.CloseTables();
  }
  const QString file = BinDir() + "/FTP/DATA/261225103000_255011234567890.SMG";
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#1#4#0#4807.038,N,01131.000,E\r\n");
  }
  Start();
  ASSERT_TRUE(WaitUntil([&] { return !Rows("Receive").isEmpty(); })) << LogMessages().join(" | ").toStdString();
  Stop();
  const auto receive = Rows("Receive");
  ASSERT_EQ(receive.size(), 1);
  EXPECT_EQ(receive[0]["Phone"].toString(), "+380501234567");
  EXPECT_EQ(receive[0]["IMSI"].toString(), "255011234567890");
  EXPECT_EQ(receive[0]["Port"].toInt(), 0);
  EXPECT_EQ(receive[0]["ClassMessage"].toInt(), 4);
  EXPECT_EQ(receive[0]["Message"].toString(), "#1#4#0#4807.038,N,01131.000,E");
  EXPECT_EQ(receive[0]["Other"].toString(), "IP CANNEL\r\nОтправлено : 12/25/2026 10:30:00");
  EXPECT_FALSE(QFile::exists(file));
}

TEST_F(ServiceParts, WatchdogResolvesItsHostAtTheFirstTick) {
  Config({{"Verify_host", 1}, {"Verify_host_name", "127.0.0.1"}});
  Start();
  ASSERT_TRUE(WaitUntil([&] { return LogMessages().contains("Определён IP адрес проверяемого сервера"); }))
      << LogMessages().join(" | ").toStdString();
  Stop();
  const QStringList log = LogMessages();
  EXPECT_LT(log.indexOf("Определение IP адреса проверяемого сервера 127.0.0.1"),
            log.indexOf("Определён IP адрес проверяемого сервера"));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
