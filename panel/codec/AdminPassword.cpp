#include "panel/codec/AdminPassword.h"

#include <QByteArray>
#include <QStringList>

#include <nettle/memops.h>
#include <nettle/pbkdf2.h>
#include <sys/random.h>

#include "panel/codec/PasswordCodec.h"

namespace panel {

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// A verifier asking for more is not one of ours: refused before it costs
// the panel minutes.
constexpr int kMostIterations = 10'000'000;

QByteArray Derive(const QString& password, const QByteArray& salt, int iterations) {
  const QByteArray key = password.toUtf8();
  QByteArray hash(kHashBytes, '\0');
  pbkdf2_hmac_sha256(std::size_t(key.size()), reinterpret_cast<const uint8_t*>(key.constData()), unsigned(iterations),
                     std::size_t(salt.size()), reinterpret_cast<const uint8_t*>(salt.constData()),
                     std::size_t(hash.size()), reinterpret_cast<uint8_t*>(hash.data()));
  return hash;
}

QByteArray RandomSalt() {
  QByteArray salt(kSaltBytes, '\0');
  qsizetype got = 0;
  while (got < salt.size()) {
    const ssize_t n = getrandom(salt.data() + got, std::size_t(salt.size() - got), 0);
    if (n > 0) got += n;
  }
  return salt;
}

}  // namespace

QString MakeAdminVerifier(const QString& password, int iterations) {
  const QByteArray salt = RandomSalt();
  return QStringLiteral("$%1$%2$%3$%4")
      .arg(kScheme)
      .arg(iterations)
      .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(Derive(password, salt, iterations).toBase64()));
}

bool IsAdminVerifier(const QString& stored) { return stored.startsWith(QLatin1Char('$') + kScheme + QLatin1Char('$')); }

AdminCheck CheckAdminPassword(const QString& stored, const QString& typed, const PasswordCodec& codec) {
  if (stored.isEmpty() || typed.isEmpty()) return {};
  if (!IsAdminVerifier(stored)) {
    // The older kind: the codec's stored form, read back and compared.
    const QString plain = codec.DecodePassword(stored);
    if (plain.isEmpty() || plain != typed) return {};
    return {true, true};
  }
  const QStringList parts = stored.split(QLatin1Char('$'));  // "", scheme, iterations, salt, hash
  if (parts.size() != 5) return {};
  bool number = false;
  const int iterations = parts[2].toInt(&number);
  if (!number || iterations < 1 || iterations > kMostIterations) return {};
  const auto salt = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  const auto hash = QByteArray::fromBase64Encoding(parts[4].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.size() != kHashBytes) return {};
  const QByteArray derived = Derive(typed, salt.decoded, iterations);
  return {memeql_sec(derived.constData(), hash.decoded.constData(), std::size_t(kHashBytes)) != 0, false};
}

}  // namespace panel
