#pragma once

// The processing thread's texts for the operator.

#include <QStringView>

namespace desk::texts {

inline constexpr QStringView kLocalClosed = u"Соединение с локальной базой данных закрыто...";
inline constexpr QStringView kRemoteClosed = u"Соединение с сервером данных закрыто...";
inline constexpr QStringView kConnectingTo = u"Идёт подключение к серверу %1, ждите...";
inline constexpr QStringView kNoServers = u"Нет доступных серверов данных...";
inline constexpr QStringView kLocalConnected = u"Установлено соединение с локальной базой данных";
inline constexpr QStringView kRemoteConnected = u"Установлено соединение с сервером данных";
inline constexpr QStringView kLocalMissing = u"Отсутствует соединение с локальной базой данных";
inline constexpr QStringView kRemoteMissing = u"Отсутствует соединение с сервером данных";
inline constexpr QStringView kPasswordChanged = u"Пароль изменён в удалённой базе данных";
inline constexpr QStringView kPasswordNotChanged = u"Пароль в удалённой базе данных не изменён !!!";
inline constexpr QStringView kSendDropped = u"Команда абоненту %1 не записана в таблицу, команда отброшена !!!";
inline constexpr QStringView kCommandDropped = u"Запрос не записан в таблицу, запрос отброшен !!!";
inline constexpr QStringView kSubscriptionRefused = u"Сервер данных отказал в подписке на абонентов !!!";

}  // namespace desk::texts
