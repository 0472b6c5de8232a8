// The administrator password's verifier, and the older stored form read once.

#include "panel/codec/AdminPassword.h"

#include "core/text/Clock.h"
#include "panel/codec/PasswordCodec.h"

#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

namespace panel {
namespace {

struct Quiet final : StatusSink {
  void ShowStatusMessage(const QString&) override {}
};

class AdminPasswordTest : public ::testing::Test {
 protected:
  Quiet status;
  core::TestClock clock{QDateTime(QDate(2024, 3, 5), QTime(12, 0, 0))};
  PasswordCodec codec{status, &clock};
};

TEST_F(AdminPasswordTest, VerifiersOfPublishedDerivationsAreCheckedExactly) {
  // PBKDF2-HMAC-SHA256 computed independently of this code (RFC 7914's
  // vector for "passwd"/"salt", one iteration; a Cyrillic password as UTF-8).
  struct Case {
    const char* stored;
    const char* typed;
    bool accepted;
  } cases[] = {
      {"$pbkdf2-sha256$1$c2FsdA==$VawEblbjCJ/sFpHCJUS2BflBhSFt3gRl5oudV8INrLw=", "passwd", true},
      {"$pbkdf2-sha256$1$c2FsdA==$VawEblbjCJ/sFpHCJUS2BflBhSFt3gRl5oudV8INrLw=", "Passwd", false},
      {"$pbkdf2-sha256$1$c2FsdA==$VawEblbjCJ/sFpHCJUS2BflBhSFt3gRl5oudV8INrLw=", "passwd ", false},
      {"$pbkdf2-sha256$2$c2FsdA==$VawEblbjCJ/sFpHCJUS2BflBhSFt3gRl5oudV8INrLw=", "passwd", false},
      {"$pbkdf2-sha256$1000$MDEyMzQ1Njc4OWFiY2RlZg==$K2lNcecyyirtMcRrmsrKITw50FJj2YD0MqcgBz61dPc=", "пароль", true},
      // Damaged values accept nothing.
      {"$pbkdf2-sha256$1$c2FsdA==$VawEblbjCJ/sFpHCJUS2BflBhSFt3gRl5oudV8INrL", "passwd", false},
      {"$pbkdf2-sha256$x$c2FsdA==$VawEblbjCJ/sFpHCJUS2BflBhSFt3gRl5oudV8INrLw=", "passwd", false},
      {"$pbkdf2-sha256$0$c2FsdA==$VawEblbjCJ/sFpHCJUS2BflBhSFt3gRl5oudV8INrLw=", "passwd", false},
      {"$pbkdf2-sha256$99999999999$c2FsdA==$VawEblbjCJ/sFpHCJUS2BflBhSFt3gRl5oudV8INrLw=", "passwd", false},
      {"$pbkdf2-sha256$1$$VawEblbjCJ/sFpHCJUS2BflBhSFt3gRl5oudV8INrLw=", "passwd", false},
      {"$pbkdf2-sha256$1$c2FsdA==$VawEblbjCJ/sFpHCJUS2BflBhSFt3gRl5oudV8INrLw=$", "passwd", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const AdminCheck check = CheckAdminPassword(QString::fromUtf8(c.stored), QString::fromUtf8(c.typed), codec);
    EXPECT_EQ(check.accepted, c.accepted);
    EXPECT_FALSE(check.replace);
  }
}

TEST_F(AdminPasswordTest, ANewVerifierIsSaltedAndHoldsNoFormOfThePassword) {
  const QString first = MakeAdminVerifier("kelp2024", 1000);
  const QString second = MakeAdminVerifier("kelp2024", 1000);
  EXPECT_TRUE(IsAdminVerifier(first));
  EXPECT_NE(first, second) << "each verifier has its own salt";
  EXPECT_FALSE(first.contains("kelp2024"));
  EXPECT_TRUE(codec.DecodePassword(first).isEmpty() || codec.DecodePassword(first) != "kelp2024");
  EXPECT_TRUE(CheckAdminPassword(first, "kelp2024", codec).accepted);
  EXPECT_TRUE(CheckAdminPassword(second, "kelp2024", codec).accepted);
  EXPECT_FALSE(CheckAdminPassword(first, "kelp2025", codec).accepted);
  EXPECT_TRUE(MakeAdminVerifier("x").startsWith(QStringLiteral("$pbkdf2-sha256$%1$").arg(kAdminPasswordIterations)));
}

TEST_F(AdminPasswordTest, AnOlderStoredFormIsAcceptedOnceToBeReplaced) {
  const QString old = codec.EncodePassword("kelp");
  ASSERT_FALSE(old.isEmpty());
  const AdminCheck right = CheckAdminPassword(old, "kelp", codec);
  EXPECT_TRUE(right.accepted);
  EXPECT_TRUE(right.replace) << "the caller writes a verifier at its next save";
  EXPECT_FALSE(CheckAdminPassword(old, "Kelp", codec).accepted);
  EXPECT_FALSE(CheckAdminPassword("garbage", "kelp", codec).accepted);
}

TEST_F(AdminPasswordTest, ThereIsNoBuiltInPassword) {
  // An empty value (a fresh configuration) accepts nothing, "kelp" included:
  // the first start asks for a password instead.
  for (const char* typed : {"kelp", "", "x"}) EXPECT_FALSE(CheckAdminPassword(QString(), typed, codec).accepted);
  EXPECT_FALSE(CheckAdminPassword(MakeAdminVerifier("kelp", 1000), "", codec).accepted);
}

}  // namespace
}  // namespace panel
