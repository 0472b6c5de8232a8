#include "desk/processing/protocol/GroupCommands.h"

#include "desk/processing/protocol/FieldValidator.h"

using namespace Qt::StringLiterals;

namespace protocol {
namespace {

QString FieldError(const GroupSpec& group, int position, const QString& reason) {
  return u"%1, поле %2: %3"_s.arg(group.name).arg(position).arg(reason);
}

struct EncodedFields {
  QStringList fields;
  QString error;
};

QString FieldText(const FieldSpec& field, const FieldValue& value) {
  switch (field.kind) {
    case FieldKind::Empty:
      return {};
    case FieldKind::Text:
    case FieldKind::Letter:
      return u'"' + std::get<QString>(value) + u'"';
    default:
      return QString::number(std::get<qint64>(value));
  }
}

// The fields of the entry as texts, validated; `index` prefixed for a list group.
EncodedFields Encode(const GroupValues& values) {
  if (!values.group) return {{}, u"нет группы"_s};
  const GroupSpec& group = *values.group;
  const EntrySpec* entry = group.shape == GroupShape::Custom ? nullptr : group.Entry(values.index);
  if (!entry) return {{}, u"%1: нет записи %2"_s.arg(group.name).arg(values.index)};
  if (values.fields.size() > entry->fields.size())
    return {{}, FieldError(group, static_cast<int>(entry->fields.size()) + 1, u"лишнее поле"_s)};
  EncodedFields out;
  if (group.shape == GroupShape::List) out.fields.append(QString::number(values.index));
  bool leftOut = false;  // an optional field had no value: everything after it must be left out too
  for (qsizetype i = 0; i < entry->fields.size(); ++i) {
    const FieldSpec& field = entry->fields[i];
    const FieldValue value = i < values.fields.size() ? values.fields[i] : FieldValue{};
    const bool absent = std::holds_alternative<std::monostate>(value);
    if (absent && field.optional) {
      leftOut = true;
      continue;
    }
    if (leftOut) return {{}, FieldError(group, static_cast<int>(i), QString::fromUtf16(kNoValueText))};
    if (const QString problem = FieldProblem(field, value); !problem.isEmpty())
      return {{}, FieldError(group, static_cast<int>(i) + 1, problem)};
    out.fields.append(FieldText(field, value));
  }
  return out;
}

CommandText ReadCheck(const GroupSpec& group, int index) {
  if (group.shape == GroupShape::Custom || group.readCode == 0) return {{}, u"%1: не читается"_s.arg(group.name)};
  if (!group.Entry(index)) return {{}, u"%1: нет записи %2"_s.arg(group.name).arg(index)};
  return {};
}

}  // namespace

QString CommandFrame(int code, const QStringList& fields) {
  QString text = QString::fromUtf16(kCommandHeader) + QString::number(code);
  for (const QString& field : fields) text += u',' + field;
  return text;
}

CommandText WriteCommand(const GroupValues& values) {
  const EncodedFields encoded = Encode(values);
  if (!encoded.error.isEmpty()) return {{}, encoded.error};
  if (values.group->writeCode == 0) return {{}, u"%1: не записывается"_s.arg(values.group->name)};
  return {CommandFrame(values.group->writeCode, encoded.fields), {}};
}

CommandText ReadCommand(const GroupSpec& group, int index) {
  if (CommandText check = ReadCheck(group, index); !check.ok()) return check;
  if (group.shape == GroupShape::List) return {CommandFrame(group.readCode, {QString::number(index)}), {}};
  return {CommandFrame(group.readCode), {}};
}

CommandText JoinCommands(const QList<CommandText>& commands) {
  CommandText joined;
  for (const CommandText& command : commands) {
    if (!command.ok()) return {{}, command.error};
    joined.text += command.text;
  }
  return joined;
}

CommandText CableWriteCommand(const GroupValues& values) {
  const EncodedFields encoded = Encode(values);
  if (!encoded.error.isEmpty()) return {{}, encoded.error};
  if (values.group->cableWrite.isEmpty()) return {{}, u"%1: нет команды кабеля"_s.arg(values.group->name)};
  return {values.group->cableWrite + u'=' + encoded.fields.join(u',') + u'\r', {}};
}

CommandText CableReadCommand(const GroupSpec& group, int index) {
  if (CommandText check = ReadCheck(group, index); !check.ok()) return check;
  if (group.cableRead.isEmpty()) return {{}, u"%1: нет команды кабеля"_s.arg(group.name)};
  if (group.shape == GroupShape::List) return {group.cableRead + u'=' + QString::number(index) + u'\r', {}};
  return {group.cableRead + u"?\r"_s, {}};
}

CommandText ReplyLine(const GroupValues& values) {
  const EncodedFields encoded = Encode(values);
  if (!encoded.error.isEmpty()) return {{}, encoded.error};
  if (values.group->replyPrefix.isEmpty()) return {{}, u"%1: нет ответа кабеля"_s.arg(values.group->name)};
  return {values.group->replyPrefix + u' ' + encoded.fields.join(u','), {}};
}

GroupValues OutputLineValues(int line, bool on, qint64 unitItem, qint64 time) {
  GroupValues values{FindGroup(u"OutputLines"), line, {qint64{on ? 1 : 0}}};
  if (on && time != 0) values.fields << unitItem << time;
  return values;
}

GroupValues WorkModeValues(int mode, bool on, const QString& phone) {
  GroupValues values{FindGroup(u"WorkModes"), mode, {qint64{on ? 1 : 0}}};
  if (on && (mode == 3 || mode == 4) && !phone.isEmpty()) values.fields << phone;
  return values;
}

}  // namespace protocol
