#include "desk/shell/PaletteFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

#include "desk/shell/LayerTypes.h"
#include "platform/map/MapModel.h"

namespace desk {

namespace map = platform::map;

namespace {

// The files are written by the desk on Windows-1251 machines; they hold only
// digits and commas, but a hand-made comment line must not break the read.
constexpr char kCodec[] = "windows-1251";

std::optional<long long> Decimal(const QString& field) {
  const QString t = field.trimmed();
  if (t.isEmpty()) return std::nullopt;
  bool ok = false;
  const long long v = t.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return v;
}

int ClampInt(long long v, int lo, int hi) { return int(std::clamp<long long>(v, lo, hi)); }

QString FileNameOf(const map::MapModel& map, int handle) {
  const map::Shapefile* sf = map.GetObject(handle);
  return sf ? QFileInfo(sf->Filename()).fileName() : QString();
}

}  // namespace

int ParseLayerAttributes(const QString& line, QStringList& attribute) {
  attribute = QStringList{QString()};
  for (QChar c : line) {
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) break;
    if (c == QLatin1Char(',')) {
      if (attribute.size() == kMaxPaletteFields) {
        attribute.clear();
        return 0;
      }
      attribute.append(QString());
    } else if (c != QLatin1Char('"')) {
      attribute.last().append(c);
    }
  }
  const int last = int(attribute.size()) - 1;
  return attribute.last().isEmpty() ? last : last + 1;
}

std::optional<PaletteLine> ReadPaletteLine(const QString& text) {
  QStringList f;
  if (ParseLayerAttributes(text, f) < 5 || f[0].isEmpty()) return std::nullopt;
  std::optional<long long> v[4];
  for (int i = 0; i < 4; ++i)
    if (!(v[i] = Decimal(f[i + 1]))) return std::nullopt;
  PaletteLine line;
  line.code = f[0];
  line.shapeType = ClampInt(*v[0], 0, 255);
  line.color = std::uint32_t(std::clamp<long long>(*v[1], 0, 0xFFFFFF));
  line.first = ClampInt(*v[2], 0, 255);
  line.second = ClampInt(*v[3], 0, 255);
  return line;
}

QString FormatLayerAttributes(const PaletteLine& l) {
  return QStringLiteral("%1,%2,%3,%4,%5").arg(l.code).arg(l.shapeType).arg(l.color).arg(l.first).arg(l.second);
}

std::optional<QStringList> ReadPaletteFile(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return std::nullopt;
  }
  const QByteArray bytes = file.readAll();
  QStringDecoder decoder(kCodec);
  const QString text = decoder.isValid() ? QString(decoder(bytes)) : QString::fromLatin1(bytes);
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& l : lines)
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

bool WritePaletteFile(const QString& path, const QStringList& lines, QString* error) {
  // An operator's read-only copy is overwritten all the same.
  if (QFile::exists(path))
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
  QStringEncoder encoder(kCodec);
  QByteArray bytes;
  for (const QString& l : lines) bytes += (encoder.isValid() ? QByteArray(encoder(l)) : l.toLatin1()) + "\r\n";
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

void SetLayerStyle(map::MapModel& map, int handle, const PaletteLine& line) {
  std::optional<map::LayerStyle> style = map.GetLayerStyle(handle);
  if (!style) return;
  switch (line.shapeType) {
    case map::ShapePoint:
    case map::ShapeMultiPoint:
      style->point.color = line.color;
      style->point.size = std::clamp(line.first, 1, 100);
      style->point.type = std::clamp(line.second, 0, 7);
      break;
    case map::ShapePolyline:
      style->lineColor = line.color;
      style->lineStipple = std::clamp(line.first, 0, 3);
      style->lineWidth = std::clamp(line.second, 1, 100);
      break;
    case map::ShapePolygon:
      style->fillColor = line.color;
      style->fillStipple = std::clamp(line.first, 0, 4);
      style->fillTransparency = std::clamp(line.second, 0, 100);
      break;
    default:
      return;
  }
  map.SetLayerStyle(handle, *style);
}

int ApplyPalette(map::MapModel& map, int baseCount, const QStringList& lines) {
  std::vector<PaletteLine> good;
  for (const QString& text : lines)
    if (std::optional<PaletteLine> l = ReadPaletteLine(text)) good.push_back(*l);
  int styled = 0;
  map.LockWindow(true);
  for (int i = 0; i < std::min(baseCount, map.NumLayers()); ++i) {
    const int handle = map.LayerHandle(i);
    const QString code = LayerCode(FileNameOf(map, handle));
    if (code.isEmpty()) continue;
    auto it = std::find_if(good.begin(), good.end(), [&](const PaletteLine& l) { return l.code == code; });
    if (it == good.end()) continue;
    SetLayerStyle(map, handle, *it);
    ++styled;
  }
  map.LockWindow(false);
  return styled;
}

std::optional<PaletteLine> LayerPaletteLine(const map::MapModel& map, int handle) {
  const map::Shapefile* sf = map.GetObject(handle);
  const std::optional<map::LayerStyle> s = map.GetLayerStyle(handle);
  if (!sf || !s) return std::nullopt;
  PaletteLine l;
  l.code = LayerCode(QFileInfo(sf->Filename()).fileName());
  l.shapeType = map::baseShapeType(sf->ShapefileType());
  switch (l.shapeType) {
    case map::ShapePoint:
    case map::ShapeMultiPoint:
      l.color = s->point.color;
      l.first = int(s->point.size);
      l.second = s->point.type;
      break;
    case map::ShapePolyline:
      l.color = s->lineColor;
      l.first = s->lineStipple;
      l.second = int(s->lineWidth);
      break;
    case map::ShapePolygon:
      l.color = s->fillColor;
      l.first = s->fillStipple;
      l.second = int(s->fillTransparency);
      break;
    default:
      return std::nullopt;
  }
  return l;
}

QStringList PaletteOfMap(const map::MapModel& map, int baseCount) {
  QStringList out;
  for (const LayerType& t : kLayerTypes) {
    const QString code = QLatin1String(t.code);
    QString line = DefaultLayerAttributes(code);
    for (int i = 0; i < std::min(baseCount, map.NumLayers()); ++i) {
      const int handle = map.LayerHandle(i);
      if (LayerCode(FileNameOf(map, handle)) != code) continue;
      // A layer of a shape type the palette has no columns for keeps the
      // type's default line, so the file still styles a later map.
      if (std::optional<PaletteLine> l = LayerPaletteLine(map, handle)) line = FormatLayerAttributes(*l);
      break;
    }
    out << line;
  }
  return out;
}

QStringList DefaultPalette() {
  QStringList out;
  for (const LayerType& t : kLayerTypes) out << DefaultLayerAttributes(QLatin1String(t.code));
  return out;
}

}  // namespace desk
