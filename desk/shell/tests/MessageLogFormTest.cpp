// The two log windows: their lines as plain text, their place and whether
// they come back open, and how they look.
#include <QDeadlineTimer>
#include <QDir>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QThread>

#include "desk/shell/TInputMessageForm.h"
#include "desk/shell/TSysMessageForm.h"
#include "desk/shell/WindowPlacement.h"
#include "desk/shell/tests/DeskFixture.h"
#include "platform/registry/Registry.h"

namespace desk::testing {
namespace {

class MessageLogForms : public DeskFixture {};

TEST_F(MessageLogForms, LinesArePlainTextAndPlacementComesBack) {
  auto main = MakeMain();
  {
    platform::Registry registry(platform::RegistryHive::LocalMachine, Root());
    SaveWindowPlacement(registry, TInputMessageForm::kFormClass, {QRect(40, 50, 600, 320), 0, true});
    SaveWindowPlacement(registry, TSysMessageForm::kFormClass, {QRect(60, 70, 500, 260), 0, false});
  }
  TInputMessageForm input(*main);
  TSysMessageForm sys(*main);
  EXPECT_TRUE(input.ShowAtStart());
  EXPECT_FALSE(sys.ShowAtStart());
  EXPECT_EQ(input.geometry().size(), QSize(600, 320));

  const QStringList lines{"07/04/2024 09:05:00 +79001112233  ALARM MESSAGE : <b>Дверь</b> &amp; окно",
                          "07/04/2024 09:05:01 +79001112233  INFO MESSAGE : \"VEHICLE STOPPED\""};
  for (const QString& l : lines) input.AppendLine(l);
  EXPECT_EQ(input.Text(), lines.join('\n'));
  sys.AppendLine("Сообщение для абонента +79001112233 : Модем подключен");

  input.show();
  sys.show();
  Settle();
  EXPECT_TRUE(input.grab().save(QDir::temp().filePath("input-message-form.png")));
  EXPECT_TRUE(sys.grab().save(QDir::temp().filePath("sys-message-form.png")));
}

TEST_F(MessageLogForms, ABurstOfLinesReachesTheMemoTogetherInOrder) {
  auto main = MakeMain();
  TInputMessageForm input(*main);
  input.show();
  Settle();
  QStringList lines;
  for (int i = 0; i < 1000; ++i) lines << QStringLiteral("07/04/2024 09:05:00 +79001112233  INFO MESSAGE : %1").arg(i);
  int edits = 0;
  QObject::connect(input.MessagesMemo->document(), &QTextDocument::contentsChange, [&] { ++edits; });
  for (const QString& l : lines) input.AppendLine(l);
  EXPECT_EQ(input.Text(), lines.join('\n')) << "the lines are the window's at once";
  QDeadlineTimer deadline(5000);
  while (input.HasPending() && !deadline.hasExpired()) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  EXPECT_EQ(input.MessagesMemo->toPlainText(), lines.join('\n'));
  EXPECT_EQ(edits, 1) << "one edit of the memo for the burst";
  input.AppendLine("после");
  EXPECT_EQ(input.Text(), (lines + QStringList{"после"}).join('\n'));
  // A window shown later shows what was written while it was hidden.
  TInputMessageForm hidden(*main);
  hidden.AppendLine("пока скрыто");
  hidden.show();
  EXPECT_EQ(hidden.MessagesMemo->toPlainText(), "пока скрыто");
}

}  // namespace
}  // namespace desk::testing
