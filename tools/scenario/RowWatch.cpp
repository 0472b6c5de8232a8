#include "tools/scenario/RowWatch.h"

#include <QDateTime>

#include <algorithm>

#include "core/tables/CodedValues.h"

namespace scenario {

namespace {

constexpr int kGistChars = 72;  // of a message or a Log text on one line

int HighestNmbr(const QList<Row>& rows) {
  int highest = 0;
  for (const Row& r : rows) highest = std::max(highest, r["Nmbr"].toInt());
  return highest;
}

// On one line and cut short: texts of units and of the Log hold CR LF.
QString Gist(QString text) {
  text.replace(QLatin1String("\r\n"), QLatin1String(" "));
  text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  text = text.trimmed();
  if (text.size() > kGistChars) text = text.left(kGistChars - 1) + QChar(0x2026);
  return text;
}

// COMn for a channel; FTP for a Receive row that came as a file; "-" for
// the service itself or no channel.
QString PortText(const Row& r, bool ftpAtZero) {
  const QVariant value = r["Port"];
  const int port = value.toInt();
  if (port >= 1 && port < core::kNoChannelPort) return QStringLiteral("COM%1").arg(port);
  if (ftpAtZero && !value.isNull() && port == core::kFtpPort) return QStringLiteral("FTP");
  return QStringLiteral("-");
}

QString Line(const Row& r, const char* table, const QString& port, const QString& rest) {
  const QTime time = r["TimeEvent"].toTime();
  return QStringLiteral("%1 %2 %3 %4")
      .arg(time.isValid() ? time.toString(QStringLiteral("HH:mm:ss")) : QStringLiteral("--:--:--"))
      .arg(QLatin1String(table), -7)
      .arg(port, -4)
      .arg(rest);
}

QString StatusName(int status) {
  const QString name = core::CodeName(core::SendStatuses(), status);
  return name.isEmpty() ? QString::number(status) : name;
}

QString Phone(const Row& r) {
  const QString phone = r["Phone"].toString().trimmed();
  return phone == QLatin1String(core::kNoPhone) ? QString() : phone;
}

}  // namespace

void RowWatch::Begin(const Snapshot& tables) {
  *this = RowWatch();
  receive_.first = HighestNmbr(tables.receive);
  log_.first = HighestNmbr(tables.log);
  send_.first = HighestNmbr(tables.send);
  for (const Row& r : tables.send) sendStatus_.insert(r["Nmbr"].toInt(), r["SendStatus"].toInt());
}

bool RowWatch::IsNew(Mark& mark, int nmbr) {
  if (nmbr <= mark.first || mark.shown.contains(nmbr)) return false;
  mark.shown.insert(nmbr);
  return true;
}

QStringList RowWatch::Look(const Snapshot& tables) {
  // Each line with its row's moment: the tables interleave in time, in the
  // order above where the moments are the same.
  QList<std::pair<QDateTime, QString>> timed;
  auto add = [&timed](const Row& r, const QString& line) {
    timed.append({QDateTime(r["DateEvent"].toDate(), r["TimeEvent"].toTime()), line});
  };
  for (const Row& r : tables.receive) {
    if (!IsNew(receive_, r["Nmbr"].toInt())) continue;
    QString cls = core::CodeName(core::MessageClasses(), r["ClassMessage"].toInt());
    if (cls.isEmpty()) cls = r["ClassMessage"].toString();
    QStringList parts{Phone(r), cls, Gist(r["Message"].toString())};
    parts.removeAll(QString());
    add(r, Line(r, "Receive", PortText(r, true), parts.join(QLatin1Char(' '))));
  }
  for (const Row& r : tables.send) {
    const int nmbr = r["Nmbr"].toInt();
    const int status = r["SendStatus"].toInt();
    const QString head = (Phone(r).isEmpty() ? QString() : Phone(r) + ' ') + QStringLiteral("#%1 ").arg(nmbr);
    if (IsNew(send_, nmbr)) {
      sendStatus_.insert(nmbr, status);
      add(r, Line(r, "Send", PortText(r, false), head + StatusName(status) + ": " + Gist(r["Message"].toString())));
      continue;
    }
    const auto known = sendStatus_.constFind(nmbr);
    if (known == sendStatus_.cend()) {
      // Older than the run, and not read at its beginning: only its changes from now on.
      sendStatus_.insert(nmbr, status);
      continue;
    }
    if (*known == status) continue;
    QString change = head + StatusName(*known) + " -> " + StatusName(status);
    const QString detail = Gist(r["Other"].toString());
    if (!detail.isEmpty()) change += ": " + detail;
    sendStatus_[nmbr] = status;
    add(r, Line(r, "Send", PortText(r, false), change));
  }
  for (const Row& r : tables.log) {
    if (!IsNew(log_, r["Nmbr"].toInt())) continue;
    QStringList parts;
    const int type = r["TypeMessage"].toInt();
    if (type != core::tmInformation) parts << core::CodeName(core::TypeMessages(), type);
    parts << Phone(r) << Gist(r["Message"].toString());
    parts.removeAll(QString());
    QString text = parts.join(QLatin1Char(' '));
    if (const QString other = Gist(r["Other"].toString()); !other.isEmpty()) text += ": " + other;
    add(r, Line(r, "Log", PortText(r, false), Gist(text)));
  }
  std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QStringList lines;
  for (const auto& [at, line] : timed) lines << line;
  return lines;
}

}  // namespace scenario
