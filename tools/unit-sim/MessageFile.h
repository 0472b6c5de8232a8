#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Message files of the FTP intake: a unit uploads each message as a file
// named YYMMDDhhmmss + "_" + IMSI + ".SMG" that holds the message and CR LF.
namespace unitsim {

struct MessageFile {
  QString name;
  QByteArray content;
};

// YYMMDDhhmmss of `time` as it is given (no zone conversion) + "_" + IMSI +
// ".SMG"; 28 characters before the extension for a 15-digit IMSI.
QString MessageFileName(const QDateTime& time, const QString& imsi);
MessageFile MakeMessageFile(const QDateTime& time, const QString& imsi, const QString& message);
// Writes the file into `directory` (which must exist); false and `error` on
// failure.
bool WriteMessageFile(const QString& directory, const MessageFile& file, QString* error = nullptr);

}  // namespace unitsim
