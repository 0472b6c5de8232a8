#include "desk/shell/MapStyleEditor.h"

#include <QFileInfo>

#include <algorithm>

#include "desk/shell/BaseMap.h"
#include "desk/shell/LayerTypes.h"
#include "desk/shell/PaletteFile.h"

namespace desk {

namespace map = platform::map;

namespace {

std::optional<int> ComboCodeValue(const QString& comboText) { return LayerCodeValue(comboText.left(4)); }

QString CodeAt(const map::MapModel& m, int position) {
  const map::Shapefile* sf = m.GetObject(m.LayerHandle(position));
  return sf ? LayerCode(QFileInfo(sf->Filename()).fileName()) : QString();
}

int TypeOf(const map::MapModel& m, int handle) {
  const map::Shapefile* sf = m.GetObject(handle);
  return sf ? map::baseShapeType(sf->ShapefileType()) : 0;
}

bool Styled(int type) {
  return type == map::ShapePoint || type == map::ShapeMultiPoint || type == map::ShapePolyline ||
         type == map::ShapePolygon;
}

QString WithExtension(const QString& path) {
  return QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".pl") : path;
}

}  // namespace

std::optional<StyleChoices> StyleChoicesOf(const LayerInfo& info) {
  StyleChoices c;
  switch (info.ShapeType) {
    case map::ShapePoint:
    case map::ShapeMultiPoint:
      c = {QStringLiteral("Цвет точки"), QStringLiteral("Тип точки"), QStringLiteral("Размер точки"),
           {QStringLiteral("квадрат"), QStringLiteral("круг"), QStringLiteral("ромб"),
            QStringLiteral("треугольник вверх"), QStringLiteral("треугольник вниз"),
            QStringLiteral("треугольник влево"), QStringLiteral("треугольник вправо"), QStringLiteral("точка")},
           1, 100, info.PointType, info.PointSize};
      break;
    case map::ShapePolyline:
      c = {QStringLiteral("Цвет линии"), QStringLiteral("Тип линии"), QStringLiteral("Толщина линии"),
           {QStringLiteral("сплошная"), QStringLiteral("точки"), QStringLiteral("отрезки"), QStringLiteral("пунктир")},
           1, 100, info.LineStipple, info.LineWidth};
      break;
    case map::ShapePolygon:
      c = {QStringLiteral("Цвет слоя"), QStringLiteral("Заполнение слоя"), QStringLiteral("Прозрачность слоя"),
           {QStringLiteral("нет заполнения"), QStringLiteral("вертикальные линии"),
            QStringLiteral("горизонтальные линии"), QStringLiteral("диагональные вправо"),
            QStringLiteral("диагональные влево")},
           0, 100, info.FillStipple, info.FillTransparency};
      break;
    default:
      return std::nullopt;
  }
  return c;
}

MapStyleEditor::MapStyleEditor(BaseMap& base) : base_(base), map_(base.Map()) {}

std::optional<int> MapStyleEditor::FindLayer(const QString& comboText) const {
  const std::optional<int> want = ComboCodeValue(comboText);
  if (!want) return std::nullopt;
  for (int i = 0; i < std::min(base_.Count(), map_.NumLayers()); ++i)
    if (LayerCodeValue(CodeAt(map_, i)) == want) return i;
  return std::nullopt;
}

LayerInfo MapStyleEditor::ReadLayerInfo(int position) {
  LayerInfo info;
  info.LayerIndex = position;
  info.LayerHandle = map_.LayerHandle(position);
  info.Code = CodeAt(map_, position);
  info.ShapeType = TypeOf(map_, info.LayerHandle);
  const std::optional<map::LayerStyle> s = map_.GetLayerStyle(info.LayerHandle);
  if (s) {
    switch (info.ShapeType) {
      case map::ShapePoint:
      case map::ShapeMultiPoint:
        info.Color = s->point.color;
        info.PointSize = int(s->point.size);
        info.PointType = s->point.type;
        break;
      case map::ShapePolyline:
        info.Color = s->lineColor;
        info.LineStipple = s->lineStipple;
        info.LineWidth = int(s->lineWidth);
        break;
      case map::ShapePolygon:
        info.Color = s->fillColor;
        info.FillStipple = s->fillStipple;
        info.FillTransparency = int(s->fillTransparency);
        break;
      default:
        break;
    }
  }
  info.LabelsVisible = map_.LayerLabelsVisible(info.LayerHandle);
  info.Visible = map_.LayerVisible(info.LayerHandle);
  layer_info_ = info;
  return info;
}

