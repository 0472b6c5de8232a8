#include "core/ftpintake/FtpIntake.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <exception>

#include "core/config/CoreSettings.h"
#include "core/ftpintake/FtpIntakeHost.h"
#include "core/ftpintake/FtpIntakeTexts.h"
#include "core/ftpintake/MessageFileName.h"
#include "core/tables/CodedValues.h"

namespace core {

namespace ft = ftptexts;
using platform::FtpResult;

namespace {

// The server name that means "the files arrive in FTP_Dir by themselves".
// Compared exactly: "Localhost" is a remote server like any other.
constexpr QLatin1String kLocalServer("localhost");

constexpr int kDirect = 0, kFtpProxy = 1, kSocks4 = 2, kSocks4a = 3, kSocks5 = 4;

std::optional<quint16> PortNumber(const QString& text) {
  bool ok = false;
  const uint port = text.trimmed().toUInt(&ok);
  if (!ok || port == 0 || port > 65535) return std::nullopt;
  return static_cast<quint16>(port);
}

}  // namespace

FtpIntake::FtpIntake(FtpIntakeHost& host, const FtpIntakeIntervals& intervals, QObject* parent)
    : QObject(parent), host_(host), intervals_(intervals), dataFiles_(host) {
  ConnectToFTP.setInterval(intervals_.connect);
  GetFTPFile.setInterval(intervals_.getFile);
  GetFTPFile.setSingleShot(true);
  cycle_.setSingleShot(true);
  connect(&ConnectToFTP, &QTimer::timeout, this, [this] { ConnectToFTPTimer(); });
  connect(&GetFTPFile, &QTimer::timeout, this, [this] { GetFTPFileTimer(); });
  connect(&cycle_, &QTimer::timeout, this, [this] { OnCycleTimer(); });
  connect(&FtpClient, &platform::FtpClient::listingLine, this, [this](const QString& line) { FtpClientDisplayFile(line); });
  connect(&FtpClient, &platform::FtpClient::requestDone, this, [this](const FtpResult& r) { OnRequestDone(r); });
  connect(&FtpClient, &platform::FtpClient::sessionClosed, this, [this] { FtpClientSessionClosed(); });
  connect(&FtpClient, &platform::FtpClient::error, this, [this](const QString& text) { FtpClientError(text); });
}

FtpIntake::~FtpIntake() { Stop(); }

QString FtpIntake::LocalPath(const QString& dir, const QString& name) { return dir + QLatin1Char('/') + name; }
QString FtpIntake::PartPath(const QString& dir, const QString& name) {
  return LocalPath(dir, name) + QLatin1String(".part");
}
QString FtpIntake::TakenPath(const QString& dir, const QString& name) {
  return LocalPath(dir, name) + QLatin1String(".taken");
}

QString FtpIntake::Dir() const { return host_.Setting().FTP_Dir; }
QString FtpIntake::Server() const { return host_.Setting().FTP_server_name; }

// ---- start and stop -----------------------------------------------------------

QString FtpIntake::MissingSettings() const {
  const CoreSetting& s = host_.Setting();
  QString missing;
  if (s.FTP_server_port.isEmpty())
    missing += ft::kNoPort;
  else if (!PortNumber(s.FTP_server_port))
    missing += ft::kBadPort;
  if (s.FTP_folder.isEmpty()) missing += ft::kNoFolder;
  if (s.FTP_user_name.isEmpty()) missing += ft::kNoUser;
  if (s.FTP_password.isEmpty()) missing += ft::kNoPassword;
  switch (s.FTP_connection_type) {
    case kDirect: break;
    case kFtpProxy: missing += ft::kProxyTypeUnsupported; break;
    case kSocks4:
    case kSocks4a:
    case kSocks5:
      if (s.FTP_socks_server.isEmpty()) missing += ft::kNoSocksServer;
      if (!PortNumber(s.FTP_socks_proxy_port)) missing += ft::kBadSocksPort;
      break;
    default: missing += ft::kUnknownConnectionType.arg(s.FTP_connection_type); break;
  }
  return missing;
}

void FtpIntake::Start() {
  if (mode_ != Mode::Off) return;
  host_.EventLog(ft::kEventStarting);
  Log(tmInformation, ft::kStarting, QString());
  const CoreSetting& s = host_.Setting();
  if (s.FTP_server_name.isEmpty()) {
    Log(tmError, ft::kNoServerNotStarted, ft::kNoServerName);
    return;
  }
  FFtpFileList.clear();
  if (s.FTP_server_name == kLocalServer) {
    mode_ = Mode::Local;
    phase_ = Phase::List;
    cycle_.start(intervals_.firstCycle);
    Log(tmInformation, ft::kStarted, ft::kServesLocal);
    return;
  }
  const QString missing = MissingSettings();
  if (!missing.isEmpty()) {
    Log(tmInformation, ft::kNotStarted, missing);
    return;
  }
  mode_ = Mode::Remote;
  ConnectToFTP.start();
  phase_ = Phase::List;
  cycle_.start(intervals_.firstCycle);
  Log(tmInformation, ft::kStarted, ft::kServesRemote);
}

void FtpIntake::Stop() {
  ConnectToFTP.stop();
  GetFTPFile.stop();
  cycle_.stop();
  AbortTransfers();
  // Answers still to come concern a session that is over.
  continuations_.clear();
  // A connect under way is followed by the QUIT, in the client's order.
  if (FtpClient.isConnected() || connecting_) FtpClient.quit();
  online_ = false;
  connecting_ = false;
  listing_ = false;
  mode_ = Mode::Off;
}

// ---- the cycle ------------------------------------------------------------------

// List, wait, process the local files, wait; while transfers of the last
// listing run, only the wait. A step that fails skips the rest of its cycle.
void FtpIntake::OnCycleTimer() {
  if (mode_ == Mode::Off) return;
  try {
    if (phase_ == Phase::List) {
      if (FFtpBusy) {
        cycle_.start(intervals_.cycleWait);
        return;
      }
      RequestFileList();
      phase_ = Phase::Process;
      cycle_.start(intervals_.listToProcess);
      return;
    }
    phase_ = Phase::List;
    cycle_.start(intervals_.cycleWait);
    ProcessDataFiles();
  } catch (const std::exception& e) {
    phase_ = Phase::List;
    cycle_.start(intervals_.cycleWait);
    host_.EventLog(QString::fromUtf8(e.what()));
  }
}

// ---- connection -----------------------------------------------------------------

platform::FtpSettings FtpIntake::ClientSettings() const {
  const CoreSetting& s = host_.Setting();
  platform::FtpSettings out;
  out.host = s.FTP_server_name;
  out.port = PortNumber(s.FTP_server_port).value_or(0);
  out.user = s.FTP_user_name;
  out.password = s.FTP_password;
  out.timeout = intervals_.clientTimeout;
  out.dataMode = directDataMode_;
  switch (s.FTP_connection_type) {
    case kSocks4: out.connectionType = platform::FtpConnectionType::Socks4; break;
    case kSocks4a: out.connectionType = platform::FtpConnectionType::Socks4a; break;
    case kSocks5: out.connectionType = platform::FtpConnectionType::Socks5; break;
    case kFtpProxy: out.connectionType = platform::FtpConnectionType::FtpProxy; break;  // refused by the client
    default: out.connectionType = platform::FtpConnectionType::Direct; break;
  }
  if (out.connectionType != platform::FtpConnectionType::Direct) {
    out.dataMode = platform::FtpDataMode::Passive;
    out.proxyHost = s.FTP_socks_server;
    out.proxyPort = PortNumber(s.FTP_socks_proxy_port).value_or(0);
    out.proxyUser = s.FTP_socks_user;
    out.proxyPassword = s.FTP_socks_password;
  }
  return out;
}

void FtpIntake::ConnectToFTPTimer() {
  if (mode_ != Mode::Remote || online_ || connecting_) return;
  ConnectFtpServer();
}

// Connected means logged in and in FTP_folder: a refused login is no
// connection, and neither is a folder that cannot be entered (the intake
// must not list or delete in whatever folder the login left it).
void FtpIntake::ConnectFtpServer() {
  connecting_ = true;
  FtpClient.setSettings(ClientSettings());
  Expect(FtpClient.connectToServer(), [this](const FtpResult& opened) {
    if (!opened.ok()) {
      connecting_ = false;
      ReportConnect(false, opened.text);
      return;
    }
    Expect(FtpClient.changeDir(host_.Setting().FTP_folder), [this](const FtpResult& cwd) {
      connecting_ = false;
      if (cwd.ok() && FtpClient.isConnected()) {
        online_ = true;
        ReportConnect(true, QString());
        return;
      }
      if (FtpClient.isConnected()) FtpClient.quit();
      ReportConnect(false, cwd.text);
    });
  });
}

void FtpIntake::ReportConnect(bool connected, const QString& reason) {
  const QString text = (connected ? ft::kConnected : ft::kCannotConnect) + Server();
  Trace(text);
  if (!connected && !reason.isEmpty()) Trace(reason);
  Log(tmInformation, text, ft::kFolderDetail + host_.Setting().FTP_folder);
}

void FtpIntake::FtpClientSessionClosed() {
  const bool wasOnline = online_;
  online_ = false;
  listing_ = false;
  if (!wasOnline && !connecting_) return;  // a session this intake no longer counts on
  const QString text = ft::kConnectionLost + Server();
  Trace(text);
  Log(tmWarning, text, QString());
  GetFTPFile.stop();
  FFtpFileList.clear();
  AbortTransfers();
}

void FtpIntake::FtpClientError(const QString& text) {
  Trace(ft::kFtpErrorTrace);
  Trace(text);
  Log(tmError, ft::kFtpErrorRow, QString());
  GetFTPFile.stop();
  FFtpFileList.clear();
  AbortTransfers();
}

void FtpIntake::Expect(platform::FtpClient::RequestId id, Continuation next) {
  continuations_[id] = std::move(next);
}

void FtpIntake::OnRequestDone(const FtpResult& result) {
  const auto it = continuations_.find(result.id);
  if (it == continuations_.end()) return;
  Continuation next = std::move(it->second);
  continuations_.erase(it);
  try {
    next(result);
  } catch (const std::exception& e) {
    // An engine error of a Log row: nothing above a signal could catch it.
    host_.EventLog(QString::fromUtf8(e.what()));
  }
}

// ---- listing --------------------------------------------------------------------

void FtpIntake::RequestFileList() {
  if (mode_ != Mode::Remote || !online_ || listing_ || host_.ArchiveBusy()) return;
  Trace(ft::kListing + Server());
  FFtpFileList.clear();
  listing_ = true;
  Expect(FtpClient.listNames(), [this](const FtpResult& r) {
    listing_ = false;
    FtpClientRequestDone(r);
  });
}

void FtpIntake::FtpClientDisplayFile(const QString& line) {
  Trace(line);
  const std::optional<QString> name = MessageFileNameFromListing(line);
  if (!name || FFtpFileList.contains(*name)) return;
  FFtpFileList << *name;
  if (host_.Setting().FTP_trace && !QFileInfo::exists(LocalPath(Dir(), *name)) &&
      !QFileInfo::exists(PartPath(Dir(), *name)))
    Trace(ft::kAddedToList.arg(*name));
}

void FtpIntake::FtpClientRequestDone(const FtpResult& result) {
  if (!result.ok()) {
    // The server's reply code, or (no reply at all) the client's own code.
    const int code = result.replyCode > 0 ? result.replyCode : static_cast<int>(result.error);
    Log(tmError, ft::kListingFailed, ft::kErrorCode + QString::number(code & 0xFFFF));
    return;
  }
  if (!online_) return;
  ForgetTakenMarkers(result.names);
  if (!FFtpFileList.isEmpty()) GetFTPFile.start();
}

// A marker whose name the server no longer lists has done its work.
void FtpIntake::ForgetTakenMarkers(const QStringList& listed) {
  QSet<QString> names;
  for (const QString& line : listed)
    if (const auto name = MessageFileNameFromListing(line)) names.insert(*name);
  const QLatin1String suffix(".taken");
  QDir dir(Dir());
  for (const QString& marker :
       dir.entryList({QLatin1String("*") + QLatin1String(kMessageFileExtension) + suffix},
                     QDir::Files | QDir::Hidden | QDir::CaseSensitive)) {
    const QString name = marker.chopped(suffix.size());
    if (!names.contains(name)) QFile::remove(dir.filePath(marker));
  }
}

// ---- logs -----------------------------------------------------------------------

// Neither password ever reaches a log, whatever text carries it.
QString FtpIntake::Redact(QString text) const {
  const CoreSetting& s = host_.Setting();
  for (const QString& secret : {s.FTP_password, s.FTP_socks_password})
    if (!secret.isEmpty()) text.replace(secret, QStringLiteral("****"));
  return text;
}

void FtpIntake::Trace(const QString& text) {
  if (!host_.Setting().FTP_trace || text.isEmpty()) return;
  host_.AppendLogFile(ft::kTraceLogName, Redact(text));
}

// A Log row that cannot be written (an engine error) goes to the event log:
// the intake runs from timers and client signals, where nobody above could
// catch it.
void FtpIntake::Log(int type, const QString& message, const QString& detail) {
  try {
    host_.WriteLogMessage(type, Redact(message), Redact(detail));
  } catch (const std::exception& e) {
    host_.EventLog(Redact(message) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
  }
}

}  // namespace core
