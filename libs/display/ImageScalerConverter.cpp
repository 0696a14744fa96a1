/*
 * Resizes an image and changes its pixel layout in one call, as the second half of a two-pass
 * Lanczos scale. A public method packs its arguments into ScaleImages, checks them, and allocates
 * a scratch buffer of destination width by source height. The inherited ScaleRowValues must fill
 * that buffer before columnRow blends its rows into one output row at a time, which the caller's
 * loop then clamps and packs. Output rows are handed to verticalPool_, except in the NV12 to RGB
 * converter, which loops on the calling thread. Refused arguments and a failed allocation both
 * come back as false.
 */
#include "libs/display/ImageScalerConverter.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>


namespace qb::display {

namespace {

// The braces fill ScaleImages by position, so a change in the order of its members has to be
// matched here. Nothing is checked at this point; fits does that before a pointer is used.
ScaleImages images(const void* source, int sw, int sh, int srb, void* destination, int dw,
                   int dh, int drb) {
  return {static_cast<const std::uint8_t*>(source), sw, sh, srb,
          static_cast<std::uint8_t*>(destination), dw, dh, drb};
}

// Sizes above zero (a zero destination would divide by zero in the filter), row bytes long
// enough for the pixels, and pointers present.
bool fits(const ScaleImages& g, int sourcePixelBytes, int destinationPixelBytes) {
  // Has to run before any scratch size or row address is worked out from these values.
  if (g.source == nullptr || g.destination == nullptr) return false;
  if (g.sourceWidth <= 0 || g.sourceHeight <= 0 || g.destinationWidth <= 0 ||
      g.destinationHeight <= 0)
    return false;
  // The products are taken in 64 bits because a large width times the pixel size can exceed an
  // int. As the widths are above zero, a zero or negative row length fails here too, so bottom-up
  // images cannot be passed with a negative stride.
  return std::int64_t{g.sourceRowBytes} >= std::int64_t{g.sourceWidth} * sourcePixelBytes &&
         std::int64_t{g.destinationRowBytes} >=
             std::int64_t{g.destinationWidth} * destinationPixelBytes;
}

// Letterbox rows leave a non-negative active height.
bool letterboxFits(int rows, int height) { return rows >= 0 && rows <= height / 2; }

// The width is already the destination's but the height still the source's, because the horizontal
// pass runs first. Scaling 1920 × 1080 to 1280 × 720 at 6 bytes a pixel needs 1280 × 1080 × 6 =
// 8,294,400 bytes.
std::uint64_t scratchBytes(const ScaleImages& g, int bytesPerPixel) {
  return std::uint64_t(g.destinationWidth) * std::uint64_t(g.sourceHeight) * bytesPerPixel;
}

// acc[i] += weight × row[i]: the inner loop of the vertical pass.
template <typename T>
void accumulateRow(int* __restrict acc, const T* __restrict row, int weight, std::size_t n) {
  // __restrict promises that acc and row do not overlap, which lets the compiler vectorize the
  // loop; passing overlapping ranges would be undefined behaviour.
  for (std::size_t i = 0; i < n; ++i) acc[i] += weight * row[i];
}

// One output row of the vertical pass: per element of the scratch rows, the tap sums
// shifted right by 8, or the scratch row `row` itself when the heights match.
template <typename T>
void columnRow(const T* scratch, std::size_t rowElements, int row, int sourceRows,
               int outputRows, int window, std::vector<int>& out) {
  // The zeros matter: accumulateRow adds to what is there, and the NV12 to RGB converter passes
  // the same vector for row after row.
  out.assign(rowElements, 0);
  ColumnTaps taps(window);
  // outputRows is the height the picture itself fills. Letterboxed callers pass the active height
  // and a row counted from the top of the active area, not from the top of the destination.
  const int n = taps.compute(row, sourceRows, outputRows, window);
  // With equal heights the row is copied without weights, so it must skip the final shift by 8 as
  // well. Both paths thus leave values in the scale of the scratch elements.
  if (n == 0) {
    const T* s = scratch + static_cast<std::size_t>(row) * rowElements;
    for (std::size_t i = 0; i < rowElements; ++i) out[i] = s[i];
    return;
  }
  int* acc = out.data();
  for (int k = 0; k < n; ++k)
    accumulateRow(acc, scratch + static_cast<std::size_t>(taps.data()[k].index) * rowElements,
                  taps.data()[k].weight, rowElements);
  // Weights carry 8 fraction bits: a lone tap of weight 256 on the value 1000 sums to 256000 and
  // shifts back to 1000. Lanczos weights can be negative, so a result may fall below zero or above
  // the element's range; callers clamp it before storing.
  for (std::size_t i = 0; i < rowElements; ++i) acc[i] >>= 8;
}

// Clamping comes before the narrowing cast, since a plain cast would wrap: 260 would become 4
// instead of 255.
inline std::uint8_t byteClamp(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }
inline std::uint16_t wordClamp(int v) {
  return static_cast<std::uint16_t>(std::clamp(v, 0, 65535));
}

// Writes 0x1234 as 12 34 when bigEndian is set, and in the host's own order otherwise. Going
// through bytes or memcpy means p needs no 16-bit alignment.
inline void storeWord(std::uint8_t* p, std::uint16_t v, bool bigEndian) {
  if (bigEndian) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
  } else {
    std::memcpy(p, &v, 2);
  }
}

}  // namespace

