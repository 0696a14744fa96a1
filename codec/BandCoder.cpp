#include "codec/BandCoder.h"

#include <algorithm>
#include <cstdlib>

namespace qbhd {
namespace {

constexpr int kEscape = 24;        // a unary prefix this long announces a raw 32-bit value
constexpr uint32_t kRunEnter = 6;  // below this magnitude estimate zeros are coded as runs
constexpr uint32_t kStartMean = 64;
constexpr uint32_t kStartRun = 16;
constexpr int32_t kMaxCoefficient = 1 << 21;  // far above any valid coefficient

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

inline void putRice(BitWriter& w, uint32_t u, int k) {
  const uint32_t q = u >> k;
  if (q < uint32_t(kEscape)) {
    const int n = int(q) + 1 + k;
    if (n <= 32) {
      w.put((1u << k) | (k ? (u & ((1u << k) - 1)) : 0), n);
    } else {
      w.put(1, int(q) + 1);
      w.put(u, k);
    }
  } else {
    w.put(1, kEscape + 1);
    w.put(u, 32);
  }
}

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

}  // namespace

void encodeBand(const BandView& band, int q, bool predict, BitWriter& out,
                std::vector<uint32_t>& scratch) {
  const int w = band.width, h = band.height;
  const size_t n = size_t(w) * size_t(h);
  if (n == 0) return;
  scratch.resize(n);
  auto* v = reinterpret_cast<int32_t*>(scratch.data());
  // Dead-zone quantisation by multiplying with a reciprocal: exact for magnitudes below 2^24.
  const uint64_t recip = ((uint64_t(1) << 32) + uint64_t(q) - 1) / uint64_t(q);
  for (int y = 0; y < h; ++y) {
    const int32_t* row = band.data + size_t(y) * size_t(band.stride);
    int32_t* dst = v + size_t(y) * size_t(w);
    if (q == 1) {
      for (int x = 0; x < w; ++x) dst[x] = row[x];
    } else {
      for (int x = 0; x < w; ++x) {
        const int32_t c = row[x];
        const int32_t m = int32_t((uint64_t(uint32_t(c < 0 ? -c : c)) * recip) >> 32);
        dst[x] = c < 0 ? -m : m;
      }
    }
  }
  // Residuals in place, from the end, so that every predictor is still the value itself.
  if (predict) {
    for (size_t y = size_t(h); y-- > 0;)
      for (int x = w; x-- > 0;) {
        const size_t i = y * size_t(w) + size_t(x);
        scratch[i] = zigzag(v[i] - predictor(v, i, x, w));
      }
  } else {
    for (size_t i = 0; i < n; ++i) scratch[i] = zigzag(v[i]);
  }
  const uint32_t* u = scratch.data();
  uint32_t a = kStartMean, r = kStartRun;
  size_t i = 0;
  int x = 0, y = 0;
  auto advance = [&](size_t count) {
    i += count;
    x += int(count % size_t(w));
    y += int(count / size_t(w));
    if (x >= w) {
      x -= w;
      ++y;
    }
  };
  while (i < n) {
    if (a < kRunEnter) {
      size_t run = 0;
      while (i + run < n && u[i + run] == 0) ++run;
      putRice(out, uint32_t(run), runK(r));
      adapt(r, uint32_t(run));
      advance(run);
      if (i == n) break;
      putRice(out, u[i] - 1, riceK(a));
      adapt(a, u[i]);
      advance(1);
      continue;
    }
    const int k = predict ? riceK(a)
                          : neighbourK(a, u + i - size_t(x) - (y ? size_t(w) : 0), u + i - size_t(x),
                                       x, y, w);
    putRice(out, u[i], k);
    adapt(a, u[i]);
    advance(1);
  }
}

bool decodeBand(const BandView& band, int q, bool predict, BitReader& stream,
                std::vector<uint32_t>& scratch) {
  const int w = band.width, h = band.height;
  const size_t n = size_t(w) * size_t(h);
  if (n == 0) return true;
  // A local copy, so that the stores below cannot be taken for changes to the reader.
  BitReader in = stream;
  // Coefficients are bounded so that the inverse transform cannot overflow on corrupt input.
  const uint32_t limit = uint32_t(kMaxCoefficient) / uint32_t(q);
  const int32_t bias = int32_t((int64_t(q) * 3) >> 3);
  auto dequantise = [&](int32_t c) {
    const uint32_t m = std::min(c < 0 ? 0u - uint32_t(c) : uint32_t(c), limit);
    const int32_t rec = int32_t(m) * q + (m ? bias : 0);
    return c < 0 ? -rec : rec;
  };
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
    if (!predict) row[x] = dequantise(unzigzag(value));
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
    for (int xx = 0; xx < w; ++xx) dst[xx] = dequantise(src[xx]);
  }
  return true;
}

}  // namespace qbhd
