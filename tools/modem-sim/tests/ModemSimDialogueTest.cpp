#include "tools/testing/EventLoopWait.h"
#include "platform/serial/PacketSplitter.h"
#include "platform/serial/PortNames.h"
#include "platform/serial/SerialPort.h"
#include "tools/modem-sim/ModemSimThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace modemsim;
using namespace std::chrono_literals;

namespace {

bool processUntil(const std::function<bool()>& done, std::chrono::milliseconds within = 3000ms) {
  return quillmar::testing::ProcessUntil(done, within);
}

// A terminal on COM5 talking to the simulated modem, as the channels do:
// commands end with CR, replies come through the line splitter and the
// prompt detector.
class ModemSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    sim = std::make_unique<ModemSimThread>(config());
    ASSERT_TRUE(sim->call([](ModemSim* m) { return m->plugIn(); }));
    ASSERT_TRUE(openPort());
  }

  ModemSim::Config config() {
    ModemSim::Config c;
    c.machineRoot = root.path();
    c.port = 5;
    c.guardTimeMs = 200;
    c.ringIntervalMs = 5000;
    return c;
  }

  bool openPort() {
    port = std::make_unique<platform::SerialPort>();
    port->setSettings(platform::SerialSettings{.port = "COM5"});
    QObject::connect(port.get(), &platform::SerialPort::received, [this](const QByteArray& bytes) {
      for (const auto& l : lineSplitter.feed(bytes)) lines << QString::fromUtf8(l);
      prompts += int(promptDetector.feed(bytes).size());
    });
    return port->open(root.path());
  }

  // Writes a command and returns the lines up to and including its final result.
  QStringList command(const QString& text, std::chrono::milliseconds within = 2000ms) {
    lines.clear();
    port->write(text.toUtf8() + "\r");
    return waitFinal(within);
  }

  QStringList waitFinal(std::chrono::milliseconds within = 2000ms) {
    processUntil([&] {
      return std::any_of(lines.begin(), lines.end(), [](const QString& l) {
        return l == "OK" || l == "ERROR" || l.startsWith("+CME ERROR:") || l.startsWith("+CMS ERROR:") ||
               l.startsWith("CONNECT") || l == "NO CARRIER";
      });
    }, within);
    QStringList out;
    for (const auto& l : lines)
      if (!l.isEmpty()) out << l;
    return out;
  }

  bool waitLine(const QString& prefix, std::chrono::milliseconds within = 2000ms) {
    return processUntil(
        [&] { return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(prefix); }); },
        within);
  }

  QTemporaryDir root;
  std::unique_ptr<ModemSimThread> sim;
  std::unique_ptr<platform::SerialPort> port;
  platform::PacketSplitter lineSplitter = platform::PacketSplitter::lineSplitter();
  platform::PacketSplitter promptDetector = platform::PacketSplitter::promptDetector();
  QStringList lines;
  int prompts = 0;
};

}  // namespace

TEST_F(ModemSimTest, ModemSimInitDialogue) {
  // Echo is on after power-on: the command and its CR come back before the
  // result, which is framed by CR LF.
  EXPECT_EQ(command("AT"), (QStringList{"AT\r", "OK"}));
  EXPECT_EQ(command("AT&F"), (QStringList{"AT&F\r", "OK"}));
  EXPECT_EQ(command("ATE0"), (QStringList{"ATE0\r", "OK"}));
  const QStringList init = {"AT+CSMP=177,0,65,0", "AT+CMEE=1", "AT+CLIP=1", "AT+CMGF=1", "AT+CNMI=1,1,0,1,1",
                            "AT+CPMS=\"SM\",\"SM\",\"SM\"", "AT+CMGL=\"ALL\"", "AT+CMGD=1,4"};
  for (const auto& c : init) {
    const QStringList reply = command(c);
    EXPECT_EQ(reply.last(), "OK") << c.toStdString();
    EXPECT_FALSE(reply.contains(c + "\r")) << "echo after ATE0";
  }
  EXPECT_EQ(command("AT+CIMI"), (QStringList{"250990123456789", "OK"}));
  EXPECT_EQ(command("AT+CMGF=2"), (QStringList{"+CME ERROR: 4"}));
  EXPECT_EQ(command("AT+CMGL=4"), (QStringList{"+CMS ERROR: 305"}));  // a PDU-mode status in text mode
  EXPECT_EQ(command("AT+CMEE=0"), (QStringList{"OK"}));
  EXPECT_EQ(command("AT+CMGR=9"), (QStringList{"ERROR"}));
  EXPECT_EQ(command("ATX9Y"), (QStringList{"ERROR"}));

  QStringList expected = {"AT", "AT&F", "ATE0"};
  expected << init << "AT+CIMI" << "AT+CMGF=2" << "AT+CMGL=4" << "AT+CMEE=0" << "AT+CMGR=9" << "ATX9Y";
  EXPECT_EQ(sim->call([](ModemSim* m) { return m->commands(); }), expected);
  EXPECT_TRUE(sim->call([](ModemSim* m) { return m->textMode(); }));
}

