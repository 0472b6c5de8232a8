#include "Protocol.h"

#include <QList>

#include <array>

namespace platform {
namespace {

struct ControlWord {
  Control control;
  const char* word;
};

constexpr std::array<ControlWord, 4> kControlWords{{
    {Control::Interrogate, "INTERROGATE"},
    {Control::Stop, "STOP"},
    {Control::Pause, "PAUSE"},
    {Control::Continue, "CONTINUE"},
}};

QByteArrayView WithoutLineEnd(QByteArrayView line) {
  if (line.endsWith('\n')) line.chop(1);
  if (line.endsWith('\r')) line.chop(1);
  return line;
}

}  // namespace

QByteArray FormatControl(Control control) {
  for (const ControlWord& entry : kControlWords)
    if (entry.control == control) return QByteArray(entry.word) + '\n';
  return {};
}

std::optional<Control> ParseControl(QByteArrayView line) {
  line = WithoutLineEnd(line);
  for (const ControlWord& entry : kControlWords)
    if (line == QByteArrayView(entry.word)) return entry.control;
  return std::nullopt;
}

QByteArray FormatAnswer(const ControlAnswer& answer) {
  if (answer.ok)
    return "OK " + ServiceStateName(answer.state).toLatin1() + ' ' + QByteArray::number(answer.waitHintMs) + '\n';
  // The text must stay one line.
  QByteArray text = answer.error.toUtf8();
  text.replace('\n', ' ').replace('\r', ' ');
  return "ERROR " + text + '\n';
}

std::optional<ControlAnswer> ParseAnswer(QByteArrayView line) {
  line = WithoutLineEnd(line);
  ControlAnswer answer;
  if (line.startsWith("ERROR")) {
    const QByteArrayView rest = line.sliced(5);
    if (!rest.isEmpty() && !rest.startsWith(' ')) return std::nullopt;
    answer.error = QString::fromUtf8(rest.trimmed());
    if (answer.error.isEmpty()) answer.error = QStringLiteral("the service gave an error without a text");
    return answer;
  }
  if (!line.startsWith("OK ")) return std::nullopt;
  const QList<QByteArray> fields = line.sliced(3).toByteArray().split(' ');
  if (fields.size() != 2) return std::nullopt;
  const std::optional<ServiceState> state = ParseServiceState(QString::fromLatin1(fields[0]));
  bool numeric = false;
  const int hint = fields[1].toInt(&numeric);
  if (!state || !numeric || hint < 0) return std::nullopt;
  answer.ok = true;
  answer.state = *state;
  answer.waitHintMs = hint;
  return answer;
}

}  // namespace platform
