// service-demo: a service whose events log what they do (syslog and stdout).
//
//   service-demo [--name N] [--root DIR] [--wait-hint MS] [--start-delay MS]
//                [--control-delay MS] [--execute] [--never-running]
//                [--crash-on-start] [--crash-after-start]
//
// Run from a terminal it stays in the foreground until Ctrl-C. The odd
// options make it misbehave the ways a controller has to cope with.

#include "platform/service/Service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <sys/resource.h>
#include <thread>

namespace {

void Say(platform::Service& service, const QString& text) {
  service.LogMessage(text);
  QTextStream out(stdout);
  out << service.Name() << ": " << text << Qt::endl;
}

// Sleeps `ms`, in steps, giving up early once the thread is asked to end.
void Delay(platform::Service& service, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until && !service.Thread()->Terminated())
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

[[noreturn]] void Crash() {
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);  // a test crash needs no core file
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("A service that logs what its events do."));
  parser.addHelpOption();
  const QCommandLineOption nameOption(QStringLiteral("name"), QStringLiteral("Service name."), QStringLiteral("N"),
                                      QStringLiteral("ServiceDemo"));
  const QCommandLineOption rootOption(QStringLiteral("root"), QStringLiteral("Machine root."), QStringLiteral("DIR"));
  const QCommandLineOption hintOption(QStringLiteral("wait-hint"), QStringLiteral("Wait hint (ms)."),
                                      QStringLiteral("MS"), QStringLiteral("3000"));
  const QCommandLineOption startDelayOption(QStringLiteral("start-delay"), QStringLiteral("Start takes MS."),
                                            QStringLiteral("MS"), QStringLiteral("0"));
  const QCommandLineOption controlDelayOption(QStringLiteral("control-delay"),
                                              QStringLiteral("Stop, Pause and Continue take MS."),
                                              QStringLiteral("MS"), QStringLiteral("0"));
  const QCommandLineOption executeOption(QStringLiteral("execute"),
                                         QStringLiteral("Bind an Execute event that runs the request loop."));
  const QCommandLineOption neverRunningOption(QStringLiteral("never-running"),
                                              QStringLiteral("Start returns only when stopped."));
  const QCommandLineOption crashOnStartOption(QStringLiteral("crash-on-start"), QStringLiteral("Abort in Start."));
  const QCommandLineOption crashAfterStartOption(QStringLiteral("crash-after-start"),
                                                 QStringLiteral("Abort shortly after running."));
  parser.addOptions({nameOption, rootOption, hintOption, startDelayOption, controlDelayOption, executeOption,
                     neverRunningOption, crashOnStartOption, crashAfterStartOption});
  parser.process(app);

  platform::Service service(parser.value(nameOption), parser.value(rootOption));
  service.SetDisplayName(QStringLiteral("Demo service %1").arg(service.Name()));
  service.SetWaitHint(parser.value(hintOption).toInt());
  const int startDelay = parser.value(startDelayOption).toInt();
  const int controlDelay = parser.value(controlDelayOption).toInt();
  const bool neverRunning = parser.isSet(neverRunningOption);
  const bool crashOnStart = parser.isSet(crashOnStartOption);
  const bool crashAfterStart = parser.isSet(crashAfterStartOption);

  service.OnStart = [=](platform::Service& s, bool& started) {
    Say(s, QStringLiteral("starting"));
    if (crashOnStart) Crash();
    if (neverRunning) {
      while (!s.Thread()->Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      Say(s, QStringLiteral("start given up"));
      started = false;
      return;
    }
    Delay(s, startDelay);
    if (crashAfterStart)
      QMetaObject::invokeMethod(qApp, [] { QTimer::singleShot(300, [] { Crash(); }); });
    Say(s, QStringLiteral("started"));
    started = true;
  };
  service.OnStop = [=](platform::Service& s, bool& stopped) {
    Say(s, QStringLiteral("stopping"));
    std::this_thread::sleep_for(std::chrono::milliseconds(controlDelay));
    Say(s, QStringLiteral("stopped"));
    stopped = true;
  };
  service.OnPause = [=](platform::Service& s, bool& paused) {
    Say(s, QStringLiteral("pausing"));
    std::this_thread::sleep_for(std::chrono::milliseconds(controlDelay));
    Say(s, QStringLiteral("paused"));
    paused = true;
  };
  service.OnContinue = [=](platform::Service& s, bool& continued) {
    Say(s, QStringLiteral("continuing"));
    std::this_thread::sleep_for(std::chrono::milliseconds(controlDelay));
    Say(s, QStringLiteral("continued"));
    continued = true;
  };
  if (parser.isSet(executeOption)) {
    service.OnExecute = [](platform::Service& s) {
      Say(s, QStringLiteral("executing"));
      while (!s.Thread()->Terminated()) s.Thread()->ProcessRequests(true);
      Say(s, QStringLiteral("execute done"));
    };
  }
  return service.Run();
}
