#pragma once

#include "core/modem/CodecError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

namespace core::modem {

// Hexadecimal text (upper or lower case, two characters an octet, no
// separators) to octets. Strict: an odd length, or any character that is not
// a hexadecimal digit, is an error that names its position (0-based). The
// modem's PDU bodies come in this form after +CMT, +CMGR and +CDS.
Decoded<QByteArray> HexToBytes(QStringView hex);
Decoded<QByteArray> HexToBytes(QByteArrayView hex);

}  // namespace core::modem
