// The SMS sender against the simulated modem's recorded dialogue: the PDU
// and text forms of AT+CMGS, the send timer's retries and failure, and the
// connect timer.

#include "core/sending/tests/SendFixture.h"

namespace core::testing {
namespace {

class SmsSenderTest : public SendFixture {};

// "+380501234567", "#1#04#00" (8 characters: 7 octets), RD 1, SRR 1,
// PID 0, VP 3: first octet B5, address 0C 91 and the digit pairs swapped,
// PID 00, DCS 00, VP 0B, UDL 08.
TEST_F(SmsSenderTest, PduModeDialogue) {
  WriteConfig({{"Send_Delay", 0}, {"RD", 1}, {"SRR", 1}, {"PID", 0}, {"VP", 3}});
  Begin();
  OpenInitialised(1, {{"CMD_CMGF", 1}});
  ASSERT_TRUE(Sender().SendSms(kUser, "#1#04#00", 1));
  ASSERT_TRUE(WaitUntil([&] { return Sent(1).size() == 1; }));
  EXPECT_EQ(Commands(1).value(0), "AT+CMGS=21");
  const modemsim::ModemSim::SentMessage sent = Sent(1)[0];
  EXPECT_EQ(sent.pduHex.size(), 44);
  EXPECT_EQ(sent.pduHex, QByteArray("00B5000C9183501032547600000B08A3D808461BC160"));
  EXPECT_EQ(sent.destination, kUser);
  EXPECT_EQ(sent.text, "#1#04#00");
  EXPECT_TRUE(sent.reportRequested);
  EXPECT_TRUE(LogHas("Передача SMS сообщения", "Текст сообщения : \"#1#04#00\""));

  // An empty text: 14 octets after the service-centre field.
  ClearCommands(1);
  ASSERT_TRUE(Sender().SendSms(kUser, "", 1));
  EXPECT_EQ(Commands(1).value(0), "AT+CMGS=14");
}

TEST_F(SmsSenderTest, TextModeDialogue) {
  Begin();
  OpenInitialised(1, {{"CMD_CMGF", 2}});
  ASSERT_TRUE(Sender().SendSms(kUser, "#1#04#00", 1));
  ASSERT_TRUE(WaitUntil([&] { return Sent(1).size() == 1; }));
  EXPECT_EQ(Commands(1).value(0), "AT+CMGS=\"" + kUser + "\",145");
  EXPECT_EQ(Sent(1)[0].destination, kUser);
  EXPECT_EQ(Sent(1)[0].text, "#1#04#00");
  EXPECT_TRUE(Sent(1)[0].pduHex.isEmpty());
}

// A modem that never answers: no prompt, so no text is ever written; the row
// goes out three times 300 ms apart (the shortened send timer), then fails;
// the probe finds the modem silent and the channel is closed.
TEST_F(SmsSenderTest, SilentModemThreeTriesThenFailureProbeAndClose) {
  Begin();
  OpenInitialised(1);
  sims[1]->call([](modemsim::ModemSim* m) { m->setSilent(true); });
  const int row = QueueRow(kUser, "#1#04#00");
  StartPoller();
  ASSERT_TRUE(WaitStatus(row, ssFailed, 15000));
  EXPECT_EQ(SendRow(row)["Port"].toInt(), 1);
  ASSERT_TRUE(WaitUntil([&] { return !Channels().IsOpen(1); }, 10000));
  EXPECT_EQ(CmgsCount(1), 3);
  EXPECT_TRUE(Sent(1).isEmpty());
  EXPECT_EQ(LogCount("Сообщение не передано"), 5);  // 3 without a prompt, 2 re-queued
  EXPECT_TRUE(LogHas("Невозможно передать команду абоненту", "Закончились попытки передачи сообщения"));
  EXPECT_TRUE(LogHas("Модем на канале 1 не отвечает, порт отключен", "Проверьте подключение и исправность модема !!!"));
  EXPECT_TRUE(Commands(1).contains("AT"));
  EXPECT_EQ(Channels().Channel(1).FSendRetries, 0);
}

// The first time-out re-queues the row and counts against the channel; the
// resend goes out with the attempt number, and its +CMGS marks the row sent
// and clears the count.
TEST_F(SmsSenderTest, AnswerAfterTheFirstTimeOut) {
  Begin();
  OpenInitialised(1);
  const int row = QueueRow(kUser, "#1#04#00", ssInModem, 1);
  Channels().Channel(1).FSendNmbr = row;
  Sender().WaitSendTimeout(1);
  EXPECT_EQ(Status(row), ssQueued);
  EXPECT_EQ(Channels().Channel(1).FSendRetries, 1);
  EXPECT_TRUE(LogHas("Сообщение не передано", ""));

  EXPECT_EQ(Queue().PollOnce(), sending::SendQueue::Step::Handled);
  ASSERT_TRUE(WaitStatus(row, ssSent));
  EXPECT_EQ(Channels().Channel(1).FSendRetries, 0);
  EXPECT_FALSE(Channels().Channel(1).WaitSendTimer()->isActive());
  EXPECT_TRUE(LogHas("Повторная попытка передачи SMS сообщения",
                     "Текст сообщения : \"#1#04#00\", номер попытки : 1"));
  EXPECT_FALSE(LogHas("Определён свободный канал для передачи сообщения"));
  EXPECT_EQ(Sent(1).size(), 1);
}

// The third expiry of a modem that answers the probe: the row fails and the
// channel stays open.
TEST_F(SmsSenderTest, ThirdExpiryWithAModemThatAnswersTheProbe) {
  Begin();
  OpenInitialised(1);
  const int row = QueueRow(kUser, "#1#04#00", ssInModem, 1);
  Channels().Channel(1).FSendNmbr = row;
  Channels().Channel(1).FSendRetries = 2;
  Sender().WaitSendTimeout(1);
  EXPECT_EQ(Status(row), ssFailed);
  EXPECT_FALSE(SendRow(row)["SendTime"].isNull());
  EXPECT_EQ(Channels().Channel(1).FSendRetries, 0);
  EXPECT_TRUE(LogHas("Модем на канале 1 присутствует",
                     "Возможны проблемы у оператора связи или отсутствует оплата услуг..."));
  EXPECT_TRUE(Channels().IsOpen(1));

  // Without a row in the modem only the count rises.
  Sender().WaitSendTimeout(1);
  EXPECT_EQ(Channels().Channel(1).FSendRetries, 1);
  EXPECT_EQ(Status(row), ssFailed);
}

TEST_F(SmsSenderTest, ConnectTimerClearsTheIncomingCall) {
  Begin();
  OpenInitialised(1);
  ModemChannel& channel = Channels().Channel(1);
  channel.call_info.IncomingCall = true;
  channel.WaitConnectTimer()->setInterval(50);
  channel.WaitConnectTimer()->start();
  ASSERT_TRUE(WaitUntil([&] { return !channel.call_info.IncomingCall.load(); }));
  EXPECT_FALSE(channel.WaitConnectTimer()->isActive());
}

}  // namespace
}  // namespace core::testing
