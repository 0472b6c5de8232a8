#include "core/text/Clock.h"
#include "core/text/DateTimeText.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <atomic>
#include <thread>
#include <vector>

namespace core {
namespace {

QDateTime At(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// A clock that moves one millisecond further on every read, as the real one
// does between two calls that are not one instant.
class SteppingClock final : public Clock {
 public:
  explicit SteppingClock(const QDateTime& start) : next_(start) {}
  QDateTime Now() const override {
    const QDateTime now = next_;
    next_ = next_.addMSecs(1);
    return now;
  }

 private:
  mutable QDateTime next_;
};

TEST(DateTimeTextFormat, TableOfInstants) {
  struct Case {
    QDateTime instant;
    const char* date;
    const char* time;
  };
  const std::vector<Case> cases = {
      {At(2024, 7, 4, 9, 5, 3), "07/04/2024", "09:05:03"},
      {At(2023, 12, 31, 23, 59, 59, 999), "12/31/2023", "23:59:59"},  // no rounding up
      {At(2024, 1, 1, 0, 0, 0), "01/01/2024", "00:00:00"},
      {At(2024, 11, 22, 13, 44, 55), "11/22/2024", "13:44:55"},  // 24-hour, minutes not months
      {At(999, 2, 3, 4, 5, 6), "02/03/0999", "04:05:06"},
  };
  for (const auto& c : cases) {
    const DateTimeTexts texts = DateTimeTextsOf(c.instant);
    EXPECT_EQ(texts.Date, QString::fromLatin1(c.date));
    EXPECT_EQ(texts.Time, QString::fromLatin1(c.time));
    EXPECT_EQ(DateText(c.instant.date()), texts.Date);
    EXPECT_EQ(TimeText(c.instant.time()), texts.Time);
  }
}

TEST(DateTimeTextFormat, DefaultLocaleDoesNotReachTheTexts) {
  const QLocale saved;
  for (const QLocale& locale : {QLocale(QLocale::Arabic, QLocale::Egypt), QLocale(QLocale::Russian),
                                QLocale(QLocale::German)}) {
    QLocale::setDefault(locale);
    SetDateTimeFormats();
    EXPECT_EQ(DateText(QDate(2024, 7, 4)), u"07/04/2024") << qPrintable(locale.name());
    EXPECT_EQ(TimeText(QTime(21, 5, 3)), u"21:05:03") << qPrintable(locale.name());
  }
  QLocale::setDefault(saved);
}

TEST(DateTimeTextCurrent, TextsComeFromTheInstalledClock) {
  TestClock clock(At(2024, 7, 4, 9, 5, 3));
  ScopedClock installed(clock);
  EXPECT_EQ(CurrentDateText(), u"07/04/2024");
  EXPECT_EQ(CurrentTimeText(), u"09:05:03");
  clock.AdvanceSecs(57);
  EXPECT_EQ(CurrentTimeText(), u"09:06:00");
  clock.Set(At(2025, 2, 1, 0, 0, 1));
  EXPECT_EQ(CurrentDateText(), u"02/01/2025");
}

TEST(DateTimeTextCurrent, OnePairIsOneInstantAtMidnight) {
  const SteppingClock clock(At(2023, 12, 31, 23, 59, 59, 999));
  ScopedClock installed(clock);
  const DateTimeTexts pair = CurrentDateTimeTexts();
  EXPECT_EQ(pair.Date, u"12/31/2023");
  EXPECT_EQ(pair.Time, u"23:59:59");
  // Two separate reads straddle midnight: the fault the pair avoids.
  const SteppingClock again(At(2023, 12, 31, 23, 59, 59, 999));
  ScopedClock reinstalled(again);
  const QString date = CurrentDateText();
  const QString time = CurrentTimeText();
  EXPECT_EQ(date + u' ' + time, u"12/31/2023 00:00:00");
}

TEST(DateTimeTextCurrent, ScopedClockPutsThePreviousBack) {
  TestClock outer(At(2020, 1, 1, 0, 0, 0));
  TestClock inner(At(2021, 1, 1, 0, 0, 0));
  {
    ScopedClock a(outer);
    {
      ScopedClock b(inner);
      EXPECT_EQ(CurrentClock().Now().date().year(), 2021);
    }
    EXPECT_EQ(CurrentClock().Now().date().year(), 2020);
  }
  // The system clock again.
  EXPECT_LE(qAbs(CurrentClock().Now().secsTo(QDateTime::currentDateTime())), 5);
  EXPECT_EQ(SetCurrentClock(nullptr), nullptr);
}

TEST(DateTimeTextCurrent, ReadersOnOtherThreadsSeeWholeClocks) {
  TestClock a(At(2020, 1, 1, 1, 1, 1));
  TestClock b(At(2030, 6, 6, 6, 6, 6));
  ScopedClock installed(a);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        const DateTimeTexts texts = CurrentDateTimeTexts();
        const bool ok = (texts.Date == u"01/01/2020" && texts.Time == u"01:01:01") ||
                        (texts.Date == u"06/06/2030" && texts.Time == u"06:06:06");
        if (!ok) ++bad;
      }
    });
  }
  for (int i = 0; i < 2000; ++i) {
    SetCurrentClock(i % 2 ? &a : &b);
    b.Set(At(2030, 6, 6, 6, 6, 6));
  }
  SetCurrentClock(&a);
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST(DateTimeTextParse, ExactFormOnly) {
  struct DateCase {
    const char* text;
    QDate expected;  // invalid: refused
  };
  const std::vector<DateCase> dates = {
      {"07/04/2024", QDate(2024, 7, 4)},
      {"02/29/2024", QDate(2024, 2, 29)},
      {"02/29/2023", QDate()},
      {"13/01/2024", QDate()},
      {"7/4/2024", QDate()},
      {"07-04-2024", QDate()},
      {"2024/07/04", QDate()},
      {" 07/04/2024", QDate()},
      {"07/04/24", QDate()},
      {"", QDate()},
  };
  for (const auto& c : dates) {
    const auto parsed = ParseDateText(QString::fromLatin1(c.text));
    EXPECT_EQ(parsed.has_value(), c.expected.isValid()) << c.text;
    if (parsed) {
      EXPECT_EQ(*parsed, c.expected) << c.text;
    }
  }
  struct TimeCase {
    const char* text;
    QTime expected;
  };
  const std::vector<TimeCase> times = {
      {"09:05:03", QTime(9, 5, 3)},
      {"23:59:59", QTime(23, 59, 59)},
      {"00:00:00", QTime(0, 0, 0)},
      {"24:00:00", QTime()},
      {"9:05:03", QTime()},
      {"09:05", QTime()},
      {"09:05:03.5", QTime()},
      {"09:65:03", QTime()},
      {"", QTime()},
  };
  for (const auto& c : times) {
    const auto parsed = ParseTimeText(QString::fromLatin1(c.text));
    EXPECT_EQ(parsed.has_value(), c.expected.isValid()) << c.text;
    if (parsed) {
      EXPECT_EQ(*parsed, c.expected) << c.text;
    }
  }
}

TEST(DateTimeTextParse, TextsOfTheClockReadBackWithWholeSeconds) {
  const DateTimeTexts texts = DateTimeTextsOf(At(2023, 12, 31, 23, 59, 59, 999));
  EXPECT_EQ(ParseDateText(texts.Date), QDate(2023, 12, 31));
  EXPECT_EQ(ParseTimeText(texts.Time), QTime(23, 59, 59));
}

}  // namespace
}  // namespace core
