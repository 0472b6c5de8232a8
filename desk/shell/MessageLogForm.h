#pragma once

#include <QStringList>
#include <QWidget>

#include <chrono>

#include "desk/shell/MessageLog.h"

class QPlainTextEdit;

namespace desk {

class DeskHost;

// A window of lines for the operator: a caption band over one read-only memo
// with both scroll bars. Its place and whether it was open come back from the
// window placement of its class. Closing it only hides it. Lines go into the
// memo together, at most kFlushInterval after they were written: under a
// burst the memo is edited and repainted at most 20 times a second, not once
// a line (painting it dominated the dispatch of new rows).
class MessageLogForm : public QWidget, public MessageLog {
  Q_OBJECT

 public:
  MessageLogForm(DeskHost& host, const QString& objectName, const QString& formClass, const QString& caption,
                 QWidget* parent = nullptr);

  static constexpr std::chrono::milliseconds kFlushInterval{50};

  void AppendLine(const QString& line) override;
  // The memo's lines and those still to go into it.
  QString Text() const;
  bool HasPending() const { return !pending_.isEmpty(); }
  bool ShowAtStart() const { return showAtStart_; }

  QPlainTextEdit* MessagesMemo = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Flush();

  bool showAtStart_ = false;
  QStringList pending_;
};

}  // namespace desk
