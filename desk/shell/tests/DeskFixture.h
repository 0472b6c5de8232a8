#pragma once

// A desk on a machine root of its own, answered by a scripted prompter and
// timed by a manual time base.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <memory>

#include "core/config/CoreSettings.h"
#include "desk/shell/TQuillmarInterfaceMainForm.h"
#include "platform/registry/Registry.h"
#include "platform/prompt/DocumentOpener.h"
#include "platform/prompt/ScriptedPrompter.h"

namespace desk::testing {

inline QApplication& App() {
  static int argc = 1;
  static char arg0[] = "desk_shell_tests";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

class RecordingOpener final : public platform::DocumentOpener {
 public:
  bool Open(const QString& path) override {
    opened << path;
    return true;
  }
  QStringList opened;
};

// A processing thread that only says what the shell asked of it.
class ShellProcessingRecorder final : public DeskProcessing {
 public:
  explicit ShellProcessingRecorder(QStringList& calls) : calls_(calls) { calls_ << "start"; }
  void CloseDataSets() override { calls_ << "close data sets"; }
  void CloseNmeaPort() override { calls_ << "close NMEA port"; }
  void StopShowing() override { calls_ << "stop showing"; }
  bool Stop(std::chrono::milliseconds limit) override {
    calls_ << QString("stop within %1 ms").arg(limit.count());
    return true;
  }
  void QueueSendRow(const QString&, const QString&) override {}
  void QueueManageRow(const QString&) override {}
  void QueuePasswordChange(const QString&, const QString&, const QString&, std::function<void(bool)>) override {}
  void MarkTablesChanged() override {}
  void StopInfo() override { calls_ << "stop info"; }

 private:
  QStringList& calls_;
};

class DeskFixture : public ::testing::Test {
 protected:
  DeskFixture() { App(); }

  QString Root() const { return root.path(); }
  QString BinDir() const { return root.path() + "/QUILLMAR SERVER"; }

  DeskEnvironment Environment() {
    DeskEnvironment env;
    env.machineRoot = root.path();
    env.prompter = &prompter;
    env.timeBase = &time;
    env.documents = &opener;
    env.serviceTimeouts = platform::ControllerTimeouts{2000, 15000, 20, 1500};
    return env;
  }

  // A CONFIG value as an earlier start or the installer left it.
  void PutConfig(const char* name, const QVariant& value) {
    platform::Registry r(platform::RegistryHive::LocalMachine, Root());
    ASSERT_TRUE(r.OpenKey(core::ConfigKeyPath(), true));
    if (value.typeId() == QMetaType::Int)
      r.WriteInteger(name, value.toInt());
    else
      r.WriteString(name, value.toString());
  }

  // The first start on a fresh root tells of the defaults; a test expects that.
  std::unique_ptr<TQuillmarInterfaceMainForm> MakeMain(DeskEnvironment env) {
    return std::make_unique<TQuillmarInterfaceMainForm>(std::move(env));
  }
  std::unique_ptr<TQuillmarInterfaceMainForm> MakeMain() { return MakeMain(Environment()); }

  // Lets posted events (the show handler, deferred deletes) run.
  static void Settle() {
    for (int i = 0; i < 5; ++i) {
      QApplication::processEvents();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }

  QTemporaryDir root;
  platform::ScriptedPrompter prompter{[](const QString& why) { ADD_FAILURE() << why.toStdString(); }};
  ManualTimeBase time;
  RecordingOpener opener;
};

}  // namespace desk::testing
