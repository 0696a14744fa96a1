#include "codec/CorrectionKernels.h"
#include "codec/PixelStoreAvx2.h"

#include <immintrin.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <type_traits>

namespace qbhd {

namespace {

[[gnu::always_inline]] inline __m256 clip01(__m256 v) {
  // max first: a NaN becomes 0, as in the scalar form.
  return _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
}

__m256 lerp(__m256 a, __m256 b, __m256 f) { return _mm256_fmadd_ps(f, _mm256_sub_ps(b, a), a); }

// The look for eight pixels with alpha `a` (eight 32-bit values), as 16-bit R, G, B, A pixels,
// four to a register. A pixel's cell is four loads of eight floats, each a corner and its
// neighbour along red (R, G, B and a pad of each), blended along green and blue with the
// fractions broadcast from memory, then along red across the two halves: the loads and
// broadcasts go through the load ports, and only one shuffle a pixel is left to the shuffle port.
// The cells' offsets come from the register they are worked out in, a fixed lane each: read back
// through memory, each waited for the store.
void look(const float* t, int n, const __m256 rgb[3], __m256i a, __m256i px[2]) {
  alignas(32) float f[3][8];
  const __m256 scale = _mm256_set1_ps(float(n - 1));
  __m256i index = _mm256_setzero_si256();
  const int strides[3] = {4, n * 4, n * n * 4};
  for (int c = 0; c < 3; ++c) {
    const __m256 x = _mm256_mul_ps(clip01(rgb[c]), scale);
    const __m256i i = _mm256_min_epi32(_mm256_cvttps_epi32(x), _mm256_set1_epi32(n - 2));
    _mm256_store_ps(f[c], _mm256_sub_ps(x, _mm256_cvtepi32_ps(i)));
    index = _mm256_add_epi32(index, _mm256_mullo_epi32(i, _mm256_set1_epi32(strides[c])));
  }
  const int sg = strides[1], sb = strides[2];
  auto cell = [&](auto at) {
    constexpr int k = decltype(at)::value;
    const float* q = t + _mm256_extract_epi32(index, k);
    const __m256 fg = _mm256_broadcast_ss(&f[1][k]), fb = _mm256_broadcast_ss(&f[2][k]);
    const __m256 c00 = _mm256_loadu_ps(q), c10 = _mm256_loadu_ps(q + sg);
    const __m256 c01 = _mm256_loadu_ps(q + sb), c11 = _mm256_loadu_ps(q + sb + sg);
    // Both ends along red at once, in the two halves.
    const __m256 c0 = lerp(c00, c10, fg), c1 = lerp(c01, c11, fg);
    return lerp(c0, c1, fb);
  };
  __m256i out[4];
  auto pair = [&](auto at) {
    constexpr int k = decltype(at)::value;
    const __m256 e0 = cell(std::integral_constant<int, k>{});
    const __m256 e1 = cell(std::integral_constant<int, k + 1>{});
    // Pixel k's lower ends beside pixel k + 1's, and their upper ends.
    const __m256 lo = _mm256_permute2f128_ps(e0, e1, 0x20), hi = _mm256_permute2f128_ps(e0, e1, 0x31);
    const __m256 fr = _mm256_set_m128(_mm_broadcast_ss(&f[0][k + 1]), _mm_broadcast_ss(&f[0][k]));
    const __m256 v = clip01(lerp(lo, hi, fr));
    out[k / 2] = _mm256_cvttps_epi32(
        _mm256_fmadd_ps(v, _mm256_set1_ps(65535.0f), _mm256_set1_ps(0.5f)));
  };
  pair(std::integral_constant<int, 0>{});
  pair(std::integral_constant<int, 2>{});
  pair(std::integral_constant<int, 4>{});
  pair(std::integral_constant<int, 6>{});
  // Pixels 0 and 2 | 1 and 3 after packing; put back in order, then the alpha in each pixel's
  // fourth value.
  for (int h = 0; h < 2; ++h) {
    const __m256i packed =
        _mm256_permute4x64_epi64(_mm256_packus_epi32(out[2 * h], out[2 * h + 1]), 0xD8);
    const __m128i a4 = h ? _mm256_extracti128_si256(a, 1) : _mm256_castsi256_si128(a);
    const __m256i alpha = _mm256_slli_epi64(_mm256_cvtepu32_epi64(a4), 48);
    px[h] = _mm256_blend_epi16(packed, alpha, 0x88);
  }
}

__m256i to16(__m256 v) {
  return _mm256_cvttps_epi32(
      _mm256_fmadd_ps(clip01(v), _mm256_set1_ps(65535.0f), _mm256_set1_ps(0.5f)));
}

// 2^y (kExp2Q): y held to -126 .. 127, so that the result is a normal float times a power of
// two, as the AVX-512 form's scaling gives it.
[[gnu::always_inline]] inline __m256 exp2v(__m256 y) {
  y = _mm256_min_ps(_mm256_max_ps(y, _mm256_set1_ps(-126.0f)), _mm256_set1_ps(127.0f));
  const __m256 n = _mm256_round_ps(y, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  const __m256 f = _mm256_sub_ps(y, n);
  __m256 q = _mm256_set1_ps(kExp2Q[4]);
  for (int i = 3; i >= 0; --i) q = _mm256_fmadd_ps(q, f, _mm256_set1_ps(kExp2Q[i]));
  const __m256 p = _mm256_fmadd_ps(q, f, _mm256_set1_ps(1.0f));
  const __m256i e = _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(n), _mm256_set1_epi32(127)), 23);
  return _mm256_mul_ps(p, _mm256_castsi256_ps(e));
}

// log2 x for normal, finite x > 0 (kLog2P): the mantissa taken to 0.75 .. 1.5, as the AVX-512
// form's mantissa step gives it.
[[gnu::always_inline]] inline __m256 log2v(__m256 x) {
  const __m256i bits = _mm256_castps_si256(x);
  __m256i e = _mm256_sub_epi32(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(127));
  __m256 m = _mm256_castsi256_ps(_mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi32(0x7FFFFF)),
                                                 _mm256_set1_epi32(0x3F800000)));
  const __m256 big = _mm256_cmp_ps(m, _mm256_set1_ps(1.5f), _CMP_GE_OQ);
  m = _mm256_blendv_ps(m, _mm256_mul_ps(m, _mm256_set1_ps(0.5f)), big);
  e = _mm256_sub_epi32(e, _mm256_castps_si256(big));
  const __m256 u = _mm256_sub_ps(m, _mm256_set1_ps(1.0f));
  __m256 p = _mm256_set1_ps(kLog2P[8]);
  for (int i = 7; i >= 0; --i) p = _mm256_fmadd_ps(p, u, _mm256_set1_ps(kLog2P[i]));
  return _mm256_fmadd_ps(p, u, _mm256_cvtepi32_ps(e));
}

