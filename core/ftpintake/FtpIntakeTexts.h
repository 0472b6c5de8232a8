#pragma once

#include <QString>

// Fixed texts of the FTP intake: its Log rows, its event-log entry and the
// lines of FTP.log. The desk filters on some of them, so they stay word for
// word as they are.
namespace core::ftptexts {

inline const QString kTraceLogName = QString::fromUtf8("FTP.log");

// Start of the intake.
inline const QString kEventStarting = QString::fromUtf8("Запуск потока обслуживания директории FTP данных");
inline const QString kStarting = QString::fromUtf8("Запускаю поток обслуживания директории FTP данных");
inline const QString kNoServerNotStarted = QString::fromUtf8("Поток обслуживания директории FTP сервера не запущен !!!");
inline const QString kNoServerName = QString::fromUtf8("Не указано имя FTP сервера");
inline const QString kStarted = QString::fromUtf8("Поток обслуживания директории FTP данных запущен");
inline const QString kNotStarted = QString::fromUtf8("Поток обслуживания директории FTP данных не запущен");
inline const QString kServesLocal = QString::fromUtf8("Обслуживается локальный FTP сервер");
inline const QString kServesRemote = QString::fromUtf8("Обслуживается удалённый FTP сервер");
// Each of the collected reasons ends in CR LF.
inline const QString kNoPort = QString::fromUtf8("Отсутствует номер порта FTP сервера\r\n");
inline const QString kBadPort = QString::fromUtf8("Неверный номер порта FTP сервера\r\n");
inline const QString kNoFolder = QString::fromUtf8("Отсутствует имя папки FTP сервера\r\n");
inline const QString kNoUser = QString::fromUtf8("Отсутствует имя пользователя для доступа к FTP серверу\r\n");
inline const QString kNoPassword = QString::fromUtf8("Отсутствует пароль пользователя для доступа к FTP серверу\r\n");
// libcurl has no FTP gateway ("USER user@host") login: type 1 is refused
// rather than quietly replaced by a direct connection.
inline const QString kProxyTypeUnsupported = QString::fromUtf8(
    "Соединение через FTP прокси (тип соединения 1) не поддерживается, "
    "используйте прямое соединение или SOCKS\r\n");
inline const QString kUnknownConnectionType = QString::fromUtf8("Неизвестный тип соединения с FTP сервером: %1\r\n");
inline const QString kNoSocksServer = QString::fromUtf8("Отсутствует имя SOCKS сервера\r\n");
inline const QString kBadSocksPort = QString::fromUtf8("Неверный номер порта SOCKS сервера\r\n");

// Connection.
inline const QString kConnected = QString::fromUtf8("Установлено соединение с FTP сервером ");
inline const QString kCannotConnect = QString::fromUtf8("Невозможно установить соединение с FTP сервером ");
inline const QString kFolderDetail = QString::fromUtf8("Папка ");
inline const QString kConnectionLost = QString::fromUtf8("Утеряно соединение с FTP сервером ");
inline const QString kFtpErrorTrace = QString::fromUtf8("Ошибка FTP");
inline const QString kFtpErrorRow = QString::fromUtf8("Ошибка FTP соединения...");

// Listing.
inline const QString kListing = QString::fromUtf8("Чтение списка файлов с сервера ");
inline const QString kAddedToList = QString::fromUtf8("Файл %1 добавлен в список для переноса в локальную директорию");
inline const QString kListingFailed = QString::fromUtf8("Ошибка чтения списка файлов FTP сервера");
inline const QString kErrorCode = QString::fromUtf8("Код ошибки ");

// Transfers.
inline const QString kPreparing = QString::fromUtf8("Подготовка к переносу файла ");
inline const QString kSizeKnown = QString::fromUtf8("Определён размер файла - %1 байт");
inline const QString kSizeFailed = QString::fromUtf8("Ошибка определения размера файла ");
inline const QString kTransferDone = QString::fromUtf8("Закончен перенос файла %1, идёт удаление файла");
inline const QString kResuming = QString::fromUtf8("Дополнение файла ");
inline const QString kTransferStartedTrace = QString::fromUtf8("Начат перенос файла %1 в локальную директорию");
inline const QString kTransferStartedRow = QString::fromUtf8(
    "Начат перенос файла %1 длиной %2 байт с FTP сервера в локальную директорию");

// Local processing.
inline const QString kNewMessage = QString::fromUtf8("Получено новое IP сообщение");
inline const QString kNewMessageDetail = QString::fromUtf8("FTP");
inline const QString kDeletingStored = QString::fromUtf8("Удаление принятого сообщения");
inline const QString kUnknownSender = QString::fromUtf8("Принятое сообщение удалено без занесения в базу...");
inline const QString kUnknownSenderDetail = QString::fromUtf8("Отправитель с IMSI %1 не зарегистрирован в системе...");
inline const QString kFileError = QString::fromUtf8("Ошибка обслуживания FTP файла");
inline const QString kBadFileName = QString::fromUtf8("Возможно неправильное имя файла...");
// The file stays for a later cycle.
inline const QString kUsersInactive = QString::fromUtf8("Таблица абонентов не активна, файл оставлен для повторной обработки");
inline const QString kKeptForRetry = QString::fromUtf8("Файл %1 оставлен для повторной обработки: %2");
// Removed without a Receive row: what the file was, so that nothing goes unseen.
inline const QString kFileContent = QString::fromUtf8("Файл %1, содержимое: %2");
inline const QString kNotRegularFile = QString::fromUtf8("%1 не является обычным файлом, удалён без чтения");
inline const QString kFileTooLarge = QString::fromUtf8("Файл %1 длиной %2 байт больше допустимых %3 байт, удалён");

}  // namespace core::ftptexts
