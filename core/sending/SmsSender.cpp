#include "core/sending/SmsSender.h"

#include <QDeadlineTimer>
#include <QTimer>

#include <algorithm>
#include <optional>

#include <memory>

#include "core/channels/ChannelSet.h"
#include "core/modem/SmsSubmit.h"
#include "core/sending/SendTexts.h"
#include "core/service/QuillmarCoreService.h"
#include "core/tables/CodedValues.h"
#include "core/text/Clock.h"
#include "platform/tables/Table.h"

namespace core::sending {

namespace {

constexpr int kPromptWaitSeconds = 3;
constexpr int kProbeWaitSeconds = 3;
constexpr int kLastRetry = 2;  // the third expiry fails the row
constexpr char kCtrlZ = 0x1A;
constexpr char kEsc = 0x1B;
constexpr std::chrono::milliseconds kResultPass{20};

const QString& NoPhone() {
  static const QString phone = QString::fromLatin1(kNoPhone);
  return phone;
}

QTime NowToTheSecond() {
  const QTime now = CurrentClock().Now().time();
  return QTime(now.hour(), now.minute(), now.second());
}

// The row channel N was sending, when it is still in that channel's modem.
bool LocateSending(platform::Table& send, const ModemChannel& channel) {
  if (!channel.FSendNmbr || !send.Locate(QStringLiteral("Nmbr"), *channel.FSendNmbr)) return false;
  const QVariant port = send.Value(QStringLiteral("Port"));
  return send.Value(QStringLiteral("SendStatus")).toInt() == ssInModem && !port.isNull() &&
         port.toInt() == channel.Number();
}

}  // namespace

SmsSender::SmsSender(TQuillmarCoreService& service, ChannelSet& channels)
    : QObject(&channels), service_(service), channels_(channels) {}

SmsSender& SmsSender::Of(TQuillmarCoreService& service, ChannelSet& channels) {
  for (QObject* child : channels.children())
    if (auto* sender = dynamic_cast<SmsSender*>(child)) return *sender;
  return *new SmsSender(service, channels);  // owned by the channel set
}

void SmsSender::Trace(int N, const QString& text) {
  if (channels_.Channel(N).modem_setting().Trace_Cannel) service_.AppendLogFile(AtEngine::TraceLogName(N), text);
}

bool SmsSender::SendSms(const QString& phone, const QString& text, int N) {
  ModemChannel& channel = channels_.Channel(N);
  AtEngine& engine = channels_.Engine();
  const CoreSetting& setting = service_.setting();
  const bool textMode = channel.modem_setting().CMD_CMGF == 2;

  QByteArray body;
  QString command;
  if (textMode) {
    if (!modem::IsSevenBitSendable(text)) {
      service_.WriteLogMessage(tmError, phone, N, texts::kSmsNotBuilt.toString(), texts::kSmsNotBuilt.toString());
      return false;
    }
    body = text.toLatin1();
    command = QStringLiteral("AT+CMGS=\"") + phone + QStringLiteral("\",145");
  } else {
    const auto pdu = modem::BuildSubmitPdu(phone, text, {setting.VP, setting.RD, setting.PID, setting.SRR});
    if (!pdu) {
      service_.WriteLogMessage(tmError, phone, N, texts::kSmsNotBuilt.toString(), pdu.error().message);
      return false;
    }
    body = pdu.value().hex;
    command = QStringLiteral("AT+CMGS=") + QString::number(pdu.value().cmgsLength);
  }

  // The whole dialogue is one exchange: no initialisation or probe command
  // may come between AT+CMGS and CTRL-Z.
  const auto exchange = engine.AcquireExchange(N);
  if (!exchange.owns_lock()) return false;
  channel.port_message.Prompt = false;  // a ">" of an earlier dialogue is not ours
  // The send's final result: +CMGS then OK, or ERROR / +CMS ERROR.
  const auto result = std::make_shared<std::optional<bool>>();
  if (!engine.SendModemCommand(command, 0, N, [result](bool ok) { *result = ok; })) return false;
  const bool prompt = engine.WaitPrompt(kPromptWaitSeconds, N);
  const std::shared_ptr<platform::SerialPort> port = channel.Port();
  if (!port) return false;
  if (!prompt) {
    // No ">" within 3 s: the text is not written into whatever state the
    // modem is in. ESC ends an input the modem may open late; the send timer
    // re-queues the row.
    Trace(N, QString::fromLatin1(body));
    port->write(QByteArray(1, kEsc));
    service_.WriteLogMessage(tmWarning, phone, N, texts::kSmsNotSent.toString(), texts::kSmsNoPrompt.toString());
    // What the modem makes of the ESC (or of the AT+CMGS it refused) is
    // still the send's; no longer than a prompt is awaited for it.
    AwaitFinalResult(N, *result,
                     std::chrono::duration_cast<std::chrono::milliseconds>(
                         engine.TimeBase().Length(std::chrono::seconds(kPromptWaitSeconds))));
    return false;
  }
  Trace(N, '>' + QString::fromLatin1(body));
  engine.Pause(setting.Input_Text_Delay);
  if (!port->write(body)) return false;
  engine.Pause(setting.CTRLZ_Delay);
  if (!port->write(QByteArray(1, kCtrlZ))) return false;
  engine.Pause(setting.Send_Delay);
  Trace(N, QStringLiteral("Send CTRL + Z"));

  const QString quoted = texts::kMessageTextPrefix.toString() + '"' + text + '"';
  if (channel.FSendRetries == 0)
    service_.WriteLogMessage(tmInformation, phone, N, texts::kSmsSending.toString(), quoted);
  else
    service_.WriteLogMessage(tmInformation, phone, N, texts::kSmsResending.toString(),
                             quoted + ',' + texts::kAttemptPrefix.toString() + QString::number(channel.FSendRetries));
  AwaitFinalResult(N, *result, timing_.SendTimeout);
  return true;
}

void SmsSender::AwaitFinalResult(int N, const std::optional<bool>& result, std::chrono::milliseconds within) {
  // The modem is sending until then: a read or an initialisation step
  // written now would take the send's OK for its own. The main thread runs
  // its events meanwhile; the send timer gets what is left of its time.
  awaitStart_[std::size_t(N) & 0xFF] = std::chrono::steady_clock::now();
  const QDeadlineTimer deadline(within);
  const std::shared_ptr<platform::SerialPort> port = channels_.Channel(N).Port();
  AtEngine& engine = channels_.Engine();
  while (!result && !deadline.hasExpired() && port && port == channels_.Channel(N).Port())
    engine.Pass(kResultPass, [&result] { return result.has_value(); });
}

void SmsSender::StartSendTimer(int N) {
  auto& started = awaitStart_[std::size_t(N) & 0xFF];
  auto interval = timing_.SendTimeout;
  if (started) {
    // Counted from the end of the dialogue, part of which was spent waiting.
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *started);
    interval = std::max(std::chrono::milliseconds(0), interval - waited);
    started.reset();
  }
  if (QTimer* timer = channels_.Channel(N).WaitSendTimer()) {
    timer->setInterval(interval);
    timer->start();
  }
}