// x^p for x in 0..1: 0 at 0 (and below the normal floats).
[[gnu::always_inline]] inline __m256 powv(__m256 x, __m256 p) {
  const __m256 tiny = _mm256_cmp_ps(x, _mm256_set1_ps(1.17549435e-38f), _CMP_LT_OQ);
  const __m256 safe = _mm256_max_ps(x, _mm256_set1_ps(1.17549435e-38f));
  return _mm256_andnot_ps(tiny, exp2v(_mm256_mul_ps(p, log2v(safe))));
}

// One step over `blocks` blocks of eight values, each result held to 0..1; `Held` when the step
// itself cannot leave 0..1 (but for rounding, which the next step or the output holds).
template <bool Held = false, class Fn>
void each(float* v, int blocks, Fn fn) {
  for (int k = 0; k < blocks; ++k) {
    const __m256 x = fn(_mm256_load_ps(v + 8 * k));
    _mm256_store_ps(v + 8 * k, Held ? x : clip01(x));
  }
}

// A curve with a straight foot: below `knee` v times `slope`, else `above(v)`.
template <bool Inclusive, class Fn>
void footed(float* v, int blocks, float knee, float slope, Fn above) {
  const __m256 k = _mm256_set1_ps(knee), s = _mm256_set1_ps(slope);
  each<true>(v, blocks, [&](__m256 x) {
    const __m256 low = _mm256_cmp_ps(x, k, Inclusive ? _CMP_LE_OQ : _CMP_LT_OQ);
    return _mm256_blendv_ps(above(x), _mm256_mul_ps(x, s), low);
  });
}

