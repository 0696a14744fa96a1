/*
 * Turns wavelet bands of integers into bits and back, in two stream versions. decodeBand reads
 * version 1 from one sequential reader, adapting its Rice parameter after each value. For version
 * 2 a band is quantised, the coarse one replaced by residuals, and gatherStats, chooseTable and
 * encodeBandLanes then run over the same values, since a table fits only the band its statistics
 * came from. gatherStats and encodeBandLanes share walkGroups, so costs and codes see identical
 * groups and contexts. decodeBandLanes only sizes the context bytes and picks a kernel; the coarse
 * band it yields still needs unpredictCoarse.
 */
#include "codec/BandCoder.h"

#include "codec/BandLanes.h"
#include "codec/Wavelet.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qbhd {
namespace {

constexpr uint32_t kRunEnter = 6;  // below this magnitude estimate zeros are coded as runs
// In units of a sixteenth, so decoding starts from a mean of 4; riceK(64) takes bitLength(2),
// giving k = 2.
constexpr uint32_t kStartMean = 64;
constexpr uint32_t kStartRun = 16;

inline int bitLength(uint32_t v) { return v ? 32 - __builtin_clz(v) : 0; }
// The estimates hold 16 times the running mean (magnitudes) and 4 times it (runs).
inline int riceK(uint32_t a) {
  const int k = bitLength(a >> 5);
  return k > 30 ? 30 : k;
}
inline int runK(uint32_t r) {
  const int k = bitLength(r >> 3);
  return k > 30 ? 30 : k;
}
// Interleaves signs so that small magnitudes get small codes: 0, -1, 1, -2 become 0, 1, 2, 3. The
// shift is done unsigned because a signed one could overflow.
inline uint32_t zigzag(int32_t v) { return (uint32_t(v) << 1) ^ uint32_t(v >> 31); }
inline int32_t unzigzag(uint32_t u) { return int32_t(u >> 1) ^ -int32_t(u & 1); }

// False on a malformed prefix.
inline bool getRice(BitReader& r, int k, uint32_t& u) {
  // One refill leaves at least 56 bits, enough for the longest ordinary code: 24 prefix bits and k
  // of at most 30.
  r.refill();
  const uint32_t top = r.peek32();
  const int q = top ? __builtin_clz(top) : 32;
  if (q < kEscape) {
    r.skip(q + 1);
    u = (uint32_t(q) << k) | r.get(k);
    return true;
  }
  if (q > kEscape) return false;
  // An escape takes 25 prefix bits and 32 raw ones, 57 in all, which can exceed a single refill;
  // hence the second one before the read.
  r.skip(kEscape + 1);
  r.refill();
  u = r.get(32);
  return true;
}

inline void adapt(uint32_t& a, uint32_t u) {
  // The cap holds the state near 2^28, so neither this sum nor the one in contextK can overflow 32
  // bits. With a = 64 and u = 20 the state becomes 64 + 20 - 4 = 80.
  const uint32_t c = u > (1u << 24) ? (1u << 24) : u;
  a += c - (a >> 4);
}

// Rice parameter of a detail band's value from the running mean and its coded neighbours.
inline int contextK(uint32_t a, uint32_t left, uint32_t above, uint32_t aboveRight) {
  auto bound = [](uint32_t v) { return v > (1u << 20) ? (1u << 20) : v; };
  // The neighbour weights add up to 16, matching the 16-fold mean in a, so the shift by 6 leaves
  // half the blended mean. With a = 64 and all three neighbours 4, the sum is 128, shifted to 2,
  // and k = 2.
  const int k = bitLength((a + 4 * bound(left) + 8 * bound(above) + 4 * bound(aboveRight)) >> 6);
  return k > 30 ? 30 : k;
}

// The neighbours of (x, y) among values already coded; `prev` and `cur` are the rows above and
// at y (prev unused on the first row).
inline int neighbourK(uint32_t a, const uint32_t* prev, const uint32_t* cur, int x, int y, int w) {
  // Missing neighbours borrow from those that exist: the first column uses the value above, the
  // first row its left value, the last column the value above. The very first value sees only
  // zeros, so k = 1 from the starting mean.
  const uint32_t left = x ? cur[x - 1] : (y ? prev[0] : 0);
  const uint32_t above = y ? prev[x] : left;
  const uint32_t aboveRight = (y && x + 1 < w) ? prev[x + 1] : above;
  return contextK(a, left, above, aboveRight);
}

inline int32_t predictor(const int32_t* v, size_t i, int x, int width) {
  if (x > 0) return v[i - 1];
  return i >= size_t(width) ? v[i - size_t(width)] : 0;
}

// ---- Version 2 ----

constexpr uint32_t kMaxCoded = (1u << kRawBits) - 1;

// Capped at 14 because 15 is kFirstRowContext; a larger result would mix with the first row's
// statistics.
inline int groupContext(uint32_t sum) { return std::min(bitLength(sum), 14); }

// The code is q zeros, a one, then the low k bits: u = 13 with k = 2 gives q = 3 and the six bits
// 000101. From q = kEscape on, the raw value follows instead, so u must not exceed kMaxCoded.
inline void putRice2(BitWriter& w, uint32_t u, int k) {
  const uint32_t q = u >> k;
  if (q < uint32_t(kEscape)) {
    const int n = int(q) + 1 + k;
    if (n <= 32) {
      // A single put supplies the leading zeros through its width n, but takes 32 bits at most;
      // longer codes are split below.
      w.put((1u << k) | (u & ((1u << k) - 1)), n);
    } else {
      w.put(1, int(q) + 1);
      w.put(u, k);
    }
  } else {
    w.put(1, kEscape + 1);
    w.put(u, kRawBits);
  }
}

}  // namespace

