#pragma once

// The coded values that the fields of the shared tables carry: one list for
// every program.

#include <QString>

#include <span>

namespace core {

// Send.SendStatus
enum SendStatus : int {
  ssQueued = 0,        // queued; also put back after a send time-out
  ssInModem = 1,       // handed to a modem, waiting for its confirmation
  ssSent = 2,          // confirmed by the modem, or written into an open data call
  ssFailed = 3,        // three tries, no channel, text too long, or a send error
  ssBarred = 4,        // abonent barred in Users
  ssUnknownPhone = 5,  // phone not in Users
};

// Manage.CommandStatus (3 is not used)
enum CommandStatus : int {
  csNew = 0,
  csRunning = 1,
  csDone = 2,
  csBarred = 4,
  csUnknownPhone = 5,
};

// Log.TypeMessage
enum TypeMessage : int {
  tmInformation = 0,
  tmWarning = 1,
  tmError = 2,
};

// Receive.ClassMessage: the class of a message's first frame group.
enum MessageClass : int {
  mcAlarm = 0,
  mcDevParam = 1,
  mcCommand = 2,
  mcInfo = 3,
  mcGps = 4,
};

// One coded value with the name the programs show for it.
struct CodedValue {
  int value;
  const char* name;
};

std::span<const CodedValue> SendStatuses();
std::span<const CodedValue> CommandStatuses();
std::span<const CodedValue> TypeMessages();
std::span<const CodedValue> MessageClasses();  // "ALARM" .. "GPS"
// The name of `value` in `codes`, empty when it is not listed.
QString CodeName(std::span<const CodedValue> codes, int value);

// Port of a Send or Log row that was handed to no channel.
inline constexpr int kNoChannelPort = 256;
// Port of a Receive row whose message came as an FTP file.
inline constexpr int kFtpPort = 0;

// Phone of a Log row meant for every operator.
inline constexpr char kBroadcastPhone[] = "BROADCAST";
// The phone that the log writer takes as no phone.
inline constexpr char kNoPhone[] = "0";

// Other of Receive and Send rows: how the message came or went.
inline constexpr char kOtherSms[] = "SMS CANNEL";
inline constexpr char kOtherDirect[] = "DIRECT CANNEL";
// Followed by the date and time from the FTP file's name.
inline const QString kOtherIpPrefix = QString::fromUtf8("IP CANNEL\r\nОтправлено : ");

// Other tags of Log rows.
std::span<const char* const> LogTags();

}  // namespace core
