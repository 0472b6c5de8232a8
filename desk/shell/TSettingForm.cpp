#include "TSettingForm.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "desk/shell/DeskHost.h"
#include "desk/shell/DeskStartup.h"
#include "desk/shell/DeskTexts.h"
#include "desk/shell/SettingValues.h"
#include "desk/shell/TComPortSettingForm.h"
#include "desk/shell/WindowPlacement.h"
#include "platform/prompt/Prompter.h"
#include "platform/registry/Registry.h"

namespace desk {

namespace {
using S = DeskSetting;

QSpinBox* Spin(const char* name, int min, int max, int step, const QString& unit) {
  auto* spin = new QSpinBox;
  spin->setObjectName(QLatin1String(name));
  spin->setRange(min, max);
  spin->setSingleStep(step);
  spin->setSuffix(u' ' + unit);
  return spin;
}
}  // namespace

TSettingForm::TSettingForm(DeskHost& host, QWidget* parent) : QWidget(parent, Qt::Window), host_(host) {
  setObjectName(QStringLiteral("SettingForm"));
  setWindowTitle(QStringLiteral("Настройки"));
  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("PageControl"));
  pages_->addTab(NetworkPage(), QStringLiteral("Сеть"));
  pages_->addTab(MessagesPage(), QStringLiteral("Сообщения"));
  pages_->addTab(MapsPage(), QStringLiteral("Карты"));
  pages_->addTab(PortsPage(), QStringLiteral("Порты"));
  pages_->addTab(OtherPage(), QStringLiteral("Прочие"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_);

  auto* save = new QAction(QStringLiteral("Сохранить настройки"), this);
  save->setObjectName(QStringLiteral("SaveSettingBtn"));
  connect(save, &QAction::triggered, this, [this] { SaveSettingBtnClick(); });
  addAction(save);
  setContextMenuPolicy(Qt::ActionsContextMenu);

  resize(520, 420);
  platform::Registry registry(platform::RegistryHive::LocalMachine, host_.MachineRoot());
  if (const auto placement = LoadWindowPlacement(registry, QLatin1String(kFormClass))) {
    setGeometry(placement->geometry);
    showAtStart_ = placement->visible;
  }
  SetFromSetting();
}

QCheckBox* TSettingForm::AddCheck(const char* objectName, const QString& caption, bool DeskSetting::*member) {
  auto* box = new QCheckBox(caption);
  box->setObjectName(QLatin1String(objectName));
  checks_.insert(box->objectName(), box);
  members_.insert(box, member);
  return box;
}

QWidget* TSettingForm::NetworkPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(new QLabel(QStringLiteral("Список серверов доступа")));
  ServersStringGrid = new QTableWidget(kServerRows, 2);
  ServersStringGrid->setObjectName(QStringLiteral("ServersStringGrid"));
  ServersStringGrid->setHorizontalHeaderLabels({QStringLiteral("Сервер"), QStringLiteral("Порт")});
  ServersStringGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  ServersStringGrid->verticalHeader()->setDefaultSectionSize(22);
  layout->addWidget(ServersStringGrid, 1);
  QCheckBox* autoServer = AddCheck("AutoServerCheckBox", QStringLiteral("Автовыбор сервера"), &S::Server_Auto_Select);
  autoServer->setToolTip(QStringLiteral("Случайный выбор сервера\nиз таблицы серверов доступа\n"
                                        "Если не отмечено, выбирается\nпервый сервер из списка"));
  layout->addWidget(autoServer);
  ProtocolComboBox = new QComboBox;
  ProtocolComboBox->setObjectName(QStringLiteral("ProtocolComboBox"));
  ProtocolComboBox->addItems({QStringLiteral("локальное соединение"), QStringLiteral("DCOM соединение"),
                              QStringLiteral("TCP соединение"), QStringLiteral("WEB соединение")});
  connect(ProtocolComboBox, &QComboBox::activated, this, [this](int index) { ProtocolComboBoxChange(index); });
  layout->addWidget(ProtocolComboBox);
  QCheckBox* autoConnect = AddCheck("AutoConnectCheckBox", QStringLiteral("Автоподключение"), &S::Server_Auto_Connect);
  connect(autoConnect, &QCheckBox::clicked, this, [this] { AutoConnectCheckBoxClick(); });
  layout->addWidget(autoConnect);
  return page;
}

