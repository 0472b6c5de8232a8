#pragma once

namespace core {

// With TZ unset, the C library looks at /etc/localtime again on every
// conversion to local time, which every row stamp and every "now" makes:
// a file system lookup each time. Naming that file in TZ makes it read once.
// Call at the start of main, before any thread runs; a TZ already set is
// kept. A change of the machine's zone is then seen at the next start.
void PinLocalTimeZone();

}  // namespace core
