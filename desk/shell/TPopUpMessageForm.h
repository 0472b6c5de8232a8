#pragma once

#include <QWidget>

#include <memory>

#include "desk/shell/TimeBase.h"

class QPlainTextEdit;

namespace desk {

// The borderless "Информационное сообщение" window of the main window: one
// for all messages of 7 s. It closes 7 s after it was made (later messages
// do not put that off) and is freed when closed, so the next message makes
// a new one.
class TPopUpMessageForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kKillMs = 7000;

  TPopUpMessageForm(TimeBase& timeBase, QWidget* owner);

  void AddLine(const QString& text);
  QString Text() const;
  // Shows it centred on its owner, in front.
  void ShowCentred();
  bool IsClosing() const { return closing_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QPlainTextEdit* MessageMemo = nullptr;
  std::unique_ptr<DeskTimer> KillTimer;
  bool closing_ = false;
};

}  // namespace desk
