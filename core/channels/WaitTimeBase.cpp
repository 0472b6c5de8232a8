#include "core/channels/WaitTimeBase.h"

#include <thread>

namespace core {

void WaitTimeBase::Sleep(std::chrono::milliseconds nominal) const { std::this_thread::sleep_for(nominal); }

void ScaledTimeBase::Sleep(std::chrono::milliseconds nominal) const {
  std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(nominal) / divisor_);
}

}  // namespace core
