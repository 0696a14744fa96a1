// The per-channel colour steps, the resample and sharpening sixteen values a step, for
// processors with AVX-512: the same arithmetic as the AVX2 form (CorrectionKernelsAvx2.cpp),
// operation for operation, so that both give the same values; only the width differs. Its
// mantissa, exponent and scaling steps give exactly what the AVX2 form's bit work gives.

#include "codec/CorrectionKernels.h"
#include "codec/PixelStoreAvx2.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <initializer_list>

// GCC 12's AVX-512 header starts some results from an undefined register and warns about it.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

namespace qbhd {
namespace {

[[gnu::always_inline]] inline __m512 clip01(__m512 v) {
  // max first: a NaN becomes 0, as in the scalar form.
  return _mm512_min_ps(_mm512_max_ps(v, _mm512_setzero_ps()), _mm512_set1_ps(1.0f));
}

[[gnu::always_inline]] inline __m512 exp2v(__m512 y) {
  y = _mm512_min_ps(_mm512_max_ps(y, _mm512_set1_ps(-126.0f)), _mm512_set1_ps(127.0f));
  const __m512 n = _mm512_roundscale_ps(y, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  const __m512 f = _mm512_sub_ps(y, n);
  __m512 q = _mm512_set1_ps(kExp2Q[4]);
  for (int i = 3; i >= 0; --i) q = _mm512_fmadd_ps(q, f, _mm512_set1_ps(kExp2Q[i]));
  return _mm512_scalef_ps(_mm512_fmadd_ps(q, f, _mm512_set1_ps(1.0f)), n);
}

[[gnu::always_inline]] inline __m512 log2v(__m512 x) {
  const __m512 m = _mm512_getmant_ps(x, _MM_MANT_NORM_p75_1p5, _MM_MANT_SIGN_src);
  const __m512 one = _mm512_set1_ps(1.0f);
  // A mantissa from 1.5 up was halved: its exponent is one more.
  __m512 e = _mm512_getexp_ps(x);
  e = _mm512_mask_add_ps(e, _mm512_cmp_ps_mask(m, one, _CMP_LT_OQ), e, one);
  const __m512 u = _mm512_sub_ps(m, one);
  __m512 p = _mm512_set1_ps(kLog2P[8]);
  for (int i = 7; i >= 0; --i) p = _mm512_fmadd_ps(p, u, _mm512_set1_ps(kLog2P[i]));
  return _mm512_fmadd_ps(p, u, e);
}

[[gnu::always_inline]] inline __m512 powv(__m512 x, __m512 p) {
  const __mmask16 tiny = _mm512_cmp_ps_mask(x, _mm512_set1_ps(1.17549435e-38f), _CMP_LT_OQ);
  const __m512 safe = _mm512_max_ps(x, _mm512_set1_ps(1.17549435e-38f));
  return _mm512_maskz_mov_ps(__mmask16(~tiny), exp2v(_mm512_mul_ps(p, log2v(safe))));
}

template <bool Held = false, class Fn>
void each(float* v, int blocks, Fn fn) {
  for (int k = 0; k < blocks; ++k) {
    const __m512 x = fn(_mm512_loadu_ps(v + 16 * k));
    _mm512_storeu_ps(v + 16 * k, Held ? x : clip01(x));
  }
}

template <bool Inclusive, class Fn>
void footed(float* v, int blocks, float knee, float slope, Fn above) {
  const __m512 k = _mm512_set1_ps(knee), s = _mm512_set1_ps(slope);
  each<true>(v, blocks, [&](__m512 x) {
    const __mmask16 low = _mm512_cmp_ps_mask(x, k, Inclusive ? _CMP_LE_OQ : _CMP_LT_OQ);
    return _mm512_mask_blend_ps(low, above(x), _mm512_mul_ps(x, s));
  });
}

[[gnu::always_inline]] inline __m512 lerp(__m512 a, __m512 b, __m512 f) {
  return _mm512_fmadd_ps(f, _mm512_sub_ps(b, a), a);
}

// The look for eight pixels (the AVX2 form's `look`): each corner and its neighbour along red
// read as eight floats, two pixels' to a register; blended along green and blue, then along red
// across four pixels at once. The cells' offsets are taken from the register they are worked out
// in: read back through memory, each waited for the store.
void look8(const float* t, int n, const __m256 rgb[3], __m256i a, __m256i px[2]) {
  alignas(32) float f[3][8];
  const __m256 scale = _mm256_set1_ps(float(n - 1));
  __m256i index = _mm256_setzero_si256();
  const int strides[3] = {4, n * 4, n * n * 4};
  for (int c = 0; c < 3; ++c) {
    const __m256 x = _mm256_mul_ps(
        _mm256_min_ps(_mm256_max_ps(rgb[c], _mm256_setzero_ps()), _mm256_set1_ps(1.0f)), scale);
    const __m256i i = _mm256_min_epi32(_mm256_cvttps_epi32(x), _mm256_set1_epi32(n - 2));
    _mm256_store_ps(f[c], _mm256_sub_ps(x, _mm256_cvtepi32_ps(i)));
    index = _mm256_add_epi32(index, _mm256_mullo_epi32(i, _mm256_set1_epi32(strides[c])));
  }
  const int sg = strides[1], sb = strides[2];
  // Pixels k and k + 1 in the two halves of a register: the lower and upper ends along red.
  auto pair = [&](auto at) {
    constexpr int k = decltype(at)::value;
    const float* p = t + _mm256_extract_epi32(index, k);
    const float* q = t + _mm256_extract_epi32(index, k + 1);
    auto two = [&](int o) {
      return _mm512_mask_broadcast_f32x8(_mm512_castps256_ps512(_mm256_loadu_ps(p + o)), 0xFF00,
                                         _mm256_loadu_ps(q + o));
    };
    auto both = [&](const float* v) {
      return _mm512_mask_broadcastss_ps(_mm512_set1_ps(v[k]), 0xFF00, _mm_load_ss(v + k + 1));
    };
    const __m512 fg = both(f[1]), fb = both(f[2]);
    return lerp(lerp(two(0), two(sg), fg), lerp(two(sb), two(sb + sg), fg), fb);
  };
  const __m512 fr = _mm512_castps256_ps512(_mm256_load_ps(f[0]));
  auto four = [&](auto at) {
    constexpr int k = decltype(at)::value;
    const __m512 e01 = pair(std::integral_constant<int, k>{});
    const __m512 e23 = pair(std::integral_constant<int, k + 2>{});
    // Each of the four pixels' lower ends, in order, and their upper ends.
    const __m512 lo = _mm512_shuffle_f32x4(e01, e23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m512 hi = _mm512_shuffle_f32x4(e01, e23, _MM_SHUFFLE(3, 1, 3, 1));
    const __m512i at4 = _mm512_setr_epi32(k, k, k, k, k + 1, k + 1, k + 1, k + 1, k + 2, k + 2,
                                          k + 2, k + 2, k + 3, k + 3, k + 3, k + 3);
    const __m512 v = clip01(lerp(lo, hi, _mm512_permutexvar_ps(at4, fr)));
    return _mm512_cvttps_epi32(_mm512_fmadd_ps(v, _mm512_set1_ps(65535.0f), _mm512_set1_ps(0.5f)));
  };
  const __m512i q0 = four(std::integral_constant<int, 0>{}), q1 = four(std::integral_constant<int, 4>{});
  // Each 128-bit lane holds pixels i and i + 4 after packing: put back in order, then the alpha
  // in each pixel's fourth value.
  const __m512i packed = _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7),
                                                  _mm512_packus_epi32(q0, q1));
  const __m512i alpha = _mm512_slli_epi64(_mm512_cvtepu32_epi64(a), 48);
  const __m512i all = _mm512_mask_blend_epi16(0x88888888u, packed, alpha);
  px[0] = _mm512_castsi512_si256(all);
  px[1] = _mm512_extracti64x4_epi64(all, 1);
}

}  // namespace

void lookRowAvx512(const float* table, int n, const float* r, const float* g, const float* b,
                   const int32_t* a, int count, uint8_t* to, bool bgra) {
  const size_t bytes = bgra ? 4 : 8;  // a pixel's
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (int x = 0; x < count; x += 8) {
    // The last block may be short: its lanes past the end are neither read nor written.
    const int left = count - x;
    const __m256i alpha =
        left >= 8 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x))
                  : _mm256_maskload_epi32(a + x, _mm256_cmpgt_epi32(_mm256_set1_epi32(left), lane));
    const __m256 rgb[3] = {_mm256_load_ps(r + x), _mm256_load_ps(g + x), _mm256_load_ps(b + x)};
    __m256i px[2];
    look8(table, n, rgb, alpha, px);
    if (left >= 8) {
      storePixels(px, bgra, to + size_t(x) * bytes);
    } else {
      alignas(32) uint8_t tail[64];
      storePixels(px, bgra, tail);
      std::memcpy(to + size_t(x) * bytes, tail, size_t(left) * bytes);
    }
  }
}

