#include "TQuillmarInterfaceMainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMenuBar>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include "core/config/CoreSettings.h"
#include "core/text/DateTimeText.h"
#include "desk/shell/DeskStartup.h"
#include "desk/shell/DeskTexts.h"
#include "desk/shell/TPopUpMessageForm.h"
#include "desk/shell/TSettingForm.h"
#include "desk/shell/WindowPlacement.h"
#include "platform/map/MapView.h"
#include "platform/prompt/DocumentOpener.h"
#include "platform/prompt/Prompter.h"
#include "platform/registry/Registry.h"
#include "platform/root/MachineRoot.h"
#include "platform/sound/SoundPlayer.h"
#include "platform/tables/TableError.h"

namespace desk {

namespace {
constexpr char kMainFormClass[] = "TQuillmarInterfaceMainForm";
// Shown by BringFormsToFront, in this order, when visible.
const char* const kFrontOrder[] = {"InputMessageForm", "SysMessageForm", "MapSettingForm", "SettingForm",
                                   "SendCommandForm",  "UsersForm",      "SendQueryForm"};
}  // namespace

TQuillmarInterfaceMainForm::TQuillmarInterfaceMainForm(DeskEnvironment environment, QWidget* parent)
    : QMainWindow(parent),
      env_(std::move(environment)),
      root_(env_.machineRoot.isEmpty() ? platform::MachineRoot() : env_.machineRoot),
      service_(root_, *env_.prompter) {
  setObjectName(QStringLiteral("QuillmarInterfaceMainForm"));
  setWindowTitle(texts::kMainCaption.toString());
  if (env_.serviceTimeouts) service_.SetTimeouts(*env_.serviceTimeouts);

  ConnectTimer = env_.timeBase->MakeTimer(kConnectTimerMs, true);
  ConnectTimer->onTimeout = [this] { ConnectTimerTimer(); };
  SelectTimer = env_.timeBase->MakeTimer(kSelectTimerMs, false);
  SelectTimer->onTimeout = [this] { SelectTimerTimer(); };
  sound_ = std::make_unique<platform::SoundPlayer>();

  mapView_ = new platform::map::MapView(map_, this);
  mapView_->setObjectName(QStringLiteral("MapWinGIS"));
  setCentralWidget(mapView_);
  baseMap_ = std::make_unique<BaseMap>(map_, [this](const QString& text) { ShowStatusMessage(text); });
  // The scale rule follows the view once the base map is open.
  connect(mapView_, &platform::map::MapView::extentsChanged, this, [this] {
    if (baseMap_->Count() > 0) baseMap_->MapWinGISExtentsChanged();
  });
  auto status = [this](const QString& text) { ShowStatusMessage(text); };
  auto layersCount = [this] { return layersCount_; };
  abonentLayers_ = std::make_unique<AbonentMapLayers>(map_, styles_, layersCount, status);
  labels_ = std::make_unique<ObjectLabels>(map_, layersCount, [this](const QString& phone) {
    std::optional<AbonentInfo> info;
    if (abonents_)
      if (const std::optional<QVariantMap> row = abonents_->FindAbonent(phone))
        info = AbonentInfo{row->value(QStringLiteral("ObjectInfo")).toString(),
                           row->value(QStringLiteral("Other")).toString()};
    return info;
  });
  // Long passes let the map repaint; the operator's input waits for their end.
  labels_->yield = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
  navigation_ = std::make_unique<MapNavigation>(map_, *env_.timeBase, status, [this] {
    return layersCount_ > 0 ? map_.LayerHandle(0) : 0;
  });
  navigation_->setCursor = [this](int mode, int cursor) {
    mapView_->SetCursorMode(mode);
    mapView_->SetMapCursor(cursor);
  };
  connect(mapView_, &platform::map::MapView::mouseMove, this,
          [this](int, Qt::KeyboardModifiers, int x, int y) { MapWinGISMouseMove(x, y); });
  connect(mapView_, &platform::map::MapView::mouseDown, this,
          [this](int button, Qt::KeyboardModifiers, int x, int y) { MapWinGISMouseDown(button, x, y); });
  connect(mapView_, &platform::map::MapView::mouseUp, this, [this] { MapWinGISMouseUp(); });
  connect(mapView_, &platform::map::MapView::selectBoxFinal, this,
          [this](int left, int right, int bottom, int top) { MapWinGISSelectBoxFinal(left, right, bottom, top); });
  CreateMenu();
  CreateMapPopupMenu();
  CreateStatusBar();
  status_ = std::make_unique<StatusMessageRule>(
      *env_.timeBase, [this] { return FShiftHeld || FCtrlHeld; },
      [this](const QString& text) { statusText_->setText(text); });

  // 1-3
  FRegistryKey = QString::fromLatin1(core::kRegistryKey);
  FDefaultBinDir = core::DefaultBinDir(root_);
  core::SetDateTimeFormats();
  // 4
  ReadSettings();
  // 5-6: Bin_Dir is never the working directory of anything here: every path
  // is made from it, so the desk does not depend on where it was started.
  QDir().mkpath(setting.Bin_Dir);
  for (const QString& dir : CreateDeskDirectories(setting)) ShowStatusMessage(texts::kDirectoryFailed.arg(dir));
  // 8-10
  LoadServerList();
  if (!setting.Server_Auto_Connect) SetConnectItemVisible(true);
  if (setting.Server_Auto_Select) HostObjectBroker.loadBalanced = true;
  // 11-13
  map_.SetZoomPercent(0.1);
  FCommandHeader = QStringLiteral("#1#02#00#");
  query_info_Request.clear();
  // 14
  try {
    CreateUsersTableIfMissing(DeskDatabase(setting));
  } catch (const platform::TableError& e) {
    ShowStatusMessage(texts::kUsersTableFailed.arg(QString::fromUtf8(e.what())));
  }

  CreateTrayIcon();
  RestorePlacement();
}

TQuillmarInterfaceMainForm::~TQuillmarInterfaceMainForm() = default;

void TQuillmarInterfaceMainForm::ReadSettings() {
  platform::Registry registry(platform::RegistryHive::LocalMachine, root_);
  const DeskReadResult result = desk::ReadSettings(registry, FDefaultBinDir, setting, mapState_);
  if (result.defaultsWritten > 0)
    env_.prompter->Tell(texts::kApplicationTitle.toString(), texts::kDefaultsWritten.toString(),
                        platform::Prompter::Icon::Warning);
  if (result.defaultsFailed) ShowStatusMessage(texts::kDefaultsWriteFailed.toString());
  if (!result.ok) throw DeskStartError(texts::kSettingsUnreadable.arg(result.detail));
}

void TQuillmarInterfaceMainForm::WriteSettings() {
  try {
    platform::Registry registry(platform::RegistryHive::LocalMachine, root_);
    desk::WriteSettings(registry, setting, map_.MapState());
  } catch (const platform::RegistryError&) {
    ShowStatusMessage(texts::kSettingsWriteFailed.toString());
  }
}

void TQuillmarInterfaceMainForm::CreateMenu() {
  auto action = [this](QMenu* menu, const char* name, const QString& text, const QKeySequence& key,
                       std::function<void()> handler) {
    QAction* a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, [handler] { handler(); });
    return a;
  };
  QMenu* control = menuBar()->addMenu(QStringLiteral("Управление"));
  control->setObjectName(QStringLiteral("ControlBtn"));
  action(control, "AbonentsFormBtn", QStringLiteral("Абоненты системы"), QKeySequence(QStringLiteral("Ctrl+A")),
         [this] { ShowForm(QStringLiteral("UsersForm")); });
  action(control, "InputMessageBtn", QStringLiteral("Принятые сообщения"), QKeySequence(QStringLiteral("Ctrl+I")),
         [this] { ShowForm(QStringLiteral("InputMessageForm")); });
  action(control, "SysMessageBtn", QStringLiteral("Сообщения системы"), QKeySequence(QStringLiteral("Ctrl+M")),
         [this] { ShowForm(QStringLiteral("SysMessageForm")); });
  action(control, "SettingBtn", QStringLiteral("Настройки системы"), QKeySequence(QStringLiteral("Ctrl+S")),
         [this] { ShowForm(QStringLiteral("SettingForm")); });
  action(control, "MapSettingBtn", QStringLiteral("Настройка карты"), QKeySequence(QStringLiteral("Ctrl+N")),
         [this] { ShowForm(QStringLiteral("MapSettingForm")); });
  QMenu* help = menuBar()->addMenu(QStringLiteral("Помощь"));
  help->setObjectName(QStringLiteral("AllHelpBtn"));
  action(help, "HelpBtn", QStringLiteral("Описание"), QKeySequence(QStringLiteral("Ctrl+H")),
         [this] { HelpBtnClick(); });
  // The home page belongs to the map's navigation and comes with it.
  action(help, "HomeBtn", QStringLiteral("Домашняя страница"), QKeySequence(), [] {});
  action(help, "AboutBtn", QStringLiteral("О программе"), QKeySequence(),
         [this] { ShowForm(QStringLiteral("AboutForm")); });
  ConnectBtn = menuBar()->addAction(QStringLiteral("Соединить"));
  ConnectBtn->setObjectName(QStringLiteral("ConnectBtn"));
  ConnectBtn->setVisible(false);
  connect(ConnectBtn, &QAction::triggered, this, [this] { ConnectBtnClick(); });
}