void runOp(const ColourOp& op, float* v, int blocks) {
  const __m256 a = _mm256_set1_ps(op.a), b = _mm256_set1_ps(op.b), c = _mm256_set1_ps(op.c);
  const __m256 one = _mm256_set1_ps(1.0f);
  switch (op.kind) {
    case ColourOp::kMulAdd: return each(v, blocks, [&](__m256 x) { return _mm256_fmadd_ps(x, a, b); });
    case ColourOp::kMin: return each(v, blocks, [&](__m256 x) { return _mm256_min_ps(x, a); });
    // The curves take 0..1 onto itself.
    case ColourOp::kPow: return each<true>(v, blocks, [&](__m256 x) { return powv(x, a); });
    case ColourOp::kLogTo:
      return each<true>(v, blocks, [&](__m256 x) { return _mm256_fmsub_ps(exp2v(_mm256_mul_ps(x, b)), c, c); });
    case ColourOp::kLogFrom:
      return each<true>(v, blocks, [&](__m256 x) { return _mm256_mul_ps(log2v(_mm256_fmadd_ps(x, b, one)), c); });
    case ColourOp::kBt709To:
      return footed<false>(v, blocks, 0.081f, 1 / 4.5f, [&](__m256 x) {
        return powv(_mm256_mul_ps(_mm256_add_ps(x, _mm256_set1_ps(0.099f)), _mm256_set1_ps(1 / 1.099f)),
                    _mm256_set1_ps(1 / 0.45f));
      });
    case ColourOp::kBt709From:
      return footed<false>(v, blocks, 0.018f, 4.5f, [&](__m256 x) {
        return _mm256_fmsub_ps(powv(x, _mm256_set1_ps(0.45f)), _mm256_set1_ps(1.099f), _mm256_set1_ps(0.099f));
      });
    case ColourOp::kSrgbTo:
      return footed<true>(v, blocks, 0.04045f, 1 / 12.92f, [&](__m256 x) {
        return powv(_mm256_mul_ps(_mm256_add_ps(x, _mm256_set1_ps(0.055f)), _mm256_set1_ps(1 / 1.055f)),
                    _mm256_set1_ps(2.4f));
      });
    case ColourOp::kSrgbFrom:
      return footed<true>(v, blocks, 0.0031308f, 12.92f, [&](__m256 x) {
        return _mm256_fmsub_ps(powv(x, _mm256_set1_ps(1 / 2.4f)), _mm256_set1_ps(1.055f), _mm256_set1_ps(0.055f));
      });
  }
}

}  // namespace

