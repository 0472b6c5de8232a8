#include "core/tables/TableWriter.h"

#include <QObject>
#include <QThread>

#include <algorithm>

#include "core/tables/Schema.h"
#include "platform/service/BlockingCall.h"

namespace core {

using platform::Table;
using platform::TableError;

namespace {
template <typename T>
std::vector<T> Slice(const std::vector<T>& v, std::size_t from, std::size_t count) {
  return std::vector<T>(v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(from + count));
}
}  // namespace

QVariantMap LogRowValues(const LogRow& row) {
  QVariantMap values{{QStringLiteral("DateEvent"), row.dateEvent},
                     {QStringLiteral("TimeEvent"), row.timeEvent},
                     {QStringLiteral("TypeMessage"), row.typeMessage},
                     {QStringLiteral("Message"), row.message},
                     {QStringLiteral("Other"), row.other}};
  // Always both fields, empty or not: rows that name the same fields go into
  // one statement.
  values.insert(QStringLiteral("Phone"), row.phone.isEmpty() ? QVariant() : QVariant(row.phone));
  values.insert(QStringLiteral("Port"), row.port ? QVariant(*row.port) : QVariant());
  return values;
}

QVariantMap ReceiveRowValues(const ReceiveRow& row) {
  return {{QStringLiteral("DateEvent"), row.dateEvent},
          {QStringLiteral("TimeEvent"), row.timeEvent},
          {QStringLiteral("Phone"), row.phone},
          {QStringLiteral("IMSI"), row.imsi},
          {QStringLiteral("Port"), row.port},
          {QStringLiteral("ClassMessage"), row.classMessage},
          {QStringLiteral("Message"), row.message},
          {QStringLiteral("Other"), row.other}};
}

TableWriter::TableWriter(Table::LostRowHandler lost, std::function<void()> finished)
    : lost_(std::move(lost)), finished_(std::move(finished)), thread_(std::make_unique<QThread>()),
      context_(std::make_unique<QObject>()) {
  thread_->setObjectName(QStringLiteral("table writer"));
  context_->moveToThread(thread_.get());
  thread_->start();
}

TableWriter::~TableWriter() {
  try {
    Close();
  } catch (const std::exception&) {
    // A commit failing at the end: its rows went to the lost-row handler.
  }
  // The context goes in its own thread; the thread then ends.
  QObject* context = context_.release();
  QMetaObject::invokeMethod(context, [context] { delete context; }, Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
}

void TableWriter::Open(Target target, const platform::Database& db) {
  platform::RunInThreadOf(context_.get(), [&] {
    std::unique_ptr<Table>& table = target == Target::Log ? log_ : receive_;
    if (table && table->IsOpen()) return;
    table = std::make_unique<Table>(db, SharedTableDef(target == Target::Log ? kLogTable : kReceiveTable));
    try {
      table->Open();
      const bool isLog = target == Target::Log;
      table->SetGroupCommit(true, [this, isLog](const QString& why, const QVariantMap& row, const QVariant& key) {
        RowLost(isLog, key, why, row);
      });
    } catch (...) {
      table.reset();
      throw;
    }
    std::lock_guard lock(mutex_);
    (target == Target::Log ? logOpen_ : receiveOpen_) = true;
  });
}

void TableWriter::Close() {
  Drain();
  std::exception_ptr failure;
  platform::RunInThreadOf(context_.get(), [&] {
    {
      std::lock_guard lock(mutex_);
      logOpen_ = receiveOpen_ = false;
    }
    for (std::unique_ptr<Table>* table : {&log_, &receive_}) {
      try {
        if (*table) (*table)->Close();
      } catch (...) {
        failure = std::current_exception();
      }
      table->reset();
    }
    // Its connection belongs to this thread.
    notes_.reset();
  });
  if (failure) std::rethrow_exception(failure);
}

void TableWriter::SetHeldMessageNotes(HeldMessageNotesMaker make) {
  std::lock_guard lock(mutex_);
  makeNotes_ = std::move(make);
}

bool TableWriter::IsOpen(Target target) const {
  std::lock_guard lock(mutex_);
  return target == Target::Log ? logOpen_ : receiveOpen_;
}

std::uint64_t TableWriter::Queue(LogRow row) { return Push(std::move(row)); }
std::uint64_t TableWriter::Queue(ReceiveRow row, std::optional<HeldMessage> held) {
  return Push(HeldRow{std::move(row), std::move(held)});
}

std::uint64_t TableWriter::Push(Row row) {
  bool wake = false;
  std::uint64_t number;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(row));
    number = ++queued_;
    wake = !std::exchange(scheduled_, true);
  }
  // One hand-over per group, not per row: the writer takes everything
  // queued when it comes round.
  if (wake) QMetaObject::invokeMethod(context_.get(), [this] { Work(); }, Qt::QueuedConnection);
  return number;
}

