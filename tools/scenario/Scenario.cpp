#include "tools/scenario/Scenario.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <utility>

#include <unistd.h>

#include "core/tables/Schema.h"
#include "tools/scenario/Desk.h"
#include "tools/scenario/OperatorDeskRun.h"
#include "tools/scenario/Snapshot.h"
#include "tools/unit-sim/MessageFile.h"

namespace scenario {

namespace {

std::atomic<bool> stopRequested{false};

constexpr int kRetryMs = 1000;  // a unit tries the network again after this

// /proc figures of one process: CPU seconds (user + system) and kB of
// memory (VmRSS, VmHWM); false when the process is gone.
bool ProcFigures(qint64 pid, double* cpuSeconds, qint64* rssKb, qint64* hwmKb) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = stat.readAll();
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return false;
  // After the name: state is field 3, utime 14 and stime 15 of the whole line.
  const double ticks = double(sysconf(_SC_CLK_TCK));
  *cpuSeconds = (fields[11].toDouble() + fields[12].toDouble()) / ticks;
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) *rssKb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
    if (line.startsWith("VmHWM:")) *hwmKb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
  }
  return true;
}

}  // namespace

Scenario::Scenario(ScenarioOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), random_(options_.world.seed) {}

Scenario::~Scenario() {
  for (QTimer* t : tickers_) t->stop();
  locks_.clear();
  operatorDesk_.reset();
  desk_.reset();
  world_.reset();
}

void Scenario::RequestStop() { stopRequested = true; }

