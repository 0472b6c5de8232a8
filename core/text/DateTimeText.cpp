#include "core/text/DateTimeText.h"

#include "core/text/Clock.h"

#include <QLocale>

namespace core {

QString DateText(const QDate& date) { return QLocale::c().toString(date, kDateFormat); }

QString TimeText(const QTime& time) { return QLocale::c().toString(time, kTimeFormat); }

DateTimeTexts DateTimeTextsOf(const QDateTime& instant) {
  return {DateText(instant.date()), TimeText(instant.time())};
}

QString CurrentDateText() { return DateText(CurrentClock().Now().date()); }

QString CurrentTimeText() { return TimeText(CurrentClock().Now().time()); }

DateTimeTexts CurrentDateTimeTexts() { return DateTimeTextsOf(CurrentClock().Now()); }

// Qt's parser also takes one-digit fields and other near misses; a value that
// does not print back as the same text is refused.
std::optional<QDate> ParseDateText(QStringView text) {
  const QDate date = QLocale::c().toDate(text.toString(), kDateFormat.toString());
  if (!date.isValid() || DateText(date) != text) return std::nullopt;
  return date;
}

std::optional<QTime> ParseTimeText(QStringView text) {
  const QTime time = QLocale::c().toTime(text.toString(), kTimeFormat.toString());
  if (!time.isValid() || TimeText(time) != text) return std::nullopt;
  return time;
}

void SetDateTimeFormats() {}

}  // namespace core
