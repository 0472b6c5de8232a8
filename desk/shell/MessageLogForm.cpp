#include "desk/shell/MessageLogForm.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "desk/shell/DeskHost.h"
#include "desk/shell/WindowPlacement.h"
#include "platform/registry/Registry.h"

namespace desk {

MessageLogForm::MessageLogForm(DeskHost& host, const QString& objectName, const QString& formClass,
                               const QString& caption, QWidget* parent)
    : QWidget(parent, Qt::Window) {
  setObjectName(objectName);
  setWindowTitle(caption);
  auto* band = new QLabel(caption, this);
  band->setObjectName(QStringLiteral("CaptionBand"));
  band->setTextFormat(Qt::PlainText);
  band->setContentsMargins(6, 3, 6, 3);
  band->setStyleSheet(QStringLiteral(
      "QLabel { color: white; font-weight: bold; background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
      "stop:0 #0a246a, stop:1 #a6caf0); }"));
  MessagesMemo = new QPlainTextEdit(this);
  MessagesMemo->setObjectName(QStringLiteral("MessagesMemo"));
  MessagesMemo->setReadOnly(true);
  // Long unit payloads stay on one line each, readable by scrolling.
  MessagesMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  MessagesMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MessagesMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(band);
  layout->addWidget(MessagesMemo);
  resize(520, 300);
  platform::Registry registry(platform::RegistryHive::LocalMachine, host.MachineRoot());
  if (const auto placement = LoadWindowPlacement(registry, formClass)) {
    setGeometry(placement->geometry);
    showAtStart_ = placement->visible;
  }
}

void MessageLogForm::AppendLine(const QString& line) {
  if (pending_.isEmpty()) QTimer::singleShot(kFlushInterval, this, &MessageLogForm::Flush);
  pending_.append(line);
}

void MessageLogForm::Flush() {
  if (pending_.isEmpty()) return;
  MessagesMemo->appendPlainText(pending_.join(u'\n'));
  pending_.clear();
}

void MessageLogForm::showEvent(QShowEvent* event) {
  Flush();
  QWidget::showEvent(event);
}

QString MessageLogForm::Text() const {
  QStringList all{MessagesMemo->toPlainText()};
  if (all.front().isEmpty()) all.clear();
  return (all + pending_).join(u'\n');
}

}  // namespace desk
