#pragma once

#include <cstdint>
#include <vector>

namespace platform::lha {

// Packs codes most significant bit first, as the LHA coders read them.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  // Appends the low `count` bits of `value` (count <= 32).
  void Put(unsigned count, std::uint32_t value) {
    if (count == 0) return;
    acc_ = (acc_ << count) | (value & ((std::uint64_t{1} << count) - 1));
    bits_ += count;
    while (bits_ >= 8) {
      bits_ -= 8;
      out_.push_back(static_cast<std::uint8_t>(acc_ >> bits_));
    }
    acc_ &= (std::uint64_t{1} << bits_) - 1;
  }

  // Pads the last byte with zero bits.
  void Flush() {
    if (bits_ > 0) Put(8 - bits_, 0);
  }

  unsigned PendingBits() const { return bits_; }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t acc_ = 0;
  unsigned bits_ = 0;
};

}  // namespace platform::lha
