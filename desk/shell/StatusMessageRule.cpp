#include "StatusMessageRule.h"

namespace desk {

StatusMessageRule::StatusMessageRule(TimeBase& timeBase, std::function<bool()> keysHeld,
                                     std::function<void(const QString&)> display)
    : timer_(timeBase.MakeTimer(kClearMs, false)), keysHeld_(std::move(keysHeld)), display_(std::move(display)) {
  timer_->onTimeout = [this] { ClearStatusBarTimer(); };
}

void StatusMessageRule::Show(const QString& text) {
  timer_->Stop();
  text_ = text;
  if (display_) display_(text_);
  timer_->Start();
}

void StatusMessageRule::ClearStatusBarTimer() {
  if (keysHeld_ && keysHeld_()) return;  // keeps running: the text stays
  timer_->Stop();
  text_.clear();
  if (display_) display_(text_);
}

}  // namespace desk
