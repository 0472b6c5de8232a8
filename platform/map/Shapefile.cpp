#include "platform/map/Shapefile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace platform::map {

namespace {

// shapelib reports through a hook without a context: keep its last message
// for the error text of the open in progress.
thread_local QString shapelibMessage;
void keepShapelibMessage(const char* message) { shapelibMessage = QString::fromLocal8Bit(message); }

SAHooks quietHooks() {
  SAHooks hooks;
  SASetupDefaultHooks(&hooks);
  hooks.Error = keepShapelibMessage;
  return hooks;
}

// Language driver bytes of the DBF header and their code pages.
struct LanguageDriver {
  int id;
  const char* codec;
};
constexpr LanguageDriver kLanguageDrivers[] = {
    {0x01, "IBM437"},       {0x02, "IBM850"},       {0x03, "windows-1252"}, {0x26, "IBM866"},
    {0x57, "windows-1252"}, {0x64, "IBM852"},       {0x65, "IBM866"},       {0xC8, "windows-1250"},
    {0xC9, "windows-1251"}, {0xCA, "windows-1254"}, {0xCB, "windows-1253"},
};

QString codecNameFor(const QString& codePage) {
  const QString cp = codePage.trimmed();
  if (cp.startsWith(QLatin1String("LDID/"))) {
    const int id = cp.mid(5).toInt();
    for (const LanguageDriver& d : kLanguageDrivers)
      if (d.id == id) return QString::fromLatin1(d.codec);
    return {};
  }
  // "1251", "CP1251", "ANSI 1251", "OEM 866" ...: the number names the page.
  static const QRegularExpression numbered(QStringLiteral("^(?:CP|ANSI|OEM|WINDOWS-?)?\\s*(\\d{3,5})$"),
                                           QRegularExpression::CaseInsensitiveOption);
  const auto m = numbered.match(cp);
  if (m.hasMatch()) {
    const int n = m.captured(1).toInt();
    if (n == 65001) return QStringLiteral("UTF-8");
    if (n >= 1250 && n <= 1258) return QStringLiteral("windows-%1").arg(n);
    if (n == 28591) return QStringLiteral("ISO-8859-1");
    return QStringLiteral("IBM%1").arg(n);
  }
  return cp;
}

bool segmentMeetsBox(double x1, double y1, double x2, double y2, const MapBox& b) {
  // Liang-Barsky clipping: does any part of the segment lie in the box?
  double t0 = 0, t1 = 1;
  const double dx = x2 - x1, dy = y2 - y1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x1 - b.xMin, b.xMax - x1, y1 - b.yMin, b.yMax - y1};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  return true;
}

bool polygonContains(const Shape& s, double x, double y) {
  // Even-odd over all rings, so a point in a hole is outside.
  bool inside = false;
  for (int part = 0; part < int(s.partStarts.size()); ++part) {
    const int begin = s.partStarts[part], end = s.partEnd(part);
    for (int i = begin, j = end - 1; i < end; j = i++) {
      const MapPoint& a = s.points[i];
      const MapPoint& c = s.points[j];
      if ((a.y > y) != (c.y > y) && x < (c.x - a.x) * (y - a.y) / (c.y - a.y) + a.x) inside = !inside;
    }
  }
  return inside;
}

bool shapeMeetsBox(const Shape& s, const MapBox& box) {
  if (!s.bounds.intersects(box)) return false;
  const int type = baseShapeType(s.type);
  if (type == ShapePoint || type == ShapeMultiPoint) {
    return std::any_of(s.points.begin(), s.points.end(), [&](const MapPoint& p) { return box.contains(p.x, p.y); });
  }
  for (int part = 0; part < int(s.partStarts.size()); ++part) {
    const int begin = s.partStarts[part], end = s.partEnd(part);
    if (end - begin == 1 && box.contains(s.points[begin].x, s.points[begin].y)) return true;
    for (int i = begin + 1; i < end; ++i)
      if (segmentMeetsBox(s.points[i - 1].x, s.points[i - 1].y, s.points[i].x, s.points[i].y, box)) return true;
  }
  // A box wholly inside a polygon meets no edge.
  return type == ShapePolygon && polygonContains(s, (box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2);
}

}  // namespace

