// Fuzz entry for the units' answers: the quote-aware splitters, checked
// against what they must give back (the parts joined again are the input, less
// the dropped quotes), and the answer decoder in both forms, checked for
// answers that hold more than their layout. Each input is read as UTF-8 and as
// Latin-1, so every byte, NUL and CR included, reaches them. A mismatch aborts.
#include "desk/processing/protocol/AnswerDecoder.h"
#include "desk/processing/protocol/ReplySplit.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "unit answer fuzz: %s\n", what);
    std::abort();
  }
}

QString UpToEnd(const QString& text) {
  qsizetype end = 0;
  while (end < text.size() && text[end] != u'\0' && text[end] != u'\r' && text[end] != u'\n') ++end;
  return text.first(end);
}

void CheckSplitters(const QString& text) {
  const QString body = UpToEnd(text);
  QString unquoted = body;
  unquoted.remove(u'"');
  const protocol::SplitResult fields = protocol::SplitQuoted(text, u',', false);
  Require(fields.parts.join(u',') == unquoted, "fields do not join back to the text");
  Require(fields.parts.isEmpty() == body.isEmpty(), "fields of an empty text");
  const protocol::SplitResult frames = protocol::SplitQuoted(text, u'#', true);
  Require(frames.parts.join(u'#') == body, "frames do not join back to the text");
  Require(frames.openQuote == fields.openQuote, "quote state differs between the splits");

  const protocol::SplitResult unit = protocol::SplitUnitFrames(text);
  const QString after = text.isEmpty() ? QString() : UpToEnd(text.sliced(1));
  // An empty last frame is dropped: the joined frames may lack the final "#".
  const QString joined = unit.parts.join(u'#');
  Require(joined == after || joined + u'#' == after, "unit frames do not join back");

  const protocol::ReplyFields reply = protocol::SplitReplyFields(text);
  Require(reply.fields.size() <= protocol::kReplyFieldSlots, "more reply fields than slots");
  Require(reply.ok() || reply.fields.isEmpty(), "fields with an error");
}

void CheckAnswer(const protocol::Answer& answer) {
  if (!answer.ok()) return;
  Require(answer.group != nullptr, "answer without its group");
  if (const auto* values = std::get_if<protocol::GroupValues>(&answer.value)) {
    Require(values->group == answer.group, "values of another group");
    const protocol::EntrySpec* entry = answer.group->Entry(values->index);
    Require(entry ? values->fields.size() <= entry->fields.size() : values->fields.isEmpty(),
            "more fields than the layout");
  } else if (const auto* cells = std::get_if<protocol::HourCellAnswer>(&answer.value)) {
    Require(cells->cells.size() <= cells->count, "more cells than the count");
    for (const protocol::HourCell& cell : cells->cells) Require(protocol::IsCellCode(cell.code), "bad cell code");
  } else if (const auto* info = std::get_if<protocol::InfoAnswer>(&answer.value)) {
    Require(info->layout ? info->fields.size() <= info->layout->fields.size() : info->fields.isEmpty(),
            "more information fields than the layout");
  } else if (const auto* zone = std::get_if<protocol::ZoneFields>(&answer.value)) {
    Require(zone->Texts().size() == 8, "zone without eight fields");
  } else {
    Require(std::holds_alternative<protocol::VersionAnswer>(answer.value), "answer without a value");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto* bytes = reinterpret_cast<const char*>(data);
  const auto length = static_cast<qsizetype>(size);
  for (const QString& text : {QString::fromUtf8(bytes, length), QString::fromLatin1(bytes, length)}) {
    CheckSplitters(text);
    CheckAnswer(protocol::DecodeAnswer(text));
    CheckAnswer(protocol::DecodeCableReply(text));
  }
  return 0;
}
