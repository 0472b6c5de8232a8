// A channel that goes away while a row is in its modem: closed by a command
// or by an unplugged modem, its row is queued again and no later +CMGS is
// paired with it; a failed port closes its channel at once, is not chosen for
// sending, and comes back with the modem.

#include "core/sending/tests/SendFixture.h"

namespace core::testing {
namespace {

using sending::SendQueue;

class ChannelLoss : public SendFixture {
 protected:
  void SetUp() override {
    SendFixture::SetUp();
    Begin();
    // Long enough that no expiry comes between the steps of a test.
    Sender().SetTiming({std::chrono::seconds(30), std::chrono::milliseconds(150), std::chrono::milliseconds(150)});
  }

  QStringList SentTexts(int n) {
    QStringList texts;
    for (const auto& m : Sent(n)) texts.append(m.text);
    return texts;
  }

  static inline const QString kRequeued = QStringLiteral("Сообщение не подтверждено модемом, поставлено в очередь повторно");
};

// A modem that gives no prompt keeps the row in status 1; the channel is
// then closed (as RESTART_PORT does). The row is queued again at once, and
// after the reopening each confirmation marks the row it belongs to: every
// text reaches the modem once.
TEST_F(ChannelLoss, ClosedChannelRequeuesItsRowAndEachConfirmationMarksItsOwnRow) {
  OpenInitialised(1);
  sims[1]->call([](modemsim::ModemSim* m) { m->setSilent(true); });
  const int first = QueueRow(kUser, "#1#04#00");
  EXPECT_EQ(Queue().PollOnce(), SendQueue::Step::Handled);
  ASSERT_EQ(Status(first), ssInModem);
  ASSERT_TRUE(Channels().Channel(1).WaitSendTimer()->isActive());

  Channels().CloseChannel(1);
  ASSERT_FALSE(Channels().IsOpen(1));
  EXPECT_EQ(Status(first), ssQueued);
  EXPECT_TRUE(LogHas("Сообщение не передано", kRequeued));
  EXPECT_FALSE(Channels().Channel(1).FSendNmbr);

  sims[1]->call([](modemsim::ModemSim* m) {
    m->setSilent(false);
    m->clearRecords();
  });
  Tick();
  ASSERT_TRUE(Channels().IsOpen(1));
  const int second = QueueRow(kUser, "#1#04#01");
  EXPECT_EQ(Queue().PollOnce(), SendQueue::Step::Handled);
  ASSERT_TRUE(WaitStatus(first, ssSent));
  EXPECT_EQ(Status(second), ssQueued);
  ASSERT_TRUE(WaitUntil([&] { return !Channels().Channel(1).WaitSendTimer()->isActive(); }));
  EXPECT_EQ(Queue().PollOnce(), SendQueue::Step::Handled);
  ASSERT_TRUE(WaitStatus(second, ssSent));
  EXPECT_EQ(SentTexts(1), (QStringList{"#1#04#00", "#1#04#01"}));
}

// A row in status 1 on a port whose channel is sending another row: the
// look for unconfirmed rows queues it again although the send timer runs,
// and the confirmation that comes marks the row being sent.
TEST_F(ChannelLoss, StaleRowOnABusyChannelIsRequeuedAndNotConfirmed) {
  OpenInitialised(1);
  const int stale = QueueRow(kUser, "#1#04#00", ssInModem, 1);
  const int sending = QueueRow(kUser, "#1#04#01", ssInModem, 1);
  Channels().Channel(1).FSendNmbr = sending;
  Sender().StartSendTimer(1);

  Queue().RequeueUnconfirmed();
  EXPECT_EQ(Status(stale), ssQueued);
  EXPECT_EQ(Status(sending), ssInModem);
  EXPECT_EQ(LogCount("Сообщение не передано"), 1);

  // The stale row back in status 1, as if it had been taken again elsewhere.
  platform::Table& send = Service().Tables().SendTable();
  ASSERT_TRUE(send.Locate("Nmbr", stale));
  send.Edit({{"SendStatus", ssInModem}});
  Channels().LineParser().ModemLineReceived(1, QStringLiteral("+CMGS: 197"));
  EXPECT_EQ(Status(sending), ssSent);
  EXPECT_EQ(Status(stale), ssInModem);
  EXPECT_TRUE(LogHas("Сообщение отправлено...", "Номер сообщения : 197"));
  EXPECT_FALSE(Channels().Channel(1).FSendNmbr);
  EXPECT_FALSE(Channels().Channel(1).WaitSendTimer()->isActive());
}

// An unplugged modem: the port fails, the channel is not chosen for sending
// and is closed without waiting for a check; the next check after the
// modem is back opens and initialises it again.
TEST_F(ChannelLoss, UnpluggedModemClosesItsChannelAndTheCheckReopensIt) {
  OpenInitialised(1);
  OpenInitialised(2);
  sims[1]->call([](modemsim::ModemSim* m) { m->unplug(); });
  // The write finds the hang-up before any event is served.
  const auto port = Channels().Channel(1).Port();
  ASSERT_TRUE(port);
  EXPECT_FALSE(port->write("AT\r"));
  ASSERT_TRUE(port->hasFailed());
  EXPECT_EQ(Queue().FindFreeSmsChannel(), 2);

  ASSERT_TRUE(WaitUntil([&] { return !Channels().IsOpen(1); }, 2000));
  EXPECT_TRUE(LogHas("Порт 1 закрыт"));
  EXPECT_TRUE(KeyExists(1));
  EXPECT_EQ(Queue().FindFreeSmsChannel(), 2);

  ASSERT_TRUE(sims[1]->call([](modemsim::ModemSim* m) { return m->plugIn(); }));
  ClearCommands(1);
  Tick();
  ASSERT_TRUE(Channels().IsOpen(1));
  EXPECT_EQ(Commands(1).mid(0, 3), (QStringList{"AT", "AT&F", "ATE0"}));
  EXPECT_EQ(Queue().FindFreeSmsChannel(), 1);
}

// While the SearchPort timer runs, a replugged modem is back within a
// second or so, not at the next 30 s check; a port still missing keeps its
// registration until that check.
TEST_F(ChannelLoss, ReplugIsNoticedBeforeTheNextCheck) {
  Channels().SetSearchPortIntervals(std::chrono::hours(1), std::chrono::hours(1));
  Channels().StartSearchPort();
  OpenInitialised(1);
  sims[1]->call([](modemsim::ModemSim* m) { m->unplug(); });
  ASSERT_TRUE(WaitUntil([&] { return !Channels().IsOpen(1); }, 2000));

  // Missing through more than one look: nothing is opened, nothing unregistered.
  EXPECT_FALSE(WaitUntil([&] { return Channels().IsOpen(1); }, 2500));
  EXPECT_TRUE(KeyExists(1));

  ASSERT_TRUE(sims[1]->call([](modemsim::ModemSim* m) { return m->plugIn(); }));
  ClearCommands(1);
  ASSERT_TRUE(WaitUntil([&] { return Channels().IsOpen(1); }, 3000));
  ASSERT_TRUE(Channels().WaitForChannelThreads(20000));
  EXPECT_EQ(Commands(1).mid(0, 3), (QStringList{"AT", "AT&F", "ATE0"}));
  Channels().StopSearchPort();
}

}  // namespace
}  // namespace core::testing
