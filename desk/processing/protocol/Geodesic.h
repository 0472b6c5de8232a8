#pragma once

// The length in kilometres of the shortest path on the WGS-84 ellipsoid
// between two points in signed decimal degrees (Vincenty's inverse formula;
// for the nearly antipodal pairs where it does not settle, the great circle
// on a sphere of the mean radius).
namespace protocol {

double GeodesicKm(double latitude1, double longitude1, double latitude2, double longitude2);

}  // namespace protocol
