// What `make run` prints of the tables: a machine root kept from an earlier
// run, then the rows of this run look by look. Each case names the fault it
// catches: earlier rows shown as new, a Send status change lost or shown
// twice, a row lost behind a busy table or a number committed late.
#include <gtest/gtest.h>

#include <QDateTime>

#include "tools/scenario/RowWatch.h"

namespace scenario {
namespace {

const QString kPhone = "+799900000001";
const QDate kDay(2026, 12, 26);

Row Receive(int nmbr, QTime t, int port, int cls, const QString& text) {
  return {"live", {{"Nmbr", nmbr}, {"DateEvent", kDay}, {"TimeEvent", t}, {"Phone", kPhone}, {"Port", port},
                   {"ClassMessage", cls}, {"Message", text}}};
}
Row Send(int nmbr, QTime t, int status, QVariant port = {}, const QString& other = {}) {
  return {"live", {{"Nmbr", nmbr}, {"DateEvent", kDay}, {"TimeEvent", t}, {"Phone", kPhone}, {"Port", port},
                   {"Message", "#1#02#00#3,1"}, {"SendStatus", status}, {"Other", other}}};
}
Row Log(int nmbr, QTime t, int type, int port, const QString& message, const QString& other = {},
        const QString& phone = "0") {
  return {"live", {{"Nmbr", nmbr}, {"DateEvent", kDay}, {"TimeEvent", t}, {"Phone", phone}, {"Port", port},
                   {"TypeMessage", type}, {"Message", message}, {"Other", other}}};
}

// The tables as an earlier run left them: a stored message, a Send row sent
// and one still queued, the earlier service's last Log rows.
Snapshot EarlierRun() {
  Snapshot s;
  s.receive = {Receive(1, QTime(9, 0, 1), 1, 4, "#1#4#0#4807.038,N,01131.000,E")};
  s.send = {Send(1, QTime(9, 0, 2), 2, 2), Send(2, QTime(9, 0, 3), 0)};
  s.log = {Log(1, QTime(9, 0, 0), 0, 0, "Служба запущена"), Log(2, QTime(9, 0, 9), 0, 0, "Служба остановлена")};
  return s;
}

TEST(RowWatchTest, ShowsOnlyThisRunsRowsEachOnce) {
  RowWatch watch;
  Snapshot tables = EarlierRun();
  watch.Begin(tables);
  EXPECT_EQ(watch.Look(tables), QStringList()) << "the earlier run's rows are not this run's";

  tables.log << Log(3, QTime(10, 0, 0), 0, 0, "Служба запущена");
  tables.receive << Receive(2, QTime(10, 0, 5), 0, 3, "#2#3#0#ENGINE ON\r\nsecond line");
  tables.send << Send(3, QTime(10, 0, 6), 0);
  tables.send[1] = Send(2, QTime(10, 0, 7), 2, 3);  // the queued row of the earlier run goes out now
  // In the order of their moments, whatever their tables.
  EXPECT_EQ(watch.Look(tables), QStringList({
                                    "10:00:00 Log     -    Служба запущена",
                                    "10:00:05 Receive FTP  +799900000001 INFO #2#3#0#ENGINE ON second line",
                                    "10:00:06 Send    -    +799900000001 #3 ssQueued: #1#02#00#3,1",
                                    "10:00:07 Send    COM3 +799900000001 #2 ssQueued -> ssSent",
                                }));
  EXPECT_EQ(watch.Look(tables), QStringList()) << "nothing twice";

  // The next `make run` on the same root begins where this one ended.
  RowWatch next;
  next.Begin(tables);
  EXPECT_EQ(next.Look(tables), QStringList());
}

// One Send row through its statuses, one look after each change.
TEST(RowWatchTest, ShowsEachSendStatusChangeOnce) {
  struct Step {
    int status;
    QVariant port;
    QString other;
    const char* line;  // nullptr: nothing to show
  };
  const Step steps[] = {
      {0, {}, {}, "10:00:00 Send    -    +799900000001 #3 ssQueued: #1#02#00#3,1"},
      {0, {}, {}, nullptr},
      {1, 2, {}, "10:00:02 Send    COM2 +799900000001 #3 ssQueued -> ssInModem"},
      {1, 2, {}, nullptr},
      {0, 2, {}, "10:00:04 Send    COM2 +799900000001 #3 ssInModem -> ssQueued"},  // put back after a time-out
      {3, 256, "Нет свободного канала", "10:00:05 Send    -    +799900000001 #3 ssQueued -> ssFailed: Нет свободного канала"},
      {4, 0, {}, "10:00:06 Send    -    +799900000001 #3 ssFailed -> ssBarred"},
      {5, 0, {}, "10:00:07 Send    -    +799900000001 #3 ssBarred -> ssUnknownPhone"},
  };
  RowWatch watch;
  watch.Begin(EarlierRun());
  Snapshot tables = EarlierRun();
  for (int i = 0; i < int(std::size(steps)); ++i) {
    const Step& s = steps[i];
    tables.send = {EarlierRun().send[0], EarlierRun().send[1], Send(3, QTime(10, 0, i), s.status, s.port, s.other)};
    EXPECT_EQ(watch.Look(tables), s.line ? QStringList{s.line} : QStringList()) << "step " << i;
  }
}

// A new row that went through several statuses between two looks shows
// once, with the status it has.
TEST(RowWatchTest, NewSendRowShowsWithItsPresentStatus) {
  RowWatch watch;
  Snapshot tables = EarlierRun();
  watch.Begin(tables);
  tables.send << Send(3, QTime(10, 0, 1), 2, 1);
  EXPECT_EQ(watch.Look(tables), QStringList{"10:00:01 Send    COM1 +799900000001 #3 ssSent: #1#02#00#3,1"});
  EXPECT_EQ(watch.Look(tables), QStringList());
}

// A table that could not be read at one look (the daily archive holds it)
// comes empty: its rows show at the next look, once. A row whose number
// was taken before a shown one's but committed after it still shows.
TEST(RowWatchTest, RowsBehindABusyTableOrALateCommitStillShow) {
  RowWatch watch;
  Snapshot tables = EarlierRun();
  watch.Begin(tables);
  tables.log << Log(4, QTime(10, 0, 1), 1, 3, "Снята регистрация порта 3", "Порт не обнаружен");
  Snapshot busy = tables;
  busy.log.clear();
  busy.errors << "live Log: database is locked";
  EXPECT_EQ(watch.Look(busy), QStringList());
  EXPECT_EQ(watch.Look(tables),
            QStringList{"10:00:01 Log     COM3 tmWarning Снята регистрация порта 3: Порт не обнаружен"});

  tables.log.insert(2, Log(3, QTime(10, 0, 2), 2, 0, "Сообщение не передано", {}, "BROADCAST"));
  EXPECT_EQ(watch.Look(tables), QStringList{"10:00:02 Log     -    tmError BROADCAST Сообщение не передано"});
  EXPECT_EQ(watch.Look(tables), QStringList());
}

TEST(RowWatchTest, LongTextsAreCutToOneShortLine) {
  RowWatch watch;
  watch.Begin(Snapshot());
  Snapshot tables;
  tables.receive << Receive(1, QTime(10, 0, 0), 4, 0, QString(200, 'x'));
  const QStringList lines = watch.Look(tables);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_LE(lines[0].size(), 120);
  EXPECT_TRUE(lines[0].startsWith("10:00:00 Receive COM4 +799900000001 ALARM xxx")) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].endsWith(QChar(0x2026)));
}

}  // namespace
}  // namespace scenario
