#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>

namespace platform {

// Who may control a service: root (uid 0) and the owner of the machine root,
// that is the uid owning <root>/services. The socket's file mode keeps most
// others out already; this check is what decides.
bool PeerMayControl(uid_t peer, uid_t owner);

// The effective uid the peer of a connected AF_UNIX socket had when it
// connected (SO_PEERCRED); nullopt when the kernel does not say.
std::optional<uid_t> PeerUid(int socketDescriptor);

// The uid owning `path`; nullopt when it cannot be read.
std::optional<uid_t> OwnerOf(const QString& path);

}  // namespace platform