// ---- RGB32 to QuickTime BGRA / ARGB -------------------------------------------------

CImageScalerConverterRGB32ToQuickTime::~CImageScalerConverterRGB32ToQuickTime() {
  // verticalPool_ belongs to this class, and the base class knows only its own pool_, so the
  // vertical workers have to be ended here.
  ThreadPoolDelete(&verticalPool_);
}

bool CImageScalerConverterRGB32ToQuickTime::ScaleToQuickTimeBGRA(
    const void* source, int sw, int sh, int srb, void* destination, int dw, int dh, int drb) {
  return scale(images(source, sw, sh, srb, destination, dw, dh, drb), false);
}

bool CImageScalerConverterRGB32ToQuickTime::ScaleToQuickTimeARGB(
    const void* source, int sw, int sh, int srb, void* destination, int dw, int dh, int drb) {
  return scale(images(source, sw, sh, srb, destination, dw, dh, drb), true);
}

bool CImageScalerConverterRGB32ToQuickTime::scale(const ScaleImages& g, bool argb) {
  if (!fits(g, 4, 4)) return false;
  // withScratch frees the scratch buffer as soon as the lambda returns, on success or failure, so
  // no pointer into it may outlive this call.
  return withScratch([&] {
    // Six bytes a pixel: three channels of 16 bits each.
    if (!AllocScratchMemory(scratchBytes(g, 6))) return false;
    auto* scratch = static_cast<std::uint16_t*>(scratch_);
    ScaleRowValues(g.source, g.sourceWidth, g.sourceHeight, g.sourceRowBytes, scratch,
                   g.destinationWidth);
    const std::size_t rowElements = std::size_t(g.destinationWidth) * 3;
    // The row lambda refers to locals and to the scratch buffer, so runPass has to finish every
    // row before it returns. Each row writes only its own destination row and has its own vector,
    // so rows need no locking and can run in any order.
    runPass(verticalPool_, g.destinationHeight, [&, argb](int r) {
      std::vector<int> v;
      columnRow(scratch, rowElements, r, g.sourceHeight, g.destinationHeight, 3, v);
      std::uint8_t* d = g.destination + std::ptrdiff_t(r) * g.destinationRowBytes;
      for (int x = 0; x < g.destinationWidth; ++x, d += 4) {
        // Values are sums of bytes 2, 1, 0 with 8 fraction bits.
        const std::uint8_t b2 = byteClamp(v[x * 3] >> 8), b1 = byteClamp(v[x * 3 + 1] >> 8),
                           b0 = byteClamp(v[x * 3 + 2] >> 8);
        // The second shift by 8 removes the fraction bits left by the horizontal pass. A byte of
        // 200 is held as 51200 and comes back as 200; an overshoot of 70000 gives 273, which is
        // clamped to 255. Alpha is set to 255 in both orders, and the source's fourth byte is not
        // carried over.
        if (argb) {
          d[0] = 255, d[1] = b2, d[2] = b1, d[3] = b0;
        } else {
          d[0] = b0, d[1] = b1, d[2] = b2, d[3] = 255;
        }
      }
    });
    return true;
  });
}

// ---- YU64 to NV12, YU64, CbYCrY 10-bit 2+8 ------------------------------------------

CImageScalerConverterYU64ToYUV::~CImageScalerConverterYU64ToYUV() {
  ThreadPoolDelete(&verticalPool_);
}