void SmsSender::WaitSendTimeout(int N) {
  ModemChannel& channel = channels_.Channel(N);
  if (QTimer* timer = channel.WaitSendTimer()) timer->stop();
  if (channel.call_info.CallUp) {
    HangUpDataCall(N);
    return;
  }
  ++channel.FSendRetries;
  platform::Table& send = service_.Tables().SendTable();
  QString phone;
  try {
    const bool located = send.IsOpen() && LocateSending(send, channel);
    channel.FSendNmbr.reset();  // re-queued or failed: the channel waits for nothing any more
    if (!located) return;
    phone = send.Value(QStringLiteral("Phone")).toString();
    if (channel.FSendRetries > kLastRetry) {
      channel.FSendRetries = 0;
      send.Edit({{QStringLiteral("SendStatus"), ssFailed}, {QStringLiteral("SendTime"), NowToTheSecond()}});
    } else {
      send.Edit({{QStringLiteral("SendStatus"), ssQueued}});  // the send queue takes it again
      service_.WriteLogMessage(tmWarning, phone, N, texts::kSmsNotSent.toString(), QString());
      return;
    }
  } catch (const std::exception& e) {
    channel.FSendNmbr.reset();
    service_.AppendLogFile(QStringLiteral("core_error.log"),
                           QStringLiteral("COM%1: send time-out: %2").arg(N).arg(QString::fromUtf8(e.what())));
    return;
  }

  service_.WriteLogMessage(tmWarning, phone, N, texts::kCannotSend.toString(), texts::kRetriesExhausted.toString());
  const QString modem = texts::kModemOnChannel.toString() + QString::number(N);
  if (channels_.Engine().SendModemCommand(QStringLiteral("AT"), kProbeWaitSeconds, N)) {
    service_.WriteLogMessage(tmInformation, NoPhone(), N, modem + texts::kModemPresent.toString(),
                             texts::kOperatorProblems.toString());
  } else {
    service_.WriteLogMessage(tmWarning, NoPhone(), N, modem + texts::kModemSilentPortClosed.toString(),
                             texts::kCheckModem.toString());
    channels_.CloseChannel(N);  // the channel check reopens it
  }
}

