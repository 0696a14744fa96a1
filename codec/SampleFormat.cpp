/*
 * Writes and reads the tagged byte layout of a coded sample. writeChannel appends one channel to a
 * byte vector: header segments, then a chunk holding the metadata, the slice index and the band
 * data. parseSample walks such bytes back into one ChannelView per channel and hands each channel
 * chunk to parseChannelBody, which checks the index against the header's geometry. The views point
 * into the caller's sample instead of copying its metadata and band data, so that buffer must
 * outlive them. Segments are big-endian, while the numbers inside the slice index are
 * little-endian.
 */
#include "codec/SampleFormat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qbhd {
namespace {

void putSegment(std::vector<uint8_t>& out, uint16_t tag, uint16_t value) {
  const uint8_t b[4] = {uint8_t(tag >> 8), uint8_t(tag), uint8_t(value >> 8), uint8_t(value)};
  out.insert(out.end(), b, b + 4);
}
void putLe16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void putLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A chunk tag whose low byte carries bits 16-23 of the word count.
void putLongChunk(std::vector<uint8_t>& out, uint16_t tag, size_t words) {
  // 0x012345 words give a tag ending in 0x01 and a value of 0x2345. The tag passed in must have a
  // zero low byte and the count must stay below 2^24, which writeChannel checks first.
  putSegment(out, uint16_t(tag | ((words >> 16) & 0xFF)), uint16_t(words));
}

struct Reader {
  const uint8_t* p;
  const uint8_t* end;
  bool segment(uint16_t& tag, uint16_t& value) {
    // With fewer than four bytes left nothing is consumed and the outputs stay unset.
    if (end - p < 4) return false;
    tag = uint16_t(p[0] << 8 | p[1]);
    value = uint16_t(p[2] << 8 | p[3]);
    p += 4;
    return true;
  }
};

// Word count of a chunk opened by a segment, as the sample walk reads it.
size_t chunkWords(uint16_t rawTag, uint16_t value) {
  // The tag is read as signed and its sign dropped, so 0xFFFE (-2) opens a chunk just as 2 does.
  const int tag = std::abs(int(int16_t(rawTag)));
  // The long form is tested first: tag 0x2001 with value 2 means 65538 words, not 2. A tag
  // matching neither form is a plain segment with no payload.
  if (tag & 0x2000) return size_t(tag & 0xFF) << 16 | value;
  if ((tag & 0x4000) || tag == 2) return value;
  return 0;
}

bool validGeometry(const FrameInfo& f) {
  if (planeGeometry(f.encodedFormat).count == 0 || f.width < 1 || f.height < 1 ||
      f.width > kMaxDimension || f.height > kMaxDimension || f.depth < 8 || f.depth > 16 ||
      f.sliceHeight < 16 || f.sliceHeight > kMaxSliceHeight || f.sliceHeight % 16 != 0)
    return false;
  // Bayer planes are half the size both ways, so an odd width or height would leave an incomplete
  // 2x2 cell.
  return f.encodedFormat != kBayer || (f.width % 2 == 0 && f.height % 2 == 0);
}

// Calls fn(width, height) for each band of stream j (0 the coarse band, then each level's
// detail bands) of one slice of `rows` rows, plane by plane.
template <typename Fn>
void forEachBand(const FrameInfo& f, int rows, int stream, Fn&& fn) {
  // Each level splits a size into a low half, rounded up, and a high half with the rest: 5 gives 3
  // and 2, and 1 gives 1 and 0, so a detail band may be empty.
  const PlaneGeometry g = planeGeometry(f.encodedFormat);
  for (int p = 0; p < g.count; ++p) {
    size_t w[kLevels + 1], h[kLevels + 1];
    w[0] = size_t(planeSize(f.width, g.xShift[p]));
    h[0] = size_t(planeSize(rows, g.yShift[p]));
    for (int l = 1; l <= kLevels; ++l) {
      w[l] = (w[l - 1] + 1) / 2;
      h[l] = (h[l - 1] + 1) / 2;
    }
    if (stream == 0) {
      fn(w[kLevels], h[kLevels]);
      continue;
    }
    // Stream 1 maps to the deepest level and stream kLevels to level 1, the largest bands.
    const int l = kLevels + 1 - stream;
    fn(w[l - 1] - w[l], h[l]);
    fn(w[l], h[l - 1] - h[l]);
    fn(w[l - 1] - w[l], h[l - 1] - h[l]);
  }
}

// The fewest bits each lane of stream j of a slice can hold: version 1 codes every coefficient
// in at least one bit, version 2 every group of four.
void minimumLaneBits(const ChannelView& ch, int rows, int stream, size_t* bits) {
  std::fill_n(bits, ch.lanes, size_t(0));
  forEachBand(ch.info, rows, stream, [&](size_t w, size_t h) {
    if (ch.version == kVersion1) {
      bits[0] += w * h;
      return;
    }
    // The groups of a row are dealt to the lanes in turn, a short last group counting as one. A
    // 37-wide band has 10 groups, so four lanes get 3, 3, 2 and 2 of them in each row.
    const size_t groups = (w + 3) / 4;
    for (int j = 0; j < ch.lanes; ++j)
      if (groups > size_t(j)) bits[j] += h * ((groups - size_t(j) + size_t(ch.lanes) - 1) / size_t(ch.lanes));
  });
}

// Fills the view from the chunks of one channel body. Version and geometry must already be set and
// checked, because the expected slice count, table count and stream sizes are derived from them.
// Chunks with other tags are stepped over, and metadata may be absent but not given twice.
bool parseChannelBody(const uint8_t* p, const uint8_t* end, ChannelView& ch) {
  bool haveIndex = false;
  const uint8_t* index = nullptr;
  size_t indexSize = 0;
  while (end - p >= 4) {
    const uint16_t tag = uint16_t(p[0] << 8 | p[1]);
    const uint16_t value = uint16_t(p[2] << 8 | p[3]);
    p += 4;
    const size_t bytes = chunkWords(tag, value) * 4;
    // Checked before the payload is touched, so p never passes end and the unsigned cast of the
    // difference holds.
    if (bytes > size_t(end - p)) return false;
    if (tag == kTagMetadata) {
      if (ch.metadata) return false;
      ch.metadata = p;
      ch.metadataSize = bytes;
    } else if (tag == kTagSliceIndex) {
      haveIndex = true;
      index = p;
      indexSize = bytes;
    } else if ((tag & 0xFF00) == kTagBandData) {
      ch.bandData = p;
      ch.bandDataSize = bytes;
    }
    p += bytes;
  }
  // Parsing the index waits until the walk is over, since its sizes are checked against the band
  // data and the two chunks may come in either order.
  if (!haveIndex || !ch.bandData) return false;
  // Slice index: quantisers, slice count, lanes (version 2), the code tables (version 2), then
  // the byte lengths per slice.
  size_t head = 2 * kBands + 4;
  if (indexSize < head) return false;
  for (int b = 0; b < kBands; ++b) {
    ch.quant[size_t(b)] = le16(index + 2 * b);
    if (ch.quant[size_t(b)] == 0) return false;
  }
  const size_t slices = le16(index + 2 * kBands);
  if (slices != size_t(ch.info.sliceCount())) return false;
  // Version 1 has a zero 16-bit word where version 2 has the lane count byte and a zero byte. It
  // has one lane and no code tables.
  if (ch.version == kVersion1) {
    if (le16(index + 2 * kBands + 2) != 0) return false;
    ch.lanes = 1;
  } else {
    ch.lanes = index[2 * kBands + 2];
    if (!validLaneCount(ch.lanes) || index[2 * kBands + 3] != 0) return false;
    const size_t tables = size_t(planeGeometry(ch.info.encodedFormat).count) * kBands;
    if (indexSize < head + tables * kContexts) return false;
    ch.tables.resize(tables);
    for (size_t t = 0; t < tables; ++t) {
      std::memcpy(ch.tables[t].data(), index + head + t * kContexts, kContexts);
      if (!validTable(ch.tables[t])) return false;
    }
    head += tables * kContexts;
  }
  const size_t perSlice = size_t(kStreams) * size_t(ch.lanes);
  // The room left is divided down to whole slices and compared before the vectors are sized, so
  // their size is bounded by bytes that are present. A longer index passes, as writeChannel pads
  // it to a whole word.
  if ((indexSize - head) / 4 / perSlice < slices) return false;
  ch.sizes.resize(slices * perSlice);
  ch.sliceOffsets.resize(slices);
  // Streams too short for their bands are refused here, before a decoder sizes anything by the
  // header's numbers.
  size_t minBits[2][kStreams][8];
  // The last slice may be shorter and then needs fewer bits: with 17 slices of 64 rows, a height
  // of 1080 leaves it 1080 - 1024 = 56. Row 0 of minBits serves the full slices and row 1 the
  // last; its last dimension must cover every lane count validLaneCount accepts.
  const int lastRows = ch.info.height - (int(slices) - 1) * ch.info.sliceHeight;
  for (int j = 0; j < kStreams; ++j) {
    minimumLaneBits(ch, ch.info.sliceHeight, j, minBits[0][j]);
    minimumLaneBits(ch, lastRows, j, minBits[1][j]);
  }
  // Streams lie back to back, by slice, then stream, then lane, so a running sum of the lengths
  // locates them.
  size_t offset = 0;
  for (size_t s = 0; s < slices; ++s) {
    ch.sliceOffsets[s] = offset;
    for (int j = 0; j < kStreams; ++j)
      for (int lane = 0; lane < ch.lanes; ++lane) {
        // With four lanes, slice 0, stream 1, lane 2 is entry (0 + 1) * 4 + 2 = 6.
        const size_t i = (s * kStreams + size_t(j)) * size_t(ch.lanes) + size_t(lane);
        const uint32_t n = le32(index + head + i * 4);
        ch.sizes[i] = n;
        // offset never exceeds bandDataSize, so the subtraction cannot wrap; adding n to offset is
        // left until the length has passed.
        if (n > ch.bandDataSize - offset) return false;
        if (size_t(n) * 8 < minBits[s + 1 == slices][j][lane]) return false;
        offset += n;
      }
  }
  return true;
}

}  // namespace