void TQuillmarInterfaceMainForm::CreateMapPopupMenu() {
  MapPopupMenu = new QMenu(this);
  MapPopupMenu->setObjectName(QStringLiteral("MapPopupMenu"));
  // The items are the window's too, so their shortcuts work with the menu closed.
  auto item = [this](QMenu* menu, const char* name, const QString& text, const QKeySequence& key,
                     std::function<void()> handler) {
    QAction* a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    if (!key.isEmpty()) {
      a->setShortcut(key);
      addAction(a);
    }
    connect(a, &QAction::triggered, this, [handler] { handler(); });
    return a;
  };
  auto submenu = [this](const char* name, const QString& text) {
    QMenu* menu = MapPopupMenu->addMenu(text);
    menu->setObjectName(QLatin1String(name));
    return menu;
  };
  item(MapPopupMenu, "GuideMapBtn", QStringLiteral("Режим просмотра свойств"), QKeySequence(QStringLiteral("Ctrl+F1")),
       [this] { GuideMapBtnClick(); });
  item(MapPopupMenu, "MoveMapBtn", QStringLiteral("Режим перемещения карты"), QKeySequence(QStringLiteral("Ctrl+F2")),
       [this] { MoveMapBtnClick(); });
  item(MapPopupMenu, "ZoomInMapBtn", QStringLiteral("Режим увеличения карты"),
       QKeySequence(QStringLiteral("Ctrl+F3")), [this] { ZoomInMapBtnClick(); });
  item(MapPopupMenu, "ZoomOutMapBtn", QStringLiteral("Режим уменьшения карты"),
       QKeySequence(QStringLiteral("Ctrl+F4")), [this] { ZoomOutMapBtnClick(); });
  MapPopupMenu->addSeparator();
  QMenu* zoom = submenu("ZoomBtn", QStringLiteral("Масштаб"));
  item(zoom, "AllMapBtn", QStringLiteral("показать всю карту"), QKeySequence(), [this] { AllMapBtnClick(); });
  item(zoom, "BackZoomBtn", QStringLiteral("вернуть масштаб"), QKeySequence(), [this] { BackZoomBtnClick(); });
  QMenu* border = submenu("MapBorderBtn", QStringLiteral("Границы зоны контроля"));
  item(border, "SetBoundsZoneBtn", QStringLiteral("установить"), QKeySequence(), [this] { SetBoundsZoneBtnClick(); });
  item(border, "ViewBoundsZoneBtn", QStringLiteral("показать"), QKeySequence(), [this] { ViewBoundsZoneBtnClick(); });
  QMenu* labels = submenu("LabelBtn", QStringLiteral("Метки объекта"));
  item(labels, "LabelOnlyDateTimeBtn", QStringLiteral("только дата и время"), QKeySequence(),
       [this] { LabelOnlyDateTimeBtnClick(); });
  item(labels, "LabelShortTimeBtn", QStringLiteral("в коротком формате"), QKeySequence(),
       [this] { LabelShortTimeBtnClick(); });
  item(labels, "LabelFullBtn", QStringLiteral("в полном формате"), QKeySequence(), [this] { LabelFullBtnClick(); });
  item(labels, "LabelClearBtn", QStringLiteral("удалить"), QKeySequence(), [this] { LabelClearBtnClick(); });
  MapPopupMenu->addSeparator();
  StopInfoBtn = item(MapPopupMenu, "StopInfoBtn", QStringLiteral("Остановить вывод информации"),
                     QKeySequence(Qt::Key_Delete), [this] { StopInfoBtnClick(); });
  StopInfoBtn->setVisible(false);

  mapView_->installEventFilter(this);
  mapView_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(mapView_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { MapPopupMenu->popup(mapView_->mapToGlobal(at)); });
}

