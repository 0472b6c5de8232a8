#pragma once

#include <QString>

namespace modemsim {

class ModemSim;

// One control line for the modem, as typed on stdin or sent to the control
// socket. Returns the reply text (one or more lines) or an error starting
// with "error:". Commands:
//   sms <from> <text...>      deliver a text message from a phone
//   pdu <hex>                 deliver a PDU (service-centre field first)
//   ring <caller> [rings]     incoming data call
//   data <text...>            a line of data from the unit during a call (CR LF added)
//   hangup                    the remote side hangs up (NO CARRIER)
//   delay <ms>                answer slowly
//   silent on|off             stop / resume answering
//   answer-only <n> [then-silent]
//   garbage <text...>         send raw bytes (\r \n \xHH escapes)
//   result <prefix> <final result...> | clear-results
//   report-status <n>         status octet of later delivery reports
//   unplug | plug
//   commands | sent           print what the terminal sent
QString RunControlLine(ModemSim& sim, const QString& line);

}  // namespace modemsim
