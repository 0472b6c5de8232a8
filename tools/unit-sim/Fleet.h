#pragma once

#include "tools/unit-sim/Unit.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace unitsim {

// N units with distinct phones and IMSIs, all made from one seed: unit i has
// the phone "+79990" + 8 digits and the IMSI "25099" + 10 digits, both
// counting up from a seed-chosen base, and its own generator.
class Fleet {
 public:
  Fleet(int count, quint64 seed);

  int size() const { return int(units_.size()); }
  Unit& unit(int index) { return units_.at(std::size_t(index)); }
  const Unit& unit(int index) const { return units_.at(std::size_t(index)); }
  // The unit of that phone, or nullptr.
  Unit* findByPhone(const QString& phone);

  QString NextMessage(int index, const QDateTime& now) { return unit(index).NextMessage(now); }

 private:
  std::vector<Unit> units_;
};

}  // namespace unitsim