TEST_F(ModemSimTest, ModemSimTextSmsAnnouncedThenReadAndDeleted) {
  command("ATE0");
  command("AT+CMGF=1");
  command("AT+CNMI=1,1,0,1,1");
  const QDateTime when(QDate(2024, 1, 15), QTime(10, 20, 30), Qt::OffsetFromUTC, 7200);
  lines.clear();
  EXPECT_EQ(sim->call([&](ModemSim* m) { return m->deliverSms("+380671234567", "#1#02#00", when); }), 1);
  ASSERT_TRUE(waitLine("+CMTI:"));
  EXPECT_EQ(lines.filter("+CMTI:"), QStringList{"+CMTI: \"SM\",1"});
  EXPECT_EQ(command("AT+CMGR=1"),
            (QStringList{"+CMGR: \"REC UNREAD\",\"+380671234567\",,\"24/01/15,10:20:30+08\"", "#1#02#00", "OK"}));
  EXPECT_EQ(command("AT+CMGR=1").first(), "+CMGR: \"REC READ\",\"+380671234567\",,\"24/01/15,10:20:30+08\"");
  EXPECT_EQ(command("AT+CMGD=1"), QStringList{"OK"});
  EXPECT_TRUE(sim->call([](ModemSim* m) { return m->storage(); }).isEmpty());

  // Listing at start-up shows what arrived while nobody read it.
  sim->call([](ModemSim* m) {
    m->deliverSms("+380671234567", "one");
    m->deliverSms("80671234567", "two");
  });
  const QStringList listed = command("AT+CMGL=\"REC UNREAD\"");
  ASSERT_EQ(listed.size(), 7);  // two indications, two headers, two bodies, OK
  EXPECT_TRUE(listed[2].startsWith("+CMGL: 1,\"REC UNREAD\",\"+380671234567\",,"));
  EXPECT_EQ(listed[3], "one");
  EXPECT_TRUE(listed[4].startsWith("+CMGL: 2,\"REC UNREAD\",\"80671234567\",,"));
  EXPECT_EQ(command("AT+CMGL=\"REC UNREAD\""), QStringList{"OK"});
}

TEST_F(ModemSimTest, ModemSimPduSmsAnnouncedAndDirect) {
  command("ATE0");
  command("AT+CMGF=0");
  command("AT+CNMI=1,1,0,2,1");
  lines.clear();
  sim->call([](ModemSim* m) { m->deliverSms("+380671234567", "hellohello"); });
  ASSERT_TRUE(waitLine("+CMTI:"));
  QStringList reply = command("AT+CMGR=1");
  ASSERT_EQ(reply.size(), 3);
  EXPECT_EQ(reply[0], "+CMGR: 0,,28");
  QByteArray pdu = QByteArray::fromHex(reply[1].toLatin1());
  EXPECT_EQ(pdu.size(), 8 + 28);
  EXPECT_EQ(pdu.mid(9, 8).toHex().toUpper(), "0C91836017325476");
  EXPECT_EQ(pdu.mid(26).toHex().toUpper(), "0AE8329BFD4697D9EC37");

  command("AT+CNMI=1,2,0,1,1");
  lines.clear();
  EXPECT_EQ(sim->call([](ModemSim* m) { return m->deliverSms("+380671234567", "direct"); }), 0);
  ASSERT_TRUE(processUntil([&] { return lines.size() >= 3; }));
  EXPECT_EQ(lines[1], "+CMT: ,25");
  pdu = QByteArray::fromHex(lines[2].toLatin1());
  EXPECT_EQ(quint8(pdu[26]), 6);

  command("AT+CMGF=1");
  lines.clear();
  sim->call([](ModemSim* m) { m->deliverSms("+380671234567", "direct text"); });
  ASSERT_TRUE(processUntil([&] { return lines.size() >= 3; }));
  EXPECT_TRUE(lines[1].startsWith("+CMT: \"+380671234567\",,\""));
  EXPECT_EQ(lines[2], "direct text");
}

