#include "core/text/MessageTexts.h"
#include "core/text/UnitMessage.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace core {
namespace {

// "#<n>#<class>#<type>#<payload>" for `groups` groups, numbers 0, 1, ...
QString Groups(int groups, int cls = 4, int type = 1) {
  QString message;
  for (int i = 0; i < groups; ++i) message += QStringLiteral("#%1#%2#%3#p%1").arg(i).arg(cls).arg(type);
  return message;
}

// n frames "f0" ... "f<n-1>".
QString Frames(int n) {
  QString message;
  for (int i = 0; i < n; ++i) message += QStringLiteral("#f%1").arg(i);
  return message;
}

struct Recorder {
  std::vector<std::pair<int, QString>> logs;
  std::vector<std::pair<QString, QString>> ips;
  MessageSinks Sinks() {
    return {[this](int type, const QString& text) { logs.emplace_back(type, text); },
            [this](const QString& phone, const QString& ip) { ips.emplace_back(phone, ip); }};
  }
  QStringList LogTexts() const {
    QStringList texts;
    for (const auto& [type, text] : logs) texts.append(text);
    return texts;
  }
};

struct SplitCase {
  const char* name;
  QString text;
  QStringList expected;
};

TEST(UnitMessageSplitFrames, TableOfMessages) {
  QStringList three_hundred;
  for (int i = 0; i < 300; ++i) three_hundred.append(QStringLiteral("f%1").arg(i));
  const std::vector<SplitCase> cases = {
      {"one group", u"#1#02#00#56,3,0"_s, {"1", "02", "00", "56,3,0"}},
      {"empty last frame is not a frame", u"#1#02#00#"_s, {"1", "02", "00"}},
      {"empty text", QString(), {}},
      {"only the marker", u"#"_s, {}},
      {"marker and a separator: one empty frame", u"##"_s, {""}},
      {"empty frame in the middle is kept", u"#a##b"_s, {"a", "", "b"}},
      {"CR LF ends the text", u"#1#02#00#56,3,0\r\n#2#04#01#x"_s, {"1", "02", "00", "56,3,0"}},
      {"LF alone ends the text", u"#1#02\n#00"_s, {"1", "02"}},
      {"CR right after the marker", u"#\r#1#2"_s, {}},
      {"NUL ends the text", QString::fromUtf16(u"#1#2\0#3#4", 9), {"1", "2"}},
      {"no marker: first character lost", u"1#02#00#56,3,0"_s, {"", "02", "00", "56,3,0"}},
      {"any first character is skipped", u"X12#3"_s, {"12", "3"}},
      {"marker is a separator only after the first", u"###"_s, {"", ""}},
      {"300 frames, none folded or lost", Frames(300), three_hundred},
      {"Cyrillic payload", u"#1#0#0#Тревога"_s, {"1", "0", "0", "Тревога"}},
  };
  for (const auto& c : cases) {
    Recorder rec;
    EXPECT_EQ(SplitFrames(c.text, rec.Sinks().Log), c.expected) << c.name;
    EXPECT_TRUE(rec.logs.empty()) << c.name;
  }
}

TEST(UnitMessageSplitFrames, LimitRefusesLongerMessagesWithTheRow) {
  Recorder rec;
  EXPECT_EQ(SplitFrames(Frames(kMaxFrames), rec.Sinks().Log).size(), kMaxFrames);
  EXPECT_TRUE(rec.logs.empty());

  // One frame more, also when the extra frame is the unterminated last one.
  for (const QString& message : {Frames(kMaxFrames + 1), Frames(kMaxFrames) + u"#"_s + u"x"_s}) {
    Recorder over;
    EXPECT_TRUE(SplitFrames(message, over.Sinks().Log).isEmpty());
    ASSERT_EQ(over.logs.size(), 1u);
    EXPECT_EQ(over.logs[0].first, 2);
    EXPECT_EQ(over.logs[0].second, kFrameSplitErrorText);
  }
  // A trailing separator adds no frame, so it does not cross the limit.
  Recorder edge;
  EXPECT_EQ(SplitFrames(Frames(kMaxFrames) + u"#"_s, edge.Sinks().Log).size(), kMaxFrames);
  EXPECT_TRUE(edge.logs.empty());
}

TEST(UnitMessageSplitFields, TableOfPayloads) {
  const std::vector<SplitCase> cases = {
      {"quoted word, number, empty, letter", u"\"word\",5,,x"_s, {"word", "5", "", "x"}},
      {"trailing comma: empty last field not counted", u"56,3,"_s, {"56", "3"}},
      {"plain", u"56,3,0"_s, {"56", "3", "0"}},
      {"empty payload", QString(), {}},
      {"first character is not skipped", u"#a,b"_s, {"#a", "b"}},
      {"single comma: one empty field", u","_s, {""}},
      {"two commas: two empty fields", u",,"_s, {"", ""}},
      {"last field of quotes only is empty", u"a,\"\""_s, {"a"}},
      {"quotes inside a field", u"a\"b\"c,d"_s, {"abc", "d"}},
      {"comma inside quotes still separates", u"\"a,b\""_s, {"a", "b"}},
      {"CR ends the payload", u"1,2\r,3"_s, {"1", "2"}},
      {"NUL ends the payload", QString::fromUtf16(u"1\0,2", 4), {"1"}},
      {"IP address", u"10.1.2.3"_s, {"10.1.2.3"}},
  };
  for (const auto& c : cases) {
    Recorder rec;
    EXPECT_EQ(SplitFields(c.text, rec.Sinks().Log), c.expected) << c.name;
    EXPECT_TRUE(rec.logs.empty()) << c.name;
  }
}

TEST(UnitMessageSplitFields, LimitRefusesLongerPayloadsWithTheRow) {
  const QString atLimit = QString(u"x,"_s).repeated(kMaxFields);
  Recorder rec;
  EXPECT_EQ(SplitFields(atLimit, rec.Sinks().Log).size(), kMaxFields);
  EXPECT_TRUE(rec.logs.empty());

  EXPECT_TRUE(SplitFields(atLimit + u"x"_s, rec.Sinks().Log).isEmpty());
  EXPECT_EQ(rec.LogTexts(), QStringList{kFieldSplitErrorText.toString()});
}

struct ParseCase {
  const char* name;
  QString message;
  qsizetype frameCount;
  int number, cls, type, classMessage;
  QString payload;
  bool formatError;
};

TEST(UnitMessageParse, TableOfMessages) {
  const int unknown = kUnknownMessageClass;
  const std::vector<ParseCase> cases = {
      {"one group", u"#1#02#00#56,3,0"_s, 4, 1, 2, 0, 2, u"56,3,0"_s, false},
      {"first group of class 4", u"#7#4#1#x#8#2#0#y"_s, 8, 8, 2, 0, 4, u"y"_s, false},
      {"three frames", u"#1#02#00#"_s, 0, 0, 0, 0, unknown, QString(), true},
      {"only the marker", u"#"_s, 0, 0, 0, 0, unknown, QString(), true},
      {"empty text", QString(), 0, 0, 0, 0, unknown, QString(), true},
      {"CR LF then more frames", u"#1#02#00#56,3,0\r\n#2#04#01#x"_s, 4, 1, 2, 0, 2, u"56,3,0"_s, false},
      {"no marker: empty first frame ends the walk", u"1#02#00#56,3,0"_s, 4, 0, 0, 0, unknown, QString(),
       false},
      {"second group not decimal: first kept", u"#1#2#0#p#x#3#1#q"_s, 8, 1, 2, 0, 2, u"p"_s, false},
      {"type not decimal: group taken whole or not", u"#1#2#0#p#5#3#z#q"_s, 8, 1, 2, 0, 2, u"p"_s, false},
      {"incomplete last group skipped", u"#1#2#0#p#5#3#2"_s, 7, 1, 2, 0, 2, u"p"_s, false},
      {"low 8 bits", u"#258#-1#513#p"_s, 4, 2, 255, 1, 255, u"p"_s, false},
      {"plus sign", u"#+1#+2#0#p"_s, 4, 1, 2, 0, 2, u"p"_s, false},
      {"beyond 32 bits is not decimal", u"#4294967298#2#0#p"_s, 4, 0, 0, 0, unknown, QString(), false},
      {"blank is not decimal", u"# 1#2#0#p"_s, 4, 0, 0, 0, unknown, QString(), false},
      {"sign alone is not decimal", u"#-#2#0#p"_s, 4, 0, 0, 0, unknown, QString(), false},
      {"non-ASCII digit is not decimal", u"#١#2#0#p"_s, 4, 0, 0, 0, unknown, QString(), false},
      {"empty payload", u"#1#2#0##"_s, 4, 1, 2, 0, 2, QString(), false},
      {"300 frames: walk ends at the last group", Groups(75), 300, 74, 4, 1, 4, u"p74"_s, false},
      {"253 frames: walk ends", Groups(63) + u"#1"_s, 253, 62, 4, 1, 4, u"p62"_s, false},
  };
  for (const auto& c : cases) {
    Recorder rec;
    const message_info info = ParseMessage(u"+79001234567"_s, c.message, rec.Sinks());
    EXPECT_EQ(info.FrameCount, c.frameCount) << c.name;
    EXPECT_EQ(info.Number, c.number) << c.name;
    EXPECT_EQ(info.Class, c.cls) << c.name;
    EXPECT_EQ(info.Type, c.type) << c.name;
    EXPECT_EQ(info.ClassMessage, c.classMessage) << c.name;
    EXPECT_EQ(info.Payload, c.payload) << c.name;
    EXPECT_EQ(info.Phone, u"+79001234567"_s) << c.name;
    EXPECT_EQ(rec.LogTexts(), c.formatError ? QStringList{kMessageFormatErrorText.toString()} : QStringList())
        << c.name;
    for (const auto& [type, text] : rec.logs) EXPECT_EQ(type, kMessageErrorLogType) << c.name;
    EXPECT_TRUE(rec.ips.empty()) << c.name;
  }
}

TEST(UnitMessageParse, ShortMessageKeepsItsFramesButNoCount) {
  const message_info info = ParseMessage(QString(), u"#1#02#00#"_s);
  EXPECT_EQ(info.FrameCount, 0);
  EXPECT_EQ(info.Frames, (QStringList{"1", "02", "00"}));
}

TEST(UnitMessageParse, TooManyFramesGivesBothRows) {
  Recorder rec;
  const message_info info = ParseMessage(QString(), Frames(kMaxFrames + 1), rec.Sinks());
  EXPECT_EQ(info.FrameCount, 0);
  EXPECT_TRUE(info.Frames.isEmpty());
  EXPECT_EQ(rec.LogTexts(),
            (QStringList{kFrameSplitErrorText.toString(), kMessageFormatErrorText.toString()}));
}

TEST(UnitMessageParse, IpSinkGetsEveryAddressInOrderSoTheLastWins) {
  Recorder rec;
  const message_info info =
      ParseMessage(u"+79001234567"_s, u"#1#3#2#10.0.0.1#2#4#1#x#3#03#02#\"10.0.0.2\",7"_s, rec.Sinks());
  ASSERT_EQ(rec.ips.size(), 2u);
  EXPECT_EQ(rec.ips[0], std::make_pair(u"+79001234567"_s, u"10.0.0.1"_s));
  EXPECT_EQ(rec.ips.back(), std::make_pair(u"+79001234567"_s, u"10.0.0.2"_s));
  EXPECT_EQ(info.Fields, (QStringList{"10.0.0.2", "7"}));
  EXPECT_EQ(info.FieldCount, 2);
  EXPECT_EQ(info.ClassMessage, 3);
  EXPECT_TRUE(rec.logs.empty());
}

TEST(UnitMessageParse, IpSinkOnlyForClass3Type2AndNotPastTheWalk) {
  Recorder rec;
  // Class 3 type 1, class 2 type 2, then an IP group after a broken group.
  ParseMessage(u"1"_s, u"#1#3#1#10.0.0.1#2#2#2#10.0.0.2#x#3#2#1#3#3#2#10.0.0.3"_s, rec.Sinks());
  EXPECT_TRUE(rec.ips.empty());
  // An incomplete IP group ("#1#3#2" without payload) is skipped.
  ParseMessage(u"1"_s, u"#1#2#0#p#1#3#2"_s, rec.Sinks());
  EXPECT_TRUE(rec.ips.empty());
  // An empty payload is an empty address, as the unit sent it.
  ParseMessage(u"1"_s, u"#1#3#2##"_s, rec.Sinks());
  ASSERT_EQ(rec.ips.size(), 1u);
  EXPECT_EQ(rec.ips[0].second, QString());
}

TEST(UnitMessageParse, IpPayloadWithTooManyFieldsLeavesTheAddressAndWalksOn) {
  Recorder rec;
  const QString huge = QString(u"1,"_s).repeated(kMaxFields) + u"1"_s;
  ParseMessage(u"1"_s, u"#1#3#2#"_s + huge + u"#2#3#2#10.0.0.9"_s, rec.Sinks());
  EXPECT_EQ(rec.LogTexts(), QStringList{kFieldSplitErrorText.toString()});
  ASSERT_EQ(rec.ips.size(), 1u);
  EXPECT_EQ(rec.ips[0].second, u"10.0.0.9"_s);
}

TEST(UnitMessageParse, NothingStaleFromAnEarlierMessage) {
  const QString longMessage = Frames(40) + u"#1#3#2#10.0.0.1"_s;
  EXPECT_EQ(SplitFrames(longMessage).size(), 44);
  EXPECT_EQ(SplitFrames(u"#a#b"_s), (QStringList{"a", "b"}));

  const message_info first = ParseMessage(u"1"_s, u"#1#3#2#10.0.0.1,5#2#4#1#x"_s);
  EXPECT_EQ(first.ClassMessage, 3);
  EXPECT_EQ(first.FieldCount, 2);
  const message_info second = ParseMessage(u"1"_s, u"#x#0#0#y"_s);
  EXPECT_EQ(second.FrameCount, 4);
  EXPECT_EQ(second.Frames, (QStringList{"x", "0", "0", "y"}));
  EXPECT_EQ(second.ClassMessage, kUnknownMessageClass);
  EXPECT_EQ(second.Number, 0);
  EXPECT_EQ(second.Payload, QString());
  EXPECT_TRUE(second.Fields.isEmpty());
  EXPECT_EQ(second.FieldCount, 0);
}

}  // namespace
}  // namespace core
