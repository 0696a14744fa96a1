// The QBHDDecoder calls.

#include "codec/FrameDecoder.h"
#include "codec/MetadataHandle.h"
#include "codec/PixelFormats.h"
#include "codec/QBHDCodec.h"

#include <algorithm>
#include <cstring>

// The state behind the opaque handle: one FrameDecoder held by value, so the prepared size, the
// active metadata and the kept scratch last from call to call and end with the handle.
struct QBHD_Decoder {
  qbhd::FrameDecoder decoder;
};

using qbhd::guarded;

namespace {

const uint8_t* bytes(const void* p) { return static_cast<const uint8_t*>(p); }

}  // namespace

extern "C" {

// The handle is stored only once construction has finished, so a constructor that throws leaves
// `*decoder` as the caller had it.
QBHD_Error QBHD_OpenDecoder(QBHD_Decoder** decoder, const void*) {
  if (!decoder) return QBHD_ERR_INVALID_ARGUMENT;
  return guarded([&]() -> QBHD_Error {
    *decoder = new QBHD_Decoder;
    return QBHD_ERR_NONE;
  });
}

// Null is reported as an error here, although `delete` alone would accept it.
QBHD_Error QBHD_CloseDecoder(QBHD_Decoder* decoder) {
  if (!decoder) return QBHD_ERR_INVALID_ARGUMENT;
  delete decoder;
  return QBHD_ERR_NONE;
}

// Needs no decoder. The header is filled only after the sample has parsed, so a bad sample leaves
// the caller's fields as they were.
QBHD_Error QBHD_ParseSampleHeader(const void* sample, size_t size, QBHD_SampleHeader* header) {
  if (!sample || !header) return QBHD_ERR_INVALID_ARGUMENT;
  return guarded([&]() -> QBHD_Error {
    std::vector<qbhd::ChannelView> channels;
    if (!qbhd::parseSample(bytes(sample), size, channels)) return QBHD_ERR_BAD_SAMPLE;
    // Format, depth and size are the first channel's; only the channel count speaks for the whole
    // sample.
    const qbhd::FrameInfo& f = channels.front().info;
    header->channels = uint32_t(channels.size());
    // Encoded format from bit 0, depth from bit 8, channel count from bit 16: format 1, depth 12
    // and two channels give 0x00020C01. Format and depth must each stay below 256 or they run into
    // the next field.
    header->formatWord =
        uint32_t(f.encodedFormat) | uint32_t(f.depth) << 8 | header->channels << 16;
    header->width = uint32_t(f.width);
    header->height = uint32_t(f.height);
    return QBHD_ERR_NONE;
  });
}

// The list depends on the sample alone, so this works before any prepare.
QBHD_Error QBHD_GetOutputFormats(QBHD_Decoder* decoder, const void* sample, size_t size,
                                 QBHD_PixelFormat* formats, int capacity, int* count) {
  if (!decoder || !sample || !formats || capacity < 1) return QBHD_ERR_INVALID_ARGUMENT;
  return guarded([&]() -> QBHD_Error {
    std::vector<qbhd::ChannelView> channels;
    if (!qbhd::parseSample(bytes(sample), size, channels)) return QBHD_ERR_BAD_SAMPLE;
    const auto list = qbhd::outputFormatsFor(channels.front().info);
    // A short array gets the front of the list, which is in order of preference, and `count`
    // reports what was copied, not the full length: capacity 4 against a list of 11 gives 4.
    const int n = std::min(capacity, int(list.size()));
    std::copy(list.begin(), list.begin() + n, formats);
    if (count) *count = n;
    return QBHD_ERR_NONE;
  });
}

// The two integers after the decoder and the word before the sample are ignored: the size comes
// from the sample and `resolution`, and the caller learns it from the optional actual values.
QBHD_Error QBHD_PrepareToDecode(QBHD_Decoder* decoder, int, int, QBHD_PixelFormat format,
                                int resolution, uint32_t, const void* sample, size_t size,
                                int* actualWidth, int* actualHeight,
                                QBHD_PixelFormat* actualFormat) {
  if (!decoder || !sample) return QBHD_ERR_INVALID_ARGUMENT;
  return guarded([&]() -> QBHD_Error {
    const int status = decoder->decoder.prepare(format, resolution, bytes(sample), size);
    // A failed prepare returns before the actual values are written.
    if (status) return status;
    if (actualWidth) *actualWidth = decoder->decoder.outputWidth();
    if (actualHeight) *actualHeight = decoder->decoder.outputHeight();
    if (actualFormat) *actualFormat = decoder->decoder.outputFormat();
    return QBHD_ERR_NONE;
  });
}

// The pitch must be positive, so rows can only run downwards in memory. A successful
// QBHD_PrepareToDecode has to come first; `decode` refuses without one and also checks the pitch
// against the prepared row size.
QBHD_Error QBHD_DecodeSample(QBHD_Decoder* decoder, const void* sample, size_t size,
                             void* output, int pitch) {
  if (!decoder || !sample || !output || pitch <= 0) return QBHD_ERR_INVALID_ARGUMENT;
  return guarded([&]() -> QBHD_Error {
    return decoder->decoder.decode(bytes(sample), size, static_cast<uint8_t*>(output), pitch);
  });
}

// Both known tags answer with a 32-bit value, hence the minimum of four bytes; any other tag is
// not found and `value` stays untouched.
QBHD_Error QBHD_GetSampleInfo(QBHD_Decoder* decoder, const void* sample, size_t size,
                              uint32_t tag, void* value, size_t valueSize) {
  if (!decoder || !sample || !value || valueSize < 4) return QBHD_ERR_INVALID_ARGUMENT;
  return guarded([&]() -> QBHD_Error {
    std::vector<qbhd::ChannelView> channels;
    if (!qbhd::parseSample(bytes(sample), size, channels)) return QBHD_ERR_BAD_SAMPLE;
    uint32_t v;
    if (tag == QBHD_INFO_CHANNELS) v = uint32_t(channels.size());
    else if (tag == QBHD_INFO_ENCODED_FORMAT) v = uint32_t(channels.front().info.encodedFormat);
    else return QBHD_ERR_NOT_FOUND;
    // Copied as bytes because `value` may not be aligned for a uint32_t. A larger buffer keeps its
    // bytes after the fourth.
    std::memcpy(value, &v, 4);
    return QBHD_ERR_NONE;
  });
}

// Independent of the prepared format and size, so it can be called on a freshly opened decoder.
QBHD_Error QBHD_GetThumbnail(QBHD_Decoder* decoder, const void* sample, size_t size, void* buffer,
                             size_t bufferSize, uint32_t, int* width, int* height,
                             size_t* written) {
  if (!decoder || !sample || !buffer || !width || !height) return QBHD_ERR_INVALID_ARGUMENT;
  return guarded([&]() -> QBHD_Error {
    size_t n = 0;
    const int status = decoder->decoder.thumbnail(bytes(sample), size,
                                                  static_cast<uint8_t*>(buffer), bufferSize,
                                                  *width, *height, n);
    // Written on an error status too, where the count is 0; `width` and `height` change only on
    // success.
    if (written) *written = n;
    return status;
  });
}

QBHD_Error QBHD_OpenMetadata(QBHD_Metadata** metadata) {
  if (!metadata) return QBHD_ERR_INVALID_ARGUMENT;
  return guarded([&]() -> QBHD_Error {
    *metadata = new QBHD_Metadata;
    return QBHD_ERR_NONE;
  });
}

// Also ends the life of the stream pointer handed out by QBHD_ReadMetadataFromSample, which points
// into the handle.
QBHD_Error QBHD_CloseMetadata(QBHD_Metadata* metadata) {
  if (!metadata) return QBHD_ERR_INVALID_ARGUMENT;
  delete metadata;
  return QBHD_ERR_NONE;
}

// Takes the tuples of the first channel only. Everything is built in locals and moved into the
// handle at the end, so a bad sample leaves the earlier contents in place.
QBHD_Error QBHD_InitSampleMetadata(QBHD_Metadata* metadata, uint32_t selector, const void* sample,
                                   size_t size) {
  if (!metadata || !sample || selector > 2) return QBHD_ERR_INVALID_ARGUMENT;
  return guarded([&]() -> QBHD_Error {
    std::vector<qbhd::ChannelView> channels;
    if (!qbhd::parseSample(bytes(sample), size, channels)) return QBHD_ERR_BAD_SAMPLE;
    const qbhd::ChannelView& ch = channels.front();
    // A copy, since the handle may be read long after the caller has released the sample.
    std::vector<uint8_t> stream(ch.metadata, ch.metadata + ch.metadataSize);
    qbhd::MetadataBlock block;
    if (!block.load(stream.data(), stream.size())) return QBHD_ERR_BAD_SAMPLE;
    // A pixel ratio with a zero half would divide by zero in its readers: it means 1:1.
    if (const auto* pixr = block.find(qbhd::tagOf("PIXR")); pixr && pixr->payload.size() >= 4) {
      uint32_t ratio;
      std::memcpy(&ratio, pixr->payload.data(), 4);
      // Either half being zero is enough: 0x00010000 becomes 0x00010001. Only the block changes,
      // so QBHD_ReadMetadataFromSample still returns the sample's own bytes.
      if ((ratio >> 16) == 0 || (ratio & 0xFFFF) == 0) {
        const uint32_t square = 0x00010001;
        block.set(pixr->tag, pixr->type, &square, 4);
      }
    }
    metadata->stream = std::move(stream);
    metadata->block = std::move(block);
    return QBHD_ERR_NONE;
  });
}

// Hands out a pointer into the block without copying, so the caller must use it before the handle
// is refilled or closed. `type` receives the stored type character, not the type code that
// QBHD_SetActiveMetadata takes.
QBHD_Error QBHD_FindMetadata(QBHD_Metadata* metadata, uint32_t tag, uint32_t* type,
                             const void** data, uint32_t* size) {
  if (!metadata || !data) return QBHD_ERR_INVALID_ARGUMENT;
  const auto* t = metadata->block.find(tag);
  if (!t) return QBHD_ERR_NOT_FOUND;
  *data = t->payload.data();
  if (type) *type = t->type;
  if (size) *size = uint32_t(t->payload.size());
  return QBHD_ERR_NONE;
}

// Returns the whole stream kept by QBHD_InitSampleMetadata, still owned by the handle. Before that
// call the size is 0.
QBHD_Error QBHD_ReadMetadataFromSample(QBHD_Metadata* metadata, const void** data, size_t* size) {
  if (!metadata || !data || !size) return QBHD_ERR_INVALID_ARGUMENT;
  *data = metadata->stream.data();
  *size = metadata->stream.size();
  return QBHD_ERR_NONE;
}

// Both stores have to go: `decode` merges the stream and the single values, so clearing one would
// leave the other's corrections in force.
QBHD_Error QBHD_ClearActiveMetadata(QBHD_Decoder* decoder, QBHD_Metadata*) {
  if (!decoder) return QBHD_ERR_INVALID_ARGUMENT;
  decoder->decoder.activeMetadata().clear();
  decoder->decoder.activeStream().clear();
  return QBHD_ERR_NONE;
}

// Two forms share this call: tag 0 with the stream type takes a whole block of tuples, any other
// tag sets one value. The metadata handle is not used.
QBHD_Error QBHD_SetActiveMetadata(QBHD_Decoder* decoder, QBHD_Metadata*, uint32_t tag,
                                  uint32_t type, const void* data, size_t size) {
  if (!decoder || (size && !data)) return QBHD_ERR_INVALID_ARGUMENT;
  return guarded([&]() -> QBHD_Error {
    qbhd::MetadataBlock& active = decoder->decoder.activeMetadata();
    if (tag == 0) {
      if (type != QBHD_METADATA_STREAM) return QBHD_ERR_INVALID_ARGUMENT;
      // Loaded into a local block first, so a stream that does not parse changes nothing that is
      // active.
      qbhd::MetadataBlock block;
      if (!block.load(bytes(data), size)) return QBHD_ERR_INVALID_ARGUMENT;
      for (const auto& t : block.tuples())
        if (!active.set(t.tag, t.type, t.payload.data(), t.payload.size()))
          return QBHD_ERR_INVALID_ARGUMENT;
      // The raw bytes are kept beside the tuples because `correctionTags` reads the two
      // separately. A new stream replaces the previous one here, while its tuples join the values
      // already set.
      decoder->decoder.activeStream().assign(bytes(data), bytes(data) + size);
      return QBHD_ERR_NONE;
    }
    // A zero character means the type code is unknown.
    const uint8_t typeChar = qbhd::typeCharForCode(type);
    if (!typeChar) return QBHD_ERR_INVALID_ARGUMENT;
    return active.set(tag, typeChar, data, size) ? QBHD_ERR_NONE : QBHD_ERR_INVALID_ARGUMENT;
  });
}

}  // extern "C"
