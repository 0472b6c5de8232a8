#pragma once

// The text of a hive file, in the REGEDIT4 export syntax, UTF-8:
//
//   REGEDIT4
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Maker]
//   @="default value"
//   "Path"="C:\\Data \"new\""
//   "Count"=dword:00000002
//   "Key"=hex:01,02,ff
//   "Note"=hex(1):d1,81,0a,32,00
//
// - A string is written between quotes with only '\' and '"' escaped, as
//   regedit does. A string holding a character that cannot stand on one line
//   of such a file (a line break, a tab or any other control character) is
//   written as hex(1): its UTF-8 bytes followed by one 00 terminator. Reading
//   hex(1) drops that one terminator, so a string that itself ends in U+0000
//   survives.
// - dword: is 1 to 8 hex digits, the 32 bits of a signed integer.
// - hex: bytes are binary data; long lists continue on the next line after a
//   trailing backslash (the next line is indented by two spaces).
// - Every key is written as a section, the empty ones too, so that a key
//   that was created stays; the hive's own section only when it has values.
// - Lines starting with ';' are comments; CRLF line ends and a UTF-8 byte
//   order mark are accepted. Other value types (hex(2), hex(7), ...) and the
//   deletion forms of an import file ([-Key], "Name"=-) are errors: a hive
//   file holds only what this layer writes.

#include <QByteArray>
#include <QString>

#include <variant>

#include "platform/registry/RegistryTree.h"

namespace platform {

struct RegistryParseError {
  int line = 0;  // 1-based line of the file
  QString message;
};

// The tree of a hive whose section names start with hiveName
// (e.g. "HKEY_LOCAL_MACHINE"), or the first error with its line.
std::variant<RegistryKey, RegistryParseError> ParseRegistryText(const QByteArray& text,
                                                                 const QString& hiveName);

// The file text of a tree; ParseRegistryText gives the same tree back.
QByteArray FormatRegistryText(const RegistryKey& root, const QString& hiveName);

// Whether a name can be written into a hive file: a value name or a key name
// holds no control character; a key name is also non-empty and has no '\'.
bool IsValidValueName(const QString& name);
bool IsValidKeyName(const QString& name);

}  // namespace platform