// A shift of 1 halves that plane's width or height. An unknown format keeps the default geometry,
// which validGeometry refuses by its count of zero.
PlaneGeometry planeGeometry(int encodedFormat) {
  PlaneGeometry g;
  switch (encodedFormat) {
    case kYCbCr422:
      g.count = 3;
      g.xShift[1] = g.xShift[2] = 1;
      break;
    case kRGB444:
    case kYCbCr444:
      g.count = 3;
      break;
    case kRGBA4444:
      g.count = 4;
      break;
    case kBayer:
      g.count = 4;
      for (int i = 0; i < 4; ++i) g.xShift[i] = g.yShift[i] = 1;
      break;
    default:
      break;
  }
  return g;
}

// Appends one channel and returns false, with out untouched, when the content does not fit the
// layout. Every check therefore comes before the first write. The caller makes one call per
// channel.
bool writeChannel(const ChannelContent& c, int channelNumber, int channelCount,
                  std::vector<uint8_t>& out) {
  const FrameInfo& f = *c.info;
  const size_t perSlice = size_t(kStreams) * size_t(c.lanes);
  // The lane check runs first, so a count it refuses never reaches the division by perSlice.
  if (!validLaneCount(c.lanes) || c.streams->size() % perSlice) return false;
  const size_t slices = c.streams->size() / perSlice;
  if (c.metadata->size() % 4 || c.metadata->size() > kMaxMetadataBytes) return false;
  const size_t tableBytes = c.tables->size() * kContexts;
  const size_t indexBytes = (2 * kBands + 4 + tableBytes + c.streams->size() * 4 + 3) & ~size_t(3);
  // The index is opened by a short chunk, whose word count has only 16 bits; this also limits how
  // many streams a channel can have.
  if (indexBytes / 4 > 0xFFFF) return false;
  size_t bandBytes = 0;
  for (const auto* s : *c.streams) bandBytes += s->size();
  const size_t bandWords = (bandBytes + 3) / 4;
  // Each 1 is the segment that opens the metadata, index or band data chunk.
  const size_t bodyWords =
      1 + c.metadata->size() / 4 + 1 + indexBytes / 4 + 1 + bandWords;
  if (bandWords >= (size_t(1) << 24) || bodyWords >= (size_t(1) << 24)) return false;

  out.reserve(out.size() + 128 + bodyWords * 4);
  const std::pair<uint16_t, uint16_t> header[] = {
      {kTagMagic, kMagic},
      {kTagVersion, kVersion},
      {kTagEncodedFormat, uint16_t(f.encodedFormat)},
      {kTagWidth, uint16_t(f.width)},
      {kTagHeight, uint16_t(f.height)},
      {kTagDepth, uint16_t(f.depth)},
      {kTagFlags, uint16_t(f.flags)},
      {kTagQuality, uint16_t(f.quality)},
      {kTagSliceHeight, uint16_t(f.sliceHeight)},
      {kTagLevels, uint16_t(kLevels)},
      {kTagSourceFormatHigh, uint16_t(f.sourceFormat >> 16)},
      {kTagSourceFormatLow, uint16_t(f.sourceFormat)},
  };
  int written = 0;
  for (const auto& [tag, value] : header) {
    putSegment(out, tag, value);
    ++written;
  }
  // Spare segments with tag 0 bring the header to a fixed length; parseSample skips them.
  for (; written < kHeaderSegments; ++written) putSegment(out, 0, 0);
  // A lone channel carries no count, and parseSample then expects one.
  if (channelCount > 1) {
    putSegment(out, kTagFormerChannel, 0);
    putSegment(out, kTagChannelCount, uint16_t(channelCount));
  }
  putSegment(out, kTagChannel, uint16_t(channelNumber));
  putLongChunk(out, kTagChannelChunk, bodyWords);
  putSegment(out, kTagMetadata, uint16_t(c.metadata->size() / 4));
  out.insert(out.end(), c.metadata->begin(), c.metadata->end());
  putSegment(out, kTagSliceIndex, uint16_t(indexBytes / 4));
  const size_t indexStart = out.size();
  for (uint16_t q : *c.quant) putLe16(out, q);
  putLe16(out, uint16_t(slices));
  out.push_back(uint8_t(c.lanes));
  out.push_back(0);
  for (const auto& t : *c.tables) out.insert(out.end(), t.begin(), t.end());
  // The lengths must follow the same order as the stream bytes below, as the reader finds each
  // stream by summing them.
  for (const auto* s : *c.streams) putLe32(out, uint32_t(s->size()));
  out.resize(indexStart + indexBytes, 0);
  putLongChunk(out, kTagBandData, bandWords);
  for (const auto* s : *c.streams) out.insert(out.end(), s->begin(), s->end());
  // Ten band bytes make three words, so two zero bytes are added here.
  out.resize(out.size() + (bandWords * 4 - bandBytes), 0);
  return true;
}