TEST_F(ModemSimTest, ModemSimTextSendWithPromptReportAndCancel) {
  command("ATE0");
  command("AT+CMGF=1");
  command("AT+CSMP=177,0,65,0");  // status report requested
  command("AT+CNMI=1,1,0,1,1");
  lines.clear();
  port->write("AT+CMGS=\"+380671234567\",145\r");
  ASSERT_TRUE(processUntil([&] { return prompts == 1; }));
  port->write("#1#02#00#56,3,0");
  port->write("\x1A");
  ASSERT_TRUE(waitLine("+CDS:"));
  EXPECT_TRUE(lines.contains("+CMGS: 1"));
  EXPECT_TRUE(lines.indexOf("OK") < lines.indexOf(lines.filter("+CDS:").first()));
  const QString report = lines.filter("+CDS:").first();
  EXPECT_TRUE(report.startsWith("+CDS: 6,1,\"+380671234567\",145,\"")) << report.toStdString();
  EXPECT_EQ(report.section(',', 8), "0");  // status after the eighth comma: delivered

  auto sent = sim->call([](ModemSim* m) { return m->sentMessages(); });
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].destination, "+380671234567");
  EXPECT_EQ(sent[0].text, "#1#02#00#56,3,0");
  EXPECT_TRUE(sent[0].reportRequested);

  // ESC abandons the message.
  lines.clear();
  port->write("AT+CMGS=\"+380671234567\",145\r");
  ASSERT_TRUE(processUntil([&] { return prompts == 2; }));
  port->write("never sent\x1B");
  EXPECT_EQ(waitFinal(), (QStringList{"> ", "OK"}));  // the prompt's ">" reaches the line splitter too
  EXPECT_EQ(sim->call([](ModemSim* m) { return m->sentMessages(); }).size(), 1);
}

TEST_F(ModemSimTest, ModemSimPduSendAndStoredReport) {
  command("ATE0");
  command("AT+CMEE=1");
  command("AT+CMGF=0");
  command("AT+CNMI=1,1,0,2,1");
  lines.clear();
  port->write("AT+CMGS=21\r");
  ASSERT_TRUE(processUntil([&] { return prompts == 1; }));
  port->write("00B1000C918360173254764100000831D98C56B3DD70\x1A");
  ASSERT_TRUE(waitLine("+CDSI:"));
  EXPECT_TRUE(lines.contains("+CMGS: 1"));
  EXPECT_EQ(lines.filter("+CDSI:"), QStringList{"+CDSI: \"SM\",1"});
  const auto sent = sim->call([](ModemSim* m) { return m->sentMessages(); });
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].destination, "+380671234567");
  EXPECT_EQ(sent[0].text, "12345678");
  EXPECT_EQ(sent[0].pduHex, "00B1000C918360173254764100000831D98C56B3DD70");

  const QStringList reply = command("AT+CMGR=1");
  ASSERT_EQ(reply.size(), 3);
  const QByteArray report = QByteArray::fromHex(reply[1].toLatin1());
  EXPECT_EQ(quint8(report[3]), 12);  // recipient at octet 3, status at 25
  EXPECT_EQ(quint8(report[25]), 0);

  // A length that does not match the PDU is refused.
  lines.clear();
  port->write("AT+CMGS=20\r");
  ASSERT_TRUE(processUntil([&] { return prompts == 2; }));
  port->write("00B1000C918360173254764100000831D98C56B3DD70\x1A");
  EXPECT_EQ(waitFinal().last(), "+CMS ERROR: 304");

  sim->call([](ModemSim* m) { m->setFinalResult("AT+CMGS", "+CMS ERROR: 500"); });
  EXPECT_EQ(command("AT+CMGS=21"), QStringList{"+CMS ERROR: 500"});
}

