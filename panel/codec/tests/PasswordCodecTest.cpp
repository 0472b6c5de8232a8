#include "panel/codec/PasswordCodec.h"

#include "core/text/Clock.h"
#include "core/text/Cp1251.h"

#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace panel {
namespace {

struct StatusRecorder final : StatusSink {
  void ShowStatusMessage(const QString& text) override { texts.append(text); }
  QStringList texts;
};

const QStringList kBadValue{kBadValueText.toString()};

QDateTime At(int h, int m, int s, int ms = 0) { return QDateTime(QDate(2024, 3, 5), QTime(h, m, s, ms)); }

// Cipher texts computed from the published definitions (SHA-1 of the key text,
// RC4 keyed with all 20 digest bytes, Base64 with "=" filling), independently
// of this code.
struct CipherVector {
  const char* key;
  QString plain;
  const char* cipher;
};
const CipherVector kCipherVectors[] = {
    {"120000", u"kelp"_s, "MZZCxA=="},
    {"235959", u"mervalto1"_s, "+MPzwI5VWVok"},
    {"000000", u"abcdefghij"_s, "2hVM94X5qXmjRQ=="},
    {"134725", u"Q7wz!x"_s, "Dv3t2Aaa"},
    {"134725", u"Пароль1"_s, "kCpqTMwejg=="},  // Windows-1251 bytes CF E0 F0 EE EB FC 31
    {"061508", u""_s, ""},
};

TEST(PasswordCodecCipher, PublishedDefinitionsBothWays) {
  ASSERT_TRUE(core::HasWindows1251());
  for (const auto& v : kCipherVectors) {
    SCOPED_TRACE(v.key);
    StatusRecorder status;
    PasswordCodec codec(status);
    EXPECT_EQ(codec.EncryptText(u"0"_s, QString::fromLatin1(v.key), v.plain), QString::fromLatin1(v.cipher));
    EXPECT_EQ(codec.DecryptText(u"0"_s, QString::fromLatin1(v.key), QString::fromLatin1(v.cipher)), v.plain);
    EXPECT_TRUE(status.texts.isEmpty());
  }
}

TEST(PasswordCodecCipher, VersionOtherThanZeroIsSilentNotANumberIsTold) {
  const struct {
    const char* version;
    bool ciphers;
    bool told;
  } cases[] = {{"0", true, false}, {"1", false, false}, {"7", false, false},
               {"x", false, true}, {"", false, true},   {"0x", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    StatusRecorder status;
    PasswordCodec codec(status);
    const QString version = QString::fromLatin1(c.version);
    const QString cipher = codec.EncryptText(version, u"120000"_s, u"kelp"_s);
    const QString plain = codec.DecryptText(version, u"120000"_s, u"MZZCxA=="_s);
    EXPECT_EQ(cipher, c.ciphers ? u"MZZCxA=="_s : QString());
    EXPECT_EQ(plain, c.ciphers ? u"kelp"_s : QString());
    EXPECT_EQ(status.texts, c.told ? kBadValue + kBadValue : QStringList());
  }
}

TEST(PasswordCodecCipher, WhatIsNotCipherTextOrNotWindows1251IsTold) {
  StatusRecorder status;
  PasswordCodec codec(status);
  for (const QString& cipher : {u"MZZCxA="_s, u"MZZCxA=A"_s, u"MZZ*xA=="_s, u"MZZ xA=="_s, u"MZZC    xA=="_s, u"MZZCx==="_s,
                                u"MZZCxA==MZZC"_s, u"MZZCxЖ=="_s}) {
    SCOPED_TRACE(cipher.toStdString());
    status.texts.clear();
    EXPECT_EQ(codec.DecryptText(u"0"_s, u"120000"_s, cipher), QString());
    EXPECT_EQ(status.texts, kBadValue);
  }
  status.texts.clear();
  EXPECT_EQ(codec.EncryptText(u"0"_s, u"120000"_s, u"пароль中"_s), QString());
  EXPECT_EQ(status.texts, kBadValue);
}

// Stored forms put together by hand: the cipher text of the vectors above,
// its first five characters and the key digits placed in the head as
//   c1 s1 h1 c2 v m1 c3 s2 h2 c4 m2 c5
// (h1 h2 m1 m2 s1 s2 = "hhmmss", v the version, c1..c5 the cipher text),
// then the rest of the cipher text. The first row has twelve different
// characters in its head, so any other placement fails it.
TEST(PasswordCodecStoredForm, HeadArrangementAsWrittenByEveryProgram) {
  const struct {
    QDateTime at;
    QString plain;
    QString stored;
  } cases[] = {
      {At(13, 47, 25), u"Пароль1"_s, u"k21C04p53q7TMwejg=="_s},
      {At(12, 0, 0), u"kelp"_s, u"M01Z00Z02C0xA=="_s},
      {At(23, 59, 59, 999), u"mervalto1"_s, u"+52M05P93z9wI5VWVok"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.toStdString());
    StatusRecorder status;
    const core::TestClock clock(c.at);
    PasswordCodec codec(status, &clock);
    EXPECT_EQ(codec.EncodePassword(c.plain), c.stored);
    EXPECT_EQ(codec.DecodePassword(c.stored), c.plain);
    EXPECT_TRUE(status.texts.isEmpty());
  }
}

TEST(PasswordCodecStoredForm, RoundTripsAtAnyTimeOfDay) {
  QString every1251;  // every character Windows-1251 holds, NUL and the unassigned 0x98 included
  for (int b = 0; b < 256; ++b) every1251 += *core::FromWindows1251(QByteArray(1, static_cast<char>(b)));
  const QString passwords[] = {u"kelp"_s, u"Abc123xyz"_s, u"Волга"_s, u"ёЁ€№ «»"_s, u"пароль с пробелом"_s,
                               every1251, every1251.repeated(8)};
  const QDateTime times[] = {At(0, 0, 0), At(9, 5, 7), At(12, 0, 0), At(23, 59, 59)};
  for (const QDateTime& at : times) {
    core::TestClock clock(at);
    StatusRecorder status;
    PasswordCodec codec(status, &clock);
    for (const QString& password : passwords) {
      SCOPED_TRACE((at.time().toString() + u' ' + password.left(20)).toStdString());
      const QString stored = codec.EncodePassword(password);
      ASSERT_FALSE(stored.isEmpty());
      EXPECT_EQ(stored.size(), 7 + 4 * ((password.size() + 2) / 3));
      EXPECT_EQ(codec.DecodePassword(stored), password);
    }
    EXPECT_TRUE(status.texts.isEmpty());
  }
}

TEST(PasswordCodecStoredForm, LengthFollowsThePasswordLength) {
  // 9 characters still fit Users.UserPassword (20), 10 no longer do.
  const std::pair<int, int> lengths[] = {{4, 15}, {6, 15}, {7, 19}, {9, 19}, {10, 23}, {12, 23}, {13, 27}};
  StatusRecorder status;
  const core::TestClock clock(At(8, 30, 0));
  PasswordCodec codec(status, &clock);
  for (const auto& [plain, stored] : lengths) {
    EXPECT_EQ(codec.EncodePassword(QString(plain, u'Ж')).size(), stored) << plain << " characters";
  }
}

TEST(PasswordCodecStoredForm, SameWithinASecondDifferentTheNext) {
  core::TestClock clock(At(10, 15, 30, 100));
  StatusRecorder status;
  PasswordCodec codec(status, &clock);
  const QString first = codec.EncodePassword(u"mervalto1"_s);
  clock.AdvanceMs(800);
  const QString sameSecond = codec.EncodePassword(u"mervalto1"_s);
  clock.AdvanceMs(200);
  const QString nextSecond = codec.EncodePassword(u"mervalto1"_s);
  EXPECT_EQ(sameSecond, first);
  EXPECT_NE(nextSecond, first);
  EXPECT_EQ(codec.DecodePassword(first), u"mervalto1"_s);
  EXPECT_EQ(codec.DecodePassword(nextSecond), u"mervalto1"_s);
}

TEST(PasswordCodecStoredForm, WithoutAClockTheProcessClockKeys) {
  const core::TestClock clock(At(12, 0, 0));
  const core::ScopedClock installed(clock);
  StatusRecorder status;
  EXPECT_EQ(PasswordCodec(status).EncodePassword(u"kelp"_s), u"M01Z00Z02C0xA=="_s);
}

TEST(PasswordCodecStoredForm, PasswordsTheHeadCannotHoldAreRefused) {
  const core::TestClock clock(At(12, 0, 0));
  for (const QString& plain : {u""_s, u"a"_s, u"abc"_s, u"Жук"_s, u"пароль中"_s}) {
    SCOPED_TRACE(plain.toStdString());
    StatusRecorder status;
    EXPECT_EQ(PasswordCodec(status, &clock).EncodePassword(plain), QString());
    EXPECT_EQ(status.texts, kBadValue);
  }
}

TEST(PasswordCodecStoredForm, BadStoredFormsGiveNothing) {
  const struct {
    QString stored;
    bool told;
  } cases[] = {
      {u""_s, true},
      {u"k21C04p53q7"_s, true},            // shorter than the head
      {u"k21C04p53q7T"_s, true},           // head alone: five cipher characters are no Base64
      {u"k21C04p53q7TMwej"_s, true},       // a cipher character missing at the end
      {u"k21C04p53q7TMw*jg=="_s, true},    // not a Base64 letter
      {u"k21C04p53q7T    Mwejg=="_s, true},  // white space, which a lenient decoder would skip
      {u"k21C04p53q7TMwejg==\r\n  "_s, true},  // the same after the filling
      {u"k21C04p53q7TMw=jg=="_s, true},    // filling inside
      {u"k21Cx4p53q7TMwejg=="_s, true},    // the version place holds no number
      {u"k21C14p53q7TMwejg=="_s, false},   // version 1: not ours to read
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.toStdString());
    StatusRecorder status;
    EXPECT_EQ(PasswordCodec(status).DecodePassword(c.stored), QString());
    EXPECT_EQ(status.texts, c.told ? kBadValue : QStringList());
  }
}

TEST(PasswordCodecStoredForm, AnotherTextDecodesToSomethingElse) {
  // Valid Base64 behind a head whose key places hold other digits: meaningless
  // text, so a login compares it and refuses.
  StatusRecorder status;
  PasswordCodec codec(status);
  const QString decoded = codec.DecodePassword(u"k21C04p53q8TMwejg=="_s);
  EXPECT_EQ(decoded.size(), 7);
  EXPECT_NE(decoded, u"Пароль1"_s);
  EXPECT_TRUE(status.texts.isEmpty());
}

}  // namespace
}  // namespace panel
