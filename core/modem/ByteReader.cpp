#include "core/modem/ByteReader.h"

namespace core::modem {

CodecError ByteReader::Short(qsizetype count, const char* field) const {
  return {QStringLiteral("%1 needs %2 octet%3 at offset %4, %5 there")
              .arg(QLatin1StringView(field))
              .arg(count)
              .arg(count == 1 ? QString() : QStringLiteral("s"))
              .arg(offset_)
              .arg(remaining())};
}

Decoded<quint8> ByteReader::Octet(const char* field) {
  if (remaining() < 1) return Short(1, field);
  return static_cast<quint8>(bytes_[offset_++]);
}

Decoded<QByteArrayView> ByteReader::Take(qsizetype count, const char* field) {
  if (count < 0 || remaining() < count) return Short(count, field);
  const QByteArrayView part = bytes_.sliced(offset_, count);
  offset_ += count;
  return part;
}

}  // namespace core::modem
