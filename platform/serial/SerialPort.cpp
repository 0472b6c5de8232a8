#include "platform/serial/SerialPort.h"

#include "platform/root/MachineRoot.h"
#include "platform/serial/LineSettings.h"
#include "platform/serial/PortNames.h"
#include "platform/serial/TermiosSpeed.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

}  // namespace

SerialPort::SerialPort(QObject* parent) : QObject(parent) {}

SerialPort::~SerialPort() { close(); }

void SerialPort::setSettings(const SerialSettings& settings) { settings_ = settings; }

void SerialPort::setBufferSizes(qsizetype input, qsizetype output) {
  inputBuffer_ = std::max<qsizetype>(1, input);
  outputBuffer_ = std::max<qsizetype>(1, output);
}

void SerialPort::setWriteTimeouts(std::chrono::milliseconds constant, std::chrono::milliseconds perByte) {
  writeConstant_ = constant;
  writePerByte_ = perByte;
}

std::chrono::milliseconds SerialPort::writeTimeout(qsizetype bytes) const {
  return writeConstant_ + writePerByte_ * bytes;
}

QString SerialPort::errorString() const {
  std::lock_guard lock(errorMutex_);
  return errorString_;
}

void SerialPort::setError(const QString& text) {
  std::lock_guard lock(errorMutex_);
  errorString_ = text;
}

bool SerialPort::configure(int fd, QString* error) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) {
    *error = QStringLiteral("not a terminal device: ") + errnoText(errno);
    return false;
  }
  const bool standard = ApplyLineSettings(settings_, tio);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
    *error = QStringLiteral("cannot apply the line settings: ") + errnoText(errno);
    return false;
  }
  if (!standard) {
    if (const int err = SetArbitrarySpeed(fd, settings_.baudRate)) {
      *error = QStringLiteral("cannot set %1 baud: %2").arg(settings_.baudRate).arg(errnoText(err));
      return false;
    }
  }
  return true;
}

bool SerialPort::open(const QString& machineRoot) {
  if (isOpen()) {
    setError(QStringLiteral("port %1 is open already").arg(settings_.port));
    return false;
  }
  warnings_.clear();
  failed_ = false;
  const QString root = machineRoot.isEmpty() ? MachineRoot() : machineRoot;
  devicePath_ = PortLinkPath(settings_.port, root);
  if (devicePath_.isEmpty()) {
    setError(QStringLiteral("\"%1\" is not a serial port name").arg(settings_.port));
    return false;
  }
  if (!PortExists(settings_.port, root)) {
    setError(QStringLiteral("port %1 does not exist (%2 is not a character device)").arg(settings_.port, devicePath_));
    return false;
  }
  const int fd = ::open(devicePath_.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    setError(QStringLiteral("cannot open %1: %2").arg(devicePath_, errnoText(errno)));
    return false;
  }
  // Ports are exclusive between programs, as on the original platform.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    setError(QStringLiteral("port %1 is in use by another program").arg(settings_.port));
    ::close(fd);
    return false;
  }
  QString error;
  if (!configure(fd, &error)) {
    setError(QStringLiteral("port %1: %2").arg(settings_.port, error));
    ::close(fd);
    return false;
  }
  int dtr = TIOCM_DTR;
  if (::ioctl(fd, TIOCMBIS, &dtr) != 0) {
    const QString text = QStringLiteral("port %1 does not support DTR (%2); going on without it")
                             .arg(settings_.port, errnoText(errno));
    warnings_.append(text);
    emit warning(text);
  }
  ::tcflush(fd, TCIOFLUSH);

  fd_ = fd;
  setError(QString());
  notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &SerialPort::onReadable);
  return true;
}

void SerialPort::close() {
  if (notifier_) {
    notifier_->setEnabled(false);
    delete notifier_;
    notifier_ = nullptr;
  }
  std::lock_guard lock(writeMutex_);
  const int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

void SerialPort::onReadable() {
  const int fd = fd_.load();
  if (fd < 0 || failed_.load()) {
    if (notifier_) notifier_->setEnabled(false);
    return;
  }
  QByteArray data;
  QString failure;
  char chunk[4096];
  while (data.size() < inputBuffer_) {
    const size_t want = static_cast<size_t>(std::min<qsizetype>(sizeof chunk, inputBuffer_ - data.size()));
    const ssize_t n = ::read(fd, chunk, want);
    if (n > 0) {
      data.append(chunk, n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    failure = n == 0 ? QStringLiteral("port %1 hung up").arg(settings_.port)
                     : QStringLiteral("port %1 failed: %2").arg(settings_.port, errnoText(errno));
    break;
  }
  if (!data.isEmpty()) emit received(data);
  if (!failure.isEmpty()) markFailed(failure, true);
}

void SerialPort::markFailed(const QString& reason, bool inReader) {
  if (failed_.exchange(true)) return;
  setError(reason);
  auto report = [this, reason] {
    if (notifier_) notifier_->setEnabled(false);
    emit failed(reason);
  };
  // A writer holds the write lock and may be any thread: the report then goes
  // through the owner's event loop, so a handler that closes the port cannot
  // deadlock on that lock.
  if (inReader)
    report();
  else
    QMetaObject::invokeMethod(this, report, Qt::QueuedConnection);
}

bool SerialPort::write(const QByteArray& bytes) {
  if (bytes.size() > outputBuffer_) {
    setError(QStringLiteral("write of %1 bytes exceeds the output buffer of %2 bytes").arg(bytes.size()).arg(outputBuffer_));
    return false;
  }
  std::lock_guard lock(writeMutex_);
  const int fd = fd_.load();
  if (fd < 0) {
    setError(QStringLiteral("port %1 is not open").arg(settings_.port));
    return false;
  }
  if (failed_.load()) {
    setError(QStringLiteral("port %1 has failed").arg(settings_.port));
    return false;
  }
  using Clock = std::chrono::steady_clock;
  const auto timeout = writeTimeout(bytes.size());
  const auto deadline = Clock::now() + timeout;
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n > 0) {
      done += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      const QString reason = QStringLiteral("port %1 failed: %2").arg(settings_.port, errnoText(errno));
      markFailed(reason, false);
      setError(reason);
      return false;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLOUT, 0};
    const int r = ::poll(&p, 1, static_cast<int>(std::min<qint64>(left.count() + 1, 1000)));
    if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLOUT)) {
      const QString reason = QStringLiteral("port %1 hung up").arg(settings_.port);
      markFailed(reason, false);
      setError(reason);
      return false;
    }
  }
  if (done < bytes.size()) {
    setError(QStringLiteral("write time-out on port %1: %2 of %3 bytes written in %4 ms")
                 .arg(settings_.port)
                 .arg(done)
                 .arg(bytes.size())
                 .arg(timeout.count()));
    return false;
  }
  return true;
}

}  // namespace platform
