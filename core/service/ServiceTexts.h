#pragma once

#include <QStringView>

// Texts of the service's event log entries, Log rows and alarm notices. The
// panel and the desk show them as they are, so they stay word for word.
namespace core::texts {

inline constexpr QStringView kServiceName = u"QuillmarCoreService";
inline constexpr QStringView kDisplayName = u"Ядро системы QUILLMAR";
inline constexpr QStringView kApplicationTitle = u"Диспетчеризатор сообщений системы QUILLMAR";

// Start
inline constexpr QStringView kReadingRecordCounter = u"Чтение счётчика записей";
inline constexpr QStringView kStartingService = u"Запуск службы QUILLMAR";
inline constexpr QStringView kStartingSendThreadEvent = u"Запуск потока передачи сообщений";
inline constexpr QStringView kStartingSendThread = u"Запускаю поток передачи сообщений";
inline constexpr QStringView kSendThreadStarted = u"Поток обслуживания передачи сообщений запущен";
inline constexpr QStringView kSendThreadNotStarted = u"Не запущен поток передачи сообщений !!!";
inline constexpr QStringView kSendTableMissing = u"Возможно отстутствует таблица передачи...";
inline constexpr QStringView kStartingCommandThreadEvent = u"Запуск потока обслуживания команд";
inline constexpr QStringView kStartingCommandThread = u"Запускаю поток обслуживания команд";
inline constexpr QStringView kCommandThreadStarted = u"Поток обслуживания команд запущен";
inline constexpr QStringView kCommandThreadNotStarted = u"Не запущен поток обслуживания команд !!!";
inline constexpr QStringView kCommandTableMissing = u"Возможно отстутствует таблица команд...";
inline constexpr QStringView kStartingTimers = u"Запуск таймеров";
inline constexpr QStringView kServiceStarted = u"Служба запущена";
inline constexpr QStringView kStartProblems = u"Проблемы с запуском службы QUILLMAR";

// Stop, pause, continue
inline constexpr QStringView kServiceStopped = u"Служба остановлена";
inline constexpr QStringView kCloseTablesProblems = u"Проблемы с закрытием таблиц !!!";
inline constexpr QStringView kServicePaused = u"Служба приостановлена";
inline constexpr QStringView kServiceContinued = u"Служба запущена после паузы";

// Configuration
inline constexpr QStringView kRegistryReadProblems = u"Проблемы с чтением реестра !!!";
inline constexpr QStringView kRegistryDefaultsProblems = u"Проблемы с записью установок по умолчанию в реестр !!!";

// Alarm notices for the root phone
inline constexpr QStringView kNoticeSuspend = u"QUILLMAR CORE SUSPEND";
inline constexpr QStringView kNoticeRegistryProblem = u"QUILLMAR CORE REGISTRY PROBLEM !!!";

}  // namespace core::texts
