#pragma once

// The texts and label colours of the abonents' tracks.

#include <QStringView>

#include <cstdint>

namespace desk::texts {

inline constexpr QStringView kNoAbonentPoints = u"На карте отсутствуют координаты для пользователя !!!";
// "Остановка 12/05/07 14:30:00 | ", to the left of the point.
inline constexpr QStringView kStopLabelHead = u"Остановка ";
inline constexpr QStringView kStopLabelTail = u" | ";
// The map's colour encoding, red in the low byte.
inline constexpr std::uint32_t kStopLabelColor = 0x800080;  // purple, RGB(128, 0, 128)
inline constexpr std::uint32_t kTimeLabelColor = 0x800000;  // dark blue, RGB(0, 0, 128)

}  // namespace desk::texts
