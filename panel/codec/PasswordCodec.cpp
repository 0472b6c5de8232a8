#include "panel/codec/PasswordCodec.h"

#include "core/text/Cp1251.h"

#include <nettle/arcfour.h>
#include <nettle/base64.h>
#include <nettle/sha1.h>

#include <QByteArray>
#include <QTime>

#include <array>
#include <cstdint>
#include <optional>
#include <string.h>  // explicit_bzero

namespace panel {

namespace {

constexpr qsizetype kKeyDigits = 6;
constexpr qsizetype kHeadCipherChars = 5;
constexpr qsizetype kHeadLength = 1 + kKeyDigits + kHeadCipherChars;

// Where each character of the 12-character head comes from: the version digit,
// a digit of the key "hhmmss" or one of the first five cipher characters.
// Every program that writes or reads a stored form goes through this table.
enum class Piece { Version, Key, Cipher };
struct HeadPlace {
  Piece piece;
  qsizetype index;
};
constexpr std::array<HeadPlace, kHeadLength> kHeadLayout{{
    {Piece::Cipher, 0},
    {Piece::Key, 4},
    {Piece::Key, 0},
    {Piece::Cipher, 1},
    {Piece::Version, 0},
    {Piece::Key, 2},
    {Piece::Cipher, 2},
    {Piece::Key, 5},
    {Piece::Key, 1},
    {Piece::Cipher, 3},
    {Piece::Key, 3},
    {Piece::Cipher, 4},
}};

void Wipe(void* data, std::size_t size) { explicit_bzero(data, size); }
void Wipe(QByteArray& bytes) {
  if (!bytes.isEmpty()) Wipe(bytes.data(), static_cast<std::size_t>(bytes.size()));
}

// RC4 keyed anew with the whole SHA-1 digest of the key bytes, no IV, no
// keystream dropped; the state is wiped afterwards.
QByteArray Rc4UnderSha1(const QByteArray& key, const QByteArray& data) {
  sha1_ctx hash;
  sha1_init(&hash);
  sha1_update(&hash, static_cast<std::size_t>(key.size()), reinterpret_cast<const std::uint8_t*>(key.constData()));
  std::uint8_t digest[SHA1_DIGEST_SIZE];
  sha1_digest(&hash, sizeof digest, digest);

  arcfour_ctx cipher;
  arcfour_set_key(&cipher, sizeof digest, digest);
  QByteArray out(data.size(), Qt::Uninitialized);
  if (!data.isEmpty()) {
    arcfour_crypt(&cipher, static_cast<std::size_t>(data.size()), reinterpret_cast<std::uint8_t*>(out.data()),
                  reinterpret_cast<const std::uint8_t*>(data.constData()));
  }
  Wipe(&cipher, sizeof cipher);
  Wipe(&hash, sizeof hash);
  Wipe(digest, sizeof digest);
  return out;
}

QString ToBase64(const QByteArray& bytes) {
  QByteArray text(BASE64_ENCODE_RAW_LENGTH(bytes.size()), Qt::Uninitialized);
  base64_encode_raw(text.data(), static_cast<std::size_t>(bytes.size()),
                    reinterpret_cast<const std::uint8_t*>(bytes.constData()));
  return QString::fromLatin1(text);
}

bool IsBase64Letter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'+' ||
         u == u'/';
}

// RFC 4648 with the standard alphabet, whole groups and "=" only to fill the
// last one. Stricter than nettle alone, which skips white space: a stored
// form never holds any, so such a text is not one.
std::optional<QByteArray> FromBase64(const QString& text) {
  if (text.size() % 4 != 0) return std::nullopt;
  qsizetype letters = text.size();
  while (letters > 0 && text.size() - letters < 2 && text[letters - 1] == u'=') --letters;
  for (qsizetype i = 0; i < letters; ++i) {
    if (!IsBase64Letter(text[i])) return std::nullopt;
  }
  const QByteArray ascii = text.toLatin1();
  QByteArray bytes(BASE64_DECODE_LENGTH(ascii.size()), Qt::Uninitialized);
  base64_decode_ctx ctx;
  base64_decode_init(&ctx);
  std::size_t length = static_cast<std::size_t>(bytes.size());
  if (!base64_decode_update(&ctx, &length, reinterpret_cast<std::uint8_t*>(bytes.data()),
                            static_cast<std::size_t>(ascii.size()), ascii.constData()) ||
      !base64_decode_final(&ctx)) {
    return std::nullopt;
  }
  bytes.truncate(static_cast<qsizetype>(length));
  return bytes;
}

}  // namespace

