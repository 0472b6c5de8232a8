#include "core/text/TextLog.h"

#include "core/text/Clock.h"
#include "core/text/DateTimeText.h"

#include <QDir>
#include <QFile>

#include <mutex>

namespace core {

QString LogDirPath(const QString& binDir) { return QDir(binDir).filePath(QStringLiteral("LOG")); }

QByteArray LogLine(const QDateTime& instant, const QString& text) {
  const DateTimeTexts stamp = DateTimeTextsOf(instant);
  return (stamp.Date + u' ' + stamp.Time + u' ' + text + QStringLiteral("\r\n")).toUtf8();
}

bool AppendLogFile(const QString& logDir, const QString& fileName, const QString& text) {
  // Serialises the threads of this process; O_APPEND with one unbuffered
  // write per line keeps other processes' lines whole.
  static std::mutex appendMutex;
  if (!QDir().mkpath(logDir)) return false;
  const QByteArray line = text.isEmpty() ? QByteArray() : LogLine(CurrentClock().Now(), text);

  std::lock_guard lock(appendMutex);
  QFile file(QDir(logDir).filePath(fileName));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return false;
  if (line.isEmpty()) return true;
  return file.write(line) == line.size();
}

}  // namespace core
