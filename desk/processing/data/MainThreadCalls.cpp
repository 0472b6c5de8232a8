#include "desk/processing/data/MainThreadCalls.h"

#include <QMetaObject>

namespace desk {

MainThreadCalls::MainThreadCalls(QObject* mainContext) : context_(mainContext), state_(std::make_shared<State>()) {}

void MainThreadCalls::Post(std::function<void()> work) {
  if (state_->cancelled || !context_) return;
  auto state = state_;
  QMetaObject::invokeMethod(
      context_.data(),
      [state, work = std::move(work)] {
        if (!state->cancelled) work();
      },
      Qt::QueuedConnection);
}

void MainThreadCalls::Cancel() {
  std::lock_guard lock(state_->mutex);
  state_->cancelled = true;
  state_->changed.notify_all();
}

}  // namespace desk