// Call it only inside withScratch, which frees what is allocated here. The window applies to the
// horizontal pass alone; the vertical one is given to columnRow, so ScaleToNV12 uses 2 across and
// 3 down.
bool CImageScalerConverterYU64ToYUV::prepare(const ScaleImages& g, int window) {
  if (!AllocScratchMemory(scratchBytes(g, 6))) return false;
  ScaleRowValues(g.source, g.sourceWidth, g.sourceHeight, g.sourceRowBytes,
                 static_cast<std::uint16_t*>(scratch_), g.destinationWidth, window);
  return true;
}

bool CImageScalerConverterYU64ToYUV::ScaleToNV12(const void* source, int sw, int sh, int srb,
                                                 void* destination, int dw, int dh, int drb,
                                                 int n, int) {
  const ScaleImages g = images(source, sw, sh, srb, destination, dw, dh, drb);
  // NV12 shares one chroma pair among a 2 × 2 block, so both destination sizes must be even. The
  // source width must be even because YU64 shares chroma between two pixels. Row bytes need to
  // cover only one byte a pixel, as both planes have rows of dw bytes.
  if (!fits(g, 4, 1) || sw % 2 != 0 || dw % 2 != 0 || dh % 2 != 0 || !letterboxFits(n, dh))
    return false;
  return withScratch([&] {
    if (!prepare(g, 2)) return false;
    const auto* scratch = static_cast<const std::uint16_t*>(scratch_);
    // The chroma plane starts right after dh luma rows and uses the same row bytes, so the
    // destination must hold dh + dh / 2 rows of drb bytes.
    std::uint8_t* chromaPlane = g.destination + std::ptrdiff_t(dh) * drb;
    auto blackRow = [&](int i) {
      // Only dw bytes are cleared, which leaves any padding at the end of the row untouched.
      // Chroma 0x80 is the neutral value, and luma rows i and i + 1 of an even i share chroma row
      // i / 2.
      std::memset(g.destination + std::ptrdiff_t(i) * drb, 0, dw);
      std::memset(chromaPlane + std::ptrdiff_t(i / 2) * drb, 0x80, dw);
    };
    for (int i = 0; i < n; ++i) blackRow(i);
    const int active = dh - 2 * n;
    const std::size_t rowElements = std::size_t(dw) * 3;
    // One work item covers two output rows, because both feed the same chroma row. Splitting them
    // would let two workers depend on each other's results. dh is even and 2 * n is taken off, so
    // active / 2 leaves no row over.
    runPass(verticalPool_, active / 2, [&](int k) {
      std::vector<int> v[2];
      // Converted chroma of the even row, per work item and sized by the width.
      std::vector<int> cbEven(dw), crEven(dw);
      for (int j = 0; j < 2; ++j) {
        const int activeRow = 2 * k + j;
        columnRow(scratch, rowElements, activeRow, sh, active, 3, v[j]);
        std::uint8_t* luma = g.destination + std::ptrdiff_t(n + activeRow) * drb;
        std::uint8_t* chroma = chromaPlane + std::ptrdiff_t((n + 2 * k) / 2) * drb;
        for (int x = 0; x < dw; x += 2) {
          int cbp[2], crp[2];
          for (int p = 0; p < 2; ++p) {
            const int Y = std::clamp(v[j][(x + p) * 3], 0, 65535);
            const int cb = std::clamp(v[j][(x + p) * 3 + 1], 0, 65535) - 32768;
            const int cr = std::clamp(v[j][(x + p) * 3 + 2], 0, 65535) - 32768;
            // The gains have 13 fraction bits and the samples 8, hence the shift by 21. The
            // constant 33554432 is 4096 × 8192, the luma offset of 16 in that scale, and 16 is
            // added back below. With neutral chroma, Y = 4096 gives L = 0 and stores 16, while Y =
            // 60160 gives L = 219 and stores 235.
            const std::int64_t L =
                (std::int64_t{8192} * Y + 815 * cb + 1568 * cr - 33554432) >> 21;
            luma[x + p] = L < 0 ? 16 : L + 16 >= 236 ? 235 : static_cast<std::uint8_t>(L + 16);
            cbp[p] = (8110 * cb - 895 * cr) >> 13;
            crp[p] = (8056 * cr - 590 * cb) >> 13;
          }
          // The even row only stores its converted chroma; the odd row adds its own and writes the
          // average. j must therefore run 0 then 1 within the same work item.
          if (j == 0) {
            cbEven[x] = cbp[0], cbEven[x + 1] = cbp[1];
            crEven[x] = crp[0], crEven[x + 1] = crp[1];
          } else {
            // The shift by 10 divides by 4 for the block's pixels and by 256 for the fraction
            // bits. If all four pixels have cb = 8192 and cr = 0, each converts to 8110, the sum
            // 32440 shifts to 31, and 159 is stored.
            const int cb = ((cbEven[x] + cbEven[x + 1] + cbp[0] + cbp[1]) >> 10) + 128;
            const int cr = ((crEven[x] + crEven[x + 1] + crp[0] + crp[1]) >> 10) + 128;
            chroma[x] = static_cast<std::uint8_t>(std::clamp(cb, 16, 240));
            chroma[x + 1] = static_cast<std::uint8_t>(std::clamp(cr, 16, 240));
          }
        }
      }
    });
    for (int i = dh - n; i < dh; ++i) blackRow(i);
    return true;
  });
}

