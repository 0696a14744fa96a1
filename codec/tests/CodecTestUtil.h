/*
 * Makes test pictures in memory and runs them through one whole encode or decode by way of the
 * codec's C calls. An Image carries its own format and pitch, so encode takes size, layout and
 * stride from it, and decode builds a new Image from the size and format the decoder reports. Both
 * keep the status of the first step that fails and skip the steps after it, so a test must check
 * status before it reads the bytes.
 */
#pragma once
// Helpers for the codec tests: images, encoding and decoding through the C calls.

#include "codec/QBHDCodec.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace qbhd::test {

// Puts the first character in the top byte, so v210 becomes 0x76323130. Pixel formats use this
// order; metadata tags use the reverse one made by tag.
constexpr uint32_t fcc(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
         uint32_t(uint8_t(s[2])) << 8 | uint32_t(uint8_t(s[3]));
}
constexpr uint32_t tag(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

inline size_t rowBytes(uint32_t f, int w) {
  switch (f) {
    case fcc("2vuy"): case fcc("YUY2"): return size_t(w + 1) / 2 * 4;
    // Six pixels share 16 bytes and a started group counts whole: 42 pixels take 112 bytes, 43
    // take 128.
    case fcc("v210"): return size_t(w + 5) / 6 * 16;
    case fcc("YU64"): return size_t(w + 1) / 2 * 8;
    case fcc("BGRA"): case fcc("BGRa"): case fcc("DPX0"): return size_t(w) * 4;
    case fcc("b64a"): case fcc("RG64"): case fcc("W13A"): return size_t(w) * 8;
    case fcc("RG48"): case fcc("WP13"): return size_t(w) * 6;
    default: return size_t(w) * 2;
  }
}

struct Image {
  int width = 0, height = 0;
  uint32_t format = 0;
  size_t pitch = 0;
  std::vector<uint8_t> bytes;
};

// Random bytes, except that v210 words keep their two top bits clear.
inline Image randomImage(uint32_t format, int w, int h, uint32_t seed, size_t extraPitch = 0) {
  Image im{w, h, format, rowBytes(format, w) + extraPitch, {}};
  im.bytes.resize(im.pitch * size_t(h));
  std::mt19937 rng(seed);
  for (auto& b : im.bytes) b = uint8_t(rng());
  // The mask hits the last byte of each 4-byte word, so extraPitch must be a multiple of 4 to keep
  // every row in step.
  if (format == fcc("v210"))
    for (size_t i = 3; i < im.bytes.size(); i += 4) im.bytes[i] &= 0x3F;
  return im;
}

struct Encoded {
  QBHD_Error status = 0;
  std::vector<uint8_t> sample;
};

inline Encoded encode(const Image& im, int encodedFormat, int quality, uint32_t flags = 0,
                      QBHD_Metadata* metadata = nullptr, int eyeHeight = 0) {
  Encoded e;
  QBHD_Encoder* enc = nullptr;
  if ((e.status = QBHD_OpenEncoder(&enc, nullptr))) return e;
  if (metadata) QBHD_MetadataAttach(enc, metadata);
  e.status = QBHD_PrepareToEncode(enc, im.width, eyeHeight ? eyeHeight : im.height, im.format,
                                  encodedFormat, flags, quality);
  if (!e.status) e.status = QBHD_EncodeSample(enc, im.bytes.data(), int(im.pitch));
  const void* data = nullptr;
  size_t size = 0;
  if (!e.status) e.status = QBHD_GetSampleData(enc, &data, &size);
  // Copied while the encoder is still open, so the result does not lean on its buffer.
  if (!e.status) e.sample.assign(static_cast<const uint8_t*>(data),
                                 static_cast<const uint8_t*>(data) + size);
  QBHD_CloseEncoder(enc);
  return e;
}

struct Decoded {
  QBHD_Error status = 0;
  Image image;
};

// Decodes into a buffer of exactly pitch x height bytes, so that a write past it is caught.
inline Decoded decode(const std::vector<uint8_t>& sample, uint32_t format, int resolution = 1,
                      size_t extraPitch = 0, QBHD_Decoder* given = nullptr) {
  Decoded d;
  QBHD_Decoder* dec = given;
  if (!dec && (d.status = QBHD_OpenDecoder(&dec, nullptr))) return d;
  int w = 0, h = 0;
  QBHD_PixelFormat actual = 0;
  d.status = QBHD_PrepareToDecode(dec, 0, 0, format, resolution, 0, sample.data(), sample.size(),
                                  &w, &h, &actual);
  if (!d.status) {
    d.image = Image{w, h, actual, rowBytes(actual, w) + extraPitch, {}};
    d.image.bytes.assign(d.image.pitch * size_t(h), 0xEE);
    d.status = QBHD_DecodeSample(dec, sample.data(), sample.size(), d.image.bytes.data(),
                                 int(d.image.pitch));
  }
  // A decoder passed in stays open and remains the caller's to close.
  if (!given) QBHD_CloseDecoder(dec);
  return d;
}

}  // namespace qbhd::test
