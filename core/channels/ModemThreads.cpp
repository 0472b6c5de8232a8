#include "core/channels/ModemThreads.h"

#include <chrono>

#include "core/channels/AtEngine.h"
#include "core/channels/ChannelSet.h"
#include "core/channels/ChannelTexts.h"
#include "core/channels/ModemInitSteps.h"
#include "core/service/QuillmarCoreService.h"
#include "core/tables/CodedValues.h"

namespace core {

namespace {

constexpr std::chrono::milliseconds kStepPause{100};
constexpr int kLineModemWaitSeconds = 3;
constexpr int kProbeWaitSeconds = 1;
constexpr std::chrono::milliseconds kEscPause{200};
constexpr char kEsc = 0x1B;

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