void colourOpAvx512(const ColourOp& op, float* v, int blocks) {
  const __m512 a = _mm512_set1_ps(op.a), b = _mm512_set1_ps(op.b), c = _mm512_set1_ps(op.c);
  const __m512 one = _mm512_set1_ps(1.0f);
  switch (op.kind) {
    case ColourOp::kMulAdd: return each(v, blocks, [&](__m512 x) { return _mm512_fmadd_ps(x, a, b); });
    case ColourOp::kMin: return each(v, blocks, [&](__m512 x) { return _mm512_min_ps(x, a); });
    case ColourOp::kPow: return each<true>(v, blocks, [&](__m512 x) { return powv(x, a); });
    case ColourOp::kLogTo:
      return each<true>(v, blocks, [&](__m512 x) { return _mm512_fmsub_ps(exp2v(_mm512_mul_ps(x, b)), c, c); });
    case ColourOp::kLogFrom:
      return each<true>(v, blocks, [&](__m512 x) { return _mm512_mul_ps(log2v(_mm512_fmadd_ps(x, b, one)), c); });
    case ColourOp::kBt709To:
      return footed<false>(v, blocks, 0.081f, 1 / 4.5f, [&](__m512 x) {
        return powv(_mm512_mul_ps(_mm512_add_ps(x, _mm512_set1_ps(0.099f)), _mm512_set1_ps(1 / 1.099f)),
                    _mm512_set1_ps(1 / 0.45f));
      });
    case ColourOp::kBt709From:
      return footed<false>(v, blocks, 0.018f, 4.5f, [&](__m512 x) {
        return _mm512_fmsub_ps(powv(x, _mm512_set1_ps(0.45f)), _mm512_set1_ps(1.099f), _mm512_set1_ps(0.099f));
      });
    case ColourOp::kSrgbTo:
      return footed<true>(v, blocks, 0.04045f, 1 / 12.92f, [&](__m512 x) {
        return powv(_mm512_mul_ps(_mm512_add_ps(x, _mm512_set1_ps(0.055f)), _mm512_set1_ps(1 / 1.055f)),
                    _mm512_set1_ps(2.4f));
      });
    case ColourOp::kSrgbFrom:
      return footed<true>(v, blocks, 0.0031308f, 12.92f, [&](__m512 x) {
        return _mm512_fmsub_ps(powv(x, _mm512_set1_ps(1 / 2.4f)), _mm512_set1_ps(1.055f), _mm512_set1_ps(0.055f));
      });
  }
}

}  // namespace qbhd

