#include "platform/tables/Database.h"

#include <QFile>

#include <fcntl.h>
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
  const int shm = ::open((file + "-shm").constData(), O_RDONLY | O_CLOEXEC);
  if (shm >= 0) {
    char header[kWalIndexHeaderSize];
    const ssize_t n = ::pread(shm, header, sizeof header, 0);
    ::close(shm);
    if (n > 0) stamp += QByteArray(header, n).toHex();
  }
  return stamp;
}

}  // namespace platform
