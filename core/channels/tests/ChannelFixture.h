#pragma once

// A real service object on a machine root of its own, with simulated modems
// on pseudo-terminals linked as <root>/dev/COMN and channel keys written the
// way the panel writes them. Every wait runs ten times faster than the
// service's own time base.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "core/channels/ChannelSet.h"
#include "core/config/CoreSettings.h"
#include "core/service/QuillmarCoreService.h"
#include "core/tables/SharedTables.h"
#include "platform/registry/Registry.h"
#include "platform/tables/Table.h"
#include "tools/modem-sim/ModemSimThread.h"

// Readable QString and QStringList values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace core::testing {

struct LogLine {
  int type;
  QString message;
  QString other;
  int port;
  bool operator==(const LogLine&) const = default;
};

inline void PrintTo(const LogLine& l, std::ostream* os) {
  *os << "{" << l.type << ", \"" << l.message.toStdString() << "\", \"" << l.other.toStdString() << "\", "
      << l.port << "}";
}

// A channel value of the key: an integer, a text, or absent.
using KeyValue = std::variant<std::monostate, int, QString>;

class ChannelFixture : public ::testing::Test {
 protected:
  static constexpr int kTimeDivisor = 10;

  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    WriteConfig({{"Send_Delay", 0}});
  }

  void TearDown() override {
    service.reset();  // joins the channel threads before the modems go
    sims.clear();
  }

  QString BinDir() const { return root.path() + "/QUILLMAR SERVER"; }

  void WriteConfig(std::initializer_list<std::pair<const char*, QVariant>> values) {
    platform::Registry r(platform::RegistryHive::LocalMachine, root.path());
    WriteDefaultSettings(r, BinDir());
    r.CloseKey();
    ASSERT_TRUE(r.OpenKey('\\' + ConfigKeyPath(), true));
    for (const auto& [name, value] : values) {
      if (value.typeId() == QMetaType::Int)
        r.WriteInteger(name, value.toInt());
      else
        r.WriteString(name, value.toString());
    }
  }

  // The service, created on first use (after the test's configuration).
  TQuillmarCoreService& Service() {
    if (!service) {
      service = std::make_unique<TQuillmarCoreService>(root.path());
      service->Channels().SetTimeBase(std::make_shared<ScaledTimeBase>(kTimeDivisor));
      service->Channels().SetSoundSink([this](const QString& path) {
        std::lock_guard lock(soundMutex);
        sounds.append(path);
      });
    }
    return *service;
  }
  ChannelSet& Channels() { return Service().Channels(); }

  // The panel's defaults for a new channel, then `changes` (monostate removes).
  void WriteChannelKey(int n, std::map<QString, KeyValue> changes = {}) {
    std::map<QString, KeyValue> values = {
        {"Port", QString("COM%1").arg(n)}, {"BaudRate", QString("115200")}, {"DataBits", QString("8")},
        {"StopBits", QString("1")},        {"Parity", QString("None")},     {"FlowControl", QString("None")},
        {"Line_Modem", 0},                 {"Allow_Input_Ring", 0},         {"Allow_Send", 1},
        {"Manage_IP", 0},                  {"Delete_SMS", 0},               {"Verify_Modem", 0},
        {"CMD_CMEE", 0},                   {"CMD_CLIP", 0},                 {"CMD_CMGF", 0},
        {"CMD_CNMI", 0},                   {"CMD_CPMS", 0},                 {"GSM_Modem_String", QString()},
        {"Line_Modem_String", QString()},  {"Trace_Cannel", 0},             {"D211", 0},
    };
    for (const auto& [name, value] : changes) values[name] = value;
    platform::Registry r(platform::RegistryHive::LocalMachine, root.path());
    const QString key = '\\' + ChannelKeyPath(n);
    r.DeleteKey(key);
    ASSERT_TRUE(r.OpenKey(key, true));
    for (const auto& [name, value] : values) {
      if (const int* i = std::get_if<int>(&value)) r.WriteInteger(name, *i);
      if (const QString* s = std::get_if<QString>(&value)) r.WriteString(name, *s);
    }
  }

  bool KeyExists(int n) {
    platform::Registry r(platform::RegistryHive::LocalMachine, root.path());
    return r.KeyExists('\\' + ChannelKeyPath(n));
  }
  void DeleteChannelKey(int n) {
    platform::Registry r(platform::RegistryHive::LocalMachine, root.path());
    r.DeleteKey('\\' + ChannelKeyPath(n));
  }

  // `capacity`: message slots of its storage, 0 = the modem's default.
  modemsim::ModemSimThread& PlugModem(int n, int capacity = 0) {
    modemsim::ModemSim::Config config{root.path(), n};
    if (capacity > 0) config.capacity = capacity;
    auto sim = std::make_unique<modemsim::ModemSimThread>(config);
    EXPECT_TRUE(sim->call([](modemsim::ModemSim* m) { return m->plugIn(); }));
    auto& ref = *sim;
    sims[n] = std::move(sim);
    return ref;
  }
  QStringList Commands(int n) {
    return sims.at(n)->call([](modemsim::ModemSim* m) { return m->commands(); });
  }
  void ClearCommands(int n) {
    sims.at(n)->call([](modemsim::ModemSim* m) { m->clearRecords(); });
  }

  // One SearchPort tick, then the channel threads it started run to their end.
  void Tick(int threadTimeoutMs = 20000) {
    Channels().SearchPortTimer();
    EXPECT_TRUE(Channels().WaitForChannelThreads(threadTimeoutMs));
  }

  // Opens channel n on a plugged modem with the given key changes and lets
  // its initialisation finish; the modem's record is then cleared.
  void OpenInitialised(int n, std::map<QString, KeyValue> changes = {}) {
    if (!sims.count(n)) PlugModem(n);
    WriteChannelKey(n, std::move(changes));
    Tick();
    ASSERT_TRUE(Channels().IsOpen(n));
    ClearCommands(n);
    ClearLog();
  }

  static bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
      if (deadline.hasExpired()) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  QList<LogLine> Log() {
    platform::Table& t = Service().Tables().LogTable();
    QList<LogLine> lines;
    for (t.First(); !t.Eof(); t.Next()) {
      const QVariantMap row = t.Row();
      lines.append({row["TypeMessage"].toInt(), row["Message"].toString(), row["Other"].toString(),
                    row["Port"].isNull() ? 0 : row["Port"].toInt()});
    }
    return lines;
  }
  void ClearLog() { Service().Tables().LogTable().Empty(); }
  // The rows without the command rows of the AT engine.
  QList<LogLine> LogWithoutCommands() {
    QList<LogLine> lines = Log();
    lines.removeIf([](const LogLine& l) { return l.message == QStringLiteral("Передача команды"); });
    return lines;
  }

  QStringList Sounds() {
    std::lock_guard lock(soundMutex);
    return sounds;
  }
  QString SoundPath(const QString& name) const { return BinDir() + "/SOUND/" + name; }

  QString TextLog(const QString& name) {
    QFile f(BinDir() + "/LOG/" + name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  QTemporaryDir root;
  std::map<int, std::unique_ptr<modemsim::ModemSimThread>> sims;
  std::unique_ptr<TQuillmarCoreService> service;
  std::mutex soundMutex;
  QStringList sounds;
};

}  // namespace core::testing
