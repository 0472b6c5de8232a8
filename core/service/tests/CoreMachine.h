#pragma once

// A machine root of its own for the real CoreQuillmar executable: its
// settings and channel keys as the panel writes them, the service installed
// and controlled through the service layer, and the simulated modem's part.
// CORE_QUILLMAR_PATH names the executable (a definition of the test target).

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

#include "core/config/CoreSettings.h"
#include "core/tables/Schema.h"
#include "core/tables/SharedTables.h"
#include "platform/registry/Registry.h"
#include "platform/service/ServiceController.h"
#include "platform/tables/Table.h"
#include "tools/modem-sim/ModemSimThread.h"

namespace core::testing {

inline bool WaitUntil(const std::function<bool()>& done, int ms = 15000) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(20);
  }
  return true;
}

class CoreMachine {
 public:
  static constexpr const char* kUnitPhone = "+380501234567";

  // Points this process (and the core it starts) at the root, with the
  // default settings written.
  void Prepare() {
    ASSERT_TRUE(root.isValid());
    qputenv("QUILLMAR_ROOT", root.path().toLocal8Bit());
    qputenv("QUILLMAR_START_DELAY_MS", "50");
    platform::Registry r(platform::RegistryHive::LocalMachine, root.path());
    core::WriteDefaultSettings(r, BinDir());
  }

  QString BinDir() const { return root.path() + "/QUILLMAR SERVER"; }
  QString DataDir() const { return BinDir() + "/DATA"; }
  // What a text log of the core holds ("(none)" when it is not there).
  QString TextLog(const char* name) const {
    QFile f(BinDir() + "/LOG/" + name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("(none)");
  }

  void Config(std::initializer_list<std::pair<const char*, QVariant>> values) {
    platform::Registry r(platform::RegistryHive::LocalMachine, root.path());
    ASSERT_TRUE(r.OpenKey('\\' + core::ConfigKeyPath(), true));
    for (const auto& [name, value] : values) {
      if (value.typeId() == QMetaType::Int)
        r.WriteInteger(name, value.toInt());
      else
        r.WriteString(name, value.toString());
    }
  }

  // A GSM channel in PDU mode on COMn, as the panel registers it.
  void RegisterChannel(int n, int allowSend = 0, int cnmi = 0) {
    platform::Registry r(platform::RegistryHive::LocalMachine, root.path());
    ASSERT_TRUE(r.OpenKey('\\' + core::ChannelKeyPath(n), true));
    r.WriteString("Port", QStringLiteral("COM%1").arg(n));
    r.WriteString("BaudRate", "115200");
    for (const char* name : {"Line_Modem", "Allow_Input_Ring", "Allow_Send", "Manage_IP", "Delete_SMS", "Verify_Modem",
                             "CMD_CMEE", "CMD_CLIP", "CMD_CNMI", "CMD_CPMS", "Trace_Cannel"})
      r.WriteInteger(name, 0);
    r.WriteInteger("CMD_CMGF", 1);
    r.WriteInteger("Allow_Send", allowSend);
    r.WriteInteger("CMD_CNMI", cnmi);
  }
  void SetChannelValue(int n, const char* name, int value) {
    platform::Registry r(platform::RegistryHive::LocalMachine, root.path());
    ASSERT_TRUE(r.OpenKey('\\' + core::ChannelKeyPath(n), true));
    r.WriteInteger(name, value);
  }

  platform::ServiceController& Controller() {
    if (!controller) {
      QProcess install;
      install.start(CORE_QUILLMAR_PATH, {"--install"});
      EXPECT_TRUE(install.waitForFinished(20000));
      controller = platform::ServiceController::Open("QuillmarCoreService", root.path());
      EXPECT_TRUE(controller.has_value());
      controller->SetTimeouts({2000, 15000, 20, 1500});
    }
    return *controller;
  }
  void Start() {
    QString error;
    ASSERT_TRUE(Controller().Start(&error)) << error.toStdString();
  }
  void Stop() {
    QString error;
    ASSERT_TRUE(Controller().Stop(&error)) << error.toStdString();
    EXPECT_FALSE(Controller().DiedUnexpectedly());
  }

  // The unit of kUnitPhone in the Users table of the core's tables
  // (`database`: the PostgreSQL of its settings, or empty for the files).
  void AddUser(const QString& phone = QString::fromLatin1(kUnitPhone), const QString& database = QString()) {
    ASSERT_TRUE(QDir().mkpath(DataDir()));
    core::SharedTables tables(database);
    tables.OpenTables(DataDir());
    tables.UserTable().Append({{"Phone", phone}, {"IMSI", "255011234567890"}, {"Manage", true}});
    tables.CloseTables();
  }

  // Unit messages "#1#4#0#<first>" .. "#1#4#0#<last>" of the registered unit to the modem.
  static void DeliverUnitMessages(modemsim::ModemSimThread& sim, int last, int first = 1) {
    sim.call([first, last](modemsim::ModemSim* m) {
      for (int i = first; i <= last; ++i) m->deliverSms(QString::fromLatin1(kUnitPhone), QString("#1#4#0#%1").arg(i));
    });
  }
  // Messages in the modem's storage.
  static int OnSim(modemsim::ModemSimThread& sim) {
    return int(sim.call([](modemsim::ModemSim* m) { return m->storage(); }).size());
  }

  // A table of the core's tables, opened by this process as another
  // program would.
  std::unique_ptr<platform::Table> Open(const char* table) const {
    auto t = std::make_unique<platform::Table>(platform::ChooseDatabase(database, DataDir()), core::SharedTableDef(table));
    t->Open();
    return t;
  }
  QList<QVariantMap> Rows(const char* table) const {
    auto t = Open(table);
    QList<QVariantMap> rows;
    for (t->First(); !t->Eof(); t->Next()) rows.append(t->Row());
    return rows;
  }

  QTemporaryDir root;
  // The core's tables: a PostgreSQL connection of its settings, or empty for
  // the files in DataDir().
  QString database;
  std::optional<platform::ServiceController> controller;
};

}  // namespace core::testing