bool decodeBand(const BandView& band, bool predict, BitReader& stream,
                std::vector<uint32_t>& scratch) {
  const int w = band.width, h = band.height;
  const size_t n = size_t(w) * size_t(h);
  if (n == 0) return true;
  // A local copy, so that the stores below cannot be taken for changes to the reader.
  BitReader in = stream;
  // The coarse band is decoded whole into scratch, for the prediction from its neighbours; a
  // detail band straight into the band, keeping its coded values of this row and the row above.
  uint32_t* u;
  // Not read when predict is set, as riceK then chooses k without neighbours.
  uint32_t* prev;
  if (predict) {
    scratch.resize(n);
    u = scratch.data();
    prev = u;
  } else {
    scratch.resize(2 * size_t(w));
    prev = scratch.data();
    u = prev + w;
  }
  int32_t* row = band.data;
  int x = 0, y = 0;
  auto nextRow = [&] {
    x = 0;
    ++y;
    if (predict) {
      prev = u;
      u += w;
    } else {
      std::swap(prev, u);
      row += band.stride;
    }
  };
  uint32_t a = kStartMean, r = kStartRun;
  size_t i = 0;
  while (i < n) {
    uint32_t value;
    int k;
    if (a < kRunEnter) {
      uint32_t run;
      if (!getRice(in, runK(r), run) || run > n - i) return false;
      adapt(r, run);
      i += run;
      for (uint32_t left = run; left > 0;) {
        const uint32_t span = std::min(left, uint32_t(w - x));
        std::fill_n(u + x, span, 0u);
        if (!predict) std::fill_n(row + x, span, 0);
        left -= span;
        x += int(span);
        if (x == w) nextRow();
      }
      if (i == n) break;
      if (!getRice(in, riceK(a), value) || value == 0xFFFFFFFFu) return false;
      ++value;
    } else {
      k = predict ? riceK(a) : neighbourK(a, prev, u, x, y, w);
      if (!getRice(in, k, value)) return false;
    }
    adapt(a, value);
    // Keeps the zigzag form, because neighbourK works on coded magnitudes and not on signed
    // values.
    u[x] = value;
    if (!predict) row[x] = unzigzag(value);
    if (++x == w) nextRow();
    ++i;
  }
  // The caller's reader moves only once all values are decoded; an earlier false return leaves it
  // where it was.
  stream = in;
  // Zero bits past the end fail as a prefix, but the last code's low bits may still have come from
  // there, which only this test notices.
  if (in.overrun()) return false;
  if (!predict) return true;
  u = scratch.data();
  auto* v = reinterpret_cast<int32_t*>(u);
  for (int yy = 0; yy < h; ++yy)
    for (int xx = 0; xx < w; ++xx) {
      const size_t j = size_t(yy) * size_t(w) + size_t(xx);
      // Works in place: u[j] is read before v[j] replaces it, and the predictor looks only at
      // finished values. Residuals 5, -2, 1 in the first row become 5, 3, 4. The unsigned sum
      // wraps where a corrupt stream would overflow a signed one.
      v[j] = int32_t(uint32_t(unzigzag(u[j])) + uint32_t(predictor(v, j, xx, w)));
    }
  for (int yy = 0; yy < h; ++yy) {
    int32_t* dst = band.data + size_t(yy) * size_t(band.stride);
    const int32_t* src = v + size_t(yy) * size_t(w);
    std::copy_n(src, w, dst);
  }
  return true;
}

}  // namespace qbhd

