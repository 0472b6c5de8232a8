// The desk starts and stops the real CoreQuillmar, installed with the
// service layer in a machine root of its own, with the questions answered.
#include <QFile>
#include <QProcess>

#include "desk/shell/CoreServiceControl.h"
#include "desk/shell/DeskSettings.h"
#include "desk/shell/DeskTexts.h"
#include "desk/shell/tests/DeskFixture.h"
#include "platform/service/Registration.h"

namespace desk::testing {
namespace {

using platform::ServiceState;

class CoreServiceControlProcess : public DeskFixture {
 protected:
  void SetUp() override {
    qputenv("QUILLMAR_START_DELAY_MS", "50");  // for the core the controller starts
    setting.Bin_Dir = BinDir();
    setting.Data_Dir = BinDir() + "/DATA";
  }

  bool Install() {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUILLMAR_ROOT", Root());
    p.setProcessEnvironment(env);
    p.start(CORE_QUILLMAR_PATH, {"--install"});
    return p.waitForFinished(20000) && p.exitCode() == 0;
  }

  std::optional<ServiceState> State() {
    auto controller = platform::ServiceController::Open(CoreServiceControl::kServiceName, Root());
    if (!controller) return std::nullopt;
    return controller->QueryState();
  }

  std::unique_ptr<CoreServiceControl> Control() {
    auto control = std::make_unique<CoreServiceControl>(Root(), prompter);
    control->SetTimeouts({2000, 15000, 20, 1500});
    return control;
  }

  // Stops a core a failed test left running.
  void TearDown() override {
    if (auto controller = platform::ServiceController::Open(CoreServiceControl::kServiceName, Root()))
      if (controller->QueryState() == ServiceState::Running) controller->Stop();
  }

  DeskSetting setting;
};

const QString kStartQuestion = texts::kStartServiceQuestion.toString();
const QString kStopQuestion = texts::kStopServiceQuestion.toString();
const QString kModem = texts::kCheckModem.toString();

TEST_F(CoreServiceControlProcess, TheMainWindowAsksToStartTheStoppedCoreAndToStopItAtClose) {
  ASSERT_TRUE(Install());
  { auto first = MakeMain(); }  // writes the desk's configuration
  prompter.AnswerYesNo(true, kStartQuestion);
  prompter.AnswerYesNo(true, kStopQuestion);
  auto main = MakeMain();
  main->show();
  Settle();
  EXPECT_EQ(State(), ServiceState::Running);
  EXPECT_TRUE(prompter.Told().contains(kModem));
  main->close();
  EXPECT_EQ(State(), ServiceState::Stopped);
  const auto asked = prompter.Asked();
  QStringList captions;
  for (const auto& r : asked)
    if (r.kind == platform::ScriptedPrompter::Kind::YesNo) captions << r.caption;
  EXPECT_EQ(captions, QStringList({"Ядро системы остановлено !!!", "Ядро системы работает"}));
}

TEST_F(CoreServiceControlProcess, TheOperatorsNoLeavesTheCoreAsItIs) {
  ASSERT_TRUE(Install());
  auto control = Control();
  prompter.AnswerYesNo(false, kStartQuestion);
  control->AtShow(setting);
  EXPECT_EQ(State(), ServiceState::Stopped);
  EXPECT_FALSE(prompter.Told().contains(kModem)) << "no reminder without a start";
  control->AtClose(setting);  // stopped: nothing is asked

  // Started by someone else, and kept running at the desk's close.
  auto other = platform::ServiceController::Open(CoreServiceControl::kServiceName, Root());
  ASSERT_TRUE(other && other->Start());
  prompter.AnswerYesNo(false, kStopQuestion);
  control->AtClose(setting);
  EXPECT_EQ(State(), ServiceState::Running);
}

TEST_F(CoreServiceControlProcess, AutoStartStartsAndStopsTheCoreWithoutAQuestion) {
  ASSERT_TRUE(Install());
  setting.Auto_Start_Service = true;
  auto control = Control();
  control->AtShow(setting);
  EXPECT_EQ(State(), ServiceState::Running);
  control->AtClose(setting);
  EXPECT_EQ(State(), ServiceState::Stopped);
  EXPECT_TRUE(prompter.Asked().isEmpty());
}

TEST_F(CoreServiceControlProcess, RemoteTablesOrNoCoreOnTheMachineMeanNoServiceControl) {
  ASSERT_TRUE(Install());
  for (int protocol : {1, 2, 3}) {
    setting.Protocol = static_cast<std::uint8_t>(protocol);
    auto control = Control();
    control->AtShow(setting);
    EXPECT_FALSE(control->Controls()) << protocol;
  }
  EXPECT_EQ(State(), ServiceState::Stopped);

  QTemporaryDir bare;  // no registration, no program
  CoreServiceControl none(bare.path(), prompter);
  setting.Protocol = 0;
  none.AtShow(setting);
  EXPECT_FALSE(none.Controls());
  EXPECT_TRUE(prompter.Asked().isEmpty());
}

TEST_F(CoreServiceControlProcess, AProgramWithoutRegistrationIsToldAsNotInstalled) {
  QDir().mkpath(BinDir());
  QFile program(BinDir() + "/CoreQuillmar");
  ASSERT_TRUE(program.open(QIODevice::WriteOnly));
  program.close();
  auto control = Control();
  control->AtShow(setting);
  EXPECT_FALSE(control->Controls());
  EXPECT_EQ(prompter.Told(), QStringList({"Сервис присутствует, но не установлен в системе"}));
  control->AtClose(setting);
  EXPECT_EQ(prompter.Asked().size(), 1) << "and nothing is asked at close";
}

TEST_F(CoreServiceControlProcess, AStartThatFailsIsToldWithTheReason) {
  platform::ServiceRegistration broken;
  broken.name = CoreServiceControl::kServiceName;
  broken.displayName = "broken";
  broken.commandLine = Root() + "/no/such/CoreQuillmar";
  QString error;
  ASSERT_TRUE(platform::InstallService(broken, Root(), &error)) << error.toStdString();
  setting.Auto_Start_Service = true;
  auto control = Control();
  control->AtShow(setting);
  ASSERT_EQ(prompter.Told().size(), 1);
  EXPECT_TRUE(prompter.Told()[0].startsWith("Не удалось запустить ядро системы: ")) << prompter.Told()[0].toStdString();
  EXPECT_TRUE(prompter.Told()[0].endsWith(" !!!"));
  EXPECT_GT(prompter.Told()[0].size(), QString("Не удалось запустить ядро системы:  !!!").size());
}

}  // namespace
}  // namespace desk::testing
