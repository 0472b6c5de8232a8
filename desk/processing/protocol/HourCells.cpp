#include "desk/processing/protocol/HourCells.h"

#include "desk/processing/protocol/NumberText.h"

using namespace Qt::StringLiterals;

namespace protocol {
namespace {

CommandText BadCode(const QString& code) { return {{}, u"53: неверный код ячейки \"%1\""_s.arg(code)}; }

bool NamesCell(MemoryCommand command) {
  return command == MemoryCommand::CloseCell || command == MemoryCommand::DeleteCell;
}

// The fields of 52,c: c, and the code where the command names a cell.
CommandText MemoryFields(MemoryCommand command, const QString& code, QStringList* fields) {
  const int c = static_cast<int>(command);
  if (c < 0 || c > 5) return {{}, u"52: нет команды %1"_s.arg(c)};
  fields->append(QString::number(c));
  if (NamesCell(command)) {
    if (!IsCellCode(code)) return BadCode(code);
    fields->append(code);
  }
  return {};
}

}  // namespace

bool IsCellCode(QStringView code) { return code.size() == 7 && ParseNumber(code).has_value(); }

QString CellListRead() { return CommandFrame(53, {u"0"_s}); }

CommandText CellsRead(const QString& code, qint64 count) {
  if (!IsCellCode(code)) return BadCode(code);
  if (count < 1) return {{}, u"53: число ячеек %1"_s.arg(count)};
  return {CommandFrame(53, {u"1"_s, code, QString::number(count)}), {}};
}

CommandText MemoryCommandText(MemoryCommand command, const QString& code) {
  QStringList fields;
  if (CommandText check = MemoryFields(command, code, &fields); !check.ok()) return check;
  return {CommandFrame(52, fields), {}};
}

QString CableCellListRead() { return u"AT_GETSG=0\r"_s; }

CommandText CableCellsRead(const QString& code, qint64 count) {
  const CommandText sms = CellsRead(code, count);
  if (!sms.ok()) return sms;
  return {u"AT_GETSG=1,%1,%2\r"_s.arg(code).arg(count), {}};
}

CommandText CableMemoryCommand(MemoryCommand command, const QString& code) {
  QStringList fields;
  if (CommandText check = MemoryFields(command, code, &fields); !check.ok()) return check;
  return {u"AT_SETSG="_s + fields.join(u',') + u'\r', {}};
}

HourCellResult DecodeHourCells(const QStringList& fields) {
  HourCellResult result;
  if (fields.isEmpty()) return result;  // nothing carried: index 0, no cells
  const auto index = ParseNumber(fields[0]);
  if (!index) return {{}, NotNumberError(u"HourCells"_s, 1, fields[0])};
  result.answer.index = *index;
  if (*index != 0 || fields.size() < 2) return result;
  const auto count = ParseNumber(fields[1]);
  if (!count) return {{}, NotNumberError(u"HourCells"_s, 2, fields[1])};
  result.answer.count = *count;
  for (qsizetype i = 2; i + 1 < fields.size() && result.answer.cells.size() < *count; i += 2) {
    if (!IsCellCode(fields[i])) return {{}, u"HourCells, поле %1: неверный код ячейки"_s.arg(i + 1)};
    const auto size = ParseNumber(fields[i + 1]);
    if (!size) return {{}, NotNumberError(u"HourCells"_s, static_cast<int>(i) + 2, fields[i + 1])};
    result.answer.cells.append({fields[i], *size});
  }
  return result;
}

QString CellDateText(const QString& code) {
  if (!IsCellCode(code)) return {};
  return code.mid(3, 2) + u'/' + code.mid(1, 2) + u"/0"_s + code.mid(0, 1);
}

QString CellHourText(const QString& code) {
  if (!IsCellCode(code)) return {};
  return code.mid(5, 2) + u":00"_s;
}

}  // namespace protocol
