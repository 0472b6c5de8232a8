// The service under traffic. Eight simulated GSM modems on pseudo-terminals
// (PDU mode, messages delivered with +CMT, Send_Delay, Input_Text_Delay and
// CTRLZ_Delay 0) feed unit messages from 64 registered units to a real
// service on a temporary machine root, while another connection - as the
// operators' desk would - keeps Send rows queued for the same units.
//
// Each message carries its sequence number and the monotonic time at which
// its modem wrote the +CMT line; a reader on a connection of its own follows
// Receive and takes every row as soon as it is committed.
//
//   flood:  every modem delivers as fast as it can: messages stored per
//           second, Send rows confirmed (status 2) per second meanwhile;
//   paced:  the goal rate, then half the rate the flood reached, spread
//           evenly over the modems: p50/p99/max from the modem's line to the
//           committed Receive row, and Send rows confirmed meanwhile.
// Both: every message stored exactly once.
//
// SQLite always; PostgreSQL when QUILLMAR_TEST_PG names a server (the tables
// go into a schema of their own, dropped afterwards).
// QUILLMAR_BENCH_TRAFFIC_MESSAGES: messages per modem in the flood (default
// 10000 on SQLite, 2500 on PostgreSQL); QUILLMAR_BENCH_TRAFFIC_SECONDS: length
// of the paced phase (default 3); QUILLMAR_BENCH_KEEP_ROOT: keep the machine
// root (tables, logs) for a look afterwards.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchFailure.h"
#include "bench/PostgresSchema.h"
#include "core/channels/ChannelSet.h"
#include "core/channels/WaitTimeBase.h"
#include "core/config/CoreSettings.h"
#include "core/sending/SendQueue.h"
#include "core/service/QuillmarCoreService.h"
#include "core/tables/CodedValues.h"
#include "core/tables/SharedTables.h"
#include "platform/registry/Registry.h"
#include "platform/tables/Database.h"
#include "platform/tables/Table.h"
#include "tools/modem-sim/ModemSimThread.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kModems = 8;
constexpr int kUnits = 64;
constexpr int kSendWindow = 64;  // Send rows kept waiting for a channel

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

qint64 NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch()).count();
}

QString UnitPhone(int i) { return QStringLiteral("+7999000%1").arg(i, 4, 10, QLatin1Char('0')); }

void WriteRegistry(const QString& root, const QString& database) {
  platform::Registry r(platform::RegistryHive::LocalMachine, root);
  core::WriteDefaultSettings(r, root + "/QUILLMAR SERVER");
  r.CloseKey();
  r.OpenKey('\\' + core::ConfigKeyPath(), true);
  for (const char* name : {"Send_Delay", "Input_Text_Delay", "CTRLZ_Delay"}) r.WriteInteger(name, 0);
  if (!database.isEmpty()) r.WriteString("Database", database);
  r.CloseKey();
  for (int n = 1; n <= kModems; ++n) {
    r.OpenKey('\\' + core::ChannelKeyPath(n), true);
    const std::pair<const char*, QString> texts[] = {
        {"Port", QStringLiteral("COM%1").arg(n)}, {"BaudRate", "115200"}, {"DataBits", "8"},
        {"StopBits", "1"},  {"Parity", "None"},  {"FlowControl", "None"}, {"GSM_Modem_String", ""},
        {"Line_Modem_String", ""}};
    for (const auto& [name, value] : texts) r.WriteString(name, value);
    for (const char* name : {"Line_Modem", "Allow_Input_Ring", "Manage_IP", "Delete_SMS", "Verify_Modem", "CMD_CMEE",
                             "CMD_CLIP", "CMD_CPMS", "Trace_Cannel", "D211"})
      r.WriteInteger(name, 0);
    r.WriteInteger("Allow_Send", 1);
    r.WriteInteger("CMD_CMGF", 1);  // PDU mode
    r.WriteInteger("CMD_CNMI", 3);  // messages straight to the terminal: +CMT
    r.CloseKey();
  }
}

