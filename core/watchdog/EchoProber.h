#pragma once

#include <QHostAddress>
#include <QString>

#include <functional>
#include <memory>

namespace platform {
class Pinger;
}

namespace core {

// The name lookup and the echo request the watchdog runs. Both start at once
// and end in one event each; the events come from the owner thread's event
// loop (a prober may also deliver them from inside the call: the watchdog
// copes with either). One echo request at a time; an echo handler may send
// the next request at once.
class EchoProber {
 public:
  // `error` 0 = resolved, `address` then the host's address.
  using LookupDone = std::function<void(int error, const QHostAddress& address)>;
  using EchoDone = std::function<void(bool answered)>;

  virtual ~EchoProber() = default;

  void SetHandlers(LookupDone lookupDone, EchoDone echoDone) {
    lookupDone_ = std::move(lookupDone);
    echoDone_ = std::move(echoDone);
  }

  virtual void LookupHost(const QString& name) = 0;
  // The address the echo requests go to; null until set.
  virtual QHostAddress Address() const = 0;
  virtual void SetAddress(const QHostAddress& address) = 0;
  virtual void Ping() = 0;

 protected:
  void ReportLookup(int error, const QHostAddress& address) {
    if (lookupDone_) lookupDone_(error, address);
  }
  void ReportEcho(bool answered) {
    if (echoDone_) echoDone_(answered);
  }

 private:
  LookupDone lookupDone_;
  EchoDone echoDone_;
};

// Echo parameters of the watchdog's requests.
struct EchoParameters {
  int sizeBytes = 56;
  int timeoutMs = 4000;
  int ttl = 64;
};

// The prober over platform::Pinger, on the thread that creates it.
class PingerProber final : public EchoProber {
 public:
  explicit PingerProber(const EchoParameters& parameters = {});
  ~PingerProber() override;

  void LookupHost(const QString& name) override;
  QHostAddress Address() const override;
  void SetAddress(const QHostAddress& address) override;
  void Ping() override;

  platform::Pinger& Pinger() { return *pinger_; }

 private:
  std::unique_ptr<platform::Pinger> pinger_;
};

}  // namespace core
