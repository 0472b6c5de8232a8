// quillmar-scenario: CoreQuillmar in a simulated world.
//
//   quillmar-scenario                 the short scenario: about 40 s of traffic
//                                     across a midnight, every fault once, checks
//   quillmar-scenario --soak          an hour of simulated time (SOAK_MINUTES of
//                                     real time, default 10), faults every few
//                                     minutes, the core's CPU and memory
//   quillmar-scenario --pg            the short scenario on PostgreSQL
//   quillmar-scenario --run --root D  the world gently and endlessly on the
//                                     machine root D, rows shown as they arrive;
//                                     Ctrl-C stops it all
//   ... --desk PATH                   the OperatorDesk at PATH on the same root,
//                                     started once the core runs
//
// Exit status: 0 every check passed, 1 a check failed, 2 the world could not
// be set up.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>

#include <csignal>
#include <memory>

#include "platform/tables/tests/TestStore.h"
#include "tools/scenario/Scenario.h"

namespace {

void OnSignal(int) { scenario::Scenario::RequestStop(); }

// The simulated start: `lead` simulated seconds before the coming midnight.
QDateTime BeforeMidnight(double leadSeconds) {
  const QDateTime midnight(QDate::currentDate().addDays(1), QTime(0, 0));
  return midnight.addMSecs(-qint64(leadSeconds * 1000));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("quillmar-scenario"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("CoreQuillmar end to end in a simulated world"));
  parser.addHelpOption();
  const QCommandLineOption soak(QStringLiteral("soak"), QStringLiteral("The long run with figures."));
  const QCommandLineOption run(QStringLiteral("run"), QStringLiteral("The gentle endless world (make run)."));
  const QCommandLineOption core(QStringLiteral("core"), QStringLiteral("CoreQuillmar executable."),
                                QStringLiteral("PATH"), QStringLiteral(QUILLMAR_CORE_PATH));
  const QCommandLineOption root(QStringLiteral("root"), QStringLiteral("Machine root (default: a temporary one)."),
                                QStringLiteral("DIR"));
  const QCommandLineOption seconds(QStringLiteral("seconds"), QStringLiteral("Real seconds of traffic."),
                                   QStringLiteral("N"));
  const QCommandLineOption units(QStringLiteral("units"), QStringLiteral("Units of the fleet."), QStringLiteral("N"));
  const QCommandLineOption rate(QStringLiteral("rate"), QStringLiteral("Simulated seconds per real second."),
                                QStringLiteral("R"));
  const QCommandLineOption messageMs(QStringLiteral("message-ms"), QStringLiteral("A unit message every so often."),
                                     QStringLiteral("MS"));
  const QCommandLineOption commandMs(QStringLiteral("command-ms"), QStringLiteral("A Send row every so often."),
                                     QStringLiteral("MS"));
  const QCommandLineOption lockMs(QStringLiteral("lock-ms"), QStringLiteral("How long the other program locks."),
                                  QStringLiteral("MS"));
  const QCommandLineOption lockAtRestart(
      QStringLiteral("lock-during-restart"),
      QStringLiteral("Also lock the tables while the silent modem's port is initialised again."));
  const QCommandLineOption initGuard(
      QStringLiteral("init-guard-ms"),
      QStringLiteral("Hold SMS back from a modem so long after its port is initialised (default 0)."),
      QStringLiteral("MS"));
  const QCommandLineOption splitRoles(
      QStringLiteral("split-roles"), QStringLiteral("COM1 and COM2 only send, COM3 and COM4 only receive."));
  const QCommandLineOption faults(QStringLiteral("faults"),
                                  QStringLiteral("The faults injected, of unplug,lock,silent,kill (default all)."),
                                  QStringLiteral("LIST"));
  const QCommandLineOption pg(QStringLiteral("pg"),
                              QStringLiteral("The tables on a database of their own on the PostgreSQL server "
                                             "of $QUILLMAR_TEST_PG (exit 77 without one)."));
  const QCommandLineOption flood(QStringLiteral("flood"),
                                 QStringLiteral("Every modem gets N unit messages at once at the start; every "
                                                "channel in PDU mode with +CMT, no faults unless --faults."),
                                 QStringLiteral("N"));
  const QCommandLineOption channels(QStringLiteral("channels"), QStringLiteral("Modems of the world (default 4)."),
                                    QStringLiteral("N"));
  const QCommandLineOption noFaults(QStringLiteral("no-faults"), QStringLiteral("No faults injected."));
  const QCommandLineOption desk(QStringLiteral("desk"),
                                QStringLiteral("Start this OperatorDesk on the machine root beside the core."),
                                QStringLiteral("PATH"));
  const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the fleet and the traffic."),
                                QStringLiteral("N"));
  parser.addOptions({soak, run, core, root, seconds, units, rate, messageMs, commandMs, lockMs, lockAtRestart, initGuard, splitRoles, faults, pg, flood, channels, noFaults, seed, desk});
  parser.process(app);

