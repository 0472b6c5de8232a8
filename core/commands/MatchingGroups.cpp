#include "core/commands/MatchingGroups.h"

#include "core/commands/QueryRequest.h"
#include "core/tables/CodedValues.h"
#include "core/text/MessageTexts.h"
#include "core/text/UnitMessage.h"

namespace core::commands {

std::optional<QDate> GpsBlockDate(QStringView payload, bool* digits) {
  if (digits) *digits = false;
  if (payload.size() < 6) return std::nullopt;
  for (qsizetype i = 0; i < 6; ++i)
    if (payload[i] < u'0' || payload[i] > u'9') return std::nullopt;
  if (digits) *digits = true;
  const int day = payload.mid(0, 2).toInt();
  const int month = payload.mid(2, 2).toInt();
  const int year = 2000 + payload.mid(4, 2).toInt();
  const QDate d(year, month, day);
  if (!d.isValid()) return std::nullopt;
  return d;
}

void AppendMatchingGroups(QString& answer, QStringView message, const GroupFilter& filter, const QDate& day,
                          const MessageLogSink& log) {
  const QStringList frames = SplitFrames(message, [&](int type, const QString& text) {
    if (log) log(type, text);
  });
  if (frames.size() < 4) {
    // Also after SplitFrames refused a flood of frames with its own row.
    if (log) log(kMessageErrorLogType, kMessageFormatErrorText.toString());
    return;
  }
  // A last group of fewer than four frames is not a group.
  for (qsizetype g = 0; g + 3 < frames.size(); g += 4) {
    const auto number = core::DecimalValue(frames[g]);
    const auto cls = core::DecimalValue(frames[g + 1]);
    const auto type = core::DecimalValue(frames[g + 2]);
    if (!number || !cls || !type) return;
    const quint8 n = quint8(*number & 0xFF), c = quint8(*cls & 0xFF), t = quint8(*type & 0xFF);
    const QString& payload = frames[g + 3];
    if (c > mcGps) continue;
    if (c == mcGps) {
      bool digits = false;
      const auto date = GpsBlockDate(payload, &digits);
      if (!digits) return;
      if (filter.OnlyThisDate && date != day) continue;
    }
    if (filter.OnlyThisClass && c != filter.Class) continue;
    answer += QLatin1Char('#') + QString::number(n) + QLatin1String("#0") + QString::number(c) +
              QLatin1String("#0") + QString::number(t) + QLatin1Char('#') + payload;
  }
}

}  // namespace core::commands
