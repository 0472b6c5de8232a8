// The main window's base map: opened at show from the map directory or from
// the state saved at the last close.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/config/CoreSettings.h"
#include "desk/shell/BaseMap.h"
#include "desk/shell/PaletteFile.h"
#include "desk/shell/tests/DeskFixture.h"
#include "platform/map/tests/ShapefileFixture.h"
#include "platform/registry/Registry.h"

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

}  // namespace
}  // namespace desk::testing
