// The AT engine against a simulated modem: what is written, what is logged,
// which result ends a wait, and the line handler's final results.
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <thread>

#include "core/channels/tests/ChannelFixture.h"
#include "core/writers/ThreadHandOff.h"

namespace core::testing {
namespace {

class AtEngine : public ChannelFixture {};

TEST_F(AtEngine, CommandIsWrittenLoggedAndTracedButABareAtIsNotLogged) {
  OpenInitialised(3, {{"Trace_Cannel", 1}});
  core::AtEngine& engine = Channels().Engine();
  EXPECT_TRUE(engine.SendModemCommand("AT", 3, 3));
  EXPECT_TRUE(engine.SendModemCommand("AT+CSQ", 3, 3));
  EXPECT_TRUE(engine.SendModemCommand("ATE0", 0, 3));  // no wait: true once written
  EXPECT_TRUE(WaitUntil([&] { return Commands(3).size() == 3; }));
  EXPECT_EQ(Commands(3), (QStringList{"AT", "AT+CSQ", "ATE0"}));
  EXPECT_EQ(Log(), (QList<LogLine>{{0, "Передача команды", "Текст команды : \"AT+CSQ\"", 3},
                                   {0, "Передача команды", "Текст команды : \"ATE0\"", 3}}));
  // The trace holds the commands and the modem's lines (its echo and results).
  const QString trace = TextLog("TraceCannel3.log");
  for (const char* text : {" AT+CSQ\r\n", " +CSQ: 20,0\r\n", " ATE0\r\n"})
    EXPECT_TRUE(trace.contains(text)) << text << " in\n" << trace.toStdString();
  EXPECT_TRUE(TextLog("TraceCannel4.log").isEmpty());
}

TEST_F(AtEngine, ErrorResultCountsAsAnAnswerAndSilenceAsNone) {
  auto& sim = PlugModem(2);
  OpenInitialised(2);
  sim.call([](modemsim::ModemSim* m) { m->setFinalResult("AT+COPS", "+CME ERROR: 30"); });
  EXPECT_TRUE(Channels().Engine().SendModemCommand("AT+COPS?", 3, 2));
  EXPECT_EQ(Channels().Channel(2).port_message.ErrorCode, "30");
  EXPECT_FALSE(Channels().Channel(2).port_message.Error) << "the wait consumes the flag it ends on";

  sim.call([](modemsim::ModemSim* m) { m->setSilent(true); });
  ClearLog();
  EXPECT_FALSE(Channels().Engine().SendModemCommand("AT+CSQ", 1, 2));
  EXPECT_EQ(Log().last(), (LogLine{1, "Нет ответа от модема", "Проверьте подключение модема !!!", 2}));
}

TEST_F(AtEngine, StaleOkFromAnEarlierCommandDoesNotEndTheNextWait) {
  auto& sim = PlugModem(5);
  OpenInitialised(5);
  PortMessage& m = Channels().Channel(5).port_message;
  // An OK nobody waited for (the answer to a command sent without a wait).
  sim.call([](modemsim::ModemSim* s) { s->sendRaw("\r\nOK\r\n"); });
  ASSERT_TRUE(WaitUntil([&] { return m.OK.load(); }));
  sim.call([](modemsim::ModemSim* s) { s->setSilent(true); });
  EXPECT_FALSE(Channels().Engine().SendModemCommand("AT", 1, 5)) << "a silent modem must not look alive";
}

TEST_F(AtEngine, PromptWaitEndsAtTheGreaterThanSign) {
  auto& sim = PlugModem(4);
  OpenInitialised(4);
  EXPECT_FALSE(Channels().Engine().WaitPrompt(1, 4));
  EXPECT_EQ(Log().last().message, "Нет ответа от модема");
  sim.call([](modemsim::ModemSim* s) { s->sendRaw("\r\n> "); });
  EXPECT_TRUE(Channels().Engine().WaitPrompt(3, 4));
  EXPECT_FALSE(Channels().Channel(4).port_message.Prompt);
}

TEST_F(AtEngine, ClosedChannelRefusesTheCommandWithoutWaiting) {
  Service();
  EXPECT_FALSE(Channels().Engine().SendModemCommand("AT", 30, 9));  // 30 s would fail the suite's time-out
  EXPECT_TRUE(Log().isEmpty());
}

TEST_F(AtEngine, MainThreadWaitsForTheChannelAWorkerHoldsAndServesItMeanwhile) {
  OpenInitialised(6);
  core::AtEngine& engine = Channels().Engine();
  std::atomic<bool> holding{false};
  std::atomic<bool> workerAnswered{false};
  std::thread worker([&] {
    auto exchange = engine.AcquireExchange(6);
    holding = true;
    // A Log row goes through the main thread, which is waiting for this channel.
    Service().WriteLogMessage(0, "0", 6, "worker", "");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    workerAnswered = engine.SendModemCommand("ATI", 3, 6);
  });
  ASSERT_TRUE(WaitUntil([&] { return holding.load(); }));
  EXPECT_TRUE(engine.SendModemCommand("AT+CSQ", 3, 6));
  worker.join();
  EXPECT_TRUE(workerAnswered);
  EXPECT_EQ(Commands(6), (QStringList{"ATI", "AT+CSQ"})) << "nothing written while the worker held the channel";
  EXPECT_EQ(Log().first().message, "worker");
}

// A command without a wait is not written into a worker's exchange: it is
// held, in order, until the worker is done, and the main thread goes on.
TEST_F(AtEngine, CommandWithoutAWaitIsHeldWhileAWorkerHoldsTheChannel) {
  OpenInitialised(7);
  core::AtEngine& engine = Channels().Engine();
  std::atomic<bool> holding{false};
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    {
      auto exchange = engine.AcquireExchange(7);
      holding = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      engine.SendModemCommand("ATI", 3, 7);
    }
    finished = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return holding.load(); }));
  EXPECT_TRUE(engine.SendModemCommand("ATE0", 0, 7));
  EXPECT_TRUE(engine.SendModemCommand("AT+CSQ", 0, 7));
  WaitUntil([] { return false; }, 200);
  EXPECT_TRUE(Commands(7).isEmpty());
  release = true;
  EXPECT_TRUE(WaitUntil([&] { return finished && Commands(7).size() == 3; }));  // the worker's rows go through here
  worker.join();
  EXPECT_EQ(Commands(7), (QStringList{"ATI", "ATE0", "AT+CSQ"}));
}

