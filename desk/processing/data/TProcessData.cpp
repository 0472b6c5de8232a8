#include "desk/processing/data/TProcessData.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <chrono>
#include <thread>

#include "core/tables/Schema.h"
#include "desk/processing/data/LocalDataSource.h"
#include "desk/processing/data/ProcessTexts.h"
#include "desk/shell/DeskStartup.h"
#include "platform/map/MapModel.h"
#include "platform/tables/Table.h"

namespace desk {

namespace {

constexpr std::uint32_t kGreen = 0x008000;  // RGB(0, 128, 0)
constexpr std::uint32_t kRed = 0xFF0000;    // RGB(255, 0, 0)
constexpr std::uint32_t kShadow = 0xA0A0A0;

// What a cycle reads of the program, in the main thread.
struct Snapshot {
  DeskSetting setting;
  ServerBroker servers;
  bool connectRequested = false;
};

QList<Abonent> ReadUsers(const DeskSetting& setting) {
  platform::Table users(DeskDatabase(setting), core::SharedTableDef(QString::fromLatin1(core::kUsersTable)));
  users.Open();
  QList<Abonent> out;
  for (users.First(); !users.Eof(); users.Next())
    out.append({users.Value(QStringLiteral("Phone")).toString(), users.Value(QStringLiteral("UserPassword")).toString()});
  return out;
}

}  // namespace

// The thread's body. Everything here runs in the processing thread but the
// work it posts.
class TProcessData::Loop {
 public:
  explicit Loop(TProcessData& owner) : o_(owner) {}

  void Run() {
    for (int i = 0; i < kDeskTableCount; ++i) Lamp(i, kRed);
    Lamp(5, kShadow);
    Lamp(6, kShadow);
    while (!o_.stop_) {
      Cycle();
      ++o_.cycles_;
      Pause(kCycle);
    }
    CloseAll(false);
    source_.reset();
  }

 private:
  bool Remote() const { return snap_.setting.Protocol != 0; }

  void Status(const QString& text) {
    DeskHost* host = &o_.host_;
    o_.calls_.Post([host, text] { host->ShowStatusMessage(text); });
  }
  void Lamp(int index, std::uint32_t rgb) {
    DeskHost* host = &o_.host_;
    o_.calls_.Post([host, index, rgb] { host->SetLamp(index, rgb); });
  }
  void Connected(bool connected) {
    connected_ = connected;
    DeskHost* host = &o_.host_;
    o_.calls_.Post([host, connected] { host->SetDataConnected(connected); });
  }
  void Cursor(int cursor) {
    DeskHost* host = &o_.host_;
    o_.calls_.Post([host, cursor] {
      host->Map().SetMapCursor(cursor == 0 && host->Map().CursorMode() == 4 ? 4 : cursor);
    });
  }

  // A wait that lets the thread's own events run, in steps of 100 ms.
  void Pause(std::chrono::milliseconds nominal) {
    for (auto left = nominal; left.count() > 0 && !o_.stop_; left -= std::chrono::milliseconds(100)) {
      QCoreApplication::processEvents();
      const auto step = std::min(left, std::chrono::milliseconds(100));
      std::this_thread::sleep_for(std::chrono::microseconds(step) / std::max(1, o_.options_.waitDivisor));
    }
  }

  bool TakeSnapshot() {
    DeskHost* host = &o_.host_;
    auto s = o_.calls_.Call<Snapshot>([host] {
      return Snapshot{host->Setting(), host->Servers(), host->ConnectRequested()};
    });
    if (!s) return false;
    // Another protocol or another place of the tables: other row numbers.
    const QString where = s->setting.Protocol == 0 ? DeskDatabase(s->setting).Describe() : QStringLiteral("remote");
    if (where != where_) {
      CloseAll(false);
      source_.reset();
      tracker_.Reset();
      where_ = where;
    }
    snap_ = std::move(*s);
    return true;
  }

  void CloseTable(int t, bool say) {
    const bool wasOpen = source_ && source_->IsOpen(t);
    if (source_) source_->Close(t);
    subscribed_[static_cast<std::size_t>(t)] = false;
    resubscribe_[static_cast<std::size_t>(t)] = true;
    if (connected_ || wasOpen) Connected(false);
    if (wasOpen && say) Status((Remote() ? texts::kRemoteClosed : texts::kLocalClosed).toString());
    Lamp(t, kRed);
  }
  void CloseAll(bool say) {
    for (int t = 0; t < kDeskTableCount; ++t) CloseTable(t, say);
  }

