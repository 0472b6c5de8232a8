#include "ModemSim.h"

#include "AtArguments.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace modemsim {
namespace {

constexpr char kCtrlZ = 0x1A;
constexpr char kEsc = 0x1B;

// CMS / CME codes used here (TS 27.005 §3.2.5, TS 27.007 §9.2).
constexpr int kCmsInvalidTextParameter = 305;
constexpr int kCmeNotSupported = 4;


// "GSM","IRA","UCS2"
QString quotedList(const QStringList& values) { return '"' + values.join(QStringLiteral("\",\"")) + '"'; }

bool toInt(const QString& s, int* out) {
  bool ok = false;
  *out = s.toInt(&ok);
  return ok;
}

}  // namespace

ModemSim::ModemSim(Config config, QObject* parent) : QObject(parent), config_(std::move(config)) {
  ringTimer_ = new QTimer(this);
  connect(ringTimer_, &QTimer::timeout, this, &ModemSim::ringOnce);
  outputTimer_ = new QTimer(this);
  outputTimer_->setSingleShot(true);
  outputTimer_->setInterval(kStalledOutputMs / 4);
  connect(outputTimer_, &QTimer::timeout, this, &ModemSim::flushOutput);
  guardTimer_ = new QTimer(this);
  guardTimer_->setSingleShot(true);
  connect(guardTimer_, &QTimer::timeout, this, [this] {
    if (plusCount_ != 3 || call_ != Call::Connected) return;
    plusCount_ = 0;
    call_ = Call::OnlineCommand;
    input_ = Input::Command;
    commands_ << QStringLiteral("+++");
    ok();
  });
  factoryReset();
}

ModemSim::~ModemSim() { unplug(); }

void ModemSim::factoryReset() {
  echo_ = true;
  textMode_ = false;
  cmee_ = 0;
  clip_ = false;
  cnmiMode_ = cnmiMt_ = cnmiDs_ = 0;
  csmpFirstOctet_ = 17;
  characterSet_ = QStringLiteral("IRA");
  csdh_ = false;
}

