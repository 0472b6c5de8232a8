#pragma once

#include <QStringView>

// Texts of the daily archive's Log rows, event log entries and alarm notice.
// The panel and the desk show the Log rows as they are, so they stay word for
// word.
namespace core::texts {

inline constexpr QStringView kStoppingSocketServer = u"Остановка сервиса BORLAND...";
inline constexpr QStringView kStartingSocketServer = u"Запуск сервиса BORLAND...";
inline constexpr QStringView kSocketServerStartError = u"Ошибка запуска сервиса BORLAND...";
inline constexpr QStringView kArchiveCreated = u"Создан суточный архив базы данных";
inline constexpr QStringView kOnlyTablesCleared = u"Выполнена только очистка таблиц";
inline constexpr QStringView kOnlyTablesClearedDetail =
    u"К таблицам имеются подключенные пользователи, возможно запущена панель управления службой...";
inline constexpr QStringView kNoDatabaseFiles = u"Невозможно найти файлы базы !!!";

// A daily archive that could not be written (its detail says why); no row
// was deleted.
inline constexpr QStringView kArchiveFailed = u"Ошибка создания суточного архива базы данных !!!";
inline constexpr QStringView kNoticeArchiveError = u"QUILLMAR CORE ARCHIVE ERROR";

// The outside service stopped around the archive.
inline constexpr QStringView kSocketServerName = u"SocketServer";

}  // namespace core::texts