bool CImageScalerConverterYU64ToYUV::ScaleToYU64(const void* source, int sw, int sh, int srb,
                                                 void* destination, int dw, int dh, int drb) {
  const ScaleImages g = images(source, sw, sh, srb, destination, dw, dh, drb);
  // The output is written in pairs of pixels that share chroma, so an odd width would leave half a
  // pair. The height may be odd.
  if (!fits(g, 4, 4) || sw % 2 != 0 || dw % 2 != 0) return false;
  return withScratch([&] {
    if (!prepare(g, 3)) return false;
    const auto* scratch = static_cast<const std::uint16_t*>(scratch_);
    const std::size_t rowElements = std::size_t(dw) * 3;
    runPass(verticalPool_, dh, [&](int r) {
      std::vector<int> v;
      columnRow(scratch, rowElements, r, sh, dh, 3, v);
      // The byte offset is rounded down to an even number, so a row never starts in the middle of
      // a 16-bit word. With 9 row bytes, row 1 starts at byte 8 and row 2 at byte 18.
      auto* d = reinterpret_cast<std::uint16_t*>(g.destination +
                                                 (std::ptrdiff_t(r) * drb / 2) * 2);
      for (int x = 0; x < dw; x += 2) {
        // The even pixel's chroma stands for the pair.
        d[x * 2 + 0] = wordClamp(v[x * 3]);
        // The third scratch value goes between the two lumas and the second one after them, so the
        // scratch order is not kept.
        d[x * 2 + 1] = wordClamp(v[x * 3 + 2]);
        d[x * 2 + 2] = wordClamp(v[(x + 1) * 3]);
        d[x * 2 + 3] = wordClamp(v[x * 3 + 1]);
      }
    });
    return true;
  });
}

bool CImageScalerConverterYU64ToYUV::ScaleToCbYCrY_10bit_2_8(const void* source, int sw,
                                                             int sh, int srb, void* destination,
                                                             int dw, int dh, int, int n, int) {
  // The planes are packed by width: the row bytes argument plays no part.
  const ScaleImages g = images(source, sw, sh, srb, destination, dw, dh, dw * 2);
  if (!fits(g, 4, 2) || sw % 2 != 0 || dw % 2 != 0 || !letterboxFits(n, dh)) return false;
  return withScratch([&] {
    if (!prepare(g, 3)) return false;
    const auto* scratch = static_cast<const std::uint16_t*>(scratch_);
    std::uint8_t* remainders = g.destination;
    // The first plane has dw / 2 bytes a row, one for each pair of pixels, and the second has dw *
    // 2. For 1920 × 1080 the 8-bit plane starts at byte 1,036,800, and the whole image takes dw *
    // dh * 5 / 2 bytes.
    std::uint8_t* eight = g.destination + std::ptrdiff_t(dw) * dh / 2;
    auto blackRow = [&](int i) {
      std::memset(remainders + std::ptrdiff_t(i) * (dw / 2), 0, dw / 2);
      std::uint8_t* e = eight + std::ptrdiff_t(i) * dw * 2;
      // Chroma sits at the even bytes here. With the remainder bytes at zero, the 10-bit values
      // are 512 for chroma and 0 for luma.
      for (int x = 0; x < dw * 2; x += 2) e[x] = 0x80, e[x + 1] = 0;
    };
    for (int i = 0; i < n; ++i) blackRow(i);
    const int active = dh - 2 * n;
    const std::size_t rowElements = std::size_t(dw) * 3;
    runPass(verticalPool_, active, [&](int k) {
      std::vector<int> v;
      columnRow(scratch, rowElements, k, sh, active, 3, v);
      std::uint8_t* rem = remainders + std::ptrdiff_t(n + k) * (dw / 2);
      std::uint8_t* e = eight + std::ptrdiff_t(n + k) * dw * 2;
      for (int x = 0; x < dw; x += 2) {
        const int y0 = wordClamp(v[x * 3]), y1 = wordClamp(v[(x + 1) * 3]);
        // Clamping each pixel before averaging keeps an overshoot in one from leaking into the
        // other. Unlike ScaleToYU64, both pixels of the pair count.
        const int cb = (wordClamp(v[x * 3 + 1]) + wordClamp(v[(x + 1) * 3 + 1])) / 2;
        const int cr = (wordClamp(v[x * 3 + 2]) + wordClamp(v[(x + 1) * 3 + 2])) / 2;
        e[x * 2 + 0] = static_cast<std::uint8_t>(cb >> 8);
        e[x * 2 + 1] = static_cast<std::uint8_t>(y0 >> 8);
        e[x * 2 + 2] = static_cast<std::uint8_t>(cr >> 8);
        e[x * 2 + 3] = static_cast<std::uint8_t>(y1 >> 8);
        // Each remainder byte holds the two bits below the high byte of four samples, with cb in
        // the top bits, then y0, cr and y1. A luma of 0x12C0 stores 0x12 in the 8-bit plane and 3
        // here, together 18 × 4 + 3 = 75, its top ten bits. The lower six bits are dropped.
        rem[x / 2] = static_cast<std::uint8_t>(((cb >> 6) & 3) << 6 | ((y0 >> 6) & 3) << 4 |
                                               ((cr >> 6) & 3) << 2 | ((y1 >> 6) & 3));
      }
    });
    for (int i = dh - n; i < dh; ++i) blackRow(i);
    return true;
  });
}

