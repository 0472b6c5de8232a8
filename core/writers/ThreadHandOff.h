#pragma once

#include <QObject>
#include <QThread>

#include <exception>
#include <type_traits>

#include "platform/service/BlockingCall.h"

namespace core {

// Runs `work` in the thread of `owner` and waits for it (a plain call from
// that thread itself). What `work` throws is carried back and rethrown in the
// caller's thread, so an exception never crosses an event loop.
template <typename F>
auto RunOnOwnerThread(QObject* owner, F&& work) -> std::invoke_result_t<F&> {
  using Result = std::invoke_result_t<F&>;
  if (QThread::currentThread() == owner->thread()) return work();
  std::exception_ptr failure;
  if constexpr (std::is_void_v<Result>) {
    platform::RunInThreadOf(owner, [&] {
      try {
        work();
      } catch (...) {
        failure = std::current_exception();
      }
    });
    if (failure) std::rethrow_exception(failure);
  } else {
    Result result = platform::RunInThreadOf(owner, [&]() -> Result {
      try {
        return work();
      } catch (...) {
        failure = std::current_exception();
        return Result{};
      }
    });
    if (failure) std::rethrow_exception(failure);
    return result;
  }
}

}  // namespace core