void colourRowAvx2(const ColourRow& row, const int32_t* r, const int32_t* g, const int32_t* b,
                   const int32_t* a, int n, uint16_t* out, uint8_t* bgra) {
  // A copy of its own: stores to `out` cannot change it, so nothing is read again.
  const ColourRow c = row;
  // The row in pieces that stay in the first-level cache while each step runs over them.
  constexpr int kPiece = 256;
  alignas(32) float v[3][kPiece];
  const int32_t* in[3] = {r, g, b};
  const __m256 unit = _mm256_set1_ps(1.0f / 65535.0f);
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (int x0 = 0; x0 < n; x0 += kPiece) {
    const int len = n - x0 < kPiece ? n - x0 : kPiece;
    const int blocks = (len + 7) / 8;
    // The last block of a row may be short: its lanes past the end are neither read nor written.
    auto mask = [&](int k) {
      return _mm256_cmpgt_epi32(_mm256_set1_epi32(len - 8 * k), lane);
    };
    // Whole blocks by plain loads, the short one masked.
    const int full = len / 8;
    for (int ch = 0; ch < 3; ++ch) {
      for (int k = 0; k < full; ++k) {
        const __m256i i = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in[ch] + x0 + 8 * k));
        _mm256_store_ps(v[ch] + 8 * k, _mm256_mul_ps(_mm256_cvtepi32_ps(i), unit));
      }
      for (int k = full; k < blocks; ++k) {
        const __m256i i = _mm256_maskload_epi32(in[ch] + x0 + 8 * k, mask(k));
        _mm256_store_ps(v[ch] + 8 * k, _mm256_mul_ps(_mm256_cvtepi32_ps(i), unit));
      }
    }
    auto segment = [&](int s) {
      for (int ch = 0; ch < 3; ++ch)
        for (int o = 0; o < c.count[s][ch]; ++o) {
          const ColourOp& op = c.ops[s][ch][o];
          if (!c.wide) {
            runOp(op, v[ch], blocks);
            continue;
          }
          // Sixteen at a time; an odd block of eight in this form.
          colourOpAvx512(op, v[ch], blocks / 2);
          if (blocks % 2) runOp(op, v[ch] + 16 * (blocks / 2), 1);
        }
    };
    segment(0);
    if (c.m) {
      const float* m = c.m;
      for (int k = 0; k < blocks; ++k) {
        const __m256 R = _mm256_load_ps(v[0] + 8 * k), G = _mm256_load_ps(v[1] + 8 * k),
                     B = _mm256_load_ps(v[2] + 8 * k);
        for (int ch = 0; ch < 3; ++ch) {
          __m256 s = _mm256_fmadd_ps(_mm256_set1_ps(m[4 * ch]), R, _mm256_set1_ps(m[4 * ch + 3]));
          s = _mm256_fmadd_ps(_mm256_set1_ps(m[4 * ch + 1]), G, s);
          _mm256_store_ps(v[ch] + 8 * k, clip01(_mm256_fmadd_ps(_mm256_set1_ps(m[4 * ch + 2]), B, s)));
        }
      }
    }
    segment(1);
    if (c.saturate) {
      const __m256 s = _mm256_set1_ps(c.saturation);
      for (int k = 0; k < blocks; ++k) {
        const __m256 R = _mm256_load_ps(v[0] + 8 * k), G = _mm256_load_ps(v[1] + 8 * k),
                     B = _mm256_load_ps(v[2] + 8 * k);
        const __m256 l = _mm256_fmadd_ps(
            _mm256_set1_ps(0.2126f), R,
            _mm256_fmadd_ps(_mm256_set1_ps(0.7152f), G, _mm256_mul_ps(_mm256_set1_ps(0.0722f), B)));
        _mm256_store_ps(v[0] + 8 * k, clip01(_mm256_fmadd_ps(_mm256_sub_ps(R, l), s, l)));
        _mm256_store_ps(v[1] + 8 * k, clip01(_mm256_fmadd_ps(_mm256_sub_ps(G, l), s, l)));
        _mm256_store_ps(v[2] + 8 * k, clip01(_mm256_fmadd_ps(_mm256_sub_ps(B, l), s, l)));
      }
    }
    segment(2);
    const size_t bytes = bgra ? 4 : 8;  // a pixel's
    uint8_t* const to = bgra ? bgra : reinterpret_cast<uint8_t*>(out);
    if (c.look && c.wide) {
      lookRowAvx512(c.look, c.lookN, v[0], v[1], v[2], a + x0, len, to + size_t(x0) * bytes,
                    bgra != nullptr);
      continue;
    }
    for (int k = 0; k < blocks; ++k) {
      const int at = x0 + 8 * k;
      const __m256i alpha = len - 8 * k >= 8
                                ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + at))
                                : _mm256_maskload_epi32(a + at, mask(k));
      const __m256 rgb[3] = {_mm256_load_ps(v[0] + 8 * k), _mm256_load_ps(v[1] + 8 * k),
                             _mm256_load_ps(v[2] + 8 * k)};
      __m256i px[2];
      if (c.look) {
        look(c.look, c.lookN, rgb, alpha, px);
      } else {
        const __m256i r16 = to16(rgb[0]), g16 = to16(rgb[1]), b16 = to16(rgb[2]);
        const __m256i outRg = _mm256_or_si256(r16, _mm256_slli_epi32(g16, 16));
        const __m256i outBa = _mm256_or_si256(b16, _mm256_slli_epi32(alpha, 16));
        // Into pixel order: R | G and B | A of each pixel side by side.
        const __m256i lo = _mm256_unpacklo_epi32(outRg, outBa);
        const __m256i hi = _mm256_unpackhi_epi32(outRg, outBa);
        px[0] = _mm256_permute2x128_si256(lo, hi, 0x20);
        px[1] = _mm256_permute2x128_si256(lo, hi, 0x31);
      }
      if (len - 8 * k >= 8) {
        storePixels(px, bgra, to + size_t(at) * bytes);
      } else {
        alignas(32) uint8_t tail[64];
        storePixels(px, bgra, tail);
        std::memcpy(to + size_t(at) * bytes, tail, size_t(len - 8 * k) * bytes);
      }
    }
  }
}

