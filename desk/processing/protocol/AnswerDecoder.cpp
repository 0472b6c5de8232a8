#include "desk/processing/protocol/AnswerDecoder.h"

#include "desk/processing/protocol/NumberText.h"
#include "desk/processing/protocol/ReplySplit.h"

using namespace Qt::StringLiterals;

namespace protocol {
namespace {

Answer Failed(const GroupSpec* group, QString error) {
  Answer answer;
  answer.group = group;
  answer.error = std::move(error);
  return answer;
}

// A field's value from its text. Positions count from 1 after the code (the
// list index is position 1 of a list group).
bool FieldFromText(const GroupSpec& group, const FieldSpec& field, int position, const QString& text,
                   FieldValue* value, QString* error) {
  switch (field.kind) {
    case FieldKind::Empty:
      *value = std::monostate{};  // the unit's update flag: not read
      return true;
    case FieldKind::Text:
    case FieldKind::Letter:
      *value = text;
      return true;
    default:
      if (text.isEmpty()) {
        *value = std::monostate{};
        return true;
      }
      if (const auto number = ParseNumber(text)) {
        *value = *number;
        return true;
      }
      *error = NotNumberError(group.name, position, text);
      return false;
  }
}

Answer DecodeGroup(const GroupSpec& group, const QStringList& fields) {
  Answer answer;
  answer.group = &group;
  GroupValues values{&group, -1, {}};
  qsizetype first = 0;
  if (group.shape == GroupShape::List) {
    if (fields.isEmpty()) return Failed(&group, u"%1: нет индекса"_s.arg(group.name));
    const auto index = ParseNumber(fields[0]);
    if (!index || *index > 1000000) return Failed(&group, NotNumberError(group.name, 1, fields[0]));
    values.index = static_cast<int>(*index);
    first = 1;
  }
  if (const EntrySpec* entry = group.Entry(values.index)) {
    for (qsizetype i = 0; i < entry->fields.size() && first + i < fields.size(); ++i) {
      FieldValue value;
      QString error;
      if (!FieldFromText(group, entry->fields[i], static_cast<int>(first + i) + 1, fields[first + i], &value, &error))
        return Failed(&group, error);
      values.fields.append(value);
    }
  }
  answer.value = values;
  return answer;
}

// The fields after the code or prefix, for the group's own layout.
Answer DecodeFields(const GroupSpec& group, const QStringList& fields) {
  if (group.shape != GroupShape::Custom) return DecodeGroup(group, fields);
  Answer answer;
  answer.group = &group;
  if (group.name == u"HourCells") {
    HourCellResult cells = DecodeHourCells(fields);
    if (!cells.error.isEmpty()) return Failed(&group, cells.error);
    answer.value = cells.answer;
  } else if (group.name == u"ControlZone") {
    ZoneResult zone = DecodeZone(fields);
    if (!zone.error.isEmpty()) return Failed(&group, zone.error);
    answer.value = zone.zone;
  } else if (group.name == u"InfoRequest") {
    InfoResult info = DecodeInfo(fields);
    if (!info.error.isEmpty()) return Failed(&group, info.error);
    answer.value = info.answer;
  } else if (group.name == u"SoftwareVersion") {
    if (fields.isEmpty()) return Failed(&group, u"SoftwareVersion: нет поля 1"_s);
    const auto item = ParseNumber(fields[0]);
    if (!item) return Failed(&group, NotNumberError(group.name, 1, fields[0]));
    answer.value = VersionAnswer{*item, fields.size() > 1 ? fields[1] : QString()};
  } else {
    return Failed(nullptr, QString::fromUtf16(kUnknownAnswerText));  // no answer is decoded for it
  }
  return answer;
}

}  // namespace

Answer DecodeAnswer(QStringView payload) {
  const SplitResult split = SplitAnswerFields(payload);
  if (split.openQuote) return Failed(nullptr, QString::fromUtf16(kOpenQuoteText));
  if (split.parts.isEmpty()) return Failed(nullptr, QString::fromUtf16(kUnknownAnswerText));
  const auto code = ParseNumber(split.parts[0]);
  if (!code) return Failed(nullptr, NotNumberError(u"код"_s, 0, split.parts[0]));
  const GroupSpec* group = *code <= 1000 ? GroupByAnswerCode(static_cast<int>(*code)) : nullptr;
  if (!group) return Failed(nullptr, QString::fromUtf16(kUnknownAnswerText));
  return DecodeFields(*group, split.parts.sliced(1));
}

Answer DecodeCableReply(QStringView line) {
  const GroupSpec* group = GroupByReplyPrefix(line);
  if (!group) return Failed(nullptr, QString::fromUtf16(kUnknownAnswerText));
  const ReplyFields split = SplitReplyFields(line);
  if (!split.ok()) return Failed(group, split.error);
  return DecodeFields(*group, split.fields);
}

}  // namespace protocol
