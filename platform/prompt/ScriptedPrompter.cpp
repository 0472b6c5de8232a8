#include "ScriptedPrompter.h"

#include <QtGlobal>

namespace platform {
namespace {

const char* KindName(ScriptedPrompter::Kind kind) {
  switch (kind) {
    case ScriptedPrompter::Kind::YesNo: return "yes/no question";
    case ScriptedPrompter::Kind::Text: return "text question";
    case ScriptedPrompter::Kind::File: return "file choice";
    case ScriptedPrompter::Kind::Tell: return "message";
  }
  return "?";
}

}  // namespace

ScriptedPrompter::ScriptedPrompter(FailureHandler onFailure) : onFailure_(std::move(onFailure)) {}

ScriptedPrompter::~ScriptedPrompter() {
  for (const Answer& a : answers_)
    Fail(QStringLiteral("an answer to a %1 \"%2\" was queued but never asked for")
             .arg(QLatin1String(KindName(a.kind)), a.text));
}

void ScriptedPrompter::AnswerYesNo(bool yes, const QString& text) {
  answers_.push_back({Kind::YesNo, text, yes, std::nullopt});
}

void ScriptedPrompter::AnswerText(std::optional<QString> answer, const QString& label) {
  answers_.push_back({Kind::Text, label, false, std::move(answer)});
}

void ScriptedPrompter::AnswerFile(std::optional<QString> answer) {
  answers_.push_back({Kind::File, QString(), false, std::move(answer)});
}

QStringList ScriptedPrompter::Texts() const {
  QStringList texts;
  for (const Record& r : asked_) texts << r.text;
  return texts;
}

QStringList ScriptedPrompter::Told() const {
  QStringList texts;
  for (const Record& r : asked_)
    if (r.kind == Kind::Tell) texts << r.text;
  return texts;
}

void ScriptedPrompter::Fail(const QString& why) {
  const QString text = QStringLiteral("ScriptedPrompter: ") + why;
  if (onFailure_)
    onFailure_(text);
  else
    qFatal("%s", qPrintable(text));
}

std::optional<ScriptedPrompter::Answer> ScriptedPrompter::Take(Kind kind, const QString& text) {
  if (answers_.empty()) {
    Fail(QStringLiteral("unexpected %1 \"%2\": no answer queued").arg(QLatin1String(KindName(kind)), text));
    return std::nullopt;
  }
  const Answer next = answers_.front();
  if (next.kind != kind || (!next.text.isEmpty() && next.text != text)) {
    Fail(QStringLiteral("unexpected %1 \"%2\": the next answer is for a %3 \"%4\"")
             .arg(QLatin1String(KindName(kind)), text, QLatin1String(KindName(next.kind)), next.text));
    return std::nullopt;
  }
  answers_.pop_front();
  return next;
}

bool ScriptedPrompter::AskYesNo(const QString& caption, const QString& text, Icon icon) {
  asked_.append({Kind::YesNo, caption, text, icon});
  const auto answer = Take(Kind::YesNo, text);
  return answer && answer->yes;
}

std::optional<QString> ScriptedPrompter::AskText(const QString& caption, const QString& label, const QString&) {
  asked_.append({Kind::Text, caption, label, Icon::Question});
  const auto answer = Take(Kind::Text, label);
  return answer ? answer->value : std::nullopt;
}

// Answered like a text question: AnswerText serves both.
std::optional<QString> ScriptedPrompter::AskSecret(const QString& caption, const QString& label) {
  return AskText(caption, label, QString());
}

void ScriptedPrompter::Tell(const QString& caption, const QString& text, Icon icon) {
  asked_.append({Kind::Tell, caption, text, icon});
}

std::optional<QString> ScriptedPrompter::ChooseFile(const QString& caption, const QString&, const QString& filter,
                                                    bool) {
  asked_.append({Kind::File, caption, filter, Icon::Question});
  const auto answer = Take(Kind::File, QString());
  return answer ? answer->value : std::nullopt;
}

}  // namespace platform
