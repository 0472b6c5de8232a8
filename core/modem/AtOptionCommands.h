#pragma once

#include "core/modem/SmsSubmit.h"

#include <QString>

#include <array>
#include <string_view>

namespace core::modem {

// The option codes of a channel (values of its registry key) and the command
// each one sends during the initialisation; code 0 and any code not listed
// send nothing. The meanings are those of 3GPP TS 27.005 / 27.007.
enum class ModemOption { Cmee, Clip, Cmgf, Cnmi, Cpms };

struct ModemOptionCommand {
  ModemOption option;
  int code;
  std::string_view command;
};

inline constexpr std::array<ModemOptionCommand, 14> kModemOptionCommands{{
    {ModemOption::Cmee, 1, "AT+CMEE=0"},  // errors as plain ERROR
    {ModemOption::Cmee, 2, "AT+CMEE=1"},  // numeric +CME ERROR codes
    {ModemOption::Clip, 1, "AT+CLIP=0"},  // no caller identification
    {ModemOption::Clip, 2, "AT+CLIP=1"},  // +CLIP after every RING
    {ModemOption::Cmgf, 1, "AT+CMGF=0"},  // PDU mode
    {ModemOption::Cmgf, 2, "AT+CMGF=1"},  // text mode
    {ModemOption::Cnmi, 1, "AT+CNMI=1,1,0,1,1"},  // messages +CMTI, reports +CDS
    {ModemOption::Cnmi, 2, "AT+CNMI=1,1,0,2,1"},  // +CMTI, reports +CDSI
    {ModemOption::Cnmi, 3, "AT+CNMI=1,2,0,1,1"},  // messages +CMT, reports +CDS
    {ModemOption::Cnmi, 4, "AT+CNMI=1,2,0,2,1"},  // +CMT, +CDSI
    {ModemOption::Cnmi, 5, "AT+CNMI=1,1,0,0,1"},  // +CMTI, no reports
    {ModemOption::Cnmi, 6, "AT+CNMI=2,1,0,0,0"},  // +CMTI, no reports, held back during a data call
    {ModemOption::Cpms, 1, R"(AT+CPMS="SM","SM","SM")"},  // SIM for reading, writing, receiving
    {ModemOption::Cpms, 2, R"(AT+CPMS="ME","SM","ME")"},  // modem for reading and receiving, SIM for writing
}};

// The registry value of an option: "CMD_CMEE", "CMD_CLIP", "CMD_CMGF", "CMD_CNMI", "CMD_CPMS".
std::string_view OptionValueName(ModemOption option);

// The command of an option code; empty for code 0 and any unlisted code.
QString OptionCommand(ModemOption option, int code);

// The message format follows CMD_CMGF, but not alike in both directions:
// messages are sent in text mode only for code 2 and read in PDU mode only
// for code 1, so with code 0 the service sends PDUs and reads text.
inline bool SendsInTextMode(int cmgfCode) { return cmgfCode == 2; }
inline bool ReadsInPduMode(int cmgfCode) { return cmgfCode == 1; }

// "AT+CSMP=" fo "," vp "," pid ",0" in decimal: the text-mode send
// parameters, with the octets of the PDU builder (AT+CSMP=177,0,65,0 with the
// defaults).
QString BuildCsmpCommand(int vp, int rd, int pid, int srr);
QString BuildCsmpCommand(const SmsSendSettings& settings);

}  // namespace core::modem