PasswordCodec::PasswordCodec(StatusSink& status, const core::Clock* clock) : status_(status), clock_(clock) {}

QString PasswordCodec::Refused() const {
  status_.ShowStatusMessage(kBadValueText.toString());
  return {};
}

bool PasswordCodec::VersionIsZero(const QString& version) const {
  bool isNumber = false;
  const int number = version.toInt(&isNumber);
  if (!isNumber) Refused();
  return isNumber && number == 0;
}

QString PasswordCodec::EncryptText(const QString& version, const QString& key, const QString& plain) const {
  if (!VersionIsZero(version)) return {};
  const auto keyBytes = core::ToWindows1251(key);
  auto plainBytes = core::ToWindows1251(plain);
  if (!keyBytes || !plainBytes) return Refused();
  const QString cipher = ToBase64(Rc4UnderSha1(*keyBytes, *plainBytes));
  Wipe(*plainBytes);
  return cipher;
}

QString PasswordCodec::DecryptText(const QString& version, const QString& key, const QString& cipher) const {
  if (!VersionIsZero(version)) return {};
  const auto keyBytes = core::ToWindows1251(key);
  const auto cipherBytes = FromBase64(cipher);
  if (!keyBytes || !cipherBytes) return Refused();
  QByteArray plainBytes = Rc4UnderSha1(*keyBytes, *cipherBytes);
  // Every Windows-1251 byte has a character, so this fails only without the codec.
  const auto plain = core::FromWindows1251(plainBytes);
  Wipe(plainBytes);
  return plain ? *plain : Refused();
}

QString PasswordCodec::EncodePassword(const QString& plain) const {
  const core::Clock& clock = clock_ ? *clock_ : core::CurrentClock();
  const QString key = clock.Now().time().toString(u"HHmmss");
  const QString version = QStringLiteral("0");
  const QString cipher = EncryptText(version, key, plain);
  if (cipher.isEmpty() && !plain.isEmpty()) return {};  // EncryptText told
  if (cipher.size() < kHeadCipherChars) return Refused();  // fewer than 4 characters
  QString stored(kHeadLength, Qt::Uninitialized);
  for (qsizetype place = 0; place < kHeadLength; ++place) {
    const HeadPlace& from = kHeadLayout[static_cast<std::size_t>(place)];
    const QString& source = from.piece == Piece::Version ? version : from.piece == Piece::Key ? key : cipher;
    stored[place] = source[from.index];
  }
  stored += QStringView(cipher).sliced(kHeadCipherChars);
  return stored;
}

QString PasswordCodec::DecodePassword(const QString& stored) const {
  if (stored.size() < kHeadLength) return Refused();
  QString version(1, Qt::Uninitialized);
  QString key(kKeyDigits, Qt::Uninitialized);
  QString cipher(kHeadCipherChars, Qt::Uninitialized);
  for (qsizetype place = 0; place < kHeadLength; ++place) {
    const HeadPlace& to = kHeadLayout[static_cast<std::size_t>(place)];
    QString& target = to.piece == Piece::Version ? version : to.piece == Piece::Key ? key : cipher;
    target[to.index] = stored[place];
  }
  cipher += QStringView(stored).sliced(kHeadLength);
  return DecryptText(version, key, cipher);
}

}  // namespace panel
