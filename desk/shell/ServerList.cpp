#include "ServerList.h"

#include "desk/shell/DeskTexts.h"

namespace desk {

std::optional<int> ServerPort(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty() || t.size() > 5) return std::nullopt;
  for (QChar c : t)
    if (c < u'0' || c > u'9') return std::nullopt;  // no sign, no hexadecimal
  const int port = t.toInt();
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

ParsedServers ParseServers(const QString& text) {
  ParsedServers parsed;
  qsizetype at = 0;
  const qsizetype n = text.size();
  while (at < n) {
    qsizetype comma = text.indexOf(u',', at);
    const QString host = text.mid(at, comma < 0 ? -1 : comma - at).trimmed();
    at = comma < 0 ? n : comma + 1;
    QString port;
    if (comma >= 0) {
      comma = text.indexOf(u',', at);
      port = text.mid(at, comma < 0 ? -1 : comma - at);
      at = comma < 0 ? n : comma + 1;
    }
    const QString pair = port.isNull() ? host : host + u',' + port;
    if (host.isEmpty()) {
      parsed.skipped.append({pair, texts::kNoServerHost.toString()});
    } else if (const auto number = ServerPort(port)) {
      parsed.servers.append({host, *number, true});
    } else {
      parsed.skipped.append({pair, texts::kBadServerPort.arg(port)});
    }
  }
  return parsed;
}

QList<SkippedServer> LoadServerList(const QString& text, ServerBroker& broker) {
  if (text.isEmpty()) return {};
  ParsedServers parsed = ParseServers(text);
  broker.servers = std::move(parsed.servers);
  return parsed.skipped;
}

ServersText FormatServers(const QList<ServerRow>& rows) {
  QStringList pairs;
  for (int i = 0; i < rows.size(); ++i) {
    const QString host = rows[i].host.trimmed();
    if (host.isEmpty()) continue;
    if (host.contains(u',')) return {QString(), i + 1, texts::kCommaInHost.arg(host)};
    const auto port = ServerPort(rows[i].port);
    if (!port) return {QString(), i + 1, texts::kBadServerPort.arg(rows[i].port)};
    pairs << host + u',' + QString::number(*port);
  }
  return {pairs.join(u','), 0, QString()};
}

}  // namespace desk
