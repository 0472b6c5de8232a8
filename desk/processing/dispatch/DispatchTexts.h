#pragma once

// The texts, tags and sounds of the dispatch of new rows.

#include <QStringView>

namespace desk::texts {

inline constexpr QStringView kMessageForAbonent = u"Сообщение для абонента ";
inline constexpr QStringView kBadMessageFormat = u"Нарушен формат сообщения, сообщение не обработано !!!";
inline constexpr QStringView kBadGroupHeader = u"Нарушен заголовок группы сообщения, группа не обработана !!!";
inline constexpr QStringView kUnknownClass = u"Получено сообщение неизвестного класса";
inline constexpr QStringView kLocalAnswer = u"Получен ответ на запрос в локальную базу";
inline constexpr QStringView kRemoteAnswer = u"Получен ответ на запрос в удалённую базу";
inline constexpr QStringView kNewAlarm = u"Получено новое ALARM сообщение";
inline constexpr QStringView kNewDevparam = u"Получено новое DEVPARAM сообщение";
inline constexpr QStringView kNewCommand = u"Получено новое COMMAND сообщение";
inline constexpr QStringView kNewInfo = u"Получено новое информационное сообщение";
inline constexpr QStringView kNewGps = u"Получено новое GPS сообщение, количество полученных координат - ";
inline constexpr QStringView kUnitIpAddress = u"IP адрес абонента ";
inline constexpr QStringView kVehicleStopped = u"VEHICLE STOPPED";
inline constexpr QStringView kBroadcast = u"BROADCAST";

inline constexpr QStringView kAlarmTag = u"ALARM MESSAGE : ";
inline constexpr QStringView kDevparamTag = u"DEVPARAM MESSAGE : ";
inline constexpr QStringView kCommandTag = u"COMMAND MESSAGE : ";
inline constexpr QStringView kInfoTag = u"INFO MESSAGE : ";
inline constexpr QStringView kGpsTag = u"GPS MESSAGE : ";
// A group of a class no unit sends: its number in the tag.
inline constexpr QStringView kUnknownTag = u"CLASS %1 MESSAGE : ";

inline constexpr QStringView kLogSound = u"v_cannel_log.wav";
inline constexpr QStringView kReceiveSound = u"v_cannel_receive.wav";
inline constexpr QStringView kSendSound = u"v_cannel_send.wav";
inline constexpr QStringView kManageSound = u"v_cannel_command.wav";
inline constexpr QStringView kResponseSound = u"v_cannel_response.wav";

}  // namespace desk::texts
