#pragma once

// A service with simulated modems (see ChannelFixture), the send queue and
// the abonents of the tests; the sender's timers shortened.

#include <QProcess>

#include "core/channels/tests/ChannelFixture.h"
#include "core/sending/SendQueue.h"
#include "core/sending/SmsSender.h"
#include "core/tables/CodedValues.h"

namespace core::testing {

inline const QString kUser = QStringLiteral("+380501234567");
inline const QString kUserImsi = QStringLiteral("250991234567890");
inline const QString kBarredUser = QStringLiteral("+380501111111");
inline const QString kBarredImsi = QStringLiteral("250991111111111");
inline const QString kNoManageUser = QStringLiteral("+380502222222");
inline const QString kNoImsiUser = QStringLiteral("+380503333333");
inline const QString kNoPlusUser = QStringLiteral("3805044444444");
inline const QString kStranger = QStringLiteral("+380509999999");

class SendFixture : public ChannelFixture {
 protected:
  // The service (after the test's configuration) with the abonents.
  void Begin() {
    platform::Table& users = Service().Tables().UserTable();
    users.Append({{"Phone", kUser}, {"IMSI", kUserImsi}, {"Manage", true}});
    users.Append({{"Phone", kBarredUser}, {"IMSI", kBarredImsi}, {"Manage", false}});
    users.Append({{"Phone", kNoManageUser}, {"IMSI", QStringLiteral("250992222222222")}});
    users.Append({{"Phone", kNoImsiUser}, {"Manage", true}});
    users.Append({{"Phone", kNoPlusUser}, {"IMSI", QStringLiteral("250994444444444")}, {"Manage", true}});
    Sender().SetTiming({std::chrono::milliseconds(300), std::chrono::milliseconds(150),
                        std::chrono::milliseconds(150)});
  }
  void TearDown() override {
    queue.reset();
    ChannelFixture::TearDown();
  }

  sending::SmsSender& Sender() { return sending::SmsSender::Of(Service(), Channels()); }
  sending::SendQueue& Queue() {
    if (!queue) queue = std::make_unique<sending::SendQueue>(Service());
    return *queue;
  }
  // Starts the poller with short waits.
  void StartPoller() {
    ASSERT_TRUE(Queue().Start({std::chrono::milliseconds(10), std::chrono::milliseconds(10),
                               std::chrono::milliseconds(20)}));
  }

  int QueueRow(const QString& phone, const QString& text, int status = ssQueued, QVariant port = QVariant()) {
    QVariantMap values{{"Phone", phone}, {"Message", text}, {"SendStatus", status}};
    if (port.isValid()) values["Port"] = port;
    return Service().Tables().SendTable().Append(values).toInt();
  }
  QVariantMap SendRow(int nmbr) {
    platform::Table& send = Service().Tables().SendTable();
    return send.Locate("Nmbr", nmbr) ? send.Row() : QVariantMap();
  }
  int Status(int nmbr) { return SendRow(nmbr).value("SendStatus").toInt(); }
  bool WaitStatus(int nmbr, int status, int timeoutMs = 8000) {
    return WaitUntil([&] { return Status(nmbr) == status; }, timeoutMs);
  }

  QList<modemsim::ModemSim::SentMessage> Sent(int n) {
    return sims.at(n)->call([](modemsim::ModemSim* m) { return m->sentMessages(); });
  }
  int CmgsCount(int n) {
    int count = 0;
    for (const QString& c : Commands(n)) count += c.startsWith("AT+CMGS") ? 1 : 0;
    return count;
  }
  bool LogHas(const QString& message, const QString& other = QString()) {
    for (const LogLine& l : Log())
      if (l.message == message && (other.isNull() || l.other == other)) return true;
    return false;
  }
  int LogCount(const QString& message) {
    int count = 0;
    for (const LogLine& l : Log()) count += l.message == message ? 1 : 0;
    return count;
  }

  std::unique_ptr<sending::SendQueue> queue;
};

}  // namespace core::testing