void SmsSender::ChannelClosed(int N) {
  ModemChannel& channel = channels_.Channel(N);
  if (!channel.FSendNmbr) return;
  platform::Table& send = service_.Tables().SendTable();
  try {
    const bool located = send.IsOpen() && LocateSending(send, channel);
    channel.FSendNmbr.reset();
    if (!located) return;
    send.Edit({{QStringLiteral("SendStatus"), ssQueued}});
    service_.WriteLogMessage(tmWarning, send.Value(QStringLiteral("Phone")).toString(), N,
                             texts::kSmsNotSent.toString(), texts::kRequeuedUnconfirmed.toString());
  } catch (const std::exception& e) {
    channel.FSendNmbr.reset();
    // The send queue's look for unconfirmed rows takes it later.
    service_.AppendLogFile(QStringLiteral("core_error.log"),
                           QStringLiteral("COM%1: requeue on close: %2").arg(N).arg(QString::fromUtf8(e.what())));
  }
}

void SmsSender::WaitConnectTimeout(int N) {
  ModemChannel& channel = channels_.Channel(N);
  if (QTimer* timer = channel.WaitConnectTimer()) timer->stop();
  channel.call_info.IncomingCall = false;
}

void SmsSender::HangUpDataCall(int N) {
  if (HangingUp(N)) return;
  ModemChannel& channel = channels_.Channel(N);
  channel.call_info.CallUp = false;
  channel.sms_info.WaitBody = 0;
  const QString phone = channel.call_info.Phone;
  const std::weak_ptr<platform::SerialPort> callPort = channel.Port();
  if (callPort.expired()) return;
  hangingUp_[N] = true;
  // The escape needs silence on the line before and after "+++"; the main
  // thread serves the other channels meanwhile. A channel closed or reopened
  // in between ends the hang-up (its port is not the call's any more).
  auto samePort = [this, N, callPort] {
    const auto port = callPort.lock();
    return port && port == channels_.Channel(N).Port() ? port : nullptr;
  };
  QTimer::singleShot(timing_.HangUpGuard, this, [this, N, phone, samePort] {
    const auto port = samePort();
    if (!port || !port->write(QByteArrayLiteral("+++"))) {
      hangingUp_[N] = false;
      return;
    }
    QTimer::singleShot(timing_.HangUpEscape, this, [this, N, phone, samePort] {
      if (samePort()) {
        channels_.Engine().SendModemCommand(QStringLiteral("ATH"), kProbeWaitSeconds, N);
        service_.WriteLogMessage(tmWarning, phone, N, texts::kDirectEnded.toString(),
                                 texts::kClosedByTimer.toString());
      }
      hangingUp_[N] = false;
    });
  });
}

}  // namespace core::sending
