#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

#include "platform/prompt/Prompter.h"

namespace platform {

// A prompter for tests: the test queues the answers in the order the
// questions will come, and every question and message is recorded.
//
// A question (yes/no, text, file) meets the next queued answer; when none is
// queued, or the next one is for another kind of question or another text,
// the failure handler hears why and the question gets the safe answer (no,
// cancel). Messages (Tell) need no answer and are only recorded. Answers
// still queued when the prompter is destroyed are reported too, since the
// test expected questions that never came.
class ScriptedPrompter final : public Prompter {
 public:
  enum class Kind { YesNo, Text, File, Tell };

  struct Record {
    Kind kind;
    QString caption;
    QString text;  // the question or message; the label for a text; the filter for a file
    Icon icon;
  };

  // Without a handler a failure ends the process with the reason (qFatal),
  // so no test can pass over it.
  using FailureHandler = std::function<void(const QString& why)>;
  explicit ScriptedPrompter(FailureHandler onFailure = {});
  ~ScriptedPrompter() override;

  // `text` empty: any text. The answer comes back to the matching question.
  void AnswerYesNo(bool yes, const QString& text = QString());
  void AnswerText(std::optional<QString> answer, const QString& label = QString());
  void AnswerFile(std::optional<QString> answer);

  const QList<Record>& Asked() const { return asked_; }
  // The texts of the messages (Tell) and questions, in order.
  QStringList Texts() const;
  QStringList Told() const;
  int PendingAnswers() const { return int(answers_.size()); }

  bool AskYesNo(const QString& caption, const QString& text, Icon icon) override;
  std::optional<QString> AskText(const QString& caption, const QString& label, const QString& initial) override;
  std::optional<QString> AskSecret(const QString& caption, const QString& label) override;
  void Tell(const QString& caption, const QString& text, Icon icon) override;
  std::optional<QString> ChooseFile(const QString& caption, const QString& directory, const QString& filter,
                                    bool save) override;

 private:
  struct Answer {
    Kind kind;
    QString text;
    bool yes = false;
    std::optional<QString> value;
  };
  std::optional<Answer> Take(Kind kind, const QString& text);
  void Fail(const QString& why);

  FailureHandler onFailure_;
  std::deque<Answer> answers_;
  QList<Record> asked_;
};

}  // namespace platform
