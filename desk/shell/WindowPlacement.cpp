#include "WindowPlacement.h"

#include "core/config/CoreSettings.h"
#include "platform/registry/Registry.h"

namespace desk {

QString WindowPositionKeyPath(const QString& formClass) {
  return core::ConfigKeyPath() + QStringLiteral("\\window position\\") + formClass;
}

std::optional<WindowPlacement> LoadWindowPlacement(platform::Registry& registry, const QString& formClass) {
  registry.CloseKey();
  try {
    if (!registry.OpenKeyReadOnly(WindowPositionKeyPath(formClass))) return std::nullopt;
    WindowPlacement p;
    p.geometry = QRect(registry.ReadInteger(QStringLiteral("Left")), registry.ReadInteger(QStringLiteral("Top")),
                       registry.ReadInteger(QStringLiteral("Width")), registry.ReadInteger(QStringLiteral("Height")));
    p.state = registry.ReadInteger(QStringLiteral("State"));
    p.visible = registry.ReadString(QStringLiteral("Visible")).toInt() != 0;
    registry.CloseKey();
    if (p.geometry.width() <= 0 || p.geometry.height() <= 0) return std::nullopt;
    return p;
  } catch (const platform::RegistryError&) {
    registry.CloseKey();
    return std::nullopt;
  }
}

void SaveWindowPlacement(platform::Registry& registry, const QString& formClass, const WindowPlacement& p) {
  registry.CloseKey();
  if (!registry.OpenKey(WindowPositionKeyPath(formClass), true))
    throw platform::RegistryError(platform::RegistryError::Kind::NoKey,
                                  QStringLiteral("cannot create %1").arg(WindowPositionKeyPath(formClass)));
  registry.WriteInteger(QStringLiteral("Left"), p.geometry.left());
  registry.WriteInteger(QStringLiteral("Top"), p.geometry.top());
  registry.WriteInteger(QStringLiteral("Width"), p.geometry.width());
  registry.WriteInteger(QStringLiteral("Height"), p.geometry.height());
  registry.WriteInteger(QStringLiteral("State"), p.state);
  registry.WriteString(QStringLiteral("Visible"), p.visible ? QStringLiteral("1") : QStringLiteral("0"));
  registry.CloseKey();
}

bool StoredVisible(platform::Registry& registry, const QString& formClass) {
  registry.CloseKey();
  try {
    if (!registry.OpenKeyReadOnly(WindowPositionKeyPath(formClass))) return false;
    const bool visible = registry.ValueExists(QStringLiteral("Visible")) &&
                         registry.ReadString(QStringLiteral("Visible")).toInt() != 0;
    registry.CloseKey();
    return visible;
  } catch (const platform::RegistryError&) {
    registry.CloseKey();
    return false;
  }
}

}  // namespace desk