QStringDecoder decoderForCodePage(const QString& codePage) {
  const QString name = codecNameFor(codePage);
  if (!name.isEmpty()) {
    QStringDecoder decoder(name.toLatin1().constData());
    if (decoder.isValid()) return decoder;
  }
  return QStringDecoder(QStringDecoder::Utf8);
}

bool Shapefile::fail(const QString& text) {
  Close();
  error_ = text;
  return false;
}

bool Shapefile::Open(const QString& path) {
  Close();
  error_.clear();
  const QFileInfo info(path);
  const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName();
  const QString suffix = info.suffix();
  if (suffix.compare(QLatin1String("shp"), Qt::CaseInsensitive) != 0)
    return fail(QStringLiteral("%1: not a shapefile (.shp)").arg(path));
  const QString shx = stem + (suffix == QLatin1String("SHP") ? QStringLiteral(".SHX") : QStringLiteral(".shx"));
  const QString dbfPath = stem + (suffix == QLatin1String("SHP") ? QStringLiteral(".DBF") : QStringLiteral(".dbf"));
  for (const QString& part : {path, shx, dbfPath})
    if (!QFileInfo::exists(part)) return fail(QStringLiteral("%1: file not found").arg(part));

  const SAHooks hooks = quietHooks();
  shapelibMessage.clear();
  const QByteArray nativePath = QFile::encodeName(path);
  ShpOwner shp(SHPOpenLL(nativePath.constData(), "rb", const_cast<SAHooks*>(&hooks)));
  if (!shp) {
    return fail(QStringLiteral("%1: not a readable shapefile%2")
                    .arg(path, shapelibMessage.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(shapelibMessage)));
  }
  int count = 0, type = 0;
  double minBound[4], maxBound[4];
  SHPGetInfo(shp.get(), &count, &type, minBound, maxBound);
  const int base = baseShapeType(type);
  if (base != ShapePoint && base != ShapePolyline && base != ShapePolygon && base != ShapeMultiPoint)
    return fail(QStringLiteral("%1: shape type %2 is not supported").arg(path).arg(type));

  std::vector<Shape> shapes;
  shapes.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    // The index may promise more than the file holds.
    if (shp->panRecOffset[i] != 0 &&
        std::uint64_t(shp->panRecOffset[i]) + 8 + shp->panRecSize[i] > shp->nFileSize)
      return fail(QStringLiteral("%1: truncated (shape %2 lies past the end of the file)").arg(path).arg(i));
    SHPObject* obj = SHPReadObject(shp.get(), i);
    if (!obj) return fail(QStringLiteral("%1: shape %2 cannot be read").arg(path).arg(i));
    std::unique_ptr<SHPObject, void (*)(SHPObject*)> owned(obj, SHPDestroyObject);
    const int objType = baseShapeType(obj->nSHPType);
    if (objType == ShapeNull || obj->nVertices <= 0) continue;
    if ((objType == ShapePolyline || objType == ShapePolygon) && obj->nParts <= 0) continue;
    Shape s;
    s.type = obj->nSHPType;
    s.record = i;
    s.points.resize(std::size_t(obj->nVertices));
    for (int v = 0; v < obj->nVertices; ++v) s.points[v] = {obj->padfX[v], obj->padfY[v], {}};
    if (obj->nParts > 0) {
      for (int p = 0; p < obj->nParts; ++p) {
        const int start = obj->panPartStart[p];
        if (start < 0 || start >= obj->nVertices || (!s.partStarts.empty() && start < s.partStarts.back()))
          return fail(QStringLiteral("%1: shape %2 has a broken part list").arg(path).arg(i));
        s.partStarts.push_back(start);
      }
    } else {
      s.partStarts.push_back(0);
    }
    s.updateBounds();
    shapes.push_back(std::move(s));
  }

  shapelibMessage.clear();
  const QByteArray nativeDbf = QFile::encodeName(dbfPath);
  DbfOwner dbf(DBFOpenLL(nativeDbf.constData(), "rb", const_cast<SAHooks*>(&hooks)));
  if (!dbf) return fail(QStringLiteral("%1: not a readable attribute table").arg(dbfPath));
  if (DBFGetRecordCount(dbf.get()) < count)
    return fail(QStringLiteral("%1: holds %2 rows for %3 shapes").arg(dbfPath).arg(DBFGetRecordCount(dbf.get())).arg(count));

  filename_ = path;
  type_ = type;
  shapes_ = std::move(shapes);
  codePage_ = QString::fromLatin1(DBFGetCodePage(dbf.get()));
  dbf_ = std::move(dbf);
  open_ = true;
  recomputeExtents();
  ++revision_;
  ++geometryRevision_;
  return true;
}