  bool AllOpen() const {
    for (int t = 0; t < kDeskTableCount; ++t)
      if (!source_ || !source_->IsOpen(t)) return false;
    return true;
  }

  std::unique_ptr<DeskDataSource> MakeSource(const ServerEntry* server) {
    if (o_.options_.makeSource) return o_.options_.makeSource(snap_.setting, server);
    if (!Remote()) return std::make_unique<LocalDataSource>(DeskDatabase(snap_.setting));
    RemoteOptions remote = o_.options_.remote;
    remote.host = server->host;
    remote.port = server->port;
    return std::make_unique<RemoteDataSource>(remote);
  }

  // The server to try: a random usable one when balanced, else the next
  // usable one from the last that worked; a failure moves on to another.
  const ServerEntry* PickServer() {
    QList<int> usable;
    for (int i = 0; i < snap_.servers.servers.size(); ++i)
      if (snap_.servers.servers[i].enabled) usable << i;
    if (usable.isEmpty()) return nullptr;
    if (snap_.servers.loadBalanced) {
      serverIndex_ = usable[QRandomGenerator::global()->bounded(int(usable.size()))];
    } else {
      int next = usable.first();
      for (int i : usable)
        if (i >= serverIndex_) {
          next = i;
          break;
        }
      serverIndex_ = next;
    }
    return &snap_.servers.servers[serverIndex_];
  }

  void Connect() {
    while (!connected_ && (snap_.setting.Server_Auto_Connect || snap_.connectRequested) && !o_.stop_) {
      const ServerEntry* server = nullptr;
      if (Remote()) {
        server = PickServer();
        if (server) {
          Status(texts::kConnectingTo.arg(server->host));
        } else {
          Status(texts::kNoServers.toString());
        }
        Pause(std::chrono::milliseconds(2000));
        if (o_.stop_) return;
      }
      if (!Remote() || server) {
        // A source that lost its server is made anew for the next one.
        if (!source_ || (Remote() && currentServer_ != server->host + ':' + QString::number(server->port))) {
          CloseAll(false);
          source_ = MakeSource(server);
          currentServer_ = server ? server->host + ':' + QString::number(server->port) : QString();
        }
        for (int t = 0; t < kDeskTableCount; ++t) {
          try {
            source_->Open(t);
          } catch (const platform::TableError&) {
            break;  // judged by the lamps below
          }
        }
      }
      for (int t = 0; t < kDeskTableCount; ++t) Lamp(t, source_ && source_->IsOpen(t) ? kGreen : kRed);
      if (AllOpen()) {
        Connected(true);
        Cursor(0);
        Status((Remote() ? texts::kRemoteConnected : texts::kLocalConnected).toString());
        resubscribe_.fill(true);
        subscribeTries_ = 0;
        return;
      }
      Connected(false);
      Cursor(13);
      Status((Remote() ? texts::kRemoteMissing : texts::kLocalMissing).toString());
      if (Remote()) {
        source_.reset();  // another server next time
        currentServer_.clear();
        ++serverIndex_;
      }
      Pause(std::chrono::milliseconds(7000));
      if (!TakeSnapshot()) return;
    }
  }

  void Subscribe() {
    if (subscribeTries_ >= kAttempts) return;
    QList<Abonent> abonents;
    try {
      abonents = o_.options_.abonents ? o_.options_.abonents(snap_.setting) : ReadUsers(snap_.setting);
    } catch (const platform::TableError& e) {
      Status(e.Text());
      return;  // tried again next cycle
    }
    bool refused = false;
    for (int t = 0; t < kDeskTableCount; ++t) {
      const auto i = static_cast<std::size_t>(t);
      if (!resubscribe_[i]) continue;
      if (!source_ || !source_->IsOpen(t)) {
        // Found closed: like the poll, the desk connects again.
        CloseTable(t, true);
        continue;
      }
      try {
        if (!source_->Subscribe(t, abonents)) {
          refused = true;
          subscribed_[i] = false;
          continue;
        }
        if (!tracker_.Placed(t)) tracker_.Place(t, *source_);
        subscribed_[i] = true;
        resubscribe_[i] = false;
      } catch (const platform::TableError&) {
        CloseTable(t, true);
      }
    }
    if (refused) {
      // Refused is not subscribed: nothing is shown, and after a few tries
      // the desk waits for the abonents to change or a new connection.
      ++subscribeTries_;
      Status(texts::kSubscriptionRefused.toString());
    }
  }

