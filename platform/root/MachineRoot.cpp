#include "MachineRoot.h"

#include <QDir>

namespace platform {

QString MachineRoot() {
  const QString explicitRoot = qEnvironmentVariable("QUILLMAR_ROOT");
  if (!explicitRoot.isEmpty()) return QDir::cleanPath(explicitRoot);
  QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
  if (dataHome.isEmpty()) dataHome = QDir::homePath() + "/.local/share";
  return QDir::cleanPath(dataHome + "/brakmont");
}

QString MachinePath(const QString& relative) { return MachineRoot() + "/" + relative; }

}  // namespace platform
