// The faults of a run: a modem unplugged and plugged back, a modem that
// stops answering, another program's write lock, the core killed.
#include "tools/scenario/Scenario.h"

#include <QTimer>

#include "core/tables/Schema.h"
#include "tools/scenario/Desk.h"

namespace scenario {

namespace {

constexpr int kUnplugGraceMs = 2000;    // the unplug waits so long for an SMS to cut
constexpr int kSearchPeriodMs = 30000;  // the core's port check, from its start on

}  // namespace

void Scenario::GuardInit(int port) {
  if (options_.initGuardMs <= 0) return;
  const qint64 until = wall_.elapsed() + options_.initGuardMs;
  for (int p = 1; p <= int(world_->Channels().size()); ++p)
    if (port == 0 || p == port) guardUntilMs_[p] = until;
}

// The core drops the registration of a port that is missing when its check
// comes (every 30 s from its start): the unplugs keep away from those moments.
bool Scenario::SafeToUnplug(int downMs) const {
  const qint64 from = wall_.elapsed(), to = from + kUnplugGraceMs + downMs + 1500;
  for (qint64 check = coreStartedMs_ + 100; check < to + kSearchPeriodMs; check += kSearchPeriodMs)
    if (check >= from - 1500 && check <= to) return false;
  return true;
}

void Scenario::Unplug(int port, int downMs) {
  if (coreDown_ || !SafeToUnplug(downMs)) {
    Schedule(3000, [this, port, downMs] { Unplug(port, downMs); });
    return;
  }
  const qsizetype fault = ledger_.faults.size();
  ledger_.faults.append({Fault::Unplug, port, world_->Now(), world_->Now(), QStringLiteral("unplugged")});
  // Cut at the core's next AT+CMGS: the modem goes while the SMS is half
  // written; with no send within the grace time it goes all the same.
  auto armed = std::make_shared<QMetaObject::Connection>();
  world_->Modem(port).call([armed](modemsim::ModemSim* sim) {
    *armed = QObject::connect(sim, &modemsim::ModemSim::commandReceived, sim, [sim, armed](const QString& line) {
      if (!line.toUpper().startsWith(QLatin1String("AT+CMGS"))) return;
      QObject::disconnect(*armed);
      QMetaObject::invokeMethod(sim, [sim] { sim->unplug(); }, Qt::QueuedConnection);
    });
  });
  Schedule(kUnplugGraceMs, [this, port, downMs, armed, fault] {
    const bool cut = world_->Modem(port).call([armed](modemsim::ModemSim* sim) {
      const bool plugged = sim->isPlugged();
      QObject::disconnect(*armed);
      if (plugged) sim->unplug();
      return !plugged;
    });
    Say(QStringLiteral("COM%1 unplugged%2").arg(port).arg(cut ? QStringLiteral(" in the middle of an AT+CMGS") : QString()));
    Schedule(downMs, [this, port, fault] {
      QString why;
      if (!world_->Modem(port).call([&why](modemsim::ModemSim* sim) { return sim->plugIn(&why); }))
        Say(QStringLiteral("COM%1 cannot be plugged in again: %2").arg(port).arg(why));
      ledger_.faults[fault].to = world_->Now();
      Say(QStringLiteral("COM%1 plugged in again").arg(port));
    });
  });
}

void Scenario::Silence(int port, int silentMs) {
  const qsizetype fault = ledger_.faults.size();
  ledger_.faults.append({Fault::Silent, port, world_->Now(), world_->Now(), QStringLiteral("silent")});
  world_->Modem(port).call([](modemsim::ModemSim* sim) { sim->setSilent(true); });
  Say(QStringLiteral("COM%1 stops answering").arg(port));
  Schedule(silentMs, [this, port, fault] {
    world_->Modem(port).call([](modemsim::ModemSim* sim) { sim->setSilent(false); });
    ledger_.faults[fault].to = world_->Now();
    Say(QStringLiteral("COM%1 answers again; the operator restarts the port").arg(port));
    // What it announced meanwhile went nowhere: the operator restarts the
    // port, whose initialisation lists the storage.
    desk_->QueueManage(QStringLiteral("COMMAND: RESTART_PORT,%1").arg(port));
    GuardInit(port);
    if (options_.lockDuringRestart) Schedule(400, [this] { Lock(options_.lockMs); });
  });
}

void Scenario::Lock(int ms) {
  const qsizetype fault = ledger_.faults.size();
  ledger_.faults.append(
      {Fault::TableLock, 0, world_->Now(), world_->Now().addMSecs(qint64(ms * options_.world.clockRate)),
       QStringLiteral("write lock on Receive, Log, Send")});
  auto holder = std::make_unique<LockHolder>(
      world_->Tables(),
      QStringList{QString::fromLatin1(core::kReceiveTable), QString::fromLatin1(core::kLogTable),
                  QString::fromLatin1(core::kSendTable)},
      ms);
  holder->Start();
  LockHolder* h = holder.get();
  locks_.push_back(std::move(holder));
  Say(QStringLiteral("another program locks Receive, Log and Send for %1 ms").arg(ms));
  auto done = std::make_shared<std::function<void()>>();
  *done = [this, h, fault, done] {
    if (!h->Finished()) {
      Schedule(100, *done);
      return;
    }
    ledger_.faults[fault].to = world_->Now();
    Say(QStringLiteral("lock released%1").arg(h->Error().isEmpty() ? QString() : QStringLiteral(" (") + h->Error() + ')'));
    *done = nullptr;  // ends the self-reference
  };
  Schedule(ms, *done);
}

void Scenario::Kill(int downMs) {
  QString why;
  const qint64 pid = world_->CorePid();
  Sample();
  if (!world_->KillCore(&why)) {
    Say(QStringLiteral("kill failed: ") + why);
    return;
  }
  coreDown_ = true;
  const qsizetype fault = ledger_.faults.size();
  ledger_.faults.append({Fault::Kill, 0, world_->Now(), world_->Now(), QStringLiteral("SIGKILL")});
  Say(QStringLiteral("CoreQuillmar (pid %1) killed with SIGKILL").arg(pid));
  Schedule(downMs, [this, fault] {
    QString error;
    ledger_.faults[fault].to = world_->Now();
    if (!world_->StartCore(&error)) {
      Say(QStringLiteral("the core does not start again: ") + error);
      return;
    }
    coreStartedMs_ = wall_.elapsed();
    GuardInit(0);
    coreDown_ = false;
    Say(QStringLiteral("CoreQuillmar started again (pid %1)").arg(world_->CorePid()));
  });
}

void Scenario::ScheduleFaults(int offsetMs) {
  const int span = options_.trafficSeconds * 1000;
  const int cycle = options_.faultCycleSeconds > 0 ? options_.faultCycleSeconds * 1000 : span;
  for (int base = offsetMs; base < offsetMs + span; base += cycle) {
    const int c = std::min(cycle, offsetMs + span - base);
    const QStringList& kinds = options_.faultKinds;
    if (kinds.contains(QLatin1String("unplug"))) Schedule(base + c * 12 / 100, [this] { Unplug(1, 3000); });
    if (kinds.contains(QLatin1String("lock"))) Schedule(base + c * 25 / 100, [this] { Lock(options_.lockMs); });
    if (kinds.contains(QLatin1String("silent"))) Schedule(base + c * 36 / 100, [this] { Silence(2, 6000); });
    if (kinds.contains(QLatin1String("kill"))) Schedule(base + c * 62 / 100, [this] { Kill(1500); });
    if (options_.faultCycleSeconds <= 0) break;
  }
}

}  // namespace scenario
