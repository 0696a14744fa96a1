#pragma once
// The per-pixel colour pass of the corrections in a vector form for AVX2 (with FMA), built in
// its own source; the scalar form in Corrections.cpp finishes rows and runs where the processor
// lacks AVX2 or the scalar form is forced (Wavelet.h, forceSimd).

#include <cstddef>
#include <cstdint>

namespace qbhd {

struct ColourRow {
  const float* first[3];  // by the 16-bit value itself, 65536 entries
  int steps;              // intervals of the later tables over 0..1
  // The later tables: for each interval its first value and the step to the next.
  const float* matrixCurve[3];      // after the matrix; null: no matrix
  const float* m;                   // the 3 x 4 matrix
  const float* saturationCurve[3];  // after the saturation; null: no saturation
  float saturation;
  const float* look;  // n³ entries of R, G, B and a pad, red fastest; null: no look
  int lookN;
};

// Pixels 0 .. n - n % 8 of a row given as 16-bit values (0 to 65535) in separate R, G, B and A
// rows, written as 16-bit R, G, B, A pixels to `out` with their alpha as given; answers how many
// it did.
int colourRowAvx2(const ColourRow& c, const int32_t* r, const int32_t* g, const int32_t* b,
                  const int32_t* a, int n, uint16_t* out);

// Bilinear reads of `n` pixels of a 16-bit R, G, B, A picture of w x h pixels (both at least 2),
// `pp` values a row, at (sx[i], sy[i]) in pixel units, colour times k[i], into `out`; black
// beyond half a pixel past the picture's edge. Answers how many it did (n - n % 8).
int resampleRowAvx2(const uint16_t* src, ptrdiff_t pp, int w, int h, const float* sx,
                    const float* sy, const float* k, int n, uint16_t* out);

}  // namespace qbhd
