#pragma once

// The real OperatorDesk on the world's machine root: its configuration made
// ready (the desk's own values under CONFIG, written once as a first start
// of the desk writes them, so it starts without asking), and the program
// started beside the core and ended with the world.

#include <QProcess>
#include <QString>

#include <memory>

namespace scenario {

// Writes the desk's values when the root has none yet; Bin_Dir and Data_Dir
// are the core's. False and `error` when the registry cannot be written.
bool PrepareOperatorDesk(const QString& root, QString* error);

class OperatorDeskProcess {
 public:
  explicit OperatorDeskProcess(QString program);
  ~OperatorDeskProcess();  // ends the desk

  // Starts the desk on `root` with the process's environment; its output
  // goes to LogPath(root).
  bool Start(const QString& root, QString* error);
  static QString LogPath(const QString& root);
  void Stop();
  bool Running() const;
  qint64 Pid() const;

 private:
  QString program_;
  std::unique_ptr<QProcess> process_;
};

}  // namespace scenario
