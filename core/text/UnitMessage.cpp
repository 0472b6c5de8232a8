#include "core/text/UnitMessage.h"

#include "core/text/MessageTexts.h"

#include <limits>
#include <optional>

namespace core {

namespace {

// Index of the first NUL, CR or LF at or after `from`, or the size.
qsizetype TextEnd(QStringView text, qsizetype from) {
  for (qsizetype i = from; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c == u'\0' || c == u'\r' || c == u'\n') return i;
  }
  return text.size();
}

// Splits `body` at `separator`, dropping an empty last piece. Gives nothing
// when there would be more than `limit` pieces.
std::optional<QList<QStringView>> SplitBounded(QStringView body, QChar separator, qsizetype limit) {
  QList<QStringView> pieces;
  if (body.isEmpty()) return pieces;
  qsizetype start = 0;
  while (true) {
    const qsizetype at = body.indexOf(separator, start);
    if (at < 0) {
      // The last piece; an empty one is not counted.
      if (start < body.size()) {
        if (pieces.size() == limit) return std::nullopt;
        pieces.append(body.sliced(start));
      }
      return pieces;
    }
    if (pieces.size() == limit) return std::nullopt;
    pieces.append(body.sliced(start, at - start));
    start = at + 1;
  }
}

void Log(const MessageLogSink& log, QStringView text) {
  if (log) log(kMessageErrorLogType, text.toString());
}

// Low 8 bits, as the record keeps them ("-1" is 255, "258" is 2).
quint8 Low8(qint32 value) { return static_cast<quint8>(static_cast<quint32>(value) & 0xFFu); }

// Quotes are dropped wherever they are and separate nothing, so they can go
// before the split: "\"ab\"," is the single field "ab".
std::optional<QStringList> SplitFieldsChecked(QStringView payload) {
  QString body = payload.first(TextEnd(payload, 0)).toString();
  body.remove(u'"');
  const auto pieces = SplitBounded(body, u',', kMaxFields);
  if (!pieces) return std::nullopt;
  QStringList fields;
  fields.reserve(pieces->size());
  for (QStringView piece : *pieces) fields.append(piece.toString());
  return fields;
}

}  // namespace

// A decimal integer as the units write it ("02", "-1"): optional sign, ASCII
// digits only, within the 32-bit range.
std::optional<qint32> DecimalValue(QStringView text) {
  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  qint64 value = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
    if (value > qint64(1) << 31) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<qint32>::max() || value < std::numeric_limits<qint32>::min()) {
    return std::nullopt;
  }
  return static_cast<qint32>(value);
}


QStringList SplitFrames(QStringView message, const MessageLogSink& log) {
  if (message.isEmpty()) return {};
  const QStringView body = message.sliced(1, TextEnd(message, 1) - 1);
  const auto pieces = SplitBounded(body, u'#', kMaxFrames);
  if (!pieces) {
    Log(log, kFrameSplitErrorText);
    return {};
  }
  QStringList frames;
  frames.reserve(pieces->size());
  for (QStringView piece : *pieces) frames.append(piece.toString());
  return frames;
}

QStringList SplitFields(QStringView payload, const MessageLogSink& log) {
  auto fields = SplitFieldsChecked(payload);
  if (!fields) {
    Log(log, kFieldSplitErrorText);
    return {};
  }
  return std::move(*fields);
}

message_info ParseMessage(const QString& phone, QStringView message, const MessageSinks& sinks) {
  message_info info;
  info.Phone = phone;
  info.Frames = SplitFrames(message, sinks.Log);
  info.FrameCount = info.Frames.size();
  if (info.FrameCount < 4) {
    info.FrameCount = 0;
    Log(sinks.Log, kMessageFormatErrorText);
    return info;
  }
  // Whole groups only: "#1#2#0#p#1#3" walks the first group and skips "1#3".
  for (qsizetype g = 0; g + 3 < info.FrameCount; g += 4) {
    const auto number = DecimalValue(info.Frames[g]);
    const auto cls = DecimalValue(info.Frames[g + 1]);
    const auto type = DecimalValue(info.Frames[g + 2]);
    if (!number || !cls || !type) break;
    info.Number = Low8(*number);
    info.Class = Low8(*cls);
    info.Type = Low8(*type);
    if (g == 0) info.ClassMessage = info.Class;
    info.Payload = info.Frames[g + 3];
    if (info.Class == kInfoClass && info.Type == kInfoIpAddressType) {
      // A payload that cannot be split leaves the address as it is.
      auto fields = SplitFieldsChecked(info.Payload);
      if (!fields) {
        Log(sinks.Log, kFieldSplitErrorText);
        continue;
      }
      info.Fields = std::move(*fields);
      info.FieldCount = info.Fields.size();
      if (sinks.UnitIp) sinks.UnitIp(info.Phone, info.Fields.value(0));
    }
  }
  return info;
}

}  // namespace core