template <typename F>
void MapStyleEditor::ForEachMatch(const QString& comboText, F&& change) {
  const std::optional<int> want = ComboCodeValue(comboText);
  if (!want) return;
  map_.LockWindow(true);
  for (int i = 0; i < std::min(base_.Count(), map_.NumLayers()); ++i) {
    if (LayerCodeValue(CodeAt(map_, i)) != want) continue;
    const int handle = map_.LayerHandle(i);
    layer_info_.ShapeType = TypeOf(map_, handle);
    layer_info_.LayerIndex = i;
    layer_info_.LayerHandle = handle;
    change(handle, layer_info_.ShapeType);
  }
  map_.LockWindow(false);
}

void MapStyleEditor::SetColor(const QString& comboText, std::uint32_t color) {
  ForEachMatch(comboText, [&](int handle, int type) {
    if (!Styled(type)) return;
    map::LayerStyle s = *map_.GetLayerStyle(handle);
    if (type == map::ShapePolyline)
      s.lineColor = color;
    else if (type == map::ShapePolygon)
      s.fillColor = color;
    else
      s.point.color = color;
    map_.SetLayerStyle(handle, s);
  });
  layer_info_.Color = color;
}

void MapStyleEditor::SetStyleIndex(const QString& comboText, int index) {
  ForEachMatch(comboText, [&](int handle, int type) {
    if (!Styled(type)) return;
    map::LayerStyle s = *map_.GetLayerStyle(handle);
    if (type == map::ShapePolyline)
      s.lineStipple = std::clamp(index, 0, 3);
    else if (type == map::ShapePolygon)
      s.fillStipple = std::clamp(index, 0, 4);
    else
      s.point.type = std::clamp(index, 0, 7);
    map_.SetLayerStyle(handle, s);
  });
}

void MapStyleEditor::SetNumber(const QString& comboText, int number) {
  ForEachMatch(comboText, [&](int handle, int type) {
    if (!Styled(type)) return;
    map::LayerStyle s = *map_.GetLayerStyle(handle);
    if (type == map::ShapePolyline)
      s.lineWidth = std::clamp(number, 1, 100);
    else if (type == map::ShapePolygon)
      s.fillTransparency = std::clamp(number, 0, 100);
    else
      s.point.size = std::clamp(number, 1, 100);
    map_.SetLayerStyle(handle, s);
  });
}

void MapStyleEditor::SetFont(const QString& comboText, const map::LayerFont& font) {
  ForEachMatch(comboText, [&](int handle, int) { map_.SetLayerFont(handle, font); });
}

void MapStyleEditor::SetLabelsVisible(const QString& comboText, bool visible) {
  ForEachMatch(comboText, [&](int handle, int) { map_.SetLayerLabelsVisible(handle, visible); });
}

void MapStyleEditor::SetVisible(const QString& comboText, bool visible) {
  ForEachMatch(comboText, [&](int handle, int) { map_.SetLayerVisible(handle, visible); });
}

std::optional<QString> MapStyleEditor::SavePalette(const QString& path) {
  const QString file = WithExtension(path);
  if (!WritePaletteFile(file, PaletteOfMap(map_, base_.Count()))) return std::nullopt;
  return file;
}

std::optional<QString> MapStyleEditor::RestorePalette(const QString& path) {
  const QString file = WithExtension(path);
  if (!WritePaletteFile(file, DefaultPalette())) return std::nullopt;
  base_.ApplyPaletteFile(file);
  return file;
}

bool MapStyleEditor::ApplyPaletteFile(const QString& path) { return base_.ApplyPaletteFile(path); }

}  // namespace desk
