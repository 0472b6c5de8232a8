#pragma once

// A small generated base map for the desk's tests and the simulated world:
// a few district polygons, towns (points with names) and roads over an area, as
// shapefiles named as the desk's map directory reads them (layer code in
// characters 11 to 14 of the name), names in Windows-1251 with a .cpg.

#include <QRectF>
#include <QString>
#include <QStringList>

namespace fixturemap {

// The fleet's area of the simulated world (degrees: x longitude, y
// latitude) with room around it for the units to move.
inline QRectF WorldArea() { return QRectF(QPointF(36.2, 54.8), QPointF(39.0, 56.7)); }

// Writes the layers into `mapDir` (created when missing) and returns the
// .shp files written, in the desk's layer order; throws std::runtime_error.
QStringList WriteFixtureMap(const QString& mapDir, const QRectF& area = WorldArea());

}  // namespace fixturemap
