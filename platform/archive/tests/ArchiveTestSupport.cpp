#include "platform/archive/tests/ArchiveTestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <archive.h>
#include <archive_entry.h>

#include "platform/archive/Crc16.h"

namespace archive_test {

QByteArray RandomBytes(qsizetype size, std::uint32_t seed) {
  QByteArray out(size, Qt::Uninitialized);
  std::uint32_t x = seed ? seed : 1;
  for (qsizetype i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out[i] = static_cast<char>(x >> 24);
  }
  return out;
}

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
  return path;
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray TableSnapshot(const QTemporaryDir& dir, int rows) {
  const QString path = dir.filePath(QStringLiteral("snapshot.sqlite"));
  const QString connection = QUuid::createUuid().toString();
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    if (!db.open()) return {};
    QSqlQuery q(db);
    q.exec(QStringLiteral("CREATE TABLE log (id INTEGER PRIMARY KEY, at TEXT, phone TEXT, unit INTEGER, "
                          "message TEXT)"));
    db.transaction();
    q.prepare(QStringLiteral("INSERT INTO log (at, phone, unit, message) VALUES (?, ?, ?, ?)"));
    std::uint32_t x = 12345;
    const char* words[] = {"ignition on", "ignition off", "alarm", "position", "low battery",
                           "geofence exit", "geofence enter", "speeding", "door open"};
    const QDateTime start(QDate(2023, 3, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < rows; ++i) {
      x = x * 1103515245u + 12345u;
      const unsigned r = x >> 8;
      q.addBindValue(start.addSecs(i * 17).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
      q.addBindValue(QStringLiteral("+3584%1").arg(1000000 + r % 90000, 7, 10, QLatin1Char('0')));
      q.addBindValue(static_cast<int>(r % 400));
      q.addBindValue(QStringLiteral("%1 lat %2 lon %3 speed %4")
                         .arg(QLatin1String(words[r % 9]))
                         .arg(60.1 + (r % 1000) / 10000.0, 0, 'f', 5)
                         .arg(24.9 + (r % 777) / 10000.0, 0, 'f', 5)
                         .arg(r % 130));
      q.exec();
    }
    db.commit();
    db.close();
  }
  QSqlDatabase::removeDatabase(connection);
  return ReadFile(path);
}

QByteArray CraftArchive(const std::vector<CraftedMember>& members) {
  QByteArray out;
  for (const CraftedMember& m : members) {
    const auto h = platform::lha::BuildLevel2Header(m.header);
    out.append(reinterpret_cast<const char*>(h.data()), static_cast<qsizetype>(h.size()));
    out.append(m.data);
  }
  out.append('\0');
  return out;
}

CraftedMember StoredMember(const std::string& name, const QByteArray& data, const std::string& directory) {
  CraftedMember m;
  m.header.method = "-lh0-";
  m.header.name = name;
  m.header.directory = directory;
  m.header.originalSize = m.header.compressedSize = static_cast<std::uint32_t>(data.size());
  m.header.crc = platform::lha::Crc16(data.constData(), static_cast<std::size_t>(data.size()));
  m.header.mtime = 1700000000;
  m.data = data;
  return m;
}

CraftedMember CodedMember(const std::vector<std::uint8_t>& coded, const QByteArray& original) {
  CraftedMember m = StoredMember("m", {});
  m.header.method = "-lh5-";
  m.header.originalSize = static_cast<std::uint32_t>(original.size());
  m.header.compressedSize = static_cast<std::uint32_t>(coded.size());
  m.header.crc = platform::lha::Crc16(original.constData(), static_cast<std::size_t>(original.size()));
  m.data = QByteArray(reinterpret_cast<const char*>(coded.data()), static_cast<qsizetype>(coded.size()));
  return m;
}

QString LhasaDecodeMismatch(const std::vector<std::uint8_t>& coded, const QByteArray& original) {
  QTemporaryDir dir;
  const QString archive = WriteFile(dir, QStringLiteral("coded.lzh"), CraftArchive({CodedMember(coded, original)}));
  return LhasaMismatch(archive, {QStringLiteral("m")}, {original});
}

bool DecodeWithLibarchive(const std::vector<std::uint8_t>& coded, const QByteArray& original,
                          QByteArray& decoded, QString& error) {
  const QByteArray bytes = CraftArchive({CodedMember(coded, original)});

  archive* a = archive_read_new();
  archive_read_support_format_lha(a);
  bool ok = archive_read_open_memory(a, bytes.constData(), static_cast<size_t>(bytes.size())) == ARCHIVE_OK;
  archive_entry* e = nullptr;
  ok = ok && archive_read_next_header(a, &e) == ARCHIVE_OK;
  decoded.clear();
  char buf[65536];
  while (ok) {
    const la_ssize_t n = archive_read_data(a, buf, sizeof buf);
    if (n < 0) ok = false;
    if (n <= 0) break;
    decoded.append(buf, static_cast<qsizetype>(n));
  }
  if (!ok) error = QString::fromLocal8Bit(archive_error_string(a));
  archive_read_free(a);
  return ok;
}

int RunLha(const QStringList& args, const QString& workDir, QByteArray* output) {
  QProcess p;
  p.setWorkingDirectory(workDir);
  p.setProcessChannelMode(QProcess::SeparateChannels);
  p.start(QStringLiteral(LHA_PROGRAM), args);
  if (!p.waitForFinished(120000)) return -1;
  if (output) *output = p.readAllStandardOutput();
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString LhasaMismatch(const QString& archive, const QStringList& names, const QList<QByteArray>& contents) {
  const QString dir = QFileInfo(archive).absolutePath();
  QByteArray out;
  if (const int rc = RunLha({QStringLiteral("t"), archive}, dir, &out); rc != 0)
    return QStringLiteral("lha t exit %1: %2").arg(rc).arg(QString::fromLocal8Bit(out.right(400)));
  for (qsizetype i = 0; i < names.size(); ++i) {
    // "lha t" prints "<name>\t- Tested" per good member (and only reports an error otherwise).
    if (!out.contains((names[i] + QStringLiteral("\t- Tested")).toUtf8()))
      return QStringLiteral("lha t did not test %1 OK").arg(names[i]);
    QByteArray printed;
    if (const int rc = RunLha({QStringLiteral("pq"), archive, names[i]}, dir, &printed); rc != 0)
      return QStringLiteral("lha p %1 exit %2").arg(names[i]).arg(rc);
    if (printed != contents[i])
      return QStringLiteral("lha p %1 gave %2 bytes that differ from the %3 written")
          .arg(names[i])
          .arg(printed.size())
          .arg(contents[i].size());
  }
  return {};
}

}  // namespace archive_test
