#pragma once

// A host for the processing thread without windows: it records what the
// thread shows, and a dispatch that records the rows handed on.

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>
#include <mutex>
#include <vector>

#include "core/tables/SharedTables.h"
#include "desk/processing/data/TProcessData.h"
#include "platform/map/MapModel.h"
#include "platform/prompt/ScriptedPrompter.h"
#include "platform/tables/tests/TestStore.h"

namespace desk::testing {

inline QApplication& App() {
  // A program that made its own (a benchmark's main) keeps it.
  if (auto* made = qobject_cast<QApplication*>(QCoreApplication::instance())) return *made;
  static int argc = 1;
  static char arg0[] = "desk_processing_tests";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

class HostStub final : public DeskHost {
 public:
  HostStub() { App(); }
  void ShowStatusMessage(const QString& text) override { statuses << text; }
  void ShowPopUpMessage(const QString& text) override { popups << text; }
  void PlaySoundFile(const QString& fileName) override { sounds << fileName; }
  void SetLamp(int index, std::uint32_t rgb) override { lamps[index] = rgb; }
  void BringFormsToFront() override {}
  platform::Prompter& Prompt() override { return prompter; }
  DeskSetting& Setting() override { return setting; }
  DeskSetting LiveSetting() const override { return setting; }
  QString MachineRoot() const override { return {}; }
  QString RegistryKey() const override { return {}; }
  QString CommandHeader() const override { return QStringLiteral("#1#02#00#"); }
  QString& QueryRequest() override { return query; }
  bool ShiftHeld() const override { return false; }
  bool AltHeld() const override { return false; }
  bool CtrlHeld() const override { return false; }
  ServerBroker& Servers() override { return servers; }
  void LoadServerList() override {}
  bool ConnectRequested() const override { return connectRequested; }
  void ClearConnectRequest() override { connectRequested = false; }
  void SetConnectItemVisible(bool) override {}
  void SetDataConnected(bool c) override { connected = c; }
  void ReportDataConnectionLost() override {}
  DeskProcessing* Processing() override { return nullptr; }
  platform::map::MapModel& Map() override { return map; }
  const AbonentStyles& Styles() const override { return styles; }
  // The abonent's layers are those of the map named after its phone.
  int FindAbonentLayer(const QString& phone, int shapeType) override {
    for (const platform::map::MapLayer& l : map.layers())
      if (l.name == phone && l.shapefile->ShapefileType() == shapeType) return l.handle;
    statuses << QStringLiteral("Не найден слой абонента !!!");
    return 0;
  }
  void ZoomToBox(double xMin, double yMin, double xMax, double yMax) override {
    zooms.push_back({xMin, yMin, xMax, yMax});
    map.SetExtents(zooms.back());
  }
  void SetStopInfoVisible(bool visible) override { stopItem << visible; }

  DeskSetting setting;
  ServerBroker servers;
  bool connectRequested = false;
  bool connected = false;
  QStringList statuses;
  QStringList popups;
  QStringList sounds;
  std::map<int, std::uint32_t> lamps;
  QList<bool> stopItem;  // SetStopInfoVisible, in order
  QString query;
  platform::ScriptedPrompter prompter;
  platform::map::MapModel map;
  AbonentStyles styles;
  std::vector<platform::map::MapBox> zooms;
};

// Rows handed on, as "Table:Phone:Message" in the order they came; stored
// rows shown again as "again <pass>:Phone:Message", with "begin <pass>",
// "last <pass>" and "stop" around them.
class RecordingDispatch final : public NewRowDispatch {
 public:
  void NewRows(int table, const QList<DeskRow>& rows) override {
    for (const DeskRow& r : rows) seen << Text(DeskTableName(table), r);
  }
  void BeginShowAgain(int pass, const MessageFilter&, bool) override { seen << QStringLiteral("begin %1").arg(pass); }
  void ShowAgain(int pass, const QList<DeskRow>& rows, bool last) override {
    for (const DeskRow& r : rows) seen << Text(QStringLiteral("again %1").arg(pass), r);
    if (last) seen << QStringLiteral("last %1").arg(pass);
  }
  void StopInfo() override { seen << QStringLiteral("stop"); }
  QStringList seen;

 private:
  static QString Text(const QString& head, const DeskRow& r) {
    return QStringLiteral("%1:%2:%3").arg(head, r.values.value("Phone").toString(), r.values.value("Message").toString());
  }
};

// The desk of `host` on the local tables of `store` (its SQLite files, or its
// PostgreSQL for `postgres`), connecting by itself; the shared tables made
// and open, as the core keeps them.
inline std::unique_ptr<core::SharedTables> LocalTables(HostStub& host, const platform::testing::TestStore& store,
                                                       bool postgres) {
  host.setting.Protocol = 0;
  host.setting.Data_Dir = store.Dir();
  host.setting.Database = postgres ? store.Connection() : QString();
  host.setting.Server_Auto_Connect = true;
  auto tables = std::make_unique<core::SharedTables>(host.setting.Database);
  tables->OpenTables(store.Dir());
  return tables;
}

// Runs the main thread's events until `done` or the time is up.
inline bool RunUntil(const std::function<bool()>& done, int ms = 15000) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

}  // namespace desk::testing
