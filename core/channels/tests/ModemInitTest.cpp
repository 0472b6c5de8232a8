// The initialisation of a newly opened channel and the presence probe,
// judged by the commands the simulated modem received and the rows logged.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <set>

#include "core/channels/ChannelTexts.h"
#include "core/channels/ModemInitSteps.h"
#include "core/channels/tests/ChannelFixture.h"
#include "core/modem/AtOptionCommands.h"

namespace core::testing {
namespace {

class ModemInit : public ChannelFixture {};

TEST(ModemInitSteps, TableIsConsistent) {
  std::set<QString> texts;
  for (int i = 0; i < kInitStepCount; ++i) {
    const InitStep& s = kInitSteps[std::size_t(i)];
    SCOPED_TRACE(i);
    EXPECT_EQ(s.step, i);
    ASSERT_NE(s.condition, nullptr);
    ASSERT_NE(s.command, nullptr);
    EXPECT_GT(s.waitSeconds, 0);
    // Only the first two "AT" skip ahead, only the third gives up.
    EXPECT_EQ(s.onAnswer == OnAnswer::SkipToStep3, i < 2);
    EXPECT_EQ(s.onNoAnswer == OnNoAnswer::GiveUp, i == 2);
    switch (s.onNoAnswer) {
      case OnNoAnswer::GoOn:
        EXPECT_TRUE(s.failureText.isEmpty());
        break;
      case OnNoAnswer::SetText:
      case OnNoAnswer::GiveUp:
        EXPECT_FALSE(s.failureText.isEmpty());
        EXPECT_FALSE(s.failureText.startsWith(u"\r\n"));
        break;
      case OnNoAnswer::AppendText:
        EXPECT_TRUE(s.failureText.startsWith(u"\r\n"));
        EXPECT_GT(s.failureText.size(), 2);
        break;
    }
    if (!s.failureText.isEmpty()) {
      EXPECT_TRUE(texts.insert(s.failureText.toString()).second) << "one text a step";
    }
  }
}

TEST(ModemInitSteps, OptionStepsSendExactlyTheOptionTableCommands) {
  struct OptionStep {
    int step;
    modem::ModemOption option;
    std::uint8_t ModemSetting::*code;
  };
  const OptionStep steps[] = {{7, modem::ModemOption::Cmee, &ModemSetting::CMD_CMEE},
                              {8, modem::ModemOption::Clip, &ModemSetting::CMD_CLIP},
                              {9, modem::ModemOption::Cmgf, &ModemSetting::CMD_CMGF},
                              {10, modem::ModemOption::Cnmi, &ModemSetting::CMD_CNMI},
                              {11, modem::ModemOption::Cpms, &ModemSetting::CMD_CPMS}};
  const CoreSetting service;
  for (const OptionStep& o : steps) {
    const InitStep& s = kInitSteps[std::size_t(o.step)];
    for (int code : {0, 1, 2, 3, 6, 7, 255}) {
      ModemSetting setting;
      setting.*o.code = std::uint8_t(code);
      const QString expected = modem::OptionCommand(o.option, code);
      EXPECT_EQ(s.condition(setting), !expected.isEmpty()) << o.step << " code " << code;
      if (!expected.isEmpty()) {
        EXPECT_EQ(s.command(setting, service), expected);
      }
    }
  }
}

struct InitCase {
  const char* name;
  std::map<QString, KeyValue> key;
  int answerOnlyNth;  // 0: every command answered
  QStringList commands;
};

TEST_F(ModemInit, CommandsFollowTheChannelValues) {
  const InitCase cases[] = {
      {"all codes 0", {}, 0, {"AT", "AT&F", "ATE0", "AT+CMGL=4"}},
      {"all codes 0, Delete_SMS", {{"Delete_SMS", 1}}, 0, {"AT", "AT&F", "ATE0", "AT+CMGL=4", "AT+CMGD=1,1"}},
      {"only the third AT answered", {}, 3, {"AT", "AT", "AT", "AT&F", "ATE0", "AT+CMGL=4"}},
      {"only the second AT answered", {}, 2, {"AT", "AT", "AT&F", "ATE0", "AT+CMGL=4"}},
      {"PDU mode", {{"CMD_CMGF", 1}}, 0, {"AT", "AT&F", "ATE0", "AT+CMGF=0", "AT+CMGL=4"}},
      {"text mode",
       {{"CMD_CMGF", 2}},
       0,
       {"AT", "AT&F", "ATE0", "AT+CSMP=177,0,65,0", "AT+CSDH=1", "AT+CMGF=1", "AT+CMGL=\"ALL\""}},
      {"every option and the GSM string",
       {{"CMD_CMEE", 2},
        {"CMD_CLIP", 1},
        {"CMD_CMGF", 2},
        {"CMD_CNMI", 6},
        {"CMD_CPMS", 2},
        {"GSM_Modem_String", QString("AT+CSQ")},
        {"Delete_SMS", 1}},
       0,
       {"AT", "AT&F", "ATE0", "AT+CSMP=177,0,65,0", "AT+CSDH=1", "AT+CMEE=1", "AT+CLIP=0", "AT+CMGF=1", "AT+CNMI=2,1,0,0,0",
        R"(AT+CPMS="ME","SM","ME")", "AT+CSQ", "AT+CMGL=\"ALL\"", "AT+CMGD=1,1"}},
      {"unlisted codes send nothing",
       {{"CMD_CMEE", 3}, {"CMD_CNMI", 7}, {"CMD_CPMS", 0x103}},  // 0x103 keeps its low byte: 3
       0,
       {"AT", "AT&F", "ATE0", "AT+CMGL=4"}},
      {"code stored with high bits", {{"CMD_CMGF", 0x201}}, 0, {"AT", "AT&F", "ATE0", "AT+CMGF=0", "AT+CMGL=4"}},
  };
  int n = 1;
  for (const InitCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto& sim = PlugModem(n);
    if (c.answerOnlyNth) sim.call([&](modemsim::ModemSim* m) { m->answerOnlyNth(c.answerOnlyNth); });
    WriteChannelKey(n, c.key);
    ClearLog();
    Tick();
    EXPECT_TRUE(Channels().IsOpen(n));
    EXPECT_EQ(Commands(n), c.commands);
    for (const LogLine& l : Log()) EXPECT_NE(l.type, 2) << l.message.toStdString() << ": no failure summary";
    ++n;
  }
}

TEST_F(ModemInit, ValidityCodeOutsideTheTableSendsValidityZero) {
  WriteConfig({{"Send_Delay", 0}, {"VP", 7}, {"RD", 1}, {"SRR", 0}, {"PID", 0}});
  PlugModem(2);
  WriteChannelKey(2, {{"CMD_CMGF", 2}});
  Tick();
  EXPECT_EQ(Commands(2).value(3), "AT+CSMP=149,0,0,0");
}

TEST_F(ModemInit, SilentModemIsGivenUpAndItsChannelClosed) {
  auto& sim = PlugModem(3);
  sim.call([](modemsim::ModemSim* m) { m->setSilent(true); });
  WriteChannelKey(3);
  Tick();
  EXPECT_FALSE(Channels().IsOpen(3));
  EXPECT_TRUE(KeyExists(3)) << "the next check opens it again";
  EXPECT_EQ(Commands(3), (QStringList{"AT", "AT", "AT", "AT&F"}));
  const LogLine noAnswer{1, "Нет ответа от модема", "Проверьте подключение модема !!!", 3};
  EXPECT_EQ(Log(), (QList<LogLine>{noAnswer,
                                   noAnswer,
                                   noAnswer,
                                   {1, "Модем на канале 3 не обнаружен, порт отключен", "Отсутствует ответ от модема !!!", 3},
                                   {0, "Передача команды", "Текст команды : \"AT&F\"", 3},
                                   noAnswer,
                                   {0, "Порт 3 закрыт", "", 3},
                                   {2, "При инициализации модема произошла ошибка выполнения AT команды",
                                    "Ошибка команды AT", 3}}));
  EXPECT_EQ(Sounds(), QStringList{SoundPath("v_port_close.wav")});
}

TEST_F(ModemInit, LaterFailuresAreCollectedInOneSummaryRow) {
  auto& sim = PlugModem(4);
  sim.call([](modemsim::ModemSim* m) { m->answerOnlyNth(1, false); });  // the first AT only
  WriteChannelKey(4, {{"CMD_CLIP", 2}, {"Delete_SMS", 1}});
  Tick();
  EXPECT_TRUE(Channels().IsOpen(4)) << "only three unanswered AT close the channel";
  EXPECT_EQ(Commands(4), (QStringList{"AT", "AT&F", "ATE0", "AT+CLIP=1", "AT+CMGL=4", "AT+CMGD=1,1"}));
  EXPECT_EQ(Log().last(), (LogLine{2, "При инициализации модема произошла ошибка выполнения AT команды",
                                   "Ошибка команды &F\r\nОшибка команды E0\r\nОшибка команды CLIP\r\nОшибка команды CMGD",
                                   4}));
}

// Text mode: a modem that does not answer AT+CSDH=1 is named in the summary,
// in its place after CSMP.
TEST_F(ModemInit, UnansweredHeaderDetailsAreInTheSummary) {
  auto& sim = PlugModem(5);
  sim.call([](modemsim::ModemSim* m) {
    QObject::connect(m, &modemsim::ModemSim::commandReceived, m,
                     [m](const QString& line) { m->setSilent(line.startsWith("AT+CSDH") || line.startsWith("AT+CSMP")); });
  });
  WriteChannelKey(5, {{"CMD_CMGF", 2}});
  Tick();
  EXPECT_EQ(Commands(5), (QStringList{"AT", "AT&F", "ATE0", "AT+CSMP=177,0,65,0", "AT+CSDH=1", "AT+CMGF=1",
                                      "AT+CMGL=\"ALL\""}));
  EXPECT_EQ(Log().last(), (LogLine{2, "При инициализации модема произошла ошибка выполнения AT команды",
                                   "\r\nОшибка команды CSMP\r\nОшибка команды CSDH", 5}));
}

TEST_F(ModemInit, LineModemSendsOnlyItsString) {
  struct Case {
    const char* name;
    QString initString;
    bool silent;
    QStringList commands;
    QList<LogLine> log;
  };
  const LogLine noAnswer{1, "Нет ответа от модема", "Проверьте подключение модема !!!", 0};
  const Case cases[] = {
      {"empty string", "", false, {}, {}},
      {"answered", "ATZ", false, {"ATZ"},
       {{0, "Инициализация линейного модема", "Стринг инициализации : \"ATZ\"", 0},
        {0, "Передача команды", "Текст команды : \"ATZ\"", 0}}},
      {"unanswered", "AT&C1", true, {"AT&C1"},
       {{0, "Инициализация линейного модема", "Стринг инициализации : \"AT&C1\"", 0},
        {0, "Передача команды", "Текст команды : \"AT&C1\"", 0},
        noAnswer,
        {2, "При инициализации модема произошла ошибка выполнения AT команды", "Ошибка стринга линейного модема", 0}}},
  };
  int n = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& sim = PlugModem(n);
    sim.call([&](modemsim::ModemSim* m) { m->setSilent(c.silent); });
    WriteChannelKey(n, {{"Line_Modem", 5}, {"Line_Modem_String", c.initString}});
    ClearLog();
    Tick();
    EXPECT_TRUE(Channels().IsOpen(n));
    EXPECT_EQ(Channels().Channel(n).modem_setting().Line_Modem, 1) << "a switch is kept as 1";
    EXPECT_EQ(Commands(n), c.commands);
    QList<LogLine> expected = c.log;
    for (LogLine& l : expected) l.port = n;
    EXPECT_EQ(Log(), expected);
    ++n;
  }
}

TEST_F(ModemInit, RunPausesWhileTheArchiveIsBusyAndGoesOnAfterwards) {
  PlugModem(2);
  WriteChannelKey(2);
  Service().FArchiveBusy = true;
  Channels().SearchPortTimer();
  ASSERT_TRUE(Channels().IsOpen(2));
  EXPECT_FALSE(Channels().WaitForChannelThreads(300));
  EXPECT_TRUE(Commands(2).isEmpty());
  Service().FArchiveBusy = false;
  EXPECT_TRUE(Channels().WaitForChannelThreads(20000));
  EXPECT_EQ(Commands(2), (QStringList{"AT", "AT&F", "ATE0", "AT+CMGL=4"}));
}

// ---- the listing and messages arriving meanwhile ----------------------------------

const QString kKnown = QStringLiteral("+380501234567");
const QString kUnitMessage = QStringLiteral("#1#04#00#55");

class ModemInitListing : public ChannelFixture {
 protected:
  void SetUp() override {
    ChannelFixture::SetUp();
    Service().Tables().UserTable().Append({{"Phone", kKnown}, {"IMSI", QString("250991234567890")}});
  }
  int ReceivedRows() { return Service().Tables().ReceiveTable().RecordCount(); }
  int StoredOnModem(int n) {
    return int(sims.at(n)->call([](modemsim::ModemSim* m) { return m->storage(); }).size());
  }
};

// Each message once in Receive, none deleted unread: one that comes as the
// listing starts is listed and announced too; one that comes as the init
// deletes the read messages is unread, and its own read takes it.
TEST_F(ModemInitListing, MessageArrivingDuringTheInitialisationIsStoredOnceAndNotLost) {
  struct Case {
    const char* name;
    QString arrivesAt;  // the command the modem is given when the message comes
    int cmgf;
  };
  const Case cases[] = {
      {"listed and announced, text mode", "AT+CMGL", 2},
      {"listed and announced, PDU mode", "AT+CMGL", 1},
      {"during the deletion of the read ones", "AT+CMGD=1,", 2},
  };
  int n = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Service().Tables().ReceiveTable().Empty();
    auto& sim = PlugModem(n);
    sim.call([&](modemsim::ModemSim* m) {
      QObject::connect(m, &modemsim::ModemSim::commandReceived, m,
                       [m, trigger = c.arrivesAt, done = false](const QString& line) mutable {
                         if (done || !line.startsWith(trigger)) return;
                         done = true;
                         m->deliverSms(kKnown, kUnitMessage);
                       });
    });
    WriteChannelKey(n, {{"CMD_CMGF", c.cmgf}, {"CMD_CNMI", 1}, {"Delete_SMS", 1}});
    Tick();
    ASSERT_TRUE(WaitUntil([&] { return ReceivedRows() > 0 && StoredOnModem(n) == 0; }))
        << Commands(n).join('|').toStdString();
    WaitUntil([] { return false; }, 300);  // time for a second row to come
    EXPECT_EQ(ReceivedRows(), 1) << Commands(n).join('|').toStdString();
    EXPECT_EQ(StoredOnModem(n), 0);
    ++n;
  }
}