  // Runs every request of a queue in order; one that fails stays first for
  // the next cycle until it has had its tries, so order holds.
  template <typename Request, typename Work, typename Drop>
  void Serve(std::deque<Request>& shared, Work work, Drop drop) {
    std::deque<Request> pending;
    {
      std::lock_guard lock(o_.queues_.mutex);
      pending.swap(shared);
    }
    while (!pending.empty() && !o_.stop_) {
      Request& r = pending.front();
      bool done = false;
      try {
        done = work(r);
        if (!done) break;  // its table is not open: it waits
      } catch (const platform::TableError&) {
        if (++r.attempts < kAttempts) break;
        drop(r);
        done = true;
      }
      pending.pop_front();
    }
    std::lock_guard lock(o_.queues_.mutex);
    while (!pending.empty()) {
      shared.push_front(std::move(pending.back()));
      pending.pop_back();
    }
  }

  void Requests() {
    Serve(
        o_.queues_.send,
        [&](SendRequest& r) {
          if (!source_ || !source_->IsOpen(kSendIndex)) return false;
          source_->InsertSend(r.phone, r.message);
          return true;
        },
        [&](SendRequest& r) { Status(texts::kSendDropped.arg(r.phone)); });
    Serve(
        o_.queues_.command,
        [&](CommandRequest& r) {
          if (!source_ || !source_->IsOpen(kManageIndex)) return false;
          source_->InsertCommand(r.command);
          return true;
        },
        [&](CommandRequest&) { Status(texts::kCommandDropped.toString()); });
    Serve(
        o_.queues_.password,
        [&](PasswordRequest& r) {
          bool changed = false;
          // Locally nothing is sent anywhere; a stored form that the Users
          // table cannot hold is refused.
          if (Remote() && r.newStored.size() <= kStoredPasswordSize && source_ && source_->IsOpen(kManageIndex) &&
              subscribed_[kManageIndex])
            changed = source_->ChangePassword(r.phone, r.stored, r.newStored);
          Answer(r, changed);
          return true;
        },
        [&](PasswordRequest& r) { Answer(r, false); });
  }
  void Answer(PasswordRequest& r, bool changed) {
    if (r.done) o_.calls_.Post([done = r.done, changed] { done(changed); });
  }

  // The stored rows of one abonent shown again: those up to where the new
  // rows stand now, read in batches. The rows above are new and come by the
  // poll, whole, as do every other abonent's.
  void Reshow() {
    std::optional<ReshowRequest> r;
    {
      std::lock_guard lock(o_.queues_.mutex);
      r.swap(o_.queues_.reshow);
    }
    NewRowDispatch* dispatch = o_.options_.dispatch;
    if (!r || !dispatch || r->pass <= o_.stoppedPass_ || o_.stopShowing_) return;
    if (!source_ || !source_->IsOpen(kReceiveIndex) || !subscribed_[kReceiveIndex] ||
        !tracker_.Placed(kReceiveIndex)) {
      // It waits for the connection, unless a newer one came meanwhile.
      std::lock_guard lock(o_.queues_.mutex);
      if (!o_.queues_.reshow) o_.queues_.reshow = std::move(r);
      return;
    }
    const int pass = r->pass;
    const int upto = tracker_.Position(kReceiveIndex);
    int position = 0;
    try {
      for (;;) {
        if (o_.stop_ || o_.stopShowing_ || pass <= o_.stoppedPass_ || Superseded()) return;
        QList<DeskRow> rows = source_->AbonentRowsAfter(r->phone, position, upto, NewRowTracker::kBatchRows);
        const bool last = rows.size() < NewRowTracker::kBatchRows;
        if (!rows.isEmpty()) position = rows.last().nmbr;
        o_.calls_.Post([dispatch, pass, rows = std::move(rows), last] { dispatch->ShowAgain(pass, rows, last); });
        if (last) return;
      }
    } catch (const platform::TableError&) {
      // The pass ends with what it has shown; the table connects again.
      o_.calls_.Post([dispatch, pass] { dispatch->ShowAgain(pass, {}, true); });
      CloseTable(kReceiveIndex, true);
    }
  }
  bool Superseded() {
    std::lock_guard lock(o_.queues_.mutex);
    return o_.queues_.reshow.has_value();
  }

  void Poll() {
    for (int t = 0; t < kDeskTableCount && !o_.stop_; ++t) {
      const auto i = static_cast<std::size_t>(t);
      if (!source_ || !source_->IsOpen(t)) {
        CloseTable(t, true);
        continue;
      }
      if (!subscribed_[i]) continue;
      try {
        tracker_.Poll(t, *source_, [&](const QList<DeskRow>& rows) {
          NewRowDispatch* dispatch = o_.options_.dispatch;
          if (!dispatch || o_.stopShowing_) return;
          o_.calls_.Post([dispatch, t, rows] { dispatch->NewRows(t, rows); });
        });
      } catch (const platform::TableError&) {
        CloseTable(t, true);
      }
    }
  }