void TQuillmarInterfaceMainForm::CreateStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("MainStatusBar"));
  bar->setSizeGripEnabled(false);
  for (int i = 0; i < 7; ++i) {
    auto* lamp = new QLabel(bar);
    lamp->setObjectName(QStringLiteral("Lamp%1").arg(i));
    lamp->setFixedWidth(i < 5 ? 10 : 15);
    lamp->setFrameShape(QFrame::Panel);
    lamp->setFrameShadow(QFrame::Sunken);
    lamp->setAutoFillBackground(true);
    bar->addWidget(lamp);
    lamps_.append(lamp);
  }
  statusText_ = new QLabel(bar);
  statusText_->setObjectName(QStringLiteral("StatusText"));
  statusText_->setMinimumWidth(50);
  bar->addWidget(statusText_, 1);
  bar->installEventFilter(this);
  statusText_->installEventFilter(this);
}

void TQuillmarInterfaceMainForm::CreateTrayIcon() {
  // Without a tray the window never leaves the task bar: it must stay reachable.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  TrayIcon = new QSystemTrayIcon(QApplication::windowIcon(), this);
  TrayIcon->setToolTip(texts::kTrayHint.toString());
  connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::DoubleClick) return;
    showNormal();
    activateWindow();
  });
  TrayIcon->show();
}

