#include "platform/archive/Lh5Encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "platform/archive/Lh5Block.h"

namespace platform::lha {
namespace {

constexpr unsigned kHashBits = 15;
constexpr std::uint32_t kBufferSize = 1u << 18;
constexpr unsigned kMaxDistance = kLh5Window;
constexpr std::uint32_t kPrevSize = 2 * kLh5Window;  // a slot outlives the window, so chains stay sound
constexpr unsigned kBlockTokens = 32768;

// Search effort, in the manner of a mid-level deflate: follow at most
// kMaxChain links, a quarter of them when the held-back match is already
// kGoodLength long; stop at kNiceLength; do not look for a better match
// after one of kMaxLazy or more.
constexpr unsigned kMaxChain = 128;
constexpr unsigned kGoodLength = 8;
constexpr unsigned kNiceLength = 128;
constexpr unsigned kMaxLazy = 16;
// A three-byte match this far back costs about as much as three literals.
constexpr unsigned kFarMinMatch = 4096;

inline std::uint32_t Hash3(const std::uint8_t* p) {
  const std::uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
  return (v * 2654435761u) >> (32 - kHashBits);
}

inline unsigned CommonLength(const std::uint8_t* a, const std::uint8_t* b, unsigned limit) {
  unsigned n = 0;
  while (n + 8 <= limit) {
    std::uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) {
      const std::uint64_t diff = x ^ y;
      if constexpr (std::endian::native == std::endian::little)
        return n + static_cast<unsigned>(std::countr_zero(diff)) / 8;
      else
        return n + static_cast<unsigned>(std::countl_zero(diff)) / 8;
    }
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

}  // namespace

Lh5Encoder::Lh5Encoder()
    : buf_(kBufferSize), head_(1u << kHashBits, 0), prev_(kPrevSize, 0), bits_(out_) {
  tokens_.reserve(kBlockTokens);
}

void Lh5Encoder::Write(const std::uint8_t* data, std::size_t size) {
  if (finished_) throw std::logic_error("Lh5Encoder::Write after Finish");
  if (inputSize_ + size > 0xFFFFFFFEull) throw std::length_error("lh5 input beyond 4 GiB");
  inputSize_ += size;
  while (size > 0) {
    if (end_ == kBufferSize) Slide();
    const std::size_t n = std::min<std::size_t>(size, kBufferSize - end_);
    std::memcpy(buf_.data() + end_, data, n);
    end_ += static_cast<std::uint32_t>(n);
    data += n;
    size -= n;
    Compress(false);
  }
}

void Lh5Encoder::Finish() {
  if (finished_) return;
  finished_ = true;
  Compress(true);
  if (pending_) {
    // Only a literal can still be held back here: a match is emitted as soon
    // as the next position has been looked at.
    Emit(Lh5Literal(buf_[pos_ - 1]));
    pending_ = false;
  }
  FlushBlock();
  bits_.Flush();
}

void Lh5Encoder::Slide() {
  // Keep one window of history (and the held-back byte) in front of pos_.
  const std::uint32_t keep = kMaxDistance + 1;
  if (pos_ <= keep) throw std::logic_error("lh5 buffer full without progress");
  const std::uint32_t shift = pos_ - keep;
  std::memmove(buf_.data(), buf_.data() + shift, end_ - shift);
  base_ += shift;
  pos_ -= shift;
  end_ -= shift;
}

inline void Lh5Encoder::Insert(std::uint32_t index) {
  const std::uint32_t h = Hash3(buf_.data() + index);
  const auto abs = static_cast<std::uint32_t>(base_ + index);
  prev_[abs % kPrevSize] = head_[h];
  head_[h] = abs + 1;
}

unsigned Lh5Encoder::LongestMatch(std::uint32_t index, unsigned prevLength, unsigned& distance) const {
  const unsigned limit = std::min<unsigned>(kLh5MaxMatch, end_ - index);
  if (limit < kLh5MinMatch) return 0;
  const std::uint8_t* cur = buf_.data() + index;
  const auto abs = static_cast<std::uint32_t>(base_ + index);
  unsigned chain = prevLength >= kGoodLength ? kMaxChain / 4 : kMaxChain;
  unsigned best = std::max(prevLength, kLh5MinMatch - 1);
  if (best >= limit) return 0;
  unsigned bestDistance = 0;

  // The newest entry is this position itself.
  std::uint32_t link = prev_[abs % kPrevSize];
  while (link != 0 && chain-- > 0) {
    const std::uint32_t cand = link - 1;
    const std::uint32_t dist = abs - cand;
    if (dist > kMaxDistance) break;
    const std::uint8_t* p = cur - dist;
    if (p[best] == cur[best] && p[0] == cur[0] && p[1] == cur[1]) {
      const unsigned len = CommonLength(p, cur, limit);
      if (len > best) {
        best = len;
        bestDistance = dist;
        if (len >= std::min(kNiceLength, limit)) break;
      }
    }
    link = prev_[cand % kPrevSize];
  }
  if (bestDistance == 0) return 0;
  if (best == kLh5MinMatch && bestDistance > kFarMinMatch) return 0;
  distance = bestDistance;
  return best;
}

void Lh5Encoder::Compress(bool finishing) {
  // Without the final flag, keep a full match length plus one of lookahead.
  const std::uint32_t stop = finishing ? end_ : (end_ > kLh5MaxMatch ? end_ - kLh5MaxMatch : 0);
  while (pos_ < stop) {
    const bool canHash = pos_ + kLh5MinMatch <= end_;
    unsigned length = 0, distance = 0;
    if (canHash) {
      Insert(pos_);
      if (!pending_ || pendingLength_ < kMaxLazy)
        length = LongestMatch(pos_, pending_ ? pendingLength_ : 0, distance);
    }
    if (pending_ && pendingLength_ >= kLh5MinMatch && length <= pendingLength_) {
      // The match at pos_ - 1 stands; hash the positions it covers.
      Emit(Lh5Match(pendingLength_, pendingDistance_));
      const std::uint32_t matchEnd = pos_ - 1 + pendingLength_;
      for (std::uint32_t i = pos_ + 1; i < matchEnd; ++i)
        if (i + kLh5MinMatch <= end_) Insert(i);
      pos_ = matchEnd;
      pending_ = false;
      continue;
    }
    if (pending_) Emit(Lh5Literal(buf_[pos_ - 1]));
    pending_ = true;
    pendingLength_ = length;
    pendingDistance_ = distance;
    ++pos_;
  }
}

void Lh5Encoder::Emit(std::uint32_t token) {
  tokens_.push_back(token);
  if (tokens_.size() == kBlockTokens) FlushBlock();
}

void Lh5Encoder::FlushBlock() {
  if (tokens_.empty()) return;
  WriteLh5Block(tokens_, bits_);
  tokens_.clear();
}

std::vector<std::uint8_t> EncodeLh5(std::span<const std::uint8_t> data) {
  Lh5Encoder enc;
  enc.Write(data.data(), data.size());
  enc.Finish();
  return std::move(enc.Output());
}

}  // namespace platform::lha
