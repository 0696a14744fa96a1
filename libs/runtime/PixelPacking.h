#pragma once
// Pixel packing: the exported functions of QBQtzCommon (10-bit DPX words, YU64 to 8-bit RGB,
// finding a tuple in a codec sample) and the packers between our frame layouts and the planar
// and semi-planar layouts decoders give. Every function is bounded by the sizes it is given.

#include <cstdint>
#include <span>

#include "libs/runtime/FourCC.h"

#define QB_EXPORT __attribute__((visibility("default")))

extern "C" {

// 16-bit "YU64" rows (Y0 Cr Y1 Cb) to 8-bit B, G, R, A rows; matrix & 3: 0 BT.601 studio
// range, 1 BT.601 full, 2 BT.709 studio, 3 BT.709 full. Odd widths are converted whole (the
// last pixel takes the chroma of its pair). Source and destination may be the same buffer
// when the destination pitch is not larger. Returns the rows converted (0 for bad geometry);
// for a height below 1, the width.
QB_EXPORT int ConvertYU64ToARGB32(const void* src, int srcRowBytes, void* dst, int dstRowBytes, int width,
                                  int height, int alpha, int matrix);

// The "DPX0" word (big-endian in memory) of the top ten bits of 16-bit R, G and B.
QB_EXPORT std::uint32_t Pack10(std::int32_t r, std::int32_t g, std::int32_t b);
// A "DPX0" word to R, G and B widened to 16 bits; returns B.
QB_EXPORT std::int32_t Unpack10(std::uint32_t word, std::int32_t* r, std::int32_t* g, std::int32_t* b);
// The same, each value delivered byte-reversed as a 32-bit word.
QB_EXPORT std::int32_t Unpack10Swap(std::uint32_t word, std::int32_t* r, std::int32_t* g, std::int32_t* b);

// Finds the metadata tuple `tag` (a four-character code) in a codec sample by walking its
// segments; stores the offset of its value. False when the sample has none or the value
// would not lie wholly inside the sample.
QB_EXPORT bool GuidOffset(const void* sample, int* offset, int length, std::uint32_t tag);

}  // extern "C"

namespace qb::runtime {

// The offset of the value of tuple `tag` in a codec sample, when it holds at least minSize
// bytes inside the sample.
bool findSampleChunk(std::span<const std::uint8_t> sample, FourCC tag, std::uint32_t minSize,
                     std::uint64_t& offset);

struct PlaneView {
    const std::uint8_t* data;
    std::uint64_t pitch;  // bytes
};

// Each packer writes `height` rows of `width` pixels at `dstPitch`; the caller has checked
// that the planes and the destination hold them.

// 8-bit planar 4:2:2 (yuv422p) to "2vuy" (uyvy422).
void packUYVYFromPlanar422(PlaneView y, PlaneView cb, PlaneView cr, std::uint32_t width, std::uint32_t height,
                           std::uint8_t* dst, std::uint64_t dstPitch);
// 8-bit semi-planar 4:2:0 (nv12: Y plane, then Cb Cr pairs at half height) to "2vuy", each
// chroma row serving two picture rows.
void packUYVYFromNV12(PlaneView y, PlaneView cbcr, std::uint32_t width, std::uint32_t height, std::uint8_t* dst,
                      std::uint64_t dstPitch);
// 16-bit planar 4:2:2 (yuv422p16, native order) to "YU64" and back.
void packYU64FromPlanar16(PlaneView y, PlaneView cb, PlaneView cr, std::uint32_t width, std::uint32_t height,
                          std::uint8_t* dst, std::uint64_t dstPitch);
void unpackYU64ToPlanar16(const std::uint8_t* src, std::uint64_t srcPitch, std::uint32_t width, std::uint32_t height,
                          std::uint8_t* y, std::uint8_t* cb, std::uint8_t* cr, std::uint64_t yPitch,
                          std::uint64_t cPitch);

// Bytes a "v210" row of `width` pixels needs at least (whole groups of six pixels).
inline std::uint64_t v210RowBytes(std::uint32_t width) { return (std::uint64_t{width} + 5) / 6 * 16; }
// One row of 10-bit 4:2:2 samples in YU64 order (Y0 Cr Y1 Cb per pair; (width + 1) / 2 whole
// pairs) packed as v210 words filling `groups` groups of six pixels; pixels beyond the row
// repeat its last one.
void packV210Row(const std::uint16_t* samples10, std::uint32_t width, std::uint8_t* dst, std::uint64_t groups);
// One row of 16-bit "YU64" pairs (odd widths: the last pair's Y1 and Cb are not read) packed as
// v210 words of its top ten bits, filling `groups` groups; pixels beyond the row repeat its
// last one, and an odd row's last pixel takes the previous pair's Cb (512 when there is none).
// dst may be src itself, or lie before it, when the row stays no longer than it was.
void packV210FromYU64Row(const std::uint8_t* yu64, std::uint32_t width, std::uint8_t* dst, std::uint64_t groups);

// Which form of the vector loops the conversions above run (for tests and benchmarks): one
// of them, limited to what the processor has, or Best. Answers the form in effect.
enum class ConversionForm { Scalar, Sse41, Avx2, Best };
ConversionForm forceConversionForm(ConversionForm form);

// One v210 row of (width + 5) / 6 groups unpacked to 10-bit samples in YU64 order:
// (width + 1) / 2 whole pairs.
void unpackV210Row(const std::uint8_t* src, std::uint32_t width, std::uint16_t* samples10);

}  // namespace qb::runtime
