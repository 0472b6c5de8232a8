#include "SimPty.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace modemsim {

SimPty::~SimPty() { destroy(); }

bool SimPty::create(const QString& linkPath, QString* error) {
  destroy();
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  char name[128] = {};
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name, sizeof name) != 0) {
    *error = QStringLiteral("cannot create a pseudo-terminal: ") + QString::fromLocal8Bit(std::strerror(errno));
    destroy();
    return false;
  }
  slavePath_ = QString::fromLocal8Bit(name);
  // Raw from the start: nothing the modem sends is echoed back by the line
  // discipline before the port under test opens the slave.
  termios tio{};
  ::tcgetattr(master_, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(master_, TCSANOW, &tio);
  slaveHold_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);

  QDir().mkpath(QFileInfo(linkPath).absolutePath());
  QFile::remove(linkPath);
  if (!QFile::link(slavePath_, linkPath)) {
    *error = QStringLiteral("cannot link %1 to %2").arg(linkPath, slavePath_);
    destroy();
    return false;
  }
  linkPath_ = linkPath;
  return true;
}

void SimPty::destroy() {
  if (!linkPath_.isEmpty()) QFile::remove(linkPath_);
  linkPath_.clear();
  if (slaveHold_ >= 0) ::close(slaveHold_);
  if (master_ >= 0) ::close(master_);
  slaveHold_ = master_ = -1;
  slavePath_.clear();
}

}  // namespace modemsim
