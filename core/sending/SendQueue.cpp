#include "core/sending/SendQueue.h"

#include <QDate>
#include <QMetaObject>
#include <QStringEncoder>
#include <QTimer>

#include "core/channels/ChannelSet.h"
#include "core/config/CoreSettings.h"
#include "core/modem/SmsSubmit.h"
#include "core/sending/SendTexts.h"
#include "core/sending/SmsSender.h"
#include "core/service/QuillmarCoreService.h"
#include "core/tables/CodedValues.h"
#include "core/text/Clock.h"
#include "platform/registry/Registry.h"
#include "platform/tables/Table.h"

namespace core::sending {

namespace {

// How often rows left in the modem without a running send timer are looked for.
constexpr qint64 kRequeueEveryMs = 2000;

const QString& NoPhone() {
  static const QString phone = QString::fromLatin1(kNoPhone);
  return phone;
}

QString Field(const char* name) { return QString::fromLatin1(name); }

// "+" and 1 to 20 digits: nothing else may go into AT+CMGS.
bool IsSendablePhone(const QString& phone) {
  if (phone.size() < 2 || phone.size() > 1 + modem::kMaxAddressDigits || phone[0] != u'+') return false;
  for (qsizetype i = 1; i < phone.size(); ++i)
    if (phone[i] < u'0' || phone[i] > u'9') return false;
  return true;
}

bool LocateRow(platform::Table& send, int nmbr) { return send.Locate(Field("Nmbr"), nmbr); }

// Whether row `nmbr` is the current one: the row this queue read or wrote a
// moment ago, taken as it stands rather than read again (a round trip less
// on each step of a send; its values are as fresh as a read's would be).
bool IsCurrentRow(const platform::Table& send, int nmbr) {
  return send.HasRow() && send.Value(Field("Nmbr")).toInt() == nmbr;
}

// Makes row `nmbr` current; false when it is not in the table.
bool MakeCurrent(platform::Table& send, int nmbr) { return IsCurrentRow(send, nmbr) || LocateRow(send, nmbr); }

}  // namespace

// ---- the poller -------------------------------------------------------------

TSendThread::TSendThread(SendQueue& queue, Timing timing, platform::Database sendDb)
    : queue_(queue), timing_(timing), sendDb_(std::move(sendDb)), waiter_(sendDb_, QStringLiteral("Send")) {}

TSendThread::~TSendThread() {
  Terminate();
  wait();
}

void TSendThread::Terminate() {
  {
    std::lock_guard lock(mutex_);
    terminate_ = true;
  }
  wake_.notify_all();
  waiter_.Wake();
}

bool TSendThread::Sleep(std::chrono::milliseconds ms) {
  std::unique_lock lock(mutex_);
  return !wake_.wait_for(lock, ms, [this] { return terminate_.load(); });
}

void TSendThread::run() {
  if (!Sleep(timing_.FirstWait)) return;
  // The main thread is asked only when Send has been written since the last
  // step that found nothing, and at least every kRequeueEveryMs.
  QByteArray idleStamp;
  QElapsedTimer sinceStep;
  sinceStep.start();
  while (!terminate_) {
    const QByteArray stamp = platform::TableChangeStamp(sendDb_, QStringLiteral("Send"));
    if (!stamp.isEmpty() && stamp == idleStamp && sinceStep.elapsed() < kRequeueEveryMs) {
      // Sleep until somebody writes Send, or until the next look for
      // unconfirmed rows is due.
      if (waiter_.Available()) {
        waiter_.Wait(std::chrono::milliseconds(kRequeueEveryMs - sinceStep.elapsed()));
        if (terminate_) return;
      } else if (!Sleep(timing_.Poll)) {
        return;
      }
      continue;
    }
    sinceStep.start();
    struct HandOver {
      bool abandoned = false;
      bool done = false;
      SendQueue::Step step = SendQueue::Step::Idle;
    };
    auto state = std::make_shared<HandOver>();
    SendQueue* queue = &queue_;
    // The queue owns this thread and waits for it before it goes: `this` is
    // alive whenever the call runs.
    QMetaObject::invokeMethod(
        queue,
        [this, state, queue] {
          {
            std::lock_guard lock(mutex_);
            if (state->abandoned) return;
          }
          const SendQueue::Step step = queue->PollOnce();
          {
            std::lock_guard lock(mutex_);
            state->step = step;
            state->done = true;
          }
          wake_.notify_all();
        },
        Qt::QueuedConnection);
    SendQueue::Step step;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return state->done || terminate_.load(); });
      if (!state->done) {
        state->abandoned = true;
        return;
      }
      step = state->step;
    }
    idleStamp = step == SendQueue::Step::Idle ? stamp : QByteArray();
    if (step == SendQueue::Step::Handled) continue;
    if (!Sleep(step == SendQueue::Step::Busy ? timing_.Busy : timing_.Poll)) return;
  }
}

