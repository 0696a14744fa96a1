#pragma once
// The per-pixel colour pass of the corrections in a vector form for AVX2 (with FMA), built in
// its own source, and a scalar form in Corrections.cpp that runs where the processor lacks AVX2
// or the scalar form is forced (Wavelet.h, forceSimd).
//
// The per-channel steps are worked out as they stand, not read from tables: tables of 16-bit
// inputs and fine curves did not fit the cache beside a look, and every keyframed frame had to
// build them anew.

#include <cstddef>
#include <cstdint>

namespace qbhd {

// One per-channel step; its result is held to 0..1, as every step's is.
struct ColourOp {
  enum Kind : uint8_t {
    kMulAdd,    // v a + b
    kMin,       // min(v, a)
    kPow,       // v^a
    kLogTo,     // (a^v - 1) / (a - 1): b = log2 a, c = 1 / (a - 1)
    kLogFrom,   // log(1 + (a - 1) v) / log a: b = a - 1, c = 1 / log2 a
    kBt709To,
    kBt709From,
    kSrgbTo,
    kSrgbFrom,
  };
  Kind kind;
  float a = 0, b = 0, c = 0;
};

// The steps of one picture, in order: the per-channel steps before the matrix, the matrix,
// those before the saturation, the saturation, those after it, the look.
struct ColourRow {
  const ColourOp* ops[3][3];  // [segment][channel]
  int count[3][3];
  const float* m;  // the 3 x 4 matrix; null: no matrix
  bool saturate;
  float saturation;
  const float* look;  // n³ entries of R, G, B and a pad, red fastest; null: no look
  int lookN;
  bool wide = false;  // the per-channel steps in the AVX-512 form
};

// The polynomials both vector forms evaluate, so that they give the same values: 2^f = 1 + f Q(f)
// for |f| <= 1/2 (within 1.6e-7 of it, relative, in floats), and log2 m = u P(u), u = m - 1, for
// m in 0.75 .. 1.5 (within 7.3e-8), both minimax fits. A result off by a few parts in 10^7 moves
// no 16-bit output by more than a fraction of a step, and each costs fewer steps than a series.
inline constexpr float kExp2Q[5] = {0.6931470037f, 0.2402224243f, 0.0555073358f, 0.0096715130f,
                                    0.0013264727f};
inline constexpr float kLog2P[9] = {1.4426950216f,  -0.7213494182f, 0.4809019566f,
                                    -0.3605296910f, 0.2881631255f,  -0.2433644384f,
                                    0.2171213478f,  -0.1719000190f, 0.0744467601f};

// One step over `blocks` blocks of sixteen values in the AVX-512 form (with the AVX2 form's
// arithmetic), for processors that have it; the AVX2 form's colour pass hands its per-channel
// steps here when `ColourRow::wide` is set.
void colourOpAvx512(const ColourOp& op, float* v, int blocks);

// The look over pixels 0 .. n of a piece of the AVX2 form's colour pass: values 0..1 in separate
// R, G, B rows, whole blocks of eight, with alpha `a`; written to `to` as 16-bit R, G, B, A pixels
// or, when `bgra`, as B, G, R, A bytes. The AVX2 form's arithmetic in the same order, two pixels
// to a register, and so its values exactly.
void lookRowAvx512(const float* table, int n, const float* r, const float* g, const float* b,
                   const int32_t* a, int count, uint8_t* to, bool bgra);

// A step on one value, in the scalar form.
float applyColourOp(const ColourOp& op, float v);

// Pixels 0 .. n of a row given as 16-bit values (0 to 65535) in separate R, G, B and A rows,
// written as 16-bit R, G, B, A pixels to `out` with their alpha as given; or, when `bgra` is
// given, as B, G, R, A bytes there (the top byte of each value), and `out` is not used.
void colourRowAvx2(const ColourRow& c, const int32_t* r, const int32_t* g, const int32_t* b,
                   const int32_t* a, int n, uint16_t* out, uint8_t* bgra = nullptr);

// Values `from` (4 or more, a whole pixel) .. of a row of sharpening (Corrections.cpp,
// sharpenRow) from the 16-bit R, G, B, A rows above, at and below it, `n` values each, two pixels
// a step while both neighbours are inside the row; the alpha as at the row itself. Answers the
// first value it did not do.
int sharpenRowAvx2(const uint16_t* up, const uint16_t* mid, const uint16_t* down, int from, int n,
                   float amount, uint16_t* out);
// The same in the AVX-512 form, four pixels a step, with the AVX2 form's arithmetic: the
// widening of the 16-bit values, which bounded the AVX2 form, takes one instruction for sixteen.
int sharpenRowAvx512(const uint16_t* up, const uint16_t* mid, const uint16_t* down, int from,
                     int n, float amount, uint16_t* out);

// `n` 16-bit R, G, B, A pixels as B, G, R, A bytes, the top byte of each value.
void bgraRowAvx2(const uint16_t* px, int n, uint8_t* out);

// Where the pixels of a row read: at (sx[i], sy[i]), or, with `sx` null, along a line, at
// (sx0 + ax i, sy0 + ay i), worked out in double and rounded to float as the scalar form does.
struct ResampleRow {
  const float* sx = nullptr;
  const float* sy = nullptr;
  double sx0 = 0, ax = 0, sy0 = 0, ay = 0;
};

// Bilinear reads of pixels `from` .. `n` of a row of a 16-bit R, G, B, A picture of w x h pixels
// (both at least 2, pp * h below 2^31), `pp` values a row, at the places `at` gives in pixel
// units, colour times k[i] (1 when `k` is null), into `out` (the row's pixel i at out + 4 i);
// black beyond half a pixel past the picture's edge. Eight pixels a step; answers the first pixel
// it did not do.
int resampleRowAvx2(const uint16_t* src, ptrdiff_t pp, int w, int h, const ResampleRow& at,
                    const float* k, int from, int n, uint16_t* out);
// The same in the AVX-512 form, sixteen pixels a step, four to a register, with the AVX2 form's
// arithmetic.
int resampleRowAvx512(const uint16_t* src, ptrdiff_t pp, int w, int h, const ResampleRow& at,
                      const float* k, int from, int n, uint16_t* out);

}  // namespace qbhd
