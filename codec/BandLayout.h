#pragma once
// Where the bands of one slice plane lie after the forward wavelet levels, and the scratch a
// slice needs; shared by the encoder and the decoder so that both walk the same layout.

#include "codec/BandCoder.h"
#include "codec/PixelFormats.h"
#include "codec/SampleFormat.h"
#include "codec/Wavelet.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qbhd {

// Per-thread buffers of one slice, reused from slice to slice.
struct SliceScratch {
  std::vector<int32_t> planes[kMaxPlanes];
  std::vector<int32_t> lift;
  std::vector<uint32_t> band;
  RowScratch rows;

  // Scratch beyond this is given back after each slice, so that one huge frame does not leave
  // every pool thread holding its planes.
  static constexpr size_t kKeepBytes = size_t(8) << 20;
  void trim() {
    size_t bytes = lift.capacity() * sizeof(int32_t) + band.capacity() * sizeof(uint32_t);
    for (const auto& p : planes) bytes += p.capacity() * sizeof(int32_t);
    if (bytes > kKeepBytes) *this = SliceScratch();
  }

  // Sizes the planes of a slice of `rows` rows (pw, ph per plane) and points `planes` at them.
  void preparePlanes(const PlaneGeometry& g, int width, int rows, int* pw, int* ph,
                     PlaneRows& planes) {
    for (int p = 0; p < g.count; ++p) {
      pw[p] = planeSize(width, g.xShift[p]);
      ph[p] = planeSize(rows, g.yShift[p]);
      this->planes[p].resize(size_t(pw[p]) * size_t(ph[p]));
      planes.data[p] = this->planes[p].data();
      planes.stride[p] = pw[p];
    }
  }
};

// Band index of orientation o (0 HL, 1 LH, 2 HH) at level l (1 finest).
inline int bandIndex(int level, int o) { return 1 + (kLevels - level) * 3 + o; }

// Region sizes per level: w[l], h[l] is the low part after l levels (l = 0 the whole plane).
struct LevelSizes {
  int w[kLevels + 1], h[kLevels + 1];
  LevelSizes(int width, int height) {
    w[0] = width;
    h[0] = height;
    for (int l = 1; l <= kLevels; ++l) {
      w[l] = lowCount(w[l - 1]);
      h[l] = lowCount(h[l - 1]);
    }
  }
  // The low band left after every level.
  BandView coarse(int32_t* base, int stride) const { return {base, stride, w[kLevels], h[kLevels]}; }
  // The HL, LH and HH bands of level l.
  std::array<BandView, 3> details(int32_t* base, int stride, int l) const {
    const size_t below = size_t(h[l]) * size_t(stride);
    return {BandView{base + w[l], stride, w[l - 1] - w[l], h[l]},
            BandView{base + below, stride, w[l], h[l - 1] - h[l]},
            BandView{base + below + w[l], stride, w[l - 1] - w[l], h[l - 1] - h[l]}};
  }
};

}  // namespace qbhd
