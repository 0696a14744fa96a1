#include "libs/transcode/IntermediateFrameSize.h"

namespace qb::transcode {

namespace {

// Per pixel at qualities 1 to 5 as 4:2:2, measured on frames of a detailed scene with a little
// sensor noise at 720 and 1080 lines; each frame's own header, slice index and tuples besides.
// Flat pictures take less, noisy ones more: it stays an estimate.
constexpr double kBytesPerPixel[] = {0.105, 0.13, 0.20, 0.22, 0.65};
constexpr double kFrameBytes = 900;

}  // namespace

double intermediateFrameBytes(double pixels, int quality)
{
    if (quality < 1 || quality > 5) quality = 2;
    return kFrameBytes + kBytesPerPixel[quality - 1] * (pixels > 0 ? pixels : 0);
}

}  // namespace qb::transcode