namespace qbhd {

void quantiseBand(const BandView& band, int q) {
  if (q == 1) return;
  // Dead-zone quantisation by multiplying with a reciprocal: exact for magnitudes below 2^24.
  const uint64_t recip = ((uint64_t(1) << 32) + uint64_t(q) - 1) / uint64_t(q);
  for (int y = 0; y < band.height; ++y) {
    int32_t* row = band.data + size_t(y) * size_t(band.stride);
    for (int x = 0; x < band.width; ++x) {
      const int32_t c = row[x];
      // The reciprocal is rounded up so that exact multiples survive: for q = 3 a magnitude of 3
      // gives 1, where a rounded-down one would give 0. Working on the magnitude truncates towards
      // zero, so -7 becomes -2.
      const int32_t m = int32_t((uint64_t(uint32_t(c < 0 ? -c : c)) * recip) >> 32);
      row[x] = c < 0 ? -m : m;
    }
  }
}

void predictCoarse(const BandView& band) {
  // From the end, so that every predictor is still the value itself.
  for (int y = band.height; y-- > 0;) {
    int32_t* row = band.data + size_t(y) * size_t(band.stride);
    for (int x = band.width; x-- > 1;) row[x] -= row[x - 1];
    if (y > 0) row[0] -= row[-band.stride];
  }
}

void unpredictCoarse(const BandView& band) {
  // Wrapping sums: damaged residuals must not overflow; dequantisation bounds the results.
  for (int y = 0; y < band.height; ++y) {
    int32_t* row = band.data + size_t(y) * size_t(band.stride);
    if (y > 0) row[0] = int32_t(uint32_t(row[0]) + uint32_t(row[-band.stride]));
    for (int x = 1; x < band.width; ++x) row[x] = int32_t(uint32_t(row[x]) + uint32_t(row[x - 1]));
  }
}

// Plain sums, so statistics gathered separately can be merged in any order before chooseTable.
void ContextStats::add(const ContextStats& o) {
  for (int i = 0; i < 16; ++i) small[i] += o.small[i];
  for (int i = 0; i < 33; ++i) {
    count[i] += o.count[i];
    sum[i] += o.sum[i];
  }
  groups += o.groups;
  zeroGroups += o.zeroGroups;
  zeroGroupValues += o.zeroGroupValues;
}

namespace {

// The coded values of a band row (zigzag, bounded) and each group's context for the next row.
template <typename Fn>
void walkGroups(const BandView& band, std::vector<uint32_t>& scratch, Fn&& fn) {
  const int w = band.width;
  const int groups = (w + kGroup - 1) / kGroup;
  scratch.resize(size_t(groups));
  uint32_t* contexts = scratch.data();
  for (int y = 0; y < band.height; ++y) {
    const int32_t* row = band.data + size_t(y) * size_t(band.stride);
    for (int g = 0; g < groups; ++g) {
      // The last group of a row may be short: width 10 makes groups of 4, 4 and 2.
      const int n = std::min(kGroup, w - kGroup * g);
      uint32_t u[kGroup];
      uint32_t sum = 0;
      for (int i = 0; i < n; ++i) {
        u[i] = std::min(zigzag(row[kGroup * g + i]), kMaxCoded);
        sum += u[i];
      }
      // At this point contexts[g] still holds the group above; it is overwritten only after fn has
      // run.
      const int context = y == 0 ? kFirstRowContext : int(contexts[g]);
      fn(g, context, u, n, sum);
      contexts[g] = uint32_t(groupContext(sum));
    }
  }
}

}  // namespace

// Adds to stats without clearing them, so several bands can share one set.
void gatherStats(const BandView& band, BandStats& stats, std::vector<uint32_t>& scratch) {
  walkGroups(band, scratch, [&](int, int context, const uint32_t* u, int n, uint32_t sum) {
    ContextStats& s = stats[size_t(context)];
    ++s.groups;
    if (sum == 0) {
      ++s.zeroGroups;
      s.zeroGroupValues += uint64_t(n);
    }
    for (int i = 0; i < n; ++i) {
      if (u[i] < 16) {
        ++s.small[u[i]];
      } else {
        const int b = bitLength(u[i]);
        ++s.count[b];
        s.sum[b] += u[i];
      }
    }
  });
}

CodeTable chooseTable(const BandStats& stats) {
  CodeTable table{};
  for (int c = 0; c < kContexts; ++c) {
    const ContextStats& s = stats[size_t(c)];
    uint64_t best = UINT64_MAX;
    for (int k = 0; k <= kMaxRiceK; ++k) {
      auto codeBits = [k](uint64_t u) -> uint64_t {
        return (u >> k) < uint64_t(kEscape) ? (u >> k) + 1 + uint64_t(k)
                                             : uint64_t(kEscape + 1 + kRawBits);
      };
      uint64_t bits = 0;
      for (uint32_t u = 0; u < 16; ++u) bits += s.small[u] * codeBits(u);
      // Values under 16 were counted exactly, so bit lengths start at 5. If the smallest value of
      // a length already escapes, all of them do: at k = 0 length 6 starts at 32, beyond the limit
      // of 24.
      for (int b = 5; b <= 32; ++b) {
        if (!s.count[b]) continue;
        // Values of one bit length: the sum gives their quotients closely enough.
        bits += (uint64_t(1) << (b - 1) >> k) >= uint64_t(kEscape)
                    ? s.count[b] * uint64_t(kEscape + 1 + kRawBits)
                    : (s.sum[b] >> k) + s.count[b] * (1 + uint64_t(k));
      }
      // Flagging costs one bit per group and saves 1 + k bits for each value in an all-zero group.
      // At k = 0, ten groups with six full zero ones change the cost by 10 - 24 = -14 bits. The
      // subtraction cannot go below zero, since bits already includes those zeros.
      const uint64_t grouped = bits + s.groups - s.zeroGroupValues * (1 + uint64_t(k));
      // Strict comparisons keep the smaller k, and no flag, on a tie; a context without values
      // ends up with k = 0.
      if (bits < best) {
        best = bits;
        table[size_t(c)] = uint8_t(k);
      }
      if (grouped < best) {
        best = grouped;
        table[size_t(c)] = uint8_t(k) | kTableZeroGroups;
      }
    }
  }
  return table;
}

// Never calls finish() on the lanes, so up to 31 bits of each stay pending in its writer until the
// caller does.
void encodeBandLanes(const BandView& band, const CodeTable& table, BitWriter* lanes, int laneCount,
                     std::vector<uint32_t>& scratch) {
  walkGroups(band, scratch, [&](int g, int context, const uint32_t* u, int n, uint32_t sum) {
    BitWriter& lane = lanes[g % laneCount];
    const uint8_t e = table[size_t(context)];
    if (e & kTableZeroGroups) {
      // The flag goes into the group's own lane, ahead of its values, and a zero flag stands for
      // the whole group.
      lane.put(sum ? 1 : 0, 1);
      if (!sum) return;
    }
    for (int i = 0; i < n; ++i) putRice2(lane, u[i], e & kTableK);
  });
}

bool decodeBandLanes(const BandView& band, const CodeTable& table, LaneReader* lanes,
                     int laneCount, std::vector<uint32_t>& scratch) {
  if (band.width <= 0 || band.height <= 0) return true;
  // One context byte per group of a row.
  scratch.resize(size_t((band.width + kGroup - 1) / kGroup + 3) / 4);
  // The word vector is reused as bytes, its size rounded up: width 50 has 13 groups and gets 4
  // words.
  auto* contexts = reinterpret_cast<uint8_t*>(scratch.data());
  // Both tests matter: activeSimd() follows the chosen form, while avx2LanesSupported() also asks
  // for the BMI2, LZCNT and MOVBE instructions that kernel is built with.
  const LaneDecoders& forms = activeSimd() == Simd::Avx2 && avx2LanesSupported()
                                  ? avx2LaneDecoders()
                                  : portableLaneDecoders();
  // The lane count is fixed in each kernel, so any other count is refused before a bit is read.
  switch (laneCount) {
    case 1: return forms.lanes1(band, table, lanes, contexts);
    case 2: return forms.lanes2(band, table, lanes, contexts);
    case 4: return forms.lanes4(band, table, lanes, contexts);
    case 8: return forms.lanes8(band, table, lanes, contexts);
    default: return false;
  }
}

}  // namespace qbhd