void bgraRowAvx2(const uint16_t* px, int n, uint8_t* out) {
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m256i p[2] = {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + 4 * x)),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + 4 * x + 16))};
    storePixels(p, true, out + 4 * x);
  }
  for (; x < n; ++x) {
    out[4 * x] = uint8_t(px[4 * x + 2] >> 8);
    out[4 * x + 1] = uint8_t(px[4 * x + 1] >> 8);
    out[4 * x + 2] = uint8_t(px[4 * x] >> 8);
    out[4 * x + 3] = uint8_t(px[4 * x + 3] >> 8);
  }
}

int sharpenRowAvx2(const uint16_t* up, const uint16_t* mid, const uint16_t* down, int from, int n,
                   float amount, uint16_t* out) {
  const __m256 a = _mm256_set1_ps(amount), ninth = _mm256_set1_ps(1.0f / 9);
  const __m256 top = _mm256_set1_ps(65535.0f), half = _mm256_set1_ps(0.5f);
  auto at = [](const uint16_t* p) {
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  };
  int i = from;
  for (; i + 12 <= n; i += 8) {
    // The nine values around each: three rows, each at the pixel and its two neighbours.
    __m256i sum = _mm256_setzero_si256();
    for (const uint16_t* row : {up, mid, down})
      sum = _mm256_add_epi32(sum, _mm256_add_epi32(_mm256_add_epi32(at(row + i - 4), at(row + i)),
                                                   at(row + i + 4)));
    const __m128i self = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mid + i));
    const __m256 v = _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(self));
    __m256 r = _mm256_add_ps(v, _mm256_mul_ps(a, _mm256_sub_ps(v, _mm256_mul_ps(_mm256_cvtepi32_ps(sum), ninth))));
    r = _mm256_min_ps(_mm256_max_ps(r, _mm256_setzero_ps()), top);
    const __m256i q = _mm256_cvttps_epi32(_mm256_add_ps(r, half));
    const __m128i packed =
        _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi32(q, q), 0x08));
    // Alpha is not sharpened.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_blend_epi16(packed, self, 0x88));
  }
  return i;
}

