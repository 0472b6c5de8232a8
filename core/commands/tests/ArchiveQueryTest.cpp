// QUERY end to end: daily archives written by the real archiver, the live
// Receive table on both engines, the Manage status, the Log rows and the one
// Response row.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/commands/ArchiveSearch.h"
#include "core/commands/CommandTexts.h"
#include "core/commands/CommandThread.h"
#include "core/commands/tests/CommandTestHost.h"
#include "core/tables/CodedValues.h"
#include "core/text/Clock.h"
#include "platform/archive/Archive.h"

namespace core::commands {
namespace {

using namespace std::chrono_literals;
using platform::testing::Engine;
using platform::testing::TestStore;
using testing::CommandTestHost;
using testing::Rows;
using testing::StoredMessage;
using testing::WaitFor;

const QString kPhone = "+380501234567";
const QString kImsi = "250991234567890";
const QString kOther = "+380509999999";
const QString kBarred = "+380501111111";
const QString kWithoutImsi = "+380502222222";
const QDate kToday(2024, 3, 15);
const QDate kFirstArchive(2024, 3, 1);  // archives 1st .. 14th of March

QString Tag(const QDate& d) { return d.toString("yyyyMMdd"); }
QString Ddmmyy(const QDate& d) { return d.toString("ddMMyy"); }

// A day's messages: a GPS message of the abonent at 09:00 whose second
// block is of the day before, a COMMAND message with an INFO group at 10:30,
// and a GPS message of another abonent.
QList<StoredMessage> DayMessages(const QDate& d) {
  const QString t = Tag(d);
  return {
      {d, QTime(9, 0, 0), kPhone, mcGps,
       "#1#04#01#" + Ddmmyy(d) + ",A" + t + "#2#04#01#" + Ddmmyy(d.addDays(-1)) + ",B" + t},
      {d, QTime(10, 30, 0), kPhone, mcCommand, "#1#02#00#C" + t + "#2#03#01#I" + t},
      {d, QTime(10, 30, 0), kOther, mcGps, "#1#04#01#" + Ddmmyy(d) + ",X" + t},
  };
}

// What a day gives to the answer.
QString GpsAnswer(const QDate& d, bool onlyThisDate) {
  const QString t = Tag(d);
  QString s = "#1#04#01#" + Ddmmyy(d) + ",A" + t;
  if (!onlyThisDate) s += "#2#04#01#" + Ddmmyy(d.addDays(-1)) + ",B" + t;
  return s;
}
QString CommandAnswer(const QDate& d, bool onlyThisClass) {
  const QString t = Tag(d);
  return "#1#02#00#C" + t + (onlyThisClass ? QString() : "#2#03#01#I" + t);
}

// The archives of the 1st to the 14th, made once and copied into each
// test's own machine root.
class ArchiveTemplate {
 public:
  static const QString& Dir() {
    static ArchiveTemplate instance;
    return instance.dir_;
  }

 private:
  ArchiveTemplate() {
    dir_ = tmp_.filePath("ARHIV");
    for (QDate d = kFirstArchive; d < kToday; d = d.addDays(1)) testing::WriteDailyArchive(dir_, d, DayMessages(d));
  }
  QTemporaryDir tmp_;
  QString dir_;
};

class ArchiveQueryFixture : public ::testing::Test {
 protected:
  virtual Engine engine() const = 0;

  void SetUp() override {
    store_ = std::make_unique<TestStore>(engine());
    QUILLMAR_NEED_STORE(*store_);
    archives_ = root_.filePath("ARHIV");
    QDir().mkpath(archives_);
    for (const QString& name : QDir(ArchiveTemplate::Dir()).entryList(QDir::Files))
      ASSERT_TRUE(QFile::copy(ArchiveTemplate::Dir() + "/" + name, archives_ + "/" + name));
    host_ = std::make_unique<CommandTestHost>(*store_, archives_);
    host_->lastLogDay = "03/15/2024";
    platform::Table& users = host_->tables.UserTable();
    users.Append({{"Phone", kPhone}, {"IMSI", kImsi}, {"Manage", true}});
    users.Append({{"Phone", kBarred}, {"IMSI", "250991111111111"}, {"Manage", false}});
    users.Append({{"Phone", kWithoutImsi}, {"Manage", true}});
    testing::AppendMessages(host_->tables.ReceiveTable(), DayMessages(kToday));
    queue_ = std::make_unique<CommandQueue>(*host_);
    ASSERT_TRUE(queue_->Start({10ms, 10ms}));
  }

