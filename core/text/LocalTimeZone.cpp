#include "core/text/LocalTimeZone.h"

#include <cstdlib>
#include <ctime>

namespace core {

void PinLocalTimeZone() {
  if (std::getenv("TZ")) return;
  ::setenv("TZ", ":/etc/localtime", 0);
  ::tzset();
}

}  // namespace core
