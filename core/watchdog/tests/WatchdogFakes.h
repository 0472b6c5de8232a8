#pragma once

// A recording host and a scripted prober for the watchdog tests.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <deque>
#include <optional>
#include <stdexcept>
#include <vector>

#include "tools/testing/EventLoopWait.h"
#include "core/tables/CodedValues.h"
#include "core/watchdog/EchoProber.h"
#include "core/watchdog/WatchdogHost.h"

namespace core::testing {

struct LoggedRow {
  int type;
  QString message;
  QString detail;
  bool operator==(const LoggedRow&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const LoggedRow& r) {
  return os << "{" << r.type << ", \"" << r.message.toStdString() << "\", \"" << r.detail.toStdString() << "\"}";
}

// Records what the watchdog and the timer ask of the service; `calls` keeps
// their order ("log", "notice", "flush", and what the prober adds).
class RecordingHost final : public WatchdogHost {
 public:
  WatchdogSettings settings{true, QStringLiteral("watched-host"), QStringLiteral("HOST SILENT")};
  std::vector<LoggedRow> rows;
  QStringList notices;
  QStringList failures;
  QStringList* calls = nullptr;  // shared with a prober when set
  int flushes = 0;
  std::optional<std::string> flushError;

  WatchdogSettings Settings() const override { return settings; }
  void FlushTables() override {
    ++flushes;
    note(QStringLiteral("flush"));
    if (flushError) throw std::runtime_error(*flushError);
  }
  void WriteLogMessage(int type, const QString& message, const QString& detail) override {
    rows.push_back({type, message, detail});
    note(QStringLiteral("log"));
  }
  void NotifyBadPingPhone(const QString& text) override {
    notices << text;
    note(QStringLiteral("notice"));
  }
  void MaintenanceFailed(const QString& what) override { failures << what; }

 private:
  void note(const QString& what) {
    if (calls) *calls << what;
  }
};

// A prober that answers from a script: each lookup takes the next error code
// of `lookupErrors` (none left: resolved to `resolvesTo`), each echo request
// the next outcome of `echoes` (none left: unanswered). Answers come from the
// event loop, or from inside the call when `synchronous`; with `hold` they
// wait for Release().
class ScriptedProber final : public EchoProber {
 public:
  std::deque<int> lookupErrors;
  std::deque<bool> echoes;
  QHostAddress resolvesTo{QStringLiteral("127.0.0.1")};
  bool synchronous = false;
  bool hold = false;
  QStringList lookups;
  int pings = 0;
  QStringList* calls = nullptr;

  void LookupHost(const QString& name) override {
    lookups << name;
    if (calls) *calls << QStringLiteral("lookup");
    int error = 0;
    if (!lookupErrors.empty()) {
      error = lookupErrors.front();
      lookupErrors.pop_front();
    }
    const QHostAddress address = error == 0 ? resolvesTo : QHostAddress();
    if (error == 0) address_ = address;  // as platform::Pinger does
    deliver([this, error, address] { ReportLookup(error, address); });
  }
  QHostAddress Address() const override { return address_; }
  void SetAddress(const QHostAddress& address) override { address_ = address; }
  void Ping() override {
    ++pings;
    if (calls) *calls << QStringLiteral("ping");
    bool answered = false;
    if (!echoes.empty()) {
      answered = echoes.front();
      echoes.pop_front();
    }
    deliver([this, answered] { ReportEcho(answered); });
  }

  bool HasHeld() const { return !held_.empty(); }
  // Delivers the held events; the events they cause follow `hold` as it is.
  void Release() {
    auto held = std::move(held_);
    held_.clear();
    for (auto& f : held) f();
  }

 private:
  void deliver(std::function<void()> event) {
    if (hold)
      held_.push_back(std::move(event));
    else if (synchronous)
      event();
    else
      QTimer::singleShot(0, &context_, std::move(event));
  }

  QObject context_;
  QHostAddress address_;
  std::vector<std::function<void()>> held_;
};

// Runs the event loop until `done` holds or the time is up.
using quillmar::testing::ProcessUntil;

// The texts the watchdog writes, as the operators read them.
inline QString ResolvingRow(const QString& host) {
  return QString::fromUtf8("Определение IP адреса проверяемого сервера ") + host;
}
inline const QString kResolvedRow = QString::fromUtf8("Определён IP адрес проверяемого сервера");
inline const QString kNoDnsRow = QString::fromUtf8("Нет ответа от DNS сервера");
inline QString CannotResolveDetail(const QString& host) {
  return QString::fromUtf8("Невозможно определить IP адрес проверяемого сервера ") + host;
}
inline QString NoAnswerRow(const QString& host) {
  return QString::fromUtf8("Нет ответа от проверяемого сервера ") + host;
}

}  // namespace core::testing
