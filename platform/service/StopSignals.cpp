#include "StopSignals.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

int signalPipe[2] = {-1, -1};

extern "C" void WriteSignalToPipe(int signalNumber) {
  const int savedErrno = errno;
  const unsigned char byte = static_cast<unsigned char>(signalNumber);
  if (signalPipe[1] >= 0) {
    const ssize_t written = ::write(signalPipe[1], &byte, 1);
    (void)written;  // a full pipe already holds a pending stop
  }
  errno = savedErrno;
}

}  // namespace

StopSignalWatcher::StopSignalWatcher(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
  if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Drain(); });
  struct sigaction action {};
  action.sa_handler = WriteSignalToPipe;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, &oldTerm_);
  ::sigaction(SIGINT, &action, &oldInt_);
}

StopSignalWatcher::~StopSignalWatcher() {
  if (!notifier_) return;
  ::sigaction(SIGTERM, &oldTerm_, nullptr);
  ::sigaction(SIGINT, &oldInt_, nullptr);
  notifier_.reset();
  ::close(signalPipe[0]);
  ::close(signalPipe[1]);
  signalPipe[0] = signalPipe[1] = -1;
}

void StopSignalWatcher::Drain() {
  unsigned char bytes[16];
  ssize_t n;
  while ((n = ::read(signalPipe[0], bytes, sizeof bytes)) > 0)
    for (ssize_t i = 0; i < n; ++i) onSignal_(bytes[i]);
}

}  // namespace platform
