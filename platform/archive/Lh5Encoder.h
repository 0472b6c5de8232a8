#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/archive/BitWriter.h"

namespace platform::lha {

// Streaming -lh5- coder: LZSS over an 8 KiB window (hash chains, one step of
// lazy matching) and static Huffman blocks. Input may come in chunks of any
// size; the coded bytes do not depend on how it was cut. Up to 4 GiB - 2 of
// input per coder (positions are kept in 32 bits, as the LHA size fields are).
class Lh5Encoder {
 public:
  Lh5Encoder();

  void Write(const std::uint8_t* data, std::size_t size);
  // Codes what is left and pads the last byte. Write must not follow.
  void Finish();

  // Coded bytes produced so far that the caller has not taken yet.
  std::vector<std::uint8_t>& Output() { return out_; }
  std::uint64_t InputSize() const { return inputSize_; }

 private:
  void Compress(bool finishing);
  void Slide();
  void Insert(std::uint32_t index);
  unsigned LongestMatch(std::uint32_t index, unsigned prevLength, unsigned& distance) const;
  void Emit(std::uint32_t token);
  void FlushBlock();

  std::vector<std::uint8_t> buf_;    // window history followed by lookahead
  std::vector<std::uint32_t> head_;  // hash -> newest absolute position + 1 (0 = none)
  std::vector<std::uint32_t> prev_;  // position -> previous position + 1 with the same hash
  std::vector<std::uint32_t> tokens_;
  std::vector<std::uint8_t> out_;
  BitWriter bits_;

  std::uint64_t base_ = 0;  // absolute position of buf_[0]
  std::uint32_t pos_ = 0;   // next index of buf_ to code
  std::uint32_t end_ = 0;   // bytes held in buf_
  std::uint64_t inputSize_ = 0;
  // A match or literal found at pos_ - 1 and held back to see whether pos_
  // starts a longer one.
  bool pending_ = false;
  unsigned pendingLength_ = 0;
  unsigned pendingDistance_ = 0;
  bool finished_ = false;
};

// The whole of `data` coded at once.
std::vector<std::uint8_t> EncodeLh5(std::span<const std::uint8_t> data);

}  // namespace platform::lha
