#include "tools/unit-sim/Fleet.h"

namespace unitsim {

Fleet::Fleet(int count, quint64 seed) {
  Random random(seed);
  const qint64 phoneBase = random.between(0, 89999999);
  const qint64 imsiBase = random.between(0, 8999999999);
  units_.reserve(std::size_t(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    Unit::Config c;
    c.phone = QStringLiteral("+7999%1").arg((phoneBase + i) % 100000000, 8, 10, QChar('0'));
    c.imsi = QStringLiteral("25099%1").arg((imsiBase + i) % 10000000000, 10, 10, QChar('0'));
    c.seed = random.next();
    c.latitude = random.real(55.5, 56.0);
    c.longitude = random.real(37.2, 38.0);
    units_.emplace_back(c);
  }
}

Unit* Fleet::findByPhone(const QString& phone) {
  for (Unit& u : units_)
    if (u.phone() == phone) return &u;
  return nullptr;
}

}  // namespace unitsim
