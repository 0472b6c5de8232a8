// The SMS side of the simulated modem: storage, AT+CMGS/CMGR/CMGL/CMGD,
// AT+CNMI/CPMS, new-message indications and status reports (TS 27.005).
#include "ModemSim.h"

#include "AtArguments.h"

#include <QTimer>

namespace modemsim {
namespace {

constexpr int kCmsOperationNotAllowed = 302;
constexpr int kCmsInvalidPduParameter = 304;
constexpr int kCmsInvalidTextParameter = 305;
constexpr int kCmsInvalidIndex = 321;

QString timeText(const QDateTime& t) {
  const int quarters = t.offsetFromUtc() / 900;
  return t.toString(QStringLiteral("yy/MM/dd,HH:mm:ss")) + (quarters < 0 ? "-" : "+") +
         QStringLiteral("%1").arg(std::abs(quarters), 2, 10, QLatin1Char('0'));
}


Timestamp stamp(const QDateTime& t) { return {t, t.offsetFromUtc() / 900}; }

}  // namespace

int ModemSim::store(StoredMessage message) {
  for (int i = 1; i <= config_.capacity; ++i) {
    if (!storage_.contains(i)) {
      message.index = i;
      storage_.insert(i, message);
      return i;
    }
  }
  return -1;
}

int ModemSim::deliverSms(const QString& from, const QString& text, const QDateTime& time) {
  Deliver d;
  d.serviceCentre = Address::international(config_.serviceCentre);
  d.originator = Address::fromText(from);
  d.timestamp = stamp(time.isValid() ? time : QDateTime::currentDateTime());
  d.userData = UserData::fromText(text);
  return deliverPdu(EncodeDeliver(d), from, text, d.timestamp.local);
}

int ModemSim::deliverPdu(const EncodedPdu& pdu, const QString& sender, const QString& text, const QDateTime& time) {
  StoredMessage m;
  m.sender = sender;
  m.text = text;
  m.time = time.isValid() ? time : QDateTime::currentDateTime();
  m.pdu = pdu;
  // AT+CNMI <mt>: 2 and 3 route the message to the terminal directly.
  if (cnmiMt_ == 2 || cnmiMt_ == 3) {
    if (textMode_)
      unsolicited(QStringLiteral("\r\n+CMT: \"%1\",,\"%2\"%3\r\n%4\r\n")
                      .arg(sender, timeText(m.time), deliverDetails(m), text)
                      .toUtf8());
    else
      unsolicited(QStringLiteral("\r\n+CMT: ,%1\r\n").arg(pdu.tpduLength).toUtf8() + pdu.hex() + "\r\n");
    return 0;
  }
  const int index = store(m);
  if (index > 0 && cnmiMt_ == 1)
    unsolicited(QStringLiteral("\r\n+CMTI: \"%1\",%2\r\n").arg(memories_[2]).arg(index).toUtf8());
  return index;
}

void ModemSim::sendStatusReport(const SentMessage& sent) {
  const QDateTime now = QDateTime::currentDateTime();
  StatusReport r;
  r.messageReference = quint8(sent.reference);
  r.recipient = Address::fromText(sent.destination);
  r.serviceCentreTime = stamp(now);
  r.dischargeTime = stamp(now);
  r.status = reportStatus_;
  StoredMessage m;
  m.report = true;
  m.sender = sent.destination;
  m.time = now;
  m.pdu = EncodeStatusReport(r);
  m.status = reportStatus_;
  m.reference = quint8(sent.reference);
  if (cnmiDs_ == 1) {
    if (textMode_)
      unsolicited(("\r\n+CDS: " + listEntry(m, false).mid(QByteArray("+CMGR: \"REC UNREAD\",").size()) + "\r\n"));
    else
      unsolicited(QStringLiteral("\r\n+CDS: %1\r\n").arg(m.pdu.tpduLength).toUtf8() + m.pdu.hex() + "\r\n");
  } else if (cnmiDs_ == 2) {
    const int index = store(m);
    if (index > 0) unsolicited(QStringLiteral("\r\n+CDSI: \"%1\",%2\r\n").arg(memories_[2]).arg(index).toUtf8());
  }
}

// The header line (and the body line, where there is one) of a stored
// message as AT+CMGR (withIndex false) or AT+CMGL (true) shows it.
QByteArray ModemSim::listEntry(const StoredMessage& m, bool withIndex) const {
  const QString command = withIndex ? QStringLiteral("+CMGL: %1,").arg(m.index) : QStringLiteral("+CMGR: ");
  if (!textMode_)
    return (command + QStringLiteral("%1,,%2\r\n").arg(m.read ? 1 : 0).arg(m.pdu.tpduLength)).toUtf8() + m.pdu.hex();
  const QString stat = m.read ? QStringLiteral("\"REC READ\"") : QStringLiteral("\"REC UNREAD\"");
  if (m.report)  // <fo>,<mr>,<ra>,<tora>,<scts>,<dt>,<st>: no body line
    return (command + stat + QStringLiteral(",6,%1,\"%2\",%3,\"%4\",\"%4\",%5")
                                 .arg(m.reference)
                                 .arg(m.sender)
                                 .arg(addressType(m.sender))
                                 .arg(timeText(m.time))
                                 .arg(m.status))
        .toUtf8();
  // AT+CSDH=1: +CMGR adds <tooa>,<fo>,<pid>,<dcs>,<sca>,<tosca>,<length>,
  // +CMGL only <tooa>,<length> (TS 27.005 3.4.3, 3.4.2).
  const QString details = !csdh_      ? QString()
                          : withIndex ? QStringLiteral(",%1,%2").arg(addressType(m.sender)).arg(m.text.size())
                                      : deliverDetails(m);
  return (command + stat +
          QStringLiteral(",\"%1\",,\"%2\"%3\r\n%4").arg(m.sender, timeText(m.time), details, m.text))
      .toUtf8();
}

QString ModemSim::deliverDetails(const StoredMessage& m) const {
  if (!csdh_) return {};
  // <fo>, <pid> and <dcs> as the deliver PDU has them: after the service
  // centre, the first octet, the originating address, then the two.
  const QByteArray& o = m.pdu.octets;
  const int foAt = o.size() > 0 ? 1 + quint8(o[0]) : 0;
  const int pidAt = foAt + 1 < o.size() ? foAt + 3 + (quint8(o[foAt + 1]) + 1) / 2 : int(o.size());
  const auto octet = [&o](int at) { return at >= 0 && at < o.size() ? int(quint8(o[at])) : 0; };
  // <length>: the characters of the text in text mode.
  return QStringLiteral(",%1,%2,%3,%4,\"%5\",%6,%7")
      .arg(addressType(m.sender))
      .arg(octet(foAt))
      .arg(octet(pidAt))
      .arg(octet(pidAt + 1))
      .arg(config_.serviceCentre)
      .arg(addressType(config_.serviceCentre))
      .arg(m.text.size());
}

void ModemSim::cmgs(const QString& args) {
  const QStringList f = fields(args);
  int length = 0;
  if (textMode_) {
    if (f.isEmpty() || f[0].isEmpty()) return error(kCmsInvalidTextParameter, true);
    smsDestination_ = f[0];
  } else {
    bool ok = false;
    length = f.value(0).toInt(&ok);
    if (!ok || length < 1 || length > 164) return error(kCmsInvalidPduParameter, true);
  }
  smsLength_ = length;
  smsBody_.clear();
  input_ = Input::SmsBody;
  respond("\r\n> ");
}

void ModemSim::finishSms(bool send) {
  input_ = Input::Command;
  if (!send) return ok();  // ESC: nothing is sent
  SentMessage sent;
  if (textMode_) {
    sent.destination = smsDestination_;
    sent.text = QString::fromUtf8(smsBody_);
    sent.reportRequested = csmpFirstOctet_ & 0x20;
  } else {
    sent.pduHex = smsBody_.trimmed();
    const auto decoded = DecodeSubmitHex(sent.pduHex);
    if (const auto* why = std::get_if<QString>(&decoded)) {
      qInfo("modem-sim: rejected PDU %s: %s", sent.pduHex.constData(), qPrintable(*why));
      return error(kCmsInvalidPduParameter, true);
    }
    const auto& submit = std::get<Submit>(decoded);
    const int scLength = int(sent.pduHex.left(2).toUInt(nullptr, 16));
    if (sent.pduHex.size() / 2 - 1 - scLength != smsLength_) return error(kCmsInvalidPduParameter, true);
    sent.destination = submit.destination.value;
    sent.text = submit.userData.text();
    sent.reportRequested = submit.statusReportRequest;
  }
  sent.reference = nextReference_;
  nextReference_ = (nextReference_ + 1) % 256;
  sent_ << sent;
  emit smsSent(sent.destination, sent.text);
  respond(QStringLiteral("\r\n+CMGS: %1\r\n\r\nOK\r\n").arg(sent.reference).toUtf8());
  if (sent.reportRequested && cnmiDs_ != 0)
    QTimer::singleShot(responseDelayMs_ + 20, this, [this, sent] { sendStatusReport(sent); });
}

void ModemSim::cmgr(const QString& args) {
  bool ok = false;
  const int index = args.trimmed().toInt(&ok);
  if (!ok || !storage_.contains(index)) return error(kCmsInvalidIndex, true);
  StoredMessage& m = storage_[index];
  const QByteArray entry = listEntry(m, false);
  m.read = true;
  respond("\r\n" + entry + "\r\n\r\nOK\r\n");
}

void ModemSim::cmgl(const QString& args) {
  const QString which = fields(args).value(0).toUpper();
  // Text mode names the status, PDU mode numbers it: 0 unread, 1 read, 4 all.
  int wanted = -1;  // -1 all
  if (textMode_) {
    if (which == "REC UNREAD") wanted = 0;
    else if (which == "REC READ") wanted = 1;
    else if (which != "ALL" && !which.isEmpty()) return error(kCmsInvalidTextParameter, true);
  } else {
    if (which == "0") wanted = 0;
    else if (which == "1") wanted = 1;
    else if (which != "4" && !which.isEmpty()) return error(kCmsInvalidPduParameter, true);
  }
  QByteArray out;
  for (auto& m : storage_) {
    if (wanted >= 0 && int(m.read) != wanted) continue;
    out += "\r\n" + listEntry(m, true);
    m.read = true;
  }
  respond(out + "\r\n\r\nOK\r\n");
}

void ModemSim::cmgd(const QString& args) {
  const QStringList f = fields(args);
  bool valid = false;
  const int index = f.value(0).toInt(&valid);
  const int flag = f.size() > 1 ? f[1].toInt() : 0;
  if (!valid || flag < 0 || flag > 4) return error(kCmsInvalidIndex, true);
  if (flag == 0) {
    if (index < 1 || index > config_.capacity) return error(kCmsInvalidIndex, true);
    storage_.remove(index);
    return ok();
  }
  // 1 read, 2 read and sent, 3 read, sent and unsent, 4 all; this store only
  // holds received messages, so 1..3 delete the read ones.
  for (auto it = storage_.begin(); it != storage_.end();)
    it = (flag == 4 || it->read) ? storage_.erase(it) : std::next(it);
  ok();
}

void ModemSim::cnmi(const QString& args) {
  if (args == "?")
    return respond(QStringLiteral("\r\n+CNMI: %1,%2,0,%3,0\r\n\r\nOK\r\n").arg(cnmiMode_).arg(cnmiMt_).arg(cnmiDs_).toUtf8());
  const QStringList f = fields(args);
  int v[5] = {cnmiMode_, cnmiMt_, 0, cnmiDs_, 0};
  for (int i = 0; i < f.size() && i < 5; ++i) {
    if (f[i].isEmpty()) continue;
    bool ok = false;
    v[i] = f[i].toInt(&ok);
    if (!ok || v[i] < 0 || v[i] > 3) return error(kCmsOperationNotAllowed, true);
  }
  if (v[3] > 2) return error(kCmsOperationNotAllowed, true);
  cnmiMode_ = v[0];
  cnmiMt_ = v[1];
  cnmiDs_ = v[3];
  ok();
  const auto held = std::exchange(heldIndications_, {});
  for (const auto& indication : held) unsolicited(indication);
}

void ModemSim::cpms(const QString& args) {
  const int used = int(storage_.size());
  if (args == "?") {
    QString out = QStringLiteral("+CPMS: ");
    for (int i = 0; i < 3; ++i)
      out += QStringLiteral("%1\"%2\",%3,%4").arg(i ? "," : "").arg(memories_[i]).arg(used).arg(config_.capacity);
    return respond(("\r\n" + out + "\r\n\r\nOK\r\n").toUtf8());
  }
  const QStringList f = fields(args);
  for (int i = 0; i < f.size() && i < 3; ++i) {
    const QString m = f[i].toUpper();
    if (!kMemories[i].contains(m)) return error(kCmsOperationNotAllowed, true);
  }
  for (int i = 0; i < f.size() && i < 3; ++i) memories_[i] = f[i].toUpper();
  QString out = QStringLiteral("+CPMS: ");
  for (int i = 0; i < 3; ++i) out += QStringLiteral("%1%2,%3").arg(i ? "," : "").arg(used).arg(config_.capacity);
  respond(("\r\n" + out + "\r\n\r\nOK\r\n").toUtf8());
}

}  // namespace modemsim
