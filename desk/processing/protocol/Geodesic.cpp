#include "desk/processing/protocol/Geodesic.h"

#include <cmath>
#include <numbers>

namespace protocol {
namespace {

constexpr double kA = 6378137.0;              // semi-major axis, m
constexpr double kF = 1 / 298.257223563;      // flattening
constexpr double kB = kA * (1 - kF);          // semi-minor axis, m
constexpr double kMeanRadius = (2 * kA + kB) / 3;
constexpr double kRad = std::numbers::pi / 180;

double GreatCircleKm(double phi1, double phi2, double dLambda) {
  const double h = std::pow(std::sin((phi2 - phi1) / 2), 2) +
                   std::cos(phi1) * std::cos(phi2) * std::pow(std::sin(dLambda / 2), 2);
  return 2 * kMeanRadius * std::asin(std::min(1.0, std::sqrt(h))) / 1000;
}

}  // namespace

double GeodesicKm(double latitude1, double longitude1, double latitude2, double longitude2) {
  const double phi1 = latitude1 * kRad, phi2 = latitude2 * kRad;
  const double l = std::remainder(longitude2 - longitude1, 360.0) * kRad;
  const double u1 = std::atan((1 - kF) * std::tan(phi1));
  const double u2 = std::atan((1 - kF) * std::tan(phi2));
  const double sinU1 = std::sin(u1), cosU1 = std::cos(u1), sinU2 = std::sin(u2), cosU2 = std::cos(u2);

  double lambda = l;
  for (int i = 0; i < 200; ++i) {
    const double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
    const double sinSigma = std::hypot(cosU2 * sinLambda, cosU1 * sinU2 - sinU1 * cosU2 * cosLambda);
    if (sinSigma == 0) return 0;  // the same point
    const double cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
    const double sigma = std::atan2(sinSigma, cosSigma);
    const double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
    const double cos2Alpha = 1 - sinAlpha * sinAlpha;
    // On the equator cos2Alpha is 0 and the term drops out.
    const double cos2SigmaM = cos2Alpha != 0 ? cosSigma - 2 * sinU1 * sinU2 / cos2Alpha : 0;
    const double c = kF / 16 * cos2Alpha * (4 + kF * (4 - 3 * cos2Alpha));
    const double previous = lambda;
    lambda = l + (1 - c) * kF * sinAlpha *
                     (sigma + c * sinSigma * (cos2SigmaM + c * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
    if (std::abs(lambda - previous) < 1e-12) {
      const double u2sq = cos2Alpha * (kA * kA - kB * kB) / (kB * kB);
      const double a = 1 + u2sq / 16384 * (4096 + u2sq * (-768 + u2sq * (320 - 175 * u2sq)));
      const double b = u2sq / 1024 * (256 + u2sq * (-128 + u2sq * (74 - 47 * u2sq)));
      const double deltaSigma =
          b * sinSigma *
          (cos2SigmaM + b / 4 *
                            (cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM) -
                             b / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) * (-3 + 4 * cos2SigmaM * cos2SigmaM)));
      return kB * a * (sigma - deltaSigma) / 1000;
    }
  }
  return GreatCircleKm(phi1, phi2, l);
}

}  // namespace protocol
