#pragma once

#include <cstdint>
#include <span>

#include "platform/archive/BitWriter.h"

namespace platform::lha {

// Parameters of the -lh5- coding.
inline constexpr unsigned kLh5WindowBits = 13;
inline constexpr unsigned kLh5Window = 1u << kLh5WindowBits;  // 8 KiB
inline constexpr unsigned kLh5MinMatch = 3;
inline constexpr unsigned kLh5MaxMatch = 256;
inline constexpr unsigned kLh5MaxBlockTokens = 0xFFFF;  // the block header counts them in 16 bits

// A token is a literal byte or a match; a match carries its length symbol
// (256 + length - 3) in the low 16 bits and distance - 1 in the high 16 bits.
constexpr std::uint32_t Lh5Literal(std::uint8_t byte) { return byte; }
constexpr std::uint32_t Lh5Match(unsigned length, unsigned distance) {
  return (256 + length - kLh5MinMatch) | ((distance - 1) << 16);
}

// Appends one static-Huffman block holding `tokens` (1..kLh5MaxBlockTokens):
// the token count, the code-length tree, the literal/length tree, the
// position tree, then the codes.
void WriteLh5Block(std::span<const std::uint32_t> tokens, BitWriter& out);

}  // namespace platform::lha
