// The end-of-run checks on a small world: one unit, two messages across a
// midnight, one command, one query, one fault. Each case breaks one thing
// the core could get wrong and names the check that must catch it.
#include <gtest/gtest.h>

#include <functional>

#include "tools/scenario/Checks.h"

namespace scenario {
namespace {

const QString kPhone = "+799900000001";
const QString kImsi = "250990000000001";
const QDate kDay1(2026, 12, 26), kDay2(2026, 12, 27);
const QString kGps = "#1#4#0#4807.038,N,01131.000,E";
const QString kInfo = "#2#3#0#ENGINE ON";
const QString kCommand = "#1#02#00#3,1";
const QString kQuery = "COMMAND: QUERY,0,Q00001," + kPhone + ",4,12/25/2026,0:00:01,12/27/2026,23:59:59";

Row R(const QString& source, QVariantMap values) { return {source, std::move(values)}; }

struct World {
  Ledger ledger;
  Snapshot snapshot;

  World() {
    ledger.firstDay = kDay1;
    ledger.lastDay = kDay2;
    ledger.messages = {{kPhone, 1, kGps, "SMS COM1", QDateTime(kDay1, QTime(23, 59, 50)), true, {}, 0, false},
                       {kPhone, 2, kInfo, "FTP", QDateTime(kDay2, QTime(0, 0, 20)), true, {}, 0, false}};
    ledger.deliveries = {{kPhone, kCommand, 1, QDateTime(kDay2, QTime(0, 0, 30))}};
    ledger.commands = {{kCommand, kPhone, kCommand, 2, QDateTime(kDay2, QTime(0, 0, 29))}};
    ledger.queries = {{"Q00001", kPhone, kQuery, QDateTime(kDay2, QTime(0, 0, 40))}};
    ledger.faults = {{Fault::Unplug, 1, QDateTime(kDay2, QTime(0, 0, 10)), QDateTime(kDay2, QTime(0, 0, 13)), "unplugged"}};
    snapshot.archives = {"20261226"};
    snapshot.users = {R("live", {{"Phone", kPhone}, {"IMSI", kImsi}, {"Manage", true}})};
    snapshot.receive = {Receive("20261226", 1, kDay1, QTime(23, 59, 51), 1, 4, kGps),
                        Receive("live", 1, kDay2, QTime(0, 0, 35), 0, 3, kInfo)};
    snapshot.send = {R("live", {{"Nmbr", 1}, {"Phone", kPhone}, {"Message", kCommand}, {"SendStatus", 2}})};
    snapshot.manage = {R("live", {{"Nmbr", 1}, {"Command", kQuery}, {"CommandStatus", 2}})};
    snapshot.response = {R("live", {{"Nmbr", 1}, {"Request", "Q00001"}, {"Phone", kPhone}})};
    snapshot.log = {Log(QTime(0, 0, 1), 0, 0, "Создан суточный архив базы данных"),
                    Log(QTime(0, 0, 12), 1, 1, "Сообщение не передано")};
  }
  static Row Receive(const QString& source, int nmbr, QDate d, QTime t, int port, int cls, const QString& text) {
    return R(source, {{"Nmbr", nmbr}, {"DateEvent", d}, {"TimeEvent", t}, {"Phone", kPhone}, {"IMSI", kImsi},
                      {"Port", port}, {"ClassMessage", cls}, {"Message", text}});
  }
  static Row Log(QTime t, int type, int port, const QString& message) {
    return R("live", {{"DateEvent", kDay2}, {"TimeEvent", t}, {"TypeMessage", type}, {"Port", port},
                      {"Message", message}});
  }
};

struct Case {
  const char* name;
  std::function<void(World&)> change;
  const char* failing;  // the start of the check that must fail; nullptr: all pass
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"AsTheCoreShouldLeaveIt", [](World&) {}, nullptr},
    {"MessageMissing", [](World& w) { w.snapshot.receive.removeLast(); }, "every unit message"},
    {"MessageStoredTwice", [](World& w) { w.snapshot.receive.append(w.snapshot.receive.last()); },
     "every unit message"},
    {"MessageLeftInTheModemIsNotAPass",
     [](World& w) {
       w.snapshot.receive.removeLast();
       w.ledger.messages.last().leftInModem = true;
     },
     "every unit message"},
    {"MessageTheNetworkNeverTookIsNoLoss",
     [](World& w) {
       w.snapshot.receive.removeLast();
       w.ledger.messages.last().handedOver = false;
     },
     nullptr},
    {"WrongImsi", [](World& w) { w.snapshot.receive.last().values["IMSI"] = "250990000000002"; },
     "every Receive row"},
    {"GarbledText",
     [](World& w) { w.snapshot.receive.last().values["Message"] = "#2#3#0#ENGINE 0N"; },
     "every Receive row"},
    {"WrongClass", [](World& w) { w.snapshot.receive.last().values["ClassMessage"] = 4; }, "every Receive row"},
    {"CameThroughAnotherChannel", [](World& w) { w.snapshot.receive.last().values["Port"] = 2; },
     "every Receive row"},
    {"MarkedSentNeverReceived", [](World& w) { w.ledger.deliveries.clear(); }, "every Send row"},
    {"ResentAfterACrashIsCountedNotFailed",
     [](World& w) { w.ledger.deliveries.append(w.ledger.deliveries.first()); }, nullptr},
    {"LeftInTheModem", [](World& w) { w.snapshot.send.first().values["SendStatus"] = 1; }, "every Send row"},
    {"FailedButReceivedOutsideAFault", [](World& w) { w.snapshot.send.first().values["SendStatus"] = 3; },
     "every Send row"},
    {"FailedAndReceivedWhileTheModemWasUnplugged",
     [](World& w) {
       w.snapshot.send.first().values["SendStatus"] = 3;
       w.ledger.deliveries.first().time = QDateTime(kDay2, QTime(0, 0, 12));
     },
     nullptr},
    {"ClearedQueuedAtMidnightIsByDesign",
     [](World& w) {
       w.snapshot.send.first().source = "20261226";
       w.snapshot.send.first().values["SendStatus"] = 0;
       w.ledger.deliveries.clear();
     },
     nullptr},
    {"ReceivedButNeverQueued", [](World& w) { w.ledger.deliveries.append({kPhone, "#1#02#00#3,9", 1, {}}); },
     "every Send row"},
    {"BarredPhoneServed", [](World& w) { w.ledger.commands.first().expectedStatus = 4; }, "every Send row"},
    {"TwoResponses", [](World& w) { w.snapshot.response.append(w.snapshot.response.first()); }, "every query"},
    {"NoResponse", [](World& w) { w.snapshot.response.clear(); }, "every query"},
    {"NoResponseBecauseNoData",
     [](World& w) {
       w.snapshot.response.clear();
       w.snapshot.log.append(R("live", {{"Message", "Запрос не имеет данных"}, {"Phone", kPhone}}));
     },
     nullptr},
    {"FaultWithoutATrace", [](World& w) { w.snapshot.log.removeLast(); }, "every fault"},
    {"NoArchive", [](World& w) { w.snapshot.archives.clear(); }, "the day that ended"},
    {"OldDayStillLive", [](World& w) { w.snapshot.receive.first().source = "live"; }, "the day that ended"},
    {"ArchiveOfTheWrongDay",
     [](World& w) { w.snapshot.receive.first().values["DateEvent"] = kDay1.addDays(-1); },
     "the day that ended"},
};

class ChecksTest : public ::testing::TestWithParam<Case> {};

TEST_P(ChecksTest, OnlyTheBrokenThingFails) {
  World w;
  GetParam().change(w);
  const Verdict v = CheckRun(w.ledger, w.snapshot);
  for (const CheckResult& c : v.checks) {
    const bool shouldFail = GetParam().failing && c.name.startsWith(QString::fromLatin1(GetParam().failing));
    EXPECT_EQ(c.ok, !shouldFail) << c.name.toStdString() << ": " << c.problems.join(" | ").toStdString();
  }
  EXPECT_EQ(v.ok(), GetParam().failing == nullptr);
}

INSTANTIATE_TEST_SUITE_P(Checks, ChecksTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChecksCounts, ADuplicateDeliveryIsCountedApart) {
  World w;
  w.ledger.deliveries.append(w.ledger.deliveries.first());
  const Verdict v = CheckRun(w.ledger, w.snapshot);
  EXPECT_EQ(v.commandsDuplicated, 1);
  EXPECT_EQ(v.commandsSent, 1);
  EXPECT_EQ(v.messagesStoredOnce, 2);
  EXPECT_EQ(v.messagesLost, 0);
}

}  // namespace
}  // namespace scenario
