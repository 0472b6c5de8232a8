#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace desk {

// The scale group a layer type belongs to: shown only below a view width.
enum class ScaleGroup { None, Region, City };

// One type of base layer, told by characters 11 to 14 of the layer's file
// name, with the style of its default palette line.
struct LayerType {
  const char* code;
  const char16_t* name;  // shown after the code in the styles dialog
  int shapeType;
  std::uint32_t color;
  int first;   // point size, line stipple or fill stipple
  int second;  // point type, line width or fill transparency
};

// The 23 layer types in the order palette files are written.
extern const std::array<LayerType, 23> kLayerTypes;

// The layer code of a file name (no directory): characters 11 to 14; a
// shorter name gives a shorter or empty code.
QString LayerCode(const QString& fileName);

// The decimal value of a code; none when it is not a decimal number.
std::optional<int> LayerCodeValue(const QString& code);

// City group: codes 500 to 899 except 800; region group: 200 and 900.
ScaleGroup ScaleGroupOf(const QString& code);

// The default palette line of a code ("0610,5,4351271,1,0"); empty for a
// code of no layer type.
QString DefaultLayerAttributes(const QString& code);

const LayerType* FindLayerType(const QString& code);

}  // namespace desk
