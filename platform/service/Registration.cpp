#include "Registration.h"

#include "RunState.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace platform {
namespace {

void SetError(QString* error, const QString& text) {
  if (error) *error = text;
}

}  // namespace

QString ServicesDir(const QString& root) { return root + QStringLiteral("/services"); }

QString ServiceFilePath(const QString& root, const QString& name, const QString& suffix) {
  return ServicesDir(root) + '/' + name + suffix;
}

QString RegistrationPath(const QString& root, const QString& name) {
  return ServiceFilePath(root, name, QStringLiteral(".service"));
}
QString ControlSocketPath(const QString& root, const QString& name) {
  return ServiceFilePath(root, name, QStringLiteral(".sock"));
}
QString RunStatePath(const QString& root, const QString& name) {
  return ServiceFilePath(root, name, QStringLiteral(".run"));
}

QString CheckServiceName(const QString& name) {
  if (name.isEmpty()) return QStringLiteral("the service name is empty");
  if (name.startsWith('.')) return QStringLiteral("a service name may not start with '.'");
  for (QChar c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-' || c == '.';
    if (!plain) return QStringLiteral("the service name \"%1\" holds '%2'").arg(name, c);
  }
  return {};
}

QString StartTypeName(StartType type) {
  switch (type) {
    case StartType::Manual: return QStringLiteral("manual");
    case StartType::Automatic: return QStringLiteral("auto");
    case StartType::Disabled: return QStringLiteral("disabled");
  }
  return {};
}

std::optional<StartType> ParseStartType(QStringView text) {
  for (StartType type : {StartType::Manual, StartType::Automatic, StartType::Disabled})
    if (text.compare(StartTypeName(type), Qt::CaseInsensitive) == 0) return type;
  return std::nullopt;
}

QByteArray FormatRegistration(const ServiceRegistration& registration) {
  QString text;
  text += QStringLiteral("DisplayName=%1\n").arg(registration.displayName);
  text += QStringLiteral("CommandLine=%1\n").arg(registration.commandLine);
  text += QStringLiteral("StartType=%1\n").arg(StartTypeName(registration.startType));
  if (registration.waitHintMs > 0) text += QStringLiteral("WaitHint=%1\n").arg(registration.waitHintMs);
  return text.toUtf8();
}

std::optional<ServiceRegistration> ParseRegistration(const QString& name, const QByteArray& text,
                                                     QString* error) {
  ServiceRegistration registration;
  registration.name = name;
  bool haveCommandLine = false;
  const QStringList lines = QString::fromUtf8(text).split('\n');
  for (int i = 0; i < lines.size(); ++i) {
    QString line = lines[i];
    if (line.endsWith('\r')) line.chop(1);
    if (line.trimmed().isEmpty() || line.startsWith('#')) continue;
    const qsizetype eq = line.indexOf('=');
    if (eq <= 0) {
      SetError(error, QStringLiteral("line %1: \"%2\" is not Key=Value").arg(i + 1).arg(line));
      return std::nullopt;
    }
    const QString key = line.left(eq).trimmed();
    const QString value = line.mid(eq + 1);
    if (key == QLatin1String("DisplayName")) {
      registration.displayName = value;
    } else if (key == QLatin1String("CommandLine")) {
      registration.commandLine = value;
      haveCommandLine = true;
    } else if (key == QLatin1String("StartType")) {
      const std::optional<StartType> type = ParseStartType(value.trimmed());
      if (!type) {
        SetError(error, QStringLiteral("line %1: start type \"%2\" is not manual, auto or disabled")
                            .arg(i + 1)
                            .arg(value));
        return std::nullopt;
      }
      registration.startType = *type;
    } else if (key == QLatin1String("WaitHint")) {
      bool ok = false;
      const int hint = value.trimmed().toInt(&ok);
      if (!ok || hint < 0) {
        SetError(error, QStringLiteral("line %1: wait hint \"%2\" is not a number of ms").arg(i + 1).arg(value));
        return std::nullopt;
      }
      registration.waitHintMs = hint;
    }
    // Unknown keys are kept for later versions and ignored here.
  }
  if (!haveCommandLine || registration.commandLine.trimmed().isEmpty()) {
    SetError(error, QStringLiteral("no command line"));
    return std::nullopt;
  }
  if (registration.displayName.isEmpty()) registration.displayName = name;
  return registration;
}

bool InstallService(const ServiceRegistration& registration, const QString& root, QString* error) {
  const QString nameError = CheckServiceName(registration.name);
  if (!nameError.isEmpty()) {
    SetError(error, nameError);
    return false;
  }
  if (registration.commandLine.trimmed().isEmpty()) {
    SetError(error, QStringLiteral("the service %1 has no command line").arg(registration.name));
    return false;
  }
  if (registration.commandLine.contains('\n') || registration.displayName.contains('\n')) {
    SetError(error, QStringLiteral("the display name and the command line must be one line each"));
    return false;
  }
  if (!QDir().mkpath(ServicesDir(root))) {
    SetError(error, QStringLiteral("cannot create %1").arg(ServicesDir(root)));
    return false;
  }
  QSaveFile file(RegistrationPath(root, registration.name));
  if (!file.open(QIODevice::WriteOnly)) {
    SetError(error, QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString()));
    return false;
  }
  file.write(FormatRegistration(registration));
  if (!file.commit()) {
    SetError(error, QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString()));
    return false;
  }
  return true;
}

bool UninstallService(const QString& name, const QString& root, QString* error) {
  const QString nameError = CheckServiceName(name);
  if (!nameError.isEmpty()) {
    SetError(error, nameError);
    return false;
  }
  const QString path = RegistrationPath(root, name);
  if (!QFile::exists(path)) {
    SetError(error, QStringLiteral("The specified service %1 does not exist as an installed service.").arg(name));
    return false;
  }
  const RunStateProbe probe = ProbeRunState(RunStatePath(root, name));
  if (probe.held) {
    SetError(error, QStringLiteral("The service %1 is running (process %2); stop it before uninstalling it.")
                        .arg(name)
                        .arg(probe.pid));
    return false;
  }
  if (!QFile::remove(path)) {
    SetError(error, QStringLiteral("cannot remove %1").arg(path));
    return false;
  }
  // What a crashed process left behind.
  QFile::remove(RunStatePath(root, name));
  QFile::remove(ControlSocketPath(root, name));
  return true;
}

std::optional<ServiceRegistration> ReadRegistration(const QString& name, const QString& root, QString* error) {
  if (!CheckServiceName(name).isEmpty()) {
    SetError(error, CheckServiceName(name));
    return std::nullopt;
  }
  QFile file(RegistrationPath(root, name));
  if (!file.exists()) {
    SetError(error, QStringLiteral("The specified service %1 does not exist as an installed service.").arg(name));
    return std::nullopt;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    SetError(error, QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
    return std::nullopt;
  }
  QString parseError;
  std::optional<ServiceRegistration> registration = ParseRegistration(name, file.readAll(), &parseError);
  if (!registration) SetError(error, QStringLiteral("%1: %2").arg(file.fileName(), parseError));
  return registration;
}

}  // namespace platform
