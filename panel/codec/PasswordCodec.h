#pragma once

#include "core/text/Clock.h"

#include <QString>
#include <QStringView>

// The stored form of a password: the abonents' passwords in Users.UserPassword
// and the panel's administrator password. It is RC4 under the SHA-1 digest of
// the time of day it was made ("hhmmss"), in Base64, behind a 12-character
// head that carries the version digit, that key and the first five cipher
// characters. The key travels with the form, so it keeps a password out of
// plain sight but does not protect it from anyone who has this code.
//
// Stored form of a password of n characters: 7 + 4 * ceil(n / 3) characters
// (9 characters give 19, 10 give 23). Plain texts are Windows-1251 bytes.
namespace panel {

// Shown when the version is not a number or the cipher fails.
inline constexpr QStringView kBadValueText = u"Неправильное значение";

// Where the codec reports a failure: the caller's status bar.
class StatusSink {
 public:
  virtual ~StatusSink() = default;
  virtual void ShowStatusMessage(const QString& text) = 0;
};

// Pure and without state of its own: safe to use from any thread whose
// status sink is safe there.
class PasswordCodec {
 public:
  // `clock` null: the process-wide clock, asked at each call.
  explicit PasswordCodec(StatusSink& status, const core::Clock* clock = nullptr);

  // Base64 of RC4(SHA-1(key), plain). Version not a number, or a text that
  // Windows-1251 cannot hold: kBadValueText and empty. A version other than 0:
  // empty without a word.
  QString EncryptText(const QString& version, const QString& key, const QString& plain) const;
  // The reverse; a cipher text that is not Base64 counts as a cipher failure.
  QString DecryptText(const QString& version, const QString& key, const QString& cipher) const;

  // The stored form of `plain`, keyed by the clock's time of day. Needs at
  // least 4 characters (the head holds five cipher characters): a shorter or
  // unencodable password gives kBadValueText and empty.
  QString EncodePassword(const QString& plain) const;
  // The password of a stored form. A stored form always holds at least 4
  // characters, so an empty result means it was refused (too short, not
  // Base64: kBadValueText; a version other than 0: silently). A text that is
  // merely not a stored form decodes to meaningless text.
  QString DecodePassword(const QString& stored) const;

 private:
  // Tells kBadValueText; the empty result.
  QString Refused() const;
  // Not a number: told. A number other than 0: silently false.
  bool VersionIsZero(const QString& version) const;

  StatusSink& status_;
  const core::Clock* clock_;
};

}  // namespace panel
