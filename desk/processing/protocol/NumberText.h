#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace protocol {

// A number as the units write it: ASCII digits only, no sign, at most 18 of
// them (leading zeros allowed). Nothing for anything else, the empty text
// included.
std::optional<qint64> ParseNumber(QStringView text);

// "<group>, поле <n>: не число \"<text>\"" (the text cut to 32 characters).
QString NotNumberError(const QString& group, int position, QStringView text);

}  // namespace protocol
