#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The text logs in the LOG directory: core_error.log, FTP.log and the
// per-channel trace logs.
namespace core {

// <binDir>/LOG, where the text logs live.
QString LogDirPath(const QString& binDir);

// The line AppendLogFile writes for `text` at `instant`:
// "MM/dd/yyyy HH:mm:ss <text>\r\n", in UTF-8.
QByteArray LogLine(const QDateTime& instant, const QString& text);

// Appends one line, stamped from the process-wide clock, to <logDir>/<fileName>.
// The file (and the directory) is created when missing; an empty text only
// does that and writes nothing. Lines from several threads, or from several
// processes, never interleave: each is one write to a file opened for
// appending. False when the file cannot be created or written.
bool AppendLogFile(const QString& logDir, const QString& fileName, const QString& text);

}  // namespace core
