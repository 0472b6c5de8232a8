#pragma once

#include <QHostAddress>
#include <QString>

#include <cstdint>

#include "core/watchdog/EchoProber.h"
#include "core/watchdog/WatchdogHost.h"

namespace core {

// Checks at every housekeeping tick that the configured host answers ICMP
// echo. A check is one echo request and up to three immediate repeats; the
// host's name is looked up once, at the first tick, and the address kept for
// the life of the service. After 37 failed checks (or failed lookups) in a row
// the bad-ping phone gets Bad_ping_message, again after every further 37, and
// "NET CONNECT OK" once the host answers again.
//
// The requests run asynchronously: a tick only starts the check and the
// events finish it, so the main thread never waits for a silent host.
class PingWatchdog {
 public:
  // The watchdog takes the prober's events; both must outlive it.
  PingWatchdog(WatchdogHost& host, EchoProber& prober);
  ~PingWatchdog();

  PingWatchdog(const PingWatchdog&) = delete;
  PingWatchdog& operator=(const PingWatchdog&) = delete;

  // The watchdog's step of a tick: starts a check when the watchdog is on
  // and no check is running.
  void Check();

  // The prober's events.
  void PingHostDnsLookupDone(int error, const QHostAddress& address);
  void PingHostEchoReply(bool answered);

  bool IsChecking() const { return state_ != State::Idle; }
  bool PingNotified() const { return FPingNotified; }
  std::uint8_t PingRetries() const { return FPingRetries; }
  std::uint8_t DnsFailures() const { return FDnsFailures; }
  std::uint8_t PingFailures() const { return FPingFailures; }

  // A check that fails this many times in a row without a notice counts
  // once more towards it: the notice follows the 37th failure.
  static constexpr std::uint8_t kFailuresBeforeNotice = 36;
  // Repeats of an unanswered echo request within one check.
  static constexpr std::uint8_t kRepeats = 3;

 private:
  enum class State { Idle, LookingUp, Echoing };

  void SendEcho();
  void Recovered();
  // One failed check (or lookup) counted in `failures`.
  void CountFailure(std::uint8_t& failures);

  WatchdogHost& host_;
  EchoProber& prober_;
  State state_ = State::Idle;
  QString hostName_;  // the name the running check was started for

  bool FPingNotified = false;
  std::uint8_t FPingRetries = 0;
  std::uint8_t FDnsFailures = 0;
  std::uint8_t FPingFailures = 0;
};

}  // namespace core