namespace qbhd {

int resampleRowAvx512(const uint16_t* src, ptrdiff_t pp, int w, int h, const ResampleRow& at,
                      const float* k, int from, int n, uint16_t* out) {
  const __m512 lo = _mm512_set1_ps(-0.5f), zero = _mm512_setzero_ps();
  const __m512 xEnd = _mm512_set1_ps(float(w) - 0.5f), yEnd = _mm512_set1_ps(float(h) - 0.5f);
  const __m512 xLast = _mm512_set1_ps(float(w - 1)), yLast = _mm512_set1_ps(float(h - 1));
  const __m512i xTop = _mm512_set1_epi32(w - 2), yTop = _mm512_set1_epi32(h - 2);
  const __m512 max16 = _mm512_set1_ps(65535.0f), half = _mm512_set1_ps(0.5f);
  const __m512 one = _mm512_set1_ps(1.0f);
  // Black with full alpha, for pixels that read outside the picture.
  const __m512 black = _mm512_setr_ps(0, 0, 0, 65535, 0, 0, 0, 65535, 0, 0, 0, 65535, 0, 0, 0, 65535);
  // A pixel's bit of the inside mask spread over its four values.
  static constexpr __mmask16 kSpread[16] = {0x0000, 0x000F, 0x00F0, 0x00FF, 0x0F00, 0x0F0F,
                                            0x0FF0, 0x0FFF, 0xF000, 0xF00F, 0xF0F0, 0xF0FF,
                                            0xFF00, 0xFF0F, 0xFFF0, 0xFFFF};
  const bool affine = at.sx == nullptr;
  const __m512d sx0 = _mm512_set1_pd(at.sx0), ax = _mm512_set1_pd(at.ax);
  const __m512d sy0 = _mm512_set1_pd(at.sy0), ay = _mm512_set1_pd(at.ay);
  const __m512d steps = _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7);
  alignas(64) int offset[16];
  int x = from;
  for (; x + 16 <= n; x += 16) {
    // Where each pixel reads, sixteen at a time: as the scalar form, clamped to the picture.
    __m512 X, Y;
    if (affine) {
      // The sums the AVX2 form makes, in double, then rounded to float.
      const __m512d i0 = _mm512_add_pd(_mm512_set1_pd(double(x)), steps);
      const __m512d i1 = _mm512_add_pd(i0, _mm512_set1_pd(8.0));
      auto place = [](__m512d o, __m512d a, __m512d i0, __m512d i1) {
        const __m256 l = _mm512_cvtpd_ps(_mm512_fmadd_pd(a, i0, o));
        const __m256 hi = _mm512_cvtpd_ps(_mm512_fmadd_pd(a, i1, o));
        return _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(l)),
                                                    _mm256_castps_pd(hi), 1));
      };
      X = place(sx0, ax, i0, i1);
      Y = place(sy0, ay, i0, i1);
    } else {
      X = _mm512_loadu_ps(at.sx + x);
      Y = _mm512_loadu_ps(at.sy + x);
    }
    const __mmask16 in = _mm512_cmp_ps_mask(X, lo, _CMP_GT_OQ) & _mm512_cmp_ps_mask(Y, lo, _CMP_GT_OQ) &
                         _mm512_cmp_ps_mask(X, xEnd, _CMP_LT_OQ) & _mm512_cmp_ps_mask(Y, yEnd, _CMP_LT_OQ);
    const __m512 cx = _mm512_min_ps(_mm512_max_ps(X, zero), xLast);
    const __m512 cy = _mm512_min_ps(_mm512_max_ps(Y, zero), yLast);
    const __m512i ix = _mm512_min_epi32(_mm512_cvttps_epi32(cx), xTop);
    const __m512i iy = _mm512_min_epi32(_mm512_cvttps_epi32(cy), yTop);
    // Every read is inside the picture (the indices are clamped); pixels outside are made black
    // after.
    _mm512_store_si512(offset, _mm512_add_epi32(_mm512_mullo_epi32(iy, _mm512_set1_epi32(int(pp))),
                                                _mm512_slli_epi32(ix, 2)));
    const __m512 fx = _mm512_sub_ps(cx, _mm512_cvtepi32_ps(ix));
    const __m512 fy = _mm512_sub_ps(cy, _mm512_cvtepi32_ps(iy));
    const __m512 kk = k ? _mm512_loadu_ps(k + x) : one;
    if (affine) {
      // The source is read along a slanted line: fetch ahead of it, the sixteen pixels' two
      // cache lines on each of the two rows.
      for (const int d : {96, 104}) {
        const double px = at.sx0 + at.ax * (x + d), py = at.sy0 + at.ay * (x + d);
        if (px >= 0 && py >= 0 && px < w - 1 && py < h - 1) {
          const uint16_t* ahead = src + std::ptrdiff_t(py) * pp + std::ptrdiff_t(px) * 4;
          _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
          _mm_prefetch(reinterpret_cast<const char*>(ahead + pp), _MM_HINT_T0);
        }
      }
    }
    // Four pixels a step, one to each 128-bit lane: a pixel and its right neighbour on the row
    // (a, b) and on the row below (c, d).
    for (int j = 0; j < 4; ++j) {
      const int q = 4 * j;
      auto four = [&](ptrdiff_t down) {
        const __m512i v = _mm512_castsi128_si512(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + offset[q] + down)));
        const __m512i v1 = _mm512_inserti32x4(
            v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + offset[q + 1] + down)), 1);
        const __m512i v2 = _mm512_inserti32x4(
            v1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + offset[q + 2] + down)), 2);
        return _mm512_inserti32x4(
            v2, _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + offset[q + 3] + down)), 3);
      };
      const __m512i top = four(0), bottom = four(pp);
      const __m512i z = _mm512_setzero_si512();
      const __m512 a = _mm512_cvtepi32_ps(_mm512_unpacklo_epi16(top, z));
      const __m512 b = _mm512_cvtepi32_ps(_mm512_unpackhi_epi16(top, z));
      const __m512 c = _mm512_cvtepi32_ps(_mm512_unpacklo_epi16(bottom, z));
      const __m512 d = _mm512_cvtepi32_ps(_mm512_unpackhi_epi16(bottom, z));
      const __m512i lanes = _mm512_setr_epi32(q, q, q, q, q + 1, q + 1, q + 1, q + 1, q + 2, q + 2,
                                              q + 2, q + 2, q + 3, q + 3, q + 3, q + 3);
      const __m512 px = _mm512_permutexvar_ps(lanes, fx);
      const __m512 py = _mm512_permutexvar_ps(lanes, fy);
      // Across first (a to b beside c to d), then down, as the AVX2 form.
      const __m512 t = _mm512_fmadd_ps(px, _mm512_sub_ps(b, a), a);
      const __m512 u = _mm512_fmadd_ps(px, _mm512_sub_ps(d, c), c);
      __m512 v = _mm512_fmadd_ps(py, _mm512_sub_ps(u, t), t);
      // Colour times k, alpha as it is.
      v = _mm512_mul_ps(v, _mm512_mask_mov_ps(_mm512_permutexvar_ps(lanes, kk), 0x8888, one));
      v = _mm512_min_ps(_mm512_max_ps(v, zero), max16);
      // Black where the read was outside.
      v = _mm512_mask_mov_ps(black, kSpread[(in >> q) & 0xF], v);
      const __m256i px16 = _mm512_cvtepi32_epi16(_mm512_cvttps_epi32(_mm512_add_ps(v, half)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + std::ptrdiff_t(x + q) * 4), px16);
    }
  }
  return x;
}

