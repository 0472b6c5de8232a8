#pragma once

#include <QWidget>

#include "desk/shell/MessageLog.h"

class QPlainTextEdit;

namespace desk {

class DeskHost;

// A window of lines for the operator: a caption band over one read-only memo
// with both scroll bars. Its place and whether it was open come back from the
// window placement of its class. Closing it only hides it.
class MessageLogForm : public QWidget, public MessageLog {
  Q_OBJECT

 public:
  MessageLogForm(DeskHost& host, const QString& objectName, const QString& formClass, const QString& caption,
                 QWidget* parent = nullptr);

  void AppendLine(const QString& line) override;
  QString Text() const;
  bool ShowAtStart() const { return showAtStart_; }

  QPlainTextEdit* MessagesMemo = nullptr;

 private:
  bool showAtStart_ = false;
};

}  // namespace desk
