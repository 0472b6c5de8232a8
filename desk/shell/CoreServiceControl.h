#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "platform/service/ServiceController.h"

namespace platform {
class Prompter;
}

namespace desk {

struct DeskSetting;

// Start and stop of the core service from the desk, in local mode only.
//
// At show: when the core is present on this machine (its program in Bin_Dir,
// or its registration with the service layer) and the tables are local
// (Protocol 0), the service is opened and held for the run. A stopped one is
// started, at once with Auto_Start_Service, else after the operator's yes
// and the modem reminder. At close a running one is stopped, at once with
// Auto_Start_Service, else after the operator's yes. A start or stop that
// fails is told to the operator with the service layer's reason.
class CoreServiceControl {
 public:
  static constexpr char kServiceName[] = "QuillmarCoreService";
  static constexpr char kProgramName[] = "CoreQuillmar";

  CoreServiceControl(QString machineRoot, platform::Prompter& prompter);

  // Time-outs of the controller (tests shorten the waits).
  void SetTimeouts(const platform::ControllerTimeouts& timeouts) { timeouts_ = timeouts; }

  void AtShow(const DeskSetting& setting);
  void AtClose(const DeskSetting& setting);

  // The service is held (opened at show).
  bool Controls() const { return service_.has_value(); }
  platform::ServiceController* Service() { return service_ ? &*service_ : nullptr; }

 private:
  void Start();
  void Tell(const QString& text);

  QString root_;
  platform::Prompter& prompter_;
  std::optional<platform::ControllerTimeouts> timeouts_;
  std::optional<platform::ServiceController> service_;
};

}  // namespace desk
