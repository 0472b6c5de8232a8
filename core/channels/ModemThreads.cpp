#include "core/channels/ModemThreads.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <memory>

#include "core/channels/AtEngine.h"
#include "core/channels/ChannelSet.h"
#include "core/channels/ChannelTexts.h"
#include "core/channels/ModemInitSteps.h"
#include "core/service/QuillmarCoreService.h"
#include "core/tables/CodedValues.h"
#include "core/writers/ThreadHandOff.h"

namespace core {

namespace {

constexpr std::chrono::milliseconds kStepPause{100};
constexpr int kLineModemWaitSeconds = 3;
constexpr int kProbeWaitSeconds = 1;
constexpr std::chrono::milliseconds kEscPause{200};
constexpr char kEsc = 0x1B;
constexpr std::chrono::milliseconds kStoredRowsPoll{20};
// Longer than any write lock the writer may wait for (its busy time-out).
constexpr std::chrono::seconds kStoredRowsWait{30};

}  // namespace

TModemInitThread::TModemInitThread(TQuillmarCoreService& service, ChannelSet& channels, int port)
    : service_(service), channels_(channels), FPort(std::uint8_t(port)) {
  setObjectName(QStringLiteral("ModemInit%1").arg(port));
}

void TModemInitThread::InitializeModem() {
  FStep = 0;
  FErrorText.clear();
  AtEngine& engine = channels_.Engine();
  if (!channels_.Channel(FPort).modem_setting().Line_Modem) LeaveInputState();
  while (!isInterruptionRequested() && FStep < kInitStepCount) {
    if (service_.FArchiveBusy) {
      // The archive has the tables: wait between steps and go on where we were.
    } else if (channels_.Channel(FPort).modem_setting().Line_Modem) {
      LineModem();
      FStep = kInitStepCount;
    } else {
      RunStep();
      ++FStep;
    }
    engine.TimeBase().Sleep(kStepPause);
  }
  const bool cutShort = isInterruptionRequested();
  channels_.Channel(FPort).FInitThread = nullptr;
  if (cutShort || FErrorText.isEmpty()) return;
  service_.WriteLogMessage(tmError, QString::fromLatin1(kNoPhone), FPort, texts::kInitCommandError.toString(),
                           FErrorText);
}

void TModemInitThread::LeaveInputState() {
  // A modem whose peer went between the ">" of AT+CMGS and CTRL-Z still
  // waits for the text and takes every "AT" for part of it. ESC ends that
  // input without sending (a modem in command mode ignores it); whatever
  // the modem answers to it answers no step.
  AtEngine& engine = channels_.Engine();
  const auto exchange = engine.AcquireExchange(FPort);
  if (!exchange.owns_lock()) return;
  ModemChannel& channel = channels_.Channel(FPort);
  const std::shared_ptr<platform::SerialPort> port = channel.Port();
  if (!port || !port->write(QByteArray(1, kEsc))) return;
  engine.TimeBase().Sleep(kEscPause);
  channel.port_message.ClearResults();
}

void TModemInitThread::LineModem() {
  const QString init = channels_.Channel(FPort).modem_setting().Line_Modem_String;
  if (init.isEmpty()) return;
  service_.WriteLogMessage(tmInformation, QString::fromLatin1(kNoPhone), FPort, texts::kLineModemInit.toString(),
                           texts::kInitStringPrefix.toString() + '"' + init + '"');
  if (!channels_.Engine().SendModemCommand(init, kLineModemWaitSeconds, FPort) && !isInterruptionRequested())
    FErrorText = texts::kLineModemStringError.toString();
}

void TModemInitThread::RunStep() {
  const InitStep& step = kInitSteps[FStep];
  const ModemSetting setting = channels_.Channel(FPort).modem_setting();
  if (!step.condition(setting)) return;
  if (step.afterStoredRows && !WaitForStoredRows()) return;
  if (channels_.Engine().SendModemCommand(step.command(setting, service_.setting()), step.waitSeconds, FPort)) {
    if (step.onAnswer == OnAnswer::SkipToStep3) FStep = 2;  // the increment makes it 3
    return;
  }
  if (isInterruptionRequested()) return;
  switch (step.onNoAnswer) {
    case OnNoAnswer::GoOn:
      break;
    case OnNoAnswer::SetText:
      FErrorText = step.failureText.toString();
      break;
    case OnNoAnswer::AppendText:
      FErrorText += step.failureText;
      break;
    case OnNoAnswer::GiveUp:
      FErrorText = step.failureText.toString();
      service_.WriteLogMessage(tmWarning, QString::fromLatin1(kNoPhone), FPort,
                               texts::kModemOnChannel.toString() + QString::number(FPort) + texts::kModemNotFoundTail.toString(),
                               texts::kModemAbsentAnswer.toString());
      channels_.CloseChannel(FPort);
      channels_.PlaySoundFile(texts::kSoundPortClose.toString());
      FStep = kInitStepCount;  // the run ends
      break;
  }
}

bool TModemInitThread::WaitForStoredRows() {
  // The listing's messages are stored, and their deletes go out, once the
  // table writer has committed their rows; until then "read" on the modem
  // does not mean "in the tables".
  const auto committed = std::make_shared<std::atomic<bool>>(false);
  RunOnOwnerThread(&service_, [&] { service_.Tables().AfterQueuedRows([committed] { *committed = true; }); });
  const auto deadline = std::chrono::steady_clock::now() + kStoredRowsWait;
  const bool onOwner = QThread::currentThread() == service_.thread();
  while (!*committed) {
    if (isInterruptionRequested()) return false;
    if (std::chrono::steady_clock::now() >= deadline) {
      // The read messages stay on the modem: the next listing finds them
      // stored (remembered) and deletes them one by one.
      FErrorText += texts::kErrorCmgd;
      return false;
    }
    // Run as a plain call in the service's own thread, the wait must let
    // the writer's news in.
    if (onOwner)
      QCoreApplication::processEvents(QEventLoop::AllEvents, int(kStoredRowsPoll.count()));
    else
      channels_.Engine().TimeBase().Sleep(kStoredRowsPoll);
  }
  return true;
}

TModemVerifyThread::TModemVerifyThread(TQuillmarCoreService& service, ChannelSet& channels, int port)
    : service_(service), channels_(channels), FPort(std::uint8_t(port)) {
  setObjectName(QStringLiteral("ModemVerify%1").arg(port));
}

void TModemVerifyThread::VerifyModem() {
  if (!service_.FArchiveBusy && !channels_.Engine().SendModemCommand(QStringLiteral("AT"), kProbeWaitSeconds, FPort) &&
      !isInterruptionRequested()) {
    service_.NotifyRootPhone(texts::kNoticeAbsentModem.toString() + QString::number(FPort) + texts::kNoticeAbsentModemTail.toString());
    channels_.PlaySoundFile(texts::kSoundPortClose.toString());
  }
  channels_.Channel(FPort).FVerifyThread = nullptr;
}

}  // namespace core