// A connection of the bench's own (its thread), on the service's tables.
class RawConnection {
 public:
  RawConnection(const platform::Database& db, const QString& table, const QString& name) : name_(name) {
    if (db.IsSqlite()) {
      db_ = QSqlDatabase::addDatabase("QSQLITE", name);
      db_.setDatabaseName(db.TableFile(table));
      db_.setConnectOptions("QSQLITE_BUSY_TIMEOUT=5000");
    } else {
      db_ = QSqlDatabase::addDatabase("QPSQL", name);
      db_.setHostName(db.Host());
      db_.setPort(db.Port());
      db_.setUserName(db.User());
      db_.setDatabaseName(db.DatabaseName());
      db_.setConnectOptions(db.Options());
    }
    ok_ = db_.open();
    if (!ok_) return;
    // SQLite: as the desk's own connections are set (the table layer's):
    // commits sync at checkpoints, not each one. PostgreSQL: the follower's
    // query is planned for the number it asks from each time; a plan made
    // once for any number, on a table that grows fast, can scan it whole.
    QSqlQuery(db_).exec(db.IsSqlite() ? QStringLiteral("PRAGMA synchronous=NORMAL")
                                      : QStringLiteral("SET plan_cache_mode = force_custom_plan"));
  }
  ~RawConnection() {
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
  }
  bool ok() const { return ok_; }
  QSqlDatabase& db() { return db_; }

 private:
  QString name_;
  QSqlDatabase db_;
  bool ok_ = false;
};

// Follows Receive from a connection of its own: the moment a row becomes
// visible there is the moment it was committed (within one poll, ~0.1 ms).
class ReceiveFollower {
 public:
  ReceiveFollower(platform::Database db, int expected) : db_(std::move(db)), seen_(std::size_t(expected), 0) {
    thread_ = std::thread([this] { Run(); });
  }
  ~ReceiveFollower() {
    stop_ = true;
    thread_.join();
  }

  int Distinct() const { return distinct_.load(); }
  int Rows() const { return rows_.load(); }
  bool Failed() const { return failed_.load(); }

