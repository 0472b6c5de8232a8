// Fuzz entry for the unit message splitters and parser. Each input is read
// twice, as UTF-8 and as Latin-1 (so that every byte, NUL and CR included,
// reaches the splitter as one character), and the results are checked against
// a plain reference split. A mismatch aborts.
#include "core/text/MessageTexts.h"
#include "core/text/UnitMessage.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "unit message fuzz: %s\n", what);
    std::abort();
  }
}

QString UpToEnd(const QString& text) {
  qsizetype end = 0;
  while (end < text.size() && text[end] != u'\0' && text[end] != u'\r' && text[end] != u'\n') ++end;
  return text.first(end);
}

QStringList ReferenceSplit(const QString& body, QChar separator) {
  if (body.isEmpty()) return {};
  QStringList parts = body.split(separator);
  if (parts.last().isEmpty()) parts.removeLast();
  return parts;
}

struct LogRecorder {
  QStringList texts;
  core::MessageLogSink Sink() {
    return [this](int type, const QString& text) {
      Require(type == core::kMessageErrorLogType, "log row of an unexpected type");
      texts.append(text);
    };
  }
};

void CheckFrames(const QString& message) {
  LogRecorder log;
  const QStringList frames = core::SplitFrames(message, log.Sink());
  const QStringList expected = message.isEmpty() ? QStringList() : ReferenceSplit(UpToEnd(message.sliced(1)), u'#');
  if (expected.size() > core::kMaxFrames) {
    Require(frames.isEmpty(), "too many frames were not refused");
    Require(log.texts == QStringList{core::kFrameSplitErrorText.toString()}, "refused split without its row");
  } else {
    Require(frames == expected, "frames differ from the reference split");
    Require(log.texts.isEmpty(), "log row for a normal split");
  }
}

void CheckFields(const QString& payload) {
  LogRecorder log;
  const QStringList fields = core::SplitFields(payload, log.Sink());
  QString body = UpToEnd(payload);
  body.remove(u'"');
  const QStringList expected = ReferenceSplit(body, u',');
  if (expected.size() > core::kMaxFields) {
    Require(fields.isEmpty(), "too many fields were not refused");
    Require(log.texts == QStringList{core::kFieldSplitErrorText.toString()}, "refused split without its row");
  } else {
    Require(fields == expected, "fields differ from the reference split");
    Require(log.texts.isEmpty(), "log row for a normal split");
  }
}

void CheckParse(const QString& message) {
  LogRecorder log;
  qsizetype ipCalls = 0;
  core::MessageSinks sinks{log.Sink(), [&](const QString& phone, const QString& ip) {
                             Require(phone == u"+70000000000", "IP for another phone");
                             Require(!ip.contains(u',') && !ip.contains(u'"'), "IP is not one field");
                             ++ipCalls;
                           }};
  const core::message_info info = core::ParseMessage(QStringLiteral("+70000000000"), message, sinks);
  Require(info.Frames == core::SplitFrames(message), "record frames differ from SplitFrames");
  if (info.Frames.size() < 4) {
    Require(info.FrameCount == 0, "short message kept a frame count");
    Require(!log.texts.isEmpty() && log.texts.last() == core::kMessageFormatErrorText, "short message without its row");
    Require(info.ClassMessage == core::kUnknownMessageClass, "short message has a class");
    Require(ipCalls == 0, "short message set an IP");
  } else {
    Require(info.FrameCount == info.Frames.size(), "frame count is not the number of frames");
    Require(ipCalls <= info.FrameCount / 4, "more IP updates than groups");
  }
  Require(info.FieldCount == info.Fields.size(), "field count is not the number of fields");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto* bytes = reinterpret_cast<const char*>(data);
  const auto length = static_cast<qsizetype>(size);
  for (const QString& text : {QString::fromUtf8(bytes, length), QString::fromLatin1(bytes, length)}) {
    CheckFrames(text);
    CheckFields(text);
    CheckParse(text);
  }
  return 0;
}
