#include "desk/processing/protocol/NumberText.h"

using namespace Qt::StringLiterals;

namespace protocol {

std::optional<qint64> ParseNumber(QStringView text) {
  if (text.isEmpty() || text.size() > 18) return std::nullopt;
  qint64 value = 0;
  for (const QChar c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c.unicode() - u'0');
  }
  return value;
}

QString NotNumberError(const QString& group, int position, QStringView text) {
  return u"%1, поле %2: не число \"%3\""_s.arg(group).arg(position).arg(text.first(qMin<qsizetype>(text.size(), 32)));
}

}  // namespace protocol