void TQuillmarInterfaceMainForm::RegisterForm(const QString& name, const QString& formClass, QWidget* form) {
  forms_.insert(name, {formClass, form});
}

QWidget* TQuillmarInterfaceMainForm::Form(const QString& name) const {
  const auto it = forms_.find(name);
  return it == forms_.end() ? nullptr : it->form.data();
}

void TQuillmarInterfaceMainForm::ShowForm(const QString& name) {
  // Windows of later parts of the desk are not there in every build.
  if (QWidget* form = Form(name)) {
    form->show();
    form->raise();
    form->activateWindow();
  }
}

void TQuillmarInterfaceMainForm::BringFormsToFront() {
  for (const char* name : kFrontOrder)
    if (QWidget* form = Form(QLatin1String(name)); form && form->isVisible()) form->raise();
}

void TQuillmarInterfaceMainForm::ShowStatusMessage(const QString& text) { status_->Show(text); }

void TQuillmarInterfaceMainForm::ShowPopUpMessage(const QString& text) {
  if (popUp_ && !popUp_->IsClosing()) {
    popUp_->resize(popUp_->width(), popUp_->height() + 50);
  } else {
    popUp_ = new TPopUpMessageForm(*env_.timeBase, this);
  }
  popUp_->AddLine(text);
  popUp_->ShowCentred();
}

void TQuillmarInterfaceMainForm::PlaySoundFile(const QString& fileName) {
  sound_->Play(setting.Bin_Dir + "/SOUND/" + fileName);
}

void TQuillmarInterfaceMainForm::SetLamp(int index, std::uint32_t rgb) {
  if (index < 0 || index >= lamps_.size()) return;
  QPalette palette = lamps_[index]->palette();
  palette.setColor(QPalette::Window, QColor::fromRgb(rgb));
  lamps_[index]->setPalette(palette);
}

DeskSetting TQuillmarInterfaceMainForm::LiveSetting() const {
  if (auto* form = qobject_cast<TSettingForm*>(Form(QStringLiteral("SettingForm"))))
    return form->LiveValues(setting);
  return setting;
}

void TQuillmarInterfaceMainForm::LoadServerList() {
  for (const SkippedServer& bad : desk::LoadServerList(setting.Servers, HostObjectBroker))
    ShowStatusMessage(texts::kServerPairSkipped.arg(bad.pair, bad.reason));
}

void TQuillmarInterfaceMainForm::SetConnectItemVisible(bool visible) { ConnectBtn->setVisible(visible); }

