#include "codec/CorrectionKernels.h"

#include <immintrin.h>

#include <cstddef>

namespace qbhd {
namespace {

__m256 clip01(__m256 v) {
  // max first: a NaN becomes 0, as in the scalar form.
  return _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
}

// Linear interpolation over 0..1 in a table of `steps` intervals, each its first value and the
// step to the next: one 64-bit read an interval.
__m256 lookup(const float* pairs, __m256 v, int steps) {
  const __m256 x = _mm256_mul_ps(clip01(v), _mm256_set1_ps(float(steps)));
  const __m256i i = _mm256_min_epi32(_mm256_cvttps_epi32(x), _mm256_set1_epi32(steps - 1));
  const __m256 f = _mm256_sub_ps(x, _mm256_cvtepi32_ps(i));
  const auto* table = reinterpret_cast<const double*>(pairs);
  // The masked form, with every lane on: the plain one leaves its source undefined.
  const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  auto gather = [&](__m128i at) {
    return _mm256_castpd_ps(_mm256_mask_i32gather_pd(_mm256_setzero_pd(), table, at, all, 8));
  };
  const __m256 lo = gather(_mm256_castsi256_si128(i)), hi = gather(_mm256_extracti128_si256(i, 1));
  // Values and steps of intervals 0 1 4 5 | 2 3 6 7; the middle quarters swapped into order.
  const __m256 a = _mm256_castpd_ps(
      _mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(lo, hi, 0x88)), 0xD8));
  const __m256 d = _mm256_castpd_ps(
      _mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(lo, hi, 0xDD)), 0xD8));
  return _mm256_fmadd_ps(f, d, a);
}

__m256 lerp(__m256 a, __m256 b, __m256 f) { return _mm256_fmadd_ps(f, _mm256_sub_ps(b, a), a); }

// The look for eight pixels, written to `p` with alpha `a` (eight 32-bit values). A cell's two
// corners along red are one 256-bit load of R, G, B and the pad each; two pixels to a vector.
void lookAndStore(const float* t, int n, const __m256 rgb[3], __m256i a, uint16_t* p) {
  alignas(32) int base[8];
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
  _mm256_store_si256(reinterpret_cast<__m256i*>(base), index);
  const int sg = strides[1], sb = strides[2];
  __m256i out[4];
  for (int k = 0; k < 8; k += 2) {
    const float* q0 = t + base[k];
    const float* q1 = t + base[k + 1];
    auto both = [&](const float* v) {
      return _mm256_setr_m128(_mm_set1_ps(v[k]), _mm_set1_ps(v[k + 1]));
    };
    const __m256 fr = both(f[0]), fg = both(f[1]), fb = both(f[2]);
    // Along red: the two pixels' lower corners in one vector, their upper ones in the other.
    auto alongRed = [&](int o) {
      const __m256 a = _mm256_loadu_ps(q0 + o), b = _mm256_loadu_ps(q1 + o);
      return lerp(_mm256_permute2f128_ps(a, b, 0x20), _mm256_permute2f128_ps(a, b, 0x31), fr);
    };
    const __m256 c00 = alongRed(0);
    const __m256 c10 = alongRed(sg);
    const __m256 c01 = alongRed(sb);
    const __m256 c11 = alongRed(sb + sg);
    const __m256 v = clip01(lerp(lerp(c00, c10, fg), lerp(c01, c11, fg), fb));
    out[k / 2] = _mm256_cvttps_epi32(
        _mm256_fmadd_ps(v, _mm256_set1_ps(65535.0f), _mm256_set1_ps(0.5f)));
  }
  // Pixels 0 and 2 | 1 and 3 after packing; put back in order, then the alpha in each pixel's
  // fourth value.
  for (int h = 0; h < 2; ++h) {
    const __m256i packed =
        _mm256_permute4x64_epi64(_mm256_packus_epi32(out[2 * h], out[2 * h + 1]), 0xD8);
    const __m128i a4 = h ? _mm256_extracti128_si256(a, 1) : _mm256_castsi256_si128(a);
    const __m256i alpha = _mm256_slli_epi64(_mm256_cvtepu32_epi64(a4), 48);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 16 * h),
                        _mm256_blend_epi16(packed, alpha, 0x88));
  }
}

__m256i to16(__m256 v) {
  return _mm256_cvttps_epi32(
      _mm256_fmadd_ps(clip01(v), _mm256_set1_ps(65535.0f), _mm256_set1_ps(0.5f)));
}

}  // namespace

