#pragma once
// Converters of 8-bit four-byte pixels and of NV12: to B64A, to packed 10-bit DPX words,
// NV12 to DPX words and four-byte RGB(A) to NV12 (fixed point, SSE2 and double precision).
// Whole-image forms return false, writing nothing, for sizes they do not take.

#include <cstdint>

#include "libs/display/ColorMatrix.h"

namespace qb::display {

class CImageConverterRGB32 {
 public:
  // Bytes B, G, R, A to the words A, R, G, B (value × 256, least significant byte first).
  bool ConvertToB64A(const void* source, int sourceStride, void* destination,
                     int destinationStride, int width, int height) const;
};

class CImageConverterBGRA {
 public:
  bool bigEndian = false;
  // Bytes 1, 2, 3 become R, G, B (× 4) of one DPX word; byte 0 is not used.
  bool ConvertToDPX0(const void* source, int sourceStride, void* destination,
                     int destinationStride, int width, int height) const;
};

class CImageConverterNV12ToRGB : public YUVToRGB<unsigned short> {
 public:
  bool bigEndian = false;
  void ConvertToDPX0(const std::uint8_t* luma, const std::uint8_t* chroma,
                     std::uint32_t* destination, int width) const;
  // The chroma plane follows the luma plane at stride × height.
  bool ConvertToDPX0(const void* source, int stride, void* destination, int destinationStride,
                     int width, int height) const;
};

class CImageConverterRGBToNV12 : public RGBToYUV<unsigned short> {
 public:
  std::uint32_t redOffset = 0, greenOffset = 1, blueOffset = 2, alphaOffset = 3;

  // One pair of rows: two luma rows and one chroma row; width even.
  void Convert8bitRGBAToNV12(const std::uint8_t* row0, const std::uint8_t* row1,
                             std::uint8_t* luma0, std::uint8_t* luma1, std::uint8_t* chroma,
                             int width) const;
  // Whole image; even sizes only. The chroma plane follows at destination stride × height.
  bool Convert8bitRGBAToNV12(const void* source, int sourceStride, void* destination,
                             int destinationStride, int width, int height, int red, int green,
                             int blue, int alpha);
  // The same with sixteen pixels per step; needs 16-bit precision gains.
  void Convert8bitRGBAToNV12_SSE2(const std::uint8_t* row0, const std::uint8_t* row1,
                                  std::uint8_t* luma0, std::uint8_t* luma1,
                                  std::uint8_t* chroma, int width) const;
  bool Convert8bitRGBAToNV12_SSE2(const void* source, int sourceStride, void* destination,
                                  int destinationStride, int width, int height, int red,
                                  int green, int blue, int alpha);

 private:
  void convertBlockScalar(const std::uint8_t* row0, const std::uint8_t* row1,
                          std::uint8_t* luma0, std::uint8_t* luma1, std::uint8_t* chroma,
                          int x, bool shiftEachProduct) const;
};

// Double-precision reference of the two fast paths.
class CImageConverterRGBToNV12_Debug : public RGBToYUV<double> {
 public:
  std::uint32_t redOffset = 0, greenOffset = 1, blueOffset = 2, alphaOffset = 3;

  void Convert8bitRGBAToNV12(const std::uint8_t* row0, const std::uint8_t* row1,
                             std::uint8_t* luma0, std::uint8_t* luma1, std::uint8_t* chroma,
                             int width) const;
  bool Convert8bitRGBAToNV12(const void* source, int sourceStride, void* destination,
                             int destinationStride, int width, int height, int red, int green,
                             int blue, int alpha);
};

}  // namespace qb::display
