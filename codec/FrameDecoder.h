#pragma once
// Decodes samples (codec/FORMAT.md) at full, half, quarter or eighth size, one slice per task
// on the shared thread pool, reading only the streams the chosen size needs.

#include "codec/Corrections.h"
#include "codec/MetadataBlock.h"
#include "codec/PixelFormats.h"
#include "codec/SampleFormat.h"
#include "codec/Wavelet.h"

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
  // The last whole tuple stream made active (the clip's user data), as given: its lists
  // (keyframes, overlays) hold several tuples of one tag, which the block keeps one of.
  std::vector<uint8_t>& activeStream() { return activeStream_; }

  unsigned threads = 0;  // 0: every core
  // Decode through whole planes (SlicePath::Planes), as samples with corrections always do.
  bool decodeToPlanes = false;

 private:
  int chooseChannel(const std::vector<ChannelView>& channels) const;
  int decodeMix(int32_t mix, const qb::Dictionary& tags, uint8_t* output, ptrdiff_t pitch);
  int decodeCorrected(const ChannelView& ch, const Corrections& c, uint8_t* output,
                      ptrdiff_t pitch);
  void writeRgba(const uint16_t* rgba, ptrdiff_t rgbaPitch, uint8_t* output, ptrdiff_t pitch);
  void exportLook(const Corrections& c);

  bool prepared_ = false;
  uint32_t format_ = 0;
  int shift_ = 0;
  int outWidth_ = 0, outHeight_ = 0;
  FrameInfo info_;
  MetadataBlock active_;
  std::vector<uint8_t> activeStream_;
  LookCache looks_;
  CorrectionScratch scratch_[2];  // one for each eye of a mix
  BurnIn burnIn_;
  std::vector<ChannelView> channels_;
};

// Planes: every inverse level runs over whole planes, which are then packed. Fused: the finest
// level's rows go into the packing as they are made. Both give the same output.
enum class SlicePath { Fused, Planes };

// Decodes one slice of a channel at output size `shift` (0 full to 3 eighth) into the rows of
// `output` that it covers; outWidth and outHeight bound what is written. With `sink` the rows go
// to it as 16-bit values instead, in order, and `format` and `output` are not used. False on
// corrupt data.
bool decodeSlice(const ChannelView& ch, int slice, int shift, uint32_t format, int outWidth,
                 int outHeight, uint8_t* output, ptrdiff_t pitch,
                 SlicePath path = SlicePath::Fused, const Rgb16RowSink* sink = nullptr);

// The steps of level l's bands (LL too at the coarsest level) as the slice index gives them.
LevelSteps quantisedSteps(const ChannelView& ch, int level);

// Output formats for a channel's encoded format, best first.
std::vector<uint32_t> outputFormatsFor(const FrameInfo& info);

}  // namespace qbhd
