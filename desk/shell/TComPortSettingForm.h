#pragma once

#include <QDialog>

#include "platform/serial/SerialSettings.h"

class QComboBox;
class QPushButton;

namespace desk {

class DeskHost;

// "Настройки порта": the serial settings of the local port (mode 0) or the
// NMEA port (mode 1). Showing it makes the port's key when there is none;
// OK replaces the key by the one of the chosen port. Freed when closed.
class TComPortSettingForm : public QDialog {
  Q_OBJECT

 public:
  TComPortSettingForm(DeskHost& host, int mode, QWidget* parent = nullptr);

  int FMode = 0;
  QString FPortKey;
  // The settings the boxes hold now.
  platform::SerialSettings FComPort;

  QComboBox* PortNumberComComboBox = nullptr;
  QComboBox* BaudComComboBox = nullptr;
  QComboBox* DataBitsComComboBox = nullptr;
  QComboBox* StopBitsComComboBox = nullptr;
  QComboBox* ParityComComboBox = nullptr;
  QComboBox* ControlComComboBox = nullptr;
  QPushButton* OKButton = nullptr;

  void FormShow();
  // False when the port was refused or could not be stored; the dialog stays.
  bool OKButtonClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BindBoxes();
  void ReadBoxes();

  DeskHost& host_;
  bool shown_ = false;
};

}  // namespace desk
