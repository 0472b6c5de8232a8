#pragma once

#include <QHash>
#include <QLabel>
#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

#include "desk/shell/AbonentMapLayers.h"
#include "desk/shell/BaseMap.h"
#include "desk/shell/CoreServiceControl.h"
#include "desk/shell/DeskHost.h"
#include "desk/shell/DeskSettings.h"
#include "desk/shell/MapNavigation.h"
#include "desk/shell/ObjectLabels.h"
#include "desk/shell/ServerList.h"
#include "desk/shell/StatusMessageRule.h"
#include "desk/shell/TimeBase.h"
#include "platform/map/MapModel.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace platform {
class DocumentOpener;
class SoundPlayer;
namespace map {
class MapView;
}
}  // namespace platform

namespace desk {

class TPopUpMessageForm;

// What the program gives the main window; tests give their own.
struct DeskEnvironment {
  QString machineRoot;                          // empty: the machine root of the environment
  platform::Prompter* prompter = nullptr;       // required
  TimeBase* timeBase = nullptr;                 // required
  platform::DocumentOpener* documents = nullptr;
  ProcessingFactory processing;                 // empty: the processing is not part of this build
  MapLayerLoader loadMapLayers;                 // empty: the base map of the map directory
  std::optional<platform::ControllerTimeouts> serviceTimeouts;
};

// The configuration cannot be read even after the defaults were written:
// the desk cannot start.
class DeskStartError : public std::runtime_error {
 public:
  explicit DeskStartError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// The main window of the desk: the map, the menu, the status bar with its
// lamps, the tray icon; the start and stop of the core service, the start
// of the processing thread, the configuration's reading and writing. Other
// windows reach it only as a DeskHost.
class TQuillmarInterfaceMainForm : public QMainWindow, public DeskHost {
  Q_OBJECT

 public:
  static constexpr int kConnectTimerMs = 1000;
  static constexpr int kSelectTimerMs = 3000;
  static constexpr std::chrono::milliseconds kProcessingStopLimit{5000};

  // Reads the configuration and prepares directories and the Users table.
  // Throws DeskStartError when the configuration cannot be read.
  explicit TQuillmarInterfaceMainForm(DeskEnvironment environment, QWidget* parent = nullptr);
  ~TQuillmarInterfaceMainForm() override;

  // The windows made at start, by name, for the menu and BringFormsToFront;
  // `formClass` names their placement subkey.
  void RegisterForm(const QString& name, const QString& formClass, QWidget* form);
  QWidget* Form(const QString& name) const;

  // --- DeskHost ---
  void ShowStatusMessage(const QString& text) override;
  void ShowPopUpMessage(const QString& text) override;
  void PlaySoundFile(const QString& fileName) override;
  void SetLamp(int index, std::uint32_t rgb) override;
  void BringFormsToFront() override;
  platform::Prompter& Prompt() override { return *env_.prompter; }
  DeskSetting& Setting() override { return setting; }
  DeskSetting LiveSetting() const override;
  QString MachineRoot() const override { return root_; }
  QString RegistryKey() const override { return FRegistryKey; }
  QString CommandHeader() const override { return FCommandHeader; }
  QString& QueryRequest() override { return query_info_Request; }
  bool ShiftHeld() const override { return FShiftHeld; }
  bool AltHeld() const override { return FAltHeld; }
  bool CtrlHeld() const override { return FCtrlHeld; }
  ServerBroker& Servers() override { return HostObjectBroker; }
  void LoadServerList() override;
  bool ConnectRequested() const override { return FConnectRequested; }
  void ClearConnectRequest() override;
  void SetConnectItemVisible(bool visible) override;
  void SetDataConnected(bool connected) override { FDataConnected = connected; }
  bool DataConnected() const override { return FDataConnected; }
  void ReportDataConnectionLost() override;
  DeskProcessing* Processing() override { return FProcessData.get(); }
  platform::map::MapModel& Map() override { return map_; }
  const AbonentStyles& Styles() const override { return styles_; }
  int FindAbonentLayer(const QString& phone, int shapeType) override;
  void ZoomToBox(double xMin, double yMin, double xMax, double yMax) override;
  void SetStopInfoVisible(bool visible) override;
  void CentreOnAbonent(const QString& phone) override;
  // Who centres the map on an abonent's newest point: the track drawing of
  // the processing, which owns the points.
  void SetAbonentCentring(std::function<void(const QString& phone)> centre) { centreOnAbonent_ = std::move(centre); }

  // The abonents whose layers the map holds, read from the abonent window's
  // list; the list makes and removes layers through AbonentLayersOfMap().
  void SetAbonents(AbonentList* abonents) { abonents_ = abonents; }
  AbonentMapLayers& AbonentLayersOfMap() { return *abonentLayers_; }
  ObjectLabels& Labels() { return *labels_; }
  MapNavigation& Navigation() { return *navigation_; }
  platform::map::MapView& MapWinGIS() { return *mapView_; }
  // The base layers under the abonent layers (layers.Count).
  int LayersCount() const { return layersCount_; }

