// GetFTPFileTimer: the transfers that follow a listing, one file after the
// other, each step started when the client has answered the one before.

#include <QFile>
#include <QFileInfo>

#include "core/ftpintake/FtpDataFiles.h"
#include "core/ftpintake/FtpIntake.h"
#include "core/ftpintake/FtpIntakeHost.h"
#include "core/ftpintake/FtpIntakeTexts.h"
#include "core/tables/CodedValues.h"

namespace core {

namespace ft = ftptexts;
using platform::FtpResult;

namespace {

// An empty marker file; a marker that cannot be written only costs the
// protection against a second copy.
void MarkTaken(const QString& path) {
  QFile marker(path);
  if (marker.open(QIODevice::WriteOnly)) marker.close();
}

}  // namespace

void FtpIntake::GetFTPFileTimer() {
  GetFTPFile.stop();  // once per listing
  if (!online_ || FFtpBusy || host_.ArchiveBusy()) return;
  FFtpBusy = true;
  pending_ = FFtpFileList;
  NextFile(++walk_);
}

void FtpIntake::AbortTransfers() {
  ++walk_;  // what is still under way finds itself abandoned
  pending_.clear();
  FFtpBusy = false;
}

void FtpIntake::NextFile(quint64 walk) {
  if (walk != walk_) return;
  if (pending_.isEmpty() || !online_) {
    pending_.clear();
    FFtpBusy = false;
    return;
  }
  const QString name = pending_.takeFirst();
  const bool present = QFileInfo::exists(LocalPath(Dir(), name)) || QFileInfo::exists(PartPath(Dir(), name));
  if (!present) Trace(ft::kPreparing + name);
  Expect(FtpClient.size(name), [this, walk, name, present](const FtpResult& r) {
    if (walk != walk_) return;
    const qint64 size = r.ok() && r.size > 0 ? r.size : 0;  // a failed SIZE counts as 0
    if (!present) Trace(r.ok() ? ft::kSizeKnown.arg(size) : ft::kSizeFailed + name);
    OnRemoteSize(walk, name, size);
  });
}

void FtpIntake::OnRemoteSize(quint64 walk, const QString& name, qint64 size) {
  const QString dir = Dir();
  const QFileInfo part(PartPath(dir, name));
  const QFileInfo local(LocalPath(dir, name));
  const bool taken = QFileInfo::exists(TakenPath(dir, name));

  if (size > kMaxMessageFileSize) {
    // No unit writes such a file: not fetched, but removed with a trace,
    // once (the marker stays while the server refuses the delete).
    if (!taken) {
      Log(tmError, ft::kFileError, ft::kFileTooLarge.arg(name).arg(size).arg(kMaxMessageFileSize));
      MarkTaken(TakenPath(dir, name));
    }
    QFile::remove(part.filePath());
    return DeleteRemote(walk, name);
  }

  if (part.exists()) {
    if (size == 0) return NextFile(walk);  // nothing known to compare with: later
    if (part.size() == size) {
      // Complete since the last cycle, and the remote file has not grown
      // since: mark it taken, let ProcessDataFiles see it, delete the remote.
      Trace(ft::kTransferDone.arg(name));
      MarkTaken(TakenPath(dir, name));
      if (local.exists()) {
        QFile::remove(part.filePath());  // the same file is already waiting
      } else if (!QFile::rename(part.filePath(), local.filePath())) {
        Log(tmError, ft::kFileError,
            ft::kKeptForRetry.arg(name, QStringLiteral("rename failed")));
        return NextFile(walk);
      }
      return DeleteRemote(walk, name);
    }
    if (part.size() < size) {
      Trace(ft::kResuming + name);
      Expect(FtpClient.resume(name, part.filePath()), [this, walk](const FtpResult&) { NextFile(walk); });
      return;
    }
    // Longer than the remote file: it was replaced by another; start afresh.
    QFile::remove(part.filePath());
    return StartDownload(walk, name, size);
  }

  if (local.exists() || taken) {
    // Already taken in (and perhaps stored): only the remote copy is left.
    if (size > 0 && (taken || local.size() == size)) {
      Trace(ft::kTransferDone.arg(name));
      MarkTaken(TakenPath(dir, name));
      return DeleteRemote(walk, name);
    }
    return NextFile(walk);
  }

  if (size > 0) return StartDownload(walk, name, size);
  NextFile(walk);
}

void FtpIntake::StartDownload(quint64 walk, const QString& name, qint64 size) {
  Log(tmInformation, ft::kTransferStartedRow.arg(name).arg(size), QString());
  Trace(ft::kTransferStartedTrace.arg(name));
  // Into <name>.part: what arrives stays there, out of ProcessDataFiles'
  // sight, until a later cycle finds it as long as the remote file.
  Expect(FtpClient.retrieve(name, PartPath(Dir(), name)), [this, walk](const FtpResult&) { NextFile(walk); });
}

void FtpIntake::DeleteRemote(quint64 walk, const QString& name) {
  Expect(FtpClient.remove(name), [this, walk, name](const FtpResult& r) {
    // Refused: the marker keeps the file from being taken in again.
    if (r.ok()) QFile::remove(TakenPath(Dir(), name));
    NextFile(walk);
  });
}

}  // namespace core
