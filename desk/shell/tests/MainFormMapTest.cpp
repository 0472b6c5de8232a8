// The main window's base map: opened at show from the map directory or from
// the state saved at the last close.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>

#include "core/config/CoreSettings.h"
#include "core/tables/Schema.h"
#include "desk/shell/AbonentList.h"
#include "desk/shell/BaseMap.h"
#include "desk/shell/DeskStartup.h"
#include "desk/shell/PaletteFile.h"
#include "desk/shell/tests/DeskFixture.h"
#include "platform/map/MapView.h"
#include "platform/map/tests/ShapefileFixture.h"
#include "platform/registry/Registry.h"
#include "platform/tables/Table.h"

namespace desk::testing {
namespace {

namespace map = platform::map;
namespace mapfx = platform::map::testing;

class MainFormMap : public DeskFixture {
 protected:
  QString MapDir() const { return BinDir() + "/MAP/"; }

  // Writes the layers with shapelib and puts them into the map directory.
  void PutLayers(const QStringList& names) {
    mapfx::ShapefileFixture fx;
    for (const QString& name : names) {
      fx.write(name, map::ShapePolygon, {{{mapfx::squareRing(30, 50, 31, 51)}, "a", 1}});
      for (const char* ext : {".shp", ".shx", ".dbf"})
        ASSERT_TRUE(QFile::copy(fx.dir() + "/" + name + ext, MapDir() + name + ext));
    }
  }
  void PutConfig(const char* name, const QString& value) {
    platform::Registry r(platform::RegistryHive::LocalMachine, Root());
    ASSERT_TRUE(r.OpenKey(core::ConfigKeyPath(), true));
    r.WriteString(name, value);
  }
  QString StoredState() {
    platform::Registry r(platform::RegistryHive::LocalMachine, Root());
    if (!r.OpenKeyReadOnly(core::ConfigKeyPath())) return {};
    return r.ReadString("Map_State");
  }
  std::unique_ptr<TQuillmarInterfaceMainForm> Shown() {
    auto main = MakeMain();
    main->show();
    Settle();
    return main;
  }
  // One layer of the map directory, its names in field 1.
  void PutLayer(const QString& name, int type, const std::vector<mapfx::FixtureShape>& shapes) {
    mapfx::ShapefileFixture fx;
    fx.nameInField1 = true;
    fx.write(name, type, shapes);
    for (const char* ext : {".shp", ".shx", ".dbf"})
      ASSERT_TRUE(QFile::copy(fx.dir() + "/" + name + ext, MapDir() + name + ext));
  }
  QAction* Item(TQuillmarInterfaceMainForm& main, const char* name) {
    return main.MapPopupMenu->findChild<QAction*>(name);
  }
  static std::uint32_t FillAt(TQuillmarInterfaceMainForm& main, int position) {
    return main.Map().GetLayerStyle(main.Map().LayerHandle(position))->fillColor;
  }
};

TEST_F(MainFormMap, AnEmptyMapDirectoryIsToldInTheStatusBar) {
  { auto first = MakeMain(); }
  auto main = Shown();
  EXPECT_EQ(main->Base().Count(), 0);
  EXPECT_EQ(main->StatusText(), "В директории отсутствуют слои карты !!!");
  main->close();
}

TEST_F(MainFormMap, TheMapComesBackAsClosedOrAfreshForAnotherDirectory) {
  { auto first = MakeMain(); }
  PutLayers({"1_x_______0240_rivers", "1_x_______0050_countries"});
  {
    QFile palette(MapDir() + "layers_attribute.pl");
    ASSERT_TRUE(palette.open(QIODevice::WriteOnly));
    palette.write("0240,5,111,0,0\r\n");
  }
  {
    auto main = Shown();
    ASSERT_EQ(main->Base().Count(), 2);
    EXPECT_TRUE(main->Map().GetObject(main->Map().LayerHandle(0))->Filename().endsWith("0050_countries.shp"));
    EXPECT_EQ(FillAt(*main, 1), 111u);
    SetLayerStyle(main->Map(), main->Map().LayerHandle(1), {"0240", 5, 222, 0, 0});
    main->close();
  }
  const QString state = StoredState();
  ASSERT_TRUE(state.contains(MapDir() + "1_x_______0240_rivers.shp")) << state.toStdString();
  {
    auto main = Shown();
    ASSERT_EQ(main->Base().Count(), 2);
    EXPECT_EQ(FillAt(*main, 1), 222u) << "the saved state brings its styles";
    main->close();
  }
  // The same names in another directory: the map directory is loaded.
  QDir().mkpath(BinDir() + "/OLD");
  for (const QString& name : QDir(MapDir()).entryList(QDir::Files))
    ASSERT_TRUE(QFile::copy(MapDir() + name, BinDir() + "/OLD/" + name));
  PutConfig("Map_State", QString(state).replace(MapDir(), BinDir() + "/OLD/"));
  {
    auto main = Shown();
    ASSERT_EQ(main->Base().Count(), 2);
    EXPECT_EQ(FillAt(*main, 1), 111u);
    EXPECT_TRUE(main->Map().GetObject(main->Map().LayerHandle(1))->Filename().startsWith(MapDir()));
    EXPECT_TRUE(main->ConnectTimerEnabled());
    main->close();
  }
}

TEST_F(MainFormMap, TheMapsPopUpMenuHoldsTheNavigationAndLabelItems) {
  QStringList calls;
  auto env = Environment();
  env.processing = [&](DeskHost&) { return std::make_unique<ShellProcessingRecorder>(calls); };
  { auto first = MakeMain(); }
  auto main = MakeMain(std::move(env));
  main->show();
  Settle();
  const struct {
    const char* name;
    const char* text;
    const char* shortcut;
  } items[] = {
      {"GuideMapBtn", "Режим просмотра свойств", "Ctrl+F1"},
      {"MoveMapBtn", "Режим перемещения карты", "Ctrl+F2"},
      {"ZoomInMapBtn", "Режим увеличения карты", "Ctrl+F3"},
      {"ZoomOutMapBtn", "Режим уменьшения карты", "Ctrl+F4"},
      {"AllMapBtn", "показать всю карту", ""},
      {"BackZoomBtn", "вернуть масштаб", ""},
      {"SetBoundsZoneBtn", "установить", ""},
      {"ViewBoundsZoneBtn", "показать", ""},
      {"LabelOnlyDateTimeBtn", "только дата и время", ""},
      {"LabelShortTimeBtn", "в коротком формате", ""},
      {"LabelFullBtn", "в полном формате", ""},
      {"LabelClearBtn", "удалить", ""},
      {"StopInfoBtn", "Остановить вывод информации", "Del"},
  };
  for (const auto& item : items) {
    SCOPED_TRACE(item.name);
    QAction* a = Item(*main, item.name);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(), QString(item.text));
    EXPECT_EQ(a->shortcut().toString(), QString(item.shortcut));
  }
  for (const auto& [menu, text] : {std::pair{"ZoomBtn", "Масштаб"}, std::pair{"MapBorderBtn", "Границы зоны контроля"},
                                   std::pair{"LabelBtn", "Метки объекта"}}) {
    QMenu* m = main->MapPopupMenu->findChild<QMenu*>(menu);
    ASSERT_NE(m, nullptr) << menu;
    EXPECT_EQ(m->title(), QString(text));
  }

