#pragma once

// The simulated machine around one CoreQuillmar: a temporary machine root
// with its registry, four GSM modems on pseudo-terminals, an FTP server on
// loopback, the fleet registered in Users, and the service itself, started,
// stopped and killed through the service layer as an operator would.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/text/Clock.h"
#include "platform/service/ServiceController.h"
#include "platform/tables/Database.h"
#include "tools/ftp-server/FtpTestServer.h"
#include "tools/modem-sim/ModemSimThread.h"
#include "tools/unit-sim/Fleet.h"

namespace scenario {

struct WorldOptions {
  QString corePath;             // the CoreQuillmar executable
  QString rootPath;             // empty: a temporary root, removed at the end
  int units = 6;
  quint64 seed = 20261226;
  QDateTime clockStart;         // simulated time at the start; invalid: the machine's clock
  double clockRate = 1.0;       // with clockStart
  int channels = 4;
  QString connection;           // the tables: empty for SQLite files, or a PostgreSQL URI
  // Two channels only send (COM1, COM2) and two only receive (COM3, COM4);
  // otherwise every channel does both.
  bool splitRoles = false;
  // Every channel in PDU mode with messages delivered straight to the core
  // (+CMT, nothing kept on the SIM), as for a flood.
  bool direct = false;
};

// A channel of the world: its number (COMn) and the modem behind it.
struct Channel {
  int port = 0;
  bool textMode = false;
  std::unique_ptr<modemsim::ModemSimThread> modem;
  bool sends = true;     // Allow_Send: the core sends through it
  bool receives = true;  // the network delivers the units' SMS to it
};

class World : public QObject {
  Q_OBJECT

 public:
  explicit World(WorldOptions options, QObject* parent = nullptr);
  ~World() override;

  // Root, registry, modems, FTP server, Users; false and `error` on failure.
  bool SetUp(QString* error);

  // Simulated now: the same clock the core runs on.
  QDateTime Now() const { return clock_->Now(); }
  const core::Clock& Clock() const { return *clock_; }

  // The service, through the service layer. Start passes the simulated now
  // to the new process, so a restarted core goes on with the same day.
  bool StartCore(QString* error);
  bool StopCore(QString* error);
  // SIGKILL, then waits until the process is gone.
  bool KillCore(QString* error);
  qint64 CorePid() const;
  bool CoreRunning() const;

  QString Root() const { return root_; }
  QString BinDir() const { return root_ + QStringLiteral("/QUILLMAR SERVER"); }
  QString DataDir() const { return BinDir() + QStringLiteral("/DATA"); }
  QString ArchiveDir() const { return BinDir() + QStringLiteral("/ARHIV"); }
  QString FtpDir() const { return BinDir() + QStringLiteral("/FTP/DATA"); }
  // The tables as every program of the machine chooses them.
  platform::Database Tables() const { return platform::ChooseDatabase(options_.connection, DataDir()); }

  std::vector<Channel>& Channels() { return channels_; }
  modemsim::ModemSimThread& Modem(int port) { return *channels_.at(std::size_t(port - 1)).modem; }
  // The channels the units' SMS reach.
  QList<int> ReceivingPorts() const;
  unitsim::Fleet& Fleet() { return fleet_; }
  ftptest::FtpTestServer& Ftp() { return ftp_; }
  // The folder the units upload into (FTP_folder on the server).
  QString FtpUploadDir() const { return ftp_.path(QStringLiteral("DATA")); }

  // Registers channel N again as the panel does (after the core dropped a
  // port that was missing at its check).
  void RegisterChannel(int port, bool textMode, bool sends = true);

  // A phone in Users that may not be served, and one that is not in Users.
  static constexpr const char* kBarredPhone = "+799911111111";
  static constexpr const char* kBarredImsi = "250991111111111";
  static constexpr const char* kUnknownPhone = "+799922222222";

 signals:
  // A modem sent an SMS (in the world's thread).
  void smsSent(int port, const QString& destination, const QString& text);

 private:
  void WriteSettings();
  bool RegisterUsers(QString* error);
  platform::ServiceController* Controller(QString* error);

  WorldOptions options_;
  std::unique_ptr<QTemporaryDir> tempRoot_;
  QString root_;
  std::unique_ptr<core::ShiftedClock> clock_;
  unitsim::Fleet fleet_;
  ftptest::FtpTestServer ftp_;
  std::vector<Channel> channels_;
  std::optional<platform::ServiceController> controller_;
};

}  // namespace scenario
