// The modem line parser of a real service on a temporary machine root,
// channel 1 closed:
//  - BM_NonStoringLines: lines that only set flags or are ignored (OK, RING on
//    a GSM modem, +CMGS with Send closed, an unknown reply), the parser
//    alone: the bound is the prefix walk and the channel lookup
//    (goal: at least 1,000,000 lines/s).
//  - BM_SmsStoredByCmt: text-mode "+CMT:" header and body from a registered
//    abonent, one Log row and one Receive row each: the bound is the two
//    table commits per message.
//  - BM_SmsStoredThroughModem: the same messages delivered by +CMT through
//    an open channel on the simulated modem (pseudo-terminal, line splitter,
//    parser, writers), 100 a round: still bound by the commits.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

#include "core/channels/ChannelSet.h"
#include "core/config/CoreSettings.h"
#include "core/service/QuillmarCoreService.h"
#include "core/tables/SharedTables.h"
#include "platform/registry/Registry.h"
#include "platform/tables/Table.h"
#include "tools/modem-sim/ModemSimThread.h"

#include <QDeadlineTimer>

namespace {

constexpr int kN = 1;

struct Service {
  QTemporaryDir root;
  std::unique_ptr<core::TQuillmarCoreService> service;

  Service() {
    platform::Registry r(platform::RegistryHive::LocalMachine, root.path());
    core::WriteDefaultSettings(r, root.path() + "/QUILLMAR SERVER");
    r.CloseKey();
    r.OpenKey('\\' + core::ConfigKeyPath(), true);
    r.WriteInteger("Send_Delay", 0);
    service = std::make_unique<core::TQuillmarCoreService>(root.path());
    service->Tables().UserTable().Append({{"Phone", "+380501234567"}, {"IMSI", "250991234567890"}});
    core::ModemSetting s;
    s.CMD_CMGF = 2;
    service->Channels().Channel(kN).SetModemSetting(s);
  }
  core::ModemLineParser& Parser() { return service->Channels().LineParser(); }
};

void BM_NonStoringLines(benchmark::State& state) {
  Service s;
  s.service->Tables().SendTable().Close();
  const QString lines[] = {QStringLiteral("OK"), QStringLiteral("RING"), QStringLiteral("+CMGS: 46"),
                           QStringLiteral("+CSQ: 20,0")};
  for (auto _ : state) {
    for (const QString& line : lines) s.Parser().ModemLineReceived(kN, line);
  }
  state.SetItemsProcessed(state.iterations() * std::size(lines));
  state.SetLabel("lines/s, parser alone");
}
BENCHMARK(BM_NonStoringLines);

void BM_SmsStoredByCmt(benchmark::State& state) {
  Service s;
  const QString header = QStringLiteral("+CMT: \"+380501234567\",,\"26/12/26,10:00:00+08\"");
  const QString body = QStringLiteral("#1#04#00#55");
  for (auto _ : state) {
    s.Parser().ModemLineReceived(kN, header);
    s.Parser().ModemLineReceived(kN, body);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("SMS stored/s, bound: Log + Receive commits");
  if (s.service->Tables().ReceiveTable().RecordCount() != int(state.iterations()))
    state.SkipWithError("not every message was stored");
}
BENCHMARK(BM_SmsStoredByCmt)->MinTime(1.0)->UseRealTime();

void BM_SmsStoredThroughModem(benchmark::State& state) {
  Service s;
  {
    platform::Registry r(platform::RegistryHive::LocalMachine, s.root.path());
    r.OpenKey('\\' + core::ChannelKeyPath(kN), true);
    for (const char* name : {"Line_Modem", "Allow_Input_Ring", "Manage_IP", "Delete_SMS", "Verify_Modem", "CMD_CMEE",
                             "CMD_CLIP", "CMD_CPMS", "Trace_Cannel"})
      r.WriteInteger(name, 0);
    r.WriteInteger("Allow_Send", 1);
    r.WriteInteger("CMD_CMGF", 2);
    r.WriteInteger("CMD_CNMI", 3);  // +CMT
    r.WriteString("Port", "COM1");
    r.WriteString("BaudRate", "115200");
    r.WriteString("GSM_Modem_String", "");
    r.WriteString("Line_Modem_String", "");
  }
  modemsim::ModemSimThread sim(modemsim::ModemSim::Config{s.root.path(), kN});
  if (!sim.call([](modemsim::ModemSim* m) { return m->plugIn(); })) return state.SkipWithError("no pseudo-terminal");
  s.service->Channels().SetTimeBase(std::make_shared<core::ScaledTimeBase>(10));
  s.service->Channels().SearchPortTimer();
  if (!s.service->Channels().WaitForChannelThreads(20000) || !s.service->Channels().IsOpen(kN))
    return state.SkipWithError("channel not opened");
  platform::Table& receive = s.service->Tables().ReceiveTable();
  constexpr int kRound = 100;
  int stored = 0;
  for (auto _ : state) {
    sim.call([](modemsim::ModemSim* m) {
      for (int i = 0; i < kRound; ++i) m->deliverSms(QStringLiteral("+380501234567"), QStringLiteral("#1#04#00#55"));
    });
    stored += kRound;
    QDeadlineTimer deadline(30000);
    while (receive.RecordCount() < stored && !deadline.hasExpired()) QCoreApplication::processEvents();
    if (deadline.hasExpired()) return state.SkipWithError("messages not stored in time");
  }
  state.SetItemsProcessed(state.iterations() * kRound);
  state.SetLabel("SMS stored/s through the channel, bound: Log + Receive commits");
}
BENCHMARK(BM_SmsStoredThroughModem)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace
