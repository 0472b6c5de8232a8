#include "PortNames.h"

#include <sys/stat.h>

namespace platform {

std::optional<int> PortNumber(const QString& name) {
  if (name.size() < 4 || !name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) return std::nullopt;
  const QStringView digits = QStringView(name).mid(3);
  if (digits.front() == QLatin1Char('0')) return std::nullopt;
  for (QChar c : digits)
    if (!c.isDigit()) return std::nullopt;
  bool ok = false;
  const int n = digits.toInt(&ok);
  if (!ok || n < 1 || n > kMaxPortNumber) return std::nullopt;
  return n;
}

QString PortLinkPath(const QString& name, const QString& machineRoot) {
  if (name.startsWith(QLatin1Char('/'))) return name;
  const auto n = PortNumber(name);
  if (!n) return {};
  return machineRoot + QStringLiteral("/dev/COM") + QString::number(*n);
}

bool PortExists(const QString& name, const QString& machineRoot) {
  const QString path = PortLinkPath(name, machineRoot);
  if (path.isEmpty()) return false;
  struct stat st {};
  // stat follows the link: a dangling link or one to a plain file is no port.
  return ::stat(path.toLocal8Bit().constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

QStringList EnumeratePorts(const QString& machineRoot) {
  QStringList ports;
  for (int n = 1; n <= kMaxPortNumber; ++n) {
    const QString name = QStringLiteral("COM") + QString::number(n);
    if (PortExists(name, machineRoot)) ports.append(name);
  }
  return ports;
}

}  // namespace platform