// ---- YU64 to float VUYA and 16-bit ARGB ----------------------------------------------

CImageScalerConverterYU64ToRGB::CImageScalerConverterYU64ToRGB(IMemAlloc* allocator,
                                                               int workers)
    : CImageScalerYU64(allocator, workers) {
  // Set up once for the object's lifetime: the row lambdas of both output formats use this one
  // converter and do no setup of their own.
  converter.ComputeYUVToRGBCoefficients(0);
}

CImageScalerConverterYU64ToRGB::~CImageScalerConverterYU64ToRGB() {
  ThreadPoolDelete(&verticalPool_);
}

bool CImageScalerConverterYU64ToRGB::prepare(const ScaleImages& g, int outputPixelBytes) {
  // Only the source width must be even, since its chroma is shared by pairs. The outputs carry
  // full values for each pixel, so an odd destination width is accepted. The check runs inside
  // withScratch, and its failure ends the call there.
  if (!fits(g, 4, outputPixelBytes) || g.sourceWidth % 2 != 0) return false;
  if (!AllocScratchMemory(scratchBytes(g, 6))) return false;
  ScaleRowValues(g.source, g.sourceWidth, g.sourceHeight, g.sourceRowBytes,
                 static_cast<std::uint16_t*>(scratch_), g.destinationWidth, 3);
  return true;
}

bool CImageScalerConverterYU64ToRGB::ScaleToVUYA_4444_32f(const void* source, int sw, int sh,
                                                          int srb, void* destination, int dw,
                                                          int dh, int drb) {
  const ScaleImages g = images(source, sw, sh, srb, destination, dw, dh, drb);
  return withScratch([&] {
    if (!prepare(g, 16)) return false;
    const auto* scratch = static_cast<const std::uint16_t*>(scratch_);
    const std::size_t rowElements = std::size_t(dw) * 3;
    runPass(verticalPool_, dh, [&](int r) {
      std::vector<int> v;
      columnRow(scratch, rowElements, r, sh, dh, 3, v);
      // Rows are stored bottom-up: output row 0 goes to the last destination row. ScaleToBGRA64
      // keeps the order top-down.
      auto* d = reinterpret_cast<float*>(g.destination + std::ptrdiff_t(dh - 1 - r) * drb);
      for (int x = 0; x < dw; ++x) {
        float y, cb, cr;
        converter.ConvertToVUYA_4444_32f(wordClamp(v[x * 3]), wordClamp(v[x * 3 + 1]),
                                         wordClamp(v[x * 3 + 2]), &y, &cb, &cr);
        // Each pixel is four floats, 16 bytes, with the luma third and a constant opaque alpha
        // last.
        d[x * 4 + 0] = cr;
        d[x * 4 + 1] = cb;
        d[x * 4 + 2] = y;
        d[x * 4 + 3] = 1.0f;
      }
    });
    return true;
  });
}

