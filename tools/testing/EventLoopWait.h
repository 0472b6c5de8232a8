#pragma once

// Waits in tests that keep the calling thread's event loop running, so that
// timers, socket notifiers and queued calls of that thread go on meanwhile.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <chrono>

namespace quillmar::testing {

// Runs the event loop until `done` holds (true) or `within` has passed (false).
template <typename Pred>
bool ProcessUntil(Pred done, std::chrono::milliseconds within = std::chrono::milliseconds(3000)) {
  QDeadlineTimer deadline(within);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

// Runs the event loop for `span`.
inline void ProcessFor(std::chrono::milliseconds span) {
  ProcessUntil([] { return false; }, span);
}

}  // namespace quillmar::testing
