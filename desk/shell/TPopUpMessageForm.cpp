#include "TPopUpMessageForm.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace desk {

TPopUpMessageForm::TPopUpMessageForm(TimeBase& timeBase, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("PopUpMessageForm"));
  setWindowTitle(QStringLiteral("Информационное сообщение"));
  setAttribute(Qt::WA_DeleteOnClose);
  resize(282, 102);
  MessageMemo = new QPlainTextEdit(this);
  MessageMemo->setObjectName(QStringLiteral("MessageMemo"));
  MessageMemo->setReadOnly(true);
  MessageMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  MessageMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QFont font = MessageMemo->font();
  font.setPixelSize(13);
  MessageMemo->setFont(font);
  MessageMemo->setStyleSheet(QStringLiteral("color: blue;"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(MessageMemo);
  KillTimer = timeBase.MakeTimer(kKillMs, true);
  KillTimer->onTimeout = [this] { close(); };
  KillTimer->Start();
}

void TPopUpMessageForm::AddLine(const QString& text) { MessageMemo->appendPlainText(text); }

QString TPopUpMessageForm::Text() const { return MessageMemo->toPlainText(); }

void TPopUpMessageForm::ShowCentred() {
  if (QWidget* owner = parentWidget()) {
    const QRect frame = owner->frameGeometry();
    move(frame.center() - QPoint(width() / 2, height() / 2));
  }
  show();
  raise();
}

void TPopUpMessageForm::closeEvent(QCloseEvent* event) {
  closing_ = true;
  KillTimer->Stop();
  QWidget::closeEvent(event);
}

}  // namespace desk
