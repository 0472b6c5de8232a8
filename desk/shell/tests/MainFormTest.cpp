// The main window and its dialogs under the offscreen platform, on a machine
// root of their own.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>

#include "core/config/CoreSettings.h"
#include "core/tables/Schema.h"
#include "desk/shell/DeskTexts.h"
#include "desk/shell/PortKeyStore.h"
#include "desk/shell/TComPortSettingForm.h"
#include "desk/shell/TPopUpMessageForm.h"
#include "desk/shell/TSettingForm.h"
#include "desk/shell/tests/DeskFixture.h"
#include "platform/map/Shapefile.h"
#include "platform/registry/Registry.h"
#include "platform/tables/Table.h"
#include "platform/tables/tests/TestStore.h"

namespace desk::testing {
namespace {

const QString kDefaultsText = texts::kDefaultsWritten.toString();

void AddOneLayer(platform::map::MapModel& map, const QString&) {
  auto layer = std::make_shared<platform::map::Shapefile>();
  layer->CreateNew(QString(), platform::map::ShapePoint);
  map.AddLayer(layer, true);
}

class MainForm : public DeskFixture {
 protected:
  QVariant Stored(const QString& key, const char* name) {
    platform::Registry r(platform::RegistryHive::LocalMachine, Root());
    if (!r.OpenKeyReadOnly(key) || !r.ValueExists(name)) return {};
    if (r.GetDataType(name) == platform::RegistryDataType::Integer) return r.ReadInteger(name);
    return r.ReadString(name);
  }
  // A desk whose configuration was written by an earlier start.
  std::unique_ptr<TQuillmarInterfaceMainForm> SecondStart(DeskEnvironment env) {
    { auto first = MakeMain(); }
    auto main = MakeMain(std::move(env));
    return main;
  }
};

TEST_F(MainForm, FirstStartWritesTheDefaultsMakesTheDirectoriesAndTheUsersTable) {
  auto main = MakeMain();
  EXPECT_EQ(prompter.Told(), QStringList({kDefaultsText}));
  for (const char* dir : {"/DATA", "/DATA/NMEA", "/MAP", "/MAP/PRINT MAP", "/LOG"})
    EXPECT_TRUE(QDir(BinDir() + dir).exists()) << dir;
  platform::Table users(platform::Database::Sqlite(BinDir() + "/DATA"), core::SharedTableDef("Users"));
  EXPECT_TRUE(users.Exists());
  EXPECT_FALSE(QFile::exists(BinDir() + "/DATA/Log.db")) << "the desk makes no table but Users";
  EXPECT_EQ(main->windowTitle(), "Интерфейс пользователя QUILLMAR - 4");
  EXPECT_EQ(main->CommandHeader(), "#1#02#00#");
  EXPECT_DOUBLE_EQ(main->Map().ZoomPercent(), 0.1);

  auto again = MakeMain();
  EXPECT_EQ(prompter.Told().size(), 1) << "the defaults are written once";
}

class MainFormEngines : public MainForm, public ::testing::WithParamInterface<platform::testing::Engine> {};

TEST_P(MainFormEngines, UsersTableIsCreatedWhereDatabaseSaysAndKeptWhenThere) {
  platform::testing::TestStore store(GetParam());
  QUILLMAR_NEED_STORE(store);
  PutConfig("Bin_Dir", BinDir());
  PutConfig("Data_Dir", store.Dir());
  PutConfig("Database", store.Connection());
  auto main = MakeMain();
  platform::Table users(store.db(), core::SharedTableDef("Users"));
  ASSERT_TRUE(users.Exists());
  users.Open();
  users.Append({{"Phone", "+380501234567"}, {"IMSI", "250990000000001"}});
  users.Close();
  auto again = MakeMain();
  users.Open();
  EXPECT_EQ(users.RecordCount(), 1) << "an existing table is kept";
  EXPECT_EQ(main->Setting().Database, store.Connection());
}

INSTANTIATE_TEST_SUITE_P(Engines, MainFormEngines,
                         ::testing::Values(platform::testing::Engine::Sqlite, platform::testing::Engine::Postgres),
                         platform::testing::EngineName);

TEST_F(MainForm, ABadServerPairAtStartIsSkippedWithAStatusTextAndTheRestIsUsed) {
  { auto first = MakeMain(); }
  PutConfig("Servers", "a,211,b,x,c,212");
  auto main = MakeMain();
  EXPECT_EQ(main->Servers().servers, QList<ServerEntry>({{"a", 211}, {"c", 212}}));
  EXPECT_TRUE(main->StatusText().contains("b,x")) << main->StatusText().toStdString();
  EXPECT_TRUE(main->StatusText().endsWith(" !!!"));
}

TEST_F(MainForm, StatusTextClearsFiveSecondsAfterTheNewestUnlessShiftOrCtrlIsHeld) {
  auto main = SecondStart(Environment());
  auto* panel = main->statusBar()->findChild<QLabel*>("StatusText");
  ASSERT_NE(panel, nullptr);
  main->ShowStatusMessage("first");
  time.AdvanceMs(4000);
  main->ShowStatusMessage("second");
  time.AdvanceMs(4999);
  EXPECT_EQ(panel->text(), "second");
  time.AdvanceMs(1);
  EXPECT_EQ(panel->text(), "");

  main->ShowStatusMessage("held");
  main->UpdateShiftState(Qt::ControlModifier);
  time.AdvanceMs(10000);
  EXPECT_EQ(panel->text(), "held");
  main->UpdateShiftState(Qt::NoModifier);
  time.AdvanceMs(5000);
  EXPECT_EQ(panel->text(), "");
  EXPECT_EQ(main->statusBar()->findChildren<QLabel*>(QRegularExpression("^Lamp")).size(), 7);
}

TEST_F(MainForm, PopUpsWithinSevenSecondsShareOneWindowThatClosesSevenSecondsAfterTheFirst) {
  auto main = SecondStart(Environment());
  main->show();
  main->ShowPopUpMessage("one");
  auto* popUp = main->findChild<TPopUpMessageForm*>("PopUpMessageForm");
  ASSERT_NE(popUp, nullptr);
  const int firstHeight = popUp->height();
  EXPECT_EQ(popUp->size(), QSize(282, 102));
  time.AdvanceMs(3000);
  main->ShowPopUpMessage("two");
  time.AdvanceMs(3000);
  main->ShowPopUpMessage("three");
  EXPECT_EQ(main->findChildren<TPopUpMessageForm*>().size(), 1);
  EXPECT_EQ(popUp->height(), firstHeight + 100);
  EXPECT_EQ(popUp->Text(), "one\ntwo\nthree");
  time.AdvanceMs(999);
  EXPECT_TRUE(popUp->isVisible());
  time.AdvanceMs(1);
  Settle();
  EXPECT_EQ(main->findChild<TPopUpMessageForm*>(), nullptr) << "freed when closed";
  main->ShowPopUpMessage("four");
  popUp = main->findChild<TPopUpMessageForm*>();
  ASSERT_NE(popUp, nullptr);
  EXPECT_EQ(popUp->Text(), "four");
  EXPECT_EQ(popUp->height(), firstHeight);
}

// The processing thread starts one second after the show, with or without a
// map layer (an empty map says so in the status bar); at close it is told to
// stop before the settings are written.
TEST_F(MainForm, TheConnectTimerStartsTheProcessingWithOrWithoutAMapLayer) {
  for (bool withLayer : {false, true}) {
    QTemporaryDir fresh;
    QStringList calls;
    DeskEnvironment env = Environment();
    env.machineRoot = fresh.path();
    env.processing = [&](DeskHost&) { return std::make_unique<ShellProcessingRecorder>(calls); };
    if (withLayer) env.loadMapLayers = AddOneLayer;
    auto main = MakeMain(env);
    main->show();
    Settle();
    EXPECT_TRUE(main->ConnectTimerEnabled()) << withLayer;
    if (!withLayer) {
      EXPECT_EQ(main->StatusText(), "В директории отсутствуют слои карты !!!");
    }
    time.AdvanceMs(999);
    EXPECT_TRUE(calls.isEmpty());
    time.AdvanceMs(1);
    EXPECT_EQ(calls, QStringList({"start"})) << withLayer;
    EXPECT_NE(main->Processing(), nullptr);
    main->Setting().NMEA_To_Port = true;
    main->close();
    EXPECT_EQ(calls, QStringList({"start", "stop showing", "close NMEA port", "close data sets",
                                  "stop within 5000 ms"}));
  }
}

TEST_F(MainForm, CloseWritesTheSettingsAndTheWindowPlacement) {
  auto main = SecondStart(Environment());
  main->show();
  Settle();
  main->setGeometry(30, 40, 900, 650);
  main->Setting().Centred_Delay = 1200;
  main->Setting().Servers = "h,7";
  main->close();
  const QString config = core::ConfigKeyPath();
  EXPECT_EQ(Stored(config, "Centred_Delay").toInt(), 1200);
  EXPECT_EQ(Stored(config, "Servers").toString(), "h,7");
  const QString placement = config + "\\window position\\TQuillmarInterfaceMainForm";
  EXPECT_EQ(Stored(placement, "Width").toInt(), 900);
  EXPECT_EQ(Stored(placement, "Visible").toString(), "1");
  auto next = MakeMain();
  EXPECT_EQ(next->size(), QSize(900, 650));
}

TEST_F(MainForm, HelpOpensTheDocumentWithTheDesktopsViewerOnlyWhenItIsThere) {
  auto main = SecondStart(Environment());
  main->HelpBtnClick();
  EXPECT_TRUE(opener.opened.isEmpty());
  QDir().mkpath(BinDir() + "/DOC");
  QFile doc(main->HelpDocumentPath());
  ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
  doc.close();
  main->findChild<QAction*>("HelpBtn")->trigger();
  EXPECT_EQ(opener.opened, QStringList({BinDir() + "/DOC/ИНФОРМАЦИОННЫЙ КОМПЛЕКС QUILLMAR.doc"}));
}

TEST_F(MainForm, TheConnectItemShowsWithoutAutoConnectAndTogglesTheRequest) {
  { auto first = MakeMain(); }
  PutConfig("Server_Auto_Connect", 0);
  auto main = MakeMain();
  QAction* connect = main->findChild<QAction*>("ConnectBtn");
  ASSERT_NE(connect, nullptr);
  EXPECT_TRUE(connect->isVisible());
  connect->trigger();
  EXPECT_TRUE(main->ConnectRequested());
  EXPECT_EQ(connect->text(), "Отсоединить");
  main->ClearConnectRequest();
  EXPECT_FALSE(main->ConnectRequested());
  EXPECT_EQ(connect->text(), "Соединить");
}

class SettingDialog : public MainForm {
 protected:
  void SetUp() override {
    main = SecondStart(Environment());
    form = std::make_unique<TSettingForm>(*main);
    main->RegisterForm("SettingForm", "TSettingForm", form.get());
  }
  void SetCell(int row, int column, const QString& text) {
    form->ServersStringGrid->setItem(row, column, new QTableWidgetItem(text));
  }
  std::unique_ptr<TQuillmarInterfaceMainForm> main;
  std::unique_ptr<TSettingForm> form;
};

TEST_F(SettingDialog, ClosingTakesTheValuesOverAndABadServerRowIsRefusedWithoutLosingTheRest) {
  form->show();
  SetCell(0, 0, "good.host");
  SetCell(0, 1, "211");
  SetCell(3, 0, "bad.host");
  SetCell(3, 1, "21l");
  form->CheckBox("AutoStartServiceCheckBox")->setChecked(true);
  form->CentredScaleRxSpinEdit->setValue(250);
  EXPECT_EQ(main->LiveSetting().Centred_Scale, 250) << "the controls are the live options";
  EXPECT_EQ(main->Setting().Centred_Scale, 100);

  form->close();
  ASSERT_EQ(prompter.Told().size(), 2);
  EXPECT_TRUE(prompter.Told().last().contains("строка 4")) << prompter.Told().last().toStdString();
  EXPECT_TRUE(prompter.Told().last().contains("21l"));
  EXPECT_TRUE(form->isVisible()) << "the dialog stays open with the operator's rows";
  EXPECT_EQ(main->Setting().Servers, "");
  EXPECT_TRUE(main->Servers().servers.isEmpty());
  EXPECT_TRUE(main->Setting().Auto_Start_Service) << "the other options are taken";
  EXPECT_EQ(main->Setting().Centred_Scale, 250);

  SetCell(3, 1, "212");
  form->close();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(main->Setting().Servers, "good.host,211,bad.host,212");
  EXPECT_EQ(main->Servers().servers, QList<ServerEntry>({{"good.host", 211}, {"bad.host", 212}}));
  main->close();
  EXPECT_EQ(Stored(core::ConfigKeyPath(), "Servers").toString(), "good.host,211,bad.host,212");
  EXPECT_EQ(Stored(core::ConfigKeyPath(), "Auto_Start_Service").toInt(), 1);
  EXPECT_EQ(Stored(core::ConfigKeyPath() + "\\window position\\TSettingForm", "Visible").toString(), "0");
}

TEST_F(SettingDialog, TheGridShowsTheServerListAndEveryControlTheSetting) {
  main->Setting().Servers = "a,211,b,212";
  main->LoadServerList();
  main->Setting().Set_Stop_Label = true;
  main->Setting().Wait_Timer = 30;
  main->Setting().Protocol = 2;
  form->SetFromSetting();
  EXPECT_EQ(form->ServersStringGrid->rowCount(), 256);
  EXPECT_EQ(form->ServersStringGrid->item(1, 0)->text(), "b");
  EXPECT_EQ(form->ServersStringGrid->item(1, 1)->text(), "212");
  EXPECT_TRUE(form->CheckBox("SetStopLabelCheckBox")->isChecked());
  EXPECT_EQ(form->OnAlarmWaitTimeRxSpinEdit->value(), 30);
  EXPECT_EQ(form->ProtocolComboBox->currentText(), "TCP соединение");
  EXPECT_EQ(main->LiveSetting(), main->Setting()) << "nothing changed yet";
  QStringList pages;
  for (int i = 0; i < form->Pages()->count(); ++i) pages << form->Pages()->tabText(i);
  EXPECT_EQ(pages, QStringList({"Сеть", "Сообщения", "Карты", "Порты", "Прочие"}));
}

TEST_F(SettingDialog, TheProtocolChoiceIsCorrectedAndClearsTheConnectRequest) {
  const struct {
    int chosen;
    bool logTable;
    int result;
  } cases[] = {{0, false, 2}, {0, true, 0}, {1, true, 2}, {3, true, 2}, {2, false, 2}};
  for (const auto& c : cases) {
    const QString log = main->Setting().Data_Dir + "/Log.db";
    QFile::remove(log);
    if (c.logTable) {
      platform::Table t(platform::Database::Sqlite(main->Setting().Data_Dir), core::SharedTableDef("Log"));
      t.CreateIfMissing();
    }
    main->findChild<QAction*>("ConnectBtn")->trigger();
    ASSERT_TRUE(main->ConnectRequested());
    form->ProtocolComboBoxChange(c.chosen);
    EXPECT_EQ(form->ProtocolComboBox->currentIndex(), c.result) << c.chosen << c.logTable;
    EXPECT_EQ(main->Setting().Protocol, c.result);
    EXPECT_FALSE(main->ConnectRequested());
  }
}

TEST_F(SettingDialog, AutoConnectShowsTheConnectItemExactlyWhileItIsClear) {
  QAction* connect = main->findChild<QAction*>("ConnectBtn");
  QCheckBox* box = form->CheckBox("AutoConnectCheckBox");
  ASSERT_TRUE(box->isChecked());
  box->click();
  EXPECT_TRUE(connect->isVisible());
  box->click();
  EXPECT_FALSE(connect->isVisible());
}

TEST_F(SettingDialog, ThePortDialogMakesComPort1AndOkLeavesOnlyTheChosenPort) {
  for (int mode : {0, 1}) {
    const DeskPort port = mode == 0 ? DeskPort::Local : DeskPort::Nmea;
    auto* dialog = new TComPortSettingForm(*main, mode, form.get());
    dialog->show();
    EXPECT_EQ(dialog->FPortKey, PortKeyPath(port));
    EXPECT_EQ(dialog->BaudComComboBox->currentText(), "115200");
    EXPECT_EQ(dialog->ControlComComboBox->currentText(), "Hardware");
    EXPECT_EQ(desk::OpenPortKey(Root(), port).number, 1) << "stored at once";
    dialog->PortNumberComComboBox->setEditText("COM7");
    dialog->ParityComComboBox->setCurrentText("Odd");
    QPointer<TComPortSettingForm> alive(dialog);
    dialog->OKButton->click();
    Settle();
    EXPECT_TRUE(alive.isNull()) << "freed when closed";
    const auto stored = desk::OpenPortKey(Root(), port);
    EXPECT_EQ(stored.number, 7);
    EXPECT_EQ(stored.settings.port, "COM7");
    EXPECT_EQ(stored.settings.parity, platform::Parity::Odd);
  }
}

}  // namespace
}  // namespace desk::testing

