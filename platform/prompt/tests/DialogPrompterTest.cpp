// The dialog prompter really shows its boxes: a timer answers them the way an
// operator would, under the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/prompt/DialogPrompter.h"

namespace {

int argc = 1;
char arg0[] = "test";
char* argv[] = {arg0, nullptr};

QApplication& App() {
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Calls `act` on the modal dialog as soon as it is up.
void WhenModal(std::function<void(QWidget*)> act) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      timer->stop();
      timer->deleteLater();
      act(w);
    }
  });
  timer->start(10);
}

TEST(DialogPrompter, YesNoBoxShowsTheTextAndGivesTheButtonPressed) {
  App();
  platform::DialogPrompter prompter;
  for (bool yes : {true, false}) {
    QString shown, caption;
    WhenModal([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      shown = box->text();
      caption = box->windowTitle();
      box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    EXPECT_EQ(prompter.AskYesNo("Ядро", "Запустить ?", platform::Prompter::Icon::Warning), yes);
    EXPECT_EQ(shown, "Запустить ?");
    EXPECT_EQ(caption, "Ядро");
  }
}

TEST(DialogPrompter, TextQuestionGivesTheTypedTextOrNothingWhenCancelled) {
  App();
  platform::DialogPrompter prompter;
  WhenModal([](QWidget* w) {
    auto* dialog = qobject_cast<QInputDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    dialog->setTextValue("typed");
    dialog->accept();
  });
  EXPECT_EQ(prompter.AskText("c", "Name", "x"), QString("typed"));
  WhenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  EXPECT_EQ(prompter.AskText("c", "Name", "x"), std::nullopt);
}

TEST(DialogPrompter, SecretQuestionHidesWhatIsTyped) {
  App();
  platform::DialogPrompter prompter;
  QLineEdit::EchoMode echo = QLineEdit::Normal;
  WhenModal([&](QWidget* w) {
    auto* dialog = qobject_cast<QInputDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    echo = dialog->textEchoMode();
    dialog->setTextValue("secret");
    dialog->accept();
  });
  EXPECT_EQ(prompter.AskSecret("c", "Пароль"), QString("secret"));
  EXPECT_EQ(echo, QLineEdit::Password);
  WhenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  EXPECT_EQ(prompter.AskSecret("c", "Пароль"), std::nullopt);
}

}  // namespace
