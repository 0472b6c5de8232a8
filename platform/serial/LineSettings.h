#pragma once

#include "platform/serial/SerialSettings.h"

#include <termios.h>

namespace platform {

// Turns `tio` into a raw line with the given settings. Returns false when the
// rate has no termios constant: the speeds then hold a placeholder and the
// caller sets the rate through the arbitrary-speed interface after tcsetattr.
bool ApplyLineSettings(const SerialSettings& settings, termios& tio);

}  // namespace platform