void TQuillmarInterfaceMainForm::ClearConnectRequest() {
  if (connectTag_ == 1) ConnectBtnClick();
}

void TQuillmarInterfaceMainForm::ConnectBtnClick() {
  if (connectTag_ == 1) {
    FConnectRequested = false;
    connectTag_ = 0;
    ConnectBtn->setText(QStringLiteral("Соединить"));
    if (FProcessData) FProcessData->CloseDataSets();
  } else {
    FConnectRequested = true;
    connectTag_ = 1;
    ConnectBtn->setText(QStringLiteral("Отсоединить"));
  }
}

void TQuillmarInterfaceMainForm::ReportDataConnectionLost() {
  ShowStatusMessage(texts::kDataConnectionLost.toString());
}

QString TQuillmarInterfaceMainForm::HelpDocumentPath() const {
  return setting.Bin_Dir + QStringLiteral("/DOC/ИНФОРМАЦИОННЫЙ КОМПЛЕКС QUILLMAR.doc");
}

void TQuillmarInterfaceMainForm::HelpBtnClick() {
  const QString path = HelpDocumentPath();
  if (QFile::exists(path) && env_.documents) env_.documents->Open(path);
}

int TQuillmarInterfaceMainForm::FindAbonentLayer(const QString& phone, int shapeType) {
  return abonentLayers_->FindAbonentLayer(phone, shapeType);
}

void TQuillmarInterfaceMainForm::ZoomToBox(double xMin, double yMin, double xMax, double yMax) {
  navigation_->ZoomToBox(xMin, yMin, xMax, yMax);
}

void TQuillmarInterfaceMainForm::SetStopInfoVisible(bool visible) { StopInfoBtn->setVisible(visible); }

void TQuillmarInterfaceMainForm::CentreOnAbonent(const QString& phone) {
  if (centreOnAbonent_) centreOnAbonent_(phone);
}

void TQuillmarInterfaceMainForm::StopInfoBtnClick() {
  if (DeskProcessing* processing = Processing()) processing->StopInfo();
}

void TQuillmarInterfaceMainForm::MapWinGISMouseMove(int x, int y) {
  const QPointF at = map_.PixelToProj(x, y);
  FMouseLongitude = at.x();
  FMouseLatitude = at.y();
  if (FShiftHeld) ShowStatusMessage(MousePositionText(FMouseLatitude, FMouseLongitude));
}

void TQuillmarInterfaceMainForm::MapWinGISMouseDown(int button, int x, int y) {
  if (button != Qt::LeftButton || map_.CursorMode() != 4) return;
  // The press itself gives the point, whatever moves came before it.
  MapWinGISMouseMove(x, y);
  QToolTip::hideText();
  const ObjectLabels::ClickReport report =
      labels_->PropertiesClick(FMouseLongitude, FMouseLatitude, map_.Extents().width(), LiveSetting().Set_Road_Length);
  ShowStatusMessage(report.status);
  mapView_->setToolTip(report.hint);
}

void TQuillmarInterfaceMainForm::UpdateShiftState(Qt::KeyboardModifiers modifiers) {
  FShiftHeld = modifiers.testFlag(Qt::ShiftModifier);
  FAltHeld = modifiers.testFlag(Qt::AltModifier);
  FCtrlHeld = modifiers.testFlag(Qt::ControlModifier);
}

void TQuillmarInterfaceMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  // After the window is on screen, as the form's own show handler runs.
  QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TQuillmarInterfaceMainForm::FormShow() {
  // 1
  service_.AtShow(setting);
  // 2: the base map, from the saved state or the map directory; the capital
  // labels come with the abonent layers.
  if (env_.loadMapLayers) {
    map_.LockWindow(true);
    env_.loadMapLayers(map_, MapDir());
    map_.LockWindow(false);
    layersCount_ = map_.NumLayers();
  } else {
    baseMap_->Open(MapDir(), mapState_);
    layersCount_ = baseMap_->Count();
  }
  if (layersCount_ > 0) labels_->ShowCapitalLabels();
  // The abonents' layers, also on an empty map: the processing draws into them.
  if (abonents_)
    if (const std::optional<QStringList> phones = abonents_->AllPhones())
      abonentLayers_->CreateAllAbonentLayers(*phones);
  // 3-4: the processing thread starts even on an empty map, so alarms still
  // come in while the map files are missing (the status bar says so).
  FProcessData.reset();
  ConnectTimer->Start();
  // 5
  BringFormsToFront();
}

