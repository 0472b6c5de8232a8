#include "tools/scenario/OperatorDeskRun.h"

#include "core/config/CoreSettings.h"
#include "desk/shell/DeskSettings.h"
#include "platform/registry/Registry.h"

namespace scenario {

bool PrepareOperatorDesk(const QString& root, QString* error) {
  try {
    platform::Registry registry(platform::RegistryHive::LocalMachine, root);
    desk::DeskSetting setting;
    QString mapState;
    const desk::DeskReadResult read = desk::ReadSettings(registry, core::DefaultBinDir(root), setting, mapState);
    if (!read.ok || read.defaultsFailed) {
      if (error) *error = QStringLiteral("the desk's configuration: ") + read.detail;
      return false;
    }
    // The fleet spreads over some tens of kilometres: the widest centred
    // view shows most of it around the newest point.
    setting.Centred_Scale = 1000;
    desk::WriteSettings(registry, setting, mapState);
  } catch (const std::exception& e) {
    if (error) *error = QStringLiteral("the desk's configuration: ") + QString::fromUtf8(e.what());
    return false;
  }
  return true;
}

QString OperatorDeskProcess::LogPath(const QString& root) { return root + QStringLiteral("/OperatorDesk.log"); }

OperatorDeskProcess::OperatorDeskProcess(QString program) : program_(std::move(program)) {}

OperatorDeskProcess::~OperatorDeskProcess() { Stop(); }

bool OperatorDeskProcess::Start(const QString& root, QString* error) {
  process_ = std::make_unique<QProcess>();
  // The world's own lines stay readable: what the desk says goes to a file.
  process_->setProcessChannelMode(QProcess::MergedChannels);
  process_->setStandardOutputFile(LogPath(root), QIODevice::Append);
  process_->start(program_, {QStringLiteral("--root"), root});
  if (!process_->waitForStarted(10000)) {
    if (error) *error = program_ + QStringLiteral(": ") + process_->errorString();
    process_.reset();
    return false;
  }
  return true;
}

void OperatorDeskProcess::Stop() {
  if (!process_) return;
  if (process_->state() != QProcess::NotRunning) {
    process_->terminate();
    if (!process_->waitForFinished(5000)) {
      process_->kill();
      process_->waitForFinished(5000);
    }
  }
  process_.reset();
}

bool OperatorDeskProcess::Running() const { return process_ && process_->state() == QProcess::Running; }

qint64 OperatorDeskProcess::Pid() const { return process_ ? process_->processId() : 0; }

}  // namespace scenario
