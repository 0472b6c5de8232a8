#pragma once

#include <QString>

namespace modemsim {

// The modem's side of a pseudo-terminal, its slave linked as
// <root>/dev/COMN. The simulator keeps a slave descriptor of its own open so
// that the master never sees a hang-up while the port under test reopens.
class SimPty {
 public:
  SimPty() = default;
  ~SimPty();
  SimPty(const SimPty&) = delete;
  SimPty& operator=(const SimPty&) = delete;

  // Creates the pty (raw, non-blocking) and the link; replaces a stale link.
  bool create(const QString& linkPath, QString* error);
  // Closes both descriptors and removes the link: the device is unplugged.
  void destroy();

  int master() const { return master_; }
  QString slavePath() const { return slavePath_; }
  QString linkPath() const { return linkPath_; }

 private:
  int master_ = -1;
  int slaveHold_ = -1;
  QString slavePath_;
  QString linkPath_;
};

}  // namespace modemsim
