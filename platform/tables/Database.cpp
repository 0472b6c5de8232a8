#include "platform/tables/Database.h"

#include <QFile>

#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QUrl>
#include <QUrlQuery>

#include "platform/tables/TableError.h"

namespace platform {

namespace {
// The first copy of the header of SQLite's write-ahead log index (the -shm
// file): version, change counter, page size, last valid frame, page count,
// checksums and salts.
constexpr std::size_t kWalIndexHeaderSize = 48;

// Reads the start of a log index file. Closing a descriptor of a file drops
// every POSIX lock this process holds on it, the engine's own locks on the
// index among them: another program opening the table then takes the index
// for unused and builds it anew, under this process's mapping of it (its next
// read of the table dies of SIGBUS). So each index file is opened once and
// its descriptor kept; it is closed only once the name stands for another
// file, whose predecessor no connection of this process can still hold.
ssize_t ReadIndexHeader(const QByteArray& path, char* buffer, std::size_t size) {
  struct Open {
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
  };
  static std::mutex mutex;
  static std::map<QByteArray, Open> open;
  struct stat st {};
  std::lock_guard lock(mutex);
  if (::stat(path.constData(), &st) != 0) {
    // Removed by the table's last connection: none of this process holds it.
    if (const auto gone = open.find(path); gone != open.end()) {
      if (gone->second.fd >= 0) ::close(gone->second.fd);
      open.erase(gone);
    }
    return -1;
  }
  Open& file = open[path];
  if (file.fd >= 0 && (file.dev != st.st_dev || file.ino != st.st_ino)) {
    ::close(file.fd);
    file.fd = -1;
  }
  if (file.fd < 0) {
    file.fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) return -1;
    struct stat opened {};
    if (::fstat(file.fd, &opened) == 0) {
      file.dev = opened.st_dev;
      file.ino = opened.st_ino;
    }
  }
  return ::pread(file.fd, buffer, size, 0);
}
}  // namespace

Database Database::Sqlite(const QString& dataDir) {
  Database db;
  db.engine_ = Engine::Sqlite;
  db.dataDir_ = dataDir;
  return db;
}

Database Database::Postgres(const QString& uri) {
  const QString op = QStringLiteral("connection");
  const QUrl url(uri, QUrl::StrictMode);
  if (!url.isValid() || (url.scheme() != QLatin1String("postgresql") && url.scheme() != QLatin1String("postgres")))
    throw TableError(QString(), op, QStringLiteral("not a postgresql:// URI: %1").arg(url.toDisplayString()));
  if (!url.password().isEmpty())
    throw TableError(QString(), op, QStringLiteral("the URI must not hold a password; put it into ~/.pgpass"));
  Database db;
  db.engine_ = Engine::Postgres;
  db.host_ = url.host();
  db.port_ = url.port(5432);
  db.user_ = url.userName();
  db.dbName_ = url.path().mid(1);
  if (db.dbName_.contains(QLatin1Char('/')))
    throw TableError(QString(), op, QStringLiteral("bad database name in %1").arg(uri));
  QStringList options;
  for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
    if (key == QLatin1String("password"))
      throw TableError(QString(), op, QStringLiteral("the URI must not hold a password; put it into ~/.pgpass"));
    if (key.contains(QLatin1Char(';')) || value.contains(QLatin1Char(';')))
      throw TableError(QString(), op, QStringLiteral("bad option %1").arg(key));
    options << QStringLiteral("%1=%2").arg(key, value);
  }
  db.options_ = options.join(QLatin1Char(';'));
  db.uri_ = url.toString();
  return db;
}

QString Database::TableFile(const QString& table) const {
  if (engine_ != Engine::Sqlite) return QString();
  return QDir(dataDir_).filePath(table + QStringLiteral(".db"));
}

QString Database::Describe() const {
  return engine_ == Engine::Sqlite ? QStringLiteral("SQLite files in %1").arg(dataDir_) : uri_;
}

Database ChooseDatabase(const QString& connection, const QString& dataDir) {
  if (connection.trimmed().isEmpty()) return Database::Sqlite(dataDir);
  return Database::Postgres(connection.trimmed());
}

QByteArray TableChangeStamp(const Database& db, const QString& table) {
  if (!db.IsSqlite()) return {};
  QByteArray stamp;
  const QByteArray file = QFile::encodeName(db.TableFile(table));
  for (const QByteArray& path : {file, file + "-wal"}) {
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) {
      stamp += "-;";
      continue;
    }
    stamp += QByteArray::number(qulonglong(st.st_ino)) + ',' + QByteArray::number(qlonglong(st.st_size)) + ',' +
             QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.' + QByteArray::number(qlonglong(st.st_mtim.tv_nsec)) +
             ';';
  }
  // Size and time alone miss a commit into a log that started again from its
  // beginning after a checkpoint (the size stays) within one tick of the
  // file system's clock (so does the time). The header of the log's shared
  // index counts every commit: it tells them apart.
  char header[kWalIndexHeaderSize];
  const ssize_t n = ReadIndexHeader(file + "-shm", header, sizeof header);
  if (n > 0) stamp += QByteArray(header, int(n)).toHex();
  return stamp;
}

}  // namespace platform
