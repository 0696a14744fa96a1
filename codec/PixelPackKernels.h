#pragma once
// The packing loops of the 4:2:2 outputs and the 16-bit RGBA outputs, in a scalar form and in
// vector forms built for SSE4.1 and AVX2 in their own sources; they run the form the lifting
// runs (Wavelet.h, forceSimd), so every form is tested the same way. Inputs are clamped to the
// output's range already, except for v210, whose loops clamp to 0..1023 themselves so that a
// decoder's 10-bit rows go into them as the inverse transform made them.

#include <cstdint>

namespace qbhd {

struct PackKernels {
  // `pairs` pixel pairs from Y (2 per pair), Cb and Cr.
  void (*uyvy)(const int32_t* y, const int32_t* cb, const int32_t* cr, int pairs, uint8_t* d);
  void (*yu64)(const int32_t* y, const int32_t* cb, const int32_t* cr, int pairs, uint8_t* d);
  // `groups` whole groups of six pixels.
  void (*v210)(const int32_t* y, const int32_t* cb, const int32_t* cr, int groups, uint8_t* d);
  // 16-bit R, G, B, A pixels: native order (RG64) or big-endian A, R, G, B (b64a).
  void (*rg64)(const int32_t* r, const int32_t* g, const int32_t* b, const int32_t* a, int n,
               uint8_t* d);
  void (*b64a)(const int32_t* r, const int32_t* g, const int32_t* b, const int32_t* a, int n,
               uint8_t* d);
};

const PackKernels& packKernels();  // the form in effect

// The forms, for the sources that build them.
extern const PackKernels kScalarPack;
extern const PackKernels kSse41Pack;
// The AVX2 form is the SSE4.1 one with this v210 loop.
void packV210Avx2(const int32_t* y, const int32_t* cb, const int32_t* cr, int groups, uint8_t* d);

// Scalar loops the vector forms finish rows with.
void packUyvyScalar(const int32_t* y, const int32_t* cb, const int32_t* cr, int pairs, uint8_t* d);
void packYu64Scalar(const int32_t* y, const int32_t* cb, const int32_t* cr, int pairs, uint8_t* d);
void packV210Scalar(const int32_t* y, const int32_t* cb, const int32_t* cr, int groups, uint8_t* d);
void packRg64Scalar(const int32_t* r, const int32_t* g, const int32_t* b, const int32_t* a, int n,
                    uint8_t* d);
void packB64aScalar(const int32_t* r, const int32_t* g, const int32_t* b, const int32_t* a, int n,
                    uint8_t* d);

}  // namespace qbhd
