#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace desk {

// The processing thread's hand-overs to the main thread: work posted to run
// there in order, and calls that wait for their result. Cancel (at shutdown)
// makes every waiting call return empty at once and drops all work not yet
// run, so the main thread can join the processing thread without waiting
// for itself.
class MainThreadCalls {
 public:
  explicit MainThreadCalls(QObject* mainContext);

  void Post(std::function<void()> work);
  // Empty when cancelled.
  template <typename R>
  std::optional<R> Call(std::function<R()> work);
  void Cancel();
  bool Cancelled() const { return state_->cancelled.load(); }

 private:
  struct State {
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable changed;
  };
  QPointer<QObject> context_;
  std::shared_ptr<State> state_;
};

template <typename R>
std::optional<R> MainThreadCalls::Call(std::function<R()> work) {
  struct Slot {
    bool done = false;
    std::optional<R> result;
  };
  auto slot = std::make_shared<Slot>();
  auto state = state_;
  Post([state, slot, work = std::move(work)] {
    R r = work();
    std::lock_guard lock(state->mutex);
    slot->result = std::move(r);
    slot->done = true;
    state->changed.notify_all();
  });
  std::unique_lock lock(state->mutex);
  state->changed.wait(lock, [&] { return slot->done || state->cancelled.load(); });
  if (!slot->done) return std::nullopt;
  return std::move(slot->result);
}

}  // namespace desk
