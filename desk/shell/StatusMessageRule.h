#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "desk/shell/TimeBase.h"

namespace desk {

// The status bar's text rule: a text stays 5 s after the newest one; while
// Shift or Ctrl is held on the main window the clearing waits for the next
// tick after the key is released.
class StatusMessageRule {
 public:
  static constexpr int kClearMs = 5000;

  // `keysHeld`: Shift or Ctrl held now; `display`: puts a text on screen.
  StatusMessageRule(TimeBase& timeBase, std::function<bool()> keysHeld, std::function<void(const QString&)> display);

  void Show(const QString& text);  // ShowStatusMessage
  QString Text() const { return text_; }
  bool ClearPending() const { return timer_->IsActive(); }

 private:
  void ClearStatusBarTimer();

  std::unique_ptr<DeskTimer> timer_;
  std::function<bool()> keysHeld_;
  std::function<void(const QString&)> display_;
  QString text_;
};

}  // namespace desk
