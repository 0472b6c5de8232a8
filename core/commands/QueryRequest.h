#pragma once

// The pure part of the command language: the verb and fields of a Manage
// command text, and the parameters of a QUERY read from its fields.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTime>

#include <optional>

namespace core::commands {

// The fields of a command text after "COMMAND:" and its blank: the verb,
// then the parameters (at most 16 in all; double quotes dropped).
//   COMMAND: QUERY,0,030720051403095,+380501234567,196,03/07/2005,0:00:01,03/07/2005,23:59:59
struct CommandFields {
  QString Verb;
  QStringList Fields;  // Fields[0] is the verb; empty text gives none
  // Field k (0 = verb), empty when the text has fewer.
  QString At(int k) const { return k < Fields.size() ? Fields[k] : QString(); }
};
CommandFields SplitCommand(QStringView command);

// Bits of the class flags parameter.
inline constexpr int kOnlyThisClass = 0x40;
inline constexpr int kOnlyThisDate = 0x80;
inline constexpr int kClassBits = 0x0F;

// What a QUERY asks for.
struct QueryRequest {
  int Type = 0;
  QString Request;
  QString Phone;
  int Class = 0;  // bits 0..3 of the flags
  bool OnlyThisClass = false;
  bool OnlyThisDate = false;
  QDate FromDate, ToDate;
  QTime FromTime, ToTime;
  QString FromDateText, ToDateText, FromTimeText, ToTimeText;
};

enum class QueryParse {
  Ok,
  WrongType,    // a number, but not 0 (the only type served)
  Malformed,    // a field missing or not of its form
};

// The type field alone: the query type is checked before anything else.
// `out.Type` and `out.Request` are set whenever the type is a number.
QueryParse ParseQueryType(const CommandFields& fields, QueryRequest& out);
// Type 0: phone, class flags, dates and times. A flags value must be a
// decimal 0..255; a date "MM/dd/yyyy" of a real day; a time "H:mm:ss" or
// "HH:mm:ss" (the desk writes the system's long time form, one or two hour
// digits).
QueryParse ParseQueryParameters(const CommandFields& fields, QueryRequest& out);

// A date "MM/dd/yyyy" / a time of 7 or 8 characters as above.
std::optional<QDate> QueryDate(QStringView text);
std::optional<QTime> QueryTime(QStringView text);

// The channel of RESTART_PORT: a decimal 1..255 (the COM ports there are).
std::optional<int> ChannelField(QStringView text);

}  // namespace core::commands
