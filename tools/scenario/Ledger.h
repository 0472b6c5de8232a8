#pragma once

// What the simulated world did, as its peers saw it: the messages the units
// handed to the network, the commands that reached them, what the operators'
// desk queued and the faults injected. The checks hold the tables against it.

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

namespace scenario {

// One unit message, named by (phone, sequence id) across the whole run.
struct SentMessage {
  QString phone;
  quint32 sequence = 0;
  QString text;
  QString route;          // "SMS COM2", "FTP"
  QDateTime time;         // simulated time of the first hand-over attempt
  bool handedOver = false;  // reached a modem's storage or line, or the FTP folder
  QDateTime handedAt;       // simulated time of the hand-over
  int networkRetries = 0;   // attempts the network refused (a full SIM)
  bool leftInModem = false;  // still in a modem's storage at the end: never read
};

// A text a modem sent to a unit (what the unit received).
struct Delivery {
  QString phone;
  QString text;
  int port = 0;
  QDateTime time;  // simulated
};

// A Send row the desk queued; the tag in its text names it.
struct QueuedCommand {
  QString tag;
  QString phone;
  QString text;
  int expectedStatus = 2;  // 2 for a registered unit, 4 barred, 5 unknown phone
  QDateTime time;
};

// A QUERY the desk queued into Manage.
struct QueuedQuery {
  QString request;  // the Request of its Response row
  QString phone;
  QString command;
  QDateTime time;
};

// A fault and when it held (simulated times); `port` 0 for no channel.
struct Fault {
  enum Kind { Unplug, Silent, TableLock, Kill };
  Kind kind = Unplug;
  int port = 0;
  QDateTime from, to;
  QString note;
};

struct Ledger {
  QList<SentMessage> messages;
  QList<Delivery> deliveries;
  QList<QueuedCommand> commands;
  QList<QueuedQuery> queries;
  QList<Fault> faults;
  QDate firstDay;  // the day the run started on (simulated)
  QDate lastDay;   // the day it ended on
  // Unit messages still held by the network (never handed over) at the end.
  int heldByNetwork() const {
    int n = 0;
    for (const SentMessage& m : messages) n += m.handedOver ? 0 : 1;
    return n;
  }
};

}  // namespace scenario
