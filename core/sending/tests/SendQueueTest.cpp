// The send queue against simulated modems: the handling of each queued row
// (abonent checks, channel choice, the refusals), the data-call path and the
// hang-up command, and the poller end to end.

#include <QDir>

#include "core/sending/tests/SendFixture.h"
#include "core/tables/Schema.h"

namespace core::testing {
namespace {

using sending::SendQueue;

class SendQueueTest : public SendFixture {};

// Every outcome of one queued row on one free PDU-mode channel.
TEST_F(SendQueueTest, ProcessOutgoingOutcomes) {
  Begin();
  OpenInitialised(1);
  struct Case {
    const char* name;
    QString phone;
    QString text;
    int status;
    int port;
    QString other;
    QString imsi;
    QString log;  // a Log row that must be there ("" = none checked)
  };
  const QString sms = "SMS CANNEL";
  const QString notSent = "Сообщение не отправлено...";
  const Case cases[] = {
      {"unknown phone", kStranger, "#1#04", ssUnknownPhone, 256, "", "", "Абонент " + kStranger + " отсутствует в базе пользователей"},
      {"barred", kBarredUser, "#1#04", ssBarred, 256, "", kBarredImsi, "Абонент " + kBarredUser + " запрещён к обслуживанию оператором системы"},
      {"Manage never set: barred", kNoManageUser, "#1#04", ssBarred, 256, "", "250992222222222", ""},
      {"160 characters are sent", kUser, QString(160, 'A'), ssSent, 1, sms, kUserImsi, "Передача SMS сообщения"},
      {"no IMSI: served", kNoImsiUser, "#1#04", ssSent, 1, sms, "", ""},
      {"161 characters", kUser, QString(161, 'A'), ssFailed, 1, sms, kUserImsi, "Слишком большой размер сообщения"},
      {"CR in the text", kUser, "#1#04\rAT+CFUN=0", ssFailed, 1, sms, kUserImsi, "Недопустимые символы в тексте сообщения"},
      {"CTRL-Z in the text", kUser, "#1\x1A#04", ssFailed, 1, sms, kUserImsi, "Недопустимые символы в тексте сообщения"},
      {"ESC in the text", kUser, "#1\x1B#04", ssFailed, 1, sms, kUserImsi, "Недопустимые символы в тексте сообщения"},
      {"8-bit character", kUser, QString::fromUtf8("caf\u00e9"), ssFailed, 1, sms, kUserImsi, "Недопустимые символы в тексте сообщения"},
      {"phone without +", kNoPlusUser, "#1#04", ssFailed, 1, sms, "250994444444444", "Недопустимый номер абонента для передачи SMS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearCommands(1);
    ClearLog();
    const int row = QueueRow(c.phone, c.text);
    EXPECT_EQ(Queue().PollOnce(), SendQueue::Step::Handled);
    if (c.status == ssSent) {
      ASSERT_TRUE(WaitStatus(row, ssSent));
    }
    const QVariantMap r = SendRow(row);
    EXPECT_EQ(r["SendStatus"].toInt(), c.status);
    EXPECT_EQ(r["Port"].toInt(), c.port);
    EXPECT_EQ(r["Other"].toString(), c.other);
    EXPECT_EQ(r["IMSI"].toString(), c.imsi);
    EXPECT_FALSE(r["SendTime"].isNull());
    if (!c.log.isEmpty()) {
      EXPECT_TRUE(LogHas(c.log)) << c.log.toStdString();
    }
    // Only a text that was sent went to the modem.
    EXPECT_EQ(CmgsCount(1), c.status == ssSent ? 1 : 0);
    if (c.status == ssSent) {
      ASSERT_EQ(Sent(1).size(), 1);
      EXPECT_EQ(Sent(1)[0].text, c.text);
      ASSERT_TRUE(WaitUntil([&] { return !Channels().Channel(1).WaitSendTimer()->isActive(); }));
    }
  }
  // Nothing is left queued.
  EXPECT_EQ(Queue().PollOnce(), SendQueue::Step::Idle);
}

// A status goes to the row the queue read last without reading it again:
// a row another program deleted since stays deleted, without an error.
TEST_F(SendQueueTest, StatusOfARowDeletedSinceItWasReadIsNotWritten) {
  Begin();
  const int kept = QueueRow(kUser, "#1#04");
  const int gone = QueueRow(kUser, "#1#05");
  platform::Table& send = Service().Tables().SendTable();
  platform::Table other(send.database(), SharedTableDef(QString::fromLatin1(kSendTable)));
  other.Open();
  ASSERT_TRUE(other.Locate("Nmbr", gone));
  ASSERT_TRUE(send.Locate("Nmbr", gone));
  other.Delete();
  EXPECT_NO_THROW(Queue().UpdateSendStatus(gone, ssFailed, QString()));
  EXPECT_TRUE(SendRow(gone).isEmpty()) << "not written back";
  ASSERT_TRUE(send.Locate("Nmbr", kept));
  Queue().UpdateSendStatus(kept, ssFailed, QString());
  EXPECT_EQ(Status(kept), ssFailed);
  ASSERT_TRUE(send.Locate("Nmbr", kept));
  Queue().UpdateSendStatus(gone, ssFailed, QString());
  EXPECT_EQ(Status(kept), ssFailed) << "another row current: the row is looked for";
  EXPECT_TRUE(SendRow(gone).isEmpty());
}

TEST_F(SendQueueTest, BusyFirstChannelGivesTheSecondAllBusyKeepsTheRowQueued) {
  Begin();
  OpenInitialised(1);
  OpenInitialised(2);
  Sender().SetTiming({std::chrono::seconds(30), std::chrono::milliseconds(150), std::chrono::milliseconds(150)});
  Sender().StartSendTimer(1);  // channel 1 waits for a confirmation
  const int first = QueueRow(kUser, "#1#04#00");
  EXPECT_EQ(Queue().PollOnce(), SendQueue::Step::Handled);
  ASSERT_TRUE(WaitStatus(first, ssSent));
  EXPECT_EQ(SendRow(first)["Port"].toInt(), 2);
  EXPECT_EQ(CmgsCount(1), 0);

  Sender().StartSendTimer(2);
  const int second = QueueRow(kUser, "#1#04#01");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Queue().PollOnce(), SendQueue::Step::Busy);
  EXPECT_EQ(Status(second), ssQueued);
  EXPECT_TRUE(SendRow(second)["Port"].isNull());
  EXPECT_EQ(Queue().FindFreeSmsChannel(), -1);

  // Free again: the same row goes out.
  Channels().Channel(1).WaitSendTimer()->stop();
  EXPECT_EQ(Queue().PollOnce(), SendQueue::Step::Handled);
  ASSERT_TRUE(WaitStatus(second, ssSent));
  EXPECT_EQ(SendRow(second)["Port"].toInt(), 1);
}

TEST_F(SendQueueTest, NoChannelThatMaySendFailsTheRow) {
  Begin();
  OpenInitialised(1, {{"Allow_Send", 0}});
  const int row = QueueRow(kUser, "#1#04");
  EXPECT_EQ(Queue().PollOnce(), SendQueue::Step::Handled);
  const QVariantMap r = SendRow(row);
  EXPECT_EQ(r["SendStatus"].toInt(), ssFailed);
  EXPECT_EQ(r["Port"].toInt(), 256);
  EXPECT_EQ(r["Other"].toString(), "SMS CANNEL");
  EXPECT_TRUE(LogHas("Невозможно передать команду абоненту", "Отсутствуют каналы передачи сообщений..."));
  EXPECT_EQ(CmgsCount(1), 0);
}

// A unit with a data call up gets its text through the call, at once and
// whatever its length; the direct-connection-off command then ends the call
// when the send timer expires.
TEST_F(SendQueueTest, DataCallTakesTheTextAndTheHangUpCommandEndsTheCall) {
  Begin();
  auto sim = std::make_unique<modemsim::ModemSimThread>([&] {
    modemsim::ModemSim::Config config{root.path(), 1};
    config.guardTimeMs = 100;
    return config;
  }());
  ASSERT_TRUE(sim->call([](modemsim::ModemSim* m) { return m->plugIn(); }));
  sims[1] = std::move(sim);
  OpenInitialised(1, {{"CMD_CMGF", 2}, {"CMD_CLIP", 2}, {"Allow_Input_Ring", 1}});
  sims[1]->call([](modemsim::ModemSim* m) { m->ring(kUser, 1); });
  ASSERT_TRUE(WaitUntil([&] { return Channels().Channel(1).call_info.CallUp.load(); }));
  ASSERT_EQ(Queue().FindDataCallPort(kUser), 1);
  EXPECT_EQ(Queue().FindDataCallPort(kStranger), 0);

  const QString longText(200, 'B');
  const int direct = QueueRow(kUser, longText);
  EXPECT_EQ(Queue().PollOnce(), SendQueue::Step::Handled);
  QVariantMap r = SendRow(direct);
  EXPECT_EQ(r["SendStatus"].toInt(), ssSent);
  EXPECT_EQ(r["Port"].toInt(), 1);
  EXPECT_EQ(r["Other"].toString(), "DIRECT CANNEL");
  EXPECT_TRUE(LogHas("Сообщение отправлено...", "DIRECT CANNEL"));
  ASSERT_TRUE(WaitUntil(
      [&] { return sims[1]->call([](modemsim::ModemSim* m) { return m->callDataReceived(); }) == longText.toLatin1(); }));
  EXPECT_FALSE(Channels().Channel(1).WaitSendTimer()->isActive());

  const QString off = "#1#02#00#56,3,0";
  const int hangUp = QueueRow(kUser, off);
  EXPECT_EQ(Queue().PollOnce(), SendQueue::Step::Handled);
  EXPECT_EQ(Status(hangUp), ssSent);
  EXPECT_TRUE(Channels().Channel(1).WaitSendTimer()->isActive());
  // Send timer (300 ms), guard, "+++", guard, ATH.
  ASSERT_TRUE(WaitUntil([&] { return LogHas("Прямое соединение завершено", "Соединение закрыто по таймеру ожидания"); }));
  EXPECT_FALSE(Channels().Channel(1).call_info.CallUp);
  EXPECT_FALSE(sims[1]->call([](modemsim::ModemSim* m) { return m->inCall(); }));
  EXPECT_TRUE(Commands(1).contains("ATH"));
  EXPECT_EQ(Channels().Channel(1).FSendRetries, 0);  // an expiry during a call counts nothing
  EXPECT_EQ(CmgsCount(1), 0);
  // The channel sends SMS again.
  EXPECT_EQ(Queue().FindFreeSmsChannel(), 1);
}

// The poller end to end: rows inserted by another program (the sqlite3
// tool) become SMS at the modem and are confirmed; a row queued before the
// start and one left in the modem by an earlier run go out too.
TEST_F(SendQueueTest, RowsFromAnotherProcessBecomeSmsAndAreConfirmed) {
  Begin();
  OpenInitialised(1);
  const int before = QueueRow(kUser, "#1#04#00");
  const int leftInModem = QueueRow(kUser, "#1#04#01", ssInModem, 1);
  StartPoller();
  ASSERT_TRUE(WaitStatus(before, ssSent));
  ASSERT_TRUE(WaitStatus(leftInModem, ssSent));
  EXPECT_TRUE(LogHas("Сообщение не передано", "Сообщение не подтверждено модемом, поставлено в очередь повторно"));

  const QString db = QDir(Service().setting().Data_Dir).filePath("Send.db");
  ASSERT_TRUE(QFile::exists(db)) << db.toStdString();
  QProcess sqlite;
  sqlite.start("sqlite3", {"-cmd", ".timeout 5000", db,
                           QString(R"(INSERT INTO "Send" ("Phone", "Message", "SendStatus") VALUES ('%1', '#1#04#02', 0);)")
                               .arg(kUser)});
  ASSERT_TRUE(sqlite.waitForFinished(10000));
  ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
  ASSERT_TRUE(WaitUntil([&] { return Sent(1).size() == 3; }, 8000));
  ASSERT_TRUE(WaitStatus(leftInModem + 1, ssSent));
  const QVariantMap r = SendRow(leftInModem + 1);
  EXPECT_EQ(r["Port"].toInt(), 1);
  EXPECT_EQ(r["Other"].toString(), "SMS CANNEL");
  EXPECT_EQ(Sent(1)[2].text, "#1#04#02");
  EXPECT_EQ(Sent(1)[2].destination, kUser);
  EXPECT_TRUE(LogHas("Сообщение отправлено..."));
  Queue().Terminate();
  EXPECT_TRUE(Queue().Wait(std::chrono::seconds(5)));
}

}  // namespace
}  // namespace core::testing