// ---- the queue --------------------------------------------------------------

SendQueue::SendQueue(TQuillmarCoreService& service, QObject* parent) : QObject(parent), service_(service) {}

SendQueue::~SendQueue() {
  if (thread_) {
    thread_->Terminate();
    thread_->wait();
  }
}

SmsSender& SendQueue::Sender() { return SmsSender::Of(service_, service_.Channels()); }

bool SendQueue::Start(TSendThread::Timing timing) {
  if (thread_ && thread_->isRunning()) return true;
  thread_.reset();  // a poller that ended (Terminate) is not restarted: a new one starts
  if (!service_.Tables().SendTable().IsOpen()) return false;
  RequeueUnconfirmed();
  thread_ = std::make_unique<TSendThread>(*this, timing, service_.Tables().SendTable().database());
  thread_->start();
  return true;
}

void SendQueue::Terminate() {
  if (thread_) thread_->Terminate();
}

bool SendQueue::Wait(std::chrono::milliseconds timeout) {
  return !thread_ || thread_->wait(QDeadlineTimer(timeout.count()));
}

void SendQueue::RequeueUnconfirmed() {
  platform::Table& send = service_.Tables().SendTable();
  try {
    if (!send.IsOpen() || !send.Locate(Field("SendStatus"), ssInModem)) return;
    for (; !send.Eof(); send.Next()) {
      if (send.Value(Field("SendStatus")).toInt() != ssInModem) continue;
      const QVariant port = send.Value(Field("Port"));
      const int N = port.isNull() ? 0 : port.toInt();
      if (N >= ChannelSet::kFirstChannel && N <= ChannelSet::kLastChannel) {
        ModemChannel& channel = service_.Channels().Channel(N);
        const QTimer* timer = channel.WaitSendTimer();
        // Only the row the channel is sending is awaited; another row in
        // status 1 on the same port (left by an earlier opening) is not.
        const bool sending = channel.FSendNmbr == send.Value(Field("Nmbr")).toInt();
        if (sending && timer && timer->isActive()) continue;  // its confirmation is still awaited
        if (sending) channel.FSendNmbr.reset();
      }
      send.Edit({{Field("SendStatus"), ssQueued}});
      service_.WriteLogMessage(tmWarning, send.Value(Field("Phone")).toString(), N, texts::kSmsNotSent.toString(),
                               texts::kRequeuedUnconfirmed.toString());
    }
  } catch (const std::exception& e) {
    service_.AppendLogFile(QStringLiteral("core_error.log"),
                           QStringLiteral("Send: requeue: %1").arg(QString::fromUtf8(e.what())));
  }
}

SendQueue::Step SendQueue::PollOnce() {
  platform::Table& send = service_.Tables().SendTable();
  if (service_.FArchiveBusy || !send.IsOpen()) return Step::Idle;
  if (!sinceRequeue_.isValid() || sinceRequeue_.elapsed() >= kRequeueEveryMs) {
    sinceRequeue_.start();
    RequeueUnconfirmed();
  }
  // Nobody wrote Send since the last look found nothing: nothing to find now.
  const QByteArray stamp = platform::TableChangeStamp(send.database(), send.Name());
  if (!stamp.isEmpty() && stamp == idleStamp_) return Step::Idle;
  idleStamp_.clear();
  std::optional<int> nmbr;
  try {
    if (!send.Locate(Field("SendStatus"), ssQueued)) {
      idleStamp_ = stamp;
      return Step::Idle;
    }
    for (; !send.Eof(); send.Next()) {
      const int n = send.Value(Field("Nmbr")).toInt();
      if (send.Value(Field("SendStatus")).toInt() == ssQueued && !givenUp_.contains(n)) {
        nmbr = n;
        break;
      }
    }
  } catch (const std::exception&) {
    return Step::Idle;  // the table is locked or gone: the next step looks again
  }
  if (!nmbr) {
    idleStamp_ = stamp;  // only rows already given up are queued
    return Step::Idle;
  }
  return ProcessOutgoing(*nmbr);
}

