#pragma once
// The Lanczos resampling filter of the image scalers: integer taps (weights summing to 256)
// for one output sample, and the row scale table of a whole output row.

#include <cstdint>
#include <vector>

namespace qb::display {

struct lanczosmix {
  std::int32_t index;
  std::int32_t weight;
};

// Capacity a tap array needs for any output of the given window: decimation keeps the
// source-to-destination ratio below 5, so at most 2 × window × 5 samples (plus the ends).
constexpr int LanczosMaxTaps(int window) { return 10 * window + 4; }

// Taps of output `outIndex` when `inSize` samples become `outSize`; returns their count.
// `taps` must hold LanczosMaxTaps(window) entries. Sizes and window must be positive.
int _LanczosCoeff(int inSize, int outSize, int outIndex, lanczosmix* taps, bool parity,
                  bool fieldMode, int window);

// Row scale table: for each output i the values i, (source index, weight) per tap, -1;
// then a final -1. Entries are 32-bit so that indices past 32,767 stay exact; the table
// is sized from the taps it holds. A negative destination size asks for a mirrored row.
std::vector<std::int32_t> ComputeRowScaleFactors(int inSize, int outSize, int window);

// Vertical taps of one output row: 0 for equal heights (copy the row) or an unknown mode;
// mode 0 progressive, 1 and 2 interlaced (each output row reads only its own field).
int ComputeColumnScaleFactors(int outputRow, int sourceHeight, int destinationHeight, int mode,
                              lanczosmix* taps, int window);

// Stateless base of the scaler classes.
class CLanczosScaler {
 public:
  static int LanczosCoeff(int inSize, int outSize, int outIndex, lanczosmix* taps, bool parity,
                          bool fieldMode, int window) {
    return _LanczosCoeff(inSize, outSize, outIndex, taps, parity, fieldMode, window);
  }
  static std::vector<std::int32_t> ComputeRowScaleFactors(int inSize, int outSize, int window);
  static int ComputeColumnScaleFactors(int outputRow, int sourceHeight, int destinationHeight,
                                       int mode, lanczosmix* taps, int window) {
    return qb::display::ComputeColumnScaleFactors(outputRow, sourceHeight, destinationHeight,
                                                  mode, taps, window);
  }
};

}  // namespace qb::display
