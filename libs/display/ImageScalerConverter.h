#pragma once
// Converter scalers: the vertical pass of the two-pass Lanczos scale, writing the output
// layout. Every operation returns false, writing nothing, when the sizes, row bytes or
// letterbox rows do not fit its formats or when scratch memory cannot be had.

#include <cstdint>

#include "libs/display/ImageConverterYU64.h"
#include "libs/display/ImageScaler.h"

namespace qb::display {

// Source and destination of one call: pointer, width, height, row bytes.
struct ScaleImages {
  const std::uint8_t* source;
  int sourceWidth, sourceHeight, sourceRowBytes;
  std::uint8_t* destination;
  int destinationWidth, destinationHeight, destinationRowBytes;
};

class CImageScalerConverterRGB32ToQuickTime : public CImageScalerRGB32 {
 public:
  explicit CImageScalerConverterRGB32ToQuickTime(IMemAlloc* allocator, int workers = 0)
      : CImageScalerRGB32(allocator, workers) {}
  ~CImageScalerConverterRGB32ToQuickTime();
  // Four bytes out: source bytes 0, 1, 2 in place and 255.
  bool ScaleToQuickTimeBGRA(const void* source, int sourceWidth, int sourceHeight,
                            int sourceRowBytes, void* destination, int destinationWidth,
                            int destinationHeight, int destinationRowBytes);
  // Four bytes out: 255, then source bytes 2, 1, 0.
  bool ScaleToQuickTimeARGB(const void* source, int sourceWidth, int sourceHeight,
                            int sourceRowBytes, void* destination, int destinationWidth,
                            int destinationHeight, int destinationRowBytes);

 private:
  bool scale(const ScaleImages& images, bool argb);
  thread_pool verticalPool_;
};

class CImageScalerConverterYU64ToYUV : public CImageScalerYU64 {
 public:
  explicit CImageScalerConverterYU64ToYUV(IMemAlloc* allocator, int workers = 0)
      : CImageScalerYU64(allocator, workers) {}
  ~CImageScalerConverterYU64ToYUV();
  // NV12 with `letterboxRows` black rows at top and bottom; the chroma plane follows at
  // destination + height × row bytes. Even destination sizes.
  bool ScaleToNV12(const void* source, int sourceWidth, int sourceHeight, int sourceRowBytes,
                   void* destination, int destinationWidth, int destinationHeight,
                   int destinationRowBytes, int letterboxRows, int unused);
  bool ScaleToYU64(const void* source, int sourceWidth, int sourceHeight, int sourceRowBytes,
                   void* destination, int destinationWidth, int destinationHeight,
                   int destinationRowBytes);
  // Two planes packed by width; the destination row bytes are not used.
  bool ScaleToCbYCrY_10bit_2_8(const void* source, int sourceWidth, int sourceHeight,
                               int sourceRowBytes, void* destination, int destinationWidth,
                               int destinationHeight, int destinationRowBytes,
                               int letterboxRows, int unused);

 private:
  bool prepare(const ScaleImages& images, int window);
  thread_pool verticalPool_;
};

class CImageScalerConverterYU64ToRGB : public CImageScalerYU64 {
 public:
  explicit CImageScalerConverterYU64ToRGB(IMemAlloc* allocator, int workers = 0);
  ~CImageScalerConverterYU64ToRGB();
  // Four floats a pixel (Cr, Cb, Y, 1.0), rows bottom-up.
  bool ScaleToVUYA_4444_32f(const void* source, int sourceWidth, int sourceHeight,
                            int sourceRowBytes, void* destination, int destinationWidth,
                            int destinationHeight, int destinationRowBytes);
  // 16-bit ARGB words; byte-swapped when `swap` is non-zero.
  bool ScaleToBGRA64(const void* source, int sourceWidth, int sourceHeight, int sourceRowBytes,
                     void* destination, int destinationWidth, int destinationHeight,
                     int destinationRowBytes, int swap);

  // The matrix used by both outputs (BT.601 video range unless changed).
  CImageConverterYU64ToRGB converter;

 private:
  bool prepare(const ScaleImages& images, int outputPixelBytes);
  thread_pool verticalPool_;
};

class CImageScalerConverterB64A : public CImageScalerB64A {
 public:
  explicit CImageScalerConverterB64A(IMemAlloc* allocator, int workers = 0)
      : CImageScalerB64A(allocator, workers) {}
  ~CImageScalerConverterB64A();
  // Four bytes: channels 3, 2, 1, 0, each the top eight bits.
  bool ScaleToBGRA(const void* source, int sourceWidth, int sourceHeight, int sourceRowBytes,
                   void* destination, int destinationWidth, int destinationHeight,
                   int destinationRowBytes);
  // Four big-endian words, channels 0..3.
  bool ScaleToB64A(const void* source, int sourceWidth, int sourceHeight, int sourceRowBytes,
                   void* destination, int destinationWidth, int destinationHeight,
                   int destinationRowBytes, int unused);

 private:
  bool scale(const ScaleImages& images, bool toB64A);
  thread_pool verticalPool_;
};

class CImageScalerConverterRG48 : public CImageScalerRG48 {
 public:
  explicit CImageScalerConverterRG48(IMemAlloc* allocator, int workers = 0)
      : CImageScalerRG48(allocator, workers) {}
  ~CImageScalerConverterRG48();
  // Window: the Lanczos order of both passes (at least 1).
  bool ScaleToRG48(const void* source, int sourceWidth, int sourceHeight, int sourceRowBytes,
                   void* destination, int destinationWidth, int destinationHeight,
                   int destinationRowBytes, int swap, int window);

 private:
  thread_pool verticalPool_;
};

class CImageScalerConverterYUV : public CImageScalerYUV {
 public:
  explicit CImageScalerConverterYUV(IMemAlloc* allocator, int workers = 0)
      : CImageScalerYUV(allocator, workers) {}
  ~CImageScalerConverterYUV();
  // Per pixel pair the scratch bytes as they are: Y0, chroma B, Y1, chroma A.
  bool ScaleToYUV_422_8u(const void* source, int sourceWidth, int sourceHeight,
                         int sourceRowBytes, void* destination, int destinationWidth,
                         int destinationHeight, int destinationRowBytes);
  // Chroma first (scratch bytes 1, 0, 3, 2), with letterbox rows.
  bool ScaleToCbYCrY_422_8u(const void* source, int sourceWidth, int sourceHeight,
                            int sourceRowBytes, void* destination, int destinationWidth,
                            int destinationHeight, int destinationRowBytes, int letterboxRows,
                            int unused);

 private:
  bool scale(const ScaleImages& images, bool chromaFirst, int letterboxRows);
  thread_pool verticalPool_;
};

class CImageScalerConverterNV12ToRGB : public CImageScalerNV12 {
 public:
  explicit CImageScalerConverterNV12ToRGB(IMemAlloc* allocator) : CImageScalerNV12(allocator) {}
  // Four bytes a pixel: 255, R, G, B.
  bool ScaleToBGRA(const void* source, int sourceWidth, int sourceHeight, int sourceRowBytes,
                   void* destination, int destinationWidth, int destinationHeight,
                   int destinationRowBytes, int unused);
  // One big-endian DPX word a pixel.
  bool ScaleToDPX0(const void* source, int sourceWidth, int sourceHeight, int sourceRowBytes,
                   void* destination, int destinationWidth, int destinationHeight,
                   int destinationRowBytes, int unused);

 private:
  bool scale(const ScaleImages& images, bool dpx);
};

}  // namespace qb::display