bool ModemSim::plugIn(QString* error) {
  unplug();
  QString why;
  const QString link = config_.machineRoot + QStringLiteral("/dev/COM") + QString::number(config_.port);
  if (!pty_.create(link, &why)) {
    if (error) *error = why;
    return false;
  }
  notifier_ = new QSocketNotifier(pty_.master(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &ModemSim::onReadable);
  writeNotifier_ = new QSocketNotifier(pty_.master(), QSocketNotifier::Write, this);
  writeNotifier_->setEnabled(false);
  connect(writeNotifier_, &QSocketNotifier::activated, this, &ModemSim::flushOutput);
  factoryReset();  // a modem plugged in again starts from its power-on state
  input_ = Input::Command;
  lineBuffer_.clear();
  return true;
}

void ModemSim::unplug() {
  delete notifier_;
  notifier_ = nullptr;
  delete writeNotifier_;
  writeNotifier_ = nullptr;
  pendingOut_.clear();
  outputTimer_->stop();
  pty_.destroy();
  ringTimer_->stop();
  guardTimer_->stop();
  call_ = Call::Idle;
  input_ = Input::Command;
  heldIndications_.clear();
}

void ModemSim::clearRecords() {
  commands_.clear();
  sent_.clear();
  callData_.clear();
}

void ModemSim::answerOnlyNth(int n, bool thenAnswerAll) {
  muteLeft_ = std::max(0, n - 1);
  muteAfter_ = !thenAnswerAll;
  nthPending_ = true;
}

void ModemSim::onReadable() {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(pty_.master(), buf, sizeof buf);
    if (n > 0) {
      feed(QByteArray(buf, n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // EAGAIN, or nothing on the other side
  }
}

// Output goes out in order through a queue: what the pty cannot take now
// waits for the port to read it, as a modem holds its output while the
// line is busy. Only a port that takes nothing for kStalledOutputMs, or a
// queue past kMaxQueuedOutput, loses output, and that is counted and told.
void ModemSim::writeNow(const QByteArray& bytes) {
  if (bytes.isEmpty() || pty_.master() < 0) return;
  if (pendingOut_.isEmpty()) stalledSince_.start();
  pendingOut_.append(bytes);
  if (pendingOut_.size() > kMaxQueuedOutput) {
    dropOutput(QStringLiteral("more than %1 bytes queued").arg(kMaxQueuedOutput));
    return;
  }
  flushOutput();
}

void ModemSim::flushOutput() {
  qsizetype done = 0;
  while (done < pendingOut_.size() && pty_.master() >= 0) {
    const ssize_t n = ::write(pty_.master(), pendingOut_.constData() + done, size_t(pendingOut_.size() - done));
    if (n > 0) {
      done += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      // The pty is gone: nothing will ever read it.
      pendingOut_.clear();
      break;
    }
    break;
  }
  if (done > 0) {
    pendingOut_.remove(0, done);
    stalledSince_.start();
  }
  if (!pendingOut_.isEmpty() && stalledSince_.hasExpired(kStalledOutputMs)) {
    dropOutput(QStringLiteral("the port read nothing for %1 ms").arg(kStalledOutputMs));
    return;
  }
  if (writeNotifier_) writeNotifier_->setEnabled(!pendingOut_.isEmpty());
  if (!pendingOut_.isEmpty()) outputTimer_->start();  // to notice a port that never reads
}

void ModemSim::dropOutput(const QString& why) {
  droppedBytes_ += pendingOut_.size();
  std::fprintf(stderr, "modem-sim COM%d: %lld bytes of output dropped: %s\n", config_.port,
               static_cast<long long>(pendingOut_.size()), qPrintable(why));
  pendingOut_.clear();
  if (writeNotifier_) writeNotifier_->setEnabled(false);
  outputTimer_->stop();
}

void ModemSim::respond(const QByteArray& framed) {
  if (silent_ || mutedNow_ || framed.isEmpty()) return;
  if (responseDelayMs_ > 0)
    QTimer::singleShot(responseDelayMs_, this, [this, framed] { writeNow(framed); });
  else
    writeNow(framed);
}

void ModemSim::unsolicited(const QByteArray& framed) {
  const bool busy = call_ == Call::Connected || call_ == Call::OnlineCommand;
  // AT+CNMI mode: 0 buffer always, 1 discard while the link is busy,
  // 2 buffer while busy and flush afterwards, 3 in-band.
  if (cnmiMode_ == 0 || (busy && cnmiMode_ == 2)) {
    heldIndications_ << framed;
    return;
  }
  if (busy && cnmiMode_ == 1) return;
  if (!silent_) writeNow(framed);
}

void ModemSim::sendRaw(const QByteArray& bytes) { writeNow(bytes); }

void ModemSim::error(int code, bool sms) {
  if (cmee_ == 0) return line(QStringLiteral("ERROR"));
  line(QStringLiteral("%1 ERROR: %2").arg(sms ? "+CMS" : "+CME").arg(code));
}

void ModemSim::feed(const QByteArray& bytes) {
  for (char c : bytes) {
    switch (input_) {
      case Input::Data: {
        callData_.append(c);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const bool quietBefore = now - lastDataMs_ >= config_.guardTimeMs;
        lastDataMs_ = now;
        if (c == '+' && (plusCount_ > 0 || quietBefore) && plusCount_ < 3) {
          if (++plusCount_ == 3) guardTimer_->start(config_.guardTimeMs);
        } else {
          plusCount_ = 0;
          guardTimer_->stop();
        }
        break;
      }
      case Input::SmsBody:
        if (echo_ && !silent_ && c != kCtrlZ && c != kEsc) writeNow(QByteArray(1, c));
        if (c == kCtrlZ) finishSms(true);
        else if (c == kEsc) finishSms(false);
        else if (smsBody_.size() < 4096) smsBody_.append(c);
        break;
      case Input::Command:
        if (c == kCtrlZ || c == kEsc) break;
        if (echo_ && !silent_) writeNow(QByteArray(1, c));
        if (c == '\r') {
          const QByteArray lineBytes = lineBuffer_;
          lineBuffer_.clear();
          handleLine(QString::fromLatin1(lineBytes).trimmed());
        } else if (c == '\b') {
          lineBuffer_.chop(1);
        } else if (c != '\n' && lineBuffer_.size() < 1024) {
          lineBuffer_.append(c);
        }
        break;
    }
  }
}

void ModemSim::handleLine(const QString& text) {
  if (text.isEmpty()) return;
  commands_ << text;
  emit commandReceived(text);
  if (muteLeft_ > 0) {
    --muteLeft_;
    mutedNow_ = true;
  } else if (nthPending_) {
    nthPending_ = false;
    mutedNow_ = false;
    mutedAfterNth_ = muteAfter_;
  } else {
    mutedNow_ = mutedAfterNth_;
  }
  execute(text);
}

void ModemSim::execute(const QString& text) {
  const QString upper = text.toUpper();
  if (!upper.startsWith(QLatin1String("AT"))) return;  // not a command: a modem ignores it
  for (auto it = scripted_.cbegin(); it != scripted_.cend(); ++it)
    if (upper.startsWith(it.key())) return line(it.value());

  QString rest = text.mid(2);
  if (rest.startsWith('+')) {
    const qsizetype cut = rest.indexOf(QRegularExpression(QStringLiteral("[=?]")));
    const QString name = (cut < 0 ? rest : rest.left(cut)).toUpper();
    const bool query = cut >= 0 && rest.mid(cut) == QLatin1String("?");
    const bool test = rest.mid(cut).startsWith(QLatin1String("=?"));
    const QString args = cut >= 0 && rest[cut] == '=' ? rest.mid(cut + 1) : QString();
    int n = 0;
    // The test form lists the values a command takes (TS 27.007 5.5, TS 27.005 3.2.2).
    if (test && name == "+CSCS") return respond(("\r\n+CSCS: (" + quotedList(kCharacterSets) + ")\r\n\r\nOK\r\n").toUtf8());
    if (test && name == "+CPMS") {
      QStringList sets;
      for (const QStringList& memories : kMemories) sets << '(' + quotedList(memories) + ')';
      return respond(("\r\n+CPMS: " + sets.join(',') + "\r\n\r\nOK\r\n").toUtf8());
    }
    if (test) return ok();
    if (name == "+CSCS") {
      if (query) return respond(("\r\n+CSCS: \"" + characterSet_ + "\"\r\n\r\nOK\r\n").toUtf8());
      const QString set = fields(args).value(0).toUpper();
      if (!kCharacterSets.contains(set)) return error(kCmeNotSupported, false);
      characterSet_ = set;
      return ok();
    }
    if (name == "+CMEE" && (query ? true : toInt(args, &n) && n >= 0 && n <= 2)) {
      if (query) return respond(QStringLiteral("\r\n+CMEE: %1\r\n\r\nOK\r\n").arg(cmee_).toUtf8());
      cmee_ = n;
      return ok();
    }
    if (name == "+CLIP" && (query || (toInt(args, &n) && (n == 0 || n == 1)))) {
      if (query) return respond(QStringLiteral("\r\n+CLIP: %1,1\r\n\r\nOK\r\n").arg(int(clip_)).toUtf8());
      clip_ = n == 1;
      return ok();
    }
    if (name == "+CMGF" && (query || (toInt(args, &n) && (n == 0 || n == 1)))) {
      if (query) return respond(QStringLiteral("\r\n+CMGF: %1\r\n\r\nOK\r\n").arg(int(textMode_)).toUtf8());
      textMode_ = n == 1;
      return ok();
    }
    if (name == "+CSMP") {
      const QStringList f = fields(args);
      if (query)
        return respond(QStringLiteral("\r\n+CSMP: %1,167,0,0\r\n\r\nOK\r\n").arg(csmpFirstOctet_).toUtf8());
      if (f.isEmpty() || !toInt(f[0], &n) || n < 0 || n > 255) return error(kCmsInvalidTextParameter, true);
      csmpFirstOctet_ = n;
      return ok();
    }
    if (name == "+CSDH" && (query || (toInt(args, &n) && (n == 0 || n == 1)))) {
      if (query) return respond(QStringLiteral("\r\n+CSDH: %1\r\n\r\nOK\r\n").arg(int(csdh_)).toUtf8());
      csdh_ = n == 1;
      return ok();
    }
    if (name == "+CNMI") return cnmi(query ? QStringLiteral("?") : args);
    if (name == "+CPMS") return cpms(query ? QStringLiteral("?") : args);
    if (name == "+CMGS") return cmgs(args);
    if (name == "+CMGR") return cmgr(args);
    if (name == "+CMGL") return cmgl(args);
    if (name == "+CMGD") return cmgd(args);
    if (name == "+CIMI") return respond(("\r\n" + config_.imsi + "\r\n\r\nOK\r\n").toUtf8());
    if (name == "+CSCA" && query)
      return respond(QStringLiteral("\r\n+CSCA: \"%1\",%2\r\n\r\nOK\r\n")
                         .arg(config_.serviceCentre)
                         .arg(addressType(config_.serviceCentre))
                         .toUtf8());
    if (name == "+CSQ") return respond("\r\n+CSQ: 20,0\r\n\r\nOK\r\n");
    if (name == "+CREG" && query) return respond("\r\n+CREG: 0,1\r\n\r\nOK\r\n");
    if (name == "+CGMI" || name == "+CGMM") return respond("\r\nSIMULATED GSM MODEM\r\n\r\nOK\r\n");
    return error(kCmeNotSupported, false);
  }

  // Basic commands, several may follow one another ("ATE0V1").
  qsizetype i = 0;
  auto digit = [&](int fallback) {
    if (i < rest.size() && rest[i].isDigit()) return rest[i++].digitValue();
    return fallback;
  };
  while (i < rest.size()) {
    const QChar c = rest[i++].toUpper();
    if (c == ' ') continue;
    if (c == 'E') {
      echo_ = digit(0) == 1;
    } else if (c == 'V' || c == 'Q' || c == 'X') {
      digit(0);
    } else if (c == 'Z' || (c == '&' && i < rest.size() && rest[i].toUpper() == 'F')) {
      if (c == '&') ++i;
      digit(0);
      factoryReset();
    } else if (c == 'I') {
      digit(0);
      return respond("\r\nSIMULATED GSM MODEM\r\n\r\nOK\r\n");
    } else if (c == 'H') {
      digit(0);
      if (call_ == Call::Ringing) ringTimer_->stop();
      call_ = Call::Idle;
      endCall();
      return ok();
    } else if (c == 'A') {
      if (call_ != Call::Ringing) return line(QStringLiteral("NO CARRIER"));
      ringTimer_->stop();
      call_ = Call::Connected;
      input_ = Input::Data;
      lastDataMs_ = QDateTime::currentMSecsSinceEpoch();
      return line(QStringLiteral("CONNECT %1").arg(config_.connectSpeed));
    } else if (c == 'D') {
      call_ = Call::Connected;
      input_ = Input::Data;
      lastDataMs_ = QDateTime::currentMSecsSinceEpoch();
      return line(QStringLiteral("CONNECT %1").arg(config_.connectSpeed));
    } else if (c == 'O') {
      digit(0);
      if (call_ != Call::OnlineCommand) return line(QStringLiteral("NO CARRIER"));
      call_ = Call::Connected;
      input_ = Input::Data;
      return line(QStringLiteral("CONNECT %1").arg(config_.connectSpeed));
    } else {
      return line(QStringLiteral("ERROR"));
    }
  }
  ok();
}

void ModemSim::endCall() {
  call_ = Call::Idle;
  input_ = Input::Command;
  plusCount_ = 0;
  guardTimer_->stop();
  // Indications held back during the call come now (AT+CNMI mode 2).
  const auto held = std::exchange(heldIndications_, {});
  for (const auto& indication : held) unsolicited(indication);
}

void ModemSim::ring(const QString& caller, int rings) {
  caller_ = caller;
  call_ = Call::Ringing;
  ringsLeft_ = rings;
  ringTimer_->start(config_.ringIntervalMs);
  ringOnce();  // the first RING at once
}

void ModemSim::ringOnce() {
  if (call_ != Call::Ringing) {
    ringTimer_->stop();
    return;
  }
  if (ringsLeft_ <= 0) {  // the caller gave up
    ringTimer_->stop();
    call_ = Call::Idle;
    return;
  }
  --ringsLeft_;
  QByteArray out = "\r\nRING\r\n";
  if (clip_) out += QStringLiteral("\r\n+CLIP: \"%1\",%2\r\n").arg(caller_).arg(addressType(caller_)).toUtf8();
  writeNow(silent_ ? QByteArray() : out);
}

void ModemSim::sendCallData(const QByteArray& bytes) {
  if (call_ == Call::Connected && !silent_) writeNow(bytes);
}

void ModemSim::remoteHangUp() {
  if (call_ == Call::Idle) return;
  const bool announce = call_ != Call::Ringing;
  ringTimer_->stop();
  endCall();
  if (announce && !silent_) writeNow("\r\nNO CARRIER\r\n");
}

}  // namespace modemsim
