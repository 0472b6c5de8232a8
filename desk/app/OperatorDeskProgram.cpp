#include "desk/app/OperatorDeskProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "desk/processing/dispatch/MessageDispatch.h"
#include "desk/processing/tracks/GpsTrackHandlers.h"
#include "desk/shell/TQuillmarInterfaceMainForm.h"

namespace desk {

int RunComposedDesk(DeskEnvironment environment, ProcessingOptions options,
                    const std::function<int(DeskForms&)>& loop) {
  // The processing starts from the main window's connect timer, after the
  // windows are made; its new rows go to the dispatch, which outlives it.
  // The GPS groups go on to the tracks on the map, which outlive the dispatch.
  DeskForms* made = nullptr;
  TimeBase* timeBase = environment.timeBase;
  std::unique_ptr<GpsTrackHandlers> tracks;
  std::unique_ptr<MessageDispatch> dispatch;
  environment.processing = [&made, &tracks, &dispatch, timeBase,
                            options](DeskHost& host) -> std::unique_ptr<DeskProcessing> {
    ProcessingOptions own = options;
    if (made && made->input && made->sys) {
      if (!tracks) tracks = std::make_unique<GpsTrackHandlers>(host, *timeBase);
      if (!dispatch) dispatch = std::make_unique<MessageDispatch>(host, *made->input, *made->sys, tracks.get());
      own.dispatch = dispatch.get();
    }
    return std::make_unique<TProcessData>(host, std::move(own));
  };
  return RunOperatorDesk(std::move(environment), [&](DeskForms& forms) {
    made = &forms;
    // The abonent window centres on an abonent's points also before the
    // processing runs.
    if (!tracks) tracks = std::make_unique<GpsTrackHandlers>(*forms.main, *timeBase);
    forms.main->SetAbonentCentring([t = tracks.get()](const QString& phone) { t->CentreOnAbonent(phone); });
    return loop(forms);
  });
}

void ScheduleWindowShot(QWidget* window, const QString& fileName, int delayMs, bool repeat) {
  auto* timer = new QTimer(window);
  timer->setSingleShot(!repeat);
  QPointer<QWidget> target(window);
  QObject::connect(timer, &QTimer::timeout, window, [target, fileName] {
    if (!target) return;
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    const QString part = fileName + QStringLiteral(".part");
    if (target->grab().save(part, "PNG")) {
      QFile::remove(fileName);
      QFile::rename(part, fileName);
    }
  });
  timer->start(delayMs);
}

}  // namespace desk
