#pragma once

#include <QString>

#include <optional>

namespace platform {

// Every modal question or message of a program goes through one of these, so
// that a program under test can be answered without a screen.
class Prompter {
 public:
  enum class Icon { Information, Warning, Error, Question };

  virtual ~Prompter() = default;

  // A yes/no box; true for yes.
  virtual bool AskYesNo(const QString& caption, const QString& text, Icon icon = Icon::Question) = 0;
  // A line of text; nothing when the operator cancels.
  virtual std::optional<QString> AskText(const QString& caption, const QString& label,
                                         const QString& initial = QString()) = 0;
  // A line typed unseen (a password); nothing when the operator cancels.
  virtual std::optional<QString> AskSecret(const QString& caption, const QString& label) = 0;
  // A message with one OK button.
  virtual void Tell(const QString& caption, const QString& text, Icon icon = Icon::Information) = 0;
  // A file to open (or to save, when `save`); nothing when cancelled.
  virtual std::optional<QString> ChooseFile(const QString& caption, const QString& directory,
                                            const QString& filter, bool save = false) = 0;
};

}  // namespace platform