QWidget* TSettingForm::MessagesPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* group = new QGroupBox(QStringLiteral("Обслуживать "));
  auto* grid = new QGridLayout(group);
  const struct {
    const char* dispatch;
    const char* window;
    const char* caption;
    bool S::*dispatchMember;
    bool S::*windowMember;
  } rows[] = {
      {"AlarmMessageCheckBox", "SendAlarmToWindowCheckBox", "ALARM сообщения", &S::Dispatch_Alarm_Message,
       &S::To_Window_Alarm_Message},
      {"DevparamMessageCheckBox", "SendDevparamToWindowCheckBox", "DEVPARAM сообщения",
       &S::Dispatch_Devparam_Message, &S::To_Window_Devparam_Message},
      {"CommandMessageCheckBox", "SendCommandToWindowCheckBox", "COMMAND сообщения", &S::Dispatch_Command_Message,
       &S::To_Window_Command_Message},
      {"InfoMessageCheckBox", "SendInfoToWindowCheckBox", "INFO сообщения", &S::Dispatch_Info_Message,
       &S::To_Window_Info_Message},
      {"GpsMessageCheckBox", "SendGpsToWindowCheckBox", "GPS сообщения", &S::Dispatch_Gps_Message,
       &S::To_Window_Gps_Message},
  };
  int r = 0;
  for (const auto& row : rows) {
    grid->addWidget(AddCheck(row.dispatch, QString::fromUtf8(row.caption), row.dispatchMember), r, 0);
    grid->addWidget(AddCheck(row.window, QStringLiteral("в окно"), row.windowMember), r, 1);
    ++r;
  }
  layout->addWidget(group);
  layout->addWidget(AddCheck("GetBroadcastMessageCheckBox", QStringLiteral("Выводить широковещательные сообщения"),
                             &S::Get_Broadcast_Message));
  layout->addStretch(1);
  return page;
}

QWidget* TSettingForm::MapsPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(AddCheck("OnlyOneCoordinateCheckBox", QStringLiteral("Выводить только последнюю координату"),
                             &S::Only_End_Coordinate));
  auto* group = new QGroupBox(QStringLiteral(" Опции центрирования "));
  auto* form = new QFormLayout(group);
  form->addRow(AddCheck("CentredMapCheckBox", QStringLiteral("Выводить координату в центр карты"), &S::Centred_Map));
  CentredScaleRxSpinEdit = Spin("CentredScaleRxSpinEdit", 5, 1000, 5, QStringLiteral("%"));
  form->addRow(QStringLiteral("Масштаб вывода"), CentredScaleRxSpinEdit);
  CentredDelayRxSpinEdit = Spin("CentredDelayRxSpinEdit", 0, 5000, 100, QStringLiteral("мСек"));
  form->addRow(QStringLiteral("Задержка вывода"), CentredDelayRxSpinEdit);
  layout->addWidget(group);
  layout->addWidget(AddCheck("SetObjectLabelCheckBox", QStringLiteral("Выводить метки объекта"), &S::Set_Object_Label));
  layout->addWidget(AddCheck("SetStopLabelCheckBox", QStringLiteral("Выводить метки остановки"), &S::Set_Stop_Label));
  layout->addWidget(AddCheck("SetRoadLengthCheckBox", QStringLiteral("Выводить длину дорог"), &S::Set_Road_Length));
  layout->addStretch(1);
  return page;
}

QWidget* TSettingForm::PortsPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(AddCheck("NMEAToPortCheckBox", QStringLiteral("Обслуживать NMEA порт"), &S::NMEA_To_Port));
  auto* local = new QPushButton(QStringLiteral("Настройки локального порта"));
  local->setObjectName(QStringLiteral("LocalPortSettingButton"));
  connect(local, &QPushButton::clicked, this, [this] { LocalPortSettingButtonClick(); });
  layout->addWidget(local);
  auto* nmea = new QPushButton(QStringLiteral("Настройки NMEA порта"));
  nmea->setObjectName(QStringLiteral("NMEAPortSettingButton"));
  connect(nmea, &QPushButton::clicked, this, [this] { NMEAPortSettingButtonClick(); });
  layout->addWidget(nmea);
  layout->addStretch(1);
  return page;
}