// Every listed message leaves the modem by its own AT+CMGD once its row is
// stored, not all at once at the end; the init's delete takes only read ones.
TEST_F(ModemInitListing, ListedMessagesAreDeletedOneByOneAfterTheirRows) {
  auto& sim = PlugModem(2);
  QList<int> indices;
  for (int i = 0; i < 3; ++i) indices << sim.call([](modemsim::ModemSim* m) { return m->deliverSms(kKnown, kUnitMessage); });
  WriteChannelKey(2, {{"CMD_CMGF", 2}, {"Delete_SMS", 1}});
  Tick();
  ASSERT_TRUE(WaitUntil([&] { return StoredOnModem(2) == 0; }));
  EXPECT_EQ(ReceivedRows(), 3);
  const QStringList commands = Commands(2);
  const qsizetype listing = commands.indexOf("AT+CMGL=\"ALL\"");
  const qsizetype deleteRead = commands.indexOf("AT+CMGD=1,1");
  ASSERT_GE(listing, 0);
  for (int index : indices) {
    const qsizetype del = commands.indexOf(QString("AT+CMGD=%1").arg(index));
    EXPECT_GT(del, listing) << index;
    EXPECT_LT(del, deleteRead) << index;
  }
}

// ---- the presence probe ----------------------------------------------------------

