#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

#include <functional>
#include <optional>

#include "desk/shell/MapStyleEditor.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace desk {

class BaseMap;
class DeskHost;

// "Настройка карты": the styles of the base layers by layer type, and the
// palette files. Every change goes straight to the map; nothing is stored
// until a palette file is saved. Made at start; closing it only hides it.
class TMapSettingForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr char kFormClass[] = "TMapSettingForm";

  TMapSettingForm(DeskHost& host, BaseMap& base, QWidget* parent = nullptr);

  bool ShowAtStart() const { return showAtStart_; }
  const LayerInfo& layer_info() const { return editor_.layer_info(); }

  // The colour and font choosers (dialogs by default; tests answer them).
  std::function<std::optional<QColor>(const QColor&)> chooseColor;
  std::function<std::optional<QFont>(const QFont&)> chooseFont;

  void FormShow();
  void MapLayerComboBoxChange();
  void ReadLayerInfo(int position, bool show);
  void PaintColorSwatch(std::uint32_t color);
  void LayerColorImageDblClick();
  void StrippleAndTypeComboBoxChange(int index);
  void TransparensyAndWidthAndSizeRxSpinEditChange(int value);
  void FontLabelDblClick();
  void LabelVisibleCheckBoxClick();
  void LayerVisibleCheckBoxClick();
  void GetLayersAttributeButtonClick();
  void SaveLayersAttributeButtonClick();
  void RestoreLayersAttributeButtonClick();

  QComboBox* MapLayerComboBox = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QLabel* LayerColorImage = nullptr;
  QComboBox* StrippleAndTypeComboBox = nullptr;
  QSpinBox* TransparensyAndWidthAndSizeRxSpinEdit = nullptr;
  QCheckBox* LayerVisibleCheckBox = nullptr;
  QLabel* FontLabel = nullptr;
  QCheckBox* LabelVisibleCheckBox = nullptr;
  QPushButton* GetLayersAttributeButton = nullptr;
  QPushButton* SaveLayersAttributeButton = nullptr;
  QPushButton* RestoreLayersAttributeButton = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString ComboText() const;

  DeskHost& host_;
  BaseMap& base_;
  MapStyleEditor editor_;
  bool showAtStart_ = false;
  bool filling_ = false;  // the controls are being set from a layer
};

}  // namespace desk
