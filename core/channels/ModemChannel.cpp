#include "core/channels/ModemChannel.h"

#include <QTimer>

#include "core/channels/ModemThreads.h"

namespace core {

ModemChannel::ModemChannel() = default;
ModemChannel::~ModemChannel() = default;

bool ModemChannel::IsOpen() const {
  std::lock_guard lock(portMutex_);
  return FComPort != nullptr;
}

std::shared_ptr<platform::SerialPort> ModemChannel::Port() const {
  std::lock_guard lock(portMutex_);
  return FComPort;
}

ModemSetting ModemChannel::modem_setting() const {
  std::lock_guard lock(settingMutex_);
  return setting_;
}

void ModemChannel::SetModemSetting(const ModemSetting& setting) {
  std::lock_guard lock(settingMutex_);
  setting_ = setting;
}

}  // namespace core
