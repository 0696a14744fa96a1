#pragma once
// The pixel formats the codec reads and writes, and the row conversions between them and the
// coded planes (codec/FORMAT.md, "Planes").

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qbhd {

constexpr uint32_t fourcc(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
         uint32_t(uint8_t(s[2])) << 8 | uint32_t(uint8_t(s[3]));
}

enum class Family { YCbCr422, RGBA, Bayer };

struct PixelFormatInfo {
  uint32_t code;
  Family family;
  int depth;  // bits per component as stored
  bool input, output;
};

// Null for formats the codec does not know.
const PixelFormatInfo* findPixelFormat(uint32_t code);
// Bytes one row of `width` pixels needs (0 for unknown formats).
size_t minRowBytes(uint32_t code, int width);

// Plane rows of one slice: row y of plane p starts at data[p] + y * stride[p].
struct PlaneRows {
  int32_t* data[4] = {};
  int stride[4] = {};
};

// Per-thread working rows for the conversions.
struct RowScratch {
  std::vector<int32_t> a, b, c, d, e, f;
  std::unique_ptr<RowScratch> g;  // for the writer of 4:2:2 rows, made on first use
};

// Encoder side: converts `rows` channel rows (two mosaic rows per plane row for Bayer) of a
// source image into planes of the encoded format at `depth` bits.
void importRows(uint32_t format, const uint8_t* src, ptrdiff_t pitch, int width, int rows,
                int encodedFormat, int depth, PlaneRows& planes, RowScratch& scratch);

// The coded depth the encoder uses for a source format and an encoded format.
int codedDepth(uint32_t sourceFormat, int encodedFormat);

// Decoder side: converts `rows` rows of planes (at the output resolution; Bayer planes at
// half of it when `bayerDouble`) into `width` pixels a row of the output format.
void exportRows(uint32_t format, const PlaneRows& planes, int encodedFormat, int depth, int width,
                int rows, uint8_t* dst, ptrdiff_t pitch, RowScratch& scratch, bool bayerDouble);

// The same rows as 16-bit R, G, B, A values, handed to `sink` one row at a time with its
// number (firstRow + the row's index), for a caller that works on them before they are written.
using Rgb16RowSink = std::function<void(int y, const int32_t* r, const int32_t* g,
                                        const int32_t* b, const int32_t* a)>;
void exportRgb16Rows(const PlaneRows& planes, int encodedFormat, int depth, int width, int rows,
                     int firstRow, RowScratch& scratch, bool bayerDouble, const Rgb16RowSink& sink);

// Writes rows of 16-bit R, G, B, A pixels (native order, as "RG64") in an output format.
void writeRgba64Rows(uint32_t format, const uint16_t* src, ptrdiff_t srcPitch, int width, int rows,
                     uint8_t* dst, ptrdiff_t pitch, RowScratch& scratch);

}  // namespace qbhd
