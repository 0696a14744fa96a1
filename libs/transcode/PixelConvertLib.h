#pragma once
// The pixel conversion calls of the spatial resample stage: a bilinear scaler that scales and
// crops a source rectangle into a destination rectangle of a frame of the same format, mirrored
// for a negative destination width (horizontal) or a negative destination pitch (vertical).
// Downscaling widens the filter to the scale factor, so every source pixel counts.
//
// Formats: "2vuy", "YU64" and "v210" (4:2:2; chroma is scaled on its own half-width plane, and
// destination x positions and widths are taken in whole pixel pairs), "BGRA" and "RG48".

#include <cstddef>
#include <cstdint>

extern "C" {

struct PixelConvertScaler;
using ScaleHandle = PixelConvertScaler*;

// Memory for the scaler's buffers; `context` is the one given to ScaleCreate.
using ScaleMallocCallback = void* (*)(std::size_t size, void* context);
using ScaleFreeCallback = void (*)(void* block, void* context);

struct ScaleRect {
    double x, y, width, height;
};

inline constexpr std::uint16_t kScaleNoErr = 0;
inline constexpr std::uint16_t kScaleBadArgument = 1;
inline constexpr std::uint16_t kScaleUnsupportedFormat = 2;
inline constexpr std::uint16_t kScaleOutOfMemory = 3;

// Source: its size, the rectangle to take, its row bytes and format. Destination: the frame's
// size, the rectangle to fill (a negative width mirrors it), its row bytes (negative: rows are
// stored bottom-up) and format. Answers 0 and fills *handle, or a status and leaves it null.
std::uint16_t ScaleCreate(int srcWidth, int srcHeight, ScaleRect srcRect, int srcRowBytes, std::uint32_t srcFormat,
                          int dstWidth, int dstHeight, ScaleRect dstRect, int dstRowBytes, std::uint32_t dstFormat,
                          ScaleHandle* handle, ScaleMallocCallback allocate, ScaleFreeCallback release,
                          void* context);

// Scales the source pixels into the destination rectangle; pixels outside it are left as they
// are. `src` holds srcHeight rows of the source row bytes, `dst` dstHeight rows of the
// destination's. Work is spread over the process's task pool.
std::uint16_t ImageScaleCrop(ScaleHandle handle, const void* src, void* dst);

void ScaleClose(ScaleHandle handle);

}  // extern "C"
