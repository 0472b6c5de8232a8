#include "core/modem/GsmAlphabet.h"

namespace core::modem {
namespace {

constexpr char kEscape = 0x1B;

// Default alphabet, septet value = index. The escape slot holds a blank; it
// is handled before the table is read.
constexpr char16_t kDefault[128] = {
    u'@',  u'£', u'$', u'¥', u'è', u'é', u'ù', u'ì', u'ò', u'Ç', u'\n', u'Ø', u'ø', u'\r', u'Å', u'å',
    u'Δ',  u'_', u'Φ', u'Γ', u'Λ', u'Ω', u'Π', u'Ψ', u'Σ', u'Θ', u'Ξ',  u' ', u'Æ', u'æ',  u'ß', u'É',
    u' ',  u'!', u'"', u'#', u'¤', u'%', u'&', u'\'', u'(', u')', u'*', u'+', u',', u'-', u'.', u'/',
    u'0',  u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u':',  u';', u'<', u'=',  u'>', u'?',
    u'¡',  u'A', u'B', u'C', u'D', u'E', u'F', u'G', u'H', u'I', u'J',  u'K', u'L', u'M',  u'N', u'O',
    u'P',  u'Q', u'R', u'S', u'T', u'U', u'V', u'W', u'X', u'Y', u'Z',  u'Ä', u'Ö', u'Ñ',  u'Ü', u'§',
    u'¿',  u'a', u'b', u'c', u'd', u'e', u'f', u'g', u'h', u'i', u'j',  u'k', u'l', u'm',  u'n', u'o',
    u'p',  u'q', u'r', u's', u't', u'u', u'v', u'w', u'x', u'y', u'z',  u'ä', u'ö', u'ñ',  u'ü', u'à',
};

// Extension table: the code after an escape; 0 = not in the table.
char16_t Extension(unsigned code) {
  switch (code) {
    case 0x0A: return u'\f';
    case 0x14: return u'^';
    case 0x28: return u'{';
    case 0x29: return u'}';
    case 0x2F: return u'\\';
    case 0x3C: return u'[';
    case 0x3D: return u'~';
    case 0x3E: return u']';
    case 0x40: return u'|';
    case 0x65: return u'€';
    default: return 0;
  }
}

}  // namespace

QString GsmSeptetsToText(QByteArrayView septets) {
  QString text;
  text.reserve(septets.size());
  for (qsizetype i = 0; i < septets.size(); ++i) {
    const unsigned code = static_cast<unsigned char>(septets[i]) & 0x7Fu;
    if (code != kEscape) {
      text.append(QChar(kDefault[code]));
      continue;
    }
    if (++i == septets.size()) break;
    const unsigned next = static_cast<unsigned char>(septets[i]) & 0x7Fu;
    if (next == kEscape) {
      text.append(u' ');
    } else if (const char16_t extended = Extension(next)) {
      text.append(QChar(extended));
    } else {
      text.append(QChar(kDefault[next]));
    }
  }
  return text;
}

}  // namespace core::modem
