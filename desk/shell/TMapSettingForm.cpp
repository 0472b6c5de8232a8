#include "desk/shell/TMapSettingForm.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFontDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "desk/shell/BaseMap.h"
#include "desk/shell/DeskHost.h"
#include "desk/shell/LayerTypes.h"
#include "desk/shell/WindowPlacement.h"
#include "platform/map/MapTypes.h"
#include "platform/prompt/Prompter.h"
#include "platform/registry/Registry.h"

namespace desk {

namespace {
const QString kCaption = QStringLiteral("Настройка карты");
const QString kNoLayerOfType = QStringLiteral("Отсутствует слой этого типа !!!");
const QString kOpenFilter = QStringLiteral("Файлы палитры слоёв (*.pl);;Все файлы (*)");
const QString kSaveFilter = QStringLiteral("Файлы настройки карты (*.pl);;Все файлы (*)");
const QString kPaletteNotWritten = QStringLiteral("Не удалось записать файл палитры %1 !!!");
}  // namespace

TMapSettingForm::TMapSettingForm(DeskHost& host, BaseMap& base, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), host_(host), base_(base), editor_(base) {
  setObjectName(QStringLiteral("MapSettingForm"));
  setWindowTitle(kCaption);
  chooseColor = [this](const QColor& initial) -> std::optional<QColor> {
    const QColor c = QColorDialog::getColor(initial, this);
    return c.isValid() ? std::optional<QColor>(c) : std::nullopt;
  };
  chooseFont = [this](const QFont& initial) -> std::optional<QFont> {
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, initial, this);
    return ok ? std::optional<QFont>(f) : std::nullopt;
  };

  auto* top = new QVBoxLayout(this);
  MapLayerComboBox = new QComboBox(this);
  MapLayerComboBox->setObjectName(QStringLiteral("MapLayerComboBox"));
  MapLayerComboBox->setToolTip(QStringLiteral("Тип слоя"));
  MapLayerComboBox->setEditable(true);
  for (const LayerType& t : kLayerTypes)
    MapLayerComboBox->addItem(QLatin1String(t.code) + QString::fromUtf16(t.name));
  top->addWidget(MapLayerComboBox);

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  top->addWidget(PageControl1);

  auto* layerPage = new QWidget;
  layerPage->setObjectName(QStringLiteral("LayerTabSheet"));
  auto* lg = new QGridLayout(layerPage);
  LayerColorImage = new QLabel(layerPage);
  LayerColorImage->setObjectName(QStringLiteral("LayerColorImage"));
  LayerColorImage->setFixedSize(48, 24);
  LayerColorImage->setFrameShape(QFrame::Box);
  LayerColorImage->installEventFilter(this);
  StrippleAndTypeComboBox = new QComboBox(layerPage);
  StrippleAndTypeComboBox->setObjectName(QStringLiteral("StrippleAndTypeComboBox"));
  TransparensyAndWidthAndSizeRxSpinEdit = new QSpinBox(layerPage);
  TransparensyAndWidthAndSizeRxSpinEdit->setObjectName(QStringLiteral("TransparensyAndWidthAndSizeRxSpinEdit"));
  // Arrows only: the number is never typed.
  TransparensyAndWidthAndSizeRxSpinEdit->findChild<QLineEdit*>()->setReadOnly(true);
  LayerVisibleCheckBox = new QCheckBox(QStringLiteral("Показывать слой"), layerPage);
  LayerVisibleCheckBox->setObjectName(QStringLiteral("LayerVisibleCheckBox"));
  LayerVisibleCheckBox->setToolTip(QStringLiteral("Показывать слой карты"));
  lg->addWidget(LayerColorImage, 0, 0);
  lg->addWidget(TransparensyAndWidthAndSizeRxSpinEdit, 0, 1);
  lg->addWidget(StrippleAndTypeComboBox, 1, 0, 1, 2);
  lg->addWidget(LayerVisibleCheckBox, 2, 0, 1, 2);
  lg->setRowStretch(3, 1);
  PageControl1->addTab(layerPage, QStringLiteral("Слой"));

