// The desk's dispatch of new rows, as the processing thread hands them on (in
// batches of 1,000), into the received-messages and system-message windows
// (shown, offscreen), with no centring delay so the map is locked and
// unlocked around every row:
//  - TextRows: 100,000 Receive rows of unit text messages (two groups each:
//    an ALARM text and a quoted INFO text; a third of the rows one DEVPARAM
//    text instead), handled from the event loop until none is left;
//    rows_per_s counts the rows (goal >= 50,000).
//  - LogRows: 100,000 Log rows, each a pop-up text and a system-message line.
// Lines lost, doubled or out of order, or a map left locked, fail the program.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextBlock>

#include <chrono>

#include "bench/BenchFailure.h"
#include "desk/processing/data/tests/ProcessFixture.h"
#include "desk/processing/dispatch/MessageDispatch.h"
#include "desk/shell/TInputMessageForm.h"
#include "desk/shell/TSysMessageForm.h"

namespace {

using namespace desk;
using quillmar::bench::Fail;

constexpr int kRows = 100'000;
constexpr int kBatch = 1'000;

DeskRow TextRow(int i) {
  DeskRow row;
  row.nmbr = i + 1;
  const QString message = i % 3 == 2 ? QStringLiteral("#1#1#0#\"Напряжение %1 В\"").arg(i)
                                     : QStringLiteral("#1#0#0#Тревога %1: дверь открыта#2#3#0#\"Двигатель заглушен\"").arg(i);
  row.values = {{"Nmbr", i + 1},
                {"DateEvent", QDate(2024, 7, 4)},
                {"TimeEvent", QTime(9, 5, 0)},
                {"Phone", QStringLiteral("+3805%1").arg(i % 1000, 8, 10, QLatin1Char('0'))},
                {"IMSI", QStringLiteral("250011234567890")},
                {"Port", 2},
                {"ClassMessage", 0},
                {"Message", message},
                {"Other", QStringLiteral("SMS CANNEL")}};
  return row;
}

DeskRow LogRow(int i) {
  DeskRow row;
  row.nmbr = i + 1;
  row.values = {{"Nmbr", i + 1},
                {"DateEvent", QDate(2024, 7, 4)},
                {"TimeEvent", QTime(9, 5, 0)},
                {"Phone", QStringLiteral("+380500000001")},
                {"TypeMessage", 0},
                {"Message", QStringLiteral("Модем на порту COM2 подключен %1").arg(i)}};
  return row;
}

// The rows of one table through a fresh dispatch and fresh windows; the
// seconds from the first batch to the last row handled.
double Dispatch(benchmark::State& state, int table, DeskRow (*make)(int), const QString& lastLine, bool& ok) {
  state.PauseTiming();
  desk::testing::HostStub host;
  host.setting.Centred_Delay = 0;
  TInputMessageForm input(host);
  TSysMessageForm sys(host);
  input.show();
  sys.show();
  MessageDispatch dispatch(host, input, sys);
  QList<QList<DeskRow>> batches;
  for (int at = 0; at < kRows; at += kBatch) {
    QList<DeskRow> batch;
    batch.reserve(kBatch);
    for (int i = at; i < at + kBatch; ++i) batch << make(i);
    batches << batch;
  }
  QApplication::processEvents();
  state.ResumeTiming();
  const auto start = std::chrono::steady_clock::now();
  for (const QList<DeskRow>& batch : batches) dispatch.NewRows(table, batch);
  // Until the last row is handled and the windows have taken its lines.
  while (dispatch.Pending() > 0 || input.HasPending() || sys.HasPending())
    QApplication::processEvents(QEventLoop::AllEvents);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.PauseTiming();
  const QPlainTextEdit* memo = table == kLogIndex ? sys.MessagesMemo : input.MessagesMemo;
  const int lines = memo->document()->blockCount();
  const int expected = table == kLogIndex ? kRows : kRows * 2 - kRows / 3;
  ok = lines == expected && memo->document()->lastBlock().text().endsWith(lastLine) &&
       static_cast<int>(host.sounds.size()) == kRows && !host.map.IsLocked();
  if (!ok) std::fprintf(stderr, "%d lines of %d, the last \"%s\"\n", lines, expected,
                        qPrintable(memo->document()->lastBlock().text()));
  state.ResumeTiming();
  return seconds;
}

void Run(benchmark::State& state, int table, DeskRow (*make)(int), const QString& lastLine) {
  double seconds = 0;
  std::int64_t rows = 0;
  for (auto _ : state) {
    bool ok = false;
    seconds += Dispatch(state, table, make, lastLine, ok);
    if (!ok) return Fail(state, "lines lost, doubled or out of order, or the map left locked");
    rows += kRows;
  }
  const double rate = seconds > 0 ? static_cast<double>(rows) / seconds : 0;
  state.counters["rows_per_s"] = rate;
  if (rate < 50'000) {
    std::fprintf(stderr, "%.0f rows a second\n", rate);
    Fail(state, "rows were dispatched at fewer than 50,000 a second");
  }
}

void BM_TextRows(benchmark::State& state) {
  // The last row (99,999) is an ALARM and INFO one.
  Run(state, kReceiveIndex, TextRow, QStringLiteral("INFO MESSAGE : \"Двигатель заглушен\""));
}

void BM_LogRows(benchmark::State& state) {
  Run(state, kLogIndex, LogRow, QStringLiteral("подключен %1").arg(kRows - 1));
}

BENCHMARK(BM_TextRows)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LogRows)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
