#pragma once
// Encodes frames into samples (codec/FORMAT.md): the colour transform, three levels of 5/3
// lifting per plane, quantisation by quality and the band coder, one slice per task on the
// shared thread pool.

#include "codec/SampleFormat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qbhd {

constexpr uint32_t kEncodeFlagInterlaced = 0x1;
constexpr uint32_t kEncodeFlagBayerInput = 0x30;
constexpr uint32_t kEncodeFlagStereo = 0x800;
constexpr int kSliceHeight = kMaxSliceHeight;  // enough slices to keep every core busy at 1080p
constexpr int kLanes = 4;  // sub-streams of each stream: codes a decoder keeps in flight

// Quantisers for a quality (5 keeps every band exact) and a coded depth.
std::array<uint16_t, kBands> quantisersFor(int quality, int depth);

class FrameEncoder {
 public:
  // 0 or a status of codec/QBHDCodec.h.
  int prepare(int width, int height, uint32_t inputFormat, int encodedFormat, uint32_t flags,
              int quality);
  bool prepared() const { return prepared_; }
  // Reads channels x height rows, `pitch` bytes apart (a stereo frame: the left eye's rows, then
  // the right eye's). Refuses, reading nothing, a buffer of fewer than `bufferSize` bytes that
  // would not hold every row read.
  int encode(const uint8_t* pixels, ptrdiff_t pitch, size_t bufferSize = SIZE_MAX);
  // Bytes read from the input at `pitch`; 0 before prepare.
  size_t inputBytes(ptrdiff_t pitch) const;
  // Tuple stream written into the following samples.
  void setMetadata(std::vector<uint8_t> stream) { metadata_ = std::move(stream); }
  const std::vector<uint8_t>& sample() const { return sample_; }

  unsigned threads = 0;  // 0: every core

 private:
  bool prepared_ = false;
  FrameInfo info_;
  uint32_t inputFormat_ = 0;
  int channels_ = 1;
  std::array<uint16_t, kBands> quant_{};
  std::vector<uint8_t> metadata_;
  std::vector<uint8_t> sample_;
  // A slice's quantised planes between the two passes (statistics, then coding).
  struct SliceWork {
    std::vector<int32_t> planes[kMaxPlanes];
    int pw[kMaxPlanes] = {}, ph[kMaxPlanes] = {};
  };
  std::vector<SliceWork> work_;                // channel, slice
  std::vector<std::vector<uint8_t>> streams_;  // channel, slice, stream, lane
};

}  // namespace qbhd
