// quillmar-sc: controls an installed service from a shell.
//
//   quillmar-sc [--root DIR] start|stop|pause|continue|query NAME
//
// --root chooses the machine root (default $QUILLMAR_ROOT, else
// $XDG_DATA_HOME/brakmont). Every verb prints the service's state afterwards:
//   SERVICE_NAME: NAME
//   STATE: 4 RUNNING        (the Windows number and name of the state)
//   PID: 1234               (0 when no process)
// and a service whose process ended without a clean stop gets a further
// line "DIED: ...". A failed control prints the controller's reason on stderr
// ("quillmar-sc: start NAME FAILED: <reason>") and the state as it is then.
//
// Exit status:
//   0  done (the control took effect, or the query was answered)
//   1  the control failed (already running, not started, refused, timed out,
//      unreadable registration...): the reason is on stderr
//   2  bad usage (unknown verb or option, missing or extra arguments, a name
//      that cannot be a service name)
//   5  no such service is installed
// The Windows error numbers (1060 not installed, 1062 not started, 1056
// already running) cannot be exit statuses here: a process passes on only the
// low 8 bits, so 1060 would arrive as 36. The codes follow the init-script
// convention instead (1 failed, 2 bad usage, 5 not installed), which scripts on
// this platform already know.

#include "platform/root/MachineRoot.h"
#include "platform/service/Registration.h"
#include "platform/service/ServiceController.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <array>

namespace {

enum ExitCode { kDone = 0, kControlFailed = 1, kBadUsage = 2, kNotInstalled = 5 };

constexpr char kExitCodes[] =
    "Exit status:\n"
    "  0  done\n"
    "  1  the control failed (the reason is on stderr)\n"
    "  2  bad usage\n"
    "  5  no such service is installed\n";

struct Verb {
  const char* name;
  bool (platform::ServiceController::*control)(QString*);  // null: query only
};

constexpr std::array<Verb, 5> kVerbs{{
    {"start", &platform::ServiceController::Start},
    {"stop", &platform::ServiceController::Stop},
    {"pause", &platform::ServiceController::Pause},
    {"continue", &platform::ServiceController::Continue},
    {"query", nullptr},
}};

const Verb* FindVerb(const QString& name) {
  for (const Verb& verb : kVerbs)
    if (name == QLatin1String(verb.name)) return &verb;
  return nullptr;
}

int Usage(const QCommandLineParser& parser, const QString& problem) {
  QTextStream err(stderr);
  err << "quillmar-sc: " << problem << "\n\n" << parser.helpText() << "\n" << kExitCodes;
  return kBadUsage;
}

// PID is 0 for a stopped service; a dead process is named on its own line, so
// that nobody takes its recycled pid for the service's.
void PrintState(const platform::ServiceController& controller) {
  const platform::ServiceState state = controller.QueryState();
  const bool stopped = state == platform::ServiceState::Stopped;
  QTextStream out(stdout);
  out << "SERVICE_NAME: " << controller.Name() << "\n"
      << "STATE: " << int(state) << ' ' << platform::ServiceStateText(state) << "\n"
      << "PID: " << (stopped ? 0 : controller.ProcessId()) << "\n";
  if (stopped && controller.DiedUnexpectedly())
    out << "DIED: The service " << controller.Name() << " ended without a clean stop (process "
        << controller.ProcessId() << ").\n";
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Starts, stops, pauses, continues or queries an installed service."));
  const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                      QStringLiteral("Show this help and the exit statuses."));
  const QCommandLineOption rootOption(QStringLiteral("root"),
                                      QStringLiteral("Machine root (default $QUILLMAR_ROOT, else "
                                                     "$XDG_DATA_HOME/brakmont)."),
                                      QStringLiteral("DIR"));
  parser.addOptions({helpOption, rootOption});
  parser.addPositionalArgument(QStringLiteral("verb"), QStringLiteral("start, stop, pause, continue or query."));
  parser.addPositionalArgument(QStringLiteral("name"), QStringLiteral("The service's name."));

  if (!parser.parse(app.arguments())) return Usage(parser, parser.errorText());
  if (parser.isSet(helpOption)) {
    QTextStream(stdout) << parser.helpText() << "\n" << kExitCodes;
    return kDone;
  }
  const QStringList words = parser.positionalArguments();
  if (words.size() != 2) return Usage(parser, QStringLiteral("give a verb and a service name"));
  const Verb* verb = FindVerb(words[0]);
  if (!verb) return Usage(parser, QStringLiteral("unknown verb \"%1\"").arg(words[0]));
  const QString& name = words[1];
  if (const QString nameError = platform::CheckServiceName(name); !nameError.isEmpty())
    return Usage(parser, nameError);
  const QString root = parser.isSet(rootOption) ? parser.value(rootOption) : platform::MachineRoot();

  QTextStream err(stderr);
  QString error;
  std::optional<platform::ServiceController> controller = platform::ServiceController::Open(name, root, &error);
  if (!controller) {
    err << "quillmar-sc: " << error << Qt::endl;
    // Open fails alike for a missing and an unreadable registration; only the
    // first is "not installed".
    return QFile::exists(platform::RegistrationPath(root, name)) ? kControlFailed : kNotInstalled;
  }
  if (verb->control && !((*controller).*(verb->control))(&error)) {
    err << "quillmar-sc: " << verb->name << ' ' << name << " FAILED: " << error << Qt::endl;
    PrintState(*controller);
    return kControlFailed;
  }
  PrintState(*controller);
  return kDone;
}
