#include "core/channels/WaitTimeBase.h"

#include <thread>

namespace core {

void WaitTimeBase::Sleep(std::chrono::milliseconds nominal) const { std::this_thread::sleep_for(Length(nominal)); }

std::chrono::microseconds ScaledTimeBase::Length(std::chrono::milliseconds nominal) const {
  return std::chrono::duration_cast<std::chrono::microseconds>(nominal) / divisor_;
}

}  // namespace core
