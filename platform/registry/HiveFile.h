#pragma once

#include <QString>

#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>

#include "platform/registry/RegistryTree.h"

namespace platform {

// One hive file shared by every process of the machine, cached in this one.
//
// Reading: before each operation the file's identity (device, inode, size,
// modification time) is compared with that of the copy in memory, and the
// file is read again when it differs. The file that was read stays open, so
// its inode cannot be reused by a later file and a replaced file always shows
// as a new inode.
//
// Writing: read-modify-write under flock() on "<file>.lock", the new text
// goes to a temporary file in the same directory, is fsync'd and renamed over
// the hive, so a reader sees the old file or the new one, never half of one.
// A broken file (one that does not parse) is never written over: Update
// throws as Snapshot does and leaves it as it is.
//
// One object per path in a process (see ForPath); it is safe to use from
// several threads.
class HiveFile {
 public:
  // hiveName is the name its sections start with, e.g. "HKEY_CURRENT_USER".
  static std::shared_ptr<HiveFile> ForPath(const QString& path, const QString& hiveName);

  HiveFile(QString path, QString hiveName);
  ~HiveFile();
  HiveFile(const HiveFile&) = delete;
  HiveFile& operator=(const HiveFile&) = delete;

  const QString& Path() const { return m_path; }

  // The current tree; a missing file is an empty hive. Throws RegistryError
  // Io or Parse.
  std::shared_ptr<const RegistryKey> Snapshot();

  // Applies change to the current tree and writes the result, unless change
  // returns false (nothing changed) or throws. Creates the directory. Throws
  // RegistryError Io or Parse, or whatever change throws.
  void Update(const std::function<bool(RegistryKey&)>& change);

 private:
  struct Identity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long mtimeNs = 0;
    bool operator==(const Identity&) const = default;
  };

  Identity CurrentIdentity() const;
  void RefreshLocked();
  void LoadLocked();
  void WriteLocked(const QByteArray& text);

  const QString m_path;
  const QString m_hiveName;
  std::mutex m_mutex;
  bool m_loaded = false;
  Identity m_identity;
  int m_heldFd = -1;  // the file m_tree was read from
  std::shared_ptr<const RegistryKey> m_tree;
  QString m_parseError;  // set when the file at m_identity does not parse
};

}  // namespace platform
