#include "core/text/Clock.h"
#include "core/text/TextLog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace core {
namespace {

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class TextLogTest : public ::testing::Test {
 protected:
  QTemporaryDir root_;
  QString logDir_ = LogDirPath(root_.path());
  TestClock clock_{QDateTime(QDate(2024, 7, 4), QTime(9, 5, 3, 750))};
  ScopedClock installed_{clock_};
};

TEST_F(TextLogTest, LinesAreDateBlankTimeBlankTextCrLf) {
  ASSERT_TRUE(root_.isValid());
  EXPECT_EQ(logDir_, root_.path() + u"/LOG"_s);
  ASSERT_TRUE(AppendLogFile(logDir_, u"FTP.log"_s, u"first"_s));
  clock_.AdvanceSecs(3600);
  ASSERT_TRUE(AppendLogFile(logDir_, u"FTP.log"_s, u"Таблица не активна"_s));
  EXPECT_EQ(ReadAll(logDir_ + u"/FTP.log"_s),
            QByteArray("07/04/2024 09:05:03 first\r\n") +
                QString(u"07/04/2024 10:05:03 Таблица не активна\r\n"_s).toUtf8());
}

TEST_F(TextLogTest, EmptyTextOnlyCreatesTheFile) {
  const QString path = logDir_ + u"/core_error.log"_s;
  ASSERT_FALSE(QFile::exists(path));
  ASSERT_TRUE(AppendLogFile(logDir_, u"core_error.log"_s, QString()));
  ASSERT_TRUE(QFile::exists(path));
  EXPECT_EQ(ReadAll(path), QByteArray());

  ASSERT_TRUE(AppendLogFile(logDir_, u"core_error.log"_s, u"x"_s));
  ASSERT_TRUE(AppendLogFile(logDir_, u"core_error.log"_s, QString()));
  EXPECT_EQ(ReadAll(path), QByteArray("07/04/2024 09:05:03 x\r\n"));
}

TEST_F(TextLogTest, UnwritablePlaceIsReported) {
  // The log directory is a plain file.
  QFile blocker(logDir_);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_FALSE(AppendLogFile(logDir_, u"FTP.log"_s, u"lost"_s));
}

TEST_F(TextLogTest, EightThreadsWriteWholeLines) {
  constexpr int kThreads = 8;
  constexpr int kLines = 400;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      // Long enough that a split write would show.
      const QString filler(300, QChar(u'a' + t));
      for (int i = 0; i < kLines; ++i) {
        AppendLogFile(logDir_, u"TraceCannel1.log"_s, u"T%1 L%2 %3"_s.arg(t).arg(i).arg(filler));
      }
    });
  }
  for (auto& thread : threads) thread.join();

  const QByteArray content = ReadAll(logDir_ + u"/TraceCannel1.log"_s);
  ASSERT_TRUE(content.endsWith("\r\n"));
  QList<QByteArray> lines = content.split('\n');
  lines.removeLast();  // after the last CR LF
  ASSERT_EQ(lines.size(), kThreads * kLines);
  const QRegularExpression form(u"^07/04/2024 09:05:03 T(\\d) L(\\d+) ([a-h])\\3{299}\r$"_s);
  std::map<int, int> nextLine;
  for (const QByteArray& line : lines) {
    const auto match = form.match(QString::fromUtf8(line));
    ASSERT_TRUE(match.hasMatch()) << line.left(80).constData();
    const int t = match.captured(1).toInt();
    EXPECT_EQ(match.captured(3), QString(QChar(u'a' + t)));
    // Each thread's lines arrive in its own order.
    EXPECT_EQ(match.captured(2).toInt(), nextLine[t]++);
  }
}

}  // namespace
}  // namespace core
