// The packing loops for SSE4.1 (built with -msse4.1; run only where the processor has it).
#include "codec/PixelPackKernels.h"

#include <smmintrin.h>

namespace qbhd {
namespace {

inline __m128i load4(const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Eight Y (16-bit) and four Cb, Cr (16-bit, low half) of four pairs.
inline void pairs4(const int32_t* y, const int32_t* cb, const int32_t* cr, __m128i& y16,
                   __m128i& cb16, __m128i& cr16) {
  y16 = _mm_packus_epi32(load4(y), load4(y + 4));
  cb16 = _mm_packus_epi32(load4(cb), load4(cb));
  cr16 = _mm_packus_epi32(load4(cr), load4(cr));
}

void uyvy(const int32_t* y, const int32_t* cb, const int32_t* cr, int pairs, uint8_t* d) {
  int i = 0;
  for (; i + 4 <= pairs; i += 4) {
    __m128i y16, cb16, cr16;
    pairs4(y + 2 * i, cb + i, cr + i, y16, cb16, cr16);
    const __m128i c = _mm_unpacklo_epi16(cb16, cr16);  // Cb0 Cr0 Cb1 Cr1 ...
    store(d + 4 * i, _mm_packus_epi16(_mm_unpacklo_epi16(c, y16), _mm_unpackhi_epi16(c, y16)));
  }
  packUyvyScalar(y + 2 * i, cb + i, cr + i, pairs - i, d + 4 * i);
}

void yu64(const int32_t* y, const int32_t* cb, const int32_t* cr, int pairs, uint8_t* d) {
  int i = 0;
  for (; i + 4 <= pairs; i += 4) {
    __m128i y16, cb16, cr16;
    pairs4(y + 2 * i, cb + i, cr + i, y16, cb16, cr16);
    const __m128i c = _mm_unpacklo_epi16(cr16, cb16);  // Cr0 Cb0 Cr1 Cb1 ...
    store(d + 8 * i, _mm_unpacklo_epi16(y16, c));      // Y0 Cr0 Y1 Cb0 ...
    store(d + 8 * i + 16, _mm_unpackhi_epi16(y16, c));
  }
  packYu64Scalar(y + 2 * i, cb + i, cr + i, pairs - i, d + 8 * i);
}

// Four pixels as 16-bit words in the order of (p, q, s, t) per pixel.
inline void quad16(__m128i p, __m128i q, __m128i s, __m128i t, uint8_t* d, __m128i swap,
                   bool bigEndian) {
  const __m128i pq = _mm_unpacklo_epi16(_mm_packus_epi32(p, p), _mm_packus_epi32(q, q));
  const __m128i st = _mm_unpacklo_epi16(_mm_packus_epi32(s, s), _mm_packus_epi32(t, t));
  __m128i lo = _mm_unpacklo_epi32(pq, st), hi = _mm_unpackhi_epi32(pq, st);
  if (bigEndian) {
    lo = _mm_shuffle_epi8(lo, swap);
    hi = _mm_shuffle_epi8(hi, swap);
  }
  store(d, lo);
  store(d + 16, hi);
}

inline __m128i swap16() { return _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14); }

void rg64(const int32_t* r, const int32_t* g, const int32_t* b, const int32_t* a, int n,
          uint8_t* d) {
  int x = 0;
  for (; x + 4 <= n; x += 4)
    quad16(load4(r + x), load4(g + x), load4(b + x), load4(a + x), d + 8 * x, swap16(), false);
  packRg64Scalar(r + x, g + x, b + x, a + x, n - x, d + 8 * x);
}

void b64a(const int32_t* r, const int32_t* g, const int32_t* b, const int32_t* a, int n,
          uint8_t* d) {
  int x = 0;
  for (; x + 4 <= n; x += 4)
    quad16(load4(a + x), load4(r + x), load4(g + x), load4(b + x), d + 8 * x, swap16(), true);
  packB64aScalar(r + x, g + x, b + x, a + x, n - x, d + 8 * x);
}

}  // namespace

const PackKernels kSse41Pack = {uyvy, yu64, packV210Scalar, rg64, b64a};

}  // namespace qbhd