void TQuillmarInterfaceMainForm::ConnectTimerTimer() {
  ConnectTimer->Stop();
  if (env_.processing && !FProcessData) FProcessData = env_.processing(*this);
}

void TQuillmarInterfaceMainForm::SelectTimerTimer() {
  SelectTimer->Stop();
  map_.ClearDrawings();
}

void TQuillmarInterfaceMainForm::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

void TQuillmarInterfaceMainForm::FormClose() {
  if (closedOnce_) return;
  closedOnce_ = true;
  // 2: the thread is told to stop, its hand-overs cancelled, and joined.
  if (FProcessData) {
    FProcessData->StopShowing();
    if (setting.NMEA_To_Port) FProcessData->CloseNmeaPort();
    FProcessData->CloseDataSets();
    FProcessData->Stop(kProcessingStopLimit);
  }
  // 3
  abonentLayers_->RemoveAllAbonentLayers();
  for (int i = 0; i < map_.NumLayers(); ++i) map_.ClearLabels(map_.LayerHandle(i));
  // 4
  SavePlacements();
  WriteSettings();
  // 5
  service_.AtClose(setting);
  // 6
  hide();
  if (TrayIcon) TrayIcon->hide();
  emit closed();
}

void TQuillmarInterfaceMainForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized() && TrayIcon)
    QTimer::singleShot(0, this, [this] { hide(); });
}

void TQuillmarInterfaceMainForm::keyPressEvent(QKeyEvent* event) {
  UpdateShiftState(event->modifiers());
  if (event->key() == Qt::Key_Control) navigation_->CtrlDown();
  QMainWindow::keyPressEvent(event);
}

void TQuillmarInterfaceMainForm::keyReleaseEvent(QKeyEvent* event) {
  // A release may still carry the modifier being released.
  Qt::KeyboardModifiers modifiers = event->modifiers();
  if (event->key() == Qt::Key_Control) modifiers &= ~Qt::ControlModifier;
  if (event->key() == Qt::Key_Shift) modifiers &= ~Qt::ShiftModifier;
  if (event->key() == Qt::Key_Alt) modifiers &= ~Qt::AltModifier;
  UpdateShiftState(modifiers);
  if (event->key() == Qt::Key_Control && !event->isAutoRepeat()) navigation_->CtrlUp();
  QMainWindow::keyReleaseEvent(event);
}

void TQuillmarInterfaceMainForm::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  if (delta > 0)
    navigation_->FormMouseWheelUp();
  else if (delta < 0)
    navigation_->FormMouseWheelDown();
  event->accept();
}

bool TQuillmarInterfaceMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick && (watched == statusBar() || watched == statusText_))
    BringFormsToFront();
  // The form sees the wheel over the map before the map does.
  if (event->type() == QEvent::Wheel && watched == mapView_) {
    wheelEvent(static_cast<QWheelEvent*>(event));
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TQuillmarInterfaceMainForm::RestorePlacement() {
  platform::Registry registry(platform::RegistryHive::LocalMachine, root_);
  if (const auto p = LoadWindowPlacement(registry, QLatin1String(kMainFormClass))) {
    setGeometry(p->geometry);
    if (p->state == 2) setWindowState(Qt::WindowMaximized);
  } else {
    resize(1000, 700);
  }
}

void TQuillmarInterfaceMainForm::SavePlacements() {
  try {
    platform::Registry registry(platform::RegistryHive::LocalMachine, root_);
    auto save = [&](const QString& formClass, QWidget* w, bool visible) {
      const QRect g = w->isMaximized() ? w->normalGeometry() : w->geometry();
      SaveWindowPlacement(registry, formClass, {g, w->isMaximized() ? 2 : w->isMinimized() ? 1 : 0, visible});
    };
    save(QLatin1String(kMainFormClass), this, true);
    for (const FormEntry& entry : forms_)
      if (entry.form && !entry.formClass.isEmpty()) save(entry.formClass, entry.form, entry.form->isVisible());
  } catch (const platform::RegistryError&) {
    ShowStatusMessage(texts::kSettingsWriteFailed.toString());
  }
}

}  // namespace desk
