/*
 * Resizes an image of four-byte pixels, or copies it when the sizes match, with optional row flip
 * and byte reversal. ScaleToBGRA checks the arguments, describes the work as two jobs that take
 * alternate destination rows, and runs BilinearScaler on each. The jobs share the source, which
 * they only read, and write to separate rows, so they need no lock. They live on the caller's
 * stack, so both must finish before the call returns.
 */
#include "libs/display/BilinearScaler.h"

#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qb::display {

namespace {

void copyRows(const BilinearScalerJob& job) {
  unsigned char* d = job.destination;
  for (int row = job.firstRow; row < job.destinationHeight; row += job.rowStep) {
    // Widened before the multiplication, so the offset of a far row does not overflow int.
    const unsigned char* s = job.source + std::ptrdiff_t(row) * job.sourceRowBytes;
    if (job.swap == 0) {
      std::memcpy(d, s, std::size_t(job.destinationWidth) * 4);
    } else {
      for (int x = 0; x < job.destinationWidth; ++x)
        for (int c = 0; c < 4; ++c) d[x * 4 + c] = s[x * 4 + 3 - c];
    }
    d += job.destinationRowStep;
  }
}

}  // namespace

void* BilinearScaler(void* argument) {
  const auto& job = *static_cast<const BilinearScalerJob*>(argument);
  // Happens for the second job when the destination is one row high.
  if (job.firstRow >= job.destinationHeight) return nullptr;
  if (job.sourceWidth == job.destinationWidth && job.sourceHeight == job.destinationHeight) {
    // Equal sizes: a copy, not a blend of each pixel with its neighbours.
    copyRows(job);
    return nullptr;
  }
  // Source pixels per destination pixel with 12 fraction bits. Going from 100 to 200 columns gives
  // 2048, half a pixel.
  const std::int64_t xStep = std::int64_t{job.sourceWidth} * 4096 / job.destinationWidth;
  const std::int64_t yStep = std::int64_t{job.sourceHeight} * 4096 / job.destinationHeight;
  // A source of one column blends the column with itself instead of reading before it.
  const int lastPair = std::max(job.sourceWidth - 2, 0);
  const int right = job.sourceWidth > 1 ? 1 : 0;
  // Starts half a step in, to sample at the middle of each destination row. With a step of 2048,
  // rows 0, 1 and 2 sit at 1024, 3072 and 5120, that is 0.25, 0.75 and 1.25.
  std::int64_t y = yStep * job.firstRow + (yStep >> 1);
  unsigned char* d = job.destination;
  for (int row = job.firstRow; row < job.destinationHeight; row += job.rowStep) {
    const int y0 = static_cast<int>(std::min<std::int64_t>(y >> 12, job.sourceHeight - 1));
    // The last source row is blended with itself, so nothing is read below the image.
    const int y1 = y0 == job.sourceHeight - 1 ? y0 : y0 + 1;
    // Keeps the top 7 of the 12 fraction bits as a weight out of 128: 3072 gives 96, or 0.75.
    const int fy = static_cast<int>((y >> 5) & 127);
    const unsigned char* top = job.source + std::ptrdiff_t(y0) * job.sourceRowBytes;
    const unsigned char* bottom = job.source + std::ptrdiff_t(y1) * job.sourceRowBytes;
    std::int64_t x = xStep / 2;
    for (int i = 0; i < job.destinationWidth; ++i, x += xStep) {
      const int x0 = static_cast<int>(std::min<std::int64_t>(x >> 12, lastPair));
      const int fx = static_cast<int>((x >> 5) & 127);
      const unsigned char* t = top + x0 * 4;
      const unsigned char* b = bottom + x0 * 4;
      unsigned char out[4];
      for (int c = 0; c < 4; ++c) {
        const int upper = t[c] * (128 - fx) + t[right * 4 + c] * fx;
        const int lower = b[c] * (128 - fx) + b[right * 4 + c] * fx;
        // Each of the two blends scales by 128, together 2^14, which the shift removes. The sum is
        // at most 255 * 16384, so it fits an int and the result fits a byte.
        out[c] = static_cast<unsigned char>((upper * (128 - fy) + lower * fy) >> 14);
      }
      for (int c = 0; c < 4; ++c) d[i * 4 + c] = job.swap != 0 ? out[3 - c] : out[c];
    }
    y += yStep * job.rowStep;
    d += job.destinationRowStep;
  }
  return nullptr;
}

bool CBilinearScalerRGB32::ScaleToBGRA(const unsigned char* source, int sourceWidth,
                                       int sourceHeight, int sourceRowBytes,
                                       unsigned char* destination, int destinationWidth,
                                       int destinationHeight, int destinationRowBytes, int flip,
                                       int swap) {
  // The products are taken in 64 bits so that the checks themselves cannot overflow. The last two
  // limit each source side to 524287, the largest value whose 12-bit fixed-point form fits 32
  // bits.
  if (source == nullptr || destination == nullptr || sourceWidth <= 0 || sourceHeight <= 0 ||
      destinationWidth <= 0 || destinationHeight <= 0 ||
      std::int64_t{sourceRowBytes} < std::int64_t{sourceWidth} * 4 ||
      std::int64_t{destinationRowBytes} < std::int64_t{destinationWidth} * 4 ||
      std::int64_t{sourceWidth} * 4096 > INT32_MAX || std::int64_t{sourceHeight} * 4096 > INT32_MAX)
    return false;
  std::int64_t rowBytes = destinationRowBytes;
  unsigned char* start = destination;
  if (flip != 0) {
    // Begin at the last row and step backwards. With 4 rows of 400 bytes, the jobs start at
    // offsets 1200 and 800 and each moves by -800.
    start = destination + std::ptrdiff_t(destinationHeight - 1) * destinationRowBytes;
    rowBytes = -rowBytes;
  }
  BilinearScalerJob jobs[2];
  for (int j = 0; j < 2; ++j)
    jobs[j] = {source,         sourceWidth,      sourceHeight,
               sourceRowBytes, start + j * rowBytes, destinationWidth,
               destinationHeight, 2 * rowBytes,   j,
               2,              swap};
  pthread_t threads[2];
  bool started[2] = {false, false};
  for (int j = 0; j < 2; ++j)
    started[j] = pthread_create(&threads[j], nullptr, BilinearScaler, &jobs[j]) == 0;
  // A thread that could not be made has its rows done here, so nothing waits on it.
  for (int j = 0; j < 2; ++j) {
    // The thread reads its job from this stack frame, so it has to end before the function
    // returns.
    if (started[j]) pthread_join(threads[j], nullptr);
    else BilinearScaler(&jobs[j]);
  }
  return true;
}

}  // namespace qb::display
