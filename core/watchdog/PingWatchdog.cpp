#include "core/watchdog/PingWatchdog.h"

#include "core/tables/CodedValues.h"

namespace core {

namespace {

const QString kResolvingHost = QString::fromUtf8("Определение IP адреса проверяемого сервера ");
const QString kNoDnsAnswer = QString::fromUtf8("Нет ответа от DNS сервера");
const QString kCannotResolveHost = QString::fromUtf8("Невозможно определить IP адрес проверяемого сервера ");
const QString kHostResolved = QString::fromUtf8("Определён IP адрес проверяемого сервера");
const QString kNoHostAnswer = QString::fromUtf8("Нет ответа от проверяемого сервера ");
const QString kConnectOk = QStringLiteral("NET CONNECT OK");

}  // namespace

PingWatchdog::PingWatchdog(WatchdogHost& host, EchoProber& prober) : host_(host), prober_(prober) {
  prober_.SetHandlers([this](int error, const QHostAddress& address) { PingHostDnsLookupDone(error, address); },
                      [this](bool answered) { PingHostEchoReply(answered); });
}

PingWatchdog::~PingWatchdog() { prober_.SetHandlers({}, {}); }

void PingWatchdog::Check() {
  const WatchdogSettings settings = host_.Settings();
  if (!settings.Verify_host || settings.Verify_host_name.isEmpty()) return;
  // A check still running (a lookup that has not come back yet) is left to
  // finish; this tick starts none and counts nothing.
  if (IsChecking()) return;
  hostName_ = settings.Verify_host_name;
  if (!prober_.Address().isNull()) {
    SendEcho();
    return;
  }
  host_.WriteLogMessage(tmWarning, kResolvingHost + hostName_, QString());
  state_ = State::LookingUp;
  prober_.LookupHost(hostName_);
}

void PingWatchdog::SendEcho() {
  state_ = State::Echoing;  // before the call: a prober may answer from inside it
  prober_.Ping();
}

void PingWatchdog::Recovered() {
  if (FPingNotified) host_.NotifyBadPingPhone(kConnectOk);
  FPingNotified = false;
  FPingRetries = 0;
  FPingFailures = 0;
}

void PingWatchdog::CountFailure(std::uint8_t& failures) {
  if (failures < kFailuresBeforeNotice) {
    ++failures;
    return;
  }
  failures = 0;
  FPingNotified = true;
  host_.NotifyBadPingPhone(host_.Settings().Bad_ping_message);
}

void PingWatchdog::PingHostDnsLookupDone(int error, const QHostAddress& address) {
  if (state_ != State::LookingUp) return;  // nobody asked
  state_ = State::Idle;
  if (error != 0) {
    host_.WriteLogMessage(tmWarning, kNoDnsAnswer, kCannotResolveHost + hostName_);
    // FDnsFailures goes back to 0 only with the notice, never on success.
    CountFailure(FDnsFailures);
    return;
  }
  host_.WriteLogMessage(tmInformation, kHostResolved, address.toString());
  prober_.SetAddress(address);
  Recovered();
  SendEcho();
}

void PingWatchdog::PingHostEchoReply(bool answered) {
  if (state_ != State::Echoing) return;
  if (answered) {
    state_ = State::Idle;
    Recovered();
    return;
  }
  if (FPingRetries < kRepeats) {
    ++FPingRetries;
    SendEcho();
    return;
  }
  // The fourth unanswered request of the check.
  FPingRetries = 0;
  state_ = State::Idle;
  host_.WriteLogMessage(tmWarning, kNoHostAnswer + hostName_, prober_.Address().toString());
  CountFailure(FPingFailures);
}

}  // namespace core
