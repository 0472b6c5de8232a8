#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace platform::map {
class MapModel;
}

namespace desk {

// One line of a palette file: code "," shape type "," colour "," first
// style value "," second style value. The shape type written decides what
// the values mean: 1 or 8 point colour, size, type; 3 line colour, stipple,
// width; 5 fill colour, stipple, transparency.
struct PaletteLine {
  QString code;
  int shapeType = 0;
  std::uint32_t color = 0;
  int first = 0;
  int second = 0;
  bool operator==(const PaletteLine&) const = default;
};

// A palette line holds at most this many fields.
inline constexpr int kMaxPaletteFields = 20;

// Splits one line at "," into `attribute` (always from scratch: nothing of
// an earlier line is kept); double quotes are dropped; the line ends at its
// end, at CR or at LF. Returns the number of fields, not counting an empty
// last one; 0 for a line of more than kMaxPaletteFields fields.
int ParseLayerAttributes(const QString& line, QStringList& attribute);

// The line when it holds a code and four decimal numbers (further fields up
// to kMaxPaletteFields are ignored); none otherwise.
std::optional<PaletteLine> ReadPaletteLine(const QString& line);
QString FormatLayerAttributes(const PaletteLine& line);

// The lines of a palette file (CR LF, a lone LF accepted); none when it
// cannot be read, `error` then says why.
std::optional<QStringList> ReadPaletteFile(const QString& path, QString* error = nullptr);
// Writes the lines, each ended by CR LF, over a read-only file too.
bool WritePaletteFile(const QString& path, const QStringList& lines, QString* error = nullptr);

// Styles one layer from a line; the values are clamped to what the map can
// draw. A shape type other than 1, 3, 5 and 8 sets nothing.
void SetLayerStyle(platform::map::MapModel& map, int handle, const PaletteLine& line);

// Styles each base layer (positions 0 to baseCount - 1) from the first good
// line of its code; a layer without one keeps its style. Returns how many
// layers were styled.
int ApplyPalette(platform::map::MapModel& map, int baseCount, const QStringList& lines);

// The palette line of a layer's present style by its own shape type; none
// for a layer of another type than 1, 3, 5 and 8.
std::optional<PaletteLine> LayerPaletteLine(const platform::map::MapModel& map, int handle);

// The 23 lines of the layer types in table order: each from the first base
// layer of its code, else the type's default line.
QStringList PaletteOfMap(const platform::map::MapModel& map, int baseCount);
QStringList DefaultPalette();

}  // namespace desk
