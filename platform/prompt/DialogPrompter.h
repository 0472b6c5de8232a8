#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/prompt/Prompter.h"

namespace platform {

// The prompter of a running program: QMessageBox, QInputDialog, QFileDialog,
// modal to the given parent (or to the application when there is none).
class DialogPrompter final : public Prompter {
 public:
  explicit DialogPrompter(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  bool AskYesNo(const QString& caption, const QString& text, Icon icon) override;
  std::optional<QString> AskText(const QString& caption, const QString& label, const QString& initial) override;
  std::optional<QString> AskSecret(const QString& caption, const QString& label) override;
  void Tell(const QString& caption, const QString& text, Icon icon) override;
  std::optional<QString> ChooseFile(const QString& caption, const QString& directory, const QString& filter,
                                    bool save) override;

 private:
  QPointer<QWidget> parent_;
};

}  // namespace platform