  QAction* stop = Item(*main, "StopInfoBtn");
  EXPECT_FALSE(stop->isVisible()) << "hidden until a pass of messages or a route is shown";
  DeskHost& host = *main;
  host.SetStopInfoVisible(true);
  EXPECT_TRUE(stop->isVisible());
  stop->trigger();  // before the processing started: nothing to stop
  time.AdvanceMs(TQuillmarInterfaceMainForm::kConnectTimerMs);
  stop->trigger();
  EXPECT_EQ(calls.count("stop info"), 1);
  host.SetStopInfoVisible(false);
  EXPECT_FALSE(stop->isVisible());

  Item(*main, "MoveMapBtn")->trigger();
  EXPECT_EQ(main->Map().CursorMode(), 2);
  Item(*main, "GuideMapBtn")->trigger();
  EXPECT_EQ(main->Map().CursorMode(), 4);
  EXPECT_EQ(main->Map().MapCursor(), 4);
  Item(*main, "ViewBoundsZoneBtn")->trigger();
  EXPECT_EQ(main->StatusText(), "Зона контроля не определена !!!");
  main->close();
}

TEST_F(MainFormMap, TheWheelZoomsAndCtrlHoldsThePropertiesModeForAClick) {
  { auto first = MakeMain(); }
  PutLayer("1_x_______0050_countries", map::ShapePolygon, {{{mapfx::squareRing(20, 40, 40, 60)}, "Країна", 1}});
  PutLayer("3_x_______0900_roads", map::ShapePolyline, {{{{{25, 50}, {35, 50}}}, "Шлях", 1}});
  auto main = Shown();
  map::MapModel& m = main->Map();
  m.SetExtents({20, 40, 40, 60});
  map::MapView& view = main->MapWinGIS();

  const double width = m.Extents().width();
  const QPointF centre(view.width() / 2.0, view.height() / 2.0);
  QWheelEvent up(centre, view.mapToGlobal(centre), {}, {0, 120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                 false);
  QApplication::sendEvent(&view, &up);
  EXPECT_GT(m.Extents().width(), width) << "the wheel rolled up zooms out";
  QWheelEvent down(centre, view.mapToGlobal(centre), {}, {0, -120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                   false);
  QApplication::sendEvent(&view, &down);
  QApplication::sendEvent(&view, &down);
  EXPECT_LT(m.Extents().width(), width);

  Item(*main, "MoveMapBtn")->trigger();
  QTest::keyPress(main.get(), Qt::Key_Control);
  EXPECT_EQ(m.CursorMode(), 4);
  EXPECT_TRUE(main->CtrlHeld());
  const QPoint onRoad = m.ProjToPixel(30, 50).toPoint();
  QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, onRoad);
  EXPECT_EQ(main->StatusText(), "Країна, Шлях");
  QTest::keyRelease(main.get(), Qt::Key_Control, Qt::ControlModifier);
  EXPECT_EQ(m.CursorMode(), 2);
  EXPECT_FALSE(main->CtrlHeld());

  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, onRoad);
  EXPECT_EQ(main->StatusText(), "Країна, Шлях") << "a click in the pan mode reports nothing";

  // With Shift held the pointer's map position goes to the status bar.
  // A modifier key's own event carries the state before it (Qt gives the
  // state after): one event each, as a keyboard sends them.
  QTest::keyPress(main.get(), Qt::Key_Shift);
  EXPECT_TRUE(main->ShiftHeld());
  QTest::mouseMove(&view, m.ProjToPixel(25, 45).toPoint());
  const double pixel = m.Extents().width() / view.width();
  EXPECT_EQ(main->StatusText(), MousePositionText(main->FMouseLatitude, main->FMouseLongitude));
  EXPECT_NEAR(main->FMouseLatitude, 45, pixel);
  EXPECT_NEAR(main->FMouseLongitude, 25, pixel);
  const QString shown = main->StatusText();
  QTest::keyRelease(main.get(), Qt::Key_Shift, Qt::ShiftModifier);
  EXPECT_FALSE(main->ShiftHeld());
  QTest::mouseMove(&view, m.ProjToPixel(30, 55).toPoint());
  EXPECT_EQ(main->StatusText(), shown) << "no new position without Shift";
  main->close();
}

// The abonents of the Users table through the abonent list, as the program
// wires them.
class MainFormAbonents : public MainFormMap {
 protected:
  void SetUp() override {
    { auto first = MakeMain(); }
    PutLayer("1_x_______0050_countries", map::ShapePolygon, {{{mapfx::squareRing(20, 40, 40, 60)}, "Land", 1}});
    PutLayer("1_x_______0070_capitals", map::ShapePoint, {{{{{30, 50}}}, "Capital", 1}});
    users = std::make_unique<platform::Table>(DeskDatabase(Settings()), core::SharedTableDef("Users"));
    users->Open();
    users->Append({{"Phone", kA}, {"ObjectInfo", "Truck 7"}, {"Manage", true}});
    users->Append({{"Phone", kB}, {"ObjectInfo", "Van 3"}, {"Other", "spare"}, {"Manage", true}});
    ASSERT_TRUE(list.Open(DeskDatabase(Settings())));
  }
  DeskSetting Settings() {
    auto probe = MakeMain();
    return probe->Setting();
  }
  std::unique_ptr<TQuillmarInterfaceMainForm> ShownWithAbonents() {
    auto main = MakeMain();
    main->SetAbonents(&list);
    list.SetLayers(&main->AbonentLayersOfMap());
    main->show();
    Settle();
    return main;
  }
  void AddPoint(TQuillmarInterfaceMainForm& main, const QString& phone, double x, double y, const QString& key) {
    map::Shapefile* sf = main.Map().GetObject(main.FindAbonentLayer(phone, map::ShapePoint));
    ASSERT_NE(sf, nullptr);
    map::Shape s;
    s.points = {{x, y, key}};
    sf->InsertShape(s, sf->NumShapes());
  }

