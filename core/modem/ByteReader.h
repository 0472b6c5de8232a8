#pragma once

#include "core/modem/CodecError.h"

#include <QByteArrayView>

namespace core::modem {

// A cursor over the octets of a PDU that checks the remaining length before
// each field. A failed read names the field, the octets it needed, the offset
// and the octets there, and leaves the cursor where it was.
class ByteReader {
 public:
  explicit ByteReader(QByteArrayView bytes) : bytes_(bytes) {}

  Decoded<quint8> Octet(const char* field);
  Decoded<QByteArrayView> Take(qsizetype count, const char* field);

  qsizetype offset() const { return offset_; }
  qsizetype remaining() const { return bytes_.size() - offset_; }

 private:
  CodecError Short(qsizetype count, const char* field) const;

  QByteArrayView bytes_;
  qsizetype offset_ = 0;
};

}  // namespace core::modem
