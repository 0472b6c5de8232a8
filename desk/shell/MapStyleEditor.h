#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

#include "platform/map/MapModel.h"

namespace desk {

class BaseMap;

// The attributes of the base layer last read or changed by the map styles
// dialog.
struct LayerInfo {
  int ShapeType = 0;
  int PointSize = 0, PointType = 0;
  int LineStipple = 0, LineWidth = 0;
  int FillStipple = 0, FillTransparency = 0;
  int LayerIndex = -1;
  int LayerHandle = -1;
  std::uint32_t Color = 0;  // point, line or fill colour by the shape type
  QString Code;
  bool LabelsVisible = false;
  bool Visible = false;
};

// What the styles dialog offers for a shape type: the hints, the style
// list and the number's range.
struct StyleChoices {
  QString colorHint, styleHint, numberHint;
  QStringList styles;
  int minimum = 0, maximum = 100;
  int style = 0;   // the layer's value of the list
  int number = 0;  // the layer's value of the number
};
// None for a shape type without styles.
std::optional<StyleChoices> StyleChoicesOf(const LayerInfo& info);

// The map styles dialog without its window: every change goes to all base
// layers of the chosen type at once.
class MapStyleEditor {
 public:
  explicit MapStyleEditor(BaseMap& base);

  // The base layer of the first number of a combo text ("0240 реки"):
  // the first whose code has the same decimal value; none when there is no
  // such layer or the text does not start with a number.
  std::optional<int> FindLayer(const QString& comboText) const;
  LayerInfo ReadLayerInfo(int position);
  const LayerInfo& layer_info() const { return layer_info_; }

  // The style handlers: each changes every base layer matching the text by
  // its own shape type (colour, list and number only for types 1, 3, 5, 8).
  void SetColor(const QString& comboText, std::uint32_t color);
  void SetStyleIndex(const QString& comboText, int index);
  void SetNumber(const QString& comboText, int number);
  void SetFont(const QString& comboText, const platform::map::LayerFont& font);
  void SetLabelsVisible(const QString& comboText, bool visible);
  void SetVisible(const QString& comboText, bool visible);

  // The 23 lines of the present styles, written to `path` (".pl" added to a
  // name without an extension); the written path, or none.
  std::optional<QString> SavePalette(const QString& path);
  // The 23 default lines written and applied at once.
  std::optional<QString> RestorePalette(const QString& path);
  bool ApplyPaletteFile(const QString& path);

 private:
  template <typename F>
  void ForEachMatch(const QString& comboText, F&& change);

  BaseMap& base_;
  platform::map::MapModel& map_;
  LayerInfo layer_info_;
};

}  // namespace desk
