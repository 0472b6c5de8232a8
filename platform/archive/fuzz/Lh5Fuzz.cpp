// Fuzz entry for the -lh5- coder and the header reader: whatever the input,
// the coder's output must not depend on how the input is cut and must decode
// (by libarchive) to the input; reading a header start must not fail hard.
#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/archive/Crc16.h"
#include "platform/archive/LhaHeader.h"
#include "platform/archive/Lh5Encoder.h"

namespace {

using namespace platform::lha;

std::vector<std::uint8_t> DecodeWithLibarchive(const std::vector<std::uint8_t>& coded, const std::uint8_t* data,
                                               std::size_t size, bool& ok) {
  MemberHeader h;
  h.name = "m";
  h.compressedSize = static_cast<std::uint32_t>(coded.size());
  h.originalSize = static_cast<std::uint32_t>(size);
  h.crc = Crc16(data, size);
  std::vector<std::uint8_t> archiveBytes = BuildLevel2Header(h);
  archiveBytes.insert(archiveBytes.end(), coded.begin(), coded.end());
  archiveBytes.push_back(kEndOfArchive);

  std::vector<std::uint8_t> out;
  archive* a = archive_read_new();
  archive_read_support_format_lha(a);
  archive_entry* e = nullptr;
  ok = archive_read_open_memory(a, archiveBytes.data(), archiveBytes.size()) == ARCHIVE_OK &&
       archive_read_next_header(a, &e) == ARCHIVE_OK;
  std::uint8_t buf[16384];
  while (ok) {
    const la_ssize_t n = archive_read_data(a, buf, sizeof buf);
    if (n < 0) ok = false;
    if (n <= 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  archive_read_free(a);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)ParseHeaderStart(std::span(data, size));

  const auto whole = EncodeLh5(std::span(data, size));
  // The same input in chunks whose size comes from the first byte.
  const std::size_t chunk = size ? 1 + data[0] % 97 : 1;
  Lh5Encoder enc;
  std::vector<std::uint8_t> chunks;
  for (std::size_t at = 0; at < size; at += chunk) {
    enc.Write(data + at, std::min(chunk, size - at));
    chunks.insert(chunks.end(), enc.Output().begin(), enc.Output().end());
    enc.Output().clear();
  }
  enc.Finish();
  chunks.insert(chunks.end(), enc.Output().begin(), enc.Output().end());
  if (chunks != whole) std::abort();

  // libarchive reads no -lh5- data under 8 bytes (the writer stores such inputs).
  if (size == 0 || whole.size() < 8) return 0;
  bool ok = false;
  const auto decoded = DecodeWithLibarchive(whole, data, size, ok);
  if (!ok || decoded.size() != size || std::memcmp(decoded.data(), data, size) != 0) std::abort();
  return 0;
}
