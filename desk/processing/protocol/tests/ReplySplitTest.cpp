// The quote-aware splitters of the units' answers.
#include "desk/processing/protocol/ReplySplit.h"
#include "ProtocolTestValues.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace protocol {
namespace {

TEST(ReplySplit, ReplyLinesIntoFields) {
  QStringList sixtyFour;
  for (int i = 0; i < 64; ++i) sixtyFour.append(QString::number(i));
  const struct {
    const char* name;
    QString line;
    QStringList fields;
    bool ok;
  } cases[] = {
      {"a group reply", u"_DEVCFG: 3,2,,0,0,12,0"_s, {u"3"_s, u"2"_s, u""_s, u"0"_s, u"0"_s, u"12"_s, u"0"_s}, true},
      {"quotes are dropped", u"_GETMS: 0,\"ALARM1\",\"\""_s, {u"0"_s, u"ALARM1"_s, u""_s}, true},
      {"a quoted # and , do not split", u"_GSMCFG: 1,\"*99***1#\",\"a,b\""_s, {u"1"_s, u"*99***1#"_s, u"a,b"_s}, true},
      {"the character after the colon is skipped", u"_VER:x1,2"_s, {u"1"_s, u"2"_s}, true},
      {"CR LF ends the line", u"_VCECFG: 1\r\n2"_s, {u"1"_s}, true},
      {"a NUL ends the line", u"_VCECFG: 1"_s + QChar(u'\0') + u",2"_s, {u"1"_s}, true},
      {"nothing after the colon", u"_GETRC:"_s, {}, true},
      {"only the blank", u"_GETRC: "_s, {}, true},
      {"only the first colon counts", u"_VER: 1,12:30:00"_s, {u"1"_s, u"12:30:00"_s}, true},
      {"64 fields", u"_X: "_s + sixtyFour.join(u','), sixtyFour, true},
      {"65 fields", u"_X: "_s + sixtyFour.join(u',') + u",64"_s, {}, false},
      {"no colon", u"_DEVCFG 3,2"_s, {}, false},
      {"a quote left open", u"_GETPH: 0,\"+7900,1"_s, {}, false},
  };
  for (const auto& c : cases) {
    const ReplyFields split = SplitReplyFields(c.line);
    EXPECT_EQ(split.fields, c.fields) << c.name;
    EXPECT_EQ(split.ok(), c.ok) << c.name;
    if (!c.ok) { EXPECT_EQ(split.error, QString::fromUtf16(kReplyFrameErrorText)) << c.name; }
  }
}

TEST(ReplySplit, MessagesIntoFramesAndPayloadsIntoFields) {
  const struct {
    const char* name;
    QString text;
    bool frames;  // SplitUnitFrames, else SplitAnswerFields
    QStringList parts;
    bool openQuote;
  } cases[] = {
      {"one group", u"#1#02#00#56,3,0"_s, true, {u"1"_s, u"02"_s, u"00"_s, u"56,3,0"_s}, false},
      {"a quoted # stays in its frame, quotes kept", u"#1#02#01#6,\"*99#\",\"*99***1#\""_s, true,
       {u"1"_s, u"02"_s, u"01"_s, u"6,\"*99#\",\"*99***1#\""_s}, false},
      {"an empty last frame is not a frame", u"#1#02#00#"_s, true, {u"1"_s, u"02"_s, u"00"_s}, false},
      {"only the marker", u"#"_s, true, {}, false},
      {"a quote left open keeps the rest in one frame", u"#1#\"a#b"_s, true, {u"1"_s, u"\"a#b"_s}, true},
      {"CR ends the message", u"#1#2\r#3"_s, true, {u"1"_s, u"2"_s}, false},
      {"fields keep empty ones, the last too", u"a,,b,"_s, false, {u"a"_s, u""_s, u"b"_s, u""_s}, false},
      {"a quoted comma", u"\"a,b\",c"_s, false, {u"a,b"_s, u"c"_s}, false},
      {"quotes in the middle of a field", u"ab\"c,d\"e,f"_s, false, {u"abc,de"_s, u"f"_s}, false},
      {"an empty payload", QString(), false, {}, false},
      {"a lone quote", u"\""_s, false, {u""_s}, true},
  };
  for (const auto& c : cases) {
    const SplitResult split = c.frames ? SplitUnitFrames(c.text) : SplitAnswerFields(c.text);
    EXPECT_EQ(split.parts, c.parts) << c.name;
    EXPECT_EQ(split.openQuote, c.openQuote) << c.name;
  }
}

}  // namespace
}  // namespace protocol
