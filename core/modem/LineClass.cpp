#include "core/modem/LineClass.h"

#include "core/modem/ResponseFields.h"

namespace core::modem {
namespace {

std::optional<int> Decimal(QStringView text) {
  text = text.trimmed();
  if (text.isEmpty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (const QChar c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c.unicode() - u'0');
  }
  return value;
}

std::optional<int> DecimalField(QStringView line, qsizetype k) {
  const QStringList fields = SplitResponseFields(line);
  if (k < 0 || k >= fields.size()) return std::nullopt;
  return Decimal(fields[k]);
}

}  // namespace

LineKind ClassifyLine(QStringView line) {
  if (line.isEmpty()) return LineKind::Unknown;
  const QChar first = line.front();
  for (const LineClass& row : kLineClasses)
    if (row.prefix.front() == first && line.startsWith(row.prefix)) return row.kind;
  return LineKind::Unknown;
}

bool IsFinalResult(LineKind kind) {
  return kind == LineKind::Ok || kind == LineKind::Error || kind == LineKind::CmeError || kind == LineKind::CmsError;
}

std::optional<int> ParseIndex(QStringView line) {
  switch (ClassifyLine(line)) {
    case LineKind::Cmti:
    case LineKind::Cdsi: return DecimalField(line, 1);
    case LineKind::Cmgl: return DecimalField(line, 0);
    default: return std::nullopt;
  }
}

bool NamesReportStorage(QStringView line) {
  if (ClassifyLine(line) != LineKind::Cdsi) return false;
  const QStringList fields = SplitResponseFields(line);
  return !fields.isEmpty() && fields.front() == u"SR";
}

std::optional<int> ParseMessageReference(QStringView line) {
  if (ClassifyLine(line) != LineKind::Cmgs) return std::nullopt;
  return DecimalField(line, 0);
}

std::optional<int> ParsePduLength(QStringView line) {
  const LineKind kind = ClassifyLine(line);
  if (kind != LineKind::Cmt && kind != LineKind::Cmgr && kind != LineKind::Cds) return std::nullopt;
  const QStringList fields = SplitResponseFields(line);
  if (fields.isEmpty()) return std::nullopt;
  return Decimal(fields.back());
}

std::optional<int> ParseTextLength(QStringView line) {
  const LineKind kind = ClassifyLine(line);
  if (kind != LineKind::Cmt && kind != LineKind::Cmgr && kind != LineKind::Cmgl) return std::nullopt;
  const QStringList fields = SplitResponseFields(line);
  if (fields.size() < 2 || !Decimal(fields[fields.size() - 2])) return std::nullopt;
  return Decimal(fields.back());
}

bool ListsStatusReport(QStringView line) {
  if (ClassifyLine(line) != LineKind::Cmgl) return false;
  // Past the index and the status (quoted, without commas).
  qsizetype at = line.indexOf(u',');
  if (at >= 0) at = line.indexOf(u',', at + 1);
  if (at < 0) return false;
  const QStringView third = line.sliced(at + 1).trimmed();
  return !third.isEmpty() && third.front().isDigit();
}

QString ConnectSpeedText(QStringView line) {
  if (ClassifyLine(line) != LineKind::Connect) return {};
  return line.sliced(qMin<qsizetype>(line.size(), 8)).trimmed().toString();
}

std::optional<ErrorReply> ParseErrorReply(QStringView line) {
  ErrorReply reply;
  reply.kind = ClassifyLine(line);
  if (reply.kind == LineKind::Error) return reply;
  if (reply.kind != LineKind::CmeError && reply.kind != LineKind::CmsError) return std::nullopt;
  // Both prefixes are 11 characters and end with the colon.
  reply.codeText = line.sliced(11).trimmed().toString();
  reply.code = Decimal(reply.codeText);
  if (reply.kind == LineKind::CmsError && reply.code) reply.cms = FindCmsError(*reply.code);
  return reply;
}

}  // namespace core::modem
