#pragma once

#include <QString>
#include <QStringView>

#include <array>

#include "core/channels/ChannelState.h"
#include "core/config/CoreSettings.h"

namespace core {

// What a step of the GSM initialisation does with the modem's answer.
enum class OnAnswer {
  GoOn,         // the next step follows
  SkipToStep3,  // the modem is there: the remaining "AT" steps are skipped
};

// What a step does when its command gets no final result.
enum class OnNoAnswer {
  GoOn,        // nothing is recorded
  SetText,     // the failure text replaces the run's error text
  AppendText,  // the failure text (beginning with CR LF) is added to it
  GiveUp,      // set the text, report the modem missing, close the channel, end the run
};

// One step of the initialisation of a GSM modem. A step whose condition does
// not hold sends nothing and goes on.
struct InitStep {
  int step;
  bool (*condition)(const ModemSetting& channel);
  QString (*command)(const ModemSetting& channel, const CoreSetting& service);
  int waitSeconds;
  OnAnswer onAnswer;
  OnNoAnswer onNoAnswer;
  QStringView failureText;  // empty for OnNoAnswer::GoOn
  // Sent only once the rows of what the channel has read so far are
  // committed: the delete of the read messages must not take one whose
  // rows are still on their way to the tables.
  bool afterStoredRows = false;
};

// The steps 0 .. 14, walked in order by the initialisation thread.
inline constexpr int kInitStepCount = 15;
extern const std::array<InitStep, kInitStepCount> kInitSteps;

// The listing of every stored message in the channel's format (the
// initialisation's, and the line parser's after an overflow of its reads).
QString ListAllCommand(const ModemSetting& channel);

}  // namespace core
