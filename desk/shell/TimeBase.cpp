#include "TimeBase.h"

#include <QTimer>

#include <algorithm>
#include <limits>

namespace desk {
namespace {

class QtDeskTimer final : public DeskTimer {
 public:
  QtDeskTimer(int intervalMs, bool singleShot) {
    timer_.setInterval(intervalMs);
    timer_.setSingleShot(singleShot);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (onTimeout) onTimeout();
    });
  }
  void Start() override { timer_.start(); }
  void Stop() override { timer_.stop(); }
  bool IsActive() const override { return timer_.isActive(); }
  int Interval() const override { return timer_.interval(); }

 private:
  QTimer timer_;
};

}  // namespace

std::unique_ptr<DeskTimer> QtTimeBase::MakeTimer(int intervalMs, bool singleShot) {
  return std::make_unique<QtDeskTimer>(intervalMs, singleShot);
}

class ManualTimeBase::Timer final : public DeskTimer {
 public:
  Timer(ManualTimeBase& base, int intervalMs, bool singleShot)
      : base_(&base), list_(base.timers_), interval_(intervalMs), singleShot_(singleShot) {
    list_->push_back(this);
  }
  ~Timer() override { std::erase(*list_, this); }
  void Start() override {
    active_ = true;
    due_ = base_->now_ + interval_;
  }
  void Stop() override { active_ = false; }
  bool IsActive() const override { return active_; }
  int Interval() const override { return interval_; }

  ManualTimeBase* base_;
  std::shared_ptr<std::vector<Timer*>> list_;  // outlives the base when a timer does
  int interval_;
  bool singleShot_;
  bool active_ = false;
  qint64 due_ = 0;
};

ManualTimeBase::ManualTimeBase() : timers_(std::make_shared<std::vector<Timer*>>()) {}

ManualTimeBase::~ManualTimeBase() {
  for (Timer* t : *timers_) t->active_ = false;
}

std::unique_ptr<DeskTimer> ManualTimeBase::MakeTimer(int intervalMs, bool singleShot) {
  return std::make_unique<Timer>(*this, intervalMs, singleShot);
}

void ManualTimeBase::AdvanceMs(qint64 ms) {
  const qint64 end = now_ + ms;
  for (;;) {
    // The earliest due timer; a timeout may start, stop or delete timers.
    Timer* next = nullptr;
    for (Timer* t : *timers_)
      if (t->active_ && t->due_ <= end && (!next || t->due_ < next->due_)) next = t;
    if (!next) break;
    now_ = std::max(now_, next->due_);
    if (next->singleShot_)
      next->active_ = false;
    else
      next->due_ = now_ + std::max(1, next->interval_);
    if (next->onTimeout) next->onTimeout();
  }
  now_ = end;
}

}  // namespace desk