int colourRowAvx2(const ColourRow& row, const int32_t* r, const int32_t* g, const int32_t* b,
                  const int32_t* a, int n, uint16_t* out) {
  // A copy of its own: stores to `out` cannot change it, so nothing is read again.
  const ColourRow c = row;
  const int whole = n - n % 8;
  auto load = [](const int32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  };
  for (int x = 0; x < whole; x += 8) {
    uint16_t* p = out + std::ptrdiff_t(x) * 4;
    const __m256i alpha = load(a + x);
    __m256 rgb[3] = {_mm256_i32gather_ps(c.first[0], load(r + x), 4),
                     _mm256_i32gather_ps(c.first[1], load(g + x), 4),
                     _mm256_i32gather_ps(c.first[2], load(b + x), 4)};
    if (c.matrixCurve[0]) {
      const float* m = c.m;
      __m256 v[3];
      for (int k = 0; k < 3; ++k) {
        __m256 s = _mm256_fmadd_ps(_mm256_set1_ps(m[4 * k]), rgb[0], _mm256_set1_ps(m[4 * k + 3]));
        s = _mm256_fmadd_ps(_mm256_set1_ps(m[4 * k + 1]), rgb[1], s);
        v[k] = _mm256_fmadd_ps(_mm256_set1_ps(m[4 * k + 2]), rgb[2], s);
      }
      for (int k = 0; k < 3; ++k) rgb[k] = lookup(c.matrixCurve[k], v[k], c.steps);
    }
    if (c.saturationCurve[0]) {
      const __m256 l = _mm256_fmadd_ps(
          _mm256_set1_ps(0.2126f), rgb[0],
          _mm256_fmadd_ps(_mm256_set1_ps(0.7152f), rgb[1], _mm256_mul_ps(_mm256_set1_ps(0.0722f), rgb[2])));
      const __m256 s = _mm256_set1_ps(c.saturation);
      for (int k = 0; k < 3; ++k)
        rgb[k] = lookup(c.saturationCurve[k], clip01(_mm256_fmadd_ps(_mm256_sub_ps(rgb[k], l), s, l)),
                        c.steps);
    }
    if (c.look) {
      lookAndStore(c.look, c.lookN, rgb, alpha, p);
      continue;
    }
    const __m256i r16 = to16(rgb[0]), g16 = to16(rgb[1]), b16 = to16(rgb[2]);
    const __m256i outRg = _mm256_or_si256(r16, _mm256_slli_epi32(g16, 16));
    const __m256i outBa = _mm256_or_si256(b16, _mm256_slli_epi32(alpha, 16));
    // Into pixel order: R | G and B | A of each pixel side by side.
    const __m256i lo = _mm256_unpacklo_epi32(outRg, outBa), hi = _mm256_unpackhi_epi32(outRg, outBa);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 16), _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  return whole;
}

int resampleRowAvx2(const uint16_t* src, ptrdiff_t pp, int w, int h, const float* sx,
                    const float* sy, const float* k, int n, uint16_t* out) {
  const int whole = n - n % 8;
  const __m256 lo = _mm256_set1_ps(-0.5f), zero = _mm256_setzero_ps();
  const __m256 xEnd = _mm256_set1_ps(float(w) - 0.5f), yEnd = _mm256_set1_ps(float(h) - 0.5f);
  const __m256 xLast = _mm256_set1_ps(float(w - 1)), yLast = _mm256_set1_ps(float(h - 1));
  const __m256i xTop = _mm256_set1_epi32(w - 2), yTop = _mm256_set1_epi32(h - 2);
  alignas(32) int x0[8], y0[8], inside[8];
  alignas(32) float fx[8], fy[8];
  const __m128 max16 = _mm_set1_ps(65535.0f), half = _mm_set1_ps(0.5f);
  for (int x = 0; x < whole; x += 8) {
    // Where each pixel reads, eight at a time: as the scalar form, clamped to the picture.
    const __m256 X = _mm256_loadu_ps(sx + x), Y = _mm256_loadu_ps(sy + x);
    const __m256 in = _mm256_and_ps(
        _mm256_and_ps(_mm256_cmp_ps(X, lo, _CMP_GT_OQ), _mm256_cmp_ps(Y, lo, _CMP_GT_OQ)),
        _mm256_and_ps(_mm256_cmp_ps(X, xEnd, _CMP_LT_OQ), _mm256_cmp_ps(Y, yEnd, _CMP_LT_OQ)));
    const __m256 cx = _mm256_min_ps(_mm256_max_ps(X, zero), xLast);
    const __m256 cy = _mm256_min_ps(_mm256_max_ps(Y, zero), yLast);
    const __m256i ix = _mm256_min_epi32(_mm256_cvttps_epi32(cx), xTop);
    const __m256i iy = _mm256_min_epi32(_mm256_cvttps_epi32(cy), yTop);
    _mm256_store_si256(reinterpret_cast<__m256i*>(x0), ix);
    _mm256_store_si256(reinterpret_cast<__m256i*>(y0), iy);
    _mm256_store_si256(reinterpret_cast<__m256i*>(inside), _mm256_castps_si256(in));
    _mm256_store_ps(fx, _mm256_sub_ps(cx, _mm256_cvtepi32_ps(ix)));
    _mm256_store_ps(fy, _mm256_sub_ps(cy, _mm256_cvtepi32_ps(iy)));
    for (int i = 0; i < 8; ++i) {
      uint16_t* o = out + std::ptrdiff_t(x + i) * 4;
      if (!inside[i]) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_set_epi16(0, 0, 0, 0, -1, 0, 0, 0));
        continue;
      }
      // A pixel and its right neighbour on the row and on the row below: a, b | c, d.
      const uint16_t* p = src + std::ptrdiff_t(y0[i]) * pp + std::ptrdiff_t(x0[i]) * 4;
      const __m256 top = _mm256_cvtepi32_ps(
          _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
      const __m256 bottom = _mm256_cvtepi32_ps(
          _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pp))));
      // Across first (a to b beside c to d), then down, as the scalar form.
      const __m256 left = _mm256_permute2f128_ps(top, bottom, 0x20);
      const __m256 right = _mm256_permute2f128_ps(top, bottom, 0x31);
      const __m256 across = _mm256_add_ps(
          left, _mm256_mul_ps(_mm256_set1_ps(fx[i]), _mm256_sub_ps(right, left)));
      const __m128 t = _mm256_castps256_ps128(across), b = _mm256_extractf128_ps(across, 1);
      __m128 v = _mm_add_ps(t, _mm_mul_ps(_mm_set1_ps(fy[i]), _mm_sub_ps(b, t)));
      const float kk = k[x + i];
      v = _mm_mul_ps(v, _mm_setr_ps(kk, kk, kk, 1));
      v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), max16);
      const __m128i q = _mm_cvttps_epi32(_mm_add_ps(v, half));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi32(q, q));
    }
  }
  return whole;
}

}  // namespace qbhd
