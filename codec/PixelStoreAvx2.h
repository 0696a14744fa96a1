#pragma once
// Eight finished pixels of the colour pass stored, for its AVX2 and AVX-512 forms; included only
// by their sources, which are built with AVX2. Each source keeps a copy of its own (internal
// linkage): one shared copy might be the one built for AVX-512 and run where there is none.

#include <immintrin.h>

namespace qbhd {
namespace {

// Eight 16-bit R, G, B, A pixels, four to a register, stored as they are or, when `bgra`, as
// B, G, R, A bytes: the top byte of each value.
[[gnu::always_inline]] inline void storePixels(const __m256i px[2], bool bgra, void* to) {
  if (!bgra) {
    _mm256_storeu_si256(static_cast<__m256i*>(to), px[0]);
    _mm256_storeu_si256(static_cast<__m256i*>(to) + 1, px[1]);
    return;
  }
  const __m256i bytes = _mm256_permute4x64_epi64(
      _mm256_packus_epi16(_mm256_srli_epi16(px[0], 8), _mm256_srli_epi16(px[1], 8)), 0xD8);
  const __m256i swap = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1,
                                        0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  _mm256_storeu_si256(static_cast<__m256i*>(to), _mm256_shuffle_epi8(bytes, swap));
}

}  // namespace
}  // namespace qbhd
