#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::lha {

// CRC-16 as LHA and ARC use it: polynomial 0x8005 in reflected form (0xA001),
// initial value 0, no final xor. "123456789" gives 0xBB3D.
// Feed data in chunks by passing the previous result as `crc`.
std::uint16_t Crc16(const void* data, std::size_t size, std::uint16_t crc = 0);

}  // namespace platform::lha