class ModemInitVerify : public ChannelFixture {};

TEST_F(ModemInitVerify, OneProbePerCheckAndSilenceIsNotified) {
  WriteConfig({{"Send_Delay", 0}, {"Root_Phone", QString("+380501234567")}});
  auto& sim = PlugModem(5);
  OpenInitialised(5, {{"Verify_Modem", 1}});
  Tick();
  EXPECT_EQ(Commands(5), QStringList{"AT"});
  EXPECT_TRUE(Sounds().isEmpty());
  EXPECT_TRUE(Log().isEmpty()) << "a bare AT is not logged";

  sim.call([](modemsim::ModemSim* m) { m->setSilent(true); });
  ClearCommands(5);
  Channels().SearchPortTimer();
  ASSERT_TRUE(Channels().Channel(5).VerifyRunning());
  Channels().SearchPortTimer();  // while the first probe still waits
  Channels().SearchPortTimer();
  EXPECT_TRUE(Channels().WaitForChannelThreads(20000));
  EXPECT_EQ(Commands(5), QStringList{"AT"}) << "never two probes at once";
  EXPECT_TRUE(Channels().IsOpen(5)) << "the probe leaves the channel open";
  EXPECT_EQ(Sounds(), QStringList{SoundPath("v_port_close.wav")});

  platform::Table& send = Service().Tables().SendTable();
  ASSERT_EQ(send.RecordCount(), 1);
  send.First();
  EXPECT_EQ(send.Value("Phone").toString(), "+380501234567");
  EXPECT_EQ(send.Value("Message").toString(), "ABSENT MODEM RESPONSE FOR PORT 5, VERIFY MODEM !!!");
  EXPECT_EQ(send.Value("SendStatus").toInt(), 0);
}

