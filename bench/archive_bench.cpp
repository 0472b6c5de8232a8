// Coding speed and ratio of the -lh5- writer against deflate level 6 (zlib
// with a gzip wrapper, the coding of `gzip -6`), both on the same snapshot of
// a SQLite table of 50,000 log rows made here, measured in one run.
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <zlib.h>

#include <chrono>
#include <vector>

#include "platform/archive/Archive.h"
#include "platform/archive/Lh5Encoder.h"

namespace {

QByteArray MakeSnapshot(const QString& path, int rows) {
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    db.setDatabaseName(path);
    db.open();
    QSqlQuery q(db);
    q.exec(QStringLiteral("CREATE TABLE log (id INTEGER PRIMARY KEY, at TEXT, unit INTEGER, phone TEXT, "
                          "kind TEXT, message TEXT)"));
    db.transaction();
    q.prepare(QStringLiteral("INSERT INTO log (at, unit, phone, kind, message) VALUES (?, ?, ?, ?, ?)"));
    const char* kinds[] = {"position", "alarm", "ignition", "sms", "call", "status"};
    const char* places[] = {"Main St", "Harbour Rd", "Ring Rd North", "Depot 3", "Airport Ave", "Mill Lane"};
    std::uint32_t x = 2024;
    const QDateTime start(QDate(2023, 3, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < rows; ++i) {
      x = x * 1664525u + 1013904223u;
      const std::uint32_t r = x >> 4;
      q.addBindValue(start.addSecs(i * 2 + r % 2).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
      q.addBindValue(static_cast<int>(r % 250));
      q.addBindValue(QStringLiteral("+44 7%1").arg(100000000 + (r % 250) * 3791, 9, 10, QLatin1Char('0')));
      q.addBindValue(QLatin1String(kinds[r % 6]));
      q.addBindValue(QStringLiteral("Unit %1 near %2, %3 km/h, heading %4, fix %5 sats, lat %6 lon %7")
                         .arg(r % 250)
                         .arg(QLatin1String(places[(r >> 8) % 6]))
                         .arg(r % 110)
                         .arg((r >> 3) % 360)
                         .arg(4 + r % 9)
                         .arg(51.4 + (r % 9973) / 100000.0, 0, 'f', 5)
                         .arg(-0.2 + (r % 7919) / 100000.0, 0, 'f', 5));
      q.exec();
    }
    db.commit();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("bench"));
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

std::size_t Gzip6(const QByteArray& in, std::vector<unsigned char>& out) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  out.resize(deflateBound(&z, static_cast<uLong>(in.size())) + 32);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  const std::size_t n = z.total_out;
  deflateEnd(&z);
  return n;
}

void BM_Lh5VersusGzip6(benchmark::State& state) {
  QTemporaryDir dir;
  const QByteArray table = MakeSnapshot(dir.filePath(QStringLiteral("20230301.sqlite")), 50000);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(table.constData());
  const std::size_t size = static_cast<std::size_t>(table.size());

  using Clock = std::chrono::steady_clock;
  double lhSeconds = 0, gzSeconds = 0;
  std::size_t lhSize = 0, gzSize = 0;
  std::vector<unsigned char> gzOut;
  for (auto _ : state) {
    auto t0 = Clock::now();
    platform::lha::Lh5Encoder enc;
    for (std::size_t at = 0; at < size; at += 1 << 20) {  // in file-read sized chunks
      enc.Write(bytes + at, std::min<std::size_t>(1 << 20, size - at));
      lhSize += enc.Output().size();
      enc.Output().clear();
    }
    enc.Finish();
    lhSize += enc.Output().size();
    auto t1 = Clock::now();
    gzSize += Gzip6(table, gzOut);
    auto t2 = Clock::now();
    lhSeconds += std::chrono::duration<double>(t1 - t0).count();
    gzSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double total = static_cast<double>(size) * static_cast<double>(state.iterations());
  state.counters["input_MB"] = static_cast<double>(size) / 1e6;
  state.counters["lh5_MBps"] = total / 1e6 / lhSeconds;
  state.counters["gzip6_MBps"] = total / 1e6 / gzSeconds;
  state.counters["lh5_ratio"] = static_cast<double>(lhSize) / total;
  state.counters["gzip6_ratio"] = static_cast<double>(gzSize) / total;
  state.counters["size_vs_gzip6"] = static_cast<double>(lhSize) / static_cast<double>(gzSize);
  state.counters["speed_vs_gzip6"] = gzSeconds / lhSeconds;
}
BENCHMARK(BM_Lh5VersusGzip6)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole writer: file in, archive out, flushed to disk.
void BM_WriteArchive(benchmark::State& state) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("20230301.sqlite"));
  const QByteArray table = MakeSnapshot(file, 50000);
  const QString archive = dir.filePath(QStringLiteral("20230301.lzh"));
  for (auto _ : state) platform::WriteArchive(archive, {file}, true);
  state.SetBytesProcessed(static_cast<std::int64_t>(table.size()) * state.iterations());
}
BENCHMARK(BM_WriteArchive)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
