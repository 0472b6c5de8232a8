#include "desk/processing/protocol/ReplySplit.h"

namespace protocol {
namespace {

QStringView UpToEnd(QStringView text) {
  qsizetype end = 0;
  while (end < text.size() && text[end] != u'\0' && text[end] != u'\r' && text[end] != u'\n') ++end;
  return text.first(end);
}

}  // namespace

SplitResult SplitQuoted(QStringView text, QChar separator, bool keepQuotes) {
  SplitResult result;
  const QStringView body = UpToEnd(text);
  if (body.isEmpty()) return result;
  QString part;
  bool quoted = false;
  for (const QChar c : body) {
    if (c == u'"') {
      quoted = !quoted;
      if (keepQuotes) part.append(c);
    } else if (c == separator && !quoted) {
      result.parts.append(part);
      part.clear();
    } else {
      part.append(c);
    }
  }
  result.parts.append(part);
  result.openQuote = quoted;
  return result;
}

SplitResult SplitUnitFrames(QStringView message) {
  if (message.isEmpty()) return {};
  SplitResult result = SplitQuoted(message.sliced(1), u'#', true);
  if (!result.parts.isEmpty() && result.parts.last().isEmpty()) result.parts.removeLast();
  return result;
}

SplitResult SplitAnswerFields(QStringView payload) { return SplitQuoted(payload, u',', false); }

ReplyFields SplitReplyFields(QStringView line) {
  const QStringView body = UpToEnd(line);
  const qsizetype colon = body.indexOf(u':');
  if (colon < 0) return {{}, QString::fromUtf16(kReplyFrameErrorText)};
  const qsizetype start = colon + 2;
  if (start >= body.size()) return {};
  SplitResult split = SplitAnswerFields(body.sliced(start));
  if (split.openQuote || split.parts.size() > kReplyFieldSlots) return {{}, QString::fromUtf16(kReplyFrameErrorText)};
  return {std::move(split.parts), {}};
}

}  // namespace protocol
