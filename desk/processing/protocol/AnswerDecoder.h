#pragma once

#include "desk/processing/protocol/ControlZone.h"
#include "desk/processing/protocol/HourCells.h"
#include "desk/processing/protocol/InfoAnswers.h"
#include "desk/processing/protocol/ParameterGroups.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <variant>

// The units' answers, in either of their two forms, through one decoder:
//   the payload of a COMMAND answer   "1,3,2,,0,0,12,0"   "49,2,\"+7…\",\"\",…"
//   a reply line on the cable         "_DEVCFG: 3,2,,0,0,12,0"   "_GETPH: 2,\"+7…\",…"
// Fields are split respecting quotes. Only the fields that the answer carries
// are taken; each that must be a number is checked.
namespace protocol {

inline constexpr char16_t kUnknownAnswerText[] = u"Не определён тип команды, обработка сообщения невозможна !!!";
inline constexpr char16_t kOpenQuoteText[] = u"Незакрытая кавычка в ответе !!!";

// 30,s,text: the software version (s = 0) or its build date (s = 1).
struct VersionAnswer {
  qint64 item = 0;
  QString text;
};

struct Answer {
  const GroupSpec* group = nullptr;  // nullptr when the code or prefix is unknown
  // GroupValues for a table group: its fields in order, std::monostate for an
  // empty field (and always for the always-empty one); a list index without an
  // entry (a class 7) gives no fields.
  std::variant<std::monostate, GroupValues, HourCellAnswer, ZoneFields, InfoAnswer, VersionAnswer> value;
  QString error;  // kUnknownAnswerText, a conversion error, a split error
  bool ok() const { return error.isEmpty(); }
};

// A COMMAND answer's payload: the answer code, then the fields.
Answer DecodeAnswer(QStringView payload);
// A cable reply line: the prefix names the group, then the fields.
Answer DecodeCableReply(QStringView line);

}  // namespace protocol
