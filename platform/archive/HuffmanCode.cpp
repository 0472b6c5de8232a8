#include "platform/archive/HuffmanCode.h"

#include <algorithm>
#include <numeric>

namespace platform::lha {
namespace {

// Optimal (unlimited) code lengths of leaves sorted by ascending weight, in
// place: weights become lengths. The two-queue method on a sorted list, after
// Moffat and Katajainen, "In-place calculation of minimum-redundancy codes".
void MinimumRedundancyLengths(std::vector<std::uint32_t>& a) {
  const std::size_t n = a.size();  // at least two
  // Phase 1: build the tree; a[i] becomes the parent index of internal node i.
  std::size_t root = 0, leaf = 0;
  for (std::size_t next = 0; next < n - 1; ++next) {
    // First child.
    if (leaf >= n || (root < next && a[root] < a[leaf])) {
      a[next] = a[root];
      a[root++] = static_cast<std::uint32_t>(next);
    } else {
      a[next] = a[leaf++];
    }
    // Second child.
    if (leaf >= n || (root < next && a[root] < a[leaf])) {
      a[next] += a[root];
      a[root++] = static_cast<std::uint32_t>(next);
    } else {
      a[next] += a[leaf++];
    }
  }
  // Phase 2: depths of internal nodes.
  a[n - 2] = 0;
  for (std::size_t i = n - 2; i-- > 0;) a[i] = a[a[i]] + 1;
  // Phase 3: depths of leaves.
  std::size_t avail = 1, used = 0, depth = 0;
  std::size_t next = n;          // leaves are written from the right
  std::size_t internal = n - 1;  // internal nodes left to visit: [0, internal)
  while (avail > 0) {
    while (internal > 0 && a[internal - 1] == depth) {
      ++used;
      --internal;
    }
    while (avail > used) {
      a[--next] = static_cast<std::uint32_t>(depth);
      --avail;
    }
    avail = 2 * used;
    ++depth;
    used = 0;
  }
}

}  // namespace

std::vector<std::uint8_t> HuffmanLengths(std::span<const std::uint32_t> freq, unsigned maxLength) {
  std::vector<std::uint8_t> lengths(freq.size(), 0);
  std::vector<std::uint32_t> symbols;
  for (std::size_t i = 0; i < freq.size(); ++i)
    if (freq[i] != 0) symbols.push_back(static_cast<std::uint32_t>(i));
  if (symbols.size() < 2) return lengths;

  std::stable_sort(symbols.begin(), symbols.end(),
                   [&](std::uint32_t x, std::uint32_t y) { return freq[x] < freq[y]; });
  std::vector<std::uint32_t> work(symbols.size());
  for (std::size_t i = 0; i < symbols.size(); ++i) work[i] = freq[symbols[i]];
  MinimumRedundancyLengths(work);  // work[i]: length of symbols[i], non-increasing

  // Count leaves per length; fold lengths above the limit down to it, then
  // restore the Kraft sum by lengthening a shorter code for each excess leaf.
  std::vector<std::uint32_t> count(std::max<std::uint32_t>(maxLength, work.front()) + 1, 0);
  for (std::uint32_t len : work) ++count[len];
  if (work.front() > maxLength) {
    for (std::size_t len = maxLength + 1; len < count.size(); ++len) {
      count[maxLength] += count[len];
      count[len] = 0;
    }
    std::uint64_t kraft = 0;  // in units of 2^-maxLength
    for (unsigned len = 1; len <= maxLength; ++len)
      kraft += static_cast<std::uint64_t>(count[len]) << (maxLength - len);
    const std::uint64_t full = std::uint64_t{1} << maxLength;
    while (kraft > full) {
      // Take a leaf from the deepest level and hang it, with a sibling leaf
      // from a shorter level, one level below that sibling.
      --count[maxLength];
      for (unsigned len = maxLength - 1; len > 0; --len) {
        if (count[len] != 0) {
          --count[len];
          count[len + 1] += 2;
          break;
        }
      }
      --kraft;
    }
  }
  // Longest codes to the rarest symbols.
  std::size_t k = 0;
  for (unsigned len = static_cast<unsigned>(count.size()) - 1; len >= 1; --len)
    for (std::uint32_t c = 0; c < count[len]; ++c) lengths[symbols[k++]] = static_cast<std::uint8_t>(len);
  return lengths;
}

std::vector<std::uint16_t> CanonicalCodes(std::span<const std::uint8_t> lengths) {
  unsigned maxLen = 0;
  for (auto l : lengths) maxLen = std::max<unsigned>(maxLen, l);
  std::vector<std::uint32_t> count(maxLen + 2, 0), next(maxLen + 2, 0);
  for (auto l : lengths)
    if (l) ++count[l];
  std::uint32_t code = 0;
  for (unsigned len = 1; len <= maxLen; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  std::vector<std::uint16_t> codes(lengths.size(), 0);
  for (std::size_t i = 0; i < lengths.size(); ++i)
    if (lengths[i]) codes[i] = static_cast<std::uint16_t>(next[lengths[i]]++);
  return codes;
}

}  // namespace platform::lha
