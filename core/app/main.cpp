// CoreQuillmar: the core service of the system.
//
//   CoreQuillmar              run as the service QuillmarCoreService (started by
//                             the service control manager, or from a terminal)
//   CoreQuillmar --install    register the service (manual start)
//   CoreQuillmar --uninstall  remove the registration
//   --root DIR                machine root (default $QUILLMAR_ROOT, else
//                             $XDG_DATA_HOME/brakmont)
//
// Environment for tests and the simulated world (tools/scenario):
//   QUILLMAR_START_DELAY_MS   the pause before the start begins (default 1000)
//   QUILLMAR_CLOCK_START      "yyyy-MM-ddTHH:mm:ss[.zzz]", local time: the
//                             service's clock starts there instead of at the
//                             machine's time, so a short run can cross a
//                             midnight (timers still run in real time)
//   QUILLMAR_CLOCK_RATE       with QUILLMAR_CLOCK_START: how many seconds of
//                             that clock pass per real second (default 1)
//
// The exit status is 0 after a normal stop, non-zero when the service could
// not run.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QTextStream>

#include <memory>

#include <sys/resource.h>
#include <unistd.h>

#include "core/service/QuillmarCoreService.h"
#include "core/service/ServiceTexts.h"
#include "core/text/Clock.h"
#include "core/text/LocalTimeZone.h"
#include "desk/processing/protocol/DeploymentDefaults.h"
#include "platform/registry/Registry.h"
#include "platform/root/MachineRoot.h"
#include "platform/service/EventLog.h"
#include "platform/service/Registration.h"
#include "platform/service/Service.h"

namespace {

constexpr int kWaitHintMs = 2000;

int Fail(const QString& text) {
  QTextStream(stderr) << "CoreQuillmar: " << text << Qt::endl;
  return 1;
}

// The shifted clock of QUILLMAR_CLOCK_START / QUILLMAR_CLOCK_RATE, or
// nothing (the machine's clock) when the start is not set. A value that does
// not parse is an error: a scenario must not silently run on the real date.
std::unique_ptr<core::ShiftedClock> ClockFromEnvironment(QString* error) {
  const QString start = qEnvironmentVariable("QUILLMAR_CLOCK_START");
  if (start.isEmpty()) return nullptr;
  QDateTime at = QDateTime::fromString(start, Qt::ISODateWithMs);
  if (!at.isValid()) {
    *error = QStringLiteral("QUILLMAR_CLOCK_START is no date and time: ") + start;
    return nullptr;
  }
  at.setTimeSpec(Qt::LocalTime);
  double rate = 1.0;
  if (const QString text = qEnvironmentVariable("QUILLMAR_CLOCK_RATE"); !text.isEmpty()) {
    bool ok = false;
    rate = text.toDouble(&ok);
    if (!ok || rate <= 0) {
      *error = QStringLiteral("QUILLMAR_CLOCK_RATE is no positive number: ") + text;
      return nullptr;
    }
  }
  return std::make_unique<core::ShiftedClock>(at, rate);
}

QString QuoteArgument(const QString& arg) {
  QString quoted = arg;
  quoted.replace('\\', "\\\\").replace('"', "\\\"");
  return '"' + quoted + '"';
}

}  // namespace

int main(int argc, char** argv) {
  core::PinLocalTimeZone();  // before any thread: every row stamp converts to local time
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("CoreQuillmar"));

  QCommandLineParser parser;
  parser.setApplicationDescription(core::texts::kApplicationTitle.toString());
  parser.addHelpOption();
  const QCommandLineOption installOption(QStringLiteral("install"), QStringLiteral("Register the service."));
  const QCommandLineOption uninstallOption(QStringLiteral("uninstall"), QStringLiteral("Remove the registration."));
  const QCommandLineOption rootOption(QStringLiteral("root"), QStringLiteral("Machine root."), QStringLiteral("DIR"));
  parser.addOptions({installOption, uninstallOption, rootOption});
  parser.process(app);

  if (parser.isSet(rootOption)) qputenv("QUILLMAR_ROOT", parser.value(rootOption).toLocal8Bit());
  const QString root = platform::MachineRoot();
  const QString name = core::texts::kServiceName.toString();

  if (parser.isSet(installOption)) {
    platform::ServiceRegistration registration;
    registration.name = name;
    registration.displayName = core::texts::kDisplayName.toString();
    registration.commandLine = QuoteArgument(QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath());
    registration.startType = platform::StartType::Manual;
    registration.waitHintMs = kWaitHintMs;
    QString error;
    if (!platform::InstallService(registration, root, &error)) return Fail(error);
    // The unit's start values that belong to the installation; a second
    // install keeps what the installation has made of them.
    try {
      platform::Registry registry(platform::RegistryHive::LocalMachine, root);
      if (!registry.KeyExists(u'\\' + protocol::DeploymentDefaultsKeyPath()))
        protocol::WriteDeploymentDefaults(registry, protocol::BuiltInDeploymentDefaults());
    } catch (const platform::RegistryError& e) {
      return Fail(QString::fromUtf8(e.what()));
    }
    return 0;
  }
  if (parser.isSet(uninstallOption)) {
    QString error;
    if (!platform::UninstallService(name, root, &error)) return Fail(error);
    return 0;
  }

  // A higher priority where the process may take it; without the right the
  // service runs at the normal one.
  ::setpriority(PRIO_PROCESS, 0, -5);

  QString clockError;
  const std::unique_ptr<core::ShiftedClock> clock = ClockFromEnvironment(&clockError);
  if (!clockError.isEmpty()) return Fail(clockError);
  // Installed before the service is built: its construction already reads
  // the date (the last Log day, the text logs).
  if (clock) core::SetCurrentClock(clock.get());

  platform::OpenEventLog(name, ::isatty(STDERR_FILENO) != 0);
  platform::Service framework(name, root);
  framework.SetDisplayName(core::texts::kDisplayName.toString());
  framework.SetWaitHint(kWaitHintMs);

  std::unique_ptr<core::TQuillmarCoreService> service;
  try {
    service = std::make_unique<core::TQuillmarCoreService>(root);
  } catch (const std::exception& e) {
    platform::WriteEventLog(QString::fromUtf8(e.what()), platform::EventType::Error);
    return Fail(QString::fromUtf8(e.what()));
  }
  if (const QByteArray delay = qgetenv("QUILLMAR_START_DELAY_MS"); !delay.isEmpty())
    service->SetStartDelayMs(delay.toInt());
  // Tests: holds open the window between a commit of the table writer and
  // what waits for it (the deletes of stored messages), for a kill there.
  if (const QByteArray delay = qgetenv("QUILLMAR_COMMIT_NEWS_DELAY_MS"); !delay.isEmpty())
    service->Tables().SetCommitNewsDelayMs(delay.toInt());
  service->Bind(framework);
  return framework.Run();
}
