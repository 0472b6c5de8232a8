// Fuzz entry for the stored-password decoder. Each input is read as UTF-8 and
// as Latin-1 and decoded; a refusal must say so once (or be a version other
// than 0), and whatever decodes must be a password the encoder takes and
// gives back. A mismatch aborts.
#include "panel/codec/PasswordCodec.h"

#include "core/text/Clock.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "password codec fuzz: %s\n", what);
    std::abort();
  }
}

struct StatusRecorder final : panel::StatusSink {
  void ShowStatusMessage(const QString& text) override { texts.append(text); }
  QStringList texts;
};

void Check(const QString& stored) {
  static const core::TestClock clock(QDateTime(QDate(2024, 3, 5), QTime(13, 47, 25)));
  StatusRecorder status;
  const panel::PasswordCodec codec(status, &clock);
  const QString plain = codec.DecodePassword(stored);
  for (const QString& text : status.texts) Require(text == panel::kBadValueText, "unexpected status text");
  Require(status.texts.size() <= 1, "more than one status text");
  if (plain.isEmpty()) {
    if (stored.size() < 12) Require(status.texts.size() == 1, "short text refused silently");
    return;
  }
  Require(status.texts.isEmpty(), "status text with a result");
  Require(plain.size() >= 4, "decoded a password shorter than any stored one");
  const QString again = codec.EncodePassword(plain);
  Require(!again.isEmpty() && status.texts.isEmpty(), "decoded password does not encode");
  Require(again.size() == 7 + 4 * ((plain.size() + 2) / 3), "stored form of the wrong length");
  Require(codec.DecodePassword(again) == plain, "decoded password does not come back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto* bytes = reinterpret_cast<const char*>(data);
  const auto length = static_cast<qsizetype>(size);
  Check(QString::fromUtf8(bytes, length));
  Check(QString::fromLatin1(bytes, length));
  return 0;
}
