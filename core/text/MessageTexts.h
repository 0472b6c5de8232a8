#pragma once

#include <QStringView>

// Fixed texts of the Log rows and text logs that the writers and the unit
// message parser produce. The desk and the panel filter on some of them, so
// they stay word for word as they are.
namespace core {

// TypeMessage of the Log rows written for a message that could not be read.
inline constexpr int kMessageErrorLogType = 2;

// SplitFrames could not split a message (it has too many frames).
inline constexpr QStringView kFrameSplitErrorText = u"Ошибка выделения фреймов принятого сообщения !!!";
// SplitFields could not split a payload (it has too many fields).
inline constexpr QStringView kFieldSplitErrorText = u"Ошибка принятого сообщения !!!";
// A message with fewer than four frames (no whole group) is not stored.
inline constexpr QStringView kMessageFormatErrorText =
    u"Нарушен формат сообщения, сообщение не обработано !!!";

// The Receive table is not open: Message and Other of the Log row written instead.
inline constexpr QStringView kReceiveTableInactiveText = u"Таблица принятых сообщений не активна";
inline constexpr QStringView kReceiveTableInactiveDetail = u"Возможно отсутствует в директории базы данных...";

// The Log table is not open: the one line written to the error log instead.
inline constexpr QStringView kLogTableInactiveText =
    u"Таблица системных сообщений не активна, возможно отсутствует в директории базы данных...";
inline constexpr QStringView kCoreErrorLogName = u"core_error.log";

}  // namespace core
