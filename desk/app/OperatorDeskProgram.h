#pragma once

// OperatorDesk as the program composes it: the shell's windows, the
// processing thread, the dispatch of its new rows to the windows and the
// tracks of the GPS groups on the map. The
// program's entry and the end-to-end checks run the desk through this one
// function, so what the checks see is what the program does.

#include <QString>

#include <functional>

#include "desk/processing/data/TProcessData.h"
#include "desk/shell/DeskProgram.h"

class QWidget;

namespace desk {

// `environment` as the entry fills it (prompter, time base, documents,
// machine root); its processing is set here. `options` are the processing's
// own (the dispatch is set here); `loop` runs once the windows are shown.
int RunComposedDesk(DeskEnvironment environment, ProcessingOptions options,
                    const std::function<int(DeskForms&)>& loop);

// Saves a picture of `window` as it is drawn to `fileName` (PNG) after
// `delayMs`, and again every `delayMs` after that when `repeat` is set, so a
// caller watching the file always finds a whole recent picture. Written to a
// temporary name first and renamed.
void ScheduleWindowShot(QWidget* window, const QString& fileName, int delayMs, bool repeat);

}  // namespace desk
