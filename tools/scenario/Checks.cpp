#include "tools/scenario/Checks.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include "core/archive/ArchiveTexts.h"
#include "core/commands/CommandTexts.h"
#include "core/service/ServiceTexts.h"
#include "core/text/UnitMessage.h"
#include "tools/unit-sim/Unit.h"

namespace scenario {

namespace {

constexpr int kShown = 8;  // offending rows shown per check

QString Key(const QString& phone, quint32 sequence) { return phone + '/' + QString::number(sequence); }

QDateTime Stamp(const Row& r, const char* date = "DateEvent", const char* time = "TimeEvent") {
  return QDateTime(r[date].toDate(), r[time].toTime());
}

CheckResult Named(const QString& name) {
  CheckResult c;
  c.name = name;
  return c;
}

void Problem(CheckResult& c, const QString& text) {
  c.ok = false;
  if (c.problems.size() < kShown) c.problems << text;
}

QString Describe(const Row& r) {
  return QStringLiteral("[%1 #%2 %3 %4 port %5] %6")
      .arg(r.source, r["Nmbr"].toString(), Stamp(r).toString(Qt::ISODate), r["Phone"].toString(),
           r["Port"].toString(), r["Message"].toString().left(60));
}

// The port a unit message was handed to: "SMS COM3" -> 3, "FTP" -> 0.
int RoutePort(const QString& route) {
  return route.startsWith(QLatin1String("SMS COM")) ? route.mid(7).toInt() : 0;
}

bool InFault(const Ledger& ledger, int port, const QDateTime& at) {
  for (const Fault& f : ledger.faults)
    if ((f.port == port || f.kind == Fault::Kill) && at >= f.from.addSecs(-2) && at <= f.to.addSecs(2)) return true;
  return false;
}

CheckResult UnitMessages(const Ledger& ledger, const Snapshot& s, Verdict& v) {
  CheckResult c = Named(QStringLiteral("every unit message stored exactly once (Receive or its day's archive)"));
  QHash<QString, int> stored;
  for (const Row& r : s.receive)
    if (const auto seq = unitsim::SequenceOf(r["Message"].toString())) ++stored[Key(r["Phone"].toString(), *seq)];
  int once = 0, lost = 0, twice = 0, held = 0, retried = 0, unread = 0;
  for (const SentMessage& m : ledger.messages) {
    retried += m.networkRetries > 0 ? 1 : 0;
    if (!m.handedOver) {
      ++held;
      continue;
    }
    const int n = stored.value(Key(m.phone, m.sequence));
    if (n == 1) {
      ++once;
    } else if (n == 0 && m.leftInModem) {
      ++unread;
      Problem(c, QStringLiteral("never read from the modem's storage: %1 #%2 via %3 at %4")
                     .arg(m.phone).arg(m.sequence).arg(m.route, m.time.toString(Qt::ISODate)));
    } else if (n == 0) {
      ++lost;
      Problem(c, QStringLiteral("lost by the core: %1 #%2 via %3 at %4 (made %5): %6")
                     .arg(m.phone)
                     .arg(m.sequence)
                     .arg(m.route, m.handedAt.toString(Qt::ISODate), m.time.toString(Qt::ISODate), m.text.left(50)));
    } else {
      ++twice;
      Problem(c, QStringLiteral("stored %1 times: %2 #%3 via %4 at %5")
                     .arg(n)
                     .arg(m.phone)
                     .arg(m.sequence)
                     .arg(m.route, m.handedAt.toString(Qt::ISODate)));
    }
  }
  v.messagesSent = int(ledger.messages.size());
  v.messagesStoredOnce = once;
  v.messagesLost = lost;
  v.messagesDuplicated = twice;
  c.counts << QStringLiteral("made %1").arg(ledger.messages.size()) << QStringLiteral("stored once %1").arg(once)
           << QStringLiteral("lost by the core %1").arg(lost)
           << QStringLiteral("left unread in a modem %1").arg(unread) << QStringLiteral("stored twice or more %1").arg(twice)
           << QStringLiteral("never handed over by the network %1").arg(held)
           << QStringLiteral("handed over after a network refusal %1").arg(retried);
  return c;
}

CheckResult ReceiveRows(const Ledger& ledger, const Snapshot& s) {
  CheckResult c = Named(QStringLiteral("every Receive row is whole: parses, its phone and IMSI as in Users, its text as sent"));
  QHash<QString, QString> imsiOf;
  for (const Row& u : s.users) imsiOf.insert(u["Phone"].toString(), u["IMSI"].toString());
  QHash<QString, const SentMessage*> sent;
  for (const SentMessage& m : ledger.messages) sent.insert(Key(m.phone, m.sequence), &m);
  int whole = 0;
  for (const Row& r : s.receive) {
    const QString phone = r["Phone"].toString(), text = r["Message"].toString();
    const core::message_info info = core::ParseMessage(phone, text);
    const auto seq = unitsim::SequenceOf(text);
    const SentMessage* m = seq ? sent.value(Key(phone, *seq)) : nullptr;
    QString why;
    if (!imsiOf.contains(phone))
      why = QStringLiteral("phone not in Users");
    else if (r["IMSI"].toString() != imsiOf.value(phone))
      why = QStringLiteral("IMSI %1, Users has %2").arg(r["IMSI"].toString(), imsiOf.value(phone));
    else if (info.FrameCount < 4 || info.ClassMessage != r["ClassMessage"].toInt())
      why = QStringLiteral("does not parse as its class %1").arg(r["ClassMessage"].toInt());
    else if (!m)
      why = QStringLiteral("no unit sent this");
    else if (m->text != text)
      why = QStringLiteral("text differs from what the unit sent: ") + m->text.left(60);
    else if (r["Port"].toInt() != RoutePort(m->route))
      why = QStringLiteral("came via %1").arg(m->route);
    if (why.isEmpty())
      ++whole;
    else
      Problem(c, Describe(r) + " -- " + why);
  }
  c.counts << QStringLiteral("rows %1").arg(s.receive.size()) << QStringLiteral("whole %1").arg(whole);
  return c;
}

CheckResult Commands(const Ledger& ledger, const Snapshot& s, Verdict& v) {
  CheckResult c = Named(QStringLiteral("every Send row ends 2..5 and the units got exactly the texts marked sent"));
  QHash<QString, QList<const Row*>> rowsOf;
  for (const Row& r : s.send) rowsOf[r["Message"].toString()].append(&r);
  QHash<QString, QList<const Delivery*>> deliveriesOf;
  for (const Delivery& d : ledger.deliveries) deliveriesOf[d.phone + ' ' + d.text].append(&d);
  QMap<int, int> byStatus;
  int duplicated = 0, unconfirmed = 0, cleared = 0;
  QSet<QString> queued;
  for (const QueuedCommand& q : ledger.commands) {
    queued.insert(q.phone + ' ' + q.text);
    const QList<const Row*> rows = rowsOf.value(q.text);
    const QList<const Delivery*> got = deliveriesOf.value(q.phone + ' ' + q.text);
    // The live row decides; a row only in an archive was cleared at midnight
    // with the status it had then.
    const Row* live = nullptr;
    const Row* archived = nullptr;
    int liveRows = 0;
    for (const Row* r : rows) {
      if (r->source == QLatin1String("live")) {
        live = r;
        ++liveRows;
      } else {
        archived = r;
      }
    }
    if (rows.isEmpty()) {
      Problem(c, QStringLiteral("no Send row for %1 %2 (queued %3)").arg(q.phone, q.text, q.time.toString(Qt::ISODate)));
      continue;
    }
    if (liveRows > 1 || (!live && rows.size() > 1)) Problem(c, QStringLiteral("%1 Send rows for %2").arg(rows.size()).arg(q.text));
    const Row& r = live ? *live : *archived;
    const int status = r["SendStatus"].toInt();
    if (!live && (status == 0 || status == 1)) {
      // By design: the daily clearing empties Send with what is still queued.
      ++cleared;
      if (status == 0 && !got.isEmpty())
        Problem(c, QStringLiteral("cleared while queued, yet delivered: %1").arg(Describe(r)));
      continue;
    }
    ++byStatus[status];
    if (status != q.expectedStatus && !(q.expectedStatus == 2 && status == 3)) {
      Problem(c, QStringLiteral("status %1, expected %2: %3").arg(status).arg(q.expectedStatus).arg(Describe(r)));
      continue;
    }
    switch (status) {
      case 2:
        if (got.isEmpty()) Problem(c, QStringLiteral("marked sent, never received: %1").arg(Describe(r)));
        if (got.size() > 1) {
          ++duplicated;
          v.commandsDuplicated += int(got.size()) - 1;
        }
        break;
      case 3:
        for (const Delivery* d : got) {
          if (InFault(ledger, d->port, d->time)) {
            ++unconfirmed;  // the modem took it and then said nothing more
          } else {
            Problem(c, QStringLiteral("marked failed, yet received via COM%1: %2").arg(d->port).arg(Describe(r)));
          }
        }
        break;
      case 4:
      case 5:
        if (!got.isEmpty()) Problem(c, QStringLiteral("refused (%1), yet received: %2").arg(status).arg(Describe(r)));
        break;
      default:
        Problem(c, QStringLiteral("not final: %1").arg(Describe(r)));
        break;
    }
  }
  int phantom = 0;
  for (const Delivery& d : ledger.deliveries)
    if (!queued.contains(d.phone + ' ' + d.text)) {
      ++phantom;
      Problem(c, QStringLiteral("received, never queued: %1 via COM%2: %3").arg(d.phone).arg(d.port).arg(d.text));
    }
  v.commandsSent = byStatus.value(2);
  c.counts << QStringLiteral("queued %1").arg(ledger.commands.size());
  for (auto it = byStatus.cbegin(); it != byStatus.cend(); ++it)
    c.counts << QStringLiteral("status %1: %2").arg(it.key()).arg(it.value());
  c.counts << QStringLiteral("delivered more than once (resent after a crash or a silent modem) %1").arg(duplicated)
           << QStringLiteral("failed though a modem under a fault took it %1").arg(unconfirmed)
           << QStringLiteral("cleared by the daily archive before their end %1").arg(cleared)
           << QStringLiteral("received, never queued %1").arg(phantom);
  return c;
}

CheckResult Queries(const Ledger& ledger, const Snapshot& s) {
  CheckResult c = Named(QStringLiteral("every query has its Response"));
  QHash<QString, int> responses;
  for (const Row& r : s.response) ++responses[r["Request"].toString()];
  QHash<QString, const Row*> manageOf;
  for (const Row& r : s.manage)
    if (r.source == QLatin1String("live") || !manageOf.contains(r["Command"].toString()))
      manageOf.insert(r["Command"].toString(), &r);
  QSet<QString> noDataPhones;
  for (const Row& r : s.log)
    if (r["Message"].toString() == core::commands::kQueryHasNoData) noDataPhones.insert(r["Phone"].toString());
  int answered = 0, noData = 0, cleared = 0;
  for (const QueuedQuery& q : ledger.queries) {
    const Row* m = manageOf.value(q.command);
    if (!m) {
      Problem(c, QStringLiteral("no Manage row for %1").arg(q.command));
      continue;
    }
    const int status = (*m)["CommandStatus"].toInt();
    if (m->source != QLatin1String("live") && (status == 0 || status == 1)) {
      ++cleared;  // by design, like a queued Send row
      continue;
    }
    if (status != 2) Problem(c, QStringLiteral("Manage status %1 for %2").arg(status).arg(q.command));
    const int n = responses.value(q.request);
    if (n == 1)
      ++answered;
    else if (n == 0 && noDataPhones.contains(q.phone))
      ++noData;
    else
      Problem(c, QStringLiteral("%1 Response rows for request %2 (%3)").arg(n).arg(q.request, q.command));
  }
  c.counts << QStringLiteral("queued %1").arg(ledger.queries.size()) << QStringLiteral("answered %1").arg(answered)
           << QStringLiteral("no data %1").arg(noData)
           << QStringLiteral("cleared by the daily archive before their end %1").arg(cleared);
  return c;
}

CheckResult FaultsInLog(const Ledger& ledger, const Snapshot& s) {
  CheckResult c = Named(QStringLiteral("every fault left its trace in Log"));
  const QString started = core::texts::kServiceStarted.toString();
  for (const Fault& f : ledger.faults) {
    int evidence = 0;
    for (const Row& r : s.log) {
      const QDateTime at = Stamp(r);
      if (at < f.from.addSecs(-1) || at > f.to.addSecs(90)) continue;
      switch (f.kind) {
        case Fault::Unplug:
        case Fault::Silent:
          // A warning or error on that channel, or its closing.
          if (r["Port"].toInt() == f.port &&
              (r["TypeMessage"].toInt() >= 1 || r["Message"].toString().contains(QStringLiteral(" закрыт"))))
            ++evidence;
          break;
        case Fault::Kill:
          if (r["Message"].toString() == started && at >= f.to.addSecs(-1)) ++evidence;
          break;
        case Fault::TableLock:
          // Writes wait for the lock up to the busy time-out: a shorter lock
          // leaves no row by design, a longer one the core's errors.
          if (r["TypeMessage"].toInt() >= 1) ++evidence;
          break;
      }
    }
    const QString what = QStringLiteral("%1%2 %3..%4")
                             .arg(f.note, f.port ? QStringLiteral(" COM%1").arg(f.port) : QString(),
                                  f.from.time().toString(), f.to.time().toString());
    c.counts << QStringLiteral("%1: %2 Log rows%3")
                    .arg(what)
                    .arg(evidence)
                    .arg(f.kind == Fault::TableLock ? QStringLiteral(" of warnings or errors") : QString());
    if (evidence == 0 && f.kind != Fault::TableLock) Problem(c, QStringLiteral("no Log row for ") + what);
  }
  return c;
}

CheckResult Midnight(const Ledger& ledger, const Snapshot& s, int lateSeconds) {
  CheckResult c = Named(QStringLiteral("the day that ended is in its archive, and only there"));
  const QString day = ledger.firstDay.toString(QStringLiteral("yyyyMMdd"));
  if (!s.archives.contains(day)) Problem(c, QStringLiteral("no archive %1.lzh").arg(day));
  int archived = 0, lateInArchive = 0;
  for (const Row& r : s.receive) {
    const QDate d = r["DateEvent"].toDate();
    if (r.source == QLatin1String("live")) {
      if (d != ledger.lastDay) Problem(c, QStringLiteral("live row of another day: ") + Describe(r));
      continue;
    }
    const QDate archiveDay = QDate::fromString(r.source, QStringLiteral("yyyyMMdd"));
    if (d == archiveDay) {
      ++archived;
    } else if (d == archiveDay.addDays(1) && r["TimeEvent"].toTime() < QTime(0, 0).addSecs(lateSeconds)) {
      ++lateInArchive;  // written between midnight and the archive's tick
    } else {
      Problem(c, QStringLiteral("archive %1 holds a row of another day: %2").arg(r.source, Describe(r)));
    }
  }
  if (archived == 0) Problem(c, QStringLiteral("the archive %1 holds no Receive row of its day").arg(day));
  int created = 0;
  for (const Row& r : s.log)
    if (r["Message"].toString() == core::texts::kArchiveCreated && r["DateEvent"].toDate() == ledger.lastDay) ++created;
  if (created != 1) Problem(c, QStringLiteral("%1 Log rows \"%2\" on %3").arg(created).arg(core::texts::kArchiveCreated, ledger.lastDay.toString(Qt::ISODate)));
  c.counts << QStringLiteral("archives %1").arg(s.archives.join(' ')) << QStringLiteral("Receive rows archived %1").arg(archived)
           << QStringLiteral("rows of the new day's first seconds in the old archive %1").arg(lateInArchive);
  return c;
}

}  // namespace

Verdict CheckRun(const Ledger& ledger, const Snapshot& snapshot, const CheckOptions& options) {
  Verdict v;
  if (!snapshot.errors.isEmpty()) {
    CheckResult c = Named(QStringLiteral("the tables and archives can be read"));
    for (const QString& e : snapshot.errors) Problem(c, e);
    v.checks << c;
  }
  v.checks << UnitMessages(ledger, snapshot, v) << ReceiveRows(ledger, snapshot) << Commands(ledger, snapshot, v)
           << Queries(ledger, snapshot);
  if (options.faultsInLog) v.checks << FaultsInLog(ledger, snapshot);
  if (options.expectArchive) v.checks << Midnight(ledger, snapshot, options.lateArchiveSeconds);
  return v;
}

QStringList FormatVerdict(const Verdict& verdict) {
  QStringList out;
  for (const CheckResult& c : verdict.checks) {
    out << QStringLiteral("%1 %2").arg(c.ok ? QStringLiteral("[ ok ]") : QStringLiteral("[FAIL]"), c.name);
    out << QStringLiteral("         ") + c.counts.join(QStringLiteral(", "));
    for (const QString& p : c.problems) out << QStringLiteral("         ! ") + p;
  }
  out << (verdict.ok() ? QStringLiteral("all checks passed") : QStringLiteral("SOME CHECKS FAILED"));
  return out;
}

}  // namespace scenario
