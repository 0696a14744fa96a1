/*
 * Turns a pair of sizes into integer Lanczos taps whose weights sum to 256. One core function
 * places samples around an output position, weighs them with the kernel, and normalises and rounds
 * them. The row function runs it for a whole output row and flattens the taps into a table ended
 * by -1, while the column function answers for one output row and maps field rows back to frame
 * rows. Nothing is kept between calls.
 */
#include "libs/display/LanczosFilter.h"

#include <cmath>
#include <cstdlib>

namespace qb::display {

namespace {

constexpr double kPi = 3.1415926535;

// Product of two sincs, the second stretched by the window; x = 0 is answered directly because the
// formula would divide zero by zero.
double lanczosKernel(float x, float window) {
  if (x == 0.0f) return 1.0;
  const double px = kPi * x;
  const double pxw = kPi * x / window;
  return (std::sin(px) / px) * (std::sin(pxw) / pxw);
}

struct Sample {
  int index;
  float x;
};

}  // namespace

int _LanczosCoeff(int inSize, int outSize, int outIndex, lanczosmix* taps, bool parity,
                  bool fieldMode, int window) {
  if (inSize <= 0 || outSize <= 0 || window <= 0 || taps == nullptr) return 0;
  const float w = static_cast<float>(window);
  // With parity false the odd outputs belong to the shifted field; parity true selects the even
  // ones.
  const bool shiftedField = fieldMode && ((outIndex & 1) != 0) != parity;
  int factor = 1;
  int limit = 0;
  Sample samples[LanczosMaxTaps(64)];
  const int capacity = LanczosMaxTaps(window);
  std::vector<Sample> heapSamples;
  Sample* used = samples;
  // Windows up to 64 stay on the stack; only a larger one needs the heap.
  if (capacity > LanczosMaxTaps(64)) {
    heapSamples.resize(capacity);
    used = heapSamples.data();
  }
  int count = 0;
  auto take = [&](int index, float x) {
    if (x >= -w && x <= w && count < capacity) used[count++] = {index, x};
  };
  if (outSize < inSize) {
    int working = inSize;
    // Large reductions first skip source samples so the tap count stays bounded: 1920 to 100
    // halves to 960, then 480, where 480 / 100 is 4, leaving factor 4.
    if (inSize / outSize > 4) {
      while (working / outSize > 4) {
        working /= 2;
        factor *= 2;
      }
    }
    const float scale = static_cast<float>(outSize) / static_cast<float>(working);
    const float inv = static_cast<float>(working) / static_cast<float>(outSize);
    float pos = static_cast<float>(outIndex);
    limit = working;
    if (fieldMode) {
      pos = static_cast<float>(outIndex) * 0.5f;
      if (shiftedField) pos -= 0.5f * scale;
      limit = working >> 1;
    }
    // Moving the start back by the fraction puts inv * start on a whole source index; a first
    // sample this pushes beyond the window is dropped by take.
    const float s0 = inv * (pos - w);
    const float frac = s0 - std::floor(s0);
    const float start = pos - w - frac * scale;
    const float end = pos + w;
    for (double t = start; t < end; t += scale) {
      const auto x = static_cast<float>(t - pos);
      take(static_cast<int>(std::floor(inv * t + 0.5)), x);
    }
  } else {
    // When enlarging, x counts source samples rather than output samples, so the kernel is not
    // narrowed.
    const float inv = static_cast<float>(inSize) / static_cast<float>(outSize);
    float pos = static_cast<float>(outIndex);
    limit = inSize;
    if (fieldMode) {
      pos = static_cast<float>(outIndex) * 0.5f;
      if (shiftedField) pos -= 0.5f * inv;
      limit = inSize / 2;
    }
    const float s0 = inv * (pos - w);
    const float frac = s0 - std::floor(s0);
    const float start = pos - w - frac;
    const float end = pos + w;
    const float c = inv * pos;
    for (double t = start; t < end; t += 1.0) {
      const auto x = static_cast<float>(t - pos);
      take(static_cast<int>(std::floor(static_cast<double>(x + c) + 0.5)), x);
    }
  }

  // First pass: kernel values inside the image and their sum.
  float weights[LanczosMaxTaps(64)];
  std::vector<float> heapWeights;
  float* kept = weights;
  if (capacity > LanczosMaxTaps(64)) {
    heapWeights.resize(capacity);
    kept = heapWeights.data();
  }
  double sum = 0.0;
  int inside = 0;
  for (int i = 0; i < count; ++i) {
    // Samples off the image are dropped, not clamped to the edge; dividing by the sum of the rest
    // restores full weight at borders. Compacting in place works because inside never passes i.
    if (used[i].index < 0 || used[i].index >= limit) continue;
    kept[inside] = static_cast<float>(lanczosKernel(used[i].x, w));
    sum += kept[inside];
    used[inside].index = used[i].index;
    ++inside;
  }
  if (inside == 0 || sum == 0.0) return 0;  // nothing inside, or no weight to normalise by

  // Second pass: integer weights, rounded half away from zero by ±0.5 and truncation.
  int n = 0;
  int total = 0;
  for (int i = 0; i < inside; ++i) {
    double v = kept[i] * 256.0 / sum;
    v = v > 0.5 ? v + 0.5 : v - 0.5;
    const int q = static_cast<int>(v);
    if (q != 0) taps[n++] = {used[i].index, q};
    total += q;
  }
  if (n == 0) return 0;
  // Rounding can leave the total at, say, 254; the heaviest tap takes the missing 2, so a flat
  // area keeps its exact value.
  if (total != 256) {
    int best = 0;
    for (int i = 1; i < n; ++i)
      if (taps[i].weight > taps[best].weight) best = i;
    taps[best].weight += 256 - total;
  }
  // Return from the thinned grid to real source indices: with factor 4, index 7 becomes 28.
  if (factor >= 2)
    for (int i = 0; i < n; ++i) taps[i].index *= factor;
  return n;
}

std::vector<std::int32_t> ComputeRowScaleFactors(int inSize, int outSize, int window) {
  std::vector<std::int32_t> table;
  const bool mirrored = outSize < 0;
  const int m = mirrored ? -outSize : outSize;
  if (m > 0 && inSize > 0 && window > 0) {
    std::vector<lanczosmix> taps(LanczosMaxTaps(window));
    table.reserve(static_cast<std::size_t>(m) * 8);
    for (int i = 0; i < m; ++i) {
      // For a mirrored row of 4, output 0 takes the taps of sample 3.
      const int source = mirrored ? m - 1 - i : i;
      const int n = _LanczosCoeff(inSize, m, source, taps.data(), false, false, window);
      table.push_back(i);
      for (int k = 0; k < n; ++k) {
        table.push_back(taps[k].index);
        table.push_back(taps[k].weight);
      }
      table.push_back(-1);
    }
  }
  table.push_back(-1);
  return table;
}

// Unlike the free function, this refuses mirrored rows: a negative size gives an empty table.
std::vector<std::int32_t> CLanczosScaler::ComputeRowScaleFactors(int inSize, int outSize,
                                                                 int window) {
  if (outSize <= 0) return {-1};
  return qb::display::ComputeRowScaleFactors(inSize, outSize, window);
}

int ComputeColumnScaleFactors(int outputRow, int sourceHeight, int destinationHeight, int mode,
                              lanczosmix* taps, int window) {
  if (sourceHeight == destinationHeight) return 0;
  if (mode == 0)
    return _LanczosCoeff(sourceHeight, destinationHeight, outputRow, taps, false, false, window);
  if (mode == 1 || mode == 2) {
    const int n =
        _LanczosCoeff(sourceHeight, destinationHeight, outputRow, taps, false, true, window);
    // Taps count rows within a field, so tap 3 for output row 5 reads frame row 7.
    for (int i = 0; i < n; ++i) taps[i].index = taps[i].index * 2 + (outputRow & 1);
    return n;
  }
  return 0;
}

}  // namespace qb::display
