#include <gtest/gtest.h>

#include <QTimer>

#include <functional>

#include "desk/processing/data/tests/ProcessFixture.h"
#include "desk/processing/dispatch/DispatchTexts.h"
#include "desk/processing/dispatch/MessageDispatch.h"
#include "desk/processing/protocol/tests/ProtocolTestValues.h"  // readable texts in failures

namespace desk {
namespace {

using testing::HostStub;
using testing::RunUntil;

const QString kA = QStringLiteral("+79001112233");
const QString kB = QStringLiteral("+79004445566");
// How a row's date and time read in the log lines and in the alarm window.
const QString kStamp = QStringLiteral("07/04/2024 09:05:00 ");

// Memo lines, windows and decoder calls in the one order they happened.
struct Recorder final : MessageLog, MessageHandlers {
  struct Memo final : MessageLog {
    Memo(QStringList& e, QString p) : events(e), prefix(std::move(p)) {}
    void AppendLine(const QString& line) override { events << prefix + line; }
    QStringList& events;
    QString prefix;
  };
  explicit Recorder(HostStub& h) : host(h) {}
  void AppendLine(const QString& line) override { events << QStringLiteral("in:") + line; }
  void ShowAlarmWindow(const AlarmEvent& a) override {
    events << QStringLiteral("alarm:%1|%2|%3|%4|%5").arg(a.DateEvent, a.TimeEvent, a.Phone, a.IMSI, a.Message);
  }
  void ShowTextWindow(const QString& phone, const QString& text) override {
    events << QStringLiteral("text:%1|%2").arg(phone, text);
  }
  void DecodeCommandReply(const core::message_info& info) override {
    events << QStringLiteral("cmd:%1|%2|%3").arg(info.Phone, info.Fields.join(u';')).arg(info.FieldCount);
  }
  int DecodeGpsBlock(const core::message_info& info, bool stopped) override {
    events << QStringLiteral("gps:%1|stopped=%2|locked=%3")
                  .arg(info.Payload)
                  .arg(int(stopped))
                  .arg(int(host.map.IsLocked()));
    return static_cast<int>(info.Payload.size());
  }
  HostStub& host;
  QStringList events;
  Memo system{events, QStringLiteral("sys:")};
};

DeskRow Row(const QString& phone, const QString& message, QVariantMap extra = {}) {
  DeskRow row;
  row.values = {{"DateEvent", QDate(2024, 7, 4)}, {"TimeEvent", QTime(9, 5, 0)}, {"Phone", phone},
                {"IMSI", QStringLiteral("250011234567890")}, {"Message", message}};
  for (auto it = extra.cbegin(); it != extra.cend(); ++it) row.values[it.key()] = it.value();
  return row;
}

struct RowIn {
  int table;
  DeskRow row;
};

struct Case {
  const char* name;
  std::function<void(HostStub&)> set;  // settings and the pending query
  QList<RowIn> rows;
  QStringList events;
  QStringList statuses;
  QStringList popups;
  QStringList sounds;
};

QString In(const QString& phone, QStringView tag, const QString& payload) {
  return QStringLiteral("in:") + kStamp + phone + QStringLiteral("  ") + tag.toString() + payload;
}

const QString kLogS = texts::kLogSound.toString();
const QString kRecS = texts::kReceiveSound.toString();
const QString kResS = texts::kResponseSound.toString();
const QString kAlarmSt = texts::kNewAlarm.toString();
const QString kDevSt = texts::kNewDevparam.toString();
const QString kCmdSt = texts::kNewCommand.toString();
const QString kInfoSt = texts::kNewInfo.toString();
QString GpsSt(int n) { return texts::kNewGps.toString() + QString::number(n); }
const QString kAlarmAtA =
    QStringLiteral("alarm:04/07/2024|09:05:00|") + kA + QStringLiteral("|250011234567890|");

std::vector<Case> Cases() {
  const auto none = [](HostStub&) {};
  const QString forA = texts::kMessageForAbonent.toString() + kA + QStringLiteral(" : ");
  return {
      {"a Log row is a pop-up and a system line", none,
       {{kLogIndex, Row(kA, "Модем подключен")}},
       {QStringLiteral("sys:") + forA + "Модем подключен"}, {}, {forA + "Модем подключен"}, {kLogS}},
      {"a BROADCAST Log row only sounds while broadcasts are off", none,
       {{kLogIndex, Row("BROADCAST", "всем")}}, {}, {}, {}, {kLogS}},
      {"a BROADCAST Log row is shown when broadcasts are on",
       [](HostStub& h) { h.setting.Get_Broadcast_Message = true; },
       {{kLogIndex, Row("BROADCAST", "всем")}},
       {QStringLiteral("sys:") + texts::kMessageForAbonent.toString() + "BROADCAST : всем"}, {},
       {texts::kMessageForAbonent.toString() + "BROADCAST : всем"}, {kLogS}},
      {"an empty Log row only sounds", none, {{kLogIndex, Row(kA, "")}}, {}, {}, {}, {kLogS}},
      {"Send and Manage rows only sound", none,
       {{kSendIndex, Row(kA, "#1#02#00#1")}, {kManageIndex, Row("", "")}}, {}, {}, {},
       {texts::kSendSound.toString(), texts::kManageSound.toString()}},
      {"the groups of a row go to their handlers in order", none,
       {{kReceiveIndex, Row(kA, "#1#0#0#Дверь открыта#2#1#0#\"Напряжение 12\"#3#1#4#5,6")}},
       {kAlarmAtA + "Дверь открыта", In(kA, texts::kAlarmTag, "Дверь открыта"),
        "text:" + kA + "|Напряжение 12", In(kA, texts::kDevparamTag, "\"Напряжение 12\""),
        In(kA, texts::kDevparamTag, "5,6")},
       {kAlarmSt, kDevSt, kDevSt}, {}, {kRecS}},
      {"fewer than four frames: a status text and the sound", none,
       {{kReceiveIndex, Row(kA, "#1#0#0")}}, {}, {texts::kBadMessageFormat.toString()}, {}, {kRecS}},
      {"a bad header skips its group; the next group and the next row go on", none,
       {{kReceiveIndex, Row(kA, "#1#0#0#первый#x#0#0#плохой#3#0#0#третий")}, {kReceiveIndex, Row(kB, "#1#0#0#B")}},
       {kAlarmAtA + "первый", In(kA, texts::kAlarmTag, "первый"), kAlarmAtA + "третий",
        In(kA, texts::kAlarmTag, "третий"),
        QStringLiteral("alarm:04/07/2024|09:05:00|") + kB + "|250011234567890|B", In(kB, texts::kAlarmTag, "B")},
       {kAlarmSt, texts::kBadGroupHeader.toString(), kAlarmSt, kAlarmSt}, {}, {kRecS, kRecS}},
      {"an unknown class: a status text and one line, no box", none,
       {{kReceiveIndex, Row(kA, "#1#7#0#странное#2#3#0#\"после\"")}},
       {In(kA, u"CLASS 7 MESSAGE : ", "странное"), "text:" + kA + "|после", In(kA, texts::kInfoTag, "\"после\"")},
       {texts::kUnknownClass.toString(), kInfoSt}, {}, {kRecS}},
      {"a class read past one byte is no class of the units", none,
       {{kReceiveIndex, Row(kA, "#1#256#0#p")}}, {In(kA, u"CLASS 256 MESSAGE : ", "p")},
       {texts::kUnknownClass.toString()}, {}, {kRecS}},
      {"VEHICLE STOPPED with object labels: no window, the next block is stopped",
       [](HostStub& h) { h.setting.Set_Object_Label = true; },
       {{kReceiveIndex, Row(kA, "#1#3#0#\"VEHICLE STOPPED\"#2#4#0#ABC#3#4#1#DE")}},
       {In(kA, texts::kInfoTag, "\"VEHICLE STOPPED\""), "gps:ABC|stopped=1|locked=1", In(kA, texts::kGpsTag, "ABC"),
        "gps:DE|stopped=0|locked=1", In(kA, texts::kGpsTag, "DE")},
       {kInfoSt, GpsSt(3), GpsSt(2)}, {}, {kRecS}},
      {"VEHICLE STOPPED without object labels opens a text window", none,
       {{kReceiveIndex, Row(kA, "#1#3#0#\"VEHICLE STOPPED\"#2#4#0#ABC")}},
       {"text:" + kA + "|VEHICLE STOPPED", In(kA, texts::kInfoTag, "\"VEHICLE STOPPED\""),
        "gps:ABC|stopped=0|locked=1", In(kA, texts::kGpsTag, "ABC")},
       {kInfoSt, GpsSt(3)}, {}, {kRecS}},
      {"the stopped flag is the row's own", [](HostStub& h) { h.setting.Set_Object_Label = true; },
       {{kReceiveIndex, Row(kA, "#1#3#0#\"VEHICLE STOPPED\"")}, {kReceiveIndex, Row(kA, "#1#4#0#XY")}},
       {In(kA, texts::kInfoTag, "\"VEHICLE STOPPED\""), "gps:XY|stopped=0|locked=1", In(kA, texts::kGpsTag, "XY")},
       {kInfoSt, GpsSt(2)}, {}, {kRecS, kRecS}},
      {"INFO by type and quoting", none,
       {{kReceiveIndex, Row(kA, "#1#3#2#10.1.2.3#2#3#0#10.1.2.4#3#3#5#\"Привет\"")}},
       {"text:" + kA + "|IP адрес абонента 10.1.2.3", In(kA, texts::kInfoTag, "10.1.2.3"),
        In(kA, texts::kInfoTag, "10.1.2.4"), "text:" + kA + "|Привет", In(kA, texts::kInfoTag, "\"Привет\"")},
       {kInfoSt, kInfoSt, kInfoSt}, {}, {kRecS}},
      {"a COMMAND answer of type 1 is decoded with its fields; other types are logged", none,
       {{kReceiveIndex, Row(kA, "#1#2#1#56,\"3\",0#2#2#0#9,9")}},
       {"cmd:" + kA + "|56;3;0|3", In(kA, texts::kCommandTag, "56,\"3\",0"), In(kA, texts::kCommandTag, "9,9")},
       {kCmdSt, kCmdSt}, {}, {kRecS}},
      {"GPS groups of other types are logged only", none,
       {{kReceiveIndex, Row(kA, "#1#4#3#Z")}}, {In(kA, texts::kGpsTag, "Z")}, {GpsSt(0)}, {}, {kRecS}},
      {"logged-only classes write their line and open nothing",
       [](HostStub& h) {
         h.setting.To_Window_Alarm_Message = true;
         h.setting.To_Window_Info_Message = true;
         h.setting.To_Window_Gps_Message = true;
       },
       {{kReceiveIndex, Row(kA, "#1#0#0#A#2#3#0#\"t\"#3#4#0#ABC")}},
       {In(kA, texts::kAlarmTag, "A"), In(kA, texts::kInfoTag, "\"t\""), In(kA, texts::kGpsTag, "ABC")},
       {kAlarmSt, kInfoSt, GpsSt(0)}, {}, {kRecS}},
      {"classes whose handling is off leave no trace but the sound",
       [](HostStub& h) {
         h.setting.Dispatch_Alarm_Message = false;
         h.setting.Dispatch_Gps_Message = false;
       },
       {{kReceiveIndex, Row(kA, "#1#0#0#A#2#4#0#ABC")}}, {}, {}, {}, {kRecS}},
      {"the answer to this desk's query shows the Response row's fields",
       [](HostStub& h) { h.query = QStringLiteral("Q-17"); },
       {{kResponseIndex, Row(kB, "#1#0#0#из архива", {{"Request", "Q-17"}, {"IMSI", "999"}})}},
       {QStringLiteral("alarm:04/07/2024|09:05:00|") + kB + "|999|из архива", In(kB, texts::kAlarmTag, "из архива")},
       {texts::kLocalAnswer.toString(), kAlarmSt}, {}, {kResS}},
      {"another desk's answer passes without a sound", [](HostStub& h) { h.query = QStringLiteral("Q-17"); },
       {{kResponseIndex, Row(kB, "#1#0#0#чужой", {{"Request", "Q-18"}})}}, {}, {}, {}, {}},
      {"every answer is shown when all answers are dispatched, from a remote server",
       [](HostStub& h) {
         h.query = QStringLiteral("Q-17");
         h.setting.Dispatch_All_Request = true;
         h.setting.Protocol = 2;
       },
       {{kResponseIndex, Row(kB, "#1#1#0#x", {{"Request", "Q-18"}})}}, {In(kB, texts::kDevparamTag, "x")},
       {texts::kRemoteAnswer.toString(), kDevSt}, {}, {kResS}},
  };
}

TEST(MessageDispatch, RowsTurnIntoLinesWindowsStatusesAndSounds) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    HostStub host;
    c.set(host);
    Recorder rec(host);
    MessageDispatch dispatch(host, rec, rec.system, &rec);
    for (const RowIn& r : c.rows) dispatch.NewRows(r.table, {r.row});
    ASSERT_TRUE(RunUntil([&] { return dispatch.Pending() == 0; }, 5000));
    EXPECT_EQ(rec.events, c.events);
    EXPECT_EQ(host.statuses, c.statuses);
    EXPECT_EQ(host.popups, c.popups);
    EXPECT_EQ(host.sounds, c.sounds);
    EXPECT_TRUE(host.prompter.Asked().isEmpty());
    EXPECT_FALSE(host.map.IsLocked());
  }
}

