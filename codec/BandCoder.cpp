#include "codec/BandCoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qbhd {
namespace {

constexpr int kEscape = 24;        // a unary prefix this long announces a raw value (32 bits in
                                   // version 1, kRawBits in version 2)
constexpr uint32_t kRunEnter = 6;  // below this magnitude estimate zeros are coded as runs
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
inline uint32_t zigzag(int32_t v) { return (uint32_t(v) << 1) ^ uint32_t(v >> 31); }
inline int32_t unzigzag(uint32_t u) { return int32_t(u >> 1) ^ -int32_t(u & 1); }

// False on a malformed prefix.
inline bool getRice(BitReader& r, int k, uint32_t& u) {
  r.refill();
  const uint32_t top = r.peek32();
  const int q = top ? __builtin_clz(top) : 32;
  if (q < kEscape) {
    r.skip(q + 1);
    u = (uint32_t(q) << k) | r.get(k);
    return true;
  }
  if (q > kEscape) return false;
  r.skip(kEscape + 1);
  r.refill();
  u = r.get(32);
  return true;
}

inline void adapt(uint32_t& a, uint32_t u) {
  const uint32_t c = u > (1u << 24) ? (1u << 24) : u;
  a += c - (a >> 4);
}

// Rice parameter of a detail band's value from the running mean and its coded neighbours.
inline int contextK(uint32_t a, uint32_t left, uint32_t above, uint32_t aboveRight) {
  auto bound = [](uint32_t v) { return v > (1u << 20) ? (1u << 20) : v; };
  const int k = bitLength((a + 4 * bound(left) + 8 * bound(above) + 4 * bound(aboveRight)) >> 6);
  return k > 30 ? 30 : k;
}

// The neighbours of (x, y) among values already coded; `prev` and `cur` are the rows above and
// at y (prev unused on the first row).
inline int neighbourK(uint32_t a, const uint32_t* prev, const uint32_t* cur, int x, int y, int w) {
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

constexpr int kRawBits = 24;  // an escaped value's width
constexpr uint32_t kMaxCoded = (1u << kRawBits) - 1;

inline int groupContext(uint32_t sum) { return std::min(bitLength(sum), 14); }

inline void putRice2(BitWriter& w, uint32_t u, int k) {
  const uint32_t q = u >> k;
  if (q < uint32_t(kEscape)) {
    const int n = int(q) + 1 + k;
    if (n <= 32) {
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

// One group of n values from a lane at Rice parameter k; `z` when a flag bit says first whether
// the group holds anything but zeros. Answers the group's context sum through `sum`. A group
// is decoded from one 64-bit window of the lane as long as its codes fit in it.
template <int N>
inline bool decodeGroup(LaneReader& lane, int k, bool z, int32_t* out, int n, uint32_t& sum) {
  uint64_t pos = lane.pos;
  uint64_t w = lane.window(pos);
  int avail = 64 - int(pos & 7);  // bits of w that are the lane's
  if (z) {
    const bool any = w >> 63;
    w <<= 1;
    --avail;
    ++pos;
    if (!any) {
      for (int i = 0; i < (N ? N : n); ++i) out[i] = 0;
      sum = 0;
      lane.pos = pos;
      return true;
    }
  }
  const uint32_t bias = 1u << k;
  uint32_t total = 0;
  for (int i = 0; i < (N ? N : n); ++i) {
    int q = __builtin_clzll(w | 1);
    uint32_t u;
    if (q + 1 + k > avail || q >= kEscape) [[unlikely]] {
      w = lane.window(pos);
      avail = 64 - int(pos & 7);
      q = __builtin_clzll(w | 1);
      if (q >= kEscape) {
        if (q > kEscape) return false;
        u = uint32_t((w << (kEscape + 1)) >> (64 - kRawBits));
        constexpr int len = kEscape + 1 + kRawBits;
        w <<= len;
        avail -= len;
        pos += len;
        total += u;
        out[i] = unzigzag(u);
        continue;
      }
    }
    const int len = q + 1 + k;
    u = uint32_t(w >> (64 - len)) + (uint32_t(q) << k) - bias;
    w <<= len;
    avail -= len;
    pos += uint64_t(len);
    total += u;
    out[i] = unzigzag(u);
  }
  sum = total;
  lane.pos = pos;
  return true;
}

// decodeGroup out of line, for the decoder's rare paths: the lane goes by value so that the
// caller's positions can stay in registers. Answers the new position, or kBadCode.
constexpr uint64_t kBadCode = ~uint64_t(0);
template <int N>
[[gnu::noinline]] uint64_t decodeGroupAt(LaneReader lane, int k, bool z, int32_t* out, int n,
                                         uint32_t* sum) {
  return decodeGroup<N>(lane, k, z, out, n, *sum) ? lane.pos : kBadCode;
}

// Whole groups at small Rice parameters from one lookup: an entry, indexed by the next
// kPeekBits bits of a lane (zero-group flag included), holds the values of a group whose codes
// all end inside them, so the common group costs one table read. A group that does not fit is
// decoded code by code from its start.
constexpr int kPeekBits = 14;
// At k = 2 a whole group takes at least 12 bits, so most groups would miss the table, and that
// is found only once the lane's position is known (a late, costly misprediction). Such groups go
// code by code instead, a choice known from the context alone, early.
constexpr int kTableMaxK = 1;

struct GroupTables {
  // The group's four values as int8.
  uint32_t values[kTableMaxK + 1][2][1 << kPeekBits];  // [k][Z][next bits]
  // The bits the group takes (1 to kPeekBits) and, above them, its context for the row below;
  // 0 when the group does not fit. The next group's position hangs on this small table alone.
  uint8_t lengths[kTableMaxK + 1][2][1 << kPeekBits];

  GroupTables() {
    for (int k = 0; k <= kTableMaxK; ++k)
      for (int z = 0; z < 2; ++z)
        for (uint32_t bits = 0; bits < (1u << kPeekBits); ++bits)
          fill(k, z != 0, bits, values[k][z][bits], lengths[k][z][bits]);
  }

  static void fill(int k, bool z, uint32_t bits, uint32_t& values, uint8_t& length) {
    static_assert(kPeekBits < 16 && kContexts <= 16, "a length and a context share a byte");
    values = 0;
    length = 0;
    uint32_t w = bits << (32 - kPeekBits);  // MSB first, zeros after the peeked bits
    int pos = 0;
    if (z) {
      if (!(w >> 31)) {
        length = 1;  // all zeros, context 0
        return;
      }
      pos = 1;
      w <<= 1;
    }
    uint32_t packed = 0, sum = 0;
    for (int n = 0; n < kGroup; ++n) {
      const int q = w ? __builtin_clz(w) : 32;
      const int len = q + 1 + k;
      if (pos + len > kPeekBits) return;
      const uint32_t u = (w >> (32 - len)) - (1u << k) + (uint32_t(q) << k);
      sum += u;
      // At k <= 1 a code of at most kPeekBits bits holds |v| <= kPeekBits: an int8.
      packed |= uint32_t(uint8_t(int8_t(unzigzag(u)))) << (8 * n);
      pos += len;
      w <<= len;
    }
    values = packed;
    length = uint8_t(pos | groupContext(sum) << 4);
  }
};

const GroupTables& groupTables() {
  static const GroupTables tables;
  return tables;
}

// The four int8 values of a table entry as int32.
inline void storeValues(int32_t* __restrict out, uint32_t packed) {
#if defined(__SSE2__)
  __m128i v = _mm_cvtsi32_si128(int(packed));
  v = _mm_unpacklo_epi8(v, v);
  v = _mm_unpacklo_epi16(v, v);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_srai_epi32(v, 24));
#else
  for (int i = 0; i < kGroup; ++i) out[i] = int8_t(packed >> (8 * i));
#endif
}

template <int L>
bool decodeLanes(const BandView& band, const CodeTable& table, LaneReader* shared,
                 uint8_t* __restrict contexts) {
  const int w = band.width, h = band.height;
  const int full = w / kGroup, rest = w % kGroup;
  const GroupTables& tables = groupTables();
  // Larger Rice parameters are read code by code.
  const uint32_t* lookup[kContexts];
  const uint8_t* lengths[kContexts];
  for (int c = 0; c < kContexts; ++c) {
    const uint8_t e = table[size_t(c)];
    const int k = e & kTableK;
    const int z = e & kTableZeroGroups ? 1 : 0;
    lookup[c] = k <= kTableMaxK ? tables.values[k][z] : nullptr;
    lengths[c] = k <= kTableMaxK ? tables.lengths[k][z] : nullptr;
  }
  // Lanes are only ever indexed by constants below, so that their positions stay in registers.
  uint64_t at[L];
  // Below its limit a lane's window is read as 8 bytes without a check.
  uint64_t limit[L];
#pragma GCC unroll 8
  for (int j = 0; j < L; ++j) {
    at[j] = shared[j].pos;
    const size_t readable = std::max(shared[j].size, shared[j].readable);
    limit[j] = readable >= 8 ? (uint64_t(readable) - 7) * 8 : 0;
  }
  // The most a lane's groups of one row can take: every code escaped.
  constexpr uint64_t kMaxGroupBits = 1 + kGroup * (kEscape + 1 + kRawBits);
  const uint64_t rowBits = uint64_t((full + L - 1) / L) * kMaxGroupBits;
  std::fill_n(contexts, full + (rest ? 1 : 0), uint8_t(kFirstRowContext));
  for (int y = 0; y < h; ++y) {
    int32_t* __restrict row = band.data + size_t(y) * size_t(band.stride);
    // `checked` (std::true_type or std::false_type) says whether the window may reach the end.
    auto group = [&](auto checked, uint64_t& lanePos, const LaneReader& lane, uint64_t end, int g) {
      const int c = contexts[g];
      int32_t* __restrict out = row + kGroup * g;
      uint32_t sum;
      if (!checked || lanePos < end) [[likely]] {
        const uint64_t pos = lanePos;
        uint64_t bytes;
        std::memcpy(&bytes, lane.data + (pos >> 3), 8);
        const uint64_t window = __builtin_bswap64(bytes) << (pos & 7);
        int used = 0;  // bits of the window taken
        uint32_t total = 0;
        if (const uint32_t* values = lookup[c]) [[likely]] {
          const size_t index = size_t(window >> (64 - kPeekBits));
          const unsigned length = lengths[c][index];
          storeValues(out, values[index]);
          if (length) [[likely]] {
            lanePos = pos + (length & 0xF);
            contexts[g] = uint8_t(length >> 4);
            return true;
          }
          // Past the peeked bits: from the group's start, code by code (the flag, if any, is 1).
          if (table[size_t(c)] & kTableZeroGroups) used = 1;
        } else if (table[size_t(c)] & kTableZeroGroups) {
          used = 1;
          if (!(window >> 63)) {
            std::fill_n(out, kGroup, 0);
            lanePos = pos + 1;
            contexts[g] = 0;
            return true;
          }
        }
        // The group code by code from the same window while the codes fit there.
        const int k = table[size_t(c)] & kTableK;
        const int start = 64 - int(pos & 7);
        uint64_t bits = window << used;
        int avail = start - used;
        for (int i = 0; i < kGroup; ++i) {
          const int q = __builtin_clzll(bits | 1);
          const int len = q + 1 + k;
          if (len > avail || q >= kEscape) [[unlikely]] {
            lanePos = decodeGroupAt<0>({lane.data, lane.size, pos + uint64_t(start - avail)}, k,
                                       false, out + i, kGroup - i, &sum);
            if (lanePos == kBadCode) return false;
            contexts[g] = uint8_t(groupContext(total + sum));
            return true;
          }
          const uint32_t u = uint32_t(bits >> (64 - len)) + ((uint32_t(q) - 1) << k);
          bits <<= len;
          avail -= len;
          total += u;
          out[i] = unzigzag(u);
        }
        lanePos = pos + uint64_t(start - avail);
        contexts[g] = uint8_t(groupContext(total));
        return true;
      }
      const uint8_t e = table[size_t(c)];
      lanePos = decodeGroupAt<kGroup>({lane.data, lane.size, lanePos}, e & kTableK,
                                      e & kTableZeroGroups, out, kGroup, &sum);
      if (lanePos == kBadCode) return false;
      contexts[g] = uint8_t(groupContext(sum));
      return true;
    };
    // A row whose groups cannot take any lane to its limit goes without the checks.
    bool far = true;
#pragma GCC unroll 8
    for (int j = 0; j < L; ++j) far = far && at[j] + rowBits < limit[j];
    int g = 0;
    if (far) {
      for (; g + L <= full; g += L)
#pragma GCC unroll 8
        for (int j = 0; j < L; ++j)
          if (!group(std::false_type(), at[j], shared[j], 0, g + j)) return false;
    } else {
      for (; g + L <= full; g += L)
#pragma GCC unroll 8
        for (int j = 0; j < L; ++j)
          if (!group(std::true_type(), at[j], shared[j], limit[j], g + j)) return false;
    }
#pragma GCC unroll 8
    for (int j = 0; j < L; ++j) {
      if (g + j < full) {
        if (!group(std::true_type(), at[j], shared[j], limit[j], g + j)) return false;
      } else if (g + j == full && rest) {
        const uint8_t e = table[contexts[full]];
        uint32_t sum;
        at[j] = decodeGroupAt<0>({shared[j].data, shared[j].size, at[j]}, e & kTableK,
                                 e & kTableZeroGroups, row + kGroup * full, rest, &sum);
        if (at[j] == kBadCode) return false;
        contexts[full] = uint8_t(groupContext(sum));
      }
    }
  }
#pragma GCC unroll 8
  for (int j = 0; j < L; ++j) shared[j].pos = at[j];
  return true;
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
    u[x] = value;
    if (!predict) row[x] = unzigzag(value);
    if (++x == w) nextRow();
    ++i;
  }
  stream = in;
  if (in.overrun()) return false;
  if (!predict) return true;
  u = scratch.data();
  auto* v = reinterpret_cast<int32_t*>(u);
  for (int yy = 0; yy < h; ++yy)
    for (int xx = 0; xx < w; ++xx) {
      const size_t j = size_t(yy) * size_t(w) + size_t(xx);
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
      const int n = std::min(kGroup, w - kGroup * g);
      uint32_t u[kGroup];
      uint32_t sum = 0;
      for (int i = 0; i < n; ++i) {
        u[i] = std::min(zigzag(row[kGroup * g + i]), kMaxCoded);
        sum += u[i];
      }
      const int context = y == 0 ? kFirstRowContext : int(contexts[g]);
      fn(g, context, u, n, sum);
      contexts[g] = uint32_t(groupContext(sum));
    }
  }
}

}  // namespace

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
      for (int b = 5; b <= 32; ++b) {
        if (!s.count[b]) continue;
        // Values of one bit length: the sum gives their quotients closely enough.
        bits += (uint64_t(1) << (b - 1) >> k) >= uint64_t(kEscape)
                    ? s.count[b] * uint64_t(kEscape + 1 + kRawBits)
                    : (s.sum[b] >> k) + s.count[b] * (1 + uint64_t(k));
      }
      const uint64_t grouped = bits + s.groups - s.zeroGroupValues * (1 + uint64_t(k));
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

void encodeBandLanes(const BandView& band, const CodeTable& table, BitWriter* lanes, int laneCount,
                     std::vector<uint32_t>& scratch) {
  walkGroups(band, scratch, [&](int g, int context, const uint32_t* u, int n, uint32_t sum) {
    BitWriter& lane = lanes[g % laneCount];
    const uint8_t e = table[size_t(context)];
    if (e & kTableZeroGroups) {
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
  auto* contexts = reinterpret_cast<uint8_t*>(scratch.data());
  switch (laneCount) {
    case 1: return decodeLanes<1>(band, table, lanes, contexts);
    case 2: return decodeLanes<2>(band, table, lanes, contexts);
    case 4: return decodeLanes<4>(band, table, lanes, contexts);
    case 8: return decodeLanes<8>(band, table, lanes, contexts);
    default: return false;
  }
}

}  // namespace qbhd
