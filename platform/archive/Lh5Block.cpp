#include "platform/archive/Lh5Block.h"

#include <array>
#include <bit>
#include <stdexcept>
#include <vector>

#include "platform/archive/HuffmanCode.h"

namespace platform::lha {
namespace {

constexpr unsigned kNC = 256 + kLh5MaxMatch - kLh5MinMatch + 1;  // 510 literal/length symbols
constexpr unsigned kNP = kLh5WindowBits + 1;                     // 14 position symbols
constexpr unsigned kNT = 16 + 3;                                 // 19 code-length symbols
constexpr unsigned kCBits = 9, kPBits = 4, kTBits = 5;
constexpr unsigned kMaxCodeLength = 16;

struct Tree {
  std::vector<std::uint8_t> len;
  std::vector<std::uint16_t> code;
  unsigned used = 0;    // symbols with a code
  unsigned single = 0;  // the first used symbol

  void Put(BitWriter& out, unsigned sym) const { out.Put(len[sym], code[sym]); }
};

Tree MakeTree(std::span<const std::uint32_t> freq, bool pairLoneSymbol) {
  Tree t;
  for (unsigned i = 0; i < freq.size(); ++i) {
    if (freq[i]) {
      if (t.used == 0) t.single = i;
      ++t.used;
    }
  }
  t.len = HuffmanLengths(freq, kMaxCodeLength);
  if (t.used == 1 && pairLoneSymbol) {
    // A lone symbol gets a one-bit code beside an unused partner. The
    // zero-length form (count 0, then the symbol) is used for positions only:
    // for the literal/length tree neither libarchive 3.6 nor lhasa 0.3 reads
    // it back as written (a block of 300 'k' between two others: "Bad lzh
    // data", "CRC error"). For positions it works, so a block of runs spends
    // no bits on them.
    t.len[t.single] = 1;
    t.len[t.single == 0 ? 1 : 0] = 1;
    t.used = 2;
  }
  t.code = CanonicalCodes(t.len);
  return t;
}

// Number of entries up to the last nonzero length.
unsigned TrimmedCount(std::span<const std::uint8_t> len) {
  unsigned n = static_cast<unsigned>(len.size());
  while (n > 0 && len[n - 1] == 0) --n;
  return n;
}

// Lengths of the code-length tree and the position tree: a count, then each
// length in 3 bits, or for 7 and more as (length - 3) one bits ended by a zero.
// With `skipAfter` = 3, two bits after the third entry tell how many of the
// next three lengths are zero and left out.
void WriteShortLengths(BitWriter& out, const Tree& t, unsigned countBits, int skipAfter) {
  const unsigned n = TrimmedCount(t.len);
  out.Put(countBits, n);
  for (unsigned i = 0; i < n;) {
    const unsigned k = t.len[i++];
    if (k <= 6)
      out.Put(3, k);
    else
      out.Put(k - 3, (1u << (k - 3)) - 2);
    if (static_cast<int>(i) == skipAfter) {
      unsigned j = i;
      while (j < 6 && t.len[j] == 0) ++j;
      out.Put(2, j - i);
      i = j;
    }
  }
}

// A position tree of one symbol, or none (a block without matches), is sent
// as a zero count and the symbol; its code takes no bits.
void WriteSingle(BitWriter& out, unsigned countBits, unsigned symbol) {
  out.Put(countBits, 0);
  out.Put(countBits, symbol);
}

// Walks the literal/length lengths as the code-length alphabet sends them:
// 0 = one zero, 1 + 4 bits = 3..18 zeros, 2 + 9 bits = 20..531 zeros,
// k + 2 = length k. A run of 19 zeros is sent as "0" then "1 + 15".
template <typename Emit>
void WalkLiteralLengths(std::span<const std::uint8_t> len, unsigned n, Emit&& emit) {
  for (unsigned i = 0; i < n;) {
    const unsigned k = len[i++];
    if (k != 0) {
      emit(k + 2, 0, 0);
      continue;
    }
    unsigned run = 1;
    while (i < n && len[i] == 0) {
      ++i;
      ++run;
    }
    if (run <= 2) {
      for (unsigned r = 0; r < run; ++r) emit(0, 0, 0);
    } else if (run <= 18) {
      emit(1, 4, run - 3);
    } else if (run == 19) {
      emit(0, 0, 0);
      emit(1, 4, 15);
    } else {
      emit(2, kCBits, run - 20);
    }
  }
}

void WriteLiteralTree(BitWriter& out, const Tree& c) {
  const unsigned n = TrimmedCount(c.len);
  std::array<std::uint32_t, kNT> tFreq{};
  WalkLiteralLengths(c.len, n, [&](unsigned sym, unsigned, unsigned) { ++tFreq[sym]; });
  const Tree t = MakeTree(tFreq, true);
  WriteShortLengths(out, t, kTBits, 3);

  out.Put(kCBits, n);
  WalkLiteralLengths(c.len, n, [&](unsigned sym, unsigned extraBits, unsigned extra) {
    t.Put(out, sym);
    out.Put(extraBits, extra);
  });
}

}  // namespace

void WriteLh5Block(std::span<const std::uint32_t> tokens, BitWriter& out) {
  if (tokens.empty() || tokens.size() > kLh5MaxBlockTokens)
    throw std::invalid_argument("lh5 block needs 1..65535 tokens");

  std::array<std::uint32_t, kNC> cFreq{};
  std::array<std::uint32_t, kNP> pFreq{};
  for (std::uint32_t tok : tokens) {
    const unsigned sym = tok & 0xFFFF;
    ++cFreq[sym];
    if (sym >= 256) ++pFreq[std::bit_width(tok >> 16)];
  }
  const Tree c = MakeTree(cFreq, true);
  const Tree p = MakeTree(pFreq, false);

  out.Put(16, static_cast<std::uint32_t>(tokens.size()));
  WriteLiteralTree(out, c);
  if (p.used < 2)
    WriteSingle(out, kPBits, p.single);
  else
    WriteShortLengths(out, p, kPBits, -1);

  for (std::uint32_t tok : tokens) {
    const unsigned sym = tok & 0xFFFF;
    c.Put(out, sym);
    if (sym >= 256) {
      // Position: its bit length as a code, then the bits below the top one.
      const unsigned pos = tok >> 16;
      const unsigned bits = static_cast<unsigned>(std::bit_width(pos));
      p.Put(out, bits);
      if (bits > 1) out.Put(bits - 1, pos & ((1u << (bits - 1)) - 1));
    }
  }
}

}  // namespace platform::lha
