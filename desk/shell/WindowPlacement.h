#pragma once

#include <QRect>
#include <QString>

#include <optional>

namespace platform {
class Registry;
}

namespace desk {

// Where a window of the desk was and whether it was still open when the
// desk ended: one subkey per window class under CONFIG\window position,
// with Left, Top, Width, Height and State (0 normal, 1 minimised,
// 2 maximised) as integers and Visible as the text "1" or "0".
struct WindowPlacement {
  QRect geometry;
  int state = 0;
  bool visible = false;
  bool operator==(const WindowPlacement&) const = default;
};

QString WindowPositionKeyPath(const QString& formClass);

// Nothing when the window has no complete placement stored. Never throws: a
// broken value is as good as none.
std::optional<WindowPlacement> LoadWindowPlacement(platform::Registry& registry, const QString& formClass);
// Throws platform::RegistryError.
void SaveWindowPlacement(platform::Registry& registry, const QString& formClass, const WindowPlacement& placement);

// The Visible value alone: the windows that come back visible read it at start.
bool StoredVisible(platform::Registry& registry, const QString& formClass);

}  // namespace desk
