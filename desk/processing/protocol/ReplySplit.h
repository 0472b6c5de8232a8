#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Splitters for the units' answers that respect double quotes: a "#" or ","
// inside a quoted text does not split it. The default GSM dial number
// "*99***1#" holds a "#", so the answer
//   #1#02#01#6,1,"*99***1#","*99#","","",5,5,1
// is one group whose third field is *99***1#.
// Every splitter reads up to the end or the first NUL, CR or LF.
namespace protocol {

struct SplitResult {
  QStringList parts;
  bool openQuote = false;  // a double quote was not closed: the rest is one part
};

// `text` split at `separator` outside double quotes. With keepQuotes the
// quotes stay in the parts (frames, split again later); without, they are
// dropped. Every part is kept, an empty last one included: "a,,b," gives
// "a", "", "b", ""; an empty text gives no part.
SplitResult SplitQuoted(QStringView text, QChar separator, bool keepQuotes);

// The frames of a unit message: from its second character on (the first is
// the marker), split at "#" outside quotes, quotes kept. As for the plain
// frame splitter, an empty last frame is not a frame: "#1#02#00#" gives 3.
SplitResult SplitUnitFrames(QStringView message);

// The comma fields of an answer payload, quotes dropped.
SplitResult SplitAnswerFields(QStringView payload);

// A cable reply line "_KEY: f1,f2,...": its fields, at most kReplyFieldSlots.
inline constexpr int kReplyFieldSlots = 64;
inline constexpr char16_t kReplyFrameErrorText[] = u"Ошибка AT фрейма !!!";

struct ReplyFields {
  QStringList fields;
  QString error;  // kReplyFrameErrorText, with `fields` empty, when the line could not be split
  bool ok() const { return error.isEmpty(); }
};

// The fields start at the second character after the first ":" (the blank
// after the colon is skipped) and are split like an answer's. A line without
// ":", with an unclosed quote or with more than kReplyFieldSlots fields is an
// error.
ReplyFields SplitReplyFields(QStringView line);

}  // namespace protocol