bool CImageScalerConverterYU64ToRGB::ScaleToBGRA64(const void* source, int sw, int sh, int srb,
                                                   void* destination, int dw, int dh, int drb,
                                                   int swap) {
  const ScaleImages g = images(source, sw, sh, srb, destination, dw, dh, drb);
  return withScratch([&] {
    if (!prepare(g, 8)) return false;
    const auto* scratch = static_cast<const std::uint16_t*>(scratch_);
    const std::size_t rowElements = std::size_t(dw) * 3;
    runPass(verticalPool_, dh, [&](int r) {
      std::vector<int> v;
      columnRow(scratch, rowElements, r, sh, dh, 3, v);
      std::uint8_t* d = g.destination + std::ptrdiff_t(r) * drb;
      for (int x = 0; x < dw; ++x, d += 8) {
        int R, G, B;
        // The third scratch value is passed ahead of the second, the reverse of the order in the
        // VUYA call; swapping them would exchange the two chroma channels.
        converter.ConvertToBGRA64(wordClamp(v[x * 3]), wordClamp(v[x * 3 + 2]),
                                  wordClamp(v[x * 3 + 1]), &R, &G, &B);
        // The words go out as alpha, R, G, B whatever the method's name suggests. A nonzero swap
        // stores each word high byte first and does not change the channel order.
        const std::uint16_t words[4] = {65535, static_cast<std::uint16_t>(R),
                                        static_cast<std::uint16_t>(G),
                                        static_cast<std::uint16_t>(B)};
        for (int c = 0; c < 4; ++c) storeWord(d + c * 2, words[c], swap != 0);
      }
    });
    return true;
  });
}

// ---- B64A ----------------------------------------------------------------------------

CImageScalerConverterB64A::~CImageScalerConverterB64A() { ThreadPoolDelete(&verticalPool_); }

bool CImageScalerConverterB64A::ScaleToBGRA(const void* source, int sw, int sh, int srb,
                                            void* destination, int dw, int dh, int drb) {
  return scale(images(source, sw, sh, srb, destination, dw, dh, drb), false);
}

bool CImageScalerConverterB64A::ScaleToB64A(const void* source, int sw, int sh, int srb,
                                            void* destination, int dw, int dh, int drb, int) {
  return scale(images(source, sw, sh, srb, destination, dw, dh, drb), true);
}

bool CImageScalerConverterB64A::scale(const ScaleImages& g, bool toB64A) {
  // The source always has 8 bytes a pixel; the output has 8 as 16-bit words or 4 as bytes.
  if (!fits(g, 8, toB64A ? 8 : 4)) return false;
  return withScratch([&] {
    if (!AllocScratchMemory(scratchBytes(g, 8))) return false;
    auto* scratch = static_cast<std::uint16_t*>(scratch_);
    ScaleRowValues(g.source, g.sourceWidth, g.sourceHeight, g.sourceRowBytes, scratch,
                   g.destinationWidth);
    const std::size_t rowElements = std::size_t(g.destinationWidth) * 4;
    runPass(verticalPool_, g.destinationHeight, [&](int r) {
      std::vector<int> v;
      columnRow(scratch, rowElements, r, g.sourceHeight, g.destinationHeight, 3, v);
      std::uint8_t* d = g.destination + std::ptrdiff_t(r) * g.destinationRowBytes;
      for (int x = 0; x < g.destinationWidth; ++x) {
        const int* p = &v[x * 4];
        if (toB64A) {
          // The flag is fixed to true, so the words are stored high byte first on any host, with
          // the channels in scratch order.
          for (int c = 0; c < 4; ++c) storeWord(d + x * 8 + c * 2, wordClamp(p[c]), true);
        } else {
          // Channels come out in reverse, so the scratch's first channel lands in the fourth byte.
          // Only the high byte is kept, without rounding: 0x12FF becomes 0x12.
          for (int c = 0; c < 4; ++c) d[x * 4 + c] = static_cast<std::uint8_t>(wordClamp(p[3 - c]) >> 8);
        }
      }
    });
    return true;
  });
}

// ---- RG48 ----------------------------------------------------------------------------

CImageScalerConverterRG48::~CImageScalerConverterRG48() { ThreadPoolDelete(&verticalPool_); }

