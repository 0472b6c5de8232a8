#include "desk/shell/LayerTypes.h"

namespace desk {

const std::array<LayerType, 23> kLayerTypes{{
    {"0050", u" страны", 5, 13495537, 0, 0},
    {"0070", u" столицы", 1, 8421631, 5, 1},
    {"0090", u" магистрали Европы", 3, 4210816, 0, 2},
    {"0150", u" области", 5, 12708334, 0, 0},
    {"0180", u" насаждения области", 5, 3315747, 0, 0},
    {"0200", u" населённые пункты области", 5, 12632256, 0, 0},
    {"0240", u" реки", 5, 13495537, 0, 0},
    {"0250", u" водоёмы области", 5, 16711680, 0, 0},
    {"0400", u" границы области", 3, 255, 0, 2},
    {"0500", u" районы города", 5, 13495537, 0, 0},
    {"0540", u" жилые кварталы города", 5, 6917027, 0, 0},
    {"0550", u" промышленная зона города", 5, 13123713, 0, 0},
    {"0590", u" насаждения города", 5, 3315747, 0, 0},
    {"0600", u" парки города", 5, 1888338, 0, 0},
    {"0610", u" кладбища города", 5, 4351271, 1, 0},
    {"0650", u" водоёмы города", 5, 16711680, 0, 0},
    {"0670", u" мосты города", 5, 16512, 0, 0},
    {"0800", u" улицы города", 5, 0, 0, 0},
    {"0850", u" границы районов города", 5, 13495537, 0, 0},
    {"0860", u" граница города", 5, 255, 0, 0},
    {"0900", u" дороги с твёрдым покрытием", 3, 4210816, 0, 1},
    {"0920", u" железные дороги", 3, 0, 0, 2},
    {"0950", u" магистрали", 3, 4210816, 0, 2},
}};

QString LayerCode(const QString& fileName) { return fileName.mid(10, 4); }

std::optional<int> LayerCodeValue(const QString& code) {
  if (code.isEmpty()) return std::nullopt;
  for (QChar c : code)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  return code.toInt();
}

ScaleGroup ScaleGroupOf(const QString& code) {
  const std::optional<int> v = LayerCodeValue(code);
  if (!v) return ScaleGroup::None;
  if (*v >= 500 && *v <= 899 && *v != 800) return ScaleGroup::City;
  if (*v == 200 || *v == 900) return ScaleGroup::Region;
  return ScaleGroup::None;
}

const LayerType* FindLayerType(const QString& code) {
  for (const LayerType& t : kLayerTypes)
    if (code == QLatin1String(t.code)) return &t;
  return nullptr;
}

QString DefaultLayerAttributes(const QString& code) {
  const LayerType* t = FindLayerType(code);
  if (!t) return {};
  return QStringLiteral("%1,%2,%3,%4,%5")
      .arg(QLatin1String(t->code))
      .arg(t->shapeType)
      .arg(t->color)
      .arg(t->first)
      .arg(t->second);
}

}  // namespace desk
