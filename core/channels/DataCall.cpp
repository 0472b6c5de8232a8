// Incoming data calls: RING, caller identification, CONNECT, the lines of the
// connected call, NO CARRIER. Only registered abonents are answered; a line
// modem (which cannot identify the caller) answers every RING at once.
//
//   RING                      -> connect timer on (30 s)
//   +CLIP: "+380501234567",145 -> ATA (registered, Allow_Input_Ring) or ATH
//   CONNECT 9600              -> call up: every further line is call text
//   #1#04#00#...              -> Receive row "DIRECT CANNEL" (a unit message)
//   NO CARRIER                -> call down

#include <QTimer>

#include "core/channels/ChannelSet.h"
#include "core/channels/LineParserTexts.h"
#include "core/channels/ModemLineParser.h"
#include "core/modem/LineClass.h"
#include "core/modem/ResponseFields.h"
#include "core/service/QuillmarCoreService.h"
#include "core/tables/CodedValues.h"

namespace core {

namespace {
void Stop(QTimer* timer) {
  if (timer) timer->stop();
}
}  // namespace

void ModemLineParser::Ring(int N, QStringView) {
  ModemChannel& channel = channels_.Channel(N);
  // Every RING (re)starts the wait for CONNECT, also while a call is accepted.
  if (QTimer* timer = channel.WaitConnectTimer()) timer->start();
  if (!channel.modem_setting().Line_Modem) return;
  channel.call_info.Phone.clear();
  Send(N, QStringLiteral("ATA"));
  Log(tmInformation, N, texts::kLineModemRing, texts::kConnecting.toString());
}

void ModemLineParser::CallerId(int N, QStringView line) {
  ModemChannel& channel = channels_.Channel(N);
  CallInfo& call = channel.call_info;
  // The modem repeats the identification with every RING; the accepted
  // caller's repeats are ignored until CONNECT, NO CARRIER or the connect timer.
  if (call.IncomingCall) return;
  call.Phone = modem::ExtractPhoneField(line, 0);
  const QString message = texts::kIncomingCallFrom.toString() + call.Phone;
  if (!channel.modem_setting().Allow_Input_Ring) {
    Log(tmWarning, N, message, texts::kRefusedAllCalls.toString());
    Send(N, QStringLiteral("ATH"));
    return;
  }
  const QString imsi = call.Phone.isEmpty() ? QString() : service_.GetIMSIByPhone(call.Phone);
  call.IMSI = imsi;
  if (imsi.isEmpty()) {
    Log(tmWarning, N, message, texts::kRefusedStranger.toString());
    Send(N, QStringLiteral("ATH"));
    return;
  }
  call.IncomingCall = true;
  Log(tmInformation, N, message, texts::kAbonentChecked.toString());
  Send(N, QStringLiteral("ATA"));
}

void ModemLineParser::Connect(int N, QStringView line) {
  ModemChannel& channel = channels_.Channel(N);
  channel.call_info.CallUp = true;
  channel.sms_info.WaitBody = 1;
  channel.call_info.IncomingCall = false;
  Stop(channel.WaitConnectTimer());
  Log(tmInformation, N, texts::kConnected,
      texts::kSpeedPrefix.toString() + modem::ConnectSpeedText(line) + texts::kBaudTail.toString(),
      channel.call_info.Phone);
}

void ModemLineParser::NoCarrier(int N, QStringView) {
  ModemChannel& channel = channels_.Channel(N);
  channel.call_info.CallUp = false;
  channel.sms_info.WaitBody = 0;
  channel.call_info.IncomingCall = false;
  Stop(channel.WaitSendTimer());
  Stop(channel.WaitConnectTimer());
  Log(tmInformation, N, texts::kCallEnded, QString());
}

void ModemLineParser::CallLine(int N, QStringView line) {
  ModemChannel& channel = channels_.Channel(N);
  CallInfo& call = channel.call_info;
  call.Line = line.toString();
  if (line == u"NO CARRIER") {
    call.CallUp = false;
    channel.sms_info.WaitBody = 0;
    Stop(channel.WaitSendTimer());
    Log(tmInformation, N, texts::kCallEnded, texts::kClosedByAbonent.toString());
    return;
  }
  // The writer stores the line when it is a well-formed unit message and
  // logs the format error otherwise.
  service_.StoreReceivedMessage(call.Phone, call.IMSI, N, call.Line, QString::fromLatin1(kOtherDirect));
}

}  // namespace core
