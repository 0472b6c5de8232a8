#include "core/channels/ModemLineParser.h"

#include "core/channels/AtEngine.h"
#include "core/channels/ChannelSet.h"
#include "core/modem/LineClass.h"
#include "core/service/QuillmarCoreService.h"

namespace core {

const std::array<ModemLineParser::Entry, 4> ModemLineParser::kTable{{
    {u"OK", &ModemLineParser::FinalOk},
    {u"ERROR", &ModemLineParser::FinalError},
    {u"+CME ERROR:", &ModemLineParser::FinalError},
    {u"+CMS ERROR:", &ModemLineParser::FinalError},
}};

ModemLineParser::ModemLineParser(TQuillmarCoreService& service, ChannelSet& channels)
    : service_(service), channels_(channels) {}

void ModemLineParser::ModemLineReceived(int N, QStringView line) {
  if (line.isEmpty()) return;
  ModemChannel& channel = channels_.Channel(N);
  // The prompt's ">" reaches the line splitter too, at the start of the next
  // line ("> " then the echo of the text); it is not traced here.
  if (channel.modem_setting().Trace_Cannel && !line.startsWith(u'>'))
    service_.AppendLogFile(AtEngine::TraceLogName(N), line.toString());
  for (const Entry& entry : Table()) {
    if (line.startsWith(entry.prefix)) {
      (this->*entry.handler)(N, line);
      return;
    }
  }
}

void ModemLineParser::FinalOk(int N, QStringView) { channels_.Channel(N).port_message.OK = true; }

void ModemLineParser::FinalError(int N, QStringView line) {
  PortMessage& m = channels_.Channel(N).port_message;
  const std::optional<modem::ErrorReply> reply = modem::ParseErrorReply(line);
  m.ErrorCode = reply ? reply->codeText : QString();
  m.Error = true;
}

}  // namespace core