  // Latencies (ns) of the messages numbered [first, last).
  std::vector<qint64> Latencies(int first, int last) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<qint64> out;
    for (const auto& [seq, ns] : latencies_)
      if (seq >= first && seq < last) out.push_back(ns);
    return out;
  }
  int Duplicates() {
    std::lock_guard<std::mutex> lock(mutex_);
    return duplicates_;
  }
  // The sequence numbers in [first, last) never seen, "a b c ..." (at most 40).
  std::string Missing(int first, int last) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    int shown = 0;
    for (int seq = first; seq < last && std::size_t(seq) < seen_.size(); ++seq)
      if (seen_[std::size_t(seq)] == 0 && shown++ < 40) out += std::to_string(seq) + ' ';
    return out;
  }
  // Time (monotonic ns) at which the last new row was seen.
  qint64 LastSeenNs() const { return lastSeenNs_.load(); }

 private:
  void Run() {
    RawConnection c(db_, "Receive", "bench_follower");
    if (!c.ok()) {
      failed_ = true;
      return;
    }
    QSqlQuery q(c.db());
    q.setForwardOnly(true);
    q.prepare(R"(SELECT "Nmbr", "Message" FROM "Receive" WHERE "Nmbr" > ? ORDER BY "Nmbr")");
    qint64 last = 0;
    while (!stop_) {
      q.bindValue(0, last);
      if (!q.exec()) {
        failed_ = true;
        return;
      }
      bool any = false;
      const qint64 now = NowNs();
      while (q.next()) {
        any = true;
        last = q.value(0).toLongLong();
        Take(q.value(1).toString(), now);
      }
      q.finish();
      if (any) lastSeenNs_ = now;
      else std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }

  // "...#S<seq>#T<ns>"
  void Take(const QString& message, qint64 now) {
    ++rows_;
    const int s = message.lastIndexOf("#S");
    const int t = message.lastIndexOf("#T");
    if (s < 0 || t < s) return;
    const int seq = message.mid(s + 2, t - s - 2).toInt();
    const qint64 written = message.mid(t + 2).toLongLong();
    if (seq < 0 || std::size_t(seq) >= seen_.size()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (seen_[std::size_t(seq)]++ > 0) {
      ++duplicates_;
      return;
    }
    ++distinct_;
    latencies_.emplace_back(seq, now - written);
  }

  platform::Database db_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> failed_{false};
  std::atomic<int> distinct_{0};
  std::atomic<int> rows_{0};
  std::atomic<qint64> lastSeenNs_{0};
  std::mutex mutex_;
  std::vector<int> seen_;
  std::vector<std::pair<int, qint64>> latencies_;
  int duplicates_ = 0;
};

// Keeps kSendWindow Send rows waiting, as the desk queues commands, and
// counts the rows confirmed.
class SendFeeder {
 public:
  explicit SendFeeder(platform::Database db) : db_(std::move(db)) { thread_ = std::thread([this] { Run(); }); }
  ~SendFeeder() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int Sent() const { return sent_.load(); }
  int Failed() const { return failed_.load(); }
  int Inserted() const { return inserted_.load(); }
  bool Broken() const { return broken_.load(); }

 private:
  void Run() {
    RawConnection c(db_, "Send", "bench_feeder");
    if (!c.ok()) {
      broken_ = true;
      return;
    }
    QSqlQuery count(c.db());
    count.prepare(R"(SELECT "SendStatus", count(*) FROM "Send" WHERE "SendStatus" >= 2 GROUP BY "SendStatus")");
    QSqlQuery insert(c.db());
    insert.prepare(R"(INSERT INTO "Send" ("Phone", "Message", "SendStatus") VALUES (?, ?, ?))");
    int next = 0;
    while (!stop_) {
      if (!count.exec()) {
        broken_ = true;
        return;
      }
      int sent = 0, done = 0;
      while (count.next()) {
        done += count.value(1).toInt();
        if (count.value(0).toInt() == core::ssSent) sent = count.value(1).toInt();
      }
      count.finish();
      sent_ = sent;
      failed_ = done - sent;
      for (int queued = inserted_ - done; queued < kSendWindow; ++queued) {
        insert.bindValue(0, UnitPhone(next++ % kUnits));
        insert.bindValue(1, "#1#04#00#55");
        insert.bindValue(2, core::ssQueued);
        if (!insert.exec()) {
          broken_ = true;
          return;
        }
        ++inserted_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  platform::Database db_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> broken_{false};
  std::atomic<int> sent_{0};
  std::atomic<int> failed_{0};
  std::atomic<int> inserted_{0};
};

struct World {
  QTemporaryDir root;
  std::vector<std::unique_ptr<modemsim::ModemSimThread>> modems;
  std::unique_ptr<core::TQuillmarCoreService> service;
  std::unique_ptr<core::sending::SendQueue> queue;
  QString error;

  explicit World(const QString& database) {
    if (std::getenv("QUILLMAR_BENCH_KEEP_ROOT")) {
      root.setAutoRemove(false);
      std::printf("machine root kept: %s\n", qPrintable(root.path()));
    }
    WriteRegistry(root.path(), database);
    for (int n = 1; n <= kModems; ++n) {
      modems.push_back(std::make_unique<modemsim::ModemSimThread>(modemsim::ModemSim::Config{root.path(), n}));
      if (!modems.back()->call([](modemsim::ModemSim* m) { return m->plugIn(); })) {
        error = "no pseudo-terminal";
        return;
      }
    }
    service = std::make_unique<core::TQuillmarCoreService>(root.path());
    core::SharedTables& tables = service->Tables();
    if (!tables.ReceiveTable().IsOpen() || !tables.SendTable().IsOpen()) {
      error = "the tables did not open";
      return;
    }
    for (int i = 0; i < kUnits; ++i)
      tables.UserTable().Append({{"Phone", UnitPhone(i)},
                                 {"IMSI", QStringLiteral("2509900000%1").arg(i, 5, 10, QLatin1Char('0'))},
                                 {"Manage", true}});
    service->Channels().SetTimeBase(std::make_shared<core::ScaledTimeBase>(10));
    service->Channels().SearchPortTimer();
    service->Channels().WaitForChannelThreads(30000);
    for (int n = 1; n <= kModems; ++n)
      if (!service->Channels().IsOpen(n)) {
        error = QStringLiteral("channel %1 did not open").arg(n);
        return;
      }
    queue = std::make_unique<core::sending::SendQueue>(*service);
    queue->Start({std::chrono::milliseconds(1), std::chrono::milliseconds(1), std::chrono::milliseconds(1)});
  }
  ~World() {
    if (queue) {
      queue->Terminate();
      queue->Wait(std::chrono::seconds(5));
    }
  }
  platform::Database TablesDb() { return service->Tables().ReceiveTable().database(); }
};

// Delivers the messages [first, first + count) of modem `index` (0-based):
// all at once (rate 0) or spread at `perSecond`.
void Deliver(modemsim::ModemSimThread& modem, int index, int first, int count, double perSecond) {
  const auto start = SteadyClock::now();
  int done = 0;
  while (done < count) {
    int due = count - done;
    if (perSecond > 0) {
      const double elapsed = std::chrono::duration<double>(SteadyClock::now() - start).count();
      due = std::min(count, int(elapsed * perSecond) + 1) - done;
      if (due <= 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
    }
    due = std::min(due, 64);
    modem.call([&](modemsim::ModemSim* m) {
      for (int i = 0; i < due; ++i) {
        const int seq = first + done + i;
        const QString text =
            QStringLiteral("#1#04#00#5545.1234,N,03737.5678,E,0.0,0#S%1#T%2").arg(seq).arg(NowNs());
        m->deliverSms(UnitPhone((seq * kModems + index) % kUnits), text);
      }
    });
    done += due;
  }
}

// Runs one phase: every modem delivers `perModem` messages numbered from
// `first`, at `ratePerModem` per second (0: flood), while the service's main
// thread (this one) runs its event loop. Returns the seconds until the last
// message was stored, or a negative value when not all arrived.
double RunPhase(World& world, ReceiveFollower& follower, int first, int perModem, double ratePerModem) {
  const int target = follower.Distinct() + perModem * kModems;
  std::atomic<int> finished{0};
  std::vector<std::thread> senders;
  const qint64 start = NowNs();
  for (int m = 0; m < kModems; ++m)
    senders.emplace_back([&, m] {
      Deliver(*world.modems[std::size_t(m)], m, first + m * perModem, perModem, ratePerModem);
      ++finished;
    });
  QDeadlineTimer deadline(180000);
  while ((finished < kModems || follower.Distinct() < target) && !deadline.hasExpired() && !follower.Failed())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  for (std::thread& t : senders) t.join();
  if (follower.Distinct() < target) return -1;
  return (follower.LastSeenNs() - start) / 1e9;
}

// Where the missing messages went: their numbers, and output the simulated
// modems could not hand over (nothing may be dropped there either).
void ReportLoss(World& world, ReceiveFollower& follower, int first, int last) {
  qint64 dropped = 0;
  for (auto& modem : world.modems) dropped += modem->call([](modemsim::ModemSim* m) { return m->droppedBytes(); });
  std::fprintf(stderr, "missing: %s\nstored twice: %d; output the modems dropped: %lld bytes%s\n",
               follower.Missing(first, last).c_str(), follower.Duplicates(), static_cast<long long>(dropped),
               follower.Failed() ? "; the follower's connection failed" : "");
}

double Percentile(std::vector<qint64>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t i = std::min(v.size() - 1, std::size_t(p * double(v.size())));
  return v[i] / 1e6;
}

// What bounds one channel with the default delays (each step of a pause is
// 100 ms): a sent message pauses after AT+CMGS, before the text, after it
// and after CTRL-Z; a message announced by +CMTI costs AT+CMGR and AT+CMGD.
void PrintDefaultBounds() {
  const auto value = [](const char* name) { return std::get<int>(core::FindConfigValue(name)->defaultValue); };
  const int sendDelay = value("Send_Delay"), textDelay = value("Input_Text_Delay"), ctrlzDelay = value("CTRLZ_Delay");
  const double sendPause = (2 * sendDelay + textDelay + ctrlzDelay) * 0.1;
  const double readPause = 2 * sendDelay * 0.1;
  std::printf(
      "default delays (Send_Delay %d, Input_Text_Delay %d, CTRLZ_Delay %d steps of 100 ms), per channel:\n"
      "  sending: %.1f s of pauses per SMS -> at most %.2f SMS/s\n"
      "  receiving by +CMTI: %.1f s (AT+CMGR, AT+CMGD) -> at most %.2f messages/s\n"
      "  receiving by +CMT: no command per message -> bound by the tables, as measured above\n",
      sendDelay, textDelay, ctrlzDelay, sendPause, 1 / sendPause, readPause, 1 / readPause);
}

struct PacedResult {
  double rate = 0;
  double seconds = 0;
  double p50 = 0, p99 = 0, worst = 0;
  double sentPerSecond = 0;
  bool complete = false;
};

// The paced phase: `rate` messages a second over all modems for `seconds`.
PacedResult RunPaced(World& world, ReceiveFollower& follower, SendFeeder& feeder, int first, double rate,
                     int seconds) {
  PacedResult r;
  r.rate = rate;
  const int perModem = std::max(1, int(rate * seconds / kModems));
  const int sentBefore = feeder.Sent();
  const qint64 start = NowNs();
  r.complete = RunPhase(world, follower, first, perModem, rate / kModems) >= 0;
  r.seconds = (NowNs() - start) / 1e9;
  r.sentPerSecond = (feeder.Sent() - sentBefore) / r.seconds;
  std::vector<qint64> latencies = follower.Latencies(first, first + perModem * kModems);
  r.p50 = Percentile(latencies, 0.50);
  r.p99 = Percentile(latencies, 0.99);
  r.worst = latencies.empty() ? 0 : latencies.back() / 1e6;
  return r;
}

void PrintPaced(const PacedResult& r) {
  std::printf(
      "  paced at %.0f/s for %.1f s: line to committed Receive row p50 %.2f ms, p99 %.2f ms (goal < 5), "
      "max %.2f ms; Send rows at status 2 meanwhile: %.1f/s\n",
      r.rate, r.seconds, r.p50, r.p99, r.worst, r.sentPerSecond);
}

void RunTraffic(benchmark::State& state, const QString& database, int goalPerSecond) {
  const bool postgres = !database.isEmpty();
  const int perModem = EnvInt("QUILLMAR_BENCH_TRAFFIC_MESSAGES", postgres ? 2500 : 10000);
  const int pacedSeconds = EnvInt("QUILLMAR_BENCH_TRAFFIC_SECONDS", 3);
  World world(database);
  if (!world.error.isEmpty()) return state.SkipWithError(world.error.toStdString().c_str());
  // Room for the flood and both paced phases (the second one at most at the goal rate).
  const int expected = perModem * kModems + 2 * (goalPerSecond * pacedSeconds + kModems);
  ReceiveFollower follower(world.TablesDb(), expected);
  SendFeeder feeder(world.TablesDb());

  double floodSeconds = 0;
  int sentInFlood = 0;
  for (auto _ : state) {
    const int sentBefore = feeder.Sent();
    floodSeconds = RunPhase(world, follower, 0, perModem, 0);
    sentInFlood = feeder.Sent() - sentBefore;
    if (floodSeconds < 0) {
      ReportLoss(world, follower, 0, perModem * kModems);
      return quillmar::bench::Fail(state, "not every message of the flood was stored");
    }
    state.SetIterationTime(floodSeconds);
  }
  const double stored = perModem * kModems / floodSeconds;
  // The flood is over once its Receive rows are committed; the Log rows that
  // follow them may still be queued for the writer. A moment for those, so
  // that the paced messages do not wait behind the flood's tail.
  QDeadlineTimer drained(1000);
  while (!drained.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  // At the goal rate, and at half the rate the flood reached: below what
  // the service can take, the latency is the service's own, not a queue's.
  int next = perModem * kModems;
  const PacedResult atGoal = RunPaced(world, follower, feeder, next, goalPerSecond, pacedSeconds);
  next += std::max(1, int(double(goalPerSecond) * pacedSeconds / kModems)) * kModems;
  const PacedResult atHalf =
      RunPaced(world, follower, feeder, next, std::min<double>(goalPerSecond, stored / 2), pacedSeconds);
  next += std::max(1, int(std::min<double>(goalPerSecond, stored / 2) * pacedSeconds / kModems)) * kModems;
  feeder.Stop();
  if (!atGoal.complete || !atHalf.complete) {
    ReportLoss(world, follower, perModem * kModems, next);
    return quillmar::bench::Fail(state, "not every paced message was stored");
  }

  // Let late duplicates show up before counting.
  QDeadlineTimer settle(300);
  while (!settle.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const int lost = next - follower.Distinct();
  const int duplicated = follower.Duplicates();

  state.counters["stored_per_s"] = stored;
  state.counters["sent_per_s"] = sentInFlood / floodSeconds;
  state.counters["p99_ms_at_goal"] = atGoal.p99;
  state.counters["p99_ms_at_half"] = atHalf.p99;
  state.counters["lost"] = lost;
  state.counters["duplicated"] = duplicated;
  std::printf(
      "%s, %d modems, delays 0, +CMT:\n"
      "  flood: %d messages stored in %.2f s = %.0f stored/s (goal >= %d); Send rows at status 2 meanwhile: "
      "%d = %.1f/s\n",
      postgres ? "PostgreSQL" : "SQLite", kModems, perModem * kModems, floodSeconds, stored, goalPerSecond,
      sentInFlood, sentInFlood / floodSeconds);
  PrintPaced(atGoal);
  PrintPaced(atHalf);
  std::printf("  lost %d, duplicated %d, Send rows failed %d\n", lost, duplicated, feeder.Failed());
  if (!postgres) PrintDefaultBounds();
  if (lost != 0 || duplicated != 0) {
    ReportLoss(world, follower, 0, next);
    quillmar::bench::Fail(state, "a message was lost or stored twice");
  }
}

void BM_TrafficSqlite(benchmark::State& state) { RunTraffic(state, QString(), 10000); }

void BM_TrafficPostgres(benchmark::State& state) {
  const quillmar::bench::PostgresSchema schema("bench_traffic");
  if (schema.Error()) return state.SkipWithError(schema.Error());
  RunTraffic(state, schema.Connection(), 2000);
}

BENCHMARK(BM_TrafficSqlite)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrafficPostgres)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
