#pragma once
// Converters of 16-bit 4:2:2 YU64 rows (per pixel pair the words Y0, Cr, Y1, Cb) and of the
// 10-bit CbYCrY 2+8 layout. Whole-image forms return false, writing nothing, for sizes they
// do not take.

#include <cstdint>

#include "libs/display/ColorMatrix.h"

namespace qb::display {

class CImageConverterYU64ToRGB {
 public:
  bool bt709To601 = false;  // used by ConvertToVUYA_4444_32f
  int lumaOffset = 0;       // 8-bit units
  float lumaGain = 0, crToRed = 0, crToGreen = 0, cbToGreen = 0, cbToBlue = 0;
  int fixedLumaGain = 0, fixedCrToRed = 0, fixedCrToGreen = 0, fixedCbToGreen = 0,
      fixedCbToBlue = 0;

  void ComputeYUVToRGBCoefficients(color_flags flags);

  // One pixel, single precision. Note Cr before Cb.
  void ConvertToBGRA64(int y, int cr, int cb, int* r, int* g, int* b) const;
  // One row of `pixels` pixels (even) to 16-bit ARGB in fixed point; swap writes big-endian.
  void ConvertToBGRA64(const void* source, void* destination, int pixels, int swap) const;
  bool ConvertToBGRA64(const void* source, int sourceStride, void* destination,
                       int destinationStride, int width, int height, int swap) const;
  // 16-bit ARGB in 0..32768.
  bool ConvertToAfterEffectsBGRA64(const void* source, int sourceStride, void* destination,
                                   int destinationStride, int width, int height) const;
  // One pixel to full-range floats, optionally BT.709 to BT.601.
  void ConvertToVUYA_4444_32f(int y, int cb, int cr, float* outY, float* outCb,
                              float* outCr) const;

 private:
  void convertRowFixed(const std::uint16_t* source, std::uint16_t* destination, int pixels,
                       bool afterEffects, bool swap) const;
  bool convertImageFixed(const void* source, int sourceStride, void* destination,
                         int destinationStride, int width, int height, bool afterEffects,
                         bool swap) const;
};

class CImageConverterYU64ToYUV {
 public:
  void ConvertToFloatYUVA(const void* source, void* destination, int pixels) const;
  bool ConvertToFloatYUVA(const void* source, int sourceStride, void* destination,
                          int destinationStride, int width, int height) const;
  // 8-bit 4:2:2 (Y0, Cb, Y1, Cr) to VUYA, BT.709 to BT.601, last row first.
  bool ConvertToVUYA_4444_8u(const void* source, int sourceStride, void* destination,
                             int destinationStride, int width, int height) const;
  // Planar layout packed by width; the strides are not used.
  bool ConvertToAvid_CbYCrY_10bit_2_8(const void* source, int sourceStride, void* destination,
                                      int destinationStride, int width, int height) const;
};

class CImageConverterCbYCrY_10bit_2_8 {
 public:
  int lumaOffset = 0;
  float lumaGain = 0, crToRed = 0, crToGreen = 0, cbToGreen = 0, cbToBlue = 0;

  void ComputeCoefficients(color_flags flags);
  // sourceStride is the stride of the 8-bit plane.
  bool ConvertToRGB48(const void* source, int sourceStride, void* destination,
                      int destinationStride, int width, int height) const;
};

}  // namespace qb::display