int resampleRowAvx2(const uint16_t* src, ptrdiff_t pp, int w, int h, const ResampleRow& at,
                    const float* k, int from, int n, uint16_t* out) {
  const __m256 lo = _mm256_set1_ps(-0.5f), zero = _mm256_setzero_ps();
  const __m256 xEnd = _mm256_set1_ps(float(w) - 0.5f), yEnd = _mm256_set1_ps(float(h) - 0.5f);
  const __m256 xLast = _mm256_set1_ps(float(w - 1)), yLast = _mm256_set1_ps(float(h - 1));
  const __m256i xTop = _mm256_set1_epi32(w - 2), yTop = _mm256_set1_epi32(h - 2);
  const __m256 max16 = _mm256_set1_ps(65535.0f), half = _mm256_set1_ps(0.5f);
  const __m256 one = _mm256_set1_ps(1.0f);
  // Black with full alpha, for pixels that read outside the picture.
  const __m256i black = _mm256_set1_epi64x(int64_t(0xFFFF000000000000ull));
  const bool affine = at.sx == nullptr;
  const __m256d sx0 = _mm256_set1_pd(at.sx0), ax = _mm256_set1_pd(at.ax);
  const __m256d sy0 = _mm256_set1_pd(at.sy0), ay = _mm256_set1_pd(at.ay);
  const __m256d steps = _mm256_setr_pd(0, 1, 2, 3);
  alignas(32) int offset[8];
  int x = from;
  for (; x + 8 <= n; x += 8) {
    // Where each pixel reads, eight at a time: as the scalar form, clamped to the picture.
    __m256 X, Y;
    if (affine) {
      // The double sums the scalar form makes, then rounded to float as it stores them.
      const __m256d i0 = _mm256_add_pd(_mm256_set1_pd(double(x)), steps);
      const __m256d i1 = _mm256_add_pd(i0, _mm256_set1_pd(4.0));
      X = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_add_pd(sx0, _mm256_mul_pd(ax, i1))),
                          _mm256_cvtpd_ps(_mm256_add_pd(sx0, _mm256_mul_pd(ax, i0))));
      Y = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_add_pd(sy0, _mm256_mul_pd(ay, i1))),
                          _mm256_cvtpd_ps(_mm256_add_pd(sy0, _mm256_mul_pd(ay, i0))));
    } else {
      X = _mm256_loadu_ps(at.sx + x);
      Y = _mm256_loadu_ps(at.sy + x);
    }
    const __m256i in = _mm256_castps_si256(_mm256_and_ps(
        _mm256_and_ps(_mm256_cmp_ps(X, lo, _CMP_GT_OQ), _mm256_cmp_ps(Y, lo, _CMP_GT_OQ)),
        _mm256_and_ps(_mm256_cmp_ps(X, xEnd, _CMP_LT_OQ), _mm256_cmp_ps(Y, yEnd, _CMP_LT_OQ))));
    const __m256 cx = _mm256_min_ps(_mm256_max_ps(X, zero), xLast);
    const __m256 cy = _mm256_min_ps(_mm256_max_ps(Y, zero), yLast);
    const __m256i ix = _mm256_min_epi32(_mm256_cvttps_epi32(cx), xTop);
    const __m256i iy = _mm256_min_epi32(_mm256_cvttps_epi32(cy), yTop);
    // Every read is inside the picture (the indices are clamped); pixels outside are made black
    // after.
    const __m256i rowWords = _mm256_mullo_epi32(iy, _mm256_set1_epi32(int(pp)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(offset),
                       _mm256_add_epi32(rowWords, _mm256_slli_epi32(ix, 2)));
    const __m256 fx = _mm256_sub_ps(cx, _mm256_cvtepi32_ps(ix));
    const __m256 fy = _mm256_sub_ps(cy, _mm256_cvtepi32_ps(iy));
    const __m256 kk = k ? _mm256_loadu_ps(k + x) : one;
    if (affine) {
      // The source is read along a slanted line: fetch ahead of it.
      const double px = at.sx0 + at.ax * (x + 32), py = at.sy0 + at.ay * (x + 32);
      if (px >= 0 && py >= 0 && px < w - 1 && py < h - 1) {
        const uint16_t* ahead = src + std::ptrdiff_t(py) * pp + std::ptrdiff_t(px) * 4;
        _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(ahead + pp), _MM_HINT_T0);
      }
    }
    // Two pixels a step, one to each half of a register: a pixel and its right neighbour on the
    // row (a, b) and on the row below (c, d).
    for (int j = 0; j < 4; ++j) {
      const __m256i pair = _mm256_setr_epi32(2 * j, 2 * j, 2 * j, 2 * j, 2 * j + 1, 2 * j + 1,
                                             2 * j + 1, 2 * j + 1);
      const uint16_t* p0 = src + offset[2 * j];
      const uint16_t* p1 = src + offset[2 * j + 1];
      const __m256i top = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p1),
                                              reinterpret_cast<const __m128i*>(p0));
      const __m256i bottom = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p1 + pp),
                                                 reinterpret_cast<const __m128i*>(p0 + pp));
      const __m256i z = _mm256_setzero_si256();
      const __m256 a = _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(top, z));
      const __m256 b = _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(top, z));
      const __m256 c = _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(bottom, z));
      const __m256 d = _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(bottom, z));
      const __m256 px = _mm256_permutevar8x32_ps(fx, pair);
      const __m256 py = _mm256_permutevar8x32_ps(fy, pair);
      // Across first (a to b beside c to d), then down, as the scalar form.
      const __m256 t = _mm256_add_ps(a, _mm256_mul_ps(px, _mm256_sub_ps(b, a)));
      const __m256 u = _mm256_add_ps(c, _mm256_mul_ps(px, _mm256_sub_ps(d, c)));
      __m256 v = _mm256_add_ps(t, _mm256_mul_ps(py, _mm256_sub_ps(u, t)));
      // Colour times k, alpha as it is.
      v = _mm256_mul_ps(v, _mm256_blend_ps(_mm256_permutevar8x32_ps(kk, pair), one, 0x88));
      v = _mm256_min_ps(_mm256_max_ps(v, zero), max16);
      const __m256i q = _mm256_cvttps_epi32(_mm256_add_ps(v, half));
      // Both pixels' four values into the low half, then black where the read was outside.
      const __m256i both = _mm256_permute4x64_epi64(_mm256_packus_epi32(q, q), 0x08);
      const __m128i keep = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
          in, _mm256_setr_epi32(2 * j, 2 * j, 2 * j + 1, 2 * j + 1, 0, 0, 0, 0)));
      const __m128i px16 = _mm_blendv_epi8(_mm256_castsi256_si128(black), _mm256_castsi256_si128(both), keep);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + std::ptrdiff_t(x + 2 * j) * 4), px16);
    }
  }
  return x;
}

}  // namespace qbhd
