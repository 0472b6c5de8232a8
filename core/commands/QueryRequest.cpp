#include "core/commands/QueryRequest.h"

#include <limits>

#include "core/modem/ResponseFields.h"
#include "core/text/UnitMessage.h"

namespace core::commands {

CommandFields SplitCommand(QStringView command) {
  CommandFields out;
  out.Fields = core::modem::SplitResponseFields(command);
  out.Verb = out.At(0);
  return out;
}


std::optional<QDate> QueryDate(QStringView text) {
  if (text.size() != 10) return std::nullopt;
  const QDate d = QDate::fromString(text.toString(), QStringLiteral("MM/dd/yyyy"));
  if (!d.isValid()) return std::nullopt;
  return d;
}

std::optional<QTime> QueryTime(QStringView text) {
  // "0:00:01" (one hour digit) or "00:00:01"; only digits in the places of
  // the numbers.
  if (text.size() != 7 && text.size() != 8) return std::nullopt;
  const qsizetype h = text.size() - 6;  // hour digits
  for (qsizetype i = 0; i < text.size(); ++i) {
    const bool colon = i == h || i == h + 3;
    if (colon ? text[i] != u':' : (text[i] < u'0' || text[i] > u'9')) return std::nullopt;
  }
  const int hours = text.left(h).toInt();
  const int minutes = text.mid(h + 1, 2).toInt();
  const int seconds = text.mid(h + 4, 2).toInt();
  const QTime t(hours, minutes, seconds);
  if (!QTime::isValid(hours, minutes, seconds)) return std::nullopt;
  return t;
}

std::optional<int> ChannelField(QStringView text) {
  const auto n = core::DecimalValue(text);
  if (!n || *n < 1 || *n > 255) return std::nullopt;
  return n;
}

QueryParse ParseQueryType(const CommandFields& fields, QueryRequest& out) {
  const auto type = core::DecimalValue(fields.At(1));
  if (!type) return QueryParse::Malformed;
  out.Type = *type;
  out.Request = fields.At(2);
  return *type == 0 ? QueryParse::Ok : QueryParse::WrongType;
}

QueryParse ParseQueryParameters(const CommandFields& fields, QueryRequest& out) {
  out.Phone = fields.At(3);
  const auto flags = core::DecimalValue(fields.At(4));
  if (!flags || *flags < 0 || *flags > 255) return QueryParse::Malformed;
  out.OnlyThisDate = (*flags & kOnlyThisDate) != 0;
  out.OnlyThisClass = (*flags & kOnlyThisClass) != 0;
  out.Class = *flags & kClassBits;
  out.FromDateText = fields.At(5);
  out.FromTimeText = fields.At(6);
  out.ToDateText = fields.At(7);
  out.ToTimeText = fields.At(8);
  const auto from = QueryDate(out.FromDateText);
  const auto to = QueryDate(out.ToDateText);
  const auto fromTime = QueryTime(out.FromTimeText);
  const auto toTime = QueryTime(out.ToTimeText);
  if (!from || !to || !fromTime || !toTime) return QueryParse::Malformed;
  out.FromDate = *from;
  out.ToDate = *to;
  out.FromTime = *fromTime;
  out.ToTime = *toTime;
  return QueryParse::Ok;
}

}  // namespace core::commands
