#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/map/MapTypes.h"

namespace platform {
class Prompter;
namespace map {
class MapModel;
}
}  // namespace platform

namespace desk {

struct DeskSetting;
struct ServerBroker;
class DeskHost;

// The processing thread as the shell sees it: started by the connect timer,
// told to stop at close. Its implementation comes with the processing.
class DeskProcessing {
 public:
  virtual ~DeskProcessing() = default;
  // Closes the data sets: the connection is made again when asked for.
  virtual void CloseDataSets() = 0;
  virtual void CloseNmeaPort() = 0;
  // At close: no more windows are shown for what still comes in.
  virtual void StopShowing() = 0;
  // Tells the thread to stop, cancels the hand-overs it waits for and joins
  // it within `limit`; false when it did not end in time.
  virtual bool Stop(std::chrono::milliseconds limit) = 0;

  // Requests of the windows, each kind queued in order and performed in the
  // thread's next cycles; the thread is the only writer of the desk's Send
  // and Manage rows.
  virtual void QueueSendRow(const QString& phone, const QString& message) = 0;
  virtual void QueueManageRow(const QString& command) = 0;
  // The abonent's password on the remote server, from its stored form to a
  // new one; `done` runs in the main thread with whether it was changed.
  virtual void QueuePasswordChange(const QString& phone, const QString& stored, const QString& newStored,
                                   std::function<void(bool changed)> done) = 0;
  // The abonents changed: every table is subscribed again.
  virtual void MarkTablesChanged() = 0;
  // A message button of the abonent window: the stored Receive rows of
  // `phone` shown again, only their groups of `messageClass` (1 ALARM,
  // 2 DEVPARAM, 3 COMMAND, 4 INFO, 5 GPS) handled; the new rows of every
  // abonent stay new. `stopItemShown`: the caller showed the stop item, and
  // the end of the pass hides it. False when there is nothing to ask.
  virtual bool ReshowStoredMessages(int /*messageClass*/, const QString& /*phone*/, bool /*stopItemShown*/) {
    return false;
  }
  // "Остановить вывод информации": the pass being shown ends after its
  // current row; rows not shown yet stay new.
  virtual void StopInfo() {}
};

// The line style of abonent tracks.
struct LineStyle {
  int stipple = 0;  // 0 solid
  double width = 1;
  std::uint32_t color = 0;  // the map's encoding, red in the low byte
};

// The styles every abonent layer starts with, and that of the last point of
// a block.
struct AbonentStyles {
  platform::map::PointStyle point{0xFFFF00, 7, 1};      // circle
  platform::map::PointStyle lastPoint{255, 10, 2};      // diamond
  LineStyle track{0, 2, 0xFFFF};                        // solid
};

// Makes and starts the processing thread for a host.
using ProcessingFactory = std::function<std::unique_ptr<DeskProcessing>(DeskHost& host)>;

// Reads the base map's layers from the map directory into the model.
using MapLayerLoader = std::function<void(platform::map::MapModel& map, const QString& mapDir)>;

// What the desk's windows, dialogs and the processing thread may use of the
// program: the main window implements it, and nothing else of the main
// window is reached. Every call belongs to the main thread.
class DeskHost {
 public:
  virtual ~DeskHost() = default;

  // The status bar's text panel; the text stays 5 s after the newest call.
  virtual void ShowStatusMessage(const QString& text) = 0;
  // A line in the pop-up window (one window for the messages of 7 s).
  virtual void ShowPopUpMessage(const QString& text) = 0;
  // A wave file of Bin_Dir/SOUND, asynchronously; dropped while one plays.
  virtual void PlaySoundFile(const QString& fileName) = 0;
  // The status bar's lamps: 0 .. 4 narrow, 5 and 6 wide.
  virtual void SetLamp(int index, std::uint32_t rgb) = 0;
  virtual void BringFormsToFront() = 0;

  virtual platform::Prompter& Prompt() = 0;
  virtual DeskSetting& Setting() = 0;
  // The settings with the live options of the settings dialog over them.
  virtual DeskSetting LiveSetting() const = 0;
  virtual QString MachineRoot() const = 0;
  // The system's key below HKEY_LOCAL_MACHINE (FRegistryKey).
  virtual QString RegistryKey() const = 0;
  // "#1#02#00#", the head of every unit command.
  virtual QString CommandHeader() const = 0;
  // The operator's pending query identifier (empty when none).
  virtual QString& QueryRequest() = 0;

  virtual bool ShiftHeld() const = 0;
  virtual bool AltHeld() const = 0;
  virtual bool CtrlHeld() const = 0;

  // The remote data servers.
  virtual ServerBroker& Servers() = 0;
  // Rebuilds the server list from Setting().Servers; bad pairs are skipped
  // with a status text.
  virtual void LoadServerList() = 0;
  // The operator's connect request (the "Соединить" item) and its visibility.
  virtual bool ConnectRequested() const = 0;
  virtual void ClearConnectRequest() = 0;
  virtual void SetConnectItemVisible(bool visible) = 0;
  virtual void SetDataConnected(bool connected) = 0;
  // All five data sets are open (FDataConnected); a host without the
  // processing thread never is.
  virtual bool DataConnected() const { return false; }
  // The remote connection was lost: a status text; reconnecting is the
  // processing thread's.
  virtual void ReportDataConnectionLost() = 0;

  // Null until the connect timer started the processing.
  virtual DeskProcessing* Processing() = 0;
  virtual platform::map::MapModel& Map() = 0;
  virtual const AbonentStyles& Styles() const = 0;

  // The map's layers of an abonent: shape type 3 its track, 1 its points.
  // 0, with the status text, when the abonent has no such layer.
  virtual int FindAbonentLayer(const QString& /*phone*/, int /*shapeType*/) { return 0; }
  // Makes the box (X longitude, Y latitude) the map's visible extents.
  virtual void ZoomToBox(double /*xMin*/, double /*yMin*/, double /*xMax*/, double /*yMax*/) {}
  // Centres the map on the abonent's newest point.
  virtual void CentreOnAbonent(const QString& /*phone*/) {}
  // The "Остановить вывод информации" item: shown while stored messages or
  // a route are being shown, hidden at the end of the pass.
  virtual void SetStopInfoVisible(bool /*visible*/) {}
};

}  // namespace desk
