#include "core/archive/SocketServer.h"

#include "core/archive/ArchiveTexts.h"

namespace core {

SocketServer::SocketServer(QString name)
    : name_(name.isEmpty() ? texts::kSocketServerName.toString() : std::move(name)) {}

int SocketServer::State(const QString& machineRoot) {
  if (!opened_) {
    opened_ = true;
    controller_ = platform::ServiceController::Open(name_, machineRoot);
    if (controller_) controller_->SetTimeouts(timeouts_);
  }
  if (!controller_) return -1;
  switch (controller_->QueryState()) {
    case platform::ServiceState::Stopped:
      return 0;
    case platform::ServiceState::Running:
      return 2;
    default:
      return 1;
  }
}

void SocketServer::Stop() {
  if (controller_) controller_->Send(platform::Control::Stop);  // the answer is not examined
}

bool SocketServer::Start(QString* error) {
  if (!controller_) {
    if (error) *error = QStringLiteral("the service %1 is not installed").arg(name_);
    return false;
  }
  return controller_->Start(error);
}

}  // namespace core