QWidget* TSettingForm::OtherPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(AddCheck("NMEAToFileCheckBox", QStringLiteral("Сохранять координаты в NMEA файле"), &S::NMEA_To_File));
  layout->addWidget(AddCheck("AutoStartServiceCheckBox", QStringLiteral("Запускать сервис автоматически"),
                             &S::Auto_Start_Service));
  auto* group = new QGroupBox(QStringLiteral("Параметры автовключения "));
  auto* form = new QFormLayout(group);
  OnAlarmWaitTimeRxSpinEdit = Spin("OnAlarmWaitTimeRxSpinEdit", 0, 600, 1, QStringLiteral("сек"));
  OnAlarmWaitTimeRxSpinEdit->setToolTip(QStringLiteral("Время ожидания, после которого\n"
                                                       "будет подана команда включения реле.\n"
                                                       "Значение '0' отключает передачу команды."));
  form->addRow(QStringLiteral("Таймер ожидания"), OnAlarmWaitTimeRxSpinEdit);
  bool S::*relays[] = {&S::On_Relay_1, &S::On_Relay_2, &S::On_Relay_3, &S::On_Relay_4};
  for (int i = 0; i < 4; ++i) {
    const QByteArray name = "OnRelay" + QByteArray::number(i + 1) + "CheckBox";
    form->addRow(AddCheck(name.constData(), QStringLiteral("Включать реле %1").arg(i + 1), relays[i]));
  }
  layout->addWidget(group);
  layout->addStretch(1);
  return page;
}

void TSettingForm::SetFromSetting() {
  const DeskSetting& s = host_.Setting();
  ServersStringGrid->clearContents();
  const QList<ServerRow> rows = ServerRowsOf(host_.Servers());
  for (int i = 0; i < rows.size() && i < kServerRows; ++i) {
    ServersStringGrid->setItem(i, 0, new QTableWidgetItem(rows[i].host));
    ServersStringGrid->setItem(i, 1, new QTableWidgetItem(rows[i].port));
  }
  for (auto it = members_.cbegin(); it != members_.cend(); ++it) it.key()->setChecked(s.*it.value());
  ProtocolComboBox->setCurrentIndex(s.Protocol);
  CentredScaleRxSpinEdit->setValue(s.Centred_Scale);
  CentredDelayRxSpinEdit->setValue(s.Centred_Delay);
  OnAlarmWaitTimeRxSpinEdit->setValue(s.Wait_Timer);
}

DeskSetting TSettingForm::LiveValues(const DeskSetting& base) const {
  DeskSetting s = base;
  for (auto it = members_.cbegin(); it != members_.cend(); ++it) s.*it.value() = it.key()->isChecked();
  if (ProtocolComboBox->currentIndex() >= 0) s.Protocol = static_cast<std::uint8_t>(ProtocolComboBox->currentIndex());
  s.Centred_Scale = CentredScaleRxSpinEdit->value();
  s.Centred_Delay = CentredDelayRxSpinEdit->value();
  s.Wait_Timer = OnAlarmWaitTimeRxSpinEdit->value();
  return s;
}

QList<ServerRow> TSettingForm::ServerRows() const {
  QList<ServerRow> rows;
  auto cell = [this](int r, int c) {
    const QTableWidgetItem* item = ServersStringGrid->item(r, c);
    return item ? item->text() : QString();
  };
  for (int r = 0; r < ServersStringGrid->rowCount(); ++r) rows.append({cell(r, 0), cell(r, 1)});
  return rows;
}

bool TSettingForm::ApplySettings() {
  DeskSetting& setting = host_.Setting();
  const ServersText servers = ApplySettingValues(LiveValues(setting), ServerRows(), setting);
  if (servers.badRow == 0) {
    host_.LoadServerList();
  } else {
    host_.Prompt().Tell(windowTitle(), texts::kServerRowRefused.arg(QString::number(servers.badRow), servers.reason),
                        platform::Prompter::Icon::Warning);
  }
  if (!setting.NMEA_To_Port && host_.Processing()) host_.Processing()->CloseNmeaPort();
  return servers.badRow == 0;
}

void TSettingForm::closeEvent(QCloseEvent* event) {
  // The bad row stays on screen for the operator to mend; nothing is lost.
  if (!ApplySettings()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void TSettingForm::ProtocolComboBoxChange(int index) {
  if (host_.Processing()) host_.Processing()->CloseDataSets();
  const int corrected = CorrectProtocolChoice(index, LocalTablesExist(DeskDatabase(host_.Setting())));
  ProtocolComboBox->setCurrentIndex(corrected);
  host_.Setting().Protocol = static_cast<std::uint8_t>(corrected);
  host_.ClearConnectRequest();
}

void TSettingForm::AutoConnectCheckBoxClick() {
  host_.SetConnectItemVisible(!CheckBox(QStringLiteral("AutoConnectCheckBox"))->isChecked());
}

void TSettingForm::OpenPortDialog(int mode) {
  auto* dialog = new TComPortSettingForm(host_, mode, this);
  dialog->exec();
}

void TSettingForm::LocalPortSettingButtonClick() { OpenPortDialog(0); }
void TSettingForm::NMEAPortSettingButtonClick() { OpenPortDialog(1); }

}  // namespace desk
