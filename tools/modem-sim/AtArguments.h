#pragma once

#include <QString>
#include <QStringList>

namespace modemsim {

// Type of address of a phone in +CMGS/+CMT answers: 145 international, 129 otherwise.
inline int addressType(const QString& phone) { return phone.startsWith('+') ? 145 : 129; }

// The comma-separated arguments of an AT command, blanks trimmed and one pair
// of surrounding double quotes removed: `"SM", 1` gives SM and 1.
inline QStringList fields(const QString& args) {
  QStringList out;
  for (QString f : args.split(',')) {
    f = f.trimmed();
    if (f.size() >= 2 && f.startsWith('"') && f.endsWith('"')) f = f.mid(1, f.size() - 2);
    out << f;
  }
  return out;
}

}  // namespace modemsim
