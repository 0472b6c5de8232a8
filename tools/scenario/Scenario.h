#pragma once

// A run of the simulated world: traffic from the fleet by SMS and FTP, the
// desk's commands and queries, the faults at their moments, a quiet end, the
// core stopped, and the checks over what it left. The soak form also samples
// the core's CPU time and memory.

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <random>

#include "tools/scenario/Checks.h"
#include "tools/scenario/Ledger.h"
#include "tools/scenario/RowWatch.h"
#include "tools/scenario/World.h"

namespace scenario {

class Desk;
class LockHolder;
class OperatorDeskProcess;

struct ScenarioOptions {
  WorldOptions world;
  int trafficSeconds = 40;       // real seconds of traffic
  int messageIntervalMs = 250;   // one unit message per interval
  int commandIntervalMs = 1200;  // one Send row per interval
  int queryIntervalMs = 7000;    // one QUERY per interval
  int ftpPercent = 20;           // share of unit messages sent as FTP files
  bool faults = true;
  QStringList faultKinds{QStringLiteral("unplug"), QStringLiteral("lock"), QStringLiteral("silent"),
                         QStringLiteral("kill")};  // which of them
  int faultCycleSeconds = 0;     // soak: the faults again every so often (0: once)
  int lockMs = 3000;             // the other program's write lock
  bool lockDuringRestart = false;  // a second lock while the silent modem's port restarts
  // The network holds SMS back from a modem for so long after the core
  // (re)starts or restarts its port (0: never), so that no message meets
  // the initialisation's listing.
  int initGuardMs = 0;
  int drainSeconds = 45;         // at most, for the quiet end
  // At the start of the traffic every receiving modem gets so many unit
  // messages at once (0: none), beside the usual traffic.
  int floodPerModem = 0;
  bool soak = false;             // sample and print the core's figures
  int restSeconds = 20;          // soak: CPU of the idle core measured so long
  int deskRestSeconds = 10;      // with the desk: its CPU while idle measured so long
  bool live = false;             // `make run`: endless gentle traffic, rows shown
  QString deskPath;              // the OperatorDesk executable started beside the core; empty: none
};

// The figures of the core process over the run.
struct CoreFigures {
  double cpuSeconds = 0;          // user + system, every core process of the run
  qint64 peakRssKb = 0;           // VmHWM, highest of them
  QList<QPair<double, qint64>> rss;  // (real seconds, VmRSS kB)
  double restCpuPercent = -1;     // of one CPU, idle after the traffic
};

// The figures of the OperatorDesk process beside the core.
struct DeskFigures {
  double cpuSeconds = 0;          // user + system over the run
  qint64 peakRssKb = 0;           // VmHWM
  double restCpuPercent = -1;     // of one CPU, idle after the traffic
};

class Scenario : public QObject {
 public:
  explicit Scenario(ScenarioOptions options, QObject* parent = nullptr);
  ~Scenario() override;

  // Runs everything; the exit status (0: every check passed).
  int Run();
  // From a signal handler: end the live world cleanly.
  static void RequestStop();

 private:
  struct Pending {  // a unit message waiting for the network
    int index;      // into ledger_.messages
    int port;       // 0: FTP
    qint64 dueMs;
  };

  void Say(const QString& text) const;
  void Schedule(int atMs, std::function<void()> f);
  void ScheduleFaults(int offsetMs);
  void TrafficTick();
  void Flood();
  void CommandTick();
  void QueryTick();
  void Retry();
  void SendUnitMessage(unitsim::Unit& unit, const QString& text, int port);
  bool HandOver(int index, int port);
  void OnSmsSent(int port, const QString& to, const QString& text);
  void Unplug(int port, int downMs);
  void Silence(int port, int silentMs);
  void Lock(int ms);
  void Kill(int downMs);
  void GuardInit(int port);  // 0: every port
  bool SafeToUnplug(int downMs) const;
  bool Quiet();
  void Sample();
  Snapshot ReadWatchedTables() const;
  void ShowNewRows();
  int Finish();
  int RandomBetween(int low, int high);
  double Seconds() const { return double(wall_.elapsed()) / 1000.0; }

  ScenarioOptions options_;
  std::unique_ptr<World> world_;
  std::unique_ptr<Desk> desk_;
  std::unique_ptr<OperatorDeskProcess> operatorDesk_;
  std::vector<std::unique_ptr<LockHolder>> locks_;
  Ledger ledger_;
  QList<Pending> pending_;
  std::mt19937_64 random_;
  QElapsedTimer wall_;
  qint64 coreStartedMs_ = 0;     // the last start, for the port checks' rhythm
  qint64 lastSmsSentMs_ = 0;
  int commandNumber_ = 0, queryNumber_ = 0;
  bool trafficOn_ = false;
  bool coreDown_ = false;
  QList<QTimer*> tickers_;
  CoreFigures figures_;
  DeskFigures deskFigures_;
  QMap<qint64, double> cpuOfPid_;
  RowWatch rows_;  // `make run`: what has been shown
  qint64 trafficEndMs_ = 0;
  QStringList events_;
  QMap<int, qint64> guardUntilMs_;  // port -> no hand-over before
  int heldForInit_ = 0;
  int lastReceiveRows_ = -1;  // at the previous look for a quiet end
};

}  // namespace scenario
