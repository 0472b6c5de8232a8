// The real CoreQuillmar executable with a simulated modem: the start opens
// and initialises the registered channel about 100 ms after the service is
// up, and the stop resets and closes it before the tables close.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "core/config/CoreSettings.h"
#include "core/tables/Schema.h"
#include "platform/registry/Registry.h"
#include "platform/service/ServiceController.h"
#include "platform/tables/Table.h"
#include "tools/modem-sim/ModemSimThread.h"

namespace {

class ChannelServiceProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    env.insert("QUILLMAR_ROOT", root.path());
    qputenv("QUILLMAR_START_DELAY_MS", "50");
  }

  QString BinDir() const { return root.path() + "/QUILLMAR SERVER"; }

  void Configure() {
    platform::Registry r(platform::RegistryHive::LocalMachine, root.path());
    core::WriteDefaultSettings(r, BinDir());
    r.CloseKey();
    ASSERT_TRUE(r.OpenKey('\\' + core::ConfigKeyPath(), true));
    r.WriteInteger("Send_Delay", 0);
    r.CloseKey();
    ASSERT_TRUE(r.OpenKey('\\' + core::ChannelKeyPath(2), true));
    r.WriteString("Port", "COM2");
    r.WriteString("BaudRate", "115200");
    for (const char* name : {"Line_Modem", "Allow_Input_Ring", "Allow_Send", "Manage_IP", "Delete_SMS", "Verify_Modem",
                             "CMD_CMEE", "CMD_CLIP", "CMD_CMGF", "CMD_CNMI", "CMD_CPMS", "Trace_Cannel"})
      r.WriteInteger(name, 0);
    r.WriteInteger("CMD_CMGF", 1);
  }

  std::optional<platform::ServiceController> Installed() {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(CORE_QUILLMAR_PATH, {"--install"});
    if (!p.waitForFinished(20000) || p.exitCode() != 0) return std::nullopt;
    auto controller = platform::ServiceController::Open("QuillmarCoreService", root.path());
    if (controller) controller->SetTimeouts({2000, 15000, 20, 1500});
    return controller;
  }

  QStringList LogMessages() {
    platform::Table t(platform::Database::Sqlite(BinDir() + "/DATA"), core::SharedTableDef("Log"));
    t.Open();
    QStringList messages;
    for (t.First(); !t.Eof(); t.Next()) messages.append(t.Value("Message").toString());
    return messages;
  }

  QTemporaryDir root;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

TEST_F(ChannelServiceProcess, StartOpensAndInitialisesTheChannelAndStopClosesIt) {
  Configure();
  modemsim::ModemSimThread sim(modemsim::ModemSim::Config{root.path(), 2});
  ASSERT_TRUE(sim.call([](modemsim::ModemSim* m) { return m->plugIn(); }));
  auto controller = Installed();
  ASSERT_TRUE(controller);
  QString error;
  ASSERT_TRUE(controller->Start(&error)) << error.toStdString();

  const QStringList initialisation{"AT", "AT&F", "ATE0", "AT+CMGF=0", "AT+CMGL=4"};
  QDeadlineTimer deadline(15000);
  while (sim.call([](modemsim::ModemSim* m) { return m->commands(); }) != initialisation && !deadline.hasExpired())
    QThread::msleep(20);
  EXPECT_EQ(sim.call([](modemsim::ModemSim* m) { return m->commands(); }), initialisation);
  EXPECT_TRUE(sim.call([](modemsim::ModemSim* m) { return !m->echo(); }));

  ASSERT_TRUE(controller->Stop(&error)) << error.toStdString();
  EXPECT_FALSE(controller->DiedUnexpectedly());
  EXPECT_EQ(sim.call([](modemsim::ModemSim* m) { return m->commands(); }).last(), "AT&F");
  EXPECT_TRUE(sim.call([](modemsim::ModemSim* m) { return m->echo(); })) << "the factory reset reached the modem";

  const QStringList log = LogMessages();
  const qsizetype closed = log.indexOf("Порт 2 закрыт");
  ASSERT_GE(closed, 0) << log.join(" | ").toStdString();
  EXPECT_LT(log.indexOf("Служба запущена"), log.indexOf("Передача команды"));
  EXPECT_EQ(log.indexOf("Служба остановлена"), closed + 1);
  EXPECT_EQ(log.indexOf("Ошибка открытия порта"), -1);
}

}  // namespace
