// OperatorDesk: the operators' workstation.
//
//   OperatorDesk [--root DIR]   machine root (default $QUILLMAR_ROOT, else
//                               $XDG_DATA_HOME/brakmont)
//
// With QUILLMAR_DESK_SHOT=FILE.png the main window is saved to that file
// every QUILLMAR_DESK_SHOT_MS milliseconds (default 5000).
//
// Exit status: 0 after a normal end, 1 when another desk runs on the same
// machine root, 2 when the desk could not start.

#include <QApplication>
#include <QCommandLineParser>

#include <sys/resource.h>

#include "desk/app/OperatorDeskProgram.h"
#include "desk/shell/DeskTexts.h"
#include "platform/prompt/DialogPrompter.h"
#include "platform/prompt/DocumentOpener.h"

int main(int argc, char** argv) {
  // A higher priority where the process may take it; without the right the
  // desk runs at the normal one.
  ::setpriority(PRIO_PROCESS, 0, -5);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("OperatorDesk"));
  // The main window's close ends the program, whatever other window is open.
  QApplication::setQuitOnLastWindowClosed(false);

  QCommandLineParser parser;
  parser.setApplicationDescription(desk::texts::kApplicationTitle.toString());
  parser.addHelpOption();
  const QCommandLineOption rootOption(QStringLiteral("root"), QStringLiteral("Machine root."), QStringLiteral("DIR"));
  parser.addOption(rootOption);
  parser.process(app);
  if (parser.isSet(rootOption)) qputenv("QUILLMAR_ROOT", parser.value(rootOption).toLocal8Bit());

  platform::DialogPrompter prompter;
  desk::QtTimeBase timeBase;
  platform::DesktopDocumentOpener documents;
  desk::DeskEnvironment environment;
  environment.prompter = &prompter;
  environment.timeBase = &timeBase;
  environment.documents = &documents;
  return desk::RunComposedDesk(std::move(environment), {}, [&](desk::DeskForms& forms) {
    prompter.SetParent(forms.main);
    QObject::connect(forms.main, &desk::TQuillmarInterfaceMainForm::closed, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    // A picture of the main window for whoever shows the desk (the
    // screenshot tool), refreshed while the desk runs.
    const QString shot = qEnvironmentVariable("QUILLMAR_DESK_SHOT");
    if (!shot.isEmpty()) {
      bool ok = false;
      const int every = qEnvironmentVariableIntValue("QUILLMAR_DESK_SHOT_MS", &ok);
      desk::ScheduleWindowShot(forms.main, shot, ok && every > 0 ? every : 5000, true);
    }
    return app.exec();
  });
}
