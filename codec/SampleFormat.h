#pragma once
// The frame format of codec/FORMAT.md: channel header segments, chunk tags, the slice index,
// and the parser that checks a whole sample before anything of it is decoded.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qbhd {

enum EncodedFormat : int {
  kYCbCr422 = 0,
  kRGB444 = 1,
  kRGBA4444 = 2,
  kBayer = 3,
  kYCbCr444 = 4,
};

constexpr int kLevels = 3;
constexpr int kStreams = kLevels + 1;  // coarse band, then each level's detail bands
constexpr int kBands = 1 + 3 * kLevels;
constexpr int kMaxPlanes = 4;
constexpr int kMaxDimension = 32768;
// The tallest slice a decoder accepts: what the encoder writes. It bounds the scratch that one
// slice needs whatever a header claims.
constexpr int kMaxSliceHeight = 32;
constexpr size_t kMaxMetadataBytes = 65535 * 4;

// Segment tags.
constexpr uint16_t kTagMagic = 0x0001;
constexpr uint16_t kTagVersion = 0x0003;
constexpr uint16_t kTagEncodedFormat = 0x0004;
constexpr uint16_t kTagWidth = 0x0006;
constexpr uint16_t kTagHeight = 0x0007;
constexpr uint16_t kTagDepth = 0x0008;
constexpr uint16_t kTagFlags = 0x0009;
constexpr uint16_t kTagQuality = 0x000A;
constexpr uint16_t kTagSliceHeight = 0x000B;
constexpr uint16_t kTagLevels = 0x000C;
constexpr uint16_t kTagSourceFormatHigh = 0x000D;
constexpr uint16_t kTagSourceFormatLow = 0x000E;
constexpr uint16_t kTagFormerChannel = 0xFFA1;
constexpr uint16_t kTagChannelCount = 0xFFA4;
constexpr uint16_t kTagChannel = 0xFFA3;
constexpr uint16_t kTagChannelChunk = 0x2200;  // low byte: bits 16-23 of the word count
constexpr uint16_t kTagMetadata = 0x4002;
constexpr uint16_t kTagSliceIndex = 0x4010;
constexpr uint16_t kTagBandData = 0x2300;      // low byte: bits 16-23 of the word count
constexpr uint16_t kMagic = 0x5142;            // "QB"
constexpr uint16_t kVersion1 = 1;          // one adaptive stream per band group (decoded only)
constexpr uint16_t kVersion = 2;           // what the encoder writes
constexpr int kHeaderSegments = 21;            // fixed segments before the channel segment
constexpr size_t kMetadataOffset = 96;         // first tuple of a mono sample

constexpr uint16_t kFlagInterlaced = 1;

// Version 2: Rice parameters per context (BandCoder.h) for each plane and band, and the number of
// lanes each stream is split into.
constexpr int kContexts = 16;
using CodeTable = std::array<uint8_t, kContexts>;
constexpr int kMaxRiceK = 20;
constexpr uint8_t kTableZeroGroups = 0x80;  // the context codes a zero-group flag
constexpr uint8_t kTableK = 0x1F;
// One byte per context: Rice parameter in bits 0-4, kTableZeroGroups; bits 5 and 6 zero.
inline bool validTable(const CodeTable& t) {
  for (uint8_t e : t)
    if ((e & 0x60) || (e & kTableK) > kMaxRiceK) return false;
  return true;
}
inline bool validLaneCount(int lanes) {
  return lanes == 1 || lanes == 2 || lanes == 4 || lanes == 8;
}

struct FrameInfo {
  int encodedFormat = 0;
  int width = 0, height = 0;  // one channel (eye)
  int depth = 0;              // bits per coded sample before the colour transform
  int flags = 0;
  int quality = 0;
  int sliceHeight = 0;
  uint32_t sourceFormat = 0;
  int sliceCount() const { return (height + sliceHeight - 1) / sliceHeight; }
};

struct PlaneGeometry {
  int count = 0;
  int xShift[kMaxPlanes] = {};
  int yShift[kMaxPlanes] = {};
};
PlaneGeometry planeGeometry(int encodedFormat);
// A plane's full width or height for a channel dimension and a subsampling shift.
inline int planeSize(int size, int shift) { return (size + (1 << shift) - 1) >> shift; }

struct ChannelView {
  FrameInfo info;
  int version = 0;
  int channelNumber = 0;
  const uint8_t* metadata = nullptr;  // the tuple stream
  size_t metadataSize = 0;
  std::array<uint16_t, kBands> quant{};
  int lanes = 1;                    // sub-streams of each stream; version 1: one
  std::vector<CodeTable> tables;    // version 2: plane * kBands + band
  std::vector<uint32_t> sizes;      // byte lengths per slice, stream and lane
  std::vector<size_t> sliceOffsets;  // into bandData
  const uint8_t* bandData = nullptr;
  size_t bandDataSize = 0;

  const uint32_t* laneSizes(int slice, int stream) const {
    return sizes.data() + (size_t(slice) * kStreams + size_t(stream)) * size_t(lanes);
  }
};

// Checks the whole sample; false when it is truncated or malformed. Channels come out in
// channel-number order.
bool parseSample(const uint8_t* data, size_t size, std::vector<ChannelView>& channels);

// Appends one channel in version 2. channelCount 2 writes the stereo form (former channel,
// channel count and channel segments).
struct ChannelContent {
  const FrameInfo* info;
  const std::array<uint16_t, kBands>* quant;
  const std::vector<uint8_t>* metadata;  // tuple stream, a multiple of 4 bytes
  int lanes;
  const std::vector<CodeTable>* tables;   // plane * kBands + band
  // Slice-major, then stream, then lane: kStreams * lanes for each slice.
  const std::vector<const std::vector<uint8_t>*>* streams;
};
bool writeChannel(const ChannelContent& c, int channelNumber, int channelCount,
                  std::vector<uint8_t>& out);

}  // namespace qbhd
