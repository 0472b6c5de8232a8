// The map styles dialog under the offscreen platform on the main window's
// base map: the layer type's controls, changes that reach every layer of
// the type, and the palette files it writes.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSpinBox>
#include <QTabWidget>

#include "desk/shell/BaseMap.h"
#include "desk/shell/PaletteFile.h"
#include "desk/shell/TMapSettingForm.h"
#include "desk/shell/tests/DeskFixture.h"
#include "platform/map/tests/ShapefileFixture.h"

namespace desk::testing {
namespace {

namespace map = platform::map;
namespace mapfx = platform::map::testing;

class MapSettingForm : public DeskFixture {
 protected:
  QString MapDir() const { return BinDir() + "/MAP/"; }
  void PutLayer(const QString& name, int type) {
    mapfx::ShapefileFixture fx;
    std::vector<mapfx::FixtureShape> shapes;
    if (type == map::ShapePolyline)
      shapes.push_back({{{{30, 50}, {31, 51}}}, "l", 1});
    else
      shapes.push_back({{mapfx::squareRing(30, 50, 31, 51)}, "a", 1});
    fx.write(name, type, shapes);
    for (const char* ext : {".shp", ".shx", ".dbf"})
      ASSERT_TRUE(QFile::copy(fx.dir() + "/" + name + ext, MapDir() + name + ext));
  }
  std::uint32_t Fill(int position) const {
    return main->Map().GetLayerStyle(main->Map().LayerHandle(position))->fillColor;
  }
  void Open() {
    { auto first = MakeMain(); }
    PutLayer("1_x_______0240_rivers_a", map::ShapePolygon);
    PutLayer("1_x_______0240_rivers_b", map::ShapePolygon);
    PutLayer("1_x_______0900_roads", map::ShapePolyline);
    main = MakeMain();
    main->show();
    Settle();
    ASSERT_EQ(main->Base().Count(), 3);
    form = std::make_unique<TMapSettingForm>(*main, main->Base());
  }
  void Choose(const QString& code) {
    form->MapLayerComboBox->setCurrentIndex(form->MapLayerComboBox->findText(code, Qt::MatchStartsWith));
  }

  std::unique_ptr<TQuillmarInterfaceMainForm> main;
  std::unique_ptr<TMapSettingForm> form;
};

TEST_F(MapSettingForm, ALayerTypeShowsItsControlsAndItsChangesReachEveryLayerOfIt) {
  Open();
  EXPECT_EQ(form->MapLayerComboBox->count(), 23);
  EXPECT_EQ(form->MapLayerComboBox->itemText(0), "0050 страны");
  EXPECT_EQ(form->MapLayerComboBox->itemText(22), "0950 магистрали");
  const int told = int(prompter.Told().size());
  form->show();
  Settle();
  // No countries layer: the first layer is shown and the operator told.
  EXPECT_EQ(prompter.Told().mid(told), QStringList({"Отсутствует слой этого типа !!!"}));
  EXPECT_EQ(form->layer_info().LayerIndex, 0);

  Choose("0900");
  EXPECT_EQ(form->layer_info().Code, "0900");
  EXPECT_EQ(form->StrippleAndTypeComboBox->toolTip(), "Тип линии");
  EXPECT_EQ(form->StrippleAndTypeComboBox->count(), 4);
  EXPECT_EQ(form->TransparensyAndWidthAndSizeRxSpinEdit->minimum(), 1);

  Choose("0240");
  EXPECT_EQ(form->LayerColorImage->toolTip(), "Цвет слоя");
  EXPECT_EQ(form->StrippleAndTypeComboBox->itemText(4), "диагональные влево");
  EXPECT_EQ(form->TransparensyAndWidthAndSizeRxSpinEdit->minimum(), 0);
  EXPECT_EQ(form->TransparensyAndWidthAndSizeRxSpinEdit->maximum(), 100);
  form->chooseColor = [](const QColor&) { return std::optional<QColor>(QColor(255, 0, 0)); };
  form->LayerColorImageDblClick();
  EXPECT_EQ(Fill(0), 0x0000FFu);
  EXPECT_EQ(Fill(1), 0x0000FFu);
  EXPECT_NE(main->Map().GetLayerStyle(main->Map().LayerHandle(2))->lineColor, 0x0000FFu);
  form->StrippleAndTypeComboBox->setCurrentIndex(3);
  form->TransparensyAndWidthAndSizeRxSpinEdit->setValue(40);
  EXPECT_EQ(form->TransparensyAndWidthAndSizeRxSpinEdit->singleStep(), 5);
  for (int i : {0, 1}) {
    EXPECT_EQ(main->Map().GetLayerStyle(main->Map().LayerHandle(i))->fillStipple, 3);
    EXPECT_EQ(main->Map().GetLayerStyle(main->Map().LayerHandle(i))->fillTransparency, 40);
  }
  form->chooseColor = [](const QColor&) { return std::optional<QColor>(); };
  form->LayerColorImageDblClick();
  EXPECT_EQ(Fill(0), 0x0000FFu) << "a cancelled colour changes nothing";
  form->LayerVisibleCheckBox->click();
  EXPECT_FALSE(main->Map().LayerVisible(main->Map().LayerHandle(1)));

  for (int page = 0; page < 3; ++page) {
    form->PageControl1->setCurrentIndex(page);
    EXPECT_TRUE(form->grab().save(QDir::temp().filePath(QString("map-setting-form-%1.png").arg(page))));
  }
}

// Saving writes the dialog's styles that read back the same; restoring
// writes the defaults and restyles the map at once.
TEST_F(MapSettingForm, SavedAndRestoredPalettesReadBackToTheSameStyles) {
  Open();
  Choose("0240");
  form->chooseColor = [](const QColor&) { return std::optional<QColor>(QColor(1, 2, 3)); };
  form->LayerColorImageDblClick();
  form->TransparensyAndWidthAndSizeRxSpinEdit->setValue(25);

  prompter.AnswerFile(MapDir() + "mine");
  form->SaveLayersAttributeButtonClick();
  const std::optional<QStringList> saved = ReadPaletteFile(MapDir() + "mine.pl");
  ASSERT_TRUE(saved.has_value());
  ASSERT_EQ(saved->size(), 23);
  EXPECT_EQ(saved->at(6), QString("0240,5,%1,0,25").arg(1 | 2 << 8 | 3 << 16));
  EXPECT_EQ(saved->at(14), "0610,5,4351271,1,0");

  prompter.AnswerFile(MapDir() + "defaults.pl");
  form->RestoreLayersAttributeButtonClick();
  EXPECT_EQ(*ReadPaletteFile(MapDir() + "defaults.pl"), DefaultPalette());
  EXPECT_EQ(Fill(0), 13495537u);
  Choose("0900");
  Choose("0240");
  EXPECT_EQ(form->TransparensyAndWidthAndSizeRxSpinEdit->value(), 0);

  prompter.AnswerFile(MapDir() + "mine.pl");
  form->GetLayersAttributeButtonClick();
  EXPECT_EQ(Fill(1), std::uint32_t(1 | 2 << 8 | 3 << 16));
  EXPECT_EQ(PaletteOfMap(main->Map(), 3), *saved);
}

}  // namespace
}  // namespace desk::testing
