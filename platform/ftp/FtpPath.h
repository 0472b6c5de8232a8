#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Remote names and folders are passed on as given, but a CR, LF or NUL in
// one would end the command line and let the rest run as a command of its
// own ("a\r\nDELE b"), so such names, and empty ones, are refused.
bool FtpNameIsSafe(const QString& name);

// The folder after changing from `current` to `change`: a change that starts
// with '/' is absolute, any other is relative to `current` ("" is the login
// folder). Empty steps and a trailing '/' are dropped.
QString FtpJoinFolder(const QString& current, const QString& change);

// "ftp://host:port" (an IPv6 host in brackets), no trailing '/'.
QByteArray FtpServerUrl(const QString& host, quint16 port);

// URL of `folder` on the server, ending in '/'. Each step is percent-encoded
// (so spaces and '#', '%', '?' are plain characters of the name); an absolute
// folder starts with "%2F", which the URL form needs for "from the root".
QByteArray FtpFolderUrl(const QByteArray& serverUrl, const QString& folder);

// URL of the file `name` inside `folder`.
QByteArray FtpFileUrl(const QByteArray& serverUrl, const QString& folder, const QString& name);

}  // namespace platform
