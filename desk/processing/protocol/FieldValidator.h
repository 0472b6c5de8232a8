#pragma once

#include "desk/processing/protocol/FieldTypes.h"

#include <QString>
#include <QStringView>

// What an operator may put into a field. The unit's command format has no
// escape: a quote ends a text early, a "," or "#" splits it and a line break
// ends the message, so such a text would shift or cut every field after it.
namespace protocol {

inline constexpr char16_t kNoValueText[] = u"Значение не задано !!!";
inline constexpr char16_t kNotNumberText[] = u"Ожидается целое число !!!";
inline constexpr char16_t kNotTextText[] = u"Ожидается текст !!!";
inline constexpr char16_t kRangeText[] = u"Значение вне диапазона %1..%2 !!!";
inline constexpr char16_t kLengthText[] = u"Длина текста больше допустимой (%1) !!!";
inline constexpr char16_t kForbiddenCharText[] = u"Текст не должен содержать символы \" , # !!!";
inline constexpr char16_t kQuoteCharText[] = u"Текст не должен содержать символ \" !!!";
inline constexpr char16_t kNotPrintableText[] = u"Текст должен состоять из печатных символов !!!";
inline constexpr char16_t kBadPhoneText[] = u"Номер телефона введен неправильно !!!";
inline constexpr char16_t kBadDialNumberText[] = u"Номер дозвона может содержать только цифры и символы * # + !!!";
inline constexpr char16_t kBadLetterText[] = u"Недопустимое значение %1 !!!";
inline constexpr char16_t kNotEmptyText[] = u"Поле всегда передаётся пустым !!!";

// Empty when `value` may be written into `field`; otherwise the reason. An
// optional field may be left out (no value); an always-empty field takes none.
QString FieldProblem(const FieldSpec& field, const FieldValue& value);

// The text rules alone, for the texts of the single commands.
QString TextProblem(QStringView text, TextForm form, int maxLength = 0);

}  // namespace protocol
