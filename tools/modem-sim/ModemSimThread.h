#pragma once

#include "ModemSim.h"

#include <QMetaObject>
#include <QThread>

#include <memory>
#include <type_traits>

namespace modemsim {

// Runs a ModemSim in a thread of its own, so that a test's port and the
// modem each have their event loop. `call` runs a function on the modem in
// its thread and waits for the result.
class ModemSimThread {
 public:
  explicit ModemSimThread(ModemSim::Config config) {
    thread_.start();
    QMetaObject::invokeMethod(
        &anchor_, [&] { sim_ = new ModemSim(std::move(config)); }, Qt::BlockingQueuedConnection);
  }
  ~ModemSimThread() {
    QMetaObject::invokeMethod(&anchor_, [&] { delete sim_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
  }
  ModemSimThread(const ModemSimThread&) = delete;
  ModemSimThread& operator=(const ModemSimThread&) = delete;

  template <typename F>
  auto call(F f) {
    using R = std::invoke_result_t<F, ModemSim*>;
    if constexpr (std::is_void_v<R>) {
      QMetaObject::invokeMethod(&anchor_, [&] { f(sim_); }, Qt::BlockingQueuedConnection);
    } else {
      R result{};
      QMetaObject::invokeMethod(&anchor_, [&] { result = f(sim_); }, Qt::BlockingQueuedConnection);
      return result;
    }
  }

 private:
  struct Anchor : QObject {
    explicit Anchor(QThread* t) { moveToThread(t); }
  };
  QThread thread_;
  Anchor anchor_{&thread_};
  ModemSim* sim_ = nullptr;
};

}  // namespace modemsim