TEST_F(ModemSimTest, ModemSimIncomingDataCall) {
  command("ATE0");
  command("AT+CLIP=1");
  lines.clear();
  sim->call([](ModemSim* m) { m->ring("+380671234567", 3); });
  ASSERT_TRUE(waitLine("+CLIP:"));
  EXPECT_EQ(lines.filter(QRegularExpression("\\S")), (QStringList{"RING", "+CLIP: \"+380671234567\",145"}));
  EXPECT_EQ(command("ATA"), QStringList{"CONNECT 9600"});
  lines.clear();
  sim->call([](ModemSim* m) { m->sendCallData("#2#01#unit line\r\n"); });
  ASSERT_TRUE(waitLine("#2#01"));
  port->write("to the unit\r\n");

  // Escape: guard time, "+++", guard time, then OK in command mode.
  QThread::msleep(300);
  lines.clear();
  port->write("+++");
  EXPECT_EQ(waitFinal(), QStringList{"OK"});
  EXPECT_EQ(command("ATH"), QStringList{"OK"});
  EXPECT_FALSE(sim->call([](ModemSim* m) { return m->inCall(); }));
  EXPECT_EQ(sim->call([](ModemSim* m) { return m->callDataReceived(); }), "to the unit\r\n+++");
  EXPECT_EQ(sim->call([](ModemSim* m) { return m->commands(); }).mid(2),
            (QStringList{"ATA", "+++", "ATH"}));

  // The unit hangs up.
  sim->call([](ModemSim* m) { m->ring("+380671234567"); });
  ASSERT_TRUE(waitLine("RING"));
  EXPECT_EQ(command("ATA"), QStringList{"CONNECT 9600"});
  lines.clear();
  sim->call([](ModemSim* m) { m->remoteHangUp(); });
  ASSERT_TRUE(waitLine("NO CARRIER"));
  EXPECT_EQ(command("ATA"), QStringList{"NO CARRIER"});  // nobody calls
}

TEST_F(ModemSimTest, ModemSimSilentSlowAndOnlyTheThirdAnswer) {
  command("ATE0");
  sim->call([](ModemSim* m) { m->setSilent(true); });
  EXPECT_TRUE(command("AT", 400ms).isEmpty());
  sim->call([](ModemSim* m) {
    m->setSilent(false);
    m->answerOnlyNth(3);
  });
  EXPECT_TRUE(command("AT", 300ms).isEmpty());
  EXPECT_TRUE(command("AT", 300ms).isEmpty());
  EXPECT_EQ(command("AT"), QStringList{"OK"});
  EXPECT_EQ(command("AT&F"), QStringList{"OK"});
  EXPECT_EQ(command("AT"), (QStringList{"AT\r", "OK"}));  // echo again after the factory reset

  sim->call([](ModemSim* m) { m->setResponseDelay(600); });
  lines.clear();
  port->write("AT\r");
  EXPECT_FALSE(processUntil([&] { return lines.contains("OK"); }, 300ms));
  EXPECT_TRUE(processUntil([&] { return lines.contains("OK"); }, 2000ms));

  sim->call([](ModemSim* m) {
    m->setResponseDelay(0);
    m->sendRaw("\r\n\x01\xFFgarbage>\r\n");
  });
  EXPECT_TRUE(waitLine("\x01"));
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(sim->call([](ModemSim* m) { return m->commands(); }),
            (QStringList{"ATE0", "AT", "AT", "AT", "AT", "AT&F", "AT", "AT"}));
}