TEST_F(ModemInitVerify, NoProbeDuringADataCallWithoutVerifyOrWhileTheArchiveRuns) {
  PlugModem(6);
  PlugModem(7);
  WriteChannelKey(6, {{"Verify_Modem", 1}});
  WriteChannelKey(7);
  Tick();
  ClearCommands(6);
  ClearCommands(7);
  Channels().Channel(6).call_info.CallUp = true;
  Tick();
  EXPECT_TRUE(Commands(6).isEmpty());
  EXPECT_TRUE(Commands(7).isEmpty());

  Channels().Channel(6).call_info.CallUp = false;
  Service().FArchiveBusy = true;
  Tick();
  EXPECT_TRUE(Commands(6).isEmpty()) << "the probe does nothing while the archive runs";
  Service().FArchiveBusy = false;
  Tick();
  EXPECT_EQ(Commands(6), QStringList{"AT"});
}

// A service that went away between the ">" of AT+CMGS and CTRL-Z leaves its
// modem waiting for the text. The next initialisation brings it back: its
// ESC cancels the input (nothing is sent), and the steps run as usual.
TEST_F(ModemInit, ModemLeftInSmsTextInputComesBack) {
  auto& sim = PlugModem(1);
  {
    // The peer that vanished: opens the port, starts a send, and goes.
    const QByteArray path = QFile::encodeName(root.path() + "/dev/COM1");
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "AT+CMGS=21\r", 11), 11);
    QByteArray seen;
    QDeadlineTimer deadline(3000);
    while (!seen.contains("> ") && !deadline.hasExpired()) {
      pollfd p{fd, POLLIN, 0};
      char buf[256];
      if (::poll(&p, 1, 50) > 0) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) seen.append(buf, n);
      }
    }
    ::close(fd);
    ASSERT_TRUE(seen.contains("> ")) << seen.toStdString();
  }
  ClearCommands(1);
  WriteChannelKey(1, {{"CMD_CMGF", 1}});
  ClearLog();
  Tick();
  EXPECT_TRUE(Channels().IsOpen(1));
  EXPECT_EQ(Commands(1), (QStringList{"AT", "AT&F", "ATE0", "AT+CMGF=0", "AT+CMGL=4"}));
  EXPECT_TRUE(sim.call([](modemsim::ModemSim* m) { return m->sentMessages(); }).isEmpty());
  for (const LogLine& l : Log()) EXPECT_NE(l.type, 2) << l.message.toStdString() << ": no failure summary";
  EXPECT_TRUE(Sounds().isEmpty());
}

}  // namespace
}  // namespace core::testing
