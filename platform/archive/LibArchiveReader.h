#pragma once

#include <QString>

#include <cstdint>
#include <functional>

struct archive;
struct archive_entry;

namespace platform {

// One pass over an archive through libarchive (LHA format only). Errors come
// as ArchiveError with the archive's path and libarchive's reason.
class LibArchiveReader {
 public:
  explicit LibArchiveReader(const QString& path);
  ~LibArchiveReader();
  LibArchiveReader(const LibArchiveReader&) = delete;
  LibArchiveReader& operator=(const LibArchiveReader&) = delete;

  // Moves to the next member; false at the end of the archive.
  bool Next();
  archive_entry* Entry() const { return entry_; }
  QString Path() const;
  // Offset of the current member's header in the file.
  std::int64_t HeaderOffset() const;

  // Passes the current member's bytes to `take` chunk by chunk.
  void ReadData(const std::function<void(const char*, std::size_t)>& take);
  void Skip();

  [[noreturn]] void Fail(const QString& what) const;

 private:
  QString path_;
  archive* a_ = nullptr;
  archive_entry* entry_ = nullptr;
};

}  // namespace platform
