#pragma once

#include <QStringView>

// The service command language and the texts of the Log rows the command
// queue writes. The panel and the desk write the commands and show the rows
// as they are, so both stay word for word.
namespace core::commands {

// "COMMAND: " + verb + ["," parameter ...]
inline constexpr QStringView kRestartPort = u"RESTART_PORT";
inline constexpr QStringView kStopService = u"STOP_SERVICE";
inline constexpr QStringView kRestartService = u"RESTART_SERVICE";
inline constexpr QStringView kTableLock = u"TABLE_LOCK";
inline constexpr QStringView kTableUnlock = u"TABLE_UNLOCK";
inline constexpr QStringView kQuery = u"QUERY";

// Every verb: type 0 with the verb as detail; QUERY has its own text.
inline constexpr QStringView kCommandReceived = u"Получена команда управления";
inline constexpr QStringView kQueryReceived = u"Получен запрос";

// The query.
inline constexpr QStringView kWrongQueryType = u"Неправильный тип запроса";
inline constexpr QStringView kWrongQueryParameter = u"Неправильный параметр запроса !!!";
inline constexpr QStringView kWrongQueryParameterDetail =
    u"Один или несколько параметров запроса имеют неправильный формат, запрос не обслужен...";
inline constexpr QStringView kAbonent = u"Абонент ";
inline constexpr QStringView kNotInUsers = u" отсутствует в базе пользователей";
inline constexpr QStringView kBarredByOperator = u" запрещён к обслуживанию оператором системы";
inline constexpr QStringView kQueryNotServed = u"Запрос не обслужен...";
inline constexpr QStringView kResponseStored = u"Ответ на запрос сохранён в таблице запросов";
inline constexpr QStringView kQueryHasNoData = u"Запрос не имеет данных";

// Rows of this service's own: what the queue refuses or passes over instead
// of blocking on it.
inline constexpr QStringView kUnknownCommand = u"Неизвестная команда управления, команда не выполнена";
inline constexpr QStringView kWrongPortNumber = u"Неправильный номер порта в команде управления";
inline constexpr QStringView kStaleStopService =
    u"Команда остановки службы поставлена в очередь до запуска службы и не выполнена";
inline constexpr QStringView kTablesNotLocked = u"Не удалось заблокировать таблицы";
inline constexpr QStringView kTablesNotUnlocked = u"Не удалось разблокировать таблицы";
inline constexpr QStringView kCommandFailed = u"Ошибка выполнения команды управления !!!";
inline constexpr QStringView kArchiveSkipped = u"Архив пропущен при обработке запроса: ";
inline constexpr QStringView kArchiveNameSkipped = u"Файл с именем не по форме архива пропущен при обработке запроса: ";

}  // namespace core::commands
