#include "tools/unit-sim/MessageFile.h"

#include <QDir>
#include <QFile>

namespace unitsim {

QString MessageFileName(const QDateTime& time, const QString& imsi) {
  return time.toString(QStringLiteral("yyMMddHHmmss")) + '_' + imsi + QStringLiteral(".SMG");
}

MessageFile MakeMessageFile(const QDateTime& time, const QString& imsi, const QString& message) {
  return {MessageFileName(time, imsi), message.toLatin1() + "\r\n"};
}

bool WriteMessageFile(const QString& directory, const MessageFile& file, QString* error) {
  QFile out(QDir(directory).filePath(file.name));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file.content) != file.content.size()) {
    if (error) *error = out.errorString();
    return false;
  }
  out.close();
  if (out.error() != QFile::NoError) {
    if (error) *error = out.errorString();
    return false;
  }
  return true;
}

}  // namespace unitsim
