#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

// A unit message is a text whose first character is a marker ("#" in every
// message a unit sends), then frames separated by "#"; it ends at its end or at
// the first NUL, CR or LF. Frames come in groups of four: number, class, type
// (decimal integers) and a class-specific payload whose fields are separated
// by ",". Example: "#1#02#00#56,3,0" is number 1, class 2, type 0, payload
// "56,3,0".
namespace core {

// A message or payload with more frames or fields than this is refused with
// its Log row, so that a stray file or a flood of "#" cannot make the record
// grow without bound. Real messages hold a few dozen frames.
inline constexpr qsizetype kMaxFrames = 16384;
inline constexpr qsizetype kMaxFields = 16384;

// ClassMessage of a message whose first group has no decimal number, class or
// type. No message class has this code (they run from 0, ALARM, to 4, GPS), so
// such a row is never taken for an alarm.
inline constexpr quint8 kUnknownMessageClass = 255;

// The group that carries the unit's IP address: class 3 (INFO), type 2.
inline constexpr quint8 kInfoClass = 3;
inline constexpr quint8 kInfoIpAddressType = 2;

// The parsed-message record. Every parse makes a fresh one: nothing is left
// over from an earlier message.
struct message_info {
  // Frames of the message; 0 when it has fewer than four (no whole group) or
  // could not be split.
  qsizetype FrameCount = 0;
  // Number, class and type of the current (last walked) group, low 8 bits.
  quint8 Number = 0;
  quint8 Class = 0;
  quint8 Type = 0;
  // Class of the first group; kUnknownMessageClass when it was not read.
  quint8 ClassMessage = kUnknownMessageClass;
  // Fields of the last payload that was split (the IP address group).
  qsizetype FieldCount = 0;
  QString Phone;
  // What SplitFrames gave, also for a message refused for being too short.
  QStringList Frames;
  QString Payload;
  QStringList Fields;
};

// Receives a Log row: its TypeMessage and Message (no phone, no port, empty
// detail).
using MessageLogSink = std::function<void(int type, const QString& message)>;
// Receives the IP address of the unit with that phone, for its Users row.
using UnitIpSink = std::function<void(const QString& phone, const QString& ip)>;

struct MessageSinks {
  MessageLogSink Log;
  UnitIpSink UnitIp;
};

// The frames of a message, from the second character up to the end or the
// first NUL, CR or LF; the first character is skipped whatever it is. An empty
// last frame is not a frame: "#1#02#00#56,3,0" gives 4 frames, "#1#02#00#" 3,
// "#" none. More than kMaxFrames frames: a kFrameSplitErrorText row and none.
QStringList SplitFrames(QStringView message, const MessageLogSink& log = {});

// The comma fields of a payload, from its first character up to the end or
// the first NUL, CR or LF; double quotes are dropped, an empty last field is
// not counted: "\"ab\",5,,x" gives "ab", "5", "", "x"; "5," gives "5".
// More than kMaxFields fields: a kFieldSplitErrorText row and none.
QStringList SplitFields(QStringView payload, const MessageLogSink& log = {});

// Splits a message from `phone` and walks its groups. Fewer than four frames:
// FrameCount 0 and a kMessageFormatErrorText row. A number, class or type that
// is not a decimal integer (optional sign, ASCII digits, 32-bit range) ends
// the walk; the groups before it stay walked, a group is taken whole or not at
// all. A last group of fewer than four frames is skipped. Every class 3 type 2
// group hands the first field of its payload to `sinks.UnitIp`, in order, so
// the last such group of the message wins.
message_info ParseMessage(const QString& phone, QStringView message, const MessageSinks& sinks = {});

// A decimal integer as the units and the command texts write it ("02", "-1"):
// optional sign, ASCII digits only, within the 32-bit range.
std::optional<qint32> DecimalValue(QStringView text);

}  // namespace core
