// The per-channel colour steps sixteen values a step, for processors with AVX-512: the same
// arithmetic as the AVX2 form (CorrectionKernelsAvx2.cpp), operation for operation, so that both
// give the same values; only the width differs. The reciprocal estimate is the AVX2 one, taken on
// each half, since AVX-512's own is finer and would move the last bits.

#include "codec/CorrectionKernels.h"

// GCC 12's AVX-512 header starts some results from an undefined register and warns about it.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

namespace qbhd {
namespace {

__m512 clip01(__m512 v) {
  // max first: a NaN becomes 0, as in the scalar form.
  return _mm512_min_ps(_mm512_max_ps(v, _mm512_setzero_ps()), _mm512_set1_ps(1.0f));
}

__m512 exp2v(__m512 y) {
  y = _mm512_min_ps(_mm512_max_ps(y, _mm512_set1_ps(-127.0f)), _mm512_set1_ps(127.0f));
  const __m512 n = _mm512_roundscale_ps(y, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  const __m512 f = _mm512_sub_ps(y, n);
  static constexpr float k[7] = {1.0f,         0.6931471806f, 0.2402265070f, 0.0555041087f,
                                 0.0096181291f, 0.0013333558f, 0.0001540353f};
  __m512 p = _mm512_set1_ps(k[6]);
  for (int i = 5; i >= 0; --i) p = _mm512_fmadd_ps(p, f, _mm512_set1_ps(k[i]));
  const __m512i e =
      _mm512_slli_epi32(_mm512_add_epi32(_mm512_cvtps_epi32(n), _mm512_set1_epi32(127)), 23);
  return _mm512_mul_ps(p, _mm512_castsi512_ps(e));
}

__m512 log2v(__m512 x) {
  const __m512i bits = _mm512_castps_si512(x);
  __m512i e = _mm512_sub_epi32(_mm512_srli_epi32(bits, 23), _mm512_set1_epi32(127));
  __m512 m = _mm512_castsi512_ps(_mm512_or_si512(_mm512_and_si512(bits, _mm512_set1_epi32(0x7FFFFF)),
                                                 _mm512_set1_epi32(0x3F800000)));
  const __mmask16 big = _mm512_cmp_ps_mask(m, _mm512_set1_ps(1.41421356f), _CMP_GT_OQ);
  m = _mm512_mask_mul_ps(m, big, m, _mm512_set1_ps(0.5f));
  e = _mm512_mask_add_epi32(e, big, e, _mm512_set1_epi32(1));
  const __m512 one = _mm512_set1_ps(1.0f);
  const __m512 d = _mm512_add_ps(m, one);
  const __m256 rlo = _mm256_rcp_ps(_mm512_castps512_ps256(d));
  const __m256 rhi = _mm256_rcp_ps(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(d), 1)));
  __m512 r = _mm512_castpd_ps(
      _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(rlo)), _mm256_castps_pd(rhi), 1));
  r = _mm512_mul_ps(r, _mm512_fnmadd_ps(d, r, _mm512_set1_ps(2.0f)));
  const __m512 t = _mm512_mul_ps(_mm512_sub_ps(m, one), r);
  const __m512 t2 = _mm512_mul_ps(t, t);
  __m512 p = _mm512_fmadd_ps(t2, _mm512_set1_ps(1.0f / 7), _mm512_set1_ps(1.0f / 5));
  p = _mm512_fmadd_ps(p, t2, _mm512_set1_ps(1.0f / 3));
  p = _mm512_fmadd_ps(p, t2, one);
  const __m512 lnm = _mm512_mul_ps(_mm512_add_ps(t, t), p);
  return _mm512_fmadd_ps(lnm, _mm512_set1_ps(1.44269504f), _mm512_cvtepi32_ps(e));
}

__m512 powv(__m512 x, __m512 p) {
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

}  // namespace

void lookAvx512(const float* t, int n, const __m256 rgb[3], __m256i a, __m256i px[2]) {
  // Where each of the eight pixels falls in the table, as the AVX2 form works it out.
  alignas(32) int base[8];
  __m256 f[3];
  const __m256 scale = _mm256_set1_ps(float(n - 1));
  __m256i index = _mm256_setzero_si256();
  const int strides[3] = {4, n * 4, n * n * 4};
  for (int c = 0; c < 3; ++c) {
    const __m256 x = _mm256_mul_ps(
        _mm256_min_ps(_mm256_max_ps(rgb[c], _mm256_setzero_ps()), _mm256_set1_ps(1.0f)), scale);
    const __m256i i = _mm256_min_epi32(_mm256_cvttps_epi32(x), _mm256_set1_epi32(n - 2));
    f[c] = _mm256_sub_ps(x, _mm256_cvtepi32_ps(i));
    index = _mm256_add_epi32(index, _mm256_mullo_epi32(i, _mm256_set1_epi32(strides[c])));
  }
  _mm256_store_si256(reinterpret_cast<__m256i*>(base), index);
  const int sg = strides[1], sb = strides[2];
  auto lerp = [](__m512 x, __m512 y, __m512 w) { return _mm512_fmadd_ps(w, _mm512_sub_ps(y, x), x); };
  for (int h = 0; h < 2; ++h) {
    // Four pixels to a vector, one to each 128-bit lane.
    const int k = 4 * h;
    const float* q[4] = {t + base[k], t + base[k + 1], t + base[k + 2], t + base[k + 3]};
    const __m512i lanes = _mm512_setr_epi32(k, k, k, k, k + 1, k + 1, k + 1, k + 1, k + 2, k + 2,
                                            k + 2, k + 2, k + 3, k + 3, k + 3, k + 3);
    auto spread = [&](__m256 v) { return _mm512_permutexvar_ps(lanes, _mm512_castps256_ps512(v)); };
    const __m512 fr = spread(f[0]), fg = spread(f[1]), fb = spread(f[2]);
    // Along red: each pixel's lower corner in one vector, its upper one in the other.
    auto alongRed = [&](int o) {
      auto two = [&](const float* x, const float* y) {
        return _mm512_insertf32x4(
            _mm512_insertf32x4(_mm512_castps256_ps512(_mm256_loadu_ps(x + o)), _mm_loadu_ps(y + o), 2),
            _mm_loadu_ps(y + o + 4), 3);
      };
      const __m512 p01 = two(q[0], q[1]), p23 = two(q[2], q[3]);
      return lerp(_mm512_shuffle_f32x4(p01, p23, 0x88), _mm512_shuffle_f32x4(p01, p23, 0xDD), fr);
    };
    const __m512 c00 = alongRed(0);
    const __m512 c10 = alongRed(sg);
    const __m512 c01 = alongRed(sb);
    const __m512 c11 = alongRed(sb + sg);
    const __m512 v = clip01(lerp(lerp(c00, c10, fg), lerp(c01, c11, fg), fb));
    const __m512i q16 = _mm512_cvttps_epi32(
        _mm512_fmadd_ps(v, _mm512_set1_ps(65535.0f), _mm512_set1_ps(0.5f)));
    // The four pixels in order, then the alpha in each pixel's fourth value.
    const __m256i packed = _mm512_cvtusepi32_epi16(q16);
    const __m128i a4 = h ? _mm256_extracti128_si256(a, 1) : _mm256_castsi256_si128(a);
    const __m256i alpha = _mm256_slli_epi64(_mm256_cvtepu32_epi64(a4), 48);
    px[h] = _mm256_blend_epi16(packed, alpha, 0x88);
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
