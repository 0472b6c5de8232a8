#pragma once

#include "desk/processing/protocol/GroupCommands.h"

#include <QList>
#include <QString>
#include <QStringView>

// The unit's memory of hour cells. A cell holds the coordinates of one hour
// and is named by a seven-digit code "YMMDDHH": last digit of the year,
// month, day, hour (UTC); 1120512 is the 12th of May 2001 (or 2011...), 12:00.
namespace protocol {

bool IsCellCode(QStringView code);

// The memory commands 52,c: c and whether it names a cell.
enum class MemoryCommand {
  ClearMemory = 0,
  CloseCell = 1,  // names a cell
  DeleteCell = 2,  // names a cell
  DeleteBadCells = 3,
  FormatMemory = 4,
  FormatAndClear = 5,
};

// "#1#02#00#53,0": the list of cells.
QString CellListRead();
// "#1#02#00#53,1,<code>,<count>": the coordinates of `count` cells from `code` on.
CommandText CellsRead(const QString& code, qint64 count);
// "#1#02#00#52,<c>" or "#1#02#00#52,<c>,<code>".
CommandText MemoryCommandText(MemoryCommand command, const QString& code = {});
// The same over the cable: "AT_GETSG=0\r", "AT_GETSG=1,<code>,<count>\r",
// "AT_SETSG=<c>[,<code>]\r".
QString CableCellListRead();
CommandText CableCellsRead(const QString& code, qint64 count);
CommandText CableMemoryCommand(MemoryCommand command, const QString& code = {});

struct HourCell {
  QString code;
  qint64 size = 0;  // what the unit reports beside the cell; added up before a read
};

// An answer 53 (or a cable "_GETSG:" line): index 0 is the list; for another
// index nothing is listed.
struct HourCellAnswer {
  qint64 index = 0;
  qint64 count = 0;        // the count the unit gave
  QList<HourCell> cells;   // the pairs it carried, at most `count`
};

// The fields after the code: index, count, then code and size pairs.
// Every number and code is checked; missing pairs are not looked for.
struct HourCellResult {
  HourCellAnswer answer;
  QString error;
};
HourCellResult DecodeHourCells(const QStringList& fields);

// "05/12/01" and "12:00" for 1120512, as the cell list shows them.
QString CellDateText(const QString& code);
QString CellHourText(const QString& code);

}  // namespace protocol
