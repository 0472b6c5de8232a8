#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace platform {

// A program-wide guard in place of a named mutex: the first process that
// acquires a name holds it until it ends; a lock left by a process that died
// is taken over, not obeyed.
class SingleInstance {
 public:
  // `name` is a plain word (letters, digits, '_', '-', '.'); the lock lives in
  // <machineRoot>/locks/<name>.lock.
  explicit SingleInstance(const QString& name, const QString& machineRoot = QString());
  ~SingleInstance();

  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this process now holds the name (also when it held it already).
  bool TryAcquire();
  bool IsHeld() const;
  void Release();

  // Process id of the holder when another live process holds the name, else 0.
  qint64 HolderPid() const;
  QString LockPath() const { return lockPath_; }
  // Why the last TryAcquire failed, for the operator.
  QString ErrorText() const { return error_; }

 private:
  QString lockPath_;
  std::unique_ptr<QLockFile> lock_;
  QString error_;
};

}  // namespace platform
