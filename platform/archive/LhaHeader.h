#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::lha {

inline constexpr std::uint8_t kEndOfArchive = 0;  // a zero header size ends the archive
inline constexpr std::uint8_t kOsUnix = 'U';

// Fields of one member's level-2 header.
struct MemberHeader {
  std::string method = "-lh5-";  // five characters: -lh0- stored, -lh5- coded, -lhd- directory
  std::uint32_t compressedSize = 0;
  std::uint32_t originalSize = 0;
  std::uint32_t mtime = 0;  // Unix time, UTC
  std::uint16_t crc = 0;    // CRC-16 of the original data
  std::string name;         // file name bytes as stored
  std::string directory;    // '/'-separated; stored with 0xFF separators; empty: none
  std::uint16_t unixMode = 0100644;  // 0: no permission extension
  std::uint8_t osId = kOsUnix;
};

// A level-2 header: the 26-byte base, then extension headers (header CRC,
// file name, directory, Unix permissions), each sized by the one before.
// Its length depends only on name, directory and whether a mode is given, so
// a placeholder can be overwritten once sizes and CRC are known.
// Throws std::length_error when the header would pass 64 KiB, and
// std::invalid_argument for a method that is not five characters.
std::vector<std::uint8_t> BuildLevel2Header(const MemberHeader& header);

// The fields every header level keeps in a known place, read from the start
// of a header (levels 0 to 3); nullopt when the bytes are not one.
struct HeaderStart {
  std::string method;
  std::uint32_t compressedSize = 0;
  std::uint32_t originalSize = 0;
  std::uint16_t crc = 0;
  int level = 0;
};
std::optional<HeaderStart> ParseHeaderStart(std::span<const std::uint8_t> bytes);

}  // namespace platform::lha
