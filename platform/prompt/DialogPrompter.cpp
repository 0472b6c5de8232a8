#include "DialogPrompter.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace platform {
namespace {

QMessageBox::Icon BoxIcon(Prompter::Icon icon) {
  switch (icon) {
    case Prompter::Icon::Information: return QMessageBox::Information;
    case Prompter::Icon::Warning: return QMessageBox::Warning;
    case Prompter::Icon::Error: return QMessageBox::Critical;
    case Prompter::Icon::Question: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

bool DialogPrompter::AskYesNo(const QString& caption, const QString& text, Icon icon) {
  QMessageBox box(BoxIcon(icon), caption, text, QMessageBox::Yes | QMessageBox::No, parent_);
  box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

std::optional<QString> DialogPrompter::AskText(const QString& caption, const QString& label,
                                               const QString& initial) {
  bool ok = false;
  const QString text = QInputDialog::getText(parent_, caption, label, QLineEdit::Normal, initial, &ok);
  if (!ok) return std::nullopt;
  return text;
}

std::optional<QString> DialogPrompter::AskSecret(const QString& caption, const QString& label) {
  bool ok = false;
  const QString text = QInputDialog::getText(parent_, caption, label, QLineEdit::Password, QString(), &ok);
  if (!ok) return std::nullopt;
  return text;
}

void DialogPrompter::Tell(const QString& caption, const QString& text, Icon icon) {
  QMessageBox box(BoxIcon(icon), caption, text, QMessageBox::Ok, parent_);
  box.exec();
}

std::optional<QString> DialogPrompter::ChooseFile(const QString& caption, const QString& directory,
                                                  const QString& filter, bool save) {
  const QString file = save ? QFileDialog::getSaveFileName(parent_, caption, directory, filter)
                            : QFileDialog::getOpenFileName(parent_, caption, directory, filter);
  if (file.isEmpty()) return std::nullopt;
  return file;
}

}  // namespace platform
