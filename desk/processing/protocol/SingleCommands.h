#pragma once

#include "desk/processing/protocol/GroupCommands.h"

#include <QList>
#include <QString>
#include <QStringList>

// The single commands of a unit (codes 20 to 30): power, restart, passwords,
// command lock, last coordinate, modem command, information request and
// software version, with the items the operator chooses from.
namespace protocol {

enum class SingleCommand {
  ModemPower,       // 20,0,item
  GpsPower,         // 20,1,item
  ModemRestart,     // 21,0,item
  GpsRestart,       // 21,1,item
  Passwords,        // 22,item,"old","new"
  CommandLock,      // 23,item,"password"
  Information,      // 28,item
  SoftwareVersion,  // 30,item
};

struct SingleCommandSpec {
  SingleCommand kind;
  int code;
  int selector;  // the field before the item; -1 when none
  QStringList items;
  int initialItem;  // selected when the command's window opens
  int texts;        // quoted texts after the item (all secret)
};

const QList<SingleCommandSpec>& SingleCommands();
const SingleCommandSpec& Spec(SingleCommand kind);

// "#1#02#00#20,1,2", "#1#02#00#22,0,\"old\",\"new\"". `texts` are the
// passwords; each must pass the text rules.
CommandText SingleCommandText(SingleCommand kind, int item, const QStringList& texts = {});
// "AT_PAS=" + item + ",\"old\",\"new\"\r", the cable form of the password change.
CommandText CablePasswordCommand(int item, const QString& oldPassword, const QString& newPassword);
// "AT_VER=" + item + "\r".
CommandText CableSoftwareVersionRead(int item);

// "#1#02#00#24,1" and its cable form "AT_ECD=1\r".
QString LastCoordinateRead();
QString CableLastCoordinateRead();

// "#1#02#00#25,\"AT+CSQ\"": the text goes to the unit's GSM modem.
CommandText ModemCommandText(const QString& command);

}  // namespace protocol
