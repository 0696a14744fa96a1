#pragma once
// Base scalers: the horizontal pass of the two-pass Lanczos scale for each source layout.
// Each source row becomes one scratch row of the destination width; workers of the
// object's pool take the rows one at a time.

#include <cstdint>
#include <new>
#include <vector>

#include "libs/display/ColorMatrix.h"
#include "libs/display/LanczosFilter.h"
#include "libs/display/MemAlloc.h"
#include "libs/display/ScalerThreadPool.h"

namespace qb::display {

// What every Lanczos scaler object holds: the borrowed allocator, the scratch buffer of the
// current call and the pool of the horizontal pass.
class CImageScalerCore : public CLanczosScaler {
 public:
  // workers 0: one per physical processor (at most 32).
  explicit CImageScalerCore(IMemAlloc* allocator, int workers = 0);
  CImageScalerCore(const CImageScalerCore&) = delete;
  CImageScalerCore& operator=(const CImageScalerCore&) = delete;
  ~CImageScalerCore();

  int workerCount() const { return cores_; }

 protected:
  bool AllocScratchMemory(std::uint64_t bytes);
  void FreeScratchMemory();
  void runPass(thread_pool& pool, int rows, std::function<void(int)> rowFunction);
  // Runs one scaling call, which allocates the scratch buffer; the buffer is freed after it,
  // and running out of memory anywhere in it makes the call fail.
  template <typename Work>
  bool withScratch(Work&& work) {
    bool done = false;
    try {
      done = work();
    } catch (const std::bad_alloc&) {
      done = false;
    }
    FreeScratchMemory();
    return done;
  }

  IMemAlloc* allocator_;
  void* scratch_ = nullptr;
  thread_pool pool_;
  int cores_;
};

// Horizontal taps of every output of a row, read from the row scale table once per call.
struct RowTaps {
  std::vector<std::int32_t> start;  // first tap of output i; start[n] ends the last
  std::vector<lanczosmix> taps;
  void build(int inSize, int outSize, int window);
};

// The taps of each output as one run of source pixels with zero-padded weights, for kernels
// that load four pixels at a time.
struct DenseRowTaps {
  int length = 0;                   // taps per output, a multiple of 4
  std::vector<std::int32_t> first;  // first source pixel of each output's run
  std::vector<std::int32_t> pairs;  // per output length / 2 weight pairs (w0 | w1 << 16)
  // False when a run does not fit in the row; the sparse taps are used then.
  bool build(const RowTaps& rt, int inSize, int outSize);
};

// Vertical taps of one output row, computed by the worker that owns the row.
class ColumnTaps {
 public:
  explicit ColumnTaps(int window) : taps_(LanczosMaxTaps(window)) {}
  // Taps of output `row` when `sourceRows` become `outputRows`; 0 when the heights match.
  int compute(int row, int sourceRows, int outputRows, int window);
  const lanczosmix* data() const { return taps_.data(); }

 private:
  std::vector<lanczosmix> taps_;
};

// Source 4 bytes a pixel; scratch 3 × u16 a pixel: sums of bytes 2, 1, 0 (8 fraction bits).
class CImageScalerRGB32 : public CImageScalerCore {
 public:
  using CImageScalerCore::CImageScalerCore;
  static constexpr int kChannels = 3;
 protected:
  void ScaleRowValues(const std::uint8_t* source, int sourceWidth, int sourceHeight,
                      int sourceRowBytes, std::uint16_t* scratch, int destinationWidth);
  RowTaps table_;
  DenseRowTaps dense_;
};

// Source YU64; scratch 3 × u16 a pixel: Y, Cb, Cr (4:4:4).
class CImageScalerYU64 : public CImageScalerCore {
 public:
  using CImageScalerCore::CImageScalerCore;
  static constexpr int kChannels = 3;
 protected:
  void ScaleRowValues(const std::uint8_t* source, int sourceWidth, int sourceHeight,
                      int sourceRowBytes, std::uint16_t* scratch, int destinationWidth,
                      int window);
  RowTaps luma_, chroma_;
};

// Source 4 × u16 a pixel (host order); scratch the same.
class CImageScalerB64A : public CImageScalerCore {
 public:
  using CImageScalerCore::CImageScalerCore;
  static constexpr int kChannels = 4;
 protected:
  void ScaleRowValues(const std::uint8_t* source, int sourceWidth, int sourceHeight,
                      int sourceRowBytes, std::uint16_t* scratch, int destinationWidth);
  RowTaps table_;
};

// Source 3 × u16 a pixel; scratch the same.
class CImageScalerRG48 : public CImageScalerCore {
 public:
  using CImageScalerCore::CImageScalerCore;
  static constexpr int kChannels = 3;
 protected:
  void ScaleRowValues(const std::uint8_t* source, int sourceWidth, int sourceHeight,
                      int sourceRowBytes, std::uint16_t* scratch, int destinationWidth,
                      int window);
  RowTaps table_;
};

// Source 8-bit 4:2:2 (chroma A, Y0, chroma B, Y1); scratch 8-bit 4:2:2 of two bytes a pixel:
// luma at even bytes, chroma B at byte 4k+1 and chroma A at byte 4k+3.
class CImageScalerYUV : public CImageScalerCore {
 public:
  using CImageScalerCore::CImageScalerCore;
 protected:
  void ScaleRowValues(const std::uint8_t* source, int sourceWidth, int sourceHeight,
                      int sourceRowBytes, int destinationWidth);
  RowTaps luma_, chroma_;
};

// Source NV12; scratch 3 × u16 a pixel: luma, first and second chroma byte (8 fraction
// bits). Runs on the caller's thread.
class CImageScalerNV12 {
 public:
  explicit CImageScalerNV12(IMemAlloc* allocator);
  static constexpr int kChannels = 3;
 protected:
  void ScaleRowValues(const std::uint8_t* source, int sourceWidth, int sourceHeight,
                      int sourceRowBytes, std::uint16_t* scratch, int destinationWidth);
  IMemAlloc* allocator_;
  RowTaps luma_, chroma_;
  YUVToRGB<unsigned short> coefficients_;
};

}  // namespace qb::display
