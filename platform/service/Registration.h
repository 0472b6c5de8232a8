#pragma once

#include <QString>

#include <optional>

namespace platform {

enum class StartType { Manual, Automatic, Disabled };

// What <root>/services/<Name>.service holds. The file is a few "Key=Value"
// lines (UTF-8):
//   DisplayName=Demo service
//   CommandLine=/opt/demo/bin/demo --quiet
//   StartType=manual            (manual | auto | disabled)
//   WaitHint=5000               (optional: ms the start may take)
// The command line is split as a shell would split it (quotes, backslashes)
// but never run through a shell.
struct ServiceRegistration {
  QString name;
  QString displayName;
  QString commandLine;
  StartType startType = StartType::Manual;
  int waitHintMs = 0;
};

// <root>/services and the files of one service in it.
QString ServicesDir(const QString& root);
QString ServiceFilePath(const QString& root, const QString& name, const QString& suffix);
QString RegistrationPath(const QString& root, const QString& name);  // .service
QString ControlSocketPath(const QString& root, const QString& name);  // .sock
QString RunStatePath(const QString& root, const QString& name);       // .run

// A service name is one path component: letters, digits, '_', '-', '.', not
// starting with '.'. Empty text when valid, otherwise why not.
QString CheckServiceName(const QString& name);

QString StartTypeName(StartType type);
std::optional<StartType> ParseStartType(QStringView text);

// Pure text codec of the registration file. The name is not in the text (it
// is the file's name); Parse fills the other fields or says which line failed.
QByteArray FormatRegistration(const ServiceRegistration& registration);
std::optional<ServiceRegistration> ParseRegistration(const QString& name, const QByteArray& text,
                                                     QString* error);

// Writes the registration file atomically, creating <root>/services.
bool InstallService(const ServiceRegistration& registration, const QString& root, QString* error);

// Removes the registration, and the socket and run file a crashed process may
// have left. A service that is running (its run file is held) is not
// uninstalled: the call fails and asks for a stop first, so that no running
// process is left without a registration to control it by. Uninstalling a
// service that is not installed is an error, as on Windows.
bool UninstallService(const QString& name, const QString& root, QString* error);

// The registration, or nullopt when the file is absent (not installed) or
// unreadable (then *error says why).
std::optional<ServiceRegistration> ReadRegistration(const QString& name, const QString& root,
                                                    QString* error = nullptr);

}  // namespace platform