// The line handler on its own: lines straight into the parser of channel 1.
// The main thread never sleeps through a pass: what comes meanwhile (here a
// timer) is handled at once, and a pass told what it waits for ends then.
TEST_F(AtEngine, MainThreadPassHandlesEventsAsTheyComeAndEndsWhenDone) {
  core::AtEngine& engine = Channels().Engine();
  engine.SetTimeBase(std::make_shared<WaitTimeBase>());
  bool fired = false;
  QTimer::singleShot(10, [&] { fired = true; });
  QElapsedTimer clock;
  clock.start();
  engine.Pass(std::chrono::milliseconds(2000), [&] { return fired; });
  EXPECT_TRUE(fired);
  EXPECT_LT(clock.elapsed(), 1000);

  fired = false;
  QTimer::singleShot(10, [&] { fired = true; });
  clock.restart();
  engine.Pass(std::chrono::milliseconds(150));
  EXPECT_TRUE(fired);
  EXPECT_GE(clock.elapsed(), 140) << "without a condition the pass lasts its time";
}

TEST_F(AtEngine, LineHandlerFlagsFinalResults) {
  struct Case {
    const char* line;
    bool ok;
    bool error;
    const char* code;
  };
  const Case cases[] = {
      {"OK", true, false, "-"},  // ErrorCode belongs to the last error
      {"OKAY", true, false, "-"},  // "begins with": the modem's OK may carry more
      {"ERROR", false, true, ""},
      {"+CME ERROR: 10", false, true, "10"},
      {"+CMS ERROR: 500", false, true, "500"},
      {"+CMS ERROR: SIM busy", false, true, "SIM busy"},
      {"", false, false, "-"},
      {"ok", false, false, "-"},  // case-sensitive
      {" OK", false, false, "-"},
      {"NO CARRIER", false, false, "-"},
      {"+CME ERROR 10", false, false, "-"},  // the colon belongs to the prefix
      {"AT+CSQ", false, false, "-"},
      {"> ", false, false, "-"},
  };
  ModemLineParser& parser = Channels().LineParser();
  PortMessage& m = Channels().Channel(1).port_message;
  for (const Case& c : cases) {
    m.ClearResults();
    m.ErrorCode = "-";
    parser.ModemLineReceived(1, QString::fromLatin1(c.line));
    EXPECT_EQ(m.OK.load(), c.ok) << c.line;
    EXPECT_EQ(m.Error.load(), c.error) << c.line;
    EXPECT_EQ(m.ErrorCode, QString::fromLatin1(c.code)) << c.line;
  }
}

TEST_F(AtEngine, TraceOfReceivedLinesLeavesOutEmptyLinesAndPromptLines) {
  auto& sim = PlugModem(7);
  OpenInitialised(7, {{"Trace_Cannel", 1}});
  QFile::remove(BinDir() + "/LOG/TraceCannel7.log");
  sim.call([](modemsim::ModemSim* s) { s->sendRaw("\r\n\r\n> hello\r\nRING\r\n"); });
  ASSERT_TRUE(WaitUntil([&] { return TextLog("TraceCannel7.log").contains("RING"); }));
  const QStringList lines = TextLog("TraceCannel7.log").split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 1) << TextLog("TraceCannel7.log").toStdString();
  EXPECT_TRUE(lines[0].endsWith(" RING"));
}

}  // namespace
}  // namespace core::testing