  scenario::ScenarioOptions o;
  o.world.corePath = parser.value(core);
  o.world.rootPath = parser.value(root);
  if (parser.isSet(run)) {
    // A newcomer's world: a few units, a message every few seconds, the
    // machine's own clock, no faults.
    o.live = true;
    o.faults = false;
    o.world.units = 4;
    o.messageIntervalMs = 3000;
    o.commandIntervalMs = 20000;
    o.queryIntervalMs = 60000;
  } else if (parser.isSet(soak)) {
    bool ok = false;
    int minutes = qEnvironmentVariableIntValue("SOAK_MINUTES", &ok);
    if (!ok || minutes <= 0) minutes = 10;
    o.soak = true;
    o.trafficSeconds = minutes * 60;
    o.world.units = 40;
    o.world.clockRate = 3600.0 / o.trafficSeconds;  // an hour of simulated time
    o.messageIntervalMs = 40;  // faster than four modems take: the SIMs fill and the units retry
    o.commandIntervalMs = 400;
    o.queryIntervalMs = 5000;
    o.faultCycleSeconds = 150;
    o.lockMs = 4000;
    o.drainSeconds = 180;
  }
  if (parser.isSet(seconds)) o.trafficSeconds = parser.value(seconds).toInt();
  if (parser.isSet(units)) o.world.units = parser.value(units).toInt();
  if (parser.isSet(rate)) o.world.clockRate = parser.value(rate).toDouble();
  if (parser.isSet(messageMs)) o.messageIntervalMs = parser.value(messageMs).toInt();
  if (parser.isSet(commandMs)) o.commandIntervalMs = parser.value(commandMs).toInt();
  if (parser.isSet(lockMs)) o.lockMs = parser.value(lockMs).toInt();
  if (parser.isSet(lockAtRestart)) o.lockDuringRestart = true;
  if (parser.isSet(initGuard)) o.initGuardMs = parser.value(initGuard).toInt();
  if (parser.isSet(splitRoles)) o.world.splitRoles = true;
  if (parser.isSet(faults)) o.faultKinds = parser.value(faults).split(QLatin1Char(','), Qt::SkipEmptyParts);
  if (parser.isSet(flood)) {
    o.floodPerModem = parser.value(flood).toInt();
    o.world.direct = true;
    // +CMT messages live only in the core until stored: a killed core
    // loses its last group, so the flood runs without faults unless asked.
    if (!parser.isSet(faults)) o.faults = false;
    o.drainSeconds = 180;
  }
  if (parser.isSet(channels)) o.world.channels = parser.value(channels).toInt();
  if (parser.isSet(noFaults)) o.faults = false;
  if (parser.isSet(desk)) o.deskPath = parser.value(desk);
  if (parser.isSet(seed)) o.world.seed = parser.value(seed).toULongLong();
  if (!o.live) {
    // Midnight comes at about 70 % of the traffic (half of it in the soak),
    // the set-up and the start taking a few seconds before.
    const double share = o.soak ? 0.5 : 0.7;
    o.world.clockStart = BeforeMidnight((share * o.trafficSeconds + 2) * o.world.clockRate);
  }

  // Created here and dropped at the end, like the table tests' databases.
  std::unique_ptr<platform::testing::TestStore> store;
  if (parser.isSet(pg)) {
    store = std::make_unique<platform::testing::TestStore>(platform::testing::Engine::Postgres);
    if (!store->Unavailable().isEmpty()) {
      QTextStream(stdout) << "skipped: " << store->Unavailable() << Qt::endl;
      return platform::testing::TestStore::PostgresRequired() ? 2 : 77;
    }
    o.world.connection = store->Connection();
  }

  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  scenario::Scenario s(o);
  return s.Run();
}
