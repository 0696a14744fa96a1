// The colour conversions for AVX2, eight pixels a step (built with -mavx2 and never with -mfma:
// a fused multiply-add rounds once where the scalar form rounds twice, and the bytes would
// differ; run only where the processor has AVX2). Each operation is the scalar form's, floats
// in its order; the scalar form finishes each row.
#include "codec/PixelConvertKernels.h"

#include <immintrin.h>

namespace qbhd {
namespace {

inline __m256i load8(const int32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline __m128i load4(const int32_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void store8(int32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline void store4(int32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

inline __m256i clamp16(__m256i v) {
  return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), _mm256_set1_epi32(65535));
}

// Chroma of pixels 2i .. 2i + 7 from the 4:2:2 samples c[i .. i + 4]: odd pixels take the
// rounded mean of their neighbours.
inline __m256i upsample(const int32_t* c) {
  const __m128i even = load4(c);
  const __m128i odd =
      _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(even, load4(c + 1)), _mm_set1_epi32(1)), 1);
  return _mm256_set_m128i(_mm_unpackhi_epi32(even, odd), _mm_unpacklo_epi32(even, odd));
}

struct Rgb16 {
  __m256i r, g, b;
};

// BT.709 studio-range Y'CbCr at `shift` bits below 16 to full-range 16-bit RGB.
inline Rgb16 toRgb16(__m256i y, __m256i cb, __m256i cr, __m128i shift) {
  auto centred = [&](__m256i v, int zero, float scale) {
    const __m256i v16 = clamp16(_mm256_sll_epi32(v, shift));
    return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(v16, _mm256_set1_epi32(zero))),
                         _mm256_set1_ps(scale));
  };
  const __m256 yf = centred(y, 4096, 1.0f / 56064.0f);
  const __m256 u = centred(cb, 32768, 1.0f / 57344.0f);
  const __m256 v = centred(cr, 32768, 1.0f / 57344.0f);
  auto out = [](__m256 f) {
    return clamp16(_mm256_cvttps_epi32(
        _mm256_add_ps(_mm256_mul_ps(f, _mm256_set1_ps(65535.0f)), _mm256_set1_ps(0.5f))));
  };
  auto times = [](float k, __m256 f) { return _mm256_mul_ps(_mm256_set1_ps(k), f); };
  return {out(_mm256_add_ps(yf, times(1.5748f, v))),
          out(_mm256_sub_ps(_mm256_sub_ps(yf, times(0.187324f, u)), times(0.468124f, v))),
          out(_mm256_add_ps(yf, times(1.8556f, u)))};
}

// Runs `each(x, rgb)` over the row's whole blocks of eight pixels and answers where it stopped.
// 4:2:2 blocks stop before the last pair, whose odd pixel has no right neighbour.
template <class Each>
int yuvBlocks(const int32_t* y, const int32_t* cb, const int32_t* cr, int n, bool half, int depth,
              Each each) {
  const __m128i shift = _mm_cvtsi32_si128(16 - depth);
  const int pairs = (n + 1) / 2;
  int x = 0;
  if (half)
    for (; x + 8 <= n && x / 2 + 4 < pairs; x += 8)
      each(x, toRgb16(load8(y + x), upsample(cb + x / 2), upsample(cr + x / 2), shift));
  else
    for (; x + 8 <= n; x += 8)
      each(x, toRgb16(load8(y + x), load8(cb + x), load8(cr + x), shift));
  return x;
}

// Eight pixels of 16-bit values as B, G, R, A bytes: the top byte of each value.
inline void storeBgra(uint8_t* d, __m256i r, __m256i g, __m256i b, __m256i a) {
  const __m256i high = _mm256_set1_epi32(0xFF00);
  const __m256i bg = _mm256_or_si256(_mm256_srli_epi32(b, 8), _mm256_and_si256(g, high));
  const __m256i ra = _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(r, high), 8),
                                     _mm256_slli_epi32(_mm256_and_si256(a, high), 16));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_or_si256(bg, ra));
}

void yuvToBgra(const int32_t* y, const int32_t* cb, const int32_t* cr, int n, bool half, int depth,
               uint8_t* d) {
  const __m256i opaque = _mm256_set1_epi32(65535);
  const int x = yuvBlocks(y, cb, cr, n, half, depth, [&](int at, const Rgb16& c) {
    storeBgra(d + 4 * at, c.r, c.g, c.b, opaque);
  });
  const int c = half ? x / 2 : x;
  yuvToBgraScalar(y + x, cb + c, cr + c, n - x, half, depth, d + 4 * x);
}

// Runs `each(x, r, g, b, a)` with 16-bit values over the row's whole blocks of eight pixels of
// the colour-transformed RGB planes and answers where it stopped.
template <class Each>
int rgbBlocks(const int32_t* yr, const int32_t* db, const int32_t* dr, const int32_t* a, int n,
              int depth, Each each) {
  const __m256i top = _mm256_set1_epi32((1 << depth) - 1);
  // Clamped to the coded range, then to 16 bits by bit replication (at 8 bits v << 8 | v, at
  // 16 bits v itself).
  const __m128i up = _mm_cvtsi32_si128(16 - depth), down = _mm_cvtsi32_si128(2 * depth - 16);
  auto to16 = [&](__m256i v) {
    v = _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), top);
    return _mm256_or_si256(_mm256_sll_epi32(v, up), _mm256_srl_epi32(v, down));
  };
  const __m256i opaque = _mm256_set1_epi32(65535);
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m256i blue = load8(db + x), red = load8(dr + x);
    const __m256i g =
        _mm256_sub_epi32(load8(yr + x), _mm256_srai_epi32(_mm256_add_epi32(blue, red), 2));
    each(x, to16(_mm256_add_epi32(red, g)), to16(g), to16(_mm256_add_epi32(blue, g)),
         a ? to16(load8(a + x)) : opaque);
  }
  return x;
}

