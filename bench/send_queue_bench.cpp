// Send rows that reach status 2 per second through one simulated PDU-mode
// modem on a pseudo-terminal, with Send_Delay, Input_Text_Delay and
// CTRLZ_Delay 0: the poller hands each row to the main thread, which sends
// it and handles the +CMGS. Rows per run: QUILLMAR_BENCH_SEND_ROWS.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "core/channels/ChannelSet.h"
#include "core/config/CoreSettings.h"
#include "core/sending/SendQueue.h"
#include "core/service/QuillmarCoreService.h"
#include "core/tables/CodedValues.h"
#include "platform/registry/Registry.h"
#include "platform/tables/Table.h"
#include "tools/modem-sim/ModemSimThread.h"

namespace {

const QString kPhone = "+380501234567";

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

void WriteRegistry(const QString& root) {
  platform::Registry r(platform::RegistryHive::LocalMachine, root);
  core::WriteDefaultSettings(r, root + "/QUILLMAR SERVER");
  r.CloseKey();
  r.OpenKey('\\' + core::ConfigKeyPath(), true);
  for (const char* name : {"Send_Delay", "Input_Text_Delay", "CTRLZ_Delay"}) r.WriteInteger(name, 0);
  r.CloseKey();
  r.OpenKey('\\' + core::ChannelKeyPath(1), true);
  const std::pair<const char*, const char*> texts[] = {{"Port", "COM1"},       {"BaudRate", "115200"},
                                                       {"DataBits", "8"},      {"StopBits", "1"},
                                                       {"Parity", "None"},     {"FlowControl", "None"},
                                                       {"GSM_Modem_String", ""}, {"Line_Modem_String", ""}};
  for (const auto& [name, value] : texts) r.WriteString(name, value);
  for (const char* name : {"Line_Modem", "Allow_Input_Ring", "Manage_IP", "Delete_SMS", "Verify_Modem", "CMD_CMEE",
                           "CMD_CLIP", "CMD_CMGF", "CMD_CNMI", "CMD_CPMS", "Trace_Cannel", "D211"})
    r.WriteInteger(name, 0);
  r.WriteInteger("Allow_Send", 1);
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

void BM_SendQueue(benchmark::State& state) {
  const int rows = EnvInt("QUILLMAR_BENCH_SEND_ROWS", 200);
  QTemporaryDir root;
  WriteRegistry(root.path());
  modemsim::ModemSimThread sim(modemsim::ModemSim::Config{root.path(), 1});
  if (!sim.call([](modemsim::ModemSim* m) { return m->plugIn(); })) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  core::TQuillmarCoreService service(root.path());
  service.Channels().SetTimeBase(std::make_shared<core::ScaledTimeBase>(10));
  service.Channels().SearchPortTimer();
  service.Channels().WaitForChannelThreads(20000);
  if (!service.Channels().IsOpen(1)) {
    state.SkipWithError("channel 1 did not open");
    return;
  }
  service.Tables().UserTable().Append({{"Phone", kPhone}, {"IMSI", "250991234567890"}, {"Manage", true}});
  core::sending::SendQueue queue(service);
  queue.Start({std::chrono::milliseconds(1), std::chrono::milliseconds(1), std::chrono::milliseconds(1)});
  platform::Table& send = service.Tables().SendTable();

  double perSecond = 0;
  for (auto _ : state) {
    const int first = send.Append({{"Phone", kPhone}, {"Message", "#1#04#00#55"}, {"SendStatus", core::ssQueued}}).toInt();
    for (int i = 1; i < rows; ++i)
      send.Append({{"Phone", kPhone}, {"Message", "#1#04#00#55"}, {"SendStatus", core::ssQueued}});
    const int last = first + rows - 1;
    QElapsedTimer clock;
    clock.start();
    const bool done = WaitUntil(
        [&] { return send.Locate("Nmbr", last) && send.Value("SendStatus").toInt() == core::ssSent; }, 120000);
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (!done) {
      state.SkipWithError("rows not confirmed in time");
      break;
    }
    perSecond = rows / seconds;
    state.SetIterationTime(seconds);
  }
  state.counters["rows_per_s"] = perSecond;
  std::printf("send queue: %.1f rows confirmed per second (%d rows)\n", perSecond, rows);
  queue.Terminate();
  queue.Wait(std::chrono::seconds(5));
}

BENCHMARK(BM_SendQueue)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