bool Shapefile::CreateNew(const QString& name, int shapeType) {
  Close();
  error_.clear();
  if (shapeType != ShapePoint && shapeType != ShapePolyline)
    return fail(QStringLiteral("%1: a shapefile made in memory is of points or polylines, not type %2").arg(name).arg(shapeType));
  filename_ = name;
  type_ = shapeType;
  open_ = true;
  ++revision_;
  ++geometryRevision_;
  return true;
}

void Shapefile::Close() {
  open_ = false;
  editing_ = false;
  filename_.clear();
  type_ = ShapeNull;
  extents_ = {};
  hasExtents_ = false;
  shapes_.clear();
  dbf_.reset();
  codePage_.clear();
  ++revision_;
  ++geometryRevision_;
}

bool Shapefile::StartEditingShapes() {
  if (!open_) return false;
  editing_ = true;
  return true;
}

bool Shapefile::StopEditingShapes() {
  if (!open_) return false;
  editing_ = false;
  return true;
}

const Shape* Shapefile::shape(int index) const {
  return index >= 0 && index < NumShapes() ? &shapes_[std::size_t(index)] : nullptr;
}

int Shapefile::InsertShape(Shape shape, int index) {
  if (!editing_) return -1;
  if (shape.type == ShapeNull) shape.type = type_;
  if (baseShapeType(shape.type) != baseShapeType(type_)) return -1;
  if (shape.partStarts.empty()) shape.partStarts.push_back(0);
  shape.record = -1;
  shape.updateBounds();
  index = std::clamp(index, 0, NumShapes());
  if (!shape.points.empty()) includeInExtents(shape.bounds);
  shapes_.insert(shapes_.begin() + index, std::move(shape));
  ++revision_;
  ++geometryRevision_;
  return index;
}

bool Shapefile::DeleteShape(int index) {
  if (!editing_ || !shape(index)) return false;
  shapes_.erase(shapes_.begin() + index);
  recomputeExtents();
  ++revision_;
  ++geometryRevision_;
  return true;
}

bool Shapefile::DeleteAllShapes() {
  if (!editing_) return false;
  shapes_.clear();
  recomputeExtents();
  ++revision_;
  ++geometryRevision_;
  return true;
}

bool Shapefile::AppendPoint(int shapeIndex, const MapPoint& point) {
  if (!editing_ || !shape(shapeIndex)) return false;
  Shape& s = shapes_[std::size_t(shapeIndex)];
  s.points.push_back(point);
  if (s.points.size() == 1) s.bounds = {point.x, point.y, point.x, point.y};
  else s.bounds.include(point.x, point.y);
  includeInExtents(s.bounds);
  ++revision_;
  ++geometryRevision_;
  return true;
}