  auto* labelPage = new QWidget;
  labelPage->setObjectName(QStringLiteral("LabelTabSheet"));
  auto* bl = new QVBoxLayout(labelPage);
  FontLabel = new QLabel(QStringLiteral("Образец шрифта"), labelPage);
  FontLabel->setObjectName(QStringLiteral("FontLabel"));
  FontLabel->setFont(QFont(QStringLiteral("Arial")));
  FontLabel->installEventFilter(this);
  LabelVisibleCheckBox = new QCheckBox(QStringLiteral("Показывать метки слоя"), labelPage);
  LabelVisibleCheckBox->setObjectName(QStringLiteral("LabelVisibleCheckBox"));
  LabelVisibleCheckBox->setToolTip(QStringLiteral("Выводить на карту метки"));
  bl->addWidget(FontLabel);
  bl->addWidget(LabelVisibleCheckBox);
  bl->addStretch();
  PageControl1->addTab(labelPage, QStringLiteral("Метки"));

  auto* otherPage = new QWidget;
  otherPage->setObjectName(QStringLiteral("OtherTabSheet"));
  auto* ol = new QVBoxLayout(otherPage);
  GetLayersAttributeButton = new QPushButton(QStringLiteral("Прочитать палитру из файла"), otherPage);
  GetLayersAttributeButton->setObjectName(QStringLiteral("GetLayersAttributeButton"));
  SaveLayersAttributeButton = new QPushButton(QStringLiteral("Сохранить палитру в файле"), otherPage);
  SaveLayersAttributeButton->setObjectName(QStringLiteral("SaveLayersAttributeButton"));
  RestoreLayersAttributeButton = new QPushButton(QStringLiteral("Восстановить файл палитры"), otherPage);
  RestoreLayersAttributeButton->setObjectName(QStringLiteral("RestoreLayersAttributeButton"));
  ol->addWidget(GetLayersAttributeButton);
  ol->addWidget(SaveLayersAttributeButton);
  ol->addWidget(RestoreLayersAttributeButton);
  ol->addStretch();
  PageControl1->addTab(otherPage, QStringLiteral("Прочее"));

  connect(MapLayerComboBox, &QComboBox::currentIndexChanged, this, [this] { MapLayerComboBoxChange(); });
  connect(StrippleAndTypeComboBox, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!filling_ && i >= 0) StrippleAndTypeComboBoxChange(i);
  });
  connect(TransparensyAndWidthAndSizeRxSpinEdit, &QSpinBox::valueChanged, this, [this](int v) {
    if (!filling_) TransparensyAndWidthAndSizeRxSpinEditChange(v);
  });
  connect(LabelVisibleCheckBox, &QCheckBox::clicked, this, [this] { LabelVisibleCheckBoxClick(); });
  connect(LayerVisibleCheckBox, &QCheckBox::clicked, this, [this] { LayerVisibleCheckBoxClick(); });
  connect(GetLayersAttributeButton, &QPushButton::clicked, this, [this] { GetLayersAttributeButtonClick(); });
  connect(SaveLayersAttributeButton, &QPushButton::clicked, this, [this] { SaveLayersAttributeButtonClick(); });
  connect(RestoreLayersAttributeButton, &QPushButton::clicked, this,
          [this] { RestoreLayersAttributeButtonClick(); });

  setFixedSize(sizeHint().expandedTo(QSize(265, 249)));
  platform::Registry registry(platform::RegistryHive::LocalMachine, host_.MachineRoot());
  if (const auto placement = LoadWindowPlacement(registry, QLatin1String(kFormClass))) {
    move(placement->geometry.topLeft());
    showAtStart_ = placement->visible;
  }
}

QString TMapSettingForm::ComboText() const { return MapLayerComboBox->currentText(); }

void TMapSettingForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
}

void TMapSettingForm::FormShow() {
  if (MapLayerComboBox->currentIndex() != 0)
    MapLayerComboBox->setCurrentIndex(0);  // runs the change
  else
    MapLayerComboBoxChange();
}

void TMapSettingForm::MapLayerComboBoxChange() {
  if (const std::optional<int> position = editor_.FindLayer(ComboText())) {
    ReadLayerInfo(*position, true);
    return;
  }
  {
    const QSignalBlocker block(MapLayerComboBox);
    MapLayerComboBox->setCurrentIndex(0);
  }
  if (base_.Count() != 0) {
    ReadLayerInfo(0, true);
    host_.Prompt().Tell(kCaption, kNoLayerOfType, platform::Prompter::Icon::Warning);
  }
}

