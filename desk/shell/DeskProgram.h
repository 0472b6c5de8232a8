#pragma once

#include <QStringList>

#include <functional>

#include "desk/shell/MessageLogForm.h"
#include "desk/shell/TQuillmarInterfaceMainForm.h"

namespace desk {

// The windows made at start, in the order they were made.
struct DeskForms {
  TQuillmarInterfaceMainForm* main = nullptr;
  QList<QWidget*> all;  // the main window first
  MessageLogForm* input = nullptr;  // the received messages
  MessageLogForm* sys = nullptr;    // the system messages
};

// The name of the desk's single-instance guard.
inline constexpr char kInstanceName[] = "OneOnly";

// The desk from its guard to its end: a second desk on the machine root is
// told so and ends with 1 before any window exists; otherwise the windows
// are made in their order, the main window is shown and `loop` runs (the
// event loop in the program, a test's steps in tests). A failure at start is
// told to the operator and ends with 2; the loop's result otherwise.
int RunOperatorDesk(DeskEnvironment environment, const std::function<int(DeskForms&)>& loop);

}  // namespace desk
