#include "core/ftpintake/MessageFileName.h"

#include <QDate>
#include <QTime>

#include "core/tables/CodedValues.h"

namespace core {

namespace {

bool AllDigits(QStringView text) {
  for (QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

int Number(QStringView text) { return text.toInt(); }

}  // namespace

bool IsMessageFileName(const QString& name) {
  if (name.size() != kMessageFileNameLength || !name.endsWith(QLatin1String(kMessageFileExtension))) return false;
  const QStringView v(name);
  if (!AllDigits(v.mid(0, 12)) || !AllDigits(v.mid(13, 15))) return false;
  const QChar separator = name.at(12);
  if (separator.unicode() < 0x21 || separator.unicode() > 0x7e || separator == QLatin1Char('/') ||
      separator == QLatin1Char('\\'))
    return false;
  const QDate date(2000 + Number(v.mid(0, 2)), Number(v.mid(2, 2)), Number(v.mid(4, 2)));
  const QTime time(Number(v.mid(6, 2)), Number(v.mid(8, 2)), Number(v.mid(10, 2)));
  return date.isValid() && time.isValid();
}

std::optional<QString> MessageFileNameFromListing(const QString& line) {
  const QLatin1String extension(kMessageFileExtension);
  const qsizetype at = line.indexOf(extension);  // case-sensitive
  if (at < kMessageFileStemLength || at + extension.size() != line.size()) return std::nullopt;
  const qsizetype start = at - kMessageFileStemLength;
  // Only a folder may stand in front of the name.
  if (start > 0 && line.at(start - 1) != QLatin1Char('/')) return std::nullopt;
  QString name = line.mid(start);
  if (!IsMessageFileName(name)) return std::nullopt;
  return name;
}

std::optional<MessageFileInfo> ParseMessageFileName(const QString& name) {
  if (!IsMessageFileName(name)) return std::nullopt;
  // YY MM DD hh mm ss: characters 1-2, 3-4, 5-6, 7-8, 9-10, 11-12.
  MessageFileInfo info;
  const QString& v = name;
  info.imsi = name.mid(13, 15);
  info.sentText = v.mid(2, 2) + QLatin1Char('/') + v.mid(4, 2) + QLatin1String("/20") + v.mid(0, 2) +
                  QLatin1Char(' ') + v.mid(6, 2) + QLatin1Char(':') + v.mid(8, 2) + QLatin1Char(':') +
                  v.mid(10, 2);
  return info;
}

QString MessageFileOther(const MessageFileInfo& info) { return kOtherIpPrefix + info.sentText; }

}  // namespace core