void TMapSettingForm::ReadLayerInfo(int position, bool show) {
  const LayerInfo info = editor_.ReadLayerInfo(position);
  if (!show) return;
  filling_ = true;
  if (const std::optional<StyleChoices> c = StyleChoicesOf(info)) {
    LayerColorImage->setToolTip(c->colorHint);
    StrippleAndTypeComboBox->setToolTip(c->styleHint);
    TransparensyAndWidthAndSizeRxSpinEdit->setToolTip(c->numberHint);
    PaintColorSwatch(info.Color);
    StrippleAndTypeComboBox->clear();
    StrippleAndTypeComboBox->addItems(c->styles);
    StrippleAndTypeComboBox->setCurrentIndex(c->style);
    TransparensyAndWidthAndSizeRxSpinEdit->setRange(c->minimum, c->maximum);
    TransparensyAndWidthAndSizeRxSpinEdit->setValue(c->number);
  }
  LabelVisibleCheckBox->setChecked(info.LabelsVisible);
  LayerVisibleCheckBox->setChecked(info.Visible);
  filling_ = false;
}

void TMapSettingForm::PaintColorSwatch(std::uint32_t color) {
  QPixmap swatch(LayerColorImage->size());
  swatch.fill(platform::map::colorFromBgr(color));
  LayerColorImage->setPixmap(swatch);
}

void TMapSettingForm::LayerColorImageDblClick() {
  const std::optional<QColor> c = chooseColor(platform::map::colorFromBgr(editor_.layer_info().Color));
  if (!c) return;
  const std::uint32_t bgr = std::uint32_t(c->red()) | std::uint32_t(c->green()) << 8 | std::uint32_t(c->blue()) << 16;
  PaintColorSwatch(bgr);
  editor_.SetColor(ComboText(), bgr);
}

void TMapSettingForm::StrippleAndTypeComboBoxChange(int index) { editor_.SetStyleIndex(ComboText(), index); }

void TMapSettingForm::TransparensyAndWidthAndSizeRxSpinEditChange(int value) {
  TransparensyAndWidthAndSizeRxSpinEdit->setSingleStep(
      editor_.layer_info().ShapeType == platform::map::ShapePolygon ? 5 : 1);
  editor_.SetNumber(ComboText(), value);
}

void TMapSettingForm::FontLabelDblClick() {
  const std::optional<QFont> f = chooseFont(FontLabel->font());
  if (!f) return;
  FontLabel->setFont(*f);
  editor_.SetFont(ComboText(), {f->family(), f->pointSizeF() > 0 ? f->pointSizeF() : 8});
}

void TMapSettingForm::LabelVisibleCheckBoxClick() {
  editor_.SetLabelsVisible(ComboText(), LabelVisibleCheckBox->isChecked());
}

void TMapSettingForm::LayerVisibleCheckBoxClick() {
  editor_.SetVisible(ComboText(), LayerVisibleCheckBox->isChecked());
}

void TMapSettingForm::GetLayersAttributeButtonClick() {
  if (const std::optional<QString> file = host_.Prompt().ChooseFile(kCaption, base_.MapDir(), kOpenFilter))
    editor_.ApplyPaletteFile(*file);
}

void TMapSettingForm::SaveLayersAttributeButtonClick() {
  if (const std::optional<QString> file = host_.Prompt().ChooseFile(
          kCaption, base_.MapDir() + QLatin1String(kDefaultPaletteName), kSaveFilter, true))
    if (!editor_.SavePalette(*file)) host_.ShowStatusMessage(kPaletteNotWritten.arg(*file));
}

void TMapSettingForm::RestoreLayersAttributeButtonClick() {
  if (const std::optional<QString> file = host_.Prompt().ChooseFile(
          kCaption, base_.MapDir() + QLatin1String(kDefaultPaletteName), kSaveFilter, true))
    if (!editor_.RestorePalette(*file)) host_.ShowStatusMessage(kPaletteNotWritten.arg(*file));
}

bool TMapSettingForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (watched == LayerColorImage) {
      LayerColorImageDblClick();
      return true;
    }
    if (watched == FontLabel) {
      FontLabelDblClick();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace desk
