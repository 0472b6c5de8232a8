#pragma once

#include <QAnyStringView>
#include <QString>

#include <utility>
#include <variant>

namespace core::modem {

// What a codec could not read, in words: the field, and for a short input the
// octets it needed against the octets there. Callers put their context in
// front ("SMS-DELIVER: user data needs 9 octets at offset 27, 4 there").
struct CodecError {
  QString message;
};

inline CodecError WithContext(QAnyStringView context, const CodecError& inner) {
  return {context.toString() + QStringLiteral(": ") + inner.message};
}

// A decoded value or the error that stopped the decoding.
template <typename T>
class [[nodiscard]] Decoded {
 public:
  Decoded(T value) : result_(std::in_place_index<0>, std::move(value)) {}
  Decoded(CodecError error) : result_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return result_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Only when ok().
  const T& value() const& { return std::get<0>(result_); }
  T& value() & { return std::get<0>(result_); }
  T&& value() && { return std::get<0>(std::move(result_)); }
  const T* operator->() const { return &std::get<0>(result_); }
  const T& operator*() const& { return std::get<0>(result_); }

  // Only when !ok().
  const CodecError& error() const { return std::get<1>(result_); }

 private:
  std::variant<T, CodecError> result_;
};

}  // namespace core::modem
