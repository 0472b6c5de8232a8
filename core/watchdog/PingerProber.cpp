#include "core/watchdog/EchoProber.h"

#include "platform/ping/Pinger.h"

namespace core {

PingerProber::PingerProber(const EchoParameters& parameters) : pinger_(std::make_unique<platform::Pinger>()) {
  pinger_->SetSize(parameters.sizeBytes);
  pinger_->SetTimeoutMs(parameters.timeoutMs);
  pinger_->SetTtl(parameters.ttl);
  QObject::connect(pinger_.get(), &platform::Pinger::DnsLookupDone, pinger_.get(),
                   [this](int error, const QHostAddress& address) { ReportLookup(error, address); });
  QObject::connect(pinger_.get(), &platform::Pinger::EchoReply, pinger_.get(),
                   [this](bool answered, int) { ReportEcho(answered); });
}

PingerProber::~PingerProber() = default;

void PingerProber::LookupHost(const QString& name) { pinger_->LookupHost(name); }

QHostAddress PingerProber::Address() const { return pinger_->Address(); }

void PingerProber::SetAddress(const QHostAddress& address) { pinger_->SetAddress(address); }

void PingerProber::Ping() {
  // Refused only while a request is outstanding, which the watchdog never
  // lets happen; that request's reply then stands for this one.
  pinger_->Ping();
}

}  // namespace core