int sharpenRowAvx512(const uint16_t* up, const uint16_t* mid, const uint16_t* down, int from,
                     int n, float amount, uint16_t* out) {
  const __m512 a = _mm512_set1_ps(amount), ninth = _mm512_set1_ps(1.0f / 9);
  const __m512 top = _mm512_set1_ps(65535.0f), half = _mm512_set1_ps(0.5f);
  auto at = [](const uint16_t* p) {
    return _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
  };
  int i = from;
  for (; i + 20 <= n; i += 16) {
    // The nine values around each: three rows, each at the pixel and its two neighbours.
    __m512i sum = _mm512_setzero_si512();
    for (const uint16_t* row : {up, mid, down})
      sum = _mm512_add_epi32(sum, _mm512_add_epi32(_mm512_add_epi32(at(row + i - 4), at(row + i)),
                                                   at(row + i + 4)));
    const __m256i self = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mid + i));
    const __m512 v = _mm512_cvtepi32_ps(_mm512_cvtepu16_epi32(self));
    // v + amount (v - sum / 9), rounded as the AVX2 form's contracted sums are.
    __m512 r = _mm512_fmadd_ps(a, _mm512_fnmadd_ps(_mm512_cvtepi32_ps(sum), ninth, v), v);
    r = _mm512_min_ps(_mm512_max_ps(r, _mm512_setzero_ps()), top);
    const __m256i q = _mm512_cvtepi32_epi16(_mm512_cvttps_epi32(_mm512_add_ps(r, half)));
    // Alpha is not sharpened.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_mask_blend_epi16(0x8888, q, self));
  }
  return i;
}

}  // namespace qbhd
