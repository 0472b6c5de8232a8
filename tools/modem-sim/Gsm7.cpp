#include "Gsm7.h"

namespace modemsim {
namespace {

// Basic table, code = index. 0x1B is the escape to the extension table.
const char16_t kBasic[128] = {
    u'@',    u'£', u'$', u'¥', u'è', u'é', u'ù', u'ì', u'ò', u'Ç', u'\n', u'Ø', u'ø', u'\r', u'Å', u'å',
    u'Δ',    u'_', u'Φ', u'Γ', u'Λ', u'Ω', u'Π', u'Ψ', u'Σ', u'Θ', u'Ξ',  0x1B, u'Æ', u'æ', u'ß', u'É',
    u' ',    u'!', u'"', u'#', u'¤', u'%', u'&', u'\'', u'(', u')', u'*', u'+', u',', u'-', u'.', u'/',
    u'0',    u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u':',  u';', u'<', u'=', u'>', u'?',
    u'¡',    u'A', u'B', u'C', u'D', u'E', u'F', u'G', u'H', u'I', u'J',  u'K', u'L', u'M', u'N', u'O',
    u'P',    u'Q', u'R', u'S', u'T', u'U', u'V', u'W', u'X', u'Y', u'Z',  u'Ä', u'Ö', u'Ñ', u'Ü', u'§',
    u'¿',    u'a', u'b', u'c', u'd', u'e', u'f', u'g', u'h', u'i', u'j',  u'k', u'l', u'm', u'n', u'o',
    u'p',    u'q', u'r', u's', u't', u'u', u'v', u'w', u'x', u'y', u'z',  u'ä', u'ö', u'ñ', u'ü', u'à',
};

struct Extension {
  char code;
  char16_t ch;
};
const Extension kExtension[] = {{0x0A, u'\f'}, {0x14, u'^'}, {0x28, u'{'}, {0x29, u'}'}, {0x2F, u'\\'},
                                {0x3C, u'['},  {0x3D, u'~'}, {0x3E, u']'}, {0x40, u'|'}, {0x65, u'€'}};

}  // namespace

std::optional<QByteArray> ToGsm7(const QString& text) {
  QByteArray out;
  for (QChar qc : text) {
    const char16_t c = qc.unicode();
    bool found = false;
    for (int i = 0; i < 128 && !found; ++i)
      if (kBasic[i] == c && i != 0x1B) {
        out.append(char(i));
        found = true;
      }
    for (const auto& e : kExtension)
      if (!found && e.ch == c) {
        out.append(char(0x1B));
        out.append(e.code);
        found = true;
      }
    if (!found) return std::nullopt;
  }
  return out;
}

QString FromGsm7(const QByteArray& septets) {
  QString out;
  for (qsizetype i = 0; i < septets.size(); ++i) {
    const int code = septets[i] & 0x7F;
    if (code == 0x1B && i + 1 < septets.size()) {
      const char next = char(septets[++i] & 0x7F);
      char16_t ch = u' ';  // an unknown extension shows as a space (TS 23.038)
      for (const auto& e : kExtension)
        if (e.code == next) ch = e.ch;
      out.append(QChar(ch));
      continue;
    }
    out.append(QChar(kBasic[code]));
  }
  return out;
}

QByteArray PackSeptets(const QByteArray& septets, int fillBits) {
  const qsizetype bits = fillBits + 7 * septets.size();
  QByteArray out((bits + 7) / 8, '\0');
  qsizetype pos = fillBits;
  for (char s : septets) {
    const unsigned v = unsigned(s) & 0x7F;
    out[pos / 8] = char(out[pos / 8] | (v << (pos % 8)));
    if (pos % 8 > 1) out[pos / 8 + 1] = char(out[pos / 8 + 1] | (v >> (8 - pos % 8)));
    pos += 7;
  }
  return out;
}

std::optional<QByteArray> UnpackSeptets(const QByteArray& octets, int count, int fillBits) {
  if (count < 0 || fillBits + 7 * qsizetype(count) > 8 * octets.size()) return std::nullopt;
  QByteArray out;
  qsizetype pos = fillBits;
  for (int k = 0; k < count; ++k, pos += 7) {
    unsigned v = unsigned(quint8(octets[pos / 8])) >> (pos % 8);
    if (pos % 8 > 1) v |= unsigned(quint8(octets[pos / 8 + 1])) << (8 - pos % 8);
    out.append(char(v & 0x7F));
  }
  return out;
}

}  // namespace modemsim