  // Queues the command and waits until its row has left statuses 0 and 1.
  int Run(const QString& command) {
    const int nmbr =
        host_->tables.CommandTable().Append({{"Command", command}, {"CommandStatus", csNew}}).toInt();
    EXPECT_TRUE(WaitFor([&] {
      const int s = host_->tables.CommandTable().Lookup("Nmbr", nmbr, "CommandStatus").toInt();
      return s != csNew && s != csRunning;
    }));
    return nmbr;
  }
  QVariantMap ManageRow(int nmbr) {
    platform::Table& manage = host_->tables.CommandTable();
    EXPECT_TRUE(manage.Locate("Nmbr", nmbr));
    return manage.Row();
  }
  QList<QVariantMap> LogRows(QStringView message) {
    QList<QVariantMap> out;
    for (const QVariantMap& row : Rows(host_->tables.LogTable()))
      if (row["Message"].toString() == message) out << row;
    return out;
  }
  QList<QVariantMap> Responses() { return Rows(host_->tables.ResponseTable()); }
  static QString Query(const QString& request, const QString& phone, int flags, const QString& from,
                       const QString& fromTime, const QString& to, const QString& toTime) {
    return QString("COMMAND: QUERY,0,%1,%2,%3,%4,%5,%6,%7")
        .arg(request, phone, QString::number(flags), from, fromTime, to, toTime);
  }

