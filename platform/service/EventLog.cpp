#include "EventLog.h"

#include <QByteArray>

#include <mutex>
#include <syslog.h>

namespace platform {
namespace {

std::mutex identMutex;
QByteArray& Ident() {
  // openlog keeps the pointer, so the text must outlive the log.
  static QByteArray ident;
  return ident;
}

int Priority(EventType type) {
  switch (type) {
    case EventType::Error: return LOG_ERR;
    case EventType::Warning: return LOG_WARNING;
    case EventType::Information: return LOG_INFO;
  }
  return LOG_INFO;
}

}  // namespace

void OpenEventLog(const QString& ident, bool echoToStderr) {
  std::lock_guard guard(identMutex);
  ::closelog();
  Ident() = ident.toUtf8();
  ::openlog(Ident().constData(), LOG_PID | LOG_NDELAY | (echoToStderr ? LOG_PERROR : 0), LOG_DAEMON);
}

void CloseEventLog() {
  std::lock_guard guard(identMutex);
  ::closelog();
}

void WriteEventLog(const QString& text, EventType type) {
  const QByteArray utf8 = text.toUtf8();
  ::syslog(Priority(type), "%s", utf8.constData());
}

}  // namespace platform