std::uint64_t TableWriter::Queued() const {
  std::lock_guard lock(mutex_);
  return queued_;
}

std::uint64_t TableWriter::Committed() const {
  std::lock_guard lock(mutex_);
  return committed_;
}

bool TableWriter::Drain() {
  if (QThread::currentThread() == thread_.get()) return true;
  std::unique_lock lock(mutex_);
  const std::uint64_t target = queued_;
  committedChanged_.wait(lock, [&] { return committed_ >= target; });
  return !std::exchange(lostSinceDrain_, false);
}

std::vector<TableWriter::Group> TableWriter::TakeFinished() {
  std::lock_guard lock(mutex_);
  return std::exchange(done_, {});
}

void TableWriter::RowLost(bool isLog, const QVariant& key, const QString& why, const QVariantMap& row) {
  if (lost_) lost_(why, row, key);
  // Without a key the row was lost as it was appended: Store counts it.
  if (!key.isValid()) return;
  const std::vector<std::pair<qint64, std::uint64_t>>& keys = isLog ? logKeys_ : receiveKeys_;
  const qint64 k = key.toLongLong();
  const auto it = std::find_if(keys.begin(), keys.end(), [k](const auto& entry) { return entry.first == k; });
  // A key not of this group cannot be: the group's rows are all the table
  // holds uncommitted. Counted all the same, against the group's first row.
  groupLost_.push_back(it != keys.end() ? it->second : groupFirst_);
}

std::vector<QVariant> TableWriter::Store(bool isLog, const std::vector<QVariantMap>& values,
                                         const std::vector<std::uint64_t>& numbers, bool commit) {
  if (values.empty()) return {};
  Table* table = isLog ? log_.get() : receive_.get();
  std::vector<QVariant> keys;
  try {
    if (!table || !table->IsOpen())
      throw TableError(isLog ? QString::fromLatin1(kLogTable) : QString::fromLatin1(kReceiveTable),
                       QStringLiteral("append"), QStringLiteral("the table is not open"));
    keys = commit ? table->StoreRows(values) : table->AppendRows(values);
  } catch (const std::exception& e) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      groupLost_.push_back(numbers[i]);
      if (lost_) lost_(QString::fromUtf8(e.what()), values[i], QVariant());
    }
    return std::vector<QVariant>(values.size());
  }
  if (!commit) (isLog ? logUncommitted_ : receiveUncommitted_) += int(values.size());
  std::vector<std::pair<qint64, std::uint64_t>>& known = isLog ? logKeys_ : receiveKeys_;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].isValid())
      known.emplace_back(keys[i].toLongLong(), numbers[i]);
    else
      groupLost_.push_back(numbers[i]);
  }
  return keys;
}

void TableWriter::NoteHeld(const std::vector<QVariant>& keys, const std::vector<const HeldMessage*>& held) {
  std::vector<std::pair<qint64, HeldMessage>> rows;
  for (std::size_t i = 0; i < held.size() && i < keys.size(); ++i)
    if (held[i] && keys[i].isValid()) rows.emplace_back(keys[i].toLongLong(), *held[i]);
  if (rows.empty()) return;
  if (!notes_) {
    HeldMessageNotesMaker make;
    {
      std::lock_guard lock(mutex_);
      make = makeNotes_;
    }
    if (make) notes_ = make();
  }
  if (notes_) notes_->Note(rows);
}

void TableWriter::CommitBoth() {
  // Receive first: a unit message's modem delete and the desk wait for its
  // row, nobody waits for a Log row.
  for (Table* table : {receive_.get(), log_.get()})
    if (table && table->IsOpen()) table->CommitGroup();
  logUncommitted_ = receiveUncommitted_ = 0;
}

