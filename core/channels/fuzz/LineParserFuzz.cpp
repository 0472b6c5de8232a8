// Fuzz entry for the modem line parser: a real service on a machine root of
// its own, channel 1 closed (the parser's commands fail to write, their Log
// rows still go in), fed the input as lines. The first byte sets the channel
// (bit 0: PDU mode, bit 1: line modem, bit 2: incoming calls allowed); the
// rest is cut at LF, each piece read as Latin-1 like the channel's splitter
// delivers it. After each input the receive state must be consistent: a body
// awaited only with a header before it, never a report flag outside a body.
#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/channels/ChannelSet.h"
#include "core/config/CoreSettings.h"
#include "core/service/QuillmarCoreService.h"
#include "core/tables/SharedTables.h"
#include "platform/registry/Registry.h"
#include "platform/tables/Table.h"

namespace {

constexpr int kN = 1;

struct World {
  int argc = 1;
  char arg0[8] = "fuzz";
  char* argv[2] = {arg0, nullptr};
  QCoreApplication app{argc, argv};
  QTemporaryDir root;
  std::unique_ptr<core::TQuillmarCoreService> service;
  int runs = 0;

  World() {
    platform::Registry r(platform::RegistryHive::LocalMachine, root.path());
    core::WriteDefaultSettings(r, root.path() + "/QUILLMAR SERVER");
    r.CloseKey();
    r.OpenKey('\\' + core::ConfigKeyPath(), true);
    r.WriteInteger("Send_Delay", 0);
    r.WriteString("Root_Phone", "+380500000001");
    service = std::make_unique<core::TQuillmarCoreService>(root.path());
    service->Tables().UserTable().Append({{"Phone", "+380501234567"}, {"IMSI", "250991234567890"}});
  }
};

World& TheWorld() {
  static World world;
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& w = TheWorld();
  if (size == 0) return 0;
  core::ChannelSet& channels = w.service->Channels();
  core::ModemChannel& channel = channels.Channel(kN);
  core::ModemSetting setting;
  setting.CMD_CMGF = (data[0] & 1) ? 1 : 2;
  setting.Line_Modem = (data[0] >> 1) & 1;
  setting.Allow_Input_Ring = (data[0] >> 2) & 1;
  channel.SetModemSetting(setting);
  channel.sms_info = core::SmsInfo{};
  channel.call_info.CallUp = false;
  channel.call_info.IncomingCall = false;

  const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
  for (const QByteArray& line : bytes.split('\n'))
    channels.LineParser().ModemLineReceived(kN, QString::fromLatin1(line));
  QCoreApplication::processEvents();  // the commands the lines made (they fail: no port)

  if (channel.sms_info.Report && !channel.sms_info.WaitBody) {
    std::fprintf(stderr, "line parser fuzz: report flag left outside a body\n");
    std::abort();
  }
  if (channels.LineParser().PendingReads(kN) > 64) {
    std::fprintf(stderr, "line parser fuzz: pending reads unbounded\n");
    std::abort();
  }
  // Keep the tables small for a long run.
  if (++w.runs % 256 == 0) {
    w.service->Tables().LogTable().Empty();
    w.service->Tables().ReceiveTable().Empty();
    w.service->Tables().SendTable().Empty();
  }
  return 0;
}