void SendQueue::UpdateSendStatus(int nmbr, int status, const QString& detail) {
  platform::Table& send = service_.Tables().SendTable();
  if (!send.IsOpen()) return;
  const bool current = IsCurrentRow(send, nmbr);
  if (!current && !LocateRow(send, nmbr)) return;  // deleted by another program meanwhile
  const QDateTime now = CurrentClock().Now();
  const QTime second(now.time().hour(), now.time().minute(), now.time().second());
  try {
    send.Edit({{Field("DateEvent"), now.date()},
               {Field("TimeEvent"), second},
               {Field("IMSI"), user_info.IMSI},
               {Field("SendStatus"), status},
               {Field("Port"), FPort},
               {Field("SendTime"), second},
               {Field("Other"), detail}});
  } catch (const std::exception&) {
    // The row taken as current may have been deleted since it was read.
    if (current && !LocateRow(send, nmbr)) return;
    throw;
  }
}

SendQueue::Step SendQueue::ProcessOutgoing(int nmbr) {
  platform::Table& send = service_.Tables().SendTable();
  platform::Table& users = service_.Tables().UserTable();
  const QString notSent = texts::kMessageNotSent.toString();
  try {
    if (!MakeCurrent(send, nmbr)) return Step::Handled;
    user_info.Phone = send.Value(Field("Phone")).toString();
    user_info.Message = send.Value(Field("Message")).toString();
    user_info.IMSI.clear();
    user_info.Manage = false;
    // Without Users no abonent can be checked: the row waits.
    if (!users.IsOpen()) return Step::Busy;
    const QString& phone = user_info.Phone;
    const QVariantList abonent =
        phone.isEmpty() ? QVariantList()
                        : users.Lookup(Field("Phone"), phone, QStringList{Field("IMSI"), Field("Manage")});
    const bool known = !abonent.isEmpty();
    if (!known) {
      FPort = kNoChannelPort;
      service_.WriteLogMessage(tmWarning, phone, kNoChannelPort,
                               texts::kAbonentPrefix.toString() + phone + texts::kNotInUsers.toString(), notSent);
      UpdateSendStatus(nmbr, ssUnknownPhone, QString());
      return Step::Handled;
    }
    // An abonent stored without an IMSI is served with an empty IMSI; one
    // whose Manage was never set is barred until the operator sets it.
    user_info.IMSI = abonent[0].toString();
    const QVariant& manage = abonent[1];
    user_info.Manage = !manage.isNull() && manage.toBool();
    if (!user_info.Manage) {
      FPort = kNoChannelPort;
      service_.WriteLogMessage(tmWarning, phone, kNoChannelPort,
                               texts::kAbonentPrefix.toString() + phone + texts::kBarred.toString(), notSent);
      UpdateSendStatus(nmbr, ssBarred, QString());
      return Step::Handled;
    }

    CheckHangUpCommand(user_info.Message);

    if (const int c = FindDataCallPort(phone)) {
      FPort = c;
      // Written into the call as it is; sent only when the port took it.
      QStringEncoder encoder("windows-1251");
      QByteArray bytes = encoder.isValid() ? QByteArray(encoder.encode(user_info.Message)) : user_info.Message.toLatin1();
      const auto port = service_.Channels().Channel(c).Port();
      if (!port || !port->write(bytes)) throw std::runtime_error("data call write failed");
      service_.WriteLogMessage(tmInformation, phone, c, texts::kMessageSent.toString(),
                               QString::fromLatin1(kOtherDirect));
      UpdateSendStatus(nmbr, ssSent, QString::fromLatin1(kOtherDirect));
      return Step::Handled;
    }
  } catch (const std::exception&) {
    SendError(nmbr);
    return Step::Handled;
  }

  try {
    return SendBySms(nmbr);
  } catch (const std::exception&) {
    SendError(nmbr);
    return Step::Handled;
  }
}