namespace desk::testing {
namespace {

// Every window of the shell drawn offscreen; with DESK_SHOT_DIR set the
// pictures are kept there for a look.
TEST_F(SettingDialog, EveryWindowDrawsAtItsSize) {
  const QString dir = qEnvironmentVariable("DESK_SHOT_DIR");
  auto keep = [&](QWidget* w, const QString& name) {
    const QPixmap picture = w->grab();
    EXPECT_FALSE(picture.isNull()) << name.toStdString();
    EXPECT_GE(picture.width(), 200) << name.toStdString();
    if (!dir.isEmpty()) picture.save(dir + "/" + name + ".png");
  };
  main->Setting().Servers = "data1.example,211,data2.example,212";
  main->LoadServerList();
  form->SetFromSetting();
  main->show();
  main->ShowStatusMessage("Проверьте, подключен ли модем !!!");
  Settle();
  keep(main.get(), "main-window");
  main->ShowPopUpMessage("Абонент +380501234567: тревога");
  keep(main->findChild<TPopUpMessageForm*>(), "pop-up");
  form->show();
  for (int i = 0; i < form->Pages()->count(); ++i) {
    form->Pages()->setCurrentIndex(i);
    Settle();
    keep(form.get(), QString("settings-page-%1").arg(i + 1));
  }
  auto* dialog = new TComPortSettingForm(*main, 0, form.get());
  dialog->show();
  Settle();
  keep(dialog, "port-dialog");
  dialog->close();
}

}  // namespace
}  // namespace desk::testing
