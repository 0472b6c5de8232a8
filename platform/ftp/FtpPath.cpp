#include "platform/ftp/FtpPath.h"

#include <QStringList>
#include <QUrl>

namespace platform {

bool FtpNameIsSafe(const QString& name) {
  if (name.isEmpty()) return false;
  for (const QChar c : name)
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0)) return false;
  return true;
}

namespace {

QStringList Steps(const QString& path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

// Steps of a relative path, each percent-encoded and followed by '/'.
QByteArray EncodedSteps(const QString& path) {
  QByteArray out;
  for (const QString& step : Steps(path)) out += QUrl::toPercentEncoding(step) + '/';
  return out;
}

}  // namespace

QString FtpJoinFolder(const QString& current, const QString& change) {
  const bool absolute = change.startsWith(QLatin1Char('/')) || current.startsWith(QLatin1Char('/'));
  QStringList steps = change.startsWith(QLatin1Char('/')) ? QStringList() : Steps(current);
  steps += Steps(change);
  const QString joined = steps.join(QLatin1Char('/'));
  return absolute ? QLatin1Char('/') + joined : joined;
}

QByteArray FtpServerUrl(const QString& host, quint16 port) {
  const QByteArray h = host.contains(QLatin1Char(':')) ? '[' + host.toUtf8() + ']' : host.toUtf8();
  return "ftp://" + h + ':' + QByteArray::number(port);
}

QByteArray FtpFolderUrl(const QByteArray& serverUrl, const QString& folder) {
  QByteArray url = serverUrl + '/';
  if (folder.startsWith(QLatin1Char('/'))) url += "%2F/";
  return url + EncodedSteps(folder);
}

QByteArray FtpFileUrl(const QByteArray& serverUrl, const QString& folder, const QString& name) {
  // "sub/x.txt" or "/abs/x.txt": the folder part joins the folder, as a CWD would.
  const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
  const QString inFolder = slash < 0 ? folder : FtpJoinFolder(folder, name.left(slash + 1));
  return FtpFolderUrl(serverUrl, inFolder) + QUrl::toPercentEncoding(name.mid(slash + 1));
}

}  // namespace platform
