#pragma once

#include <QString>

namespace platform {

// The event log is syslog (facility daemon). Types map to priorities:
// Error -> LOG_ERR, Warning -> LOG_WARNING, Information -> LOG_INFO.
enum class EventType { Error, Warning, Information };

// Opens the log under `ident` (the service name, kept alive here). With
// echoToStderr every message is also written to stderr, as a program run from
// a terminal wants.
void OpenEventLog(const QString& ident, bool echoToStderr);
void CloseEventLog();

// Writes one message; any thread. Without OpenEventLog the program's name is
// the ident.
void WriteEventLog(const QString& text, EventType type = EventType::Information);

}  // namespace platform
