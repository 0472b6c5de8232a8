#pragma once

// The panel's administrator password, the one password the system checks
// itself: its registry value Root_Password holds a salted PBKDF2-SHA256
// verifier, never a form the password can be read back from. A value of
// the older kind (the stored form of PasswordCodec) is still accepted once,
// and the caller replaces it with a verifier at its next save. There is no
// built-in password: an empty value accepts nothing, and the caller asks for
// a first password.

#include <QString>

namespace panel {

class PasswordCodec;

// Iterations of a new verifier.
inline constexpr int kAdminPasswordIterations = 200'000;

// "$pbkdf2-sha256$<iterations>$<salt>$<hash>", salt (16 random bytes) and
// hash (32 bytes) in Base64; the password taken as UTF-8.
QString MakeAdminVerifier(const QString& password, int iterations = kAdminPasswordIterations);

bool IsAdminVerifier(const QString& stored);

struct AdminCheck {
  bool accepted = false;
  // Accepted against a value of the older kind: write a verifier.
  bool replace = false;
};

// `typed` against the stored value, compared exactly (case counts).
AdminCheck CheckAdminPassword(const QString& stored, const QString& typed, const PasswordCodec& codec);

}  // namespace panel
