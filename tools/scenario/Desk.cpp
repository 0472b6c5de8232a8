#include "tools/scenario/Desk.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QTimer>

#include "core/tables/Schema.h"

namespace scenario {

namespace {

constexpr int kRetryMs = 300;

int OpenRows(platform::Table& t, const QString& statusField) {
  int open = 0;
  for (t.First(); !t.Eof(); t.Next()) {
    const int status = t.Value(statusField).toInt();
    if (status == 0 || status == 1) ++open;
  }
  return open;
}

}  // namespace

Desk::Desk(platform::Database db) : db_(std::move(db)) {
  anchor_ = new QObject;
  anchor_->moveToThread(&thread_);
  QObject::connect(&thread_, &QThread::finished, anchor_, &QObject::deleteLater);
  thread_.start();
  QMetaObject::invokeMethod(
      anchor_,
      [this] {
        send_ = std::make_unique<platform::Table>(db_, core::SharedTableDef(QString::fromLatin1(core::kSendTable)));
        manage_ =
            std::make_unique<platform::Table>(db_, core::SharedTableDef(QString::fromLatin1(core::kManageTable)));
        receive_ =
            std::make_unique<platform::Table>(db_, core::SharedTableDef(QString::fromLatin1(core::kReceiveTable)));
        send_->Open();
        manage_->Open();
        receive_->Open();
      },
      Qt::BlockingQueuedConnection);
}

Desk::~Desk() {
  QMetaObject::invokeMethod(
      anchor_,
      [this] {
        send_.reset();
        manage_.reset();
        receive_.reset();
      },
      Qt::BlockingQueuedConnection);
  thread_.quit();
  thread_.wait();
}

void Desk::Run(const QString& table, const QVariantMap& row) {
  platform::Table& t = table == QLatin1String(core::kSendTable) ? *send_ : *manage_;
  try {
    t.Append(row);
    --toWrite_;
  } catch (const std::exception&) {
    ++retries_;
    QTimer::singleShot(kRetryMs, anchor_, [this, table, row] { Run(table, row); });
  }
}

void Desk::QueueCommand(const QString& phone, const QString& text) {
  ++toWrite_;
  const QVariantMap row{{QStringLiteral("Phone"), phone},
                        {QStringLiteral("Message"), text},
                        {QStringLiteral("SendStatus"), 0}};
  QMetaObject::invokeMethod(anchor_, [this, row] { Run(QString::fromLatin1(core::kSendTable), row); });
}

void Desk::QueueManage(const QString& command) {
  ++toWrite_;
  const QVariantMap row{{QStringLiteral("Command"), command}, {QStringLiteral("CommandStatus"), 0}};
  QMetaObject::invokeMethod(anchor_, [this, row] { Run(QString::fromLatin1(core::kManageTable), row); });
}

Desk::Pending Desk::Look() {
  Pending p;
  QMetaObject::invokeMethod(
      anchor_,
      [this, &p] {
        p.rowsToWrite = toWrite_.load();
        try {
          p.sendOpen = OpenRows(*send_, QStringLiteral("SendStatus"));
          p.manageOpen = OpenRows(*manage_, QStringLiteral("CommandStatus"));
          p.receiveRows = receive_->RecordCount();
        } catch (const std::exception&) {
          p.sendOpen = p.manageOpen = -1;  // unknown this time
        }
      },
      Qt::BlockingQueuedConnection);
  return p;
}

LockHolder::LockHolder(platform::Database db, QStringList tables, int ms)
    : db_(std::move(db)), tables_(std::move(tables)), ms_(ms) {}

LockHolder::~LockHolder() {
  if (thread_) thread_->wait();
}

QString LockHolder::Error() const {
  QMutexLocker lock(&mutex_);
  return error_;
}

void LockHolder::Start() {
  thread_.reset(QThread::create([this] {
    std::vector<std::unique_ptr<platform::Table>> held;
    QElapsedTimer waited;
    waited.start();
    try {
      for (const QString& name : tables_) {
        auto t = std::make_unique<platform::Table>(db_, core::SharedTableDef(name));
        t->Open();
        t->Lock();
        held.push_back(std::move(t));
      }
      waitedMs_ = int(waited.elapsed());
      QThread::msleep(ulong(ms_));
    } catch (const std::exception& e) {
      QMutexLocker lock(&mutex_);
      error_ = QString::fromUtf8(e.what());
    }
    for (auto& t : held) t->Unlock();
    held.clear();
    finished_ = true;
  }));
  thread_->start();
}

}  // namespace scenario