  const QString kA = "+380501111111";
  const QString kB = "+380502222222";
  struct Status final : panel::StatusSink {
    void ShowStatusMessage(const QString&) override {}
  } status;
  AbonentList list{status};
  std::unique_ptr<platform::Table> users;
};

TEST_F(MainFormAbonents, LayersFollowTheRowsFromTheShowToTheClose) {
  auto main = ShownWithAbonents();
  map::MapModel& m = main->Map();
  ASSERT_EQ(main->LayersCount(), 2);
  EXPECT_EQ(m.NumLayers(), 2 + 4);
  EXPECT_EQ(m.layer(m.LayerHandle(1))->labels.size(), 1u) << "the capitals are labelled at start";
  EXPECT_NE(main->FindAbonentLayer(kB, map::ShapePolyline), 0);

  // Deleted by another program: its layers go at the list's next refresh.
  ASSERT_TRUE(users->Locate("Phone", kA));
  users->Delete();
  list.Refresh();
  EXPECT_EQ(m.NumLayers(), 2 + 2);
  EXPECT_EQ(m.LayerName(m.LayerHandle(2)), kB);

  main->close();
  EXPECT_EQ(m.NumLayers(), 2) << "every abonent layer goes at close";
  list.SetLayers(nullptr);
}

TEST_F(MainFormAbonents, TheMainWindowWithPointsALabelAndTheControlZone) {
  auto main = ShownWithAbonents();
  main->resize(900, 640);
  Settle();
  map::MapModel& m = main->Map();
  m.SetExtents({20, 40, 40, 60});
  AddPoint(*main, kA, 27, 47, "1,01/02/07 10:11:12 55 km/h");
  AddPoint(*main, kA, 28, 48.5, "1,01/02/07 10:21:12 40 km/h");
  AddPoint(*main, kB, 34, 53, "2,01/02/07 10:15:00 0 km/h");
  Item(*main, "LabelFullBtn")->trigger();
  main->Navigation().SetZone(46, 25, 55, 36);
  Item(*main, "ViewBoundsZoneBtn")->trigger();
  EXPECT_EQ(main->StatusText(), "Зона контроля определена");
  ASSERT_EQ(m.drawings().size(), 1u);
  Settle();
  const QString shot = QDir(QString(QUILLMAR_BUILD_DIR)).filePath("desk_main_window_zone.png");
  ASSERT_TRUE(main->grab().save(shot));
  main->MapPopupMenu->popup(main->mapToGlobal(QPoint(200, 200)));
  Settle();
  ASSERT_TRUE(main->MapPopupMenu->grab().save(QDir(QString(QUILLMAR_BUILD_DIR)).filePath("desk_map_popup_menu.png")));
  main->MapPopupMenu->hide();
  time.AdvanceMs(MapNavigation::kZoneShownMs);
  EXPECT_TRUE(m.drawings().empty());
  main->close();
  list.SetLayers(nullptr);
}

}  // namespace
}  // namespace desk::testing
