#include "SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/root/MachineRoot.h"

namespace platform {

SingleInstance::SingleInstance(const QString& name, const QString& machineRoot) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]+$"));
  // A name that could leave the locks directory is folded to a safe one.
  QString safe = name;
  if (!plain.match(safe).hasMatch() || safe.startsWith('.'))
    safe = QString::fromLatin1(name.toUtf8().toHex());
  const QString root = machineRoot.isEmpty() ? MachineRoot() : machineRoot;
  lockPath_ = root + "/locks/" + safe + ".lock";
  lock_ = std::make_unique<QLockFile>(lockPath_);
  // Never treat a lock as stale by age: only a dead holder frees it
  // (QLockFile checks whether the recorded process still runs).
  lock_->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() { Release(); }

bool SingleInstance::TryAcquire() {
  if (lock_->isLocked()) return true;
  error_.clear();
  const QString dir = QFileInfo(lockPath_).absolutePath();
  if (!QDir().mkpath(dir)) {
    error_ = QStringLiteral("cannot create %1").arg(dir);
    return false;
  }
  if (lock_->tryLock(0)) return true;
  switch (lock_->error()) {
    case QLockFile::LockFailedError: {
      qint64 pid = 0;
      QString host, app;
      lock_->getLockInfo(&pid, &host, &app);
      error_ = QStringLiteral("already running (process %1)").arg(pid);
      break;
    }
    case QLockFile::PermissionError:
      error_ = QStringLiteral("no permission to create %1").arg(lockPath_);
      break;
    default:
      error_ = QStringLiteral("cannot lock %1").arg(lockPath_);
      break;
  }
  return false;
}

bool SingleInstance::IsHeld() const { return lock_->isLocked(); }

void SingleInstance::Release() {
  if (lock_ && lock_->isLocked()) lock_->unlock();
}

qint64 SingleInstance::HolderPid() const {
  if (lock_->isLocked()) return 0;
  QLockFile probe(lockPath_);
  qint64 pid = 0;
  QString host, app;
  if (!probe.getLockInfo(&pid, &host, &app)) return 0;
  // Only a live holder counts.
  if (probe.tryLock(0)) {
    probe.unlock();
    return 0;
  }
  return pid;
}

}  // namespace platform