bool CImageScalerConverterRG48::ScaleToRG48(const void* source, int sw, int sh, int srb,
                                            void* destination, int dw, int dh, int drb,
                                            int swap, int window) {
  const ScaleImages g = images(source, sw, sh, srb, destination, dw, dh, drb);
  // The caller's window is used for both passes here, while the other converters fix the vertical
  // one at 3.
  if (!fits(g, 6, 6) || window < 1) return false;
  return withScratch([&] {
    if (!AllocScratchMemory(scratchBytes(g, 6))) return false;
    auto* scratch = static_cast<std::uint16_t*>(scratch_);
    ScaleRowValues(g.source, sw, sh, srb, scratch, dw, window);
    const std::size_t rowElements = std::size_t(dw) * 3;
    runPass(verticalPool_, dh, [&](int r) {
      std::vector<int> v;
      columnRow(scratch, rowElements, r, sh, dh, window, v);
      std::uint8_t* d = g.destination + std::ptrdiff_t(r) * drb;
      // The three channels are treated alike, so the loop runs over plain elements and keeps the
      // source's channel order.
      for (std::size_t i = 0; i < rowElements; ++i) storeWord(d + i * 2, wordClamp(v[i]), swap != 0);
    });
    return true;
  });
}

// ---- 8-bit 4:2:2 ----------------------------------------------------------------------

CImageScalerConverterYUV::~CImageScalerConverterYUV() { ThreadPoolDelete(&verticalPool_); }

bool CImageScalerConverterYUV::ScaleToYUV_422_8u(const void* source, int sw, int sh, int srb,
                                                 void* destination, int dw, int dh, int drb) {
  return scale(images(source, sw, sh, srb, destination, dw, dh, drb), false, 0);
}

bool CImageScalerConverterYUV::ScaleToCbYCrY_422_8u(const void* source, int sw, int sh,
                                                    int srb, void* destination, int dw, int dh,
                                                    int drb, int n, int) {
  return scale(images(source, sw, sh, srb, destination, dw, dh, drb), true, n);
}

// n counts the black rows at the top and again at the bottom. ScaleToYUV_422_8u passes 0, so the
// bars are drawn only for the chroma-first output, whose layout blackRow follows.
bool CImageScalerConverterYUV::scale(const ScaleImages& g, bool chromaFirst, int n) {
  if (!fits(g, 2, 2) || g.sourceWidth % 2 != 0 || g.destinationWidth % 2 != 0 ||
      !letterboxFits(n, g.destinationHeight))
    return false;
  return withScratch([&] {
    if (!AllocScratchMemory(scratchBytes(g, 2))) return false;
    ScaleRowValues(g.source, g.sourceWidth, g.sourceHeight, g.sourceRowBytes,
                   g.destinationWidth);
    const auto* scratch = static_cast<const std::uint8_t*>(scratch_);
    const int dw = g.destinationWidth, dh = g.destinationHeight;
    auto blackRow = [&](int i) {
      std::uint8_t* d = g.destination + std::ptrdiff_t(i) * g.destinationRowBytes;
      for (int x = 0; x < dw * 2; x += 2) d[x] = 0x80, d[x + 1] = 0x00;
    };
    for (int i = 0; i < n; ++i) blackRow(i);
    const int active = dh - 2 * n;
    const std::size_t rowElements = std::size_t(dw) * 2;
    runPass(verticalPool_, active, [&](int k) {
      std::vector<int> v;
      columnRow(scratch, rowElements, k, g.sourceHeight, active, 3, v);
      std::uint8_t* d = g.destination + std::ptrdiff_t(n + k) * g.destinationRowBytes;
      // Four bytes make one pair of pixels, which is why the width has to be even. The scratch has
      // no fraction bits in this format, so the values are clamped with no further shift.
      for (int x = 0; x < dw * 2; x += 4) {
        const std::uint8_t b[4] = {byteClamp(v[x]), byteClamp(v[x + 1]), byteClamp(v[x + 2]),
                                   byteClamp(v[x + 3])};
        if (chromaFirst) {
          // Scratch rows have luma at the even bytes. Swapping within each two bytes puts chroma
          // first: b0 b1 b2 b3 becomes b1 b0 b3 b2.
          d[x] = b[1], d[x + 1] = b[0], d[x + 2] = b[3], d[x + 3] = b[2];
        } else {
          std::memcpy(d + x, b, 4);
        }
      }
    });
    for (int i = dh - n; i < dh; ++i) blackRow(i);
    return true;
  });
}

