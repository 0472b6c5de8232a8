#include "DeskProgram.h"

#include <QApplication>

#include "core/text/DateTimeText.h"
#include "desk/shell/DeskTexts.h"
#include "desk/shell/TInputMessageForm.h"
#include "desk/shell/TMapSettingForm.h"
#include "desk/shell/TSettingForm.h"
#include "desk/shell/TSysMessageForm.h"
#include "desk/shell/TUsersForm.h"
#include "platform/instance/SingleInstance.h"
#include "platform/prompt/Prompter.h"
#include "platform/root/MachineRoot.h"

namespace desk {

int RunOperatorDesk(DeskEnvironment environment, const std::function<int(DeskForms&)>& loop) {
  platform::Prompter& prompter = *environment.prompter;
  TimeBase& timeBase = *environment.timeBase;
  const QString root = environment.machineRoot.isEmpty() ? platform::MachineRoot() : environment.machineRoot;
  platform::SingleInstance guard(QLatin1String(kInstanceName), root);
  if (!guard.TryAcquire()) {
    prompter.Tell(texts::kApplicationTitle.toString(), texts::kAlreadyRunning.toString(),
                  platform::Prompter::Icon::Error);
    return 1;
  }
  core::SetDateTimeFormats();
  QApplication::setApplicationDisplayName(texts::kApplicationTitle.toString());

  DeskForms forms;
  std::unique_ptr<TQuillmarInterfaceMainForm> main;
  std::unique_ptr<TUsersForm> usersForm;
  std::unique_ptr<TInputMessageForm> inputMessageForm;
  std::unique_ptr<TSysMessageForm> sysMessageForm;
  std::unique_ptr<TSettingForm> settingForm;
  std::unique_ptr<TMapSettingForm> mapSettingForm;
  try {
    // In the order of the program: the main window first; the windows of the
    // later parts of the desk take their places between these.
    main = std::make_unique<TQuillmarInterfaceMainForm>(std::move(environment));
    forms.main = main.get();
    forms.all << main.get();
    usersForm = std::make_unique<TUsersForm>(*main, timeBase);
    main->RegisterForm(QStringLiteral("UsersForm"), QLatin1String(TUsersForm::kFormClass), usersForm.get());
    // The map's abonent layers follow the abonent list's rows.
    main->SetAbonents(&usersForm->Abonents());
    usersForm->Abonents().SetLayers(&main->AbonentLayersOfMap());
    forms.all << usersForm.get();
    inputMessageForm = std::make_unique<TInputMessageForm>(*main);
    main->RegisterForm(QStringLiteral("InputMessageForm"), QLatin1String(TInputMessageForm::kFormClass),
                       inputMessageForm.get());
    forms.all << inputMessageForm.get();
    forms.input = inputMessageForm.get();
    sysMessageForm = std::make_unique<TSysMessageForm>(*main);
    main->RegisterForm(QStringLiteral("SysMessageForm"), QLatin1String(TSysMessageForm::kFormClass),
                       sysMessageForm.get());
    forms.all << sysMessageForm.get();
    forms.sys = sysMessageForm.get();
    settingForm = std::make_unique<TSettingForm>(*main);
    main->RegisterForm(QStringLiteral("SettingForm"), QLatin1String(TSettingForm::kFormClass), settingForm.get());
    forms.all << settingForm.get();
    mapSettingForm = std::make_unique<TMapSettingForm>(*main, main->Base());
    main->RegisterForm(QStringLiteral("MapSettingForm"), QLatin1String(TMapSettingForm::kFormClass),
                       mapSettingForm.get());
    forms.all << mapSettingForm.get();

    if (usersForm->ShowAtStart()) usersForm->show();
    if (inputMessageForm->ShowAtStart()) inputMessageForm->show();
    if (sysMessageForm->ShowAtStart()) sysMessageForm->show();
    if (settingForm->ShowAtStart()) settingForm->show();
    if (mapSettingForm->ShowAtStart()) mapSettingForm->show();
    main->show();
    return loop(forms);
  } catch (const std::exception& e) {
    prompter.Tell(texts::kApplicationTitle.toString(), texts::kStartFailed.arg(QString::fromUtf8(e.what())),
                  platform::Prompter::Icon::Error);
    return 2;
  }
}

}  // namespace desk