  void Cycle() {
    if (!TakeSnapshot()) return;
    if (o_.closeRequested_.exchange(false)) CloseAll(true);
    if (o_.resubscribe_.exchange(false)) {
      resubscribe_.fill(true);
      subscribeTries_ = 0;
    }
    Connect();
    if (o_.stop_) return;
    bool pending = false;
    for (bool r : resubscribe_) pending = pending || r;
    if (connected_ && pending) Subscribe();
    if (o_.stop_) return;
    Requests();
    if (o_.stop_) return;
    Reshow();
    if (o_.stop_) return;
    Poll();
  }

  TProcessData& o_;
  Snapshot snap_;
  QString where_;
  QString currentServer_;
  int serverIndex_ = 0;
  std::unique_ptr<DeskDataSource> source_;
  NewRowTracker tracker_;
  bool connected_ = false;
  std::array<bool, kDeskTableCount> subscribed_{};
  std::array<bool, kDeskTableCount> resubscribe_{};
  int subscribeTries_ = 0;
};

namespace {
class LoopThread final : public QThread {
 public:
  explicit LoopThread(std::function<void()> body) : body_(std::move(body)) {}
  void run() override { body_(); }

 private:
  std::function<void()> body_;
};
}  // namespace

TProcessData::TProcessData(DeskHost& host, ProcessingOptions options)
    : host_(host), options_(std::move(options)), context_(std::make_unique<QObject>()), calls_(context_.get()) {
  loop_ = std::make_unique<Loop>(*this);
  thread_ = std::make_unique<LoopThread>([this] { loop_->Run(); });
  thread_->setObjectName(QStringLiteral("TProcessData"));
  thread_->start();
}

TProcessData::~TProcessData() {
  if (!stopped_) Stop(std::chrono::milliseconds(5000));
}

void TProcessData::CloseDataSets() { closeRequested_ = true; }
void TProcessData::StopShowing() { stopShowing_ = true; }
void TProcessData::MarkTablesChanged() { resubscribe_ = true; }

bool TProcessData::ReshowStoredMessages(int messageClass, const QString& phone, bool stopItemShown) {
  // Without a dispatch nothing would be shown, nor the stop item hidden.
  if (!options_.dispatch || messageClass < 1 || messageClass > 5 || phone.isEmpty()) return false;
  const int pass = ++passes_;
  // The dispatch knows of the pass at once, so a stop before its first rows
  // still ends it.
  options_.dispatch->BeginShowAgain(pass, {messageClass, phone}, stopItemShown);
  std::lock_guard lock(queues_.mutex);
  queues_.reshow = ReshowRequest{pass, phone};
  return true;
}

void TProcessData::StopInfo() {
  // The passes asked for so far, not a later one: a stop while no pass runs
  // leaves nothing behind.
  stoppedPass_ = passes_;
  if (options_.dispatch) options_.dispatch->StopInfo();
}

bool TProcessData::Stop(std::chrono::milliseconds limit) {
  stopped_ = true;
  stop_ = true;
  calls_.Cancel();
  if (!thread_) return true;
  if (thread_->wait(QDeadlineTimer(limit.count()))) return true;
  // A connection attempt that hangs past the limit: the thread is left to
  // end on its own with the process rather than freed under it.
  (void)thread_.release();
  (void)loop_.release();
  return false;
}

void TProcessData::QueueSendRow(const QString& phone, const QString& message) {
  std::lock_guard lock(queues_.mutex);
  queues_.send.push_back({phone, message});
}

void TProcessData::QueueManageRow(const QString& command) {
  std::lock_guard lock(queues_.mutex);
  queues_.command.push_back({command});
}

void TProcessData::QueuePasswordChange(const QString& phone, const QString& stored, const QString& newStored,
                                       std::function<void(bool)> done) {
  std::lock_guard lock(queues_.mutex);
  queues_.password.push_back({phone, stored, newStored, std::move(done)});
}

ProcessingFactory MakeProcessingFactory(std::function<ProcessingOptions()> options) {
  return [options](DeskHost& host) -> std::unique_ptr<DeskProcessing> {
    return std::make_unique<TProcessData>(host, options ? options() : ProcessingOptions{});
  };
}

}  // namespace desk
