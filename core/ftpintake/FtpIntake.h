#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

#include "core/ftpintake/FtpDataFiles.h"
#include "platform/ftp/FtpClient.h"

namespace core {

class FtpIntakeHost;

// The waits of the intake (tests shorten them).
struct FtpIntakeIntervals {
  std::chrono::milliseconds firstCycle{500};       // start -> first cycle
  std::chrono::milliseconds listToProcess{10000};  // listing requested -> local files processed
  std::chrono::milliseconds cycleWait{5000};       // end of a cycle -> next one
  std::chrono::milliseconds connect{10000};        // ConnectToFTP
  std::chrono::milliseconds getFile{100};          // GetFTPFile, one-shot after a listing
  std::chrono::milliseconds clientTimeout{15000};  // each FTP request
};

// The FTP intake: message files of the units, taken from an FTP server (or
// dropped by a local FTP server) into FTP_Dir and stored as Receive rows.
//
// Everything runs in the owner's (the service's main) thread and never
// blocks it: the FTP client answers with signals, and the cycle of the
// poller (list, wait, process the local files, wait) is a timer.
//
// A remote file goes through FTP_Dir in three forms:
//   <name>.part   being downloaded, or downloaded and not yet verified;
//   <name>        verified complete (local size = remote SIZE) in a later
//                 cycle, remote copy deleted: ProcessDataFiles takes it;
//   <name>.taken  a marker: this file has been taken in, and its remote copy
//                 is still to be deleted. A listed name with a marker is
//                 never downloaded again, so a server that refuses DELE does
//                 not get its messages stored twice, also across restarts.
//                 The marker goes when DELE succeeds or when the name is no
//                 longer listed.
class FtpIntake : public QObject {
 public:
  enum class Mode { Off, Local, Remote };

  explicit FtpIntake(FtpIntakeHost& host, const FtpIntakeIntervals& intervals = {}, QObject* parent = nullptr);
  ~FtpIntake() override;

  // Start of the intake (service start, only with FTP_manage): checks the
  // settings, writes its Log rows and starts the cycle and, for a remote
  // server, ConnectToFTP.
  void Start();
  // Service stop: ConnectToFTP off and QUIT when connected; the cycle ends.
  void Stop();

  Mode mode() const { return mode_; }
  // Logged in and in FTP_folder.
  bool IsConnected() const { return online_; }
  bool FtpBusy() const { return FFtpBusy; }
  const QStringList& FileList() const { return FFtpFileList; }

  // The data connection for a direct connection (active by default; a SOCKS
  // connection is always passive, since libcurl cannot take an active data
  // connection through SOCKS).
  void SetDirectDataMode(platform::FtpDataMode mode) { directDataMode_ = mode; }

  // Steps of the cycle, public for tests.
  void RequestFileList();
  void ProcessDataFiles() { dataFiles_.ProcessDataFiles(); }
  void FtpClientDisplayFile(const QString& line);

  static QString LocalPath(const QString& dir, const QString& name);
  static QString PartPath(const QString& dir, const QString& name);
  static QString TakenPath(const QString& dir, const QString& name);

 private:
  using Continuation = std::function<void(const platform::FtpResult&)>;
  enum class Phase { List, Process };

  // Start checks: the collected reasons of a remote set-up that cannot run.
  QString MissingSettings() const;
  platform::FtpSettings ClientSettings() const;

  void OnCycleTimer();
  void ConnectToFTPTimer();
  void ConnectFtpServer();
  void ReportConnect(bool connected, const QString& reason);
  void FtpClientRequestDone(const platform::FtpResult& result);
  void FtpClientSessionClosed();
  void FtpClientError(const QString& text);
  void OnRequestDone(const platform::FtpResult& result);
  void Expect(platform::FtpClient::RequestId id, Continuation next);
  void ForgetTakenMarkers(const QStringList& listed);

  // GetFTPFileTimer and its walk over FFtpFileList, one file at a time.
  void GetFTPFileTimer();
  void NextFile(quint64 walk);
  void OnRemoteSize(quint64 walk, const QString& name, qint64 size);
  void StartDownload(quint64 walk, const QString& name, qint64 size);
  void DeleteRemote(quint64 walk, const QString& name);
  void AbortTransfers();

  void Log(int type, const QString& message, const QString& detail);
  void Trace(const QString& text);
  QString Redact(QString text) const;
  QString Dir() const;
  QString Server() const;

  FtpIntakeHost& host_;
  FtpIntakeIntervals intervals_;
  FtpDataFiles dataFiles_;
  platform::FtpClient FtpClient;
  QTimer ConnectToFTP;
  QTimer GetFTPFile;
  QTimer cycle_;
  Phase phase_ = Phase::List;
  Mode mode_ = Mode::Off;
  platform::FtpDataMode directDataMode_ = platform::FtpDataMode::Active;

  QStringList FFtpFileList;
  bool FFtpBusy = false;
  bool connecting_ = false;
  bool online_ = false;
  bool listing_ = false;
  quint64 walk_ = 0;  // the transfer walk under way; a new number abandons the old one
  QStringList pending_;
  std::map<platform::FtpClient::RequestId, Continuation> continuations_;
};

}  // namespace core