  int argc_ = 1;
  char arg0_[8] = "test";
  char* argv_[1] = {arg0_};
  QCoreApplication app_{argc_, argv_};
  std::unique_ptr<TestStore> store_;
  QTemporaryDir root_;
  QString archives_;
  TestClock clock_{QDateTime(kToday, QTime(12, 0, 0))};
  ScopedClock useClock_{clock_};
  std::unique_ptr<CommandTestHost> host_;
  std::unique_ptr<CommandQueue> queue_;
};

class ArchiveQueryTest : public ArchiveQueryFixture, public ::testing::WithParamInterface<Engine> {
  Engine engine() const override { return GetParam(); }
};

// ---- date and time windows, class flags ---------------------------------------

struct WindowCase {
  const char* name;
  QDate from, to;
  const char* fromTime;
  const char* toTime;
  int flags;
  QDate firstDay, lastDay;  // archives in the answer; none when firstDay is null
  bool live;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class ArchiveQueryWindows : public ArchiveQueryFixture,
                            public ::testing::WithParamInterface<std::tuple<Engine, WindowCase>> {
  Engine engine() const override { return std::get<0>(GetParam()); }
};

TEST_P(ArchiveQueryWindows, AnswersWithTheGroupsOfTheDaysSearched) {
  const WindowCase& c = std::get<1>(GetParam());
  const int cls = c.flags & kClassBits;
  const bool onlyClass = c.flags & kOnlyThisClass, onlyDate = c.flags & kOnlyThisDate;
  auto dayAnswer = [&](const QDate& d) {
    // Rows at 09:00 (GPS) and 10:30 (COMMAND); the time window applies to every day.
    if (cls == mcGps && QTime::fromString(c.fromTime, "H:mm:ss") <= QTime(9, 0)) return GpsAnswer(d, onlyDate);
    if (cls == mcCommand) return CommandAnswer(d, onlyClass);
    return QString();
  };
  QString expected;
  if (!c.firstDay.isNull())
    for (QDate d = c.firstDay; d <= c.lastDay; d = d.addDays(1)) expected += dayAnswer(d);
  if (c.live) expected += dayAnswer(kToday);

  const int row = Run(Query("031520241200005", kPhone, c.flags, c.from.toString("MM/dd/yyyy"), c.fromTime,
                            c.to.toString("MM/dd/yyyy"), c.toTime));
  const QVariantMap manage = ManageRow(row);
  EXPECT_EQ(manage["CommandStatus"].toInt(), csDone);
  EXPECT_EQ(manage["Phone"].toString(), kPhone);
  EXPECT_EQ(manage["IMSI"].toString(), kImsi);
  EXPECT_EQ(LogRows(kQueryReceived).size(), 1);
  const auto responses = Responses();
  if (expected.isEmpty()) {
    EXPECT_TRUE(responses.isEmpty());
    ASSERT_EQ(LogRows(kQueryHasNoData).size(), 1);
    EXPECT_EQ(LogRows(kQueryHasNoData)[0]["Phone"].toString(), kPhone);
    return;
  }
  ASSERT_EQ(responses.size(), 1);
  EXPECT_EQ(responses[0]["Message"].toString().toStdString(), expected.toStdString());
  EXPECT_EQ(responses[0]["Request"].toString(), "031520241200005");
  EXPECT_EQ(responses[0]["Phone"].toString(), kPhone);
  EXPECT_EQ(responses[0]["IMSI"].toString(), kImsi);
  EXPECT_EQ(responses[0]["DateEvent"].toDate(), kToday);
  EXPECT_EQ(LogRows(kResponseStored).size(), 1);
  EXPECT_TRUE(LogRows(kArchiveSkipped.toString() + "").isEmpty());
}

const QDate k1st(2024, 3, 1), k12th(2024, 3, 12), k13th(2024, 3, 13), k14th(2024, 3, 14);

const WindowCase kWindows[] = {
    {"TwoWeeksBackToToday", k1st, kToday, "0:00:01", "23:59:59", 4, k1st, k14th, true},
    {"UpToYesterdayArchivesOnly", k1st, k14th, "0:00:01", "23:59:59", 4, k1st, k14th, false},
    {"TodayOnlyLiveOnly", kToday, kToday, "00:00:01", "23:59:59", 4, {}, {}, true},
    {"EndsInTheFuture", k12th, QDate(2024, 3, 20), "0:00:01", "23:59:59", 4, k12th, k14th, true},
    {"BeforeEveryArchive", QDate(2024, 2, 1), QDate(2024, 2, 10), "0:00:01", "23:59:59", 4, {}, {}, false},
    {"GpsOnlyThisDate0x84", k13th, kToday, "0:00:01", "23:59:59", 0x84, k13th, k14th, true},
    {"CommandWholeMessages", k13th, kToday, "0:00:01", "23:59:59", 2, k13th, k14th, true},
    {"CommandOnlyThisClass0x42", k13th, kToday, "0:00:01", "23:59:59", 0x42, k13th, k14th, true},
    {"TimeWindowKeepsTheCommands", k13th, kToday, "10:00:00", "11:00:00", 2, k13th, k14th, true},
    {"TimeWindowLeavesNoGps", k13th, kToday, "10:00:00", "11:00:00", 4, {}, {}, false},
};

INSTANTIATE_TEST_SUITE_P(ArchiveQuery, ArchiveQueryWindows,
                         ::testing::Combine(::testing::Values(Engine::Sqlite, Engine::Postgres),
                                            ::testing::ValuesIn(kWindows)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == Engine::Sqlite ? "Sqlite" : "Postgres") +
                                  "_" + std::get<1>(info.param).name;
                         });

// ---- queries that are not served --------------------------------------------------

TEST_P(ArchiveQueryTest, RefusedQueriesEndWithTheirStatusAndRows) {
  struct Case {
    const char* name;
    QString command;
    int status;
    QString logMessage;
    int logType;
    QString logPhone;
    QString imsi;
  };
  const QString window = ",4,03/01/2024,00:00:01,03/15/2024,23:59:59";
  const Case cases[] = {
      {"UnknownPhone", "COMMAND: QUERY,0,R1,+380500000000" + window, csUnknownPhone,
       "Абонент +380500000000 отсутствует в базе пользователей", tmWarning, "+380500000000", ""},
      {"Barred", "COMMAND: QUERY,0,R2," + kBarred + window, csBarred,
       "Абонент " + kBarred + " запрещён к обслуживанию оператором системы", tmWarning, kBarred,
       "250991111111111"},
      {"StoredWithoutImsi", "COMMAND: QUERY,0,R3," + kWithoutImsi + window, csDone,
       kWrongQueryParameter.toString(), tmError, "", ""},
      {"TypeOne", "COMMAND: QUERY,1,R4," + kPhone + window, csDone, kWrongQueryType.toString(), tmError, "", ""},
      {"NoParameters", "COMMAND: QUERY", csDone, kWrongQueryParameter.toString(), tmError, "", ""},
      {"DateOfNoDay", "COMMAND: QUERY,0,R5," + kPhone + ",4,03/32/2024,00:00:01,03/15/2024,23:59:59", csDone,
       kWrongQueryParameter.toString(), tmError, "", ""},
      {"FlagsNotANumber", "COMMAND: QUERY,0,R6," + kPhone + ",GPS,03/01/2024,00:00:01,03/15/2024,23:59:59",
       csDone, kWrongQueryParameter.toString(), tmError, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = Rows(host_->tables.LogTable()).size();
    const QVariantMap manage = ManageRow(Run(c.command));
    EXPECT_EQ(manage["CommandStatus"].toInt(), c.status);
    EXPECT_EQ(manage["IMSI"].toString(), c.imsi);
    const auto rows = Rows(host_->tables.LogTable()).mid(before);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]["Message"].toString(), kQueryReceived);
    EXPECT_EQ(rows[0]["Other"].toString(), "QUERY");
    EXPECT_EQ(rows[1]["Message"].toString(), c.logMessage);
    EXPECT_EQ(rows[1]["TypeMessage"].toInt(), c.logType);
    EXPECT_EQ(rows[1]["Phone"].toString(), c.logPhone);
    if (c.logMessage == kWrongQueryParameter) {
      EXPECT_EQ(rows[1]["Other"].toString(), kWrongQueryParameterDetail);
    }
    if (c.status == csBarred || c.status == csUnknownPhone) {
      EXPECT_EQ(rows[1]["Other"].toString(), kQueryNotServed);
    }
  }
  EXPECT_TRUE(Responses().isEmpty());
}

// ---- archives that cannot be searched ----------------------------------------------

TEST_P(ArchiveQueryTest, DamagedAndForeignArchivesAreSkippedWithALogRow) {
  {
    QFile damaged(archives_ + "/20240305.lzh");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("not an archive at all");
  }
  {
    // A genuine archive without a Receive member.
    QTemporaryDir other;
    QFile f(other.filePath("notes.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("remark");
    f.close();
    QFile::remove(archives_ + "/20240306.lzh");
    platform::WriteArchive(archives_ + "/20240306.lzh", {f.fileName()});
  }
  QFile::copy(archives_ + "/20240307.lzh", archives_ + "/backup.lzh");

  const int row = Run(Query("R", kPhone, 4, "03/04/2024", "0:00:01", "03/08/2024", "23:59:59"));
  EXPECT_EQ(ManageRow(row)["CommandStatus"].toInt(), csDone);
  const auto responses = Responses();
  ASSERT_EQ(responses.size(), 1);
  EXPECT_EQ(responses[0]["Message"].toString(),
            GpsAnswer(QDate(2024, 3, 4), false) + GpsAnswer(QDate(2024, 3, 7), false) +
                GpsAnswer(QDate(2024, 3, 8), false));
  EXPECT_EQ(LogRows(kArchiveSkipped.toString() + "20240305.lzh").size(), 1);
  EXPECT_EQ(LogRows(kArchiveSkipped.toString() + "20240306.lzh").size(), 1);
  EXPECT_EQ(LogRows(kArchiveNameSkipped.toString() + "backup.lzh").size(), 1);
  EXPECT_EQ(LogRows(kResponseStored).size(), 1);
}

TEST_P(ArchiveQueryTest, TmpHoldsOnlyTheArchiveSearched) {
  const QString tmp = ArchiveTmpDir(archives_);
  QDir().mkpath(tmp);
  QFile stale(tmp + "/Receive.db");
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.write("left over");
  stale.close();
  QFile(tmp + "/Receive.px").open(QIODevice::WriteOnly);

  Run(Query("R", kPhone, 4, "03/13/2024", "0:00:01", "03/14/2024", "23:59:59"));
  EXPECT_EQ(QDir(tmp).entryList(QDir::Files), QStringList({"Receive.db"}));
  ASSERT_EQ(Responses().size(), 1);
  EXPECT_EQ(Responses()[0]["Message"].toString(), GpsAnswer(k13th, false) + GpsAnswer(k14th, false));
}

TEST_P(ArchiveQueryTest, TwoQueriesInARowGiveTwoAnswersInOrder) {
  const int first = host_->tables.CommandTable()
                        .Append({{"Command", Query("Q1", kPhone, 4, "03/14/2024", "0:00:01", "03/14/2024", "23:59:59")},
                                 {"CommandStatus", csNew}})
                        .toInt();
  const int second = Run(Query("Q2", kPhone, 4, "03/15/2024", "0:00:01", "03/15/2024", "23:59:59"));
  EXPECT_EQ(ManageRow(first)["CommandStatus"].toInt(), csDone);
  EXPECT_EQ(ManageRow(second)["CommandStatus"].toInt(), csDone);
  const auto responses = Responses();
  ASSERT_EQ(responses.size(), 2);
  EXPECT_EQ(responses[0]["Request"].toString(), "Q1");
  EXPECT_EQ(responses[0]["Message"].toString(), GpsAnswer(k14th, false));
  EXPECT_EQ(responses[1]["Request"].toString(), "Q2");
  EXPECT_EQ(responses[1]["Message"].toString(), GpsAnswer(kToday, false));
}

TEST_P(ArchiveQueryTest, AQueryLeftRunningByAnEarlierRunIsRunAgain) {
  queue_.reset();
  const int left = host_->tables.CommandTable()
                       .Append({{"Command", Query("R", kPhone, 4, "03/15/2024", "0:00:01", "03/15/2024", "23:59:59")},
                                {"CommandStatus", csRunning}})
                       .toInt();
  queue_ = std::make_unique<CommandQueue>(*host_);
  ASSERT_TRUE(queue_->Start({10ms, 10ms}));
  ASSERT_TRUE(WaitFor([&] { return ManageRow(left)["CommandStatus"].toInt() == csDone; }));
  ASSERT_EQ(Responses().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(ArchiveQuery, ArchiveQueryTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         platform::testing::EngineName);

}  // namespace
}  // namespace core::commands
