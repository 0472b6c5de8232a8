#pragma once

#include <QHash>
#include <QWidget>

#include "desk/shell/DeskSettings.h"
#include "desk/shell/ServerList.h"

class QCheckBox;
class QComboBox;
class QSpinBox;
class QTableWidget;
class QTabWidget;

namespace desk {

class DeskHost;

// "Настройки": the desk's options on five pages. Made at start, it lives for
// the run; closing it hides it and takes its values over into the host's
// setting (the registry is written when the desk ends). A server row that
// cannot be stored is refused with a message and the dialog stays open.
class TSettingForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kServerRows = 256;
  static constexpr char kFormClass[] = "TSettingForm";

  explicit TSettingForm(DeskHost& host, QWidget* parent = nullptr);

  // The options as the controls hold them now, over `base`.
  DeskSetting LiveValues(const DeskSetting& base) const;
  QList<ServerRow> ServerRows() const;
  // Puts every control to the host's setting and the grid to its server list.
  void SetFromSetting();
  // It was still open when the desk last ended.
  bool ShowAtStart() const { return showAtStart_; }

  // False when the server rows were refused (the other options are taken).
  bool ApplySettings();

  void ProtocolComboBoxChange(int index);
  void AutoConnectCheckBoxClick();
  void LocalPortSettingButtonClick();
  void NMEAPortSettingButtonClick();
  void SaveSettingBtnClick() { ApplySettings(); }

  QTabWidget* Pages() const { return pages_; }
  QTableWidget* ServersStringGrid = nullptr;
  QComboBox* ProtocolComboBox = nullptr;
  QSpinBox* CentredScaleRxSpinEdit = nullptr;
  QSpinBox* CentredDelayRxSpinEdit = nullptr;
  QSpinBox* OnAlarmWaitTimeRxSpinEdit = nullptr;
  QCheckBox* CheckBox(const QString& objectName) const { return checks_.value(objectName); }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* NetworkPage();
  QWidget* MessagesPage();
  QWidget* MapsPage();
  QWidget* PortsPage();
  QWidget* OtherPage();
  QCheckBox* AddCheck(const char* objectName, const QString& caption, bool DeskSetting::*member);
  void OpenPortDialog(int mode);

  DeskHost& host_;
  bool showAtStart_ = false;
  QTabWidget* pages_ = nullptr;
  QHash<QString, QCheckBox*> checks_;
  QHash<QCheckBox*, bool DeskSetting::*> members_;
};

}  // namespace desk
