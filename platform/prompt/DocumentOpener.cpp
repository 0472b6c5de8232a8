#include "DocumentOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace platform {

bool DesktopDocumentOpener::Open(const QString& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace platform
