#pragma once

#include <QString>

#include <optional>

namespace core {

// A unit's message file: "YYMMDDhhmmss" (when the unit sent it), one
// separator character, the unit's IMSI (15 digits) and ".SMG", for example
// "240131235959_250991234567890.SMG": 28 characters before the extension.
inline constexpr int kMessageFileStemLength = 28;
inline constexpr int kMessageFileNameLength = 32;
inline constexpr char kMessageFileExtension[] = ".SMG";

// True for a name of exactly that form: 12 digits that make a real date
// (years 2000-2099) and time, a printable ASCII separator that is neither
// '/' nor '\', 15 IMSI digits and ".SMG" in capitals. Nothing else is ever
// fetched from a server, so a name from a listing can never reach outside
// the folder.
bool IsMessageFileName(const QString& name);

// The name a listing line stands for, or nothing. The line may carry a
// folder in front of the name ("DATA/240131235959_250991234567890.SMG"):
// the name alone is taken, and the folder dropped. A line whose ".SMG" is
// not at its end, whose name is not of the form above, or whose 28
// characters before ".SMG" are glued to more text ("X2401...SMG") stands for
// no message file. The extension is case-sensitive: ".smg" is not one.
std::optional<QString> MessageFileNameFromListing(const QString& line);

// What the name of a message file says.
struct MessageFileInfo {
  QString imsi;      // characters 14 to 28
  QString sentText;  // "MM/dd/yyyy HH:mm:ss", when the unit sent it
};

// Nothing when `name` is not a message file name.
std::optional<MessageFileInfo> ParseMessageFileName(const QString& name);

// Other of the Receive row of a message file: "IP CANNEL\r\nОтправлено : "
// followed by the sending time.
QString MessageFileOther(const MessageFileInfo& info);

}  // namespace core
