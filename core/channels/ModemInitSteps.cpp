#include "core/channels/ModemInitSteps.h"

#include "core/channels/ChannelTexts.h"
#include "core/modem/AtOptionCommands.h"

namespace core {

namespace {

using modem::ModemOption;

int OptionCode(ModemOption option, const ModemSetting& s) {
  switch (option) {
    case ModemOption::Cmee: return s.CMD_CMEE;
    case ModemOption::Clip: return s.CMD_CLIP;
    case ModemOption::Cmgf: return s.CMD_CMGF;
    case ModemOption::Cnmi: return s.CMD_CNMI;
    case ModemOption::Cpms: return s.CMD_CPMS;
  }
  return 0;
}

bool Always(const ModemSetting&) { return true; }
bool TextMode(const ModemSetting& s) { return modem::SendsInTextMode(s.CMD_CMGF); }
bool DeletesStoredMessages(const ModemSetting& s) { return s.Delete_SMS != 0; }
bool HasGsmString(const ModemSetting& s) { return !s.GSM_Modem_String.isEmpty(); }

// An option step runs exactly when its code has a command (code 0 and codes
// the option table does not list send nothing).
template <ModemOption O>
bool HasOption(const ModemSetting& s) {
  return !modem::OptionCommand(O, OptionCode(O, s)).isEmpty();
}
template <ModemOption O>
QString OptionCommand(const ModemSetting& s, const CoreSetting&) {
  return modem::OptionCommand(O, OptionCode(O, s));
}

QString At(const ModemSetting&, const CoreSetting&) { return QStringLiteral("AT"); }
QString FactoryDefaults(const ModemSetting&, const CoreSetting&) { return QStringLiteral("AT&F"); }
QString EchoOff(const ModemSetting&, const CoreSetting&) { return QStringLiteral("ATE0"); }
QString Csmp(const ModemSetting&, const CoreSetting& c) { return modem::BuildCsmpCommand(c.VP, c.RD, c.PID, c.SRR); }
// The text-mode headers with <length> (3GPP TS 27.005 3.3.3): a text that
// holds CR LF is then read by its length, never as lines of the modem's own.
QString ShowTextHeaderDetails(const ModemSetting&, const CoreSetting&) { return QStringLiteral("AT+CSDH=1"); }
QString GsmString(const ModemSetting& s, const CoreSetting&) { return s.GSM_Modem_String; }
// Every stored message, whatever its state: <stat> 4 in PDU mode, "ALL" in
// text mode (3GPP TS 27.005 3.1). With code 0 the modem's format is unknown
// and the PDU form is used.
QString ListAll(const ModemSetting& s, const CoreSetting&) { return ListAllCommand(s); }
// Index 1 with <delflag> 1: the read messages only (3GPP TS 27.005 3.5.4).
// The listing has read and stored (and deleted) what was there; a message
// that arrived since is unread and is read by its +CMTI.
QString DeleteAll(const ModemSetting&, const CoreSetting&) { return QStringLiteral("AT+CMGD=1,1"); }

using A = OnAnswer;
using F = OnNoAnswer;

}  // namespace

QString ListAllCommand(const ModemSetting& s) {
  return s.CMD_CMGF == 2 ? QStringLiteral("AT+CMGL=\"ALL\"") : QStringLiteral("AT+CMGL=4");
}

const std::array<InitStep, kInitStepCount> kInitSteps{{
    {0, Always, At, 3, A::SkipToStep3, F::GoOn, {}},
    {1, Always, At, 3, A::SkipToStep3, F::GoOn, {}},
    {2, Always, At, 3, A::GoOn, F::GiveUp, texts::kErrorAt},
    {3, Always, FactoryDefaults, 5, A::GoOn, F::SetText, texts::kErrorAtF},
    {4, Always, EchoOff, 3, A::GoOn, F::AppendText, texts::kErrorE0},
    {5, TextMode, Csmp, 3, A::GoOn, F::AppendText, texts::kErrorCsmp},
    {6, TextMode, ShowTextHeaderDetails, 3, A::GoOn, F::AppendText, texts::kErrorCsdh},
    {7, HasOption<ModemOption::Cmee>, OptionCommand<ModemOption::Cmee>, 3, A::GoOn, F::AppendText, texts::kErrorCmee},
    {8, HasOption<ModemOption::Clip>, OptionCommand<ModemOption::Clip>, 3, A::GoOn, F::AppendText, texts::kErrorClip},
    {9, HasOption<ModemOption::Cmgf>, OptionCommand<ModemOption::Cmgf>, 3, A::GoOn, F::AppendText, texts::kErrorCmgf},
    {10, HasOption<ModemOption::Cnmi>, OptionCommand<ModemOption::Cnmi>, 3, A::GoOn, F::AppendText, texts::kErrorCnmi},
    {11, HasOption<ModemOption::Cpms>, OptionCommand<ModemOption::Cpms>, 3, A::GoOn, F::AppendText, texts::kErrorCpms},
    {12, HasGsmString, GsmString, 3, A::GoOn, F::AppendText, texts::kErrorGsmString},
    {13, Always, ListAll, 10, A::GoOn, F::GoOn, {}},
    {14, DeletesStoredMessages, DeleteAll, 5, A::GoOn, F::AppendText, texts::kErrorCmgd, true},
}};

}  // namespace core
