#include "CoreServiceControl.h"

#include <QFile>

#include "desk/shell/DeskSettings.h"
#include "desk/shell/DeskTexts.h"
#include "platform/prompt/Prompter.h"
#include "platform/service/Registration.h"

namespace desk {

using platform::Prompter;

CoreServiceControl::CoreServiceControl(QString machineRoot, Prompter& prompter)
    : root_(std::move(machineRoot)), prompter_(prompter) {}

void CoreServiceControl::Tell(const QString& text) {
  prompter_.Tell(texts::kApplicationTitle.toString(), text, Prompter::Icon::Warning);
}

void CoreServiceControl::AtShow(const DeskSetting& setting) {
  if (setting.Protocol != 0) return;
  const QString name = QLatin1String(kServiceName);
  // The core lives where it was built or installed; its registration names
  // it. Either one means this machine runs the core.
  const bool programHere = QFile::exists(setting.Bin_Dir + u'/' + QLatin1String(kProgramName));
  const bool registered = QFile::exists(platform::RegistrationPath(root_, name));
  if (!programHere && !registered) return;

  QString error;
  service_ = platform::ServiceController::Open(name, root_, &error);
  if (!service_) {
    Tell(texts::kServiceNotInstalled.toString());
    return;
  }
  if (timeouts_) service_->SetTimeouts(*timeouts_);
  if (service_->Interrogate() != platform::ServiceState::Stopped) return;
  if (setting.Auto_Start_Service) {
    Start();
  } else if (prompter_.AskYesNo(texts::kServiceStoppedCaption.toString(), texts::kStartServiceQuestion.toString(),
                                Prompter::Icon::Warning)) {
    Tell(texts::kCheckModem.toString());
    Start();
  }
}

void CoreServiceControl::Start() {
  QString error;
  if (!service_->Start(&error)) Tell(texts::kServiceStartFailed.arg(error));
}

void CoreServiceControl::AtClose(const DeskSetting& setting) {
  if (!service_) return;
  if (service_->Interrogate() != platform::ServiceState::Running) return;
  if (!setting.Auto_Start_Service &&
      !prompter_.AskYesNo(texts::kServiceRunningCaption.toString(), texts::kStopServiceQuestion.toString(),
                          Prompter::Icon::Warning))
    return;
  QString error;
  if (!service_->Stop(&error)) Tell(texts::kServiceStopFailed.arg(error));
}

}  // namespace desk
