#pragma once

#include "ServiceState.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// The control socket's wire protocol: one line a request, one line an answer,
// ASCII, '\n' terminated.
//   request:  INTERROGATE | STOP | PAUSE | CONTINUE
//   answer:   OK <state> <wait hint ms>      e.g. "OK pause-pending 5000"
//             ERROR <text>                   e.g. "ERROR Access is denied."
// An accepted control is answered at once with the pending state it caused;
// the controller then interrogates until the state settles.

enum class Control { Interrogate, Stop, Pause, Continue };

inline constexpr int kMaxLineLength = 512;

QByteArray FormatControl(Control control);
// The line without its '\n' (a trailing '\r' is allowed).
std::optional<Control> ParseControl(QByteArrayView line);

struct ControlAnswer {
  bool ok = false;
  ServiceState state = ServiceState::Stopped;  // when ok
  int waitHintMs = 0;                          // when ok
  QString error;                               // when not ok
};

QByteArray FormatAnswer(const ControlAnswer& answer);
std::optional<ControlAnswer> ParseAnswer(QByteArrayView line);

}  // namespace platform
