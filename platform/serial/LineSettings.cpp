#include "platform/serial/LineSettings.h"

namespace platform {
namespace {

speed_t standardSpeed(int baud) {
  switch (baud) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return B0;
  }
}

tcflag_t dataBitsFlag(int bits) {
  switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
  }
}

}  // namespace

bool ApplyLineSettings(const SerialSettings& settings, termios& tio) {
  ::cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
  tio.c_cflag |= dataBitsFlag(settings.dataBits);
  // Termios has no 1.5 stop bits; a UART sends 1.5 for 5 data bits when
  // asked for 2, which is what the setting means there.
  if (settings.stopBits != StopBits::One) tio.c_cflag |= CSTOPB;
  switch (settings.parity) {
    case Parity::None: break;
    case Parity::Odd: tio.c_cflag |= PARENB | PARODD; break;
    case Parity::Even: tio.c_cflag |= PARENB; break;
    case Parity::Mark: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case Parity::Space: tio.c_cflag |= PARENB | CMSPAR; break;
  }
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  if (settings.flowControl == FlowControl::Hardware) tio.c_cflag |= CRTSCTS;
  if (settings.flowControl == FlowControl::Software) tio.c_iflag |= IXON | IXOFF;
  // VMIN 1: a read of a live port without data gives EAGAIN, so 0 means hang-up.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  // B0 would mean "hang up" (DTR off): a rate without a constant gets a
  // placeholder here and its real value afterwards.
  const speed_t speed = standardSpeed(settings.baudRate);
  ::cfsetispeed(&tio, speed == B0 ? B38400 : speed);
  ::cfsetospeed(&tio, speed == B0 ? B38400 : speed);
  return speed != B0;
}

}  // namespace platform
