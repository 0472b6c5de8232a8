#include "core/commands/CommandThread.h"

#include <QMetaObject>

#include "core/tables/CodedValues.h"
#include "core/tables/Schema.h"
#include "core/tables/SharedTables.h"
#include "platform/tables/Connection.h"
#include "platform/tables/TableError.h"

namespace core::commands {

namespace {

// Enough to find the oldest waiting row past those given up on.
constexpr int kRowsPerLook = 64;

}  // namespace

TCommandThread::TCommandThread(QObject* context, CommandProcessor& processor, platform::Database manage,
                               std::function<bool()> archiveBusy, QSet<int> queuedAtStart, Timing timing)
    : context_(context),
      processor_(processor),
      manage_(std::move(manage)),
      waiter_(manage_, QString::fromLatin1(kManageTable)),
      archiveBusy_(std::move(archiveBusy)),
      queuedAtStart_(std::move(queuedAtStart)),
      timing_(timing) {}

TCommandThread::~TCommandThread() {
  Terminate();
  wait();
}

void TCommandThread::Terminate() {
  {
    std::lock_guard lock(mutex_);
    terminate_ = true;
  }
  wake_.notify_all();
  waiter_.Wake();
}

bool TCommandThread::Sleep(std::chrono::milliseconds ms) {
  std::unique_lock lock(mutex_);
  return !wake_.wait_for(lock, ms, [this] { return terminate_.load(); });
}

template <typename R, typename F>
std::optional<R> TCommandThread::OnMainThread(F work) {
  struct HandOver {
    bool abandoned = false;
    bool done = false;
    R result{};
  };
  auto state = std::make_shared<HandOver>();
  // The call runs only while `context_` lives, and `context_` owns this
  // thread object and waits for it before it goes: `this` is alive there.
  QMetaObject::invokeMethod(
      context_,
      [this, state, work]() mutable {
        {
          std::lock_guard lock(mutex_);
          if (state->abandoned) return;
        }
        R result = work();
        {
          std::lock_guard lock(mutex_);
          state->result = std::move(result);
          state->done = true;
        }
        wake_.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [&] { return state->done || terminate_.load(); });
  if (!state->done) {
    state->abandoned = true;
    return std::nullopt;
  }
  return std::move(state->result);
}

std::optional<int> TCommandThread::NextRow(platform::detail::Connection& c, bool& beforeStart) {
  const auto rows = c.Rows(QStringLiteral(R"(SELECT "Nmbr", "CommandStatus" FROM "Manage")"
                                          R"( WHERE "CommandStatus" = ? OR "CommandStatus" = ?)"
                                          R"( ORDER BY "Nmbr" LIMIT %1)")
                               .arg(kRowsPerLook),
                           {int(csNew), int(csRunning)}, QStringLiteral("poll"));
  for (const auto& row : rows) {
    const int nmbr = row.value(0).toInt();
    const bool running = row.value(1).toInt() == csRunning;
    if (givenUp_.contains(nmbr)) continue;
    beforeStart = queuedAtStart_.contains(nmbr);
    // A query left running by an earlier run of the service is taken again;
    // the one this run is searching is not waiting.
    if (running && !beforeStart) continue;
    return nmbr;
  }
  return std::nullopt;
}

void TCommandThread::run() {
  if (!Sleep(timing_.FirstWait)) return;
  // This thread's own connection to Manage, kept between looks; it holds no
  // lock and no open statement between them.
  std::unique_ptr<platform::detail::Connection> manage;
  QByteArray idleStamp;  // Manage as it stood when the last look found nothing
  while (!terminate_) {
    if (archiveBusy_ && archiveBusy_()) {
      manage.reset();
      // The archive empties Manage and starts its numbering again: what was
      // noted by number no longer applies.
      queuedAtStart_.clear();
      givenUp_.clear();
      if (!Sleep(timing_.Poll)) return;
      continue;
    }
    // Nobody wrote Manage since the last look found nothing: nothing to find now.
    const QByteArray stamp = platform::TableChangeStamp(manage_, QString::fromLatin1(kManageTable));
    if (!stamp.isEmpty() && stamp == idleStamp) {
      // Sleep until somebody writes Manage (a look every 2 s all the same).
      if (waiter_.Available()) {
        // A write seen on Manage's files is looked at, whatever the mark says.
        if (waiter_.Wait(std::chrono::seconds(2))) idleStamp.clear();
        if (terminate_) return;
      } else if (!Sleep(timing_.Poll)) {
        return;
      }
      continue;
    }
    idleStamp.clear();
    std::optional<int> next;
    bool beforeStart = false;
    try {
      if (!manage)
        manage = std::make_unique<platform::detail::Connection>(manage_, QString::fromLatin1(kManageTable),
                                                                QStringLiteral("poll"), false);
      next = NextRow(*manage, beforeStart);
    } catch (const platform::TableError&) {
      manage.reset();  // Manage missing or unreachable: look again in the next cycle
      next.reset();
    }
    if (!next) {
      idleStamp = stamp;
      if (!Sleep(timing_.Poll)) return;
      continue;
    }
    const int nmbr = *next;
    CommandProcessor* processor = &processor_;
    const auto step = OnMainThread<CommandProcessor::Step>(
        [processor, nmbr, beforeStart] { return processor->Begin(nmbr, beforeStart); });
    if (!step) return;
    queuedAtStart_.remove(nmbr);
    switch (step->kind) {
      case CommandProcessor::Step::NotReady:
        if (!Sleep(timing_.Poll)) return;
        break;
      case CommandProcessor::Step::Failed:
        givenUp_.insert(nmbr);
        break;
      case CommandProcessor::Step::Stop:
        // The service is ending; the rows behind wait for the next start.
        Sleep(std::chrono::hours(24 * 365));
        return;
      case CommandProcessor::Step::Search: {
        ArchiveSearchResult found = SearchArchives(step->plan, &terminate_);
        if (found.Cancelled) return;  // the row stays running; the next start takes it again
        if (!OnMainThread<bool>([processor, nmbr, found] {
              processor->FinishQuery(nmbr, found);
              return true;
            }))
          return;
        break;
      }
      case CommandProcessor::Step::Gone:
      case CommandProcessor::Step::Done:
        break;
    }
  }
}

// ---- the queue --------------------------------------------------------------

CommandQueue::CommandQueue(CommandHost& host, QObject* parent)
    : QObject(parent), host_(host), processor_(host) {}

CommandQueue::~CommandQueue() {
  if (thread_) {
    thread_->Terminate();
    thread_->wait();
  }
}

bool CommandQueue::Start(TCommandThread::Timing timing) {
  if (thread_) return true;
  platform::Table& manage = host_.Tables().CommandTable();
  if (!manage.IsOpen()) return false;
  QSet<int> waiting;
  for (manage.First(); !manage.Eof(); manage.Next()) {
    const QVariant status = manage.Value(QStringLiteral("CommandStatus"));
    if (!status.isNull() && (status.toInt() == csNew || status.toInt() == csRunning))
      waiting.insert(manage.Value(QStringLiteral("Nmbr")).toInt());
  }
  CommandHost* host = &host_;
  thread_ = std::make_unique<TCommandThread>(
      this, processor_, manage.database(), [host] { return host->ArchiveBusy(); }, std::move(waiting), timing);
  thread_->start();
  return true;
}

void CommandQueue::Terminate() {
  if (thread_) thread_->Terminate();
}

bool CommandQueue::Wait(std::chrono::milliseconds timeout) {
  return !thread_ || thread_->wait(QDeadlineTimer(timeout.count()));
}

}  // namespace core::commands
