#include "core/modem/HexBytes.h"

namespace core::modem {
namespace {

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

char16_t CodeAt(QStringView text, qsizetype i) { return text[i].unicode(); }
// A byte of 0x80 and above stays itself and never reads as a digit.
char16_t CodeAt(QByteArrayView text, qsizetype i) { return static_cast<unsigned char>(text[i]); }

template <typename Text>
Decoded<QByteArray> Convert(Text hex) {
  if (hex.size() % 2 != 0)
    return CodecError{QStringLiteral("hexadecimal text of odd length %1").arg(hex.size())};
  QByteArray bytes(hex.size() / 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < hex.size(); i += 2) {
    const int high = HexValue(CodeAt(hex, i));
    const int low = HexValue(CodeAt(hex, i + 1));
    if (high < 0 || low < 0) {
      const qsizetype bad = high < 0 ? i : i + 1;
      return CodecError{QStringLiteral("character 0x%1 at position %2 is not a hexadecimal digit")
                            .arg(static_cast<unsigned>(CodeAt(hex, bad)), 2, 16, QLatin1Char('0'))
                            .arg(bad)};
    }
    bytes[i / 2] = static_cast<char>((high << 4) | low);
  }
  return bytes;
}

}  // namespace

Decoded<QByteArray> HexToBytes(QStringView hex) { return Convert(hex); }
Decoded<QByteArray> HexToBytes(QByteArrayView hex) { return Convert(hex); }

}  // namespace core::modem
