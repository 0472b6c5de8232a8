#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <variant>

#include "core/channels/ChannelState.h"

namespace platform {
class Registry;
}

namespace core {

// How a channel value is stored and what its member keeps of it.
enum class ChannelValueKind {
  Switch,   // integer; any non-zero value is kept as 1
  Code,     // integer; its low byte is kept
  Text,     // string; a missing one reads as empty
  Boolean,  // integer read as a boolean (non-zero = 1)
};

struct ChannelValue {
  const char* name;
  ChannelValueKind kind;
  std::variant<std::uint8_t ModemSetting::*, QString ModemSetting::*> member;
};

// The channel values in the order in which the channel is opened with them.
// (The panel also writes D211, which the service never reads.)
extern const std::array<ChannelValue, 14> kChannelValues;

// Reads the channel values from the registry's current key into `setting`,
// in kChannelValues' order. A missing integer or boolean, or any value of
// another type than its own, throws platform::RegistryError and leaves the
// values after it untouched.
void ReadChannelValues(platform::Registry& registry, ModemSetting& setting);

}  // namespace core
