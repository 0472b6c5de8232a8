#include "desk/processing/protocol/FieldValidator.h"

namespace protocol {
namespace {

QString Text(const char16_t* text) { return QString::fromUtf16(text); }

bool AllDigits(QStringView text) {
  for (const QChar c : text)
    if (c < u'0' || c > u'9') return false;
  return true;
}

QString PhoneProblem(QStringView text, TextForm form) {
  if (text.isEmpty()) return {};
  if (form == TextForm::CallPhone) {
    // "+" and twelve digits, the form of the abonents' phones.
    if (text.size() != 13 || text[0] != u'+' || !AllDigits(text.sliced(1))) return Text(kBadPhoneText);
    return {};
  }
  const QStringView digits = text[0] == u'+' ? text.sliced(1) : text;
  if (digits.isEmpty() || !AllDigits(digits)) return Text(kBadPhoneText);
  return {};
}

}  // namespace

QString TextProblem(QStringView text, TextForm form, int maxLength) {
  for (const QChar c : text)
    if (!c.isPrint()) return Text(kNotPrintableText);
  if (maxLength > 0 && text.size() > maxLength) return Text(kLengthText).arg(maxLength);
  switch (form) {
    case TextForm::Free:
      for (const QChar c : text)
        if (c == u'"' || c == u',' || c == u'#') return Text(kForbiddenCharText);
      return {};
    case TextForm::ModemCommand:
      // The command is the last field and travels quoted: only a quote breaks it.
      if (text.contains(u'"')) return Text(kQuoteCharText);
      return {};
    case TextForm::DialNumber:
      for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || c == u'*' || c == u'#' || c == u'+')) return Text(kBadDialNumberText);
      return {};
    case TextForm::ListPhone:
    case TextForm::CallPhone:
      return PhoneProblem(text, form);
  }
  return {};
}

QString FieldProblem(const FieldSpec& field, const FieldValue& value) {
  if (field.kind == FieldKind::Empty) {
    const QString* text = std::get_if<QString>(&value);
    if (std::holds_alternative<std::monostate>(value) || (text && text->isEmpty())) return {};
    return Text(kNotEmptyText);
  }
  if (std::holds_alternative<std::monostate>(value)) return field.optional ? QString() : Text(kNoValueText);
  switch (field.kind) {
    case FieldKind::Number:
    case FieldKind::Flag:
    case FieldKind::Choice:
    case FieldKind::BitMask: {
      const qint64* number = std::get_if<qint64>(&value);
      if (!number) return Text(kNotNumberText);
      if (*number < field.min || *number > field.max) return Text(kRangeText).arg(field.min).arg(field.max);
      return {};
    }
    case FieldKind::Letter: {
      const QString* text = std::get_if<QString>(&value);
      if (!text) return Text(kNotTextText);
      if (!field.letters.contains(*text)) return Text(kBadLetterText).arg(*text);
      return {};
    }
    case FieldKind::Text: {
      const QString* text = std::get_if<QString>(&value);
      if (!text) return Text(kNotTextText);
      return TextProblem(*text, field.form, field.maxLength);
    }
    case FieldKind::Empty:
      break;
  }
  return {};
}

}  // namespace protocol