  BaseMap& Base() { return *baseMap_; }

  void UpdateShiftState(Qt::KeyboardModifiers modifiers);
  QString StatusText() const { return status_->Text(); }
  QString MapDir() const { return setting.Bin_Dir + "/MAP/"; }
  QString MapStateText() const { return mapState_; }
  QString HelpDocumentPath() const;
  bool ConnectTimerEnabled() const { return ConnectTimer->IsActive(); }
  CoreServiceControl& ServiceControl() { return service_; }
  bool HasTrayIcon() const { return TrayIcon != nullptr; }

  // Handlers.
  void FormShow();
  void FormClose();
  void ConnectTimerTimer();
  void SelectTimerTimer();
  void ConnectBtnClick();
  void HelpBtnClick();
  void GuideMapBtnClick() { navigation_->GuideMapBtnClick(); }
  void MoveMapBtnClick() { navigation_->MoveMapBtnClick(); }
  void ZoomInMapBtnClick() { navigation_->ZoomInMapBtnClick(); }
  void ZoomOutMapBtnClick() { navigation_->ZoomOutMapBtnClick(); }
  void AllMapBtnClick() { navigation_->AllMapBtnClick(); }
  void BackZoomBtnClick() { navigation_->BackZoomBtnClick(); }
  void SetBoundsZoneBtnClick() { navigation_->SetBoundsZoneBtnClick(); }
  void ViewBoundsZoneBtnClick() { navigation_->ViewBoundsZoneBtnClick(); }
  void StopInfoBtnClick();
  void LabelOnlyDateTimeBtnClick() { labels_->ShowAbonentLabels(LabelDateTime); }
  void LabelShortTimeBtnClick() { labels_->ShowAbonentLabels(LabelShort); }
  void LabelFullBtnClick() { labels_->ShowAbonentLabels(LabelFull); }
  void LabelClearBtnClick() { labels_->ClearAbonentLabels(); }
  void MapWinGISMouseMove(int x, int y);
  void MapWinGISMouseDown(int button, int x, int y);
  void MapWinGISMouseUp() {}
  void MapWinGISSelectBoxFinal(int left, int right, int bottom, int top) {
    navigation_->MapWinGISSelectBoxFinal(left, right, bottom, top);
  }

  QMenu* MapPopupMenu = nullptr;
  QAction* StopInfoBtn = nullptr;
  double FMouseLongitude = 0;
  double FMouseLatitude = 0;

 signals:
  // FormClose has run: the program may end.
  void closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ReadSettings();
  void WriteSettings();
  void CreateMenu();
  void CreateMapPopupMenu();
  void CreateStatusBar();
  void CreateTrayIcon();
  void ShowForm(const QString& name);
  void RestorePlacement();
  void SavePlacements();

  DeskEnvironment env_;
  QString root_;

 public:
  // Members of the Part's form, in its order.
  std::unique_ptr<DeskProcessing> FProcessData;
  QString FDefaultBinDir;
  QString FRegistryKey;
  QString FCommandHeader;
  bool FShiftHeld = false;
  bool FAltHeld = false;
  bool FCtrlHeld = false;
  DeskSetting setting;
  bool FConnectRequested = false;
  bool FDataConnected = false;
  QString query_info_Request;

 private:
  AbonentStyles styles_;
  std::function<void(const QString&)> centreOnAbonent_;
  platform::map::MapModel map_;
  std::unique_ptr<BaseMap> baseMap_;
  int layersCount_ = 0;
  AbonentList* abonents_ = nullptr;
  std::unique_ptr<AbonentMapLayers> abonentLayers_;
  std::unique_ptr<ObjectLabels> labels_;
  std::unique_ptr<MapNavigation> navigation_;
  QString mapState_;
  ServerBroker HostObjectBroker;
  CoreServiceControl service_;
  std::unique_ptr<platform::SoundPlayer> sound_;
  std::unique_ptr<DeskTimer> ConnectTimer;
  std::unique_ptr<DeskTimer> SelectTimer;
  std::unique_ptr<StatusMessageRule> status_;

  platform::map::MapView* mapView_ = nullptr;
  QAction* ConnectBtn = nullptr;
  int connectTag_ = 0;
  QLabel* statusText_ = nullptr;
  QList<QLabel*> lamps_;
  QSystemTrayIcon* TrayIcon = nullptr;
  QPointer<TPopUpMessageForm> popUp_;

  struct FormEntry {
    QString formClass;
    QPointer<QWidget> form;
  };
  QHash<QString, FormEntry> forms_;
  bool shown_ = false;
  bool closedOnce_ = false;
};

}  // namespace desk