// Succeeds once the expected number of channels is read, without looking at bytes after the last.
// On failure, channels may still hold those read before the error.
bool parseSample(const uint8_t* data, size_t size, std::vector<ChannelView>& channels) {
  channels.clear();
  if (!data || size < 8 || size > 0x7FFFFFFF) return false;
  Reader r{data, data + size};
  int expected = 1;
  while (int(channels.size()) < expected) {
    ChannelView ch;
    FrameInfo& f = ch.info;
    // This state starts afresh for each channel, so every channel must bring its own magic,
    // version and levels.
    bool magic = false, haveChannel = false;
    uint32_t sourceHigh = 0, sourceLow = 0;
    int levels = 0;
    for (;;) {
      uint16_t tag, value;
      if (!r.segment(tag, value)) return false;
      // Tested by the high byte before the switch, because the low byte varies with the chunk's
      // length. Header segments may come in any order, but all must precede this chunk, which is
      // where they are checked.
      if ((tag & 0xFF00) == kTagChannelChunk) {
        const size_t bytes = chunkWords(tag, value) * 4;
        if (bytes > size_t(r.end - r.p)) return false;
        if (!magic || (ch.version != kVersion1 && ch.version != kVersion) || levels != kLevels ||
            !validGeometry(f))
          return false;
        f.sourceFormat = sourceHigh << 16 | sourceLow;
        if (!parseChannelBody(r.p, r.p + bytes, ch)) return false;
        r.p += bytes;
        break;
      }
      switch (tag) {
        case 0: break;  // spare segment or padding
        case kTagMagic: magic = value == kMagic; break;
        case kTagVersion: ch.version = value; break;
        case kTagEncodedFormat: f.encodedFormat = value; break;
        case kTagWidth: f.width = value; break;
        case kTagHeight: f.height = value; break;
        case kTagDepth: f.depth = value; break;
        case kTagFlags: f.flags = value; break;
        case kTagQuality: f.quality = value; break;
        case kTagSliceHeight: f.sliceHeight = value; break;
        case kTagLevels: levels = value; break;
        case kTagSourceFormatHigh: sourceHigh = value; break;
        case kTagSourceFormatLow: sourceLow = value; break;
        case kTagFormerChannel: break;
        case kTagChannelCount:
          // The first channel sets the count; a later one may only repeat it.
          if (!channels.empty() && value != expected) return false;
          if (value < 1 || value > 2) return false;
          expected = value;
          break;
        case kTagChannel:
          ch.channelNumber = value;
          haveChannel = true;
          break;
        default: {
          // Chunks this version does not know are stepped over; plain segments ignored.
          const size_t bytes = chunkWords(tag, value) * 4;
          if (bytes > size_t(r.end - r.p)) return false;
          r.p += bytes;
        }
      }
    }
    // Without a channel segment, the position in the sample serves as the number.
    if (!haveChannel) ch.channelNumber = int(channels.size());
    if (!channels.empty()) {
      // Both channels must agree in format, size, depth and slice height; flags, quality and
      // source format may differ.
      const FrameInfo& a = channels.front().info;
      if (a.encodedFormat != f.encodedFormat || a.width != f.width || a.height != f.height ||
          a.depth != f.depth || a.sliceHeight != f.sliceHeight)
        return false;
    }
    channels.push_back(std::move(ch));
    // Zero padding may follow a channel.
    while (int(channels.size()) < expected && r.end - r.p >= 4 &&
           std::memcmp(r.p, "\0\0\0\0", 4) == 0)
      r.p += 4;
  }
  // Callers get the lower channel number first, whatever the order in the sample.
  if (channels.size() == 2) {
    if (channels[0].channelNumber == channels[1].channelNumber) return false;
    if (channels[0].channelNumber > channels[1].channelNumber) std::swap(channels[0], channels[1]);
  }
  return true;
}

}  // namespace qbhd