bool Shapefile::SetShapeStyle(int index, std::optional<std::uint32_t> lineColor, std::optional<double> lineWidth,
                              std::optional<PointStyle> pointStyle) {
  if (!shape(index)) return false;
  Shape& s = shapes_[std::size_t(index)];
  if (lineColor) s.lineColor = lineColor;
  if (lineWidth) s.lineWidth = lineWidth;
  if (pointStyle) s.pointStyle = pointStyle;
  ++revision_;
  return true;
}

bool Shapefile::RestoreShapeLineStyle(int index, std::optional<std::uint32_t> lineColor,
                                      std::optional<double> lineWidth) {
  if (!shape(index)) return false;
  Shape& s = shapes_[std::size_t(index)];
  s.lineColor = lineColor;
  s.lineWidth = lineWidth;
  ++revision_;
  return true;
}

std::vector<int> Shapefile::SelectShapes(const MapBox& box, double tolerance) const {
  std::vector<int> found;
  const MapBox b = box.grown(std::max(0.0, tolerance));
  if (NumShapes() < ShapeIndex::kSmallestIndexed) {
    for (int i = 0; i < NumShapes(); ++i)
      if (shapeMeetsBox(shapes_[std::size_t(i)], b)) found.push_back(i);
    return found;
  }
  if (indexRevision_ != geometryRevision_) {
    index_.Build(shapes_);
    indexRevision_ = geometryRevision_;
  }
  for (int i : index_.Candidates(b))
    if (shapeMeetsBox(shapes_[std::size_t(i)], b)) found.push_back(i);
  return found;
}

std::optional<MapPoint> Shapefile::QuickPoint(int shapeIndex, int pointIndex) const {
  const Shape* s = shape(shapeIndex);
  if (!s || pointIndex < 0 || pointIndex >= int(s->points.size())) return std::nullopt;
  return s->points[std::size_t(pointIndex)];
}

int Shapefile::NumFields() const { return dbf_ ? DBFGetFieldCount(dbf_.get()) : 0; }

QString Shapefile::FieldName(int field) const {
  if (field < 0 || field >= NumFields()) return {};
  char name[XBASE_FLDNAME_LEN_READ + 1] = {};
  DBFGetFieldInfo(dbf_.get(), field, name, nullptr, nullptr);
  return decoderForCodePage(codePage_).decode(QByteArray(name));
}

QVariant Shapefile::CellValue(int field, int shapeIndex) const {
  const Shape* s = shape(shapeIndex);
  if (!s || s->record < 0 || field < 0 || field >= NumFields()) return {};
  DBFInfo* dbf = dbf_.get();
  if (DBFIsAttributeNULL(dbf, s->record, field)) return {};
  int width = 0, decimals = 0;
  switch (DBFGetFieldInfo(dbf, field, nullptr, &width, &decimals)) {
    case FTInteger:
      return DBFReadIntegerAttribute(dbf, s->record, field);
    case FTDouble:
      return decimals == 0 && width < 10 ? QVariant(DBFReadIntegerAttribute(dbf, s->record, field))
                                         : QVariant(DBFReadDoubleAttribute(dbf, s->record, field));
    default: {
      const char* raw = DBFReadStringAttribute(dbf, s->record, field);
      QStringDecoder decoder = decoderForCodePage(codePage_);
      return QString(decoder.decode(QByteArray(raw ? raw : "")));
    }
  }
}

void Shapefile::includeInExtents(const MapBox& box) {
  if (!hasExtents_) {
    extents_ = box;
    hasExtents_ = true;
    return;
  }
  extents_.include(box.xMin, box.yMin);
  extents_.include(box.xMax, box.yMax);
}

void Shapefile::recomputeExtents() {
  extents_ = {};
  hasExtents_ = false;
  for (const Shape& s : shapes_)
    if (!s.points.empty()) includeInExtents(s.bounds);
}

}  // namespace platform::map
