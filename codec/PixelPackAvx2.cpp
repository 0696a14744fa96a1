// The v210 packing loop for AVX2 (built with -mavx2; run only where the processor has it): two
// groups of six pixels, eight words, a step.
#include "codec/PixelPackKernels.h"

#include <immintrin.h>

namespace qbhd {

void packV210Avx2(const int32_t* y, const int32_t* cb, const int32_t* cr, int groups, uint8_t* d) {
  // Word k of a group holds three samples at bits 0, 10 and 20; over two groups the eight
  // words' first samples are Cb0 Y1 Cr1 Y4 Cb3 Y7 Cr4 Y10, the second Y0 Cb1 Y3 Cr2 Y6 Cb4 Y9
  // Cr5 and the third Cr0 Y2 Cb2 Y5 Cr3 Y8 Cb5 Y11. Each is gathered from Y0-7, Y4-11, Cb0-7
  // and Cr0-7 by permutes and blends.
  const __m256i yLow0 = _mm256_setr_epi32(0, 1, 0, 4, 0, 7, 0, 0), yHigh0 = _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 0, 6);
  const __m256i c0 = _mm256_setr_epi32(0, 0, 1, 0, 3, 0, 4, 0);
  const __m256i yLow1 = _mm256_setr_epi32(0, 0, 3, 0, 6, 0, 0, 0), yHigh1 = _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 5, 0);
  const __m256i c1 = _mm256_setr_epi32(0, 1, 0, 2, 0, 4, 0, 5);
  const __m256i yLow2 = _mm256_setr_epi32(0, 2, 0, 5, 0, 0, 0, 0), yHigh2 = _mm256_setr_epi32(0, 0, 0, 0, 0, 4, 0, 7);
  const __m256i c2 = _mm256_setr_epi32(0, 0, 2, 0, 3, 0, 5, 0);
  const __m256i top = _mm256_set1_epi32(1023);
  auto clamp = [&](__m256i x) { return _mm256_min_epi32(_mm256_max_epi32(x, _mm256_setzero_si256()), top); };
  int g = 0;
  // Cb and Cr are read eight at a time: two groups use six, and the rows hold two more.
  for (; g + 2 < groups; g += 2) {
    const __m256i ya = clamp(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + 6 * g)));
    const __m256i yb = clamp(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + 6 * g + 4)));
    const __m256i u = clamp(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cb + 3 * g)));
    const __m256i v = clamp(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cr + 3 * g)));
    auto yPart = [&](__m256i lowIdx, __m256i highIdx, int highLanes) {
      const __m256i lo = _mm256_permutevar8x32_epi32(ya, lowIdx);
      const __m256i hi = _mm256_permutevar8x32_epi32(yb, highIdx);
      return highLanes == 0x80 ? _mm256_blend_epi32(lo, hi, 0x80)
             : highLanes == 0x40 ? _mm256_blend_epi32(lo, hi, 0x40)
                                 : _mm256_blend_epi32(lo, hi, 0xA0);
    };
    const __m256i pu0 = _mm256_permutevar8x32_epi32(u, c0), pv0 = _mm256_permutevar8x32_epi32(v, c0);
    const __m256i pu1 = _mm256_permutevar8x32_epi32(u, c1), pv1 = _mm256_permutevar8x32_epi32(v, c1);
    const __m256i pu2 = _mm256_permutevar8x32_epi32(u, c2), pv2 = _mm256_permutevar8x32_epi32(v, c2);
    // First: Cb at lanes 0 and 4, Cr at 2 and 6, Y at the odd lanes.
    const __m256i a = _mm256_blend_epi32(_mm256_blend_epi32(pu0, pv0, 0x44), yPart(yLow0, yHigh0, 0x80), 0xAA);
    // Second: Y at the even lanes, Cb at 1 and 5, Cr at 3 and 7.
    const __m256i b = _mm256_blend_epi32(_mm256_blend_epi32(pu1, pv1, 0x88), yPart(yLow1, yHigh1, 0x40), 0x55);
    // Third: Cr at lanes 0 and 4, Cb at 2 and 6, Y at the odd lanes.
    const __m256i c = _mm256_blend_epi32(_mm256_blend_epi32(pv2, pu2, 0x44), yPart(yLow2, yHigh2, 0xA0), 0xAA);
    const __m256i w = _mm256_or_si256(a, _mm256_or_si256(_mm256_slli_epi32(b, 10), _mm256_slli_epi32(c, 20)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 16 * g), w);
  }
  packV210Scalar(y + 6 * g, cb + 3 * g, cr + 3 * g, groups - g, d + 16 * g);
}

}  // namespace qbhd
