#pragma once

// Which frame groups of a stored message go into a query's answer, and the
// form they take there. Pure: text in, text appended; the two Log rows of a
// message that cannot be split go through the sink.

#include <QDate>
#include <QString>
#include <QStringView>

#include <optional>

#include "core/text/UnitMessage.h"

namespace core::commands {

struct GroupFilter {
  int Class = 0;
  bool OnlyThisClass = false;  // keep only the groups of Class
  bool OnlyThisDate = false;   // keep a GPS group only when its block is of the searched day
};

// Appends to `answer` the kept groups of one message, each as
//   "#" + number + "#0" + class + "#0" + type + "#" + payload
// (numbers in decimal, low 8 bits): "#1#4#1#120305,..." is stored again as
// "#1#04#01#120305,...". Classes 0..3 are kept unless OnlyThisClass excludes
// them; a GPS group (class 4), whose payload begins with the day, month and
// two-digit year of its block ("120305" = 12 March 2005), also needs that
// date to be `day` under OnlyThisDate; other classes are never kept.
// A number, class or type that is not decimal, or a GPS payload without six
// leading digits, ends the walk: the groups kept before it stay. Fewer than
// four frames: the format-error Log row (detail "QUERY"); nothing appended.
void AppendMatchingGroups(QString& answer, QStringView message, const GroupFilter& filter, const QDate& day,
                          const MessageLogSink& log = {});

// The date a GPS payload begins with, 20yy-mm-dd; nothing when its first six
// characters are not digits (a day that does not exist matches no day).
std::optional<QDate> GpsBlockDate(QStringView payload, bool* digits = nullptr);

}  // namespace core::commands