TEST(MessageDispatch, OptionsAreReadAtEachGroup) {
  // The settings dialog changes while rows wait: the rows handled after the
  // change follow it.
  HostStub host;
  Recorder rec(host);
  MessageDispatch dispatch(host, rec, rec.system, &rec);
  dispatch.HandleRow(kReceiveIndex, Row(kA, "#1#0#0#one"));
  host.setting.To_Window_Alarm_Message = true;
  dispatch.HandleRow(kReceiveIndex, Row(kA, "#1#0#0#two"));
  EXPECT_EQ(rec.events, (QStringList{kAlarmAtA + "one", In(kA, texts::kAlarmTag, "one"), In(kA, texts::kAlarmTag, "two")}));
}

TEST(MessageDispatch, TheMapIsLockedForARowOnlyWithoutCentringDelay) {
  HostStub host;
  host.setting.Centred_Delay = 500;
  Recorder rec(host);
  MessageDispatch dispatch(host, rec, rec.system, &rec);
  dispatch.HandleRow(kReceiveIndex, Row(kA, "#1#4#0#AB"));
  host.setting.Centred_Delay = 0;
  dispatch.HandleRow(kReceiveIndex, Row(kA, "#1#4#1#CD"));
  EXPECT_EQ(rec.events, (QStringList{"gps:AB|stopped=0|locked=0", In(kA, texts::kGpsTag, "AB"),
                                     "gps:CD|stopped=0|locked=1", In(kA, texts::kGpsTag, "CD")}));
  EXPECT_FALSE(host.map.IsLocked());
  EXPECT_EQ(dispatch.GpsPointCount(), 2);
}

