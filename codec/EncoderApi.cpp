// The QBHDEncoder calls.

#include "codec/FrameEncoder.h"
#include "codec/MetadataHandle.h"
#include "codec/QBHDCodec.h"

// The state behind the opaque handle: one FrameEncoder by value, which keeps the prepared
// settings, the attached metadata and the last sample between calls.
struct QBHD_Encoder {
  qbhd::FrameEncoder encoder;
};

using qbhd::guarded;

extern "C" {

QBHD_Error QBHD_OpenEncoder(QBHD_Encoder** encoder, const void*) {
  if (!encoder) return QBHD_ERR_INVALID_ARGUMENT;
  return guarded([&]() -> QBHD_Error {
    *encoder = new QBHD_Encoder;
    // Until metadata is attached a sample carries a zero GUID and UFRM 0.
    (*encoder)->encoder.setMetadata(qbhd::MetadataBlock().stream(true));
    return QBHD_ERR_NONE;
  });
}

// Frees the sample too, so a pointer from QBHD_GetSampleData must not be used after this.
QBHD_Error QBHD_CloseEncoder(QBHD_Encoder* encoder) {
  if (!encoder) return QBHD_ERR_INVALID_ARGUMENT;
  delete encoder;
  return QBHD_ERR_NONE;
}

QBHD_Error QBHD_PrepareToEncode(QBHD_Encoder* encoder, int width, int height,
                                QBHD_PixelFormat format, QBHD_EncodedFormat encoded,
                                uint32_t flags, QBHD_EncodingQuality quality) {
  if (!encoder) return QBHD_ERR_INVALID_ARGUMENT;
  return guarded(
      [&]() -> QBHD_Error { return encoder->encoder.prepare(width, height, format, encoded, flags, quality); });
}

// No buffer size is known here: the caller must provide every row of the prepared height at this
// pitch.
QBHD_Error QBHD_EncodeSample(QBHD_Encoder* encoder, const void* pixels, int pitch) {
  if (!encoder || !pixels || pitch <= 0) return QBHD_ERR_INVALID_ARGUMENT;
  return guarded(
      [&]() -> QBHD_Error { return encoder->encoder.encode(static_cast<const uint8_t*>(pixels), pitch); });
}

// As QBHD_EncodeSample, but the buffer's size goes along to the encoder.
QBHD_Error QBHD_EncodeSampleInBuffer(QBHD_Encoder* encoder, const void* pixels, size_t size,
                                     int pitch) {
  if (!encoder || !pixels || pitch <= 0) return QBHD_ERR_INVALID_ARGUMENT;
  return guarded([&]() -> QBHD_Error {
    return encoder->encoder.encode(static_cast<const uint8_t*>(pixels), pitch, size);
  });
}

// Lends the encoder's own buffer instead of copying it, so the caller should take what it needs
// before encoding again or closing. An empty sample means there is nothing to hand out yet.
QBHD_Error QBHD_GetSampleData(QBHD_Encoder* encoder, const void** data, size_t* size) {
  if (!encoder || !data || !size) return QBHD_ERR_INVALID_ARGUMENT;
  const auto& sample = encoder->encoder.sample();
  if (sample.empty()) return QBHD_ERR_NOT_PREPARED;
  *data = sample.data();
  *size = sample.size();
  return QBHD_ERR_NONE;
}

QBHD_Error QBHD_MetadataOpen(QBHD_Metadata** metadata) {
  if (!metadata) return QBHD_ERR_INVALID_ARGUMENT;
  return guarded([&]() -> QBHD_Error {
    *metadata = new QBHD_Metadata;
    return QBHD_ERR_NONE;
  });
}

// Changes the handle's block only; an encoder sees the value once the block is attached. A null
// `data` is accepted when `size` is 0.
QBHD_Error QBHD_MetadataAdd(QBHD_Metadata* metadata, uint32_t tag, uint32_t type, size_t size,
                            const void* data, uint32_t) {
  if (!metadata || (size && !data)) return QBHD_ERR_INVALID_ARGUMENT;
  const uint8_t typeChar = qbhd::typeCharForCode(type);
  if (!typeChar) return QBHD_ERR_INVALID_ARGUMENT;
  // The identifier must be whole: the walkers and the stereo mux read 16 bytes.
  if (tag == qbhd::tagOf("GUID") && size != 16) return QBHD_ERR_INVALID_ARGUMENT;
  return guarded([&]() -> QBHD_Error {
    return metadata->block.set(tag, typeChar, data, size) ? QBHD_ERR_NONE
                                                          : QBHD_ERR_INVALID_ARGUMENT;
  });
}

// The encoder receives a serialised copy, so the metadata handle may be changed or closed
// afterwards, and values added later need another attach.
QBHD_Error QBHD_MetadataAttach(QBHD_Encoder* encoder, QBHD_Metadata* metadata) {
  if (!encoder || !metadata) return QBHD_ERR_INVALID_ARGUMENT;
  return guarded([&]() -> QBHD_Error {
    auto stream = metadata->block.stream(true);
    // Checked before the encoder is touched: when the stream is too long, the one attached earlier
    // stays in use.
    if (stream.size() > qbhd::kMaxMetadataBytes) return QBHD_ERR_INVALID_ARGUMENT;
    encoder->encoder.setMetadata(std::move(stream));
    return QBHD_ERR_NONE;
  });
}

// Encoders the block was attached to are unaffected, as they hold their own stream.
QBHD_Error QBHD_MetadataClose(QBHD_Metadata* metadata) {
  if (!metadata) return QBHD_ERR_INVALID_ARGUMENT;
  delete metadata;
  return QBHD_ERR_NONE;
}

}  // extern "C"
