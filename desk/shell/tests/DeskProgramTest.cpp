// The desk from its entry: the single-instance guard, the windows in their
// order, and the ends of a start that cannot go on.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include "desk/shell/DeskProgram.h"
#include "desk/shell/DeskTexts.h"
#include "desk/shell/tests/DeskFixture.h"
#include "platform/instance/SingleInstance.h"

namespace desk::testing {
namespace {

class DeskProgram : public DeskFixture {};

TEST_F(DeskProgram, TheWindowsAreMadeInTheirOrderWithTheirCaptions) {
  QStringList captions, names;
  bool mainVisible = false;
  const int code = RunOperatorDesk(Environment(), [&](DeskForms& forms) {
    for (QWidget* w : forms.all) {
      captions << w->windowTitle();
      names << w->objectName();
    }
    mainVisible = forms.main->isVisible();
    forms.main->close();
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(names, QStringList({"QuillmarInterfaceMainForm", "UsersForm", "InputMessageForm", "SysMessageForm",
                                "SettingForm", "MapSettingForm"}));
  EXPECT_EQ(captions, QStringList({"Интерфейс пользователя QUILLMAR - 4", "Абоненты системы", "Принятые сообщения",
                                   "Системные сообщения", "Настройки", "Настройка карты"}));
  EXPECT_TRUE(mainVisible);
  EXPECT_EQ(QApplication::applicationDisplayName(), "Интерфейс пользователя системы \"QUILLMAR - 4\"");
}

// A second desk on the same machine root is told so and ends with 1 before
// any window exists; the first one is the real program.
TEST_F(DeskProgram, ASecondStartWhileADeskRunsEndsWithOneAndMakesNoWindow) {
  QProcess first;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QUILLMAR_ROOT", Root());
  env.insert("QT_QPA_PLATFORM", "offscreen");
  first.setProcessEnvironment(env);
  first.start(OPERATOR_DESK_PATH, {});
  ASSERT_TRUE(first.waitForStarted(5000));
  platform::SingleInstance probe(QLatin1String(kInstanceName), Root());
  for (int i = 0; i < 200 && probe.HolderPid() != first.processId(); ++i) QThread::msleep(25);
  ASSERT_EQ(probe.HolderPid(), first.processId()) << "the first desk holds the guard";

  const int windowsBefore = QApplication::topLevelWidgets().size();
  bool looped = false;
  const int code = RunOperatorDesk(Environment(), [&](DeskForms&) {
    looped = true;
    return 0;
  });
  EXPECT_EQ(code, 1);
  EXPECT_FALSE(looped);
  EXPECT_EQ(prompter.Told(), QStringList({"Интерфейс пользователя уже запущен !!!"}));
  EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);

  first.kill();
  first.waitForFinished(5000);
}

TEST_F(DeskProgram, AConfigurationThatCannotBeReadEndsTheStartWithAMessageAndTwo) {
  // The hive's file is a directory: every reading and writing fails.
  ASSERT_TRUE(QDir().mkpath(Root() + "/registry/HKLM.reg"));
  bool looped = false;
  const int code = RunOperatorDesk(Environment(), [&](DeskForms&) {
    looped = true;
    return 0;
  });
  EXPECT_EQ(code, 2);
  EXPECT_FALSE(looped);
  ASSERT_FALSE(prompter.Told().isEmpty());
  EXPECT_TRUE(prompter.Told().last().startsWith("Интерфейс пользователя не может быть запущен"))
      << prompter.Told().last().toStdString();
  EXPECT_TRUE(prompter.Told().last().endsWith(" !!!"));
}

}  // namespace
}  // namespace desk::testing