TEST(MessageDispatch, ShowingOneAbonentAgainFiltersThoseRowsAlone) {
  HostStub host;
  Recorder rec(host);
  MessageDispatch dispatch(host, rec, rec.system, &rec);
  const QList<DeskRow> stored{Row(kA, "#1#0#0#тревога A#2#4#0#GA"), Row(kB, "#1#4#0#GB"), Row(kA, "#1#4#0#GA2")};
  dispatch.BeginShowAgain(1, {5, kA}, true);
  dispatch.ShowAgain(1, stored.mid(0, 2), false);
  // A new row of another abonent comes during the re-show: it is handled as
  // every new row is, whole.
  dispatch.NewRows(kReceiveIndex, {Row(kB, "#1#0#0#новая B")});
  dispatch.ShowAgain(1, stored.mid(2), true);
  dispatch.NewRows(kReceiveIndex, {Row(kA, "#1#0#0#новая A")});
  ASSERT_TRUE(RunUntil([&] { return dispatch.Pending() == 0; }, 5000));
  EXPECT_EQ(rec.events,
            (QStringList{"gps:GA|stopped=0|locked=1", In(kA, texts::kGpsTag, "GA"),
                         QStringLiteral("alarm:04/07/2024|09:05:00|") + kB + "|250011234567890|новая B",
                         In(kB, texts::kAlarmTag, "новая B"), "gps:GA2|stopped=0|locked=1",
                         In(kA, texts::kGpsTag, "GA2"), kAlarmAtA + "новая A", In(kA, texts::kAlarmTag, "новая A")}));
  EXPECT_FALSE(dispatch.ShowingAgain());
  EXPECT_EQ(host.stopItem, QList<bool>{false}) << "hidden once, at the end of the pass";
}

