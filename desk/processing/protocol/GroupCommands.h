#pragma once

#include "desk/processing/protocol/ParameterGroups.h"

#include <QList>
#include <QString>
#include <QStringList>

// Command texts of the parameter groups, built from the group table: the
// unit's own form ("#1#02#00#" + code + fields), the cable form of the same
// fields and the reply lines that settings files keep. Every value goes
// through the field validator first, so nothing that would shift the unit's
// fields leaves here.
namespace protocol {

struct CommandText {
  QString text;
  QString error;  // why there is no text: "<group>, поле <n>: <reason>"
  bool ok() const { return error.isEmpty(); }
};

// "#1#02#00#" + code, and "," + each field when there are any.
QString CommandFrame(int code, const QStringList& fields = {});

// The write of a group entry: "#1#02#00#1,3,2,,0,0,12,0", "#1#02#00#48,0,\"…\",…".
// Missing values at the end count as left out; optional fields at the end
// that have no value are not written, all or none of them.
CommandText WriteCommand(const GroupValues& values);
// The read: "#1#02#00#1", "#1#02#00#49,2".
CommandText ReadCommand(const GroupSpec& group, int index = -1);
// The commands one after the other in one text (one SMS carries them all);
// the first error wins.
CommandText JoinCommands(const QList<CommandText>& commands);

// Over the cable, each ended by "\r": "AT_DEVCFG=3,2,,0,0,12,0", "AT_SETPH=0,…",
// "AT_DEVCFG?", "AT_GETPH=0".
CommandText CableWriteCommand(const GroupValues& values);
CommandText CableReadCommand(const GroupSpec& group, int index = -1);
// The unit's reply line to a cable read with these values, as a settings file
// keeps it: "_DEVCFG: 3,2,,0,0,12,0", "_GETPH: 0,\"…\",…".
CommandText ReplyLine(const GroupValues& values);

// An output line's write as its dialog builds it: off is "44,k,0"; on is
// "44,k,1", with the unit item and the time only when the time is not 0.
GroupValues OutputLineValues(int line, bool on, qint64 unitItem, qint64 time);
// A work mode's write: "56,k,0", "56,k,1", and for direct connection (3) and
// listen-in (4) the phone when one is given.
GroupValues WorkModeValues(int mode, bool on, const QString& phone = {});

}  // namespace protocol
