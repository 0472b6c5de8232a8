#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace platform::lha {

// Code lengths for the given symbol frequencies, none longer than `maxLength`.
// Unused symbols get length 0. With fewer than two used symbols every length
// is 0: the caller writes such a table in its one-symbol form.
std::vector<std::uint8_t> HuffmanLengths(std::span<const std::uint32_t> freq, unsigned maxLength);

// Canonical codes for the lengths: shorter codes first, equal lengths in
// symbol order, each code read most significant bit first.
std::vector<std::uint16_t> CanonicalCodes(std::span<const std::uint8_t> lengths);

}  // namespace platform::lha
