#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>

#include <optional>

namespace core {

// Dates and times in the tables and text logs: "MM/dd/yyyy" (month, day,
// four-digit year) and "HH:mm:ss" (24-hour clock), Qt format strings, always
// with the C locale. In Qt "mm" is minutes and "MM" the month.
inline constexpr QStringView kDateFormat = u"MM/dd/yyyy";
inline constexpr QStringView kTimeFormat = u"HH:mm:ss";

// The date and the time of one instant, for a row whose two fields must not
// straddle midnight.
struct DateTimeTexts {
  QString Date;
  QString Time;
};

QString DateText(const QDate& date);
QString TimeText(const QTime& time);
DateTimeTexts DateTimeTextsOf(const QDateTime& instant);

// Today and now, from the process-wide clock (core/text/Clock.h). A row that
// stores both takes CurrentDateTimeTexts(), which reads the clock once.
QString CurrentDateText();
QString CurrentTimeText();
DateTimeTexts CurrentDateTimeTexts();

// Text back to a value, for the writers that store the Date and Time fields;
// the time has whole seconds. Only the exact form is accepted ("07/04/2024",
// "09:05:00"); anything else gives nothing.
std::optional<QDate> ParseDateText(QStringView text);
std::optional<QTime> ParseTimeText(QStringView text);

// Kept for the writers that call it first. On this platform it does nothing:
// every date, time and number text is made with an explicit format and the C
// locale (above, QString::number), so there is no process-wide format that
// could drift with the regional settings. Changing the C library's locale
// instead would race with the modem threads that write at the same time.
void SetDateTimeFormats();

}  // namespace core