TEST(MessageDispatch, TheStopItemIsHiddenAtTheEndOfAPassThatShowedIt) {
  // Each step: begin a pass (shown or not) or hand it rows; the stop item's
  // calls after all of them.
  struct Step {
    enum { Begin, Rows, Last, Stop } what;
    int pass;
    bool shown = false;
  };
  const struct {
    const char* name;
    QList<Step> steps;
    QList<bool> stopItem;
    bool showingAfter;
    int rowsShown;
  } cases[] = {
      {"an information pass leaves it alone", {{Step::Begin, 1, false}, {Step::Rows, 1}, {Step::Last, 1}}, {}, false, 1},
      {"a pass without stored rows hides it at once", {{Step::Begin, 1, true}, {Step::Last, 1}}, {false}, false, 0},
      {"a pass whose rows are not all there yet keeps it", {{Step::Begin, 1, true}, {Step::Rows, 1}}, {}, true, 1},
      {"a replaced pass: hidden at the end of the new one",
       {{Step::Begin, 1, true}, {Step::Rows, 1}, {Step::Begin, 2, false}, {Step::Rows, 1}, {Step::Last, 1},
        {Step::Rows, 2}, {Step::Last, 2}},
       {false}, false, 2},
      {"a stop ends the pass and hides it", {{Step::Begin, 1, true}, {Step::Rows, 1}, {Step::Stop, 0}}, {false}, false,
       1},
      {"a stop without a pass changes nothing", {{Step::Stop, 0}, {Step::Begin, 1, true}, {Step::Rows, 1}}, {}, true,
       1},
      {"rows of a stopped pass that come late are not shown",
       {{Step::Begin, 1, true}, {Step::Stop, 0}, {Step::Rows, 1}, {Step::Last, 1}}, {false}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostStub host;
    Recorder rec(host);
    MessageDispatch dispatch(host, rec, rec.system, &rec);
    for (const Step& s : c.steps) {
      switch (s.what) {
        case Step::Begin: dispatch.BeginShowAgain(s.pass, {4, kA}, s.shown); break;
        case Step::Rows: dispatch.ShowAgain(s.pass, {Row(kA, "#1#3#0#\"x\"")}, false); break;
        case Step::Last: dispatch.ShowAgain(s.pass, {}, true); break;
        case Step::Stop: dispatch.StopInfo(); break;
      }
      ASSERT_TRUE(RunUntil([&] { return dispatch.Pending() == 0; }, 5000));
    }
    EXPECT_EQ(host.stopItem, c.stopItem);
    EXPECT_EQ(dispatch.ShowingAgain(), c.showingAfter);
    EXPECT_EQ(host.sounds.size(), c.rowsShown);
  }
}

TEST(MessageDispatch, ABurstIsHandledInOrderWhileTheEventLoopRuns) {
  HostStub host;
  Recorder rec(host);
  MessageDispatch dispatch(host, rec, rec.system, &rec);
  constexpr int kRows = 10000;
  QList<DeskRow> rows;
  for (int i = 0; i < kRows; ++i) rows << Row(kA, QStringLiteral("#%1#3#0#\"n%1\"").arg(i));
  // The rows come in the processing thread's batches.
  for (int at = 0; at < kRows; at += 1000) dispatch.NewRows(kReceiveIndex, rows.mid(at, 1000));
  int ticks = 0;
  QTimer other;
  QObject::connect(&other, &QTimer::timeout, [&] { ++ticks; });
  other.start(0);
  ASSERT_TRUE(RunUntil([&] { return dispatch.Pending() == 0; }, 20000));
  other.stop();
  ASSERT_EQ(rec.events.size(), 2 * kRows);
  for (int i = 0; i < kRows; i += 997) EXPECT_EQ(rec.events[2 * i], "text:" + kA + "|n" + QString::number(i));
  EXPECT_EQ(rec.events.back(), In(kA, texts::kInfoTag, QStringLiteral("\"n%1\"").arg(kRows - 1)));
  // Other events ran between the chunks, not only before and after.
  EXPECT_GE(ticks, kRows / MessageDispatch::kChunkRows / 2);
  EXPECT_EQ(host.sounds.size(), kRows);
}

TEST(MessageDispatch, StopDropsTheStoredRowsNotYetShownAndKeepsTheNewOnes) {
  HostStub host;
  Recorder rec(host);
  MessageDispatch dispatch(host, rec, rec.system, &rec);
  QList<DeskRow> stored;
  for (int i = 0; i < 3 * MessageDispatch::kChunkRows; ++i) stored << Row(kA, QStringLiteral("#%1#0#0#a").arg(i));
  dispatch.BeginShowAgain(7, {1, kA}, true);
  dispatch.ShowAgain(7, stored, false);
  dispatch.NewRows(kLogIndex, {Row(kB, "новая")});
  // The stop comes between two chunks, as the operator's key does.
  QTimer::singleShot(0, [&] { dispatch.StopInfo(); });
  ASSERT_TRUE(RunUntil([&] { return dispatch.Pending() == 0; }, 5000));
  const qsizetype shown = rec.events.filter(QStringLiteral("alarm:")).size();
  EXPECT_GT(shown, 0);
  EXPECT_LT(shown, stored.size());
  EXPECT_EQ(host.popups.size(), 1) << "the new row waiting behind the stored ones is shown";
  EXPECT_EQ(host.stopItem, QList<bool>{false});
  // The rest of the stopped pass is not shown when it comes; a new pass is.
  dispatch.ShowAgain(7, stored.mid(0, 5), true);
  dispatch.BeginShowAgain(8, {1, kA}, false);
  dispatch.ShowAgain(8, stored.mid(0, 5), true);
  ASSERT_TRUE(RunUntil([&] { return dispatch.Pending() == 0; }, 5000));
  EXPECT_EQ(rec.events.filter(QStringLiteral("alarm:")).size(), shown + 5);
  EXPECT_EQ(host.stopItem, QList<bool>{false});
}

}  // namespace
}  // namespace desk
