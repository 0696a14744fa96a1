#pragma once
// Bilinear resampling of four-byte pixels in fixed point, on two threads per call (even and
// odd destination rows).

#include <cstdint>

#include "libs/display/MemAlloc.h"

namespace qb::display {

class CBilinearScalerRGB32 {
 public:
  explicit CBilinearScalerRGB32(IMemAlloc* allocator) : allocator_(allocator) {}

  // flip writes the rows bottom-up; swap reverses the four bytes of each pixel. Equal sizes
  // copy the pixels (flip and swap still apply). Returns false, writing nothing, for sizes
  // or row bytes that do not fit.
  bool ScaleToBGRA(const unsigned char* source, int sourceWidth, int sourceHeight,
                   int sourceRowBytes, unsigned char* destination, int destinationWidth,
                   int destinationHeight, int destinationRowBytes, int flip, int swap);

 private:
  IMemAlloc* allocator_;
};

// One thread's share of a call.
struct BilinearScalerJob {
  const unsigned char* source;
  std::int32_t sourceWidth, sourceHeight, sourceRowBytes;
  unsigned char* destination;  // the thread's first row
  std::int32_t destinationWidth, destinationHeight;
  std::int64_t destinationRowStep;  // twice the row bytes (negative when flipped)
  std::int32_t firstRow, rowStep, swap;
};

void* BilinearScaler(void* job);

}  // namespace qb::display
