#pragma once

// The desk shell's texts for the operator.

#include <QStringView>

namespace desk::texts {

inline constexpr QStringView kApplicationTitle = u"Интерфейс пользователя системы \"QUILLMAR - 4\"";
inline constexpr QStringView kMainCaption = u"Интерфейс пользователя QUILLMAR - 4";
inline constexpr QStringView kTrayHint = u"Интерфейс пользователя";
inline constexpr QStringView kAlreadyRunning = u"Интерфейс пользователя уже запущен !!!";

// Service control.
inline constexpr QStringView kServiceNotInstalled = u"Сервис присутствует, но не установлен в системе";
inline constexpr QStringView kStartServiceQuestion = u"Запустить ядро системы ?";
inline constexpr QStringView kServiceStoppedCaption = u"Ядро системы остановлено !!!";
inline constexpr QStringView kCheckModem = u"Проверьте, подключен ли модем !!!";
inline constexpr QStringView kStopServiceQuestion = u"Остановить ядро системы ?";
inline constexpr QStringView kServiceRunningCaption = u"Ядро системы работает";
inline constexpr QStringView kServiceStartFailed = u"Не удалось запустить ядро системы: %1 !!!";
inline constexpr QStringView kServiceStopFailed = u"Не удалось остановить ядро системы: %1 !!!";

// Configuration.
inline constexpr QStringView kDefaultsWritten =
    u"В связи с изменениями все настройки установлены по умолчанию, произведите настройку системы !!!";
inline constexpr QStringView kDefaultsWriteFailed = u"Проблемы с записью установок по умолчанию в реестр !!!";
inline constexpr QStringView kSettingsWriteFailed = u"Проблемы с записью установок в реестр !!!";
inline constexpr QStringView kSettingsUnreadable =
    u"Не удаётся прочитать настройки из реестра (%1), программа будет закрыта !!!";
inline constexpr QStringView kServerPairSkipped = u"Сервер доступа \"%1\" пропущен: %2 !!!";
inline constexpr QStringView kServerRowRefused =
    u"Список серверов доступа не сохранён: строка %1, %2 !!!";
inline constexpr QStringView kBadServerPort = u"порт \"%1\" не число от 1 до 65535";
inline constexpr QStringView kNoServerHost = u"не указан адрес сервера";
inline constexpr QStringView kCommaInHost = u"адрес \"%1\" содержит запятую";
inline constexpr QStringView kDirectoryFailed = u"Не могу создать каталог %1 !!!";
inline constexpr QStringView kUsersTableFailed = u"Не могу создать таблицу абонентов: %1 !!!";
inline constexpr QStringView kStartFailed = u"Интерфейс пользователя не может быть запущен: %1 !!!";
inline constexpr QStringView kPortKeyUnreadable = u"Настройки порта в реестре неверны (%1), показаны настройки по умолчанию !!!";
inline constexpr QStringView kPortKeyWriteFailed = u"Проблемы с записью настроек порта в реестр: %1 !!!";
inline constexpr QStringView kBadPortName = u"Неверное имя порта \"%1\": нужен COM1 … COM255 !!!";

// Remote data.
inline constexpr QStringView kDataConnectionLost =
    u"Соединение с сервером данных утеряно, восстанавливаю соединение...";

}  // namespace desk::texts