TEST_F(ModemSimTest, ModemSimUnplugAndComeBack) {
  EXPECT_EQ(command("ATE0"), (QStringList{"ATE0\r", "OK"}));
  int failures = 0;
  QObject::connect(port.get(), &platform::SerialPort::failed, [&](const QString&) { ++failures; });
  sim->call([](ModemSim* m) { m->unplug(); });
  ASSERT_TRUE(processUntil([&] { return failures > 0; }));
  EXPECT_FALSE(platform::PortExists("COM5", root.path()));
  EXPECT_FALSE(QFileInfo::exists(root.path() + "/dev/COM5"));
  EXPECT_FALSE(port->write("AT\r"));

  ASSERT_TRUE(sim->call([](ModemSim* m) { return m->plugIn(); }));
  EXPECT_EQ(platform::EnumeratePorts(root.path()), QStringList{"COM5"});
  lines.clear();
  ASSERT_TRUE(openPort());
  EXPECT_EQ(command("AT"), (QStringList{"AT\r", "OK"}));  // power-on state again: echo on
  EXPECT_EQ(failures, 1);
}

// A terminal that stops reading for a while (a busy main thread) finds every
// line waiting when it reads again: the modem holds its output, as a modem
// does while the line is busy, instead of dropping what the pty cannot take.
TEST_F(ModemSimTest, ModemSimHoldsItsOutputWhileTheTerminalDoesNotRead) {
  command("ATE0");
  command("AT+CMGF=0");
  command("AT+CNMI=1,2,0,1,1");
  lines.clear();
  constexpr int kMessages = 1500;  // ~120 kB: far more than a pty holds
  ModemSim* modem = sim->call([](ModemSim* m) { return m; });
  QMetaObject::invokeMethod(modem, [modem] {
    for (int i = 0; i < kMessages; ++i) modem->deliverSms("+380671234567", QStringLiteral("message %1").arg(i));
  });
  QThread::msleep(2500);  // nothing read meanwhile
  const auto delivered = [&] { return int(lines.filter(QRegularExpression("^\\+CMT: ")).size()); };
  EXPECT_TRUE(processUntil([&] { return delivered() == kMessages; }, 20000ms)) << delivered();
  EXPECT_EQ(sim->call([](ModemSim* m) { return m->droppedBytes(); }), 0);
}

// The terminal goes between the ">" and CTRL-Z: the modem still waits for
// the text when the port opens again, and takes "AT" as part of it. ESC
// cancels the input (nothing sent); CTRL-Z sends what was typed.
TEST_F(ModemSimTest, ModemSimTextInputOutlivesItsPeer) {
  command("ATE0");
  command("AT+CMGF=1");
  for (const bool send : {false, true}) {
    SCOPED_TRACE(send ? "CTRL-Z" : "ESC");
    port->write("AT+CMGS=\"+380671234567\",145\r");
    const int before = prompts;
    ASSERT_TRUE(processUntil([&] { return prompts == before + 1; }));
    port.reset();
    ASSERT_TRUE(openPort());
    EXPECT_TRUE(command("AT", 300ms).isEmpty()) << "still in text input";
    lines.clear();
    port->write(send ? "\x1A" : "\x1B");
    const QStringList reply = waitFinal();
    ASSERT_FALSE(reply.isEmpty());
    EXPECT_EQ(reply.last(), "OK");
    const auto sent = sim->call([](ModemSim* m) { return m->sentMessages(); });
    if (send) {
      ASSERT_EQ(sent.size(), 1);
      EXPECT_TRUE(reply.contains("+CMGS: 1"));
      EXPECT_EQ(sent[0].text, "AT\r");
    } else {
      EXPECT_TRUE(sent.isEmpty());
    }
    EXPECT_EQ(command("AT"), QStringList{"OK"}) << "back in command mode";
  }
}

