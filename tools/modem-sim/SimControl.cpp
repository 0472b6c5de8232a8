#include "SimControl.h"

#include "ModemSim.h"

#include <QRegularExpression>

namespace modemsim {
namespace {

QByteArray unescape(const QString& text) {
  QByteArray out;
  const QByteArray in = text.toUtf8();
  for (qsizetype i = 0; i < in.size(); ++i) {
    if (in[i] != '\\' || i + 1 >= in.size()) {
      out.append(in[i]);
      continue;
    }
    const char c = in[++i];
    if (c == 'r') out.append('\r');
    else if (c == 'n') out.append('\n');
    else if (c == 'x' && i + 2 < in.size() + 0) {
      out.append(char(in.mid(i + 1, 2).toInt(nullptr, 16)));
      i += 2;
    } else out.append(c);
  }
  return out;
}

}  // namespace

QString RunControlLine(ModemSim& sim, const QString& line) {
  const QString trimmed = line.trimmed();
  const qsizetype space = trimmed.indexOf(' ');
  const QString verb = space < 0 ? trimmed : trimmed.left(space);
  const QString rest = space < 0 ? QString() : trimmed.mid(space + 1).trimmed();
  const QStringList words = rest.split(' ', Qt::SkipEmptyParts);

  if (verb == "sms" && words.size() >= 2) {
    const QString text = rest.mid(rest.indexOf(' ') + 1);
    const int index = sim.deliverSms(words[0], text);
    return index < 0 ? QStringLiteral("error: storage full") : QStringLiteral("delivered %1").arg(index);
  }
  if (verb == "pdu" && words.size() == 1) {
    const QByteArray octets = QByteArray::fromHex(words[0].toLatin1());
    if (octets.isEmpty()) return QStringLiteral("error: not a PDU");
    EncodedPdu pdu{octets, int(octets.size() - 1 - quint8(octets[0]))};
    return QStringLiteral("delivered %1").arg(sim.deliverPdu(pdu));
  }
  if (verb == "ring" && !words.isEmpty()) {
    sim.ring(words[0], words.size() > 1 ? words[1].toInt() : 1);
    return QStringLiteral("ringing");
  }
  if (verb == "data") {
    sim.sendCallData(unescape(rest) + "\r\n");
    return QStringLiteral("sent");
  }
  if (verb == "hangup") return sim.remoteHangUp(), QStringLiteral("hung up");
  if (verb == "delay" && words.size() == 1) return sim.setResponseDelay(words[0].toInt()), QStringLiteral("ok");
  if (verb == "silent" && words.size() == 1) return sim.setSilent(words[0] == "on"), QStringLiteral("ok");
  if (verb == "answer-only" && !words.isEmpty())
    return sim.answerOnlyNth(words[0].toInt(), words.value(1) != "then-silent"), QStringLiteral("ok");
  if (verb == "garbage") return sim.sendRaw(unescape(rest)), QStringLiteral("sent");
  if (verb == "result" && words.size() >= 2)
    return sim.setFinalResult(words[0], rest.mid(rest.indexOf(' ') + 1)), QStringLiteral("ok");
  if (verb == "clear-results") return sim.clearFinalResults(), QStringLiteral("ok");
  if (verb == "report-status" && words.size() == 1)
    return sim.setReportStatus(quint8(words[0].toInt())), QStringLiteral("ok");
  if (verb == "unplug") return sim.unplug(), QStringLiteral("unplugged");
  if (verb == "plug") {
    QString error;
    return sim.plugIn(&error) ? QStringLiteral("plugged ") + sim.linkPath() : QStringLiteral("error: ") + error;
  }
  if (verb == "commands") return sim.commands().join('\n');
  if (verb == "sent") {
    QStringList out;
    for (const auto& m : sim.sentMessages()) out << m.destination + " " + m.text;
    return out.join('\n');
  }
  return QStringLiteral("error: unknown control line \"%1\"").arg(trimmed);
}

}  // namespace modemsim
