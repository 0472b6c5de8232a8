#include "HiveFile.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>

#include "platform/registry/RegistryError.h"
#include "platform/registry/RegistryText.h"

namespace platform {

namespace {

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

[[noreturn]] void ThrowIo(const QString& what, const QString& path, int error) {
  throw RegistryError(RegistryError::Kind::Io,
                      QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error))));
}

// Closes a descriptor on every way out.
class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return m_fd; }
  int Release() {
    int fd = m_fd;
    m_fd = -1;
    return fd;
  }
  void Reset(int fd = -1) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
  }

 private:
  int m_fd;
};

bool ReadAll(int fd, QByteArray& out) {
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, n);
  }
}

bool WriteAll(int fd, const QByteArray& data) {
  const char* p = data.constData();
  qsizetype left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, static_cast<size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    p += n;
    left -= n;
  }
  return true;
}

long long MtimeNs(const struct stat& st) {
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

}  // namespace

std::shared_ptr<HiveFile> HiveFile::ForPath(const QString& path, const QString& hiveName) {
  static std::mutex mutex;
  static std::map<QString, std::weak_ptr<HiveFile>> files;
  const QString key = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  std::lock_guard lock(mutex);
  std::shared_ptr<HiveFile> file = files[key].lock();
  if (!file) {
    file = std::make_shared<HiveFile>(key, hiveName);
    files[key] = file;
  }
  // Forget the paths nobody uses any more.
  for (auto it = files.begin(); it != files.end();) it = it->second.expired() ? files.erase(it) : std::next(it);
  return file;
}

HiveFile::HiveFile(QString path, QString hiveName) : m_path(std::move(path)), m_hiveName(std::move(hiveName)) {}

HiveFile::~HiveFile() {
  if (m_heldFd >= 0) ::close(m_heldFd);
}

HiveFile::Identity HiveFile::CurrentIdentity() const {
  struct stat st;
  if (::stat(Native(m_path).constData(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Identity{};
    ThrowIo(QStringLiteral("cannot look at"), m_path, errno);
  }
  return Identity{true, st.st_dev, st.st_ino, st.st_size, MtimeNs(st)};
}

void HiveFile::LoadLocked() {
  Fd fd(::open(Native(m_path).constData(), O_RDONLY | O_CLOEXEC));
  std::shared_ptr<RegistryKey> tree;
  Identity identity;
  QString parseError;
  if (fd.Get() < 0) {
    if (errno != ENOENT && errno != ENOTDIR) ThrowIo(QStringLiteral("cannot open"), m_path, errno);
    tree = std::make_shared<RegistryKey>();
  } else {
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0) ThrowIo(QStringLiteral("cannot look at"), m_path, errno);
    identity = Identity{true, st.st_dev, st.st_ino, st.st_size, MtimeNs(st)};
    QByteArray text;
    if (!ReadAll(fd.Get(), text)) ThrowIo(QStringLiteral("cannot read"), m_path, errno);
    auto parsed = ParseRegistryText(text, m_hiveName);
    if (auto* error = std::get_if<RegistryParseError>(&parsed))
      parseError = QStringLiteral("%1:%2: %3").arg(m_path).arg(error->line).arg(error->message);
    else
      tree = std::make_shared<RegistryKey>(std::move(std::get<RegistryKey>(parsed)));
  }
  if (m_heldFd >= 0) ::close(m_heldFd);
  m_heldFd = fd.Release();
  m_identity = identity;
  m_tree = std::move(tree);
  m_parseError = parseError;
  m_loaded = true;
}

void HiveFile::RefreshLocked() {
  if (!m_loaded || CurrentIdentity() != m_identity) LoadLocked();
  if (!m_tree) throw RegistryError(RegistryError::Kind::Parse, m_parseError);
}

std::shared_ptr<const RegistryKey> HiveFile::Snapshot() {
  std::lock_guard lock(m_mutex);
  RefreshLocked();
  return m_tree;
}

void HiveFile::Update(const std::function<bool(RegistryKey&)>& change) {
  std::lock_guard lock(m_mutex);
  const QString dir = QFileInfo(m_path).absolutePath();
  if (!QDir().mkpath(dir)) ThrowIo(QStringLiteral("cannot create the directory"), dir, errno);

  const QString lockPath = m_path + QStringLiteral(".lock");
  Fd lockFd(::open(Native(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (lockFd.Get() < 0) ThrowIo(QStringLiteral("cannot open"), lockPath, errno);
  while (::flock(lockFd.Get(), LOCK_EX) != 0)
    if (errno != EINTR) ThrowIo(QStringLiteral("cannot lock"), lockPath, errno);

  // Under the lock no one else replaces the file, so the identity check is
  // enough to know that the copy in memory is the file's.
  RefreshLocked();
  RegistryKey tree = *m_tree;
  if (!change(tree)) return;
  WriteLocked(FormatRegistryText(tree, m_hiveName));
  m_tree = std::make_shared<const RegistryKey>(std::move(tree));
  // The lock is released when lockFd closes.
}

void HiveFile::WriteLocked(const QByteArray& text) {
  static std::atomic<unsigned> counter{0};
  const QString temp = QStringLiteral("%1.tmp-%2-%3").arg(m_path).arg(::getpid()).arg(counter++);
  const QByteArray nativeTemp = Native(temp);
  Fd fd(::open(nativeTemp.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.Get() < 0) ThrowIo(QStringLiteral("cannot create"), temp, errno);

  auto fail = [&](const QString& what, const QString& path) {
    const int error = errno;
    ::unlink(nativeTemp.constData());
    ThrowIo(what, path, error);
  };
  // Keep the permissions that were given to the hive file.
  struct stat old;
  if (m_identity.exists && ::fstat(m_heldFd, &old) == 0) ::fchmod(fd.Get(), old.st_mode & 07777);
  if (!WriteAll(fd.Get(), text)) fail(QStringLiteral("cannot write"), temp);
  if (::fsync(fd.Get()) != 0) fail(QStringLiteral("cannot flush"), temp);
  if (::rename(nativeTemp.constData(), Native(m_path).constData()) != 0) fail(QStringLiteral("cannot replace"), m_path);

  Fd dirFd(::open(Native(QFileInfo(m_path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.Get() >= 0) ::fsync(dirFd.Get());

  // The temporary file is now the hive file: keep it open as the file read.
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0) ThrowIo(QStringLiteral("cannot look at"), m_path, errno);
  if (m_heldFd >= 0) ::close(m_heldFd);
  m_heldFd = fd.Release();
  m_identity = Identity{true, st.st_dev, st.st_ino, st.st_size, MtimeNs(st)};
}

}  // namespace platform