// The test forms list the values, the read forms give the current ones.
TEST_F(ModemSimTest, ModemSimCharacterSetsAndMemories) {
  command("ATE0");
  struct Case {
    const char* command;
    QStringList reply;
  };
  const Case cases[] = {
      {"AT+CSCS=?", {"+CSCS: (\"GSM\",\"IRA\",\"UCS2\")", "OK"}},
      {"AT+CSCS?", {"+CSCS: \"IRA\"", "OK"}},
      {"AT+CSCS=\"GSM\"", {"OK"}},
      {"AT+CSCS?", {"+CSCS: \"GSM\"", "OK"}},
      {"AT+CSCS=\"KOI8\"", {"ERROR"}},
      {"AT+CPMS=?", {"+CPMS: (\"SM\",\"ME\",\"MT\",\"SR\"),(\"SM\",\"ME\",\"MT\"),(\"SM\",\"ME\",\"MT\")", "OK"}},
      {"AT+CPMS?", {"+CPMS: \"SM\",0,30,\"SM\",0,30,\"SM\",0,30", "OK"}},
      {"AT+CPMS=\"ME\",\"SM\",\"ME\"", {"+CPMS: 0,30,0,30,0,30", "OK"}},
      {"AT+CPMS?", {"+CPMS: \"ME\",0,30,\"SM\",0,30,\"ME\",0,30", "OK"}},
      {"AT+CPMS=\"SM\",\"SR\"", {"ERROR"}},  // reports are not written there
      {"AT+CPMS?", {"+CPMS: \"ME\",0,30,\"SM\",0,30,\"ME\",0,30", "OK"}},
      {"AT&F", {"OK"}},
      {"ATE0", {"ATE0\r", "OK"}},  // echo is back after the factory reset
      {"AT+CSCS?", {"+CSCS: \"IRA\"", "OK"}},
  };
  for (const Case& c : cases) EXPECT_EQ(command(c.command), c.reply) << c.command;
}

// Text mode hands a text holding CR LF over as it is, in every form; with
// AT+CSDH=1 the headers carry <length> (characters) and the other fields of
// TS 27.005, with AT+CSDH=0 (the power-on state) they do not.
TEST_F(ModemSimTest, ModemSimTextHeadersWithAndWithoutDetails) {
  const QDateTime when(QDate(2024, 1, 15), QTime(10, 20, 30), Qt::OffsetFromUTC, 7200);
  const QString from = QStringLiteral("+380671234567");
  const QString text = QStringLiteral("first\r\nOK\r\n+CMGS: 77");  // 20 characters
  const QStringList body = {"first", "OK", "+CMGS: 77"};
  const QString stamp = QStringLiteral(",,\"24/01/15,10:20:30+08\"");
  const QString details = QStringLiteral(",145,4,0,0,\"+79168999100\",145,20");
  command("ATE0");
  command("AT+CMGF=1");
  EXPECT_EQ(command("AT+CSDH?"), (QStringList{"+CSDH: 0", "OK"}));
  EXPECT_EQ(command("AT+CSDH=2"), QStringList{"ERROR"});
  for (const bool csdh : {false, true}) {
    SCOPED_TRACE(csdh ? "AT+CSDH=1" : "AT+CSDH=0");
    EXPECT_EQ(command(QStringLiteral("AT+CSDH=%1").arg(int(csdh))), QStringList{"OK"});
    EXPECT_EQ(command("AT+CSDH?").first(), QStringLiteral("+CSDH: %1").arg(int(csdh)));
    // Everything after the header up to the final result, empty lines kept.
    auto after = [&](const QString& header) {
      const qsizetype at = lines.indexOf(header);
      return at < 0 ? QStringList{} : lines.mid(at + 1);
    };

    command("AT+CNMI=1,1,0,0,0");
    const int index = sim->call([&](ModemSim* m) { return m->deliverSms(from, text, when); });
    command(QStringLiteral("AT+CMGR=%1").arg(index));
    EXPECT_EQ(after("+CMGR: \"REC UNREAD\",\"" + from + '"' + stamp + (csdh ? details : QString())),
              QStringList(body) << "" << "OK");

    command(QStringLiteral("AT+CMGL=\"ALL\""));
    EXPECT_EQ(after(QStringLiteral("+CMGL: %1,\"REC READ\",\"").arg(index) + from + '"' + stamp +
                    (csdh ? QStringLiteral(",145,20") : QString())),
              QStringList(body) << "" << "OK");
    command(QStringLiteral("AT+CMGD=%1").arg(index));

    command("AT+CNMI=1,2,0,0,0");
    lines.clear();
    sim->call([&](ModemSim* m) { m->deliverSms(from, text, when); });
    ASSERT_TRUE(waitLine("+CMGS: 77"));
    EXPECT_EQ(after("+CMT: \"" + from + '"' + stamp + (csdh ? details : QString())), body);
  }
  command("AT&F");
  EXPECT_FALSE(sim->call([](ModemSim* m) { return m->showsTextModeDetails(); })) << "AT&F restores AT+CSDH=0";
}