void TableWriter::StoreAtOnce(const std::vector<QVariantMap>& logValues, const std::vector<std::uint64_t>& logNumbers,
                              const std::vector<QVariantMap>& receiveValues,
                              const std::vector<std::uint64_t>& receiveNumbers) {
  // Receive first: a unit message's modem delete and the desk wait for its
  // row, nobody waits for a Log row.
  for (const bool isLog : {false, true}) {
    const std::vector<QVariantMap>& values = isLog ? logValues : receiveValues;
    const std::vector<std::uint64_t>& numbers = isLog ? logNumbers : receiveNumbers;
    // At most a full group's rows in one transaction.
    const std::size_t most = std::size_t(Table::kGroupCommitRows);
    if (values.size() <= most) {
      Store(isLog, values, numbers, true);
      continue;
    }
    for (std::size_t from = 0; from < values.size(); from += most) {
      const std::size_t count = std::min(most, values.size() - from);
      Store(isLog, Slice(values, from, count), Slice(numbers, from, count), true);
    }
  }
}

void TableWriter::StoreNoted(const std::vector<QVariantMap>& logValues, const std::vector<std::uint64_t>& logNumbers,
                             const std::vector<QVariantMap>& receiveValues,
                             const std::vector<std::uint64_t>& receiveNumbers,
                             const std::vector<const HeldMessage*>& held) {
  // Each table's rows in statements of many rows; a failing statement
  // only ever loses rows already known by their keys or by their numbers.
  std::size_t log = 0, receive = 0;
  while (log < logValues.size() || receive < receiveValues.size()) {
    // As many rows as a statement takes, from both tables together.
    const std::size_t room = std::size_t(Table::kAppendRowsPerStatement);
    const std::size_t receiveCount = std::min(receiveValues.size() - receive, room);
    const std::size_t logCount = std::min(logValues.size() - log, room - receiveCount);
    // A table commits on its own once it holds kGroupCommitRows rows:
    // before that, the rows so far commit here, after their notes.
    if (logUncommitted_ + int(logCount) >= Table::kGroupCommitRows ||
        receiveUncommitted_ + int(receiveCount) >= Table::kGroupCommitRows)
      CommitBoth();
    NoteHeld(Store(false, Slice(receiveValues, receive, receiveCount), Slice(receiveNumbers, receive, receiveCount)),
             Slice(held, receive, receiveCount));
    Store(true, Slice(logValues, log, logCount), Slice(logNumbers, log, logCount));
    receive += receiveCount;
    log += logCount;
  }
  CommitBoth();
}

void TableWriter::Work() {
  std::vector<Row> rows;
  for (;;) {
    std::uint64_t first, last;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) {
        scheduled_ = false;
        return;
      }
      rows.swap(queue_);
      last = queued_;
      first = last - rows.size() + 1;
    }
    groupLost_.clear();
    groupFirst_ = first;
    std::vector<QVariantMap> logValues, receiveValues;
    std::vector<std::uint64_t> logNumbers, receiveNumbers;
    std::vector<const HeldMessage*> held;  // beside receiveValues
    bool anyHeld = false;
    std::uint64_t number = first;
    for (const Row& row : rows) {
      if (const auto* log = std::get_if<LogRow>(&row)) {
        logValues.push_back(LogRowValues(*log));
        logNumbers.push_back(number++);
      } else {
        const HeldRow& receive = std::get<HeldRow>(row);
        receiveValues.push_back(ReceiveRowValues(receive.row));
        receiveNumbers.push_back(number++);
        held.push_back(receive.held ? &*receive.held : nullptr);
        anyHeld = anyHeld || receive.held;
      }
    }
    if (anyHeld)
      StoreNoted(logValues, logNumbers, receiveValues, receiveNumbers, held);
    else
      StoreAtOnce(logValues, logNumbers, receiveValues, receiveNumbers);
    rows.clear();
    logKeys_.clear();
    receiveKeys_.clear();
    std::sort(groupLost_.begin(), groupLost_.end());
    groupLost_.erase(std::unique(groupLost_.begin(), groupLost_.end()), groupLost_.end());
    bool notify;
    {
      std::lock_guard lock(mutex_);
      committed_ = last;
      if (!groupLost_.empty()) lostSinceDrain_ = true;
      notify = done_.empty();
      done_.push_back({first, last, std::move(groupLost_)});
      groupLost_ = {};
    }
    committedChanged_.notify_all();
    if (notify && finished_) finished_();
  }
}

}  // namespace core
