#include "TComPortSettingForm.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "desk/shell/DeskHost.h"
#include "desk/shell/DeskTexts.h"
#include "desk/shell/PortKeyStore.h"
#include "platform/prompt/Prompter.h"
#include "platform/registry/RegistryError.h"
#include "platform/serial/PortNames.h"

namespace desk {

namespace {

QComboBox* Box(const char* name, const QStringList& items) {
  auto* box = new QComboBox;
  box->setObjectName(QLatin1String(name));
  box->addItems(items);
  return box;
}

void Choose(QComboBox* box, const QString& text) {
  int i = box->findText(text);
  if (i < 0) {
    box->addItem(text);
    i = box->count() - 1;
  }
  box->setCurrentIndex(i);
}

}  // namespace

TComPortSettingForm::TComPortSettingForm(DeskHost& host, int mode, QWidget* parent)
    : QDialog(parent), FMode(mode), host_(host) {
  setObjectName(QStringLiteral("ComPortSettingForm"));
  setWindowTitle(QStringLiteral("Настройки порта"));
  setAttribute(Qt::WA_DeleteOnClose);

  QStringList rates;
  for (int rate : {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000})
    rates << QString::number(rate);
  PortNumberComComboBox = Box("PortNumberComComboBox", {});
  PortNumberComComboBox->setEditable(true);
  BaudComComboBox = Box("BaudComComboBox", rates);
  DataBitsComComboBox = Box("DataBitsComComboBox", {"5", "6", "7", "8"});
  using namespace platform;
  StopBitsComComboBox = Box("StopBitsComComboBox", {StopBitsText(StopBits::One), StopBitsText(StopBits::OneAndHalf),
                                                    StopBitsText(StopBits::Two)});
  ParityComComboBox = Box("ParityComComboBox", {ParityText(Parity::None), ParityText(Parity::Odd),
                                                ParityText(Parity::Even), ParityText(Parity::Mark),
                                                ParityText(Parity::Space)});
  ControlComComboBox = Box("ControlComComboBox", {FlowControlText(FlowControl::Hardware),
                                                  FlowControlText(FlowControl::Software),
                                                  FlowControlText(FlowControl::None)});

  auto* group = new QGroupBox(QStringLiteral(" Текущие настройки "));
  auto* form = new QFormLayout(group);
  form->addRow(QStringLiteral("Порт"), PortNumberComComboBox);
  form->addRow(QStringLiteral("Скорость"), BaudComComboBox);
  form->addRow(QStringLiteral("Биты данных"), DataBitsComComboBox);
  form->addRow(QStringLiteral("Стоповые биты"), StopBitsComComboBox);
  form->addRow(QStringLiteral("Чётность"), ParityComComboBox);
  form->addRow(QStringLiteral("Управление потоком"), ControlComComboBox);
  OKButton = new QPushButton(QStringLiteral("OK"));
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(OKButton, 0, Qt::AlignRight);

  // A choice changes the port's settings at once.
  for (QComboBox* box : {PortNumberComComboBox, BaudComComboBox, DataBitsComComboBox, StopBitsComComboBox,
                         ParityComComboBox, ControlComComboBox})
    connect(box, &QComboBox::currentTextChanged, this, [this] { ReadBoxes(); });
}

void TComPortSettingForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (shown_) return;
  shown_ = true;
  FormShow();
}

void TComPortSettingForm::FormShow() {
  const DeskPort port = FMode == 0 ? DeskPort::Local : DeskPort::Nmea;
  FPortKey = PortKeyPath(port);
  try {
    const PortKeyContents contents = OpenPortKey(host_.MachineRoot(), port);
    FComPort = contents.settings;
    if (!contents.error.isEmpty()) host_.ShowStatusMessage(texts::kPortKeyUnreadable.arg(contents.error));
  } catch (const platform::RegistryError& e) {
    FComPort = DefaultPortSettings();
    host_.ShowStatusMessage(texts::kPortKeyWriteFailed.arg(QString::fromUtf8(e.what())));
  }
  BindBoxes();
}

void TComPortSettingForm::BindBoxes() {
  const platform::SerialSettings s = FComPort;  // the boxes' signals rewrite FComPort
  PortNumberComComboBox->clear();
  PortNumberComComboBox->addItems(platform::EnumeratePorts(host_.MachineRoot()));
  Choose(PortNumberComComboBox, s.port);
  Choose(BaudComComboBox, QString::number(s.baudRate));
  Choose(DataBitsComComboBox, QString::number(s.dataBits));
  Choose(StopBitsComComboBox, platform::StopBitsText(s.stopBits));
  Choose(ParityComComboBox, platform::ParityText(s.parity));
  Choose(ControlComComboBox, platform::FlowControlText(s.flowControl));
  FComPort = s;
}

void TComPortSettingForm::ReadBoxes() {
  using namespace platform;
  FComPort.port = PortNumberComComboBox->currentText().trimmed().toUpper();
  FComPort.baudRate = BaudComComboBox->currentText().toInt();
  FComPort.dataBits = DataBitsComComboBox->currentText().toInt();
  for (StopBits v : {StopBits::One, StopBits::OneAndHalf, StopBits::Two})
    if (StopBitsText(v) == StopBitsComComboBox->currentText()) FComPort.stopBits = v;
  for (Parity v : {Parity::None, Parity::Odd, Parity::Even, Parity::Mark, Parity::Space})
    if (ParityText(v) == ParityComComboBox->currentText()) FComPort.parity = v;
  for (FlowControl v : {FlowControl::Hardware, FlowControl::Software, FlowControl::None})
    if (FlowControlText(v) == ControlComComboBox->currentText()) FComPort.flowControl = v;
}

bool TComPortSettingForm::OKButtonClick() {
  ReadBoxes();
  try {
    if (!ReplacePortKey(host_.MachineRoot(), FMode == 0 ? DeskPort::Local : DeskPort::Nmea, FComPort)) {
      host_.Prompt().Tell(windowTitle(), texts::kBadPortName.arg(FComPort.port), platform::Prompter::Icon::Warning);
      return false;
    }
  } catch (const platform::RegistryError& e) {
    host_.Prompt().Tell(windowTitle(), texts::kPortKeyWriteFailed.arg(QString::fromUtf8(e.what())),
                        platform::Prompter::Icon::Error);
    return false;
  }
  close();
  return true;
}

}  // namespace desk
