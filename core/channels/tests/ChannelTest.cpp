// Supervision of the channels: keys, ports, opening, closing, the prompt.
#include <QTimer>

#include "core/channels/ChannelTexts.h"
#include "core/channels/tests/ChannelFixture.h"

namespace core::testing {
namespace {

using namespace core::texts;

class Channel : public ChannelFixture {};

TEST_F(Channel, KeyOfAPortThatIsNotThereIsDeletedWithoutOpeningAnything) {
  WriteChannelKey(7);
  Tick();
  EXPECT_FALSE(KeyExists(7));
  EXPECT_FALSE(Channels().IsOpen(7));
  EXPECT_EQ(Log(), (QList<LogLine>{{1, "Снята регистрация порта 7", "Порт не обнаружен", 7}}));
  EXPECT_EQ(Sounds(), QStringList{SoundPath("v_port_close.wav")});
  Tick();  // nothing is left to do for channel 7
  EXPECT_EQ(Log().size(), 1);
}

TEST_F(Channel, RegisteredPortsAreHandledInAscendingOrder) {
  for (int n : {5, 4, 3, 2}) PlugModem(n);
  WriteChannelKey(5);
  WriteChannelKey(4, {{"CMD_CNMI", {}}});
  WriteChannelKey(3);
  WriteChannelKey(2, {{"CMD_CNMI", {}}});
  Tick();
  EXPECT_TRUE(Channels().IsOpen(3));
  EXPECT_TRUE(Channels().IsOpen(5));
  EXPECT_EQ(Commands(3).value(0), "AT");
  EXPECT_EQ(Commands(5).value(0), "AT");
  EXPECT_EQ(LogWithoutCommands(),
            (QList<LogLine>{{2, "Ошибка открытия порта", "", 2},
                            {2, "Невозможно инициализировать порт 2", "Возможно порт занят другим приложением...", 2},
                            {2, "Ошибка открытия порта", "", 4},
                            {2, "Невозможно инициализировать порт 4", "Возможно порт занят другим приложением...", 4}}));
}

TEST_F(Channel, UnpluggedModemLosesItsKeyAndIsClosedAtTheNextCheck) {
  auto& sim = PlugModem(4);
  OpenInitialised(4);
  sim.call([](modemsim::ModemSim* m) { m->unplug(); });

  Tick();
  EXPECT_FALSE(KeyExists(4));
  EXPECT_TRUE(Channels().IsOpen(4)) << "the check that deletes the key leaves the channel to the next one";
  EXPECT_EQ(Sounds(), QStringList{SoundPath("v_port_close.wav")});

  Tick();
  EXPECT_FALSE(Channels().IsOpen(4));
  const QList<LogLine> log = LogWithoutCommands();
  ASSERT_FALSE(log.isEmpty());
  EXPECT_EQ(log.first(), (LogLine{1, "Снята регистрация порта 4", "Порт не обнаружен", 4}));
  EXPECT_EQ(log.last(), (LogLine{0, "Порт 4 закрыт", "", 4}));
}

TEST_F(Channel, KeyDeletedByThePanelClosesTheChannelAfterAFactoryReset) {
  OpenInitialised(2);
  DeleteChannelKey(2);
  Tick();
  EXPECT_FALSE(Channels().IsOpen(2));
  EXPECT_EQ(Commands(2), QStringList{"AT&F"});
  EXPECT_EQ(Log(), (QList<LogLine>{{0, "Передача команды", "Текст команды : \"AT&F\"", 2}, {0, "Порт 2 закрыт", "", 2}}));
  EXPECT_TRUE(Sounds().isEmpty());
}

TEST_F(Channel, PromptFlagIsSetByAnyGreaterThanSignAtOnce) {
  auto& sim = PlugModem(1);
  OpenInitialised(1);
  PortMessage& m = Channels().Channel(1).port_message;
  for (const QByteArray& raw : {QByteArray("\r\n> "), QByteArray("text with a > inside"), QByteArray(">")}) {
    m.Prompt = false;
    sim.call([&](modemsim::ModemSim* s) { s->sendRaw(raw); });
    EXPECT_TRUE(WaitUntil([&] { return m.Prompt.load(); })) << raw.toStdString();
  }
  EXPECT_FALSE(m.OK);
}

TEST_F(Channel, ReopenedChannelHasBothTimersAndIsInitialisedAgain) {
  OpenInitialised(3);
  Channels().CloseChannel(3);
  EXPECT_FALSE(Channels().IsOpen(3));
  EXPECT_EQ(Channels().Channel(3).WaitSendTimer(), nullptr);
  ClearCommands(3);

  Tick();  // the key is still there: the channel opens again
  ASSERT_TRUE(Channels().IsOpen(3));
  const ModemChannel& c = Channels().Channel(3);
  ASSERT_NE(c.WaitSendTimer(), nullptr);
  ASSERT_NE(c.WaitConnectTimer(), nullptr);
  EXPECT_EQ(c.WaitSendTimer()->objectName(), "WaitSendTimer3");
  EXPECT_EQ(c.WaitConnectTimer()->objectName(), "WaitConnectTimer3");
  EXPECT_EQ(c.WaitSendTimer()->interval(), 15000);
  EXPECT_EQ(c.WaitConnectTimer()->interval(), 30000);
  EXPECT_FALSE(c.WaitSendTimer()->isActive());
  EXPECT_FALSE(c.WaitConnectTimer()->isActive());
  EXPECT_EQ(c.WaitSendTimer()->property("tag").toInt(), 3);
  EXPECT_EQ(c.Port()->objectName(), "ComPort3");
  EXPECT_EQ(Commands(3).value(0), "AT");
  EXPECT_EQ(Commands(3).value(1), "AT&F");
}

TEST_F(Channel, BadChannelValueFailsTheOpeningAndTheNextCheckTriesAgain) {
  struct Case {
    const char* what;
    std::map<QString, KeyValue> change;
  };
  const Case cases[] = {
      {"integer missing", {{"CMD_CPMS", {}}}},
      {"first value missing", {{"Line_Modem", {}}}},
      {"boolean missing", {{"Trace_Cannel", {}}}},
      {"integer stored as text", {{"Verify_Modem", QString("1")}}},
      {"text stored as integer", {{"GSM_Modem_String", 5}}},
      {"port value of another type", {{"BaudRate", 115200}}},
      {"port value that does not parse", {{"Parity", QString("Sideways")}}},
  };
  PlugModem(6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteChannelKey(6, c.change);
    ClearLog();
    Tick();
    EXPECT_FALSE(Channels().IsOpen(6));
    EXPECT_EQ(Log(), (QList<LogLine>{{2, "Ошибка открытия порта", "", 6},
                                     {2, "Невозможно инициализировать порт 6",
                                      "Возможно порт занят другим приложением...", 6}}));
  }
  EXPECT_TRUE(Commands(6).isEmpty());
  WriteChannelKey(6);  // repaired: nothing of the failed openings is in the way
  Tick();
  EXPECT_TRUE(Channels().IsOpen(6));
}

TEST_F(Channel, PortTakenByAnotherProgramFailsTheOpening) {
  PlugModem(8);
  WriteChannelKey(8);
  platform::SerialPort other;
  other.setSettings(platform::SerialSettings{.port = "COM8"});
  ASSERT_TRUE(other.open(root.path()));
  Tick();
  EXPECT_FALSE(Channels().IsOpen(8));
  EXPECT_EQ(Log().value(1).message, "Невозможно инициализировать порт 8");
  other.close();
  Tick();
  EXPECT_TRUE(Channels().IsOpen(8));
}

TEST_F(Channel, StopClosesRegisteredChannelsAndStartClearsTheFlags) {
  OpenInitialised(2);
  OpenInitialised(9);
  DeleteChannelKey(9);  // unregistered but open: the stop leaves it to the destruction
  ChannelSet& set = Channels();
  set.Channel(5).port_message.OK = true;
  set.Channel(5).call_info.CallUp = true;
  set.ResetChannelState();
  EXPECT_FALSE(set.Channel(5).port_message.OK);
  EXPECT_FALSE(set.Channel(5).call_info.CallUp);

  set.CloseRegisteredChannels();
  EXPECT_FALSE(set.IsOpen(2));
  EXPECT_TRUE(set.IsOpen(9));
  EXPECT_EQ(Commands(2), QStringList{"AT&F"});
  EXPECT_TRUE(Commands(9).isEmpty());
}

TEST_F(Channel, SearchPortTicksFirstAfterItsShortIntervalThenAtItsPeriod) {
  ChannelSet& set = Channels();
  set.SetSearchPortIntervals(std::chrono::milliseconds(10), std::chrono::milliseconds(30000));
  WriteChannelKey(7);  // no port: the first tick deletes the key
  set.StartSearchPort();
  EXPECT_TRUE(set.SearchPort()->isActive());
  EXPECT_TRUE(WaitUntil([&] { return !KeyExists(7); }, 3000));
  EXPECT_EQ(set.SearchPort()->interval(), 30000);
  set.StopSearchPort();
  EXPECT_FALSE(set.SearchPort()->isActive());
}

}  // namespace
}  // namespace core::testing
