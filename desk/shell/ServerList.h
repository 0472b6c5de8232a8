#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace desk {

// One remote data server of the broker's list.
struct ServerEntry {
  QString host;
  int port = 0;
  bool enabled = true;
  bool operator==(const ServerEntry&) const = default;
};

// The servers the remote data connection may use, in the order of the
// Servers text; with load balancing a random one is taken, otherwise the
// first usable one.
struct ServerBroker {
  QList<ServerEntry> servers;
  bool loadBalanced = false;
};

// A pair of the Servers text that cannot be used, and why (for a status text).
struct SkippedServer {
  QString pair;    // "host,port" as written
  QString reason;
};

struct ParsedServers {
  QList<ServerEntry> servers;
  QList<SkippedServer> skipped;
};

// The Servers text: host, port, host, port ... separated by commas; a host
// runs to the next comma, a port to the next comma or the end. A pair with
// no host, or whose port is not a decimal number from 1 to 65535, is skipped.
ParsedServers ParseServers(const QString& text);

// Fills the broker from the Servers text; an empty text leaves it as it is.
// Returns the skipped pairs.
QList<SkippedServer> LoadServerList(const QString& text, ServerBroker& broker);

// A port text of the servers grid or the Servers text: decimal, 1 .. 65535.
std::optional<int> ServerPort(const QString& text);

// A row of the servers grid (host cell, port cell).
struct ServerRow {
  QString host;
  QString port;
};

// The Servers text of the grid's rows that have a host, each "host,port",
// joined by commas; or, for the first row that cannot be stored, its 1-based
// number and why.
struct ServersText {
  QString text;
  int badRow = 0;  // 0: every row is good
  QString reason;
};
ServersText FormatServers(const QList<ServerRow>& rows);

}  // namespace desk