void rgbToBgra(const int32_t* yr, const int32_t* db, const int32_t* dr, const int32_t* a, int n,
               int depth, uint8_t* d) {
  const int x = rgbBlocks(yr, db, dr, a, n, depth,
                          [&](int at, __m256i r, __m256i g, __m256i b, __m256i alpha) {
                            storeBgra(d + 4 * at, r, g, b, alpha);
                          });
  rgbToBgraScalar(yr + x, db + x, dr + x, a ? a + x : nullptr, n - x, depth, d + 4 * x);
}

void rgbToRgb16(const int32_t* yr, const int32_t* db, const int32_t* dr, const int32_t* a, int n,
                int depth, int32_t* r, int32_t* g, int32_t* b, int32_t* alpha) {
  const int x = rgbBlocks(yr, db, dr, a, n, depth,
                          [&](int at, __m256i rv, __m256i gv, __m256i bv, __m256i av) {
                            store8(r + at, rv);
                            store8(g + at, gv);
                            store8(b + at, bv);
                            store8(alpha + at, av);
                          });
  rgbToRgb16Scalar(yr + x, db + x, dr + x, a ? a + x : nullptr, n - x, depth, r + x, g + x, b + x,
                   alpha + x);
}

void yuvToRgb16(const int32_t* y, const int32_t* cb, const int32_t* cr, int n, bool half,
                int depth, int32_t* r, int32_t* g, int32_t* b) {
  const int x = yuvBlocks(y, cb, cr, n, half, depth, [&](int at, const Rgb16& c) {
    store8(r + at, c.r);
    store8(g + at, c.g);
    store8(b + at, c.b);
  });
  const int c = half ? x / 2 : x;
  yuvToRgb16Scalar(y + x, cb + c, cr + c, n - x, half, depth, r + x, g + x, b + x);
}

void bgraToYuv(const uint8_t* s, int n, bool half, int depth, int32_t* y, int32_t* cb,
               int32_t* cr) {
  // To `depth` bits from 16, rounding.
  const __m256i round = _mm256_set1_epi32(depth < 16 ? 1 << (15 - depth) : 0);
  const __m128i shift = _mm_cvtsi32_si128(16 - depth);
  auto scale = [&](__m256i v) { return _mm256_sra_epi32(_mm256_add_epi32(v, round), shift); };
  auto channel = [](__m256i px, int at) {
    const __m256i v = _mm256_and_si256(_mm256_srli_epi32(px, at), _mm256_set1_epi32(0xFF));
    const __m256i v16 = _mm256_or_si256(_mm256_slli_epi32(v, 8), v);  // bit replication
    return _mm256_mul_ps(_mm256_cvtepi32_ps(v16), _mm256_set1_ps(1.0f / 65535.0f));
  };
  auto level = [](float zero, __m256 f, float scale) {
    return clamp16(_mm256_cvttps_epi32(_mm256_add_ps(
        _mm256_add_ps(_mm256_set1_ps(zero), _mm256_mul_ps(f, _mm256_set1_ps(scale))),
        _mm256_set1_ps(0.5f))));
  };
  auto times = [](float k, __m256 f) { return _mm256_mul_ps(_mm256_set1_ps(k), f); };
  // Pair sums come out of hadd as Cb01 Cb23 Cr01 Cr23 | Cb45 Cb67 Cr45 Cr67.
  const __m256i pairOrder = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x));
    const __m256 bf = channel(px, 0), gf = channel(px, 8), rf = channel(px, 16);
    const __m256 yf = _mm256_add_ps(_mm256_add_ps(times(0.2126f, rf), times(0.7152f, gf)),
                                    times(0.0722f, bf));
    store8(y + x, scale(level(4096.0f, yf, 56064.0f)));
    const __m256i u =
        level(32768.0f, _mm256_div_ps(_mm256_sub_ps(bf, yf), _mm256_set1_ps(1.8556f)), 57344.0f);
    const __m256i v =
        level(32768.0f, _mm256_div_ps(_mm256_sub_ps(rf, yf), _mm256_set1_ps(1.5748f)), 57344.0f);
    if (!half) {
      store8(cb + x, scale(u));
      store8(cr + x, scale(v));
      continue;
    }
    const __m256i sums = _mm256_permutevar8x32_epi32(_mm256_hadd_epi32(u, v), pairOrder);
    const __m256i means = scale(_mm256_srai_epi32(_mm256_add_epi32(sums, _mm256_set1_epi32(1)), 1));
    store4(cb + x / 2, _mm256_castsi256_si128(means));
    store4(cr + x / 2, _mm256_extracti128_si256(means, 1));
  }
  const int c = half ? x / 2 : x;
  bgraToYuvScalar(s + 4 * x, n - x, half, depth, y + x, cb + c, cr + c);
}

}  // namespace

const ConvertKernels kAvx2Convert = {yuvToBgra, yuvToRgb16, rgbToBgra, rgbToRgb16, bgraToYuv};

}  // namespace qbhd
