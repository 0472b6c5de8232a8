#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <type_traits>
#include <utility>

namespace platform {

// Runs `work` in the thread of `context` and returns when it has run, with
// its result. From that thread itself it is a plain call (a blocking queued
// call there would wait for itself). The target thread must be running its
// event loop, and must not be waiting for the caller at the same time.
template <typename Work>
auto RunInThreadOf(QObject* context, Work&& work) -> std::invoke_result_t<Work&> {
  using Result = std::invoke_result_t<Work&>;
  if (QThread::currentThread() == context->thread()) return work();
  if constexpr (std::is_void_v<Result>) {
    QMetaObject::invokeMethod(context, [&work] { work(); }, Qt::BlockingQueuedConnection);
  } else {
    Result result{};
    QMetaObject::invokeMethod(context, [&work, &result] { result = work(); }, Qt::BlockingQueuedConnection);
    return result;
  }
}

}  // namespace platform
