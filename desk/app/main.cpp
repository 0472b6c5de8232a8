// OperatorDesk: the operators' workstation.
//
//   OperatorDesk [--root DIR]   machine root (default $QUILLMAR_ROOT, else
//                               $XDG_DATA_HOME/brakmont)
//
// Exit status: 0 after a normal end, 1 when another desk runs on the same
// machine root, 2 when the desk could not start.

#include <QApplication>
#include <QCommandLineParser>

#include <sys/resource.h>

#include "desk/processing/data/TProcessData.h"
#include "desk/processing/dispatch/MessageDispatch.h"
#include "desk/processing/tracks/GpsTrackHandlers.h"
#include "desk/shell/DeskProgram.h"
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
  // The processing starts from the main window's connect timer, after the
  // windows are made; its new rows go to the dispatch, which outlives it.
  // The GPS groups go on to the tracks on the map, which outlive the dispatch.
  desk::DeskForms* made = nullptr;
  std::unique_ptr<desk::GpsTrackHandlers> tracks;
  std::unique_ptr<desk::MessageDispatch> dispatch;
  environment.processing = [&](desk::DeskHost& host) -> std::unique_ptr<desk::DeskProcessing> {
    desk::ProcessingOptions options;
    if (made && made->input && made->sys) {
      if (!tracks) tracks = std::make_unique<desk::GpsTrackHandlers>(host, timeBase);
      if (!dispatch) dispatch = std::make_unique<desk::MessageDispatch>(host, *made->input, *made->sys, tracks.get());
      options.dispatch = dispatch.get();
    }
    return std::make_unique<desk::TProcessData>(host, std::move(options));
  };
  return desk::RunOperatorDesk(std::move(environment), [&](desk::DeskForms& forms) {
    made = &forms;
    prompter.SetParent(forms.main);
    QObject::connect(forms.main, &desk::TQuillmarInterfaceMainForm::closed, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    return app.exec();
  });
}
