#include "core/modem/AtOptionCommands.h"

namespace core::modem {

std::string_view OptionValueName(ModemOption option) {
  switch (option) {
    case ModemOption::Cmee: return "CMD_CMEE";
    case ModemOption::Clip: return "CMD_CLIP";
    case ModemOption::Cmgf: return "CMD_CMGF";
    case ModemOption::Cnmi: return "CMD_CNMI";
    case ModemOption::Cpms: return "CMD_CPMS";
  }
  return {};
}

QString OptionCommand(ModemOption option, int code) {
  for (const ModemOptionCommand& row : kModemOptionCommands)
    if (row.option == option && row.code == code)
      return QString::fromLatin1(row.command.data(), static_cast<qsizetype>(row.command.size()));
  return {};
}

QString BuildCsmpCommand(int vp, int rd, int pid, int srr) {
  return QStringLiteral("AT+CSMP=%1,%2,%3,0")
      .arg(SubmitFirstOctet(rd, srr))
      .arg(ValidityPeriodOctet(vp))
      .arg(ProtocolIdOctet(pid));
}

QString BuildCsmpCommand(const SmsSendSettings& settings) {
  return BuildCsmpCommand(settings.vp, settings.rd, settings.pid, settings.srr);
}

}  // namespace core::modem
