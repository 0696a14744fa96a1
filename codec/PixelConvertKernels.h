#pragma once
// The colour conversions between the coded planes and RGB pixels that playback and export run
// on every pixel, in a scalar form and a vector form for AVX2 built in its own source. The vector
// form repeats the scalar arithmetic operation for operation, floats in the same order and
// never fused into a multiply-add (both sources are built with -ffp-contract=off, the vector one
// without -mfma), so both give the same bytes for every input. The scalar form runs where the processor lacks AVX2 or a narrower form is
// forced (Wavelet.h, forceSimd).

#include <cstdint>

namespace qbhd {

struct ConvertKernels {
  // `n` pixels from Y (n values), Cb and Cr (n values, or (n + 1) / 2 when `half`: 4:2:2,
  // upsampled) at `depth` bits, any values (clamped), into 8-bit B, G, R, A with A opaque.
  void (*yuvToBgra)(const int32_t* y, const int32_t* cb, const int32_t* cr, int n, bool half,
                    int depth, uint8_t* d);
  // The same into 16-bit R, G, B rows.
  void (*yuvToRgb16)(const int32_t* y, const int32_t* cb, const int32_t* cr, int n, bool half,
                     int depth, int32_t* r, int32_t* g, int32_t* b);
  // `n` pixels from the colour-transformed planes of RGB (Yr, Db, Dr, and A unless null) at
  // `depth` bits, any values (clamped), into 8-bit B, G, R, A; A opaque without its plane.
  void (*rgbToBgra)(const int32_t* yr, const int32_t* db, const int32_t* dr, const int32_t* a,
                    int n, int depth, uint8_t* d);
  // The same into 16-bit R, G, B and A rows (A 65535 without its plane).
  void (*rgbToRgb16)(const int32_t* yr, const int32_t* db, const int32_t* dr, const int32_t* a,
                     int n, int depth, int32_t* r, int32_t* g, int32_t* b, int32_t* alpha);
  // `n` 8-bit B, G, R, A pixels (A ignored) into Y (n values), Cb and Cr (n values, or
  // (n + 1) / 2 pair means when `half`) at `depth` bits.
  void (*bgraToYuv)(const uint8_t* s, int n, bool half, int depth, int32_t* y, int32_t* cb,
                    int32_t* cr);
};

const ConvertKernels& convertKernels();  // the form in effect

// The forms: the scalar one is the reference the vector one is tested against.
extern const ConvertKernels kScalarConvert;
extern const ConvertKernels kAvx2Convert;

// Scalar loops the vector form finishes rows with.
void yuvToBgraScalar(const int32_t* y, const int32_t* cb, const int32_t* cr, int n, bool half,
                     int depth, uint8_t* d);
void yuvToRgb16Scalar(const int32_t* y, const int32_t* cb, const int32_t* cr, int n, bool half,
                      int depth, int32_t* r, int32_t* g, int32_t* b);
void rgbToBgraScalar(const int32_t* yr, const int32_t* db, const int32_t* dr, const int32_t* a,
                     int n, int depth, uint8_t* d);
void rgbToRgb16Scalar(const int32_t* yr, const int32_t* db, const int32_t* dr, const int32_t* a,
                      int n, int depth, int32_t* r, int32_t* g, int32_t* b, int32_t* alpha);
void bgraToYuvScalar(const uint8_t* s, int n, bool half, int depth, int32_t* y, int32_t* cb,
                     int32_t* cr);

}  // namespace qbhd