// ---- NV12 to RGB (caller's thread) ---------------------------------------------------

bool CImageScalerConverterNV12ToRGB::ScaleToBGRA(const void* source, int sw, int sh, int srb,
                                                 void* destination, int dw, int dh, int drb,
                                                 int) {
  return scale(images(source, sw, sh, srb, destination, dw, dh, drb), false);
}

bool CImageScalerConverterNV12ToRGB::ScaleToDPX0(const void* source, int sw, int sh, int srb,
                                                 void* destination, int dw, int dh, int drb,
                                                 int) {
  return scale(images(source, sw, sh, srb, destination, dw, dh, drb), true);
}

bool CImageScalerConverterNV12ToRGB::scale(const ScaleImages& g, bool dpx) {
  // Chroma is shared by 2 × 2 source pixels, so both source sizes must be even; the destination
  // sizes are free.
  if (!fits(g, 1, 4) || g.sourceWidth % 2 != 0 || g.sourceHeight % 2 != 0 ||
      allocator_ == nullptr)
    return false;
  const std::uint64_t bytes = scratchBytes(g, 6);
  // Bounds the request at 2^40 bytes before it is handed to the allocator.
  if (bytes > (std::uint64_t{1} << 40)) return false;
  // This class does not derive from CImageScalerCore and so has no withScratch. The buffer is
  // local, and each way out after this point has to free it.
  auto* scratch = static_cast<std::uint16_t*>(allocator_->Alloc(static_cast<unsigned long>(bytes)));
  if (scratch == nullptr) return false;
  try {
    ScaleRowValues(g.source, g.sourceWidth, g.sourceHeight, g.sourceRowBytes, scratch,
                   g.destinationWidth);
    const std::size_t rowElements = std::size_t(g.destinationWidth) * 3;
    const YUVToRGB<unsigned short>& k = coefficients_;
    std::vector<int> v;
    for (int r = 0; r < g.destinationHeight; ++r) {
      columnRow(scratch, rowElements, r, g.sourceHeight, g.destinationHeight, 3, v);
      std::uint8_t* d = g.destination + std::ptrdiff_t(r) * g.destinationRowBytes;
      for (int x = 0; x < g.destinationWidth; ++x, d += 4) {
        // The offsets are shifted by 8 to match the fraction bits of the scratch values.
        const std::int64_t y = wordClamp(v[x * 3]) - (k.lumaOffset << 8);
        const std::int64_t cb = wordClamp(v[x * 3 + 1]) - (k.chromaOffset << 8);
        const std::int64_t cr = wordClamp(v[x * 3 + 2]) - (k.chromaOffset << 8);
        const std::int64_t sums[3] = {k.lumaGain * y + k.crToRed * cr,
                                      k.lumaGain * y - k.crToGreen * cr - k.cbToGreen * cb,
                                      k.lumaGain * y + k.cbToBlue * cb};
        if (dpx) {
          std::uint32_t c10[3];
          // The limit 1 << 29 is the first sum that no longer fits: shifted by 19 it would be
          // 1024, and by 21 it would be 256. A sum of 1 << 28 gives 512 in ten bits or 128 in
          // eight. Testing before the shift also keeps negative sums from wrapping in the unsigned
          // cast.
          for (int c = 0; c < 3; ++c)
            c10[c] = sums[c] < 0 ? 0 : sums[c] >= (1 << 29) ? 1023 : std::uint32_t(sums[c] >> 19);
          // Red, green and blue take ten bits each from the top of the word, and the two lowest
          // bits stay zero. Writing it byte by byte makes the result big-endian on any host.
          const std::uint32_t word = c10[0] << 22 | c10[1] << 12 | c10[2] << 2;
          d[0] = std::uint8_t(word >> 24), d[1] = std::uint8_t(word >> 16);
          d[2] = std::uint8_t(word >> 8), d[3] = std::uint8_t(word);
        } else {
          // Alpha comes first, followed by red, green and blue, the order in which sums is filled.
          d[0] = 255;
          for (int c = 0; c < 3; ++c)
            d[c + 1] = sums[c] < 0 ? 0 : sums[c] >= (1 << 29) ? 255 : std::uint8_t(sums[c] >> 21);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    // The vectors used by the two passes can throw, and without this the raw scratch pointer would
    // leak.
    allocator_->Free(scratch);
    return false;
  }
  allocator_->Free(scratch);
  return true;
}

}  // namespace qb::display
