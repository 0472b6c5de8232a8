#pragma once

#include <QString>

namespace platform {

// Opens a document with the desktop's viewer for its type, as a shell's
// "open" verb does; the program does not wait for the viewer.
class DocumentOpener {
 public:
  virtual ~DocumentOpener() = default;
  // False when no viewer took it.
  virtual bool Open(const QString& path) = 0;
};

// Through QDesktopServices (xdg-open on Linux desktops).
class DesktopDocumentOpener final : public DocumentOpener {
 public:
  bool Open(const QString& path) override;
};

}  // namespace platform