SendQueue::Step SendQueue::SendBySms(int nmbr) {
  const QString& phone = user_info.Phone;
  const QString& text = user_info.Message;
  const QString sms = QString::fromLatin1(kOtherSms);
  const int c = FindFreeSmsChannel();
  FPort = c;
  if (c == -1) return Step::Busy;  // the row stays queued and is taken again
  if (c == -2) {
    FPort = kNoChannelPort;
    service_.WriteLogMessage(tmWarning, phone, kNoChannelPort, texts::kCannotSend.toString(),
                             texts::kNoSendChannels.toString());
    UpdateSendStatus(nmbr, ssFailed, sms);
    return Step::Handled;
  }
  ModemChannel& channel = service_.Channels().Channel(c);
  // A row re-queued after a time-out reaches a channel whose counter is not
  // 0 and goes out without the two announcing rows; the checks below hold on
  // both paths, so no text the sender cannot carry reaches the modem.
  if (channel.FSendRetries == 0) {
    service_.WriteLogMessage(tmInformation, NoPhone(), c, texts::kReceivedForAbonent.toString() + phone, QString());
    service_.WriteLogMessage(tmInformation, NoPhone(), c, texts::kFreeChannelFound.toString(), QString());
  }
  const QString notSent = texts::kMessageNotSent.toString();
  QStringView refusal;
  if (!IsSendablePhone(phone))
    refusal = texts::kUnsafePhone;
  else if (text.size() > modem::kMaxSmsCharacters)
    refusal = texts::kMessageTooLong;
  else if (!modem::IsSevenBitSendable(text))
    refusal = texts::kUnsafeText;
  if (!refusal.isEmpty()) {
    service_.WriteLogMessage(tmError, phone, c, refusal.toString(), notSent);
    UpdateSendStatus(nmbr, ssFailed, sms);
    return Step::Handled;
  }
  UpdateSendStatus(nmbr, ssInModem, sms);
  // The row the channel's next +CMGS, expiry or closing applies to; set
  // before the dialogue, which serves the lines of the modem.
  channel.FSendNmbr = nmbr;
  Sender().SendSms(phone, text, c);
  // The +CMGS may come inside the sender's pauses: then the row is sent
  // already and no timer may count an expiry against the channel. The
  // channel waiting for no row any more tells so without a read.
  if (channel.FSendNmbr != nmbr) return Step::Handled;
  platform::Table& send = service_.Tables().SendTable();
  if (send.IsOpen() && LocateRow(send, nmbr) && send.Value(Field("SendStatus")).toInt() == ssInModem)
    Sender().StartSendTimer(c);
  return Step::Handled;
}

void SendQueue::SendError(int nmbr) {
  try {
    service_.WriteLogMessage(tmError, user_info.Phone, FPort,
                             texts::kSystemSendErrorPrefix.toString() + user_info.Phone,
                             texts::kMessageNotSent.toString());
    UpdateSendStatus(nmbr, ssFailed, QString());
  } catch (const std::exception&) {
    givenUp_.insert(nmbr);  // its status cannot be written: not taken again in this run
  }
  service_.NotifyRootPhone(texts::kSendErrorNotice.toString());
}

int SendQueue::FindFreeSmsChannel() {
  ChannelSet& channels = service_.Channels();
  SmsSender& sender = Sender();
  std::optional<platform::Registry> registry;
  bool maySend = false;
  for (int N = ChannelSet::kFirstChannel; N <= ChannelSet::kLastChannel; ++N) {
    ModemChannel& channel = channels.Channel(N);
    // A failed port (hung up, unplugged) is as good as closed: its channel
    // is being closed and reopened by the channel check.
    const auto port = channel.Port();
    if (!port || port->hasFailed() || !channel.modem_setting().Allow_Send) continue;
    if (!registry) registry.emplace(platform::RegistryHive::LocalMachine, service_.MachineRoot());
    if (!registry->KeyExists('\\' + ChannelKeyPath(N))) continue;
    maySend = true;
    const QTimer* timer = channel.WaitSendTimer();
    // A channel whose modem is being initialised or probed, whose call is
    // being hung up, or that is inside an exchange of another caller (a
    // dialogue this step was started from, waiting for its prompt) is busy
    // as well.
    if ((timer && timer->isActive()) || channel.call_info.CallUp || channel.InitRunning() ||
        channel.VerifyRunning() || sender.HangingUp(N) || channels.Engine().HeldByAnother(N))
      continue;
    return N;
  }
  return maySend ? -1 : -2;
}

int SendQueue::FindDataCallPort(const QString& phone) {
  const ChannelSet& channels = service_.Channels();
  for (int N = ChannelSet::kFirstChannel; N <= ChannelSet::kLastChannel; ++N) {
    const ModemChannel& channel = channels.Channel(N);
    if (channel.call_info.CallUp && channel.call_info.Phone == phone) return N;
  }
  return 0;
}

bool SendQueue::CheckHangUpCommand(const QString& text) {
  if (text != texts::kHangUpCommand) return false;
  if (const int c = FindDataCallPort(user_info.Phone)) Sender().StartSendTimer(c);
  return false;
}

}  // namespace core::sending
