#pragma once

// Sets an arbitrary line speed with the Linux termios2 interface (BOTHER),
// kept apart because <asm/termbits.h> clashes with <termios.h>.
// Returns 0 or an errno value.
int SetArbitrarySpeed(int fd, int baudRate);