int Scenario::RandomBetween(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

void Scenario::Say(const QString& text) const {
  QTextStream(stdout) << QStringLiteral("[%1 s | %2] ")
                             .arg(Seconds(), 6, 'f', 1)
                             .arg(world_ ? world_->Now().toString(QStringLiteral("MM/dd HH:mm:ss")) : QString())
                      << text << Qt::endl;
}

void Scenario::Schedule(int atMs, std::function<void()> f) { QTimer::singleShot(atMs, this, std::move(f)); }

// ---- units ------------------------------------------------------------------------

void Scenario::SendUnitMessage(unitsim::Unit& unit, const QString& text, int port) {
  SentMessage m;
  m.phone = unit.phone();
  m.sequence = unitsim::SequenceOf(text).value_or(0);
  m.text = text;
  m.time = world_->Now();
  m.route = port ? QStringLiteral("SMS COM%1").arg(port) : QStringLiteral("FTP");
  ledger_.messages.append(m);
  const int index = int(ledger_.messages.size()) - 1;
  if (!HandOver(index, port)) pending_.append({index, port, wall_.elapsed() + kRetryMs});
}

// The network hands the message to a modem's storage, or the unit uploads
// its file. A full SIM refuses it: the unit tries again later, as a real
// one does when its SMS is not delivered.
bool Scenario::HandOver(int index, int port) {
  SentMessage& m = ledger_.messages[index];
  unitsim::Unit* unit = world_->Fleet().findByPhone(m.phone);
  if (port > 0) {
    if (wall_.elapsed() < guardUntilMs_.value(port)) {
      ++heldForInit_;
      return false;
    }
    const QString phone = m.phone, text = m.text;
    const QDateTime now = world_->Now();
    const int stored = world_->Modem(port).call(
        [&](modemsim::ModemSim* sim) { return sim->deliverSms(phone, text, now); });
    if (stored < 0) {
      ++m.networkRetries;
      return false;
    }
  } else {
    const unitsim::MessageFile file = unitsim::MakeMessageFile(world_->Now(), unit->imsi(), m.text);
    const QString target = world_->FtpUploadDir() + '/' + file.name;
    // One file per unit and second: a second message in the same second
    // waits for the next one, or it would overwrite the first.
    if (QFile::exists(target)) return false;
    const QString temporary = world_->Ftp().path(QStringLiteral(".upload-") + file.name);
    QFile f(temporary);
    if (!f.open(QIODevice::WriteOnly) || f.write(file.content) != file.content.size()) return false;
    f.close();
    if (!QFile::rename(temporary, target)) return false;
  }
  m.route = port ? QStringLiteral("SMS COM%1").arg(port) : QStringLiteral("FTP");
  m.handedOver = true;
  m.handedAt = world_->Now();
  return true;
}

void Scenario::Retry() {
  const qint64 now = wall_.elapsed();
  for (qsizetype i = 0; i < pending_.size();) {
    Pending& p = pending_[i];
    if (p.dueMs > now) {
      ++i;
      continue;
    }
    if (HandOver(p.index, p.port)) {
      pending_.removeAt(i);
    } else {
      p.dueMs = now + kRetryMs;
      ++i;
    }
  }
}

void Scenario::TrafficTick() {
  unitsim::Fleet& fleet = world_->Fleet();
  const int i = RandomBetween(0, fleet.size() - 1);
  const QList<int> ports = world_->ReceivingPorts();
  int port = ports[i % ports.size()];  // the unit's usual channel
  const int roll = RandomBetween(1, 100);
  if (roll <= options_.ftpPercent)
    port = 0;
  else if (roll <= options_.ftpPercent + 10)
    port = ports[RandomBetween(0, int(ports.size()) - 1)];
  SendUnitMessage(fleet.unit(i), fleet.NextMessage(i, world_->Now()), port);
}

// Every receiving modem is handed floodPerModem messages of the fleet at
// once; the network delivers them as fast as the core reads.
void Scenario::Flood() {
  unitsim::Fleet& fleet = world_->Fleet();
  const QList<int> ports = world_->ReceivingPorts();
  // Once every modem delivers straight to the core (its AT+CNMI came): before
  // that a modem keeps what comes, and its storage is soon full.
  for (int port : ports) {
    const bool ready = world_->Modem(port).call([](modemsim::ModemSim* sim) {
      return !sim->commands().filter(QStringLiteral("AT+CNMI=")).isEmpty();
    });
    if (!ready && wall_.elapsed() < 60000) {
      Schedule(200, [this] { Flood(); });
      return;
    }
  }
  int unit = 0;
  for (int k = 0; k < options_.floodPerModem; ++k)
    for (int port : ports) {
      SendUnitMessage(fleet.unit(unit), fleet.NextMessage(unit, world_->Now()), port);
      unit = (unit + 1) % fleet.size();
    }
  Say(QStringLiteral("flood: %1 unit messages handed to %2 modems at once")
          .arg(options_.floodPerModem * ports.size())
          .arg(ports.size()));
}

// A modem sent an SMS: the unit it was for has received it and answers.
void Scenario::OnSmsSent(int port, const QString& to, const QString& text) {
  lastSmsSentMs_ = wall_.elapsed();
  ledger_.deliveries.append({to, text, port, world_->Now()});
  unitsim::Unit* unit = world_->Fleet().findByPhone(to);
  if (!unit) return;
  const QList<int> ports = world_->ReceivingPorts();
  const int home = ports[unit->phone().right(2).toInt() % ports.size()];
  for (const QString& answer : unit->Answer(text, world_->Now())) SendUnitMessage(*unit, answer, home);
}

// ---- the desk -------------------------------------------------------------------

void Scenario::CommandTick() {
  QueuedCommand q;
  const int roll = RandomBetween(1, 100);
  unitsim::Fleet& fleet = world_->Fleet();
  if (roll <= 4) {
    q.phone = QString::fromLatin1(World::kBarredPhone);
    q.expectedStatus = 4;
  } else if (roll <= 8) {
    q.phone = QString::fromLatin1(World::kUnknownPhone);
    q.expectedStatus = 5;
  } else {
    q.phone = fleet.unit(RandomBetween(0, fleet.size() - 1)).phone();
  }
  // A parameter group written with a number of its own: the unit echoes it
  // in its answer, and the text names its Send row.
  q.text = QStringLiteral("#1#02#00#%1,%2").arg(RandomBetween(1, 7)).arg(++commandNumber_);
  q.tag = q.text;
  q.time = world_->Now();
  ledger_.commands.append(q);
  desk_->QueueCommand(q.phone, q.text);
}

void Scenario::QueryTick() {
  unitsim::Fleet& fleet = world_->Fleet();
  const int i = RandomBetween(0, fleet.size() - 1);
  if (fleet.unit(i).lastSequence() == 0) return;
  QueuedQuery q;
  q.phone = fleet.unit(i).phone();
  q.request = QStringLiteral("Q%1").arg(++queryNumber_, 5, 10, QLatin1Char('0'));
  const QDate today = world_->Now().date();
  q.command = QStringLiteral("COMMAND: QUERY,0,%1,%2,4,%3,0:00:01,%4,23:59:59")
                  .arg(q.request, q.phone, ledger_.firstDay.addDays(-1).toString(QStringLiteral("MM/dd/yyyy")),
                       today.toString(QStringLiteral("MM/dd/yyyy")));
  q.time = world_->Now();
  ledger_.queries.append(q);
  desk_->QueueManage(q.command);
}

// ---- the quiet end and the figures -------------------------------------------------

bool Scenario::Quiet() {
  if (coreDown_ || !pending_.isEmpty() || wall_.elapsed() - lastSmsSentMs_ < 3000) return false;
  for (const auto& l : locks_)
    if (!l->Finished()) return false;
  const Desk::Pending p = desk_->Look();
  if (p.rowsToWrite != 0 || p.sendOpen != 0 || p.manageOpen != 0) return false;
  // Receive still growing: messages are still on their way through the core.
  if (p.receiveRows < 0 || std::exchange(lastReceiveRows_, p.receiveRows) != p.receiveRows) return false;
  for (Channel& c : world_->Channels()) {
    const int stored = c.modem->call([](modemsim::ModemSim* sim) {
      int n = 0;
      for (const auto& m : sim->storage()) n += m.report ? 0 : 1;
      return n;
    });
    if (stored > 0) return false;
    if (c.modem->call([](modemsim::ModemSim* sim) { return sim->queuedBytes(); }) > 0) return false;
  }
  const QStringList files{QStringLiteral("*.SMG"), QStringLiteral("*.part")};
  return QDir(world_->FtpUploadDir()).entryList(files, QDir::Files).isEmpty() &&
         QDir(world_->FtpDir()).entryList(files, QDir::Files).isEmpty();
}

void Scenario::Sample() {
  double cpu = 0;
  qint64 rss = 0, hwm = 0;
  if (operatorDesk_ && ProcFigures(operatorDesk_->Pid(), &cpu, &rss, &hwm)) {
    deskFigures_.cpuSeconds = cpu;
    deskFigures_.peakRssKb = std::max(deskFigures_.peakRssKb, hwm);
  }
  const qint64 pid = world_->CorePid();
  if (pid <= 0 || !ProcFigures(pid, &cpu, &rss, &hwm)) return;
  cpuOfPid_[pid] = cpu;
  figures_.peakRssKb = std::max(figures_.peakRssKb, hwm);
  figures_.rss.append({Seconds(), rss});
}

Snapshot Scenario::ReadWatchedTables() const {
  return ReadLiveTables(world_->Tables(), {QString::fromLatin1(core::kReceiveTable), QString::fromLatin1(core::kSendTable),
                                           QString::fromLatin1(core::kLogTable)});
}

void Scenario::ShowNewRows() {
  // A table busy for a moment (the daily archive) is left out: its rows show
  // at the next look.
  QTextStream out(stdout);
  for (const QString& line : rows_.Look(ReadWatchedTables())) out << line << Qt::endl;
}

int Scenario::Finish() {
  QString error;
  // CPU over a quiet span, in per cent of one CPU, of what `cpu` reads
  // after each sample.
  const auto idlePercent = [this](int seconds, const std::function<double()>& cpu) {
    Sample();
    const double before = cpu();
    QElapsedTimer rest;
    rest.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    Sample();
    return 100.0 * (cpu() - before) / (double(rest.elapsed()) / 1000.0);
  };
  if (options_.soak && options_.restSeconds > 0) {
    const qint64 pid = world_->CorePid();
    figures_.restCpuPercent = idlePercent(options_.restSeconds, [&] { return cpuOfPid_.value(pid); });
  }
  // The idle desk: its polls of the quiet tables only.
  if (operatorDesk_ && options_.deskRestSeconds > 0)
    deskFigures_.restCpuPercent = idlePercent(options_.deskRestSeconds, [&] { return deskFigures_.cpuSeconds; });
  Sample();
  const bool deskRan = operatorDesk_ != nullptr;
  const bool deskAlive = deskRan && operatorDesk_->Running();
  operatorDesk_.reset();
  if (!world_->StopCore(&error)) Say(QStringLiteral("the core did not stop cleanly: ") + error);
  desk_.reset();
  ledger_.lastDay = world_->Now().date();
  // What the modems still hold was handed over but never read by the core.
  for (Channel& c : world_->Channels()) {
    const auto stored = c.modem->call([](modemsim::ModemSim* sim) { return sim->storage(); });
    for (const auto& m : stored) {
      if (m.report) continue;
      const auto seq = unitsim::SequenceOf(m.text);
      for (SentMessage& sent : ledger_.messages)
        if (seq && sent.phone == m.sender && sent.sequence == *seq) sent.leftInModem = true;
    }
  }

  const Snapshot snapshot = ReadSnapshot(world_->Tables(), world_->ArchiveDir());
  CheckOptions checks;
  checks.expectArchive = ledger_.lastDay != ledger_.firstDay;
  checks.faultsInLog = options_.faults;
  // The archive comes at the first one-second tick of the new day, and
  // takes a moment itself: so many simulated seconds at this clock rate.
  checks.lateArchiveSeconds = std::max(5, int(3 * options_.world.clockRate + 0.5));
  // A flood's backlog holds the main thread, and with it the tick that starts
  // the archive: the rows stored meanwhile go with the old day, as any row
  // stored before the archive runs does.
  if (options_.floodPerModem > 0) checks.lateArchiveSeconds = std::max(checks.lateArchiveSeconds, 60);
  const Verdict verdict = CheckRun(ledger_, snapshot, checks);

  QTextStream out(stdout);
  out << Qt::endl << "==== summary ====" << Qt::endl;
  out << QStringLiteral("machine root %1; simulated %2 .. %3 (rate %4)")
             .arg(world_->Root(), ledger_.firstDay.toString(Qt::ISODate), world_->Now().toString(Qt::ISODate))
             .arg(options_.world.clockRate)
      << Qt::endl;
  for (const QString& e : events_) out << e << Qt::endl;
  if (options_.initGuardMs > 0)
    out << QStringLiteral("SMS hand-overs held back while a port was initialised: %1 (guard %2 ms)")
               .arg(heldForInit_)
               .arg(options_.initGuardMs)
        << Qt::endl;
  for (const QString& line : FormatVerdict(verdict)) out << line << Qt::endl;
  // A modem that had to drop output makes every count of the run meaningless.
  qint64 dropped = 0;
  for (Channel& c : world_->Channels())
    dropped += c.modem->call([](modemsim::ModemSim* sim) { return sim->droppedBytes(); });
  if (dropped > 0) out << QStringLiteral("! the modems dropped %1 bytes of output nobody read").arg(dropped) << Qt::endl;

  const double trafficSeconds = double(trafficEndMs_) / 1000.0;
  double cpu = 0;
  for (double c : std::as_const(cpuOfPid_)) cpu += c;
  out << QStringLiteral("wall %1 s (traffic %2 s); unit messages stored %3/s; Send rows sent %4/s")
             .arg(Seconds(), 0, 'f', 1)
             .arg(trafficSeconds, 0, 'f', 1)
             .arg(trafficSeconds > 0 ? verdict.messagesStoredOnce / trafficSeconds : 0, 0, 'f', 2)
             .arg(trafficSeconds > 0 ? verdict.commandsSent / trafficSeconds : 0, 0, 'f', 2)
      << Qt::endl;
  out << QStringLiteral("lost %1, stored twice %2, commands delivered twice %3")
             .arg(verdict.messagesLost)
             .arg(verdict.messagesDuplicated)
             .arg(verdict.commandsDuplicated)
      << Qt::endl;
  out << QStringLiteral("core: %1 CPU s over %2 process(es), peak RSS (VmHWM) %3 MB")
             .arg(cpu, 0, 'f', 2)
             .arg(cpuOfPid_.size())
             .arg(double(figures_.peakRssKb) / 1024.0, 0, 'f', 1)
      << Qt::endl;
  if (deskRan) {
    out << QStringLiteral("desk: %1 CPU s over the run, idle %2 % of one CPU over %3 s (goal < 1 %), "
                          "peak RSS (VmHWM) %4 MB%5")
               .arg(deskFigures_.cpuSeconds, 0, 'f', 2)
               .arg(deskFigures_.restCpuPercent, 0, 'f', 3)
               .arg(options_.deskRestSeconds)
               .arg(double(deskFigures_.peakRssKb) / 1024.0, 0, 'f', 1)
               .arg(deskAlive ? QString() : QStringLiteral("; ! the desk ended before the run did"))
        << Qt::endl;
  }
  if (options_.soak) {
    QStringList samples;
    const qsizetype step = std::max<qsizetype>(1, figures_.rss.size() / 12);
    for (qsizetype i = 0; i < figures_.rss.size(); i += step)
      samples << QStringLiteral("%1s:%2MB").arg(figures_.rss[i].first, 0, 'f', 0).arg(double(figures_.rss[i].second) / 1024.0, 0, 'f', 1);
    out << "RSS over time: " << samples.join(' ') << Qt::endl;
    out << QStringLiteral("idle core CPU over %1 s: %2 % of one CPU (goal < 0.2 %)")
               .arg(options_.restSeconds)
               .arg(figures_.restCpuPercent, 0, 'f', 3)
        << Qt::endl;
  }
  return verdict.ok() && dropped == 0 && (!deskRan || deskAlive) ? 0 : 1;
}

// ---- the run ------------------------------------------------------------------------

int Scenario::Run() {
  wall_.start();
  world_ = std::make_unique<World>(options_.world);
  QString error;
  if (!world_->SetUp(&error)) {
    Say(QStringLiteral("set-up failed: ") + error);
    return 2;
  }
  ledger_.firstDay = world_->Now().date();
  connect(world_.get(), &World::smsSent, this, &Scenario::OnSmsSent);
  desk_ = std::make_unique<Desk>(world_->Tables());
  Say(QStringLiteral("machine root %1, FTP server on 127.0.0.1:%2, %3 units, %4 modems")
          .arg(world_->Root())
          .arg(world_->Ftp().port())
          .arg(world_->Fleet().size())
          .arg(world_->Channels().size()));
  if (options_.live) {
    // Only this run's rows show; a kept machine root has the earlier ones.
    const Snapshot before = ReadWatchedTables();
    for (const QString& e : before.errors) Say(QStringLiteral("cannot read ") + e);
    rows_.Begin(before);
  }
  if (!options_.deskPath.isEmpty() && !PrepareOperatorDesk(world_->Root(), &error)) {
    Say(error);
    return 2;
  }
  if (!world_->StartCore(&error)) {
    Say(QStringLiteral("CoreQuillmar does not start: ") + error);
    return 2;
  }
  coreStartedMs_ = wall_.elapsed();
  GuardInit(0);
  Say(QStringLiteral("CoreQuillmar running (pid %1)").arg(world_->CorePid()));
  if (!options_.deskPath.isEmpty()) {
    // Beside the running core, so the desk finds its service running and
    // asks nothing at its start.
    operatorDesk_ = std::make_unique<OperatorDeskProcess>(options_.deskPath);
    if (!operatorDesk_->Start(world_->Root(), &error)) {
      Say(QStringLiteral("OperatorDesk does not start: ") + error);
      return 2;
    }
    Say(QStringLiteral("OperatorDesk running (pid %1), its output in %2")
            .arg(operatorDesk_->Pid())
            .arg(OperatorDeskProcess::LogPath(world_->Root())));
  }

  auto ticker = [this](int ms, void (Scenario::*f)()) {
    auto* t = new QTimer(this);
    connect(t, &QTimer::timeout, this, f);
    t->start(ms);
    tickers_ << t;
  };
  trafficOn_ = true;
  const qint64 trafficStart = wall_.elapsed();
  ticker(options_.messageIntervalMs, &Scenario::TrafficTick);
  ticker(options_.commandIntervalMs, &Scenario::CommandTick);
  ticker(options_.queryIntervalMs, &Scenario::QueryTick);
  auto* retry = new QTimer(this);
  connect(retry, &QTimer::timeout, this, &Scenario::Retry);
  retry->start(250);
  auto* sampler = new QTimer(this);
  connect(sampler, &QTimer::timeout, this, &Scenario::Sample);
  sampler->start(options_.soak ? 5000 : 2000);
  QTimer* show = nullptr;
  if (options_.live) {
    show = new QTimer(this);
    connect(show, &QTimer::timeout, this, &Scenario::ShowNewRows);
    show->start(1000);
  }
  if (options_.faults && !options_.live) ScheduleFaults(0);
  if (options_.floodPerModem > 0) Schedule(1000, [this] { Flood(); });

  QEventLoop loop;
  QTimer watch;
  QDate day = world_->Now().date();
  int quietLooks = 0;
  bool draining = false;
  QElapsedTimer drain;
  int result = 0;
  connect(&watch, &QTimer::timeout, this, [&] {
    if (world_->Now().date() != day) {
      day = world_->Now().date();
      Say(QStringLiteral("midnight: a new day %1").arg(day.toString(Qt::ISODate)));
    }
    if (options_.live) {
      if (stopRequested) {
        Say(QStringLiteral("stopping"));
        watch.stop();
        for (QTimer* t : tickers_) t->stop();
        show->stop();
        operatorDesk_.reset();
        QString why;
        if (!world_->StopCore(&why)) Say(QStringLiteral("the core did not stop cleanly: ") + why);
        // What came since the last look, up to the service's last Log row.
        ShowNewRows();
        loop.quit();
      }
      return;
    }
    if (!draining && (wall_.elapsed() - trafficStart >= qint64(options_.trafficSeconds) * 1000 || stopRequested)) {
      for (QTimer* t : tickers_) t->stop();
      trafficOn_ = false;
      trafficEndMs_ = wall_.elapsed() - trafficStart;
      draining = true;
      drain.start();
      Say(QStringLiteral("traffic ends: %1 unit messages, %2 commands, %3 queries; waiting for a quiet end")
              .arg(ledger_.messages.size())
              .arg(ledger_.commands.size())
              .arg(ledger_.queries.size()));
    }
    if (!draining) return;
    quietLooks = Quiet() ? quietLooks + 1 : 0;
    if (quietLooks >= 2 || drain.elapsed() > qint64(options_.drainSeconds) * 1000) {
      watch.stop();
      if (quietLooks < 2) events_ << QStringLiteral("! no quiet end within %1 s").arg(options_.drainSeconds);
      result = Finish();
      loop.quit();
    }
  });
  watch.start(500);
  loop.exec();
  return result;
}

}  // namespace scenario
