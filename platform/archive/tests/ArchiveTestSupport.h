#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/archive/LhaHeader.h"

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace archive_test {

// Deterministic bytes of a small xorshift generator.
QByteArray RandomBytes(qsizetype size, std::uint32_t seed);

// Writes `bytes` to <dir>/<name> and returns the full path.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);

// A SQLite database file of `rows` log-like rows (time, phone, message).
QByteArray TableSnapshot(const QTemporaryDir& dir, int rows);

// Decodes one -lh5- stream with libarchive, by wrapping it in an archive in memory.
// Returns false and fills `error` when libarchive refuses it.
bool DecodeWithLibarchive(const std::vector<std::uint8_t>& coded, const QByteArray& original,
                          QByteArray& decoded, QString& error);

// The same with lhasa ("lha t" and "lha p"); empty when it reads back `original`.
QString LhasaDecodeMismatch(const std::vector<std::uint8_t>& coded, const QByteArray& original);

// An archive by hand: each member's header is given as is, data follows.
struct CraftedMember {
  platform::lha::MemberHeader header;
  QByteArray data;  // stored bytes
};
QByteArray CraftArchive(const std::vector<CraftedMember>& members);
// A stored (-lh0-) member with the right sizes and CRC.
CraftedMember StoredMember(const std::string& name, const QByteArray& data, const std::string& directory = {});

// Runs lhasa in `workDir`; returns its exit code, output in `output`.
int RunLha(const QStringList& args, const QString& workDir, QByteArray* output = nullptr);

// Checks with lhasa that `archive` tests OK and that each named member
// prints back exactly as `contents`. Returns an empty string or the failure.
QString LhasaMismatch(const QString& archive, const QStringList& names, const QList<QByteArray>& contents);

}  // namespace archive_test
