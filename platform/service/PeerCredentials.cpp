#include "PeerCredentials.h"

#include <QFile>

#include <sys/socket.h>
#include <sys/stat.h>

namespace platform {

bool PeerMayControl(uid_t peer, uid_t owner) { return peer == 0 || peer == owner; }

std::optional<uid_t> PeerUid(int socketDescriptor) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
      length != sizeof credentials)
    return std::nullopt;
  return credentials.uid;
}

std::optional<uid_t> OwnerOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  return info.st_uid;
}

}  // namespace platform
