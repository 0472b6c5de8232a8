#include "platform/archive/LhaHeader.h"

#include <stdexcept>

#include "platform/archive/Crc16.h"

namespace platform::lha {
namespace {

enum ExtensionType : std::uint8_t {
  kExtHeaderCrc = 0x00,
  kExtFileName = 0x01,
  kExtDirectory = 0x02,
  kExtUnixMode = 0x50,
};

void Put16(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
  v[at] = static_cast<std::uint8_t>(x);
  v[at + 1] = static_cast<std::uint8_t>(x >> 8);
}
void Put32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
  Put16(v, at, x & 0xFFFF);
  Put16(v, at + 2, x >> 16);
}
std::uint32_t Get16(std::span<const std::uint8_t> b, std::size_t at) {
  return b[at] | (b[at + 1] << 8);
}
std::uint32_t Get32(std::span<const std::uint8_t> b, std::size_t at) {
  return Get16(b, at) | (Get16(b, at + 2) << 16);
}

// Appends one extension: type, data, and a zero "next size" that the
// following extension fills in. `sizeAt` is where this one's size goes.
void AppendExtension(std::vector<std::uint8_t>& h, std::size_t& sizeAt, std::uint8_t type,
                     const std::string& data) {
  const std::size_t size = 1 + data.size() + 2;
  if (size > 0xFFFF) throw std::length_error("LHA extension header too long");
  Put16(h, sizeAt, static_cast<std::uint32_t>(size));
  h.push_back(type);
  h.insert(h.end(), data.begin(), data.end());
  sizeAt = h.size();
  h.push_back(0);
  h.push_back(0);
}

}  // namespace

std::vector<std::uint8_t> BuildLevel2Header(const MemberHeader& m) {
  if (m.method.size() != 5) throw std::invalid_argument("LHA method must be five characters");
  constexpr std::size_t kBaseSize = 26;
  std::vector<std::uint8_t> h(kBaseSize, 0);
  for (int i = 0; i < 5; ++i) h[2 + i] = static_cast<std::uint8_t>(m.method[i]);
  Put32(h, 7, m.compressedSize);
  Put32(h, 11, m.originalSize);
  Put32(h, 15, m.mtime);
  h[19] = 0x20;  // reserved; the archive bit of the MS-DOS attribute by custom
  h[20] = 2;     // header level
  Put16(h, 21, m.crc);
  h[23] = m.osId;

  std::size_t sizeAt = 24;
  AppendExtension(h, sizeAt, kExtHeaderCrc, std::string(2, '\0'));
  const std::size_t crcAt = kBaseSize + 1;
  AppendExtension(h, sizeAt, kExtFileName, m.name);
  if (!m.directory.empty()) {
    // "a/b" is stored as "a\xFFb\xFF".
    std::string dir = m.directory;
    for (char& c : dir)
      if (c == '/') c = '\xFF';
    if (dir.back() != '\xFF') dir.push_back('\xFF');
    AppendExtension(h, sizeAt, kExtDirectory, dir);
  }
  if (m.unixMode != 0) {
    std::string mode(2, '\0');
    mode[0] = static_cast<char>(m.unixMode & 0xFF);
    mode[1] = static_cast<char>(m.unixMode >> 8);
    AppendExtension(h, sizeAt, kExtUnixMode, mode);
  }
  // A header whose size has a zero low byte would read as the end of the
  // archive, so such a header gets one byte of padding.
  if ((h.size() & 0xFF) == 0) h.push_back(0);
  if (h.size() > 0xFFFF) throw std::length_error("LHA header too long");
  Put16(h, 0, static_cast<std::uint32_t>(h.size()));
  Put16(h, crcAt, Crc16(h.data(), h.size()));
  return h;
}

std::optional<HeaderStart> ParseHeaderStart(std::span<const std::uint8_t> b) {
  if (b.size() < 24) return std::nullopt;
  if (b[2] != '-' || b[3] != 'l' || b[6] != '-') return std::nullopt;
  HeaderStart s;
  s.method.assign(reinterpret_cast<const char*>(b.data() + 2), 5);
  s.compressedSize = Get32(b, 7);
  s.originalSize = Get32(b, 11);
  s.level = b[20];
  switch (s.level) {
    case 0:
    case 1: {
      const std::size_t nameLength = b[21];
      if (b.size() < 22 + nameLength + 2) return std::nullopt;
      s.crc = static_cast<std::uint16_t>(Get16(b, 22 + nameLength));
      break;
    }
    case 2:
    case 3:
      s.crc = static_cast<std::uint16_t>(Get16(b, 21));
      break;
    default:
      return std::nullopt;
  }
  return s;
}

}  // namespace platform::lha
