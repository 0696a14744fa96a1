#include "codec/CorrectionKernels.h"

#include <immintrin.h>

#include <cstddef>

namespace qbhd {
namespace {

__m256 clip01(__m256 v) {
  // max first: a NaN becomes 0, as in the scalar form.
  return _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
}

// Linear interpolation in a table of steps + 1 entries over 0..1.
__m256 lookup(const float* table, __m256 v, int steps) {
  const __m256 x = _mm256_mul_ps(clip01(v), _mm256_set1_ps(float(steps)));
  const __m256i i = _mm256_min_epi32(_mm256_cvttps_epi32(x), _mm256_set1_epi32(steps - 1));
  const __m256 f = _mm256_sub_ps(x, _mm256_cvtepi32_ps(i));
  const __m256 a = _mm256_i32gather_ps(table, i, 4);
  const __m256 b = _mm256_i32gather_ps(table + 1, i, 4);
  return _mm256_fmadd_ps(f, _mm256_sub_ps(b, a), a);
}

__m256 lerp(__m256 a, __m256 b, __m256 f) { return _mm256_fmadd_ps(f, _mm256_sub_ps(b, a), a); }

// The look for eight pixels, written to `p` with alpha `a` (eight 32-bit values). Each corner of
// a cell is one 128-bit load of R, G, B and the pad, two pixels to a vector.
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
    auto corner = [&](int o) { return _mm256_loadu2_m128(q1 + o, q0 + o); };
    auto both = [&](const float* v) {
      return _mm256_setr_m128(_mm_set1_ps(v[k]), _mm_set1_ps(v[k + 1]));
    };
    const __m256 fr = both(f[0]), fg = both(f[1]), fb = both(f[2]);
    const __m256 c00 = lerp(corner(0), corner(4), fr);
    const __m256 c10 = lerp(corner(sg), corner(sg + 4), fr);
    const __m256 c01 = lerp(corner(sb), corner(sb + 4), fr);
    const __m256 c11 = lerp(corner(sb + sg), corner(sb + sg + 4), fr);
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

}  // namespace qbhd
