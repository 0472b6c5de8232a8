#include "core/text/Cp1251.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace core {

namespace {
constexpr const char* kCodecName = "windows-1251";
}  // namespace

bool HasWindows1251() { return QStringDecoder(kCodecName).isValid(); }

std::optional<QString> FromWindows1251(QByteArrayView bytes) {
  QStringDecoder decoder(kCodecName, QStringConverter::Flag::Stateless);
  if (!decoder.isValid()) return std::nullopt;
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

std::optional<QByteArray> ToWindows1251(QStringView text) {
  QStringEncoder encoder(kCodecName, QStringConverter::Flag::Stateless);
  if (!encoder.isValid()) return std::nullopt;
  QByteArray bytes = encoder.encode(text);
  if (encoder.hasError()) return std::nullopt;
  return bytes;
}

}  // namespace core
