#pragma once
// Decodes samples (codec/FORMAT.md) at full, half, quarter or eighth size, one slice per task
// on the shared thread pool, reading only the streams the chosen size needs.

#include "codec/MetadataBlock.h"
#include "codec/PixelFormats.h"
#include "codec/SampleFormat.h"

#include <cstdint>
#include <vector>

namespace qbhd {

class FrameDecoder {
 public:
  // resolution 1 to 4. 0 or a status of codec/QBHDCodec.h.
  int prepare(uint32_t format, int resolution, const uint8_t* sample, size_t size);
  int decode(const uint8_t* sample, size_t size, uint8_t* output, ptrdiff_t pitch);
  int outputWidth() const { return outWidth_; }
  int outputHeight() const { return outHeight_; }
  uint32_t outputFormat() const { return format_; }

  // Big-endian DPX0 words of the first channel's coarse bands.
  int thumbnail(const uint8_t* sample, size_t size, uint8_t* buffer, size_t bufferSize,
                int& width, int& height, size_t& written);

  MetadataBlock& activeMetadata() { return active_; }

  unsigned threads = 0;  // 0: every core

 private:
  int chooseChannel(const std::vector<ChannelView>& channels) const;
  int decodeMix(int32_t mix, uint8_t* output, ptrdiff_t pitch);

  bool prepared_ = false;
  uint32_t format_ = 0;
  int shift_ = 0;
  int outWidth_ = 0, outHeight_ = 0;
  FrameInfo info_;
  MetadataBlock active_;
  std::vector<ChannelView> channels_;
};

// Decodes one slice of a channel at output size `shift` (0 full to 3 eighth) into the rows of
// `output` that it covers; outWidth and outHeight bound what is written. False on corrupt data.
bool decodeSlice(const ChannelView& ch, int slice, int shift, uint32_t format, int outWidth,
                 int outHeight, uint8_t* output, ptrdiff_t pitch);

// Dequantises the bands of streams 0 to lastStream of a slice's planes (pw, ph per plane) in
// place: v != 0 becomes sign(v) * (|v| * q + (3q >> 3)), magnitudes bounded by 2^21.
void dequantizeSlice(const PlaneRows& planes, const int* pw, const int* ph, int planeCount,
                     int lastStream, const std::array<uint16_t, kBands>& steps);

// Output formats for a channel's encoded format, best first.
std::vector<uint32_t> outputFormatsFor(const FrameInfo& info);

}  // namespace qbhd
