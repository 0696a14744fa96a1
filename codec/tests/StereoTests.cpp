#include "codec/tests/CodecTestUtil.h"

#include "libs/common/SampleWalk.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qbhd::test {
namespace {

int segmentTag(const uint8_t* p) { return std::abs(int(int16_t(uint16_t(p[0] << 8 | p[1])))); }

// Splices two mono samples into one stereo sample the way the stereo mux stage does: each
// eye's header up to its channel chunk, FF A3 retagged FF A1, then FF A4 00 02, FF A3 00 0n
// and the rest of that eye's sample.
std::vector<uint8_t> join(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::vector<uint8_t> out;
  int number = 0;
  for (const auto* s : {&a, &b}) {
    uint32_t size;
    uint8_t type;
    const unsigned char* guid =
        MetaDataFindInSample(s->data(), int32_t(s->size()), tag("GUID"), &size, &type);
    if (!guid) return {};
    size_t split = 0;
    for (size_t p = size_t(guid - s->data()) - 12; p >= 32; p -= 4)
      if ((segmentTag(s->data() + p) >> 8) == 0x22) {
        split = p;
        break;
      }
    if (!split) return {};
    std::vector<uint8_t> head(s->begin(), s->begin() + ptrdiff_t(split));
    for (size_t p = split - 4; p >= 32; p -= 4)
      if (head[p] == 0xFF && head[p + 1] == 0xA3) {
        head[p + 1] = 0xA1;
        break;
      }
    out.insert(out.end(), head.begin(), head.end());
    const uint8_t marks[8] = {0xFF, 0xA4, 0, 2, 0xFF, 0xA3, 0, uint8_t(number++)};
    out.insert(out.end(), marks, marks + 8);
    out.insert(out.end(), s->begin() + ptrdiff_t(split), s->end());
  }
  return out;
}

std::vector<uint8_t> padTo512(std::vector<uint8_t> s) {
  s.resize((s.size() + 511) / 512 * 512, 0);
  return s;
}

Image half(const Image& im, int which) {
  Image h = im;
  h.height = im.height / 2;
  h.bytes.assign(im.bytes.begin() + ptrdiff_t(im.pitch * size_t(h.height) * size_t(which)),
                 im.bytes.begin() + ptrdiff_t(im.pitch * size_t(h.height) * size_t(which + 1)));
  return h;
}

Decoded decodeEye(const std::vector<uint8_t>& sample, int32_t cact, int32_t swap) {
  QBHD_Decoder* dec;
  EXPECT_EQ(QBHD_OpenDecoder(&dec, nullptr), 0);
  EXPECT_EQ(QBHD_SetActiveMetadata(dec, nullptr, tag("CACT"), 2, &cact, 4), 0);
  EXPECT_EQ(QBHD_SetActiveMetadata(dec, nullptr, tag("CMVL"), 2, &swap, 4), 0);
  Decoded d = decode(sample, fcc("2vuy"), 1, 0, dec);
  QBHD_CloseDecoder(dec);
  return d;
}

TEST(Stereo, EncoderFlagAndJoinedEyesDecodeTheSame) {
  const Image pair = randomImage(fcc("2vuy"), 48, 2 * 70, 21);
  const Encoded stereo = encode(pair, 0, 5, QBHD_FLAG_STEREO, nullptr, 70);
  ASSERT_EQ(stereo.status, 0);
  const Encoded left = encode(half(pair, 0), 0, 5);
  const Encoded right = encode(half(pair, 1), 0, 5);
  ASSERT_EQ(left.status, 0);
  ASSERT_EQ(right.status, 0);
  // The mux joins whole padded samples, so zeros stand after and between the channels.
  const auto joined = join(padTo512(left.sample), padTo512(right.sample));
  ASSERT_EQ(joined.size(), padTo512(left.sample).size() + padTo512(right.sample).size() + 16);
  // The mux's input is already stereo: it has FF A4 in front of FF A3.
  const auto* s = stereo.sample.data();
  EXPECT_TRUE(s[84] == 0xFF && s[85] == 0xA1 && s[88] == 0xFF && s[89] == 0xA4);
  EXPECT_EQ(std::memcmp(s + 104, "GUID", 4), 0);

  for (const auto* sample : {&stereo.sample, &joined}) {
    uint32_t info = 0;
    QBHD_Decoder* dec;
    ASSERT_EQ(QBHD_OpenDecoder(&dec, nullptr), 0);
    ASSERT_EQ(QBHD_GetSampleInfo(dec, sample->data(), sample->size(), 0, &info, 4), 0);
    EXPECT_EQ(info, 2u);
    QBHD_CloseDecoder(dec);
    QBHD_SampleHeader header{};
    ASSERT_EQ(QBHD_ParseSampleHeader(sample->data(), sample->size(), &header), 0);
    EXPECT_EQ(header.width, 48u);
    EXPECT_EQ(header.height, 70u);

    const Decoded first = decodeEye(*sample, 1, 0);
    const Decoded second = decodeEye(*sample, 2, 0);
    const Decoded swapped = decodeEye(*sample, 1, 1);
    ASSERT_EQ(first.status, 0);
    ASSERT_EQ(second.status, 0);
    EXPECT_EQ(first.image.bytes, half(pair, 0).bytes);
    EXPECT_EQ(second.image.bytes, half(pair, 1).bytes);
    EXPECT_EQ(swapped.image.bytes, half(pair, 1).bytes);
  }
}

// A stereo encode reads both eyes' rows: a buffer sized for one eye (the size the encoder was
// prepared with) is refused before any read, and an exactly sized one is taken, at odd and even
// sizes, with a padded pitch too.
TEST(Stereo, EncoderRefusesABufferThatDoesNotHoldBothEyes) {
  struct Case { int width, eyeHeight; size_t extraPitch; };
  for (const Case c : {Case{160, 90, 0}, Case{161, 91, 0}, Case{160, 90, 12}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.eyeHeight << "+" << c.extraPitch);
    const Image pair = randomImage(fcc("BGRA"), c.width, 2 * c.eyeHeight, 5, c.extraPitch);
    QBHD_Encoder* enc = nullptr;
    ASSERT_EQ(QBHD_OpenEncoder(&enc, nullptr), 0);
    ASSERT_EQ(QBHD_PrepareToEncode(enc, c.width, c.eyeHeight, fcc("BGRA"), 2, QBHD_FLAG_STEREO, 4), 0);
    const size_t needed = pair.pitch * size_t(2 * c.eyeHeight - 1) + rowBytes(fcc("BGRA"), c.width);
    // Copies of exactly the size handed over, so that a read past them is caught.
    const std::vector<uint8_t> oneEye(pair.bytes.begin(), pair.bytes.begin() + ptrdiff_t(pair.pitch * size_t(c.eyeHeight)));
    const std::vector<uint8_t> short1(pair.bytes.begin(), pair.bytes.begin() + ptrdiff_t(needed - 1));
    const std::vector<uint8_t> exact(pair.bytes.begin(), pair.bytes.begin() + ptrdiff_t(needed));
    EXPECT_EQ(QBHD_EncodeSampleInBuffer(enc, oneEye.data(), oneEye.size(), int(pair.pitch)),
              QBHD_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(QBHD_EncodeSampleInBuffer(enc, short1.data(), short1.size(), int(pair.pitch)),
              QBHD_ERR_BUFFER_TOO_SMALL);
    const void* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(QBHD_GetSampleData(enc, &data, &size), QBHD_ERR_NOT_PREPARED) << "a refused call made a sample";
    ASSERT_EQ(QBHD_EncodeSampleInBuffer(enc, exact.data(), exact.size(), int(pair.pitch)), 0);
    ASSERT_EQ(QBHD_GetSampleData(enc, &data, &size), 0);
    const std::vector<uint8_t> sample(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    QBHD_CloseEncoder(enc);
    // The same pair through the unchecked call gives the same sample.
    EXPECT_EQ(encode(pair, 2, 4, QBHD_FLAG_STEREO, nullptr, c.eyeHeight).sample, sample);
  }
}

TEST(Stereo, RepairWalkFindsTheSecondChannelsTags) {
  const Image pair = randomImage(fcc("BGRA"), 40, 2 * 40, 4);
  QBHD_Metadata* md;
  ASSERT_EQ(QBHD_MetadataOpen(&md), 0);
  uint32_t ufrm = 9;
  ASSERT_EQ(QBHD_MetadataAdd(md, tag("UFRM"), 2, 4, &ufrm, 0), 0);
  const Encoded e = encode(pair, 2, 4, QBHD_FLAG_STEREO, md, 40);
  QBHD_MetadataClose(md);
  ASSERT_EQ(e.status, 0);
  const auto* s = e.sample.data();
  const int32_t n = int32_t(e.sample.size());
  uint32_t size;
  uint8_t type;
  const unsigned char* guid = MetaDataFindInSample(s, n, tag("GUID"), &size, &type);
  ASSERT_NE(guid, nullptr);
  // Walk back from the identifier to the channel chunk; its end is where the second eye starts.
  size_t end = 0;
  bool stereoMark = false;
  for (size_t p = size_t(guid - s) - 12; p > 32; p -= 4) {
    const int t = segmentTag(s + p);
    if ((t >> 8) == 0x22)
      end = p + 4 + 4 * ((size_t(t & 0xFF) << 16) | size_t(s[p + 2] << 8 | s[p + 3]));
    if (s[p] == 0xFF && s[p + 1] == 0xA3) {
      stereoMark = s[p - 4] == 0xFF && s[p - 3] == 0xA4 && s[p - 2] == 0 && s[p - 1] == 2;
      break;
    }
  }
  ASSERT_TRUE(stereoMark);
  ASSERT_GT(end, 0u);
  ASSERT_LT(end, e.sample.size());
  const unsigned char* second = MetaDataFindInSample(s + end, n - int32_t(end), tag("UFRM"), &size, &type);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second[0], 9);
  EXPECT_LT(second - (s + end), 4096);
}

}  // namespace
}  // namespace qbhd::test

namespace qbhd::test {
namespace {

Decoded decodeMixed(const std::vector<uint8_t>& sample, int32_t mix) {
  QBHD_Decoder* dec;
  EXPECT_EQ(QBHD_OpenDecoder(&dec, nullptr), 0);
  // The whole block form, as clip user data arrives.
  std::vector<uint8_t> block;
  for (auto [t, v] : {std::pair{tag("CACT"), 3}, {tag("CMIX"), mix}}) {
    const uint32_t word = 4u | uint32_t('H') << 24;
    block.insert(block.end(), reinterpret_cast<const uint8_t*>(&t),
                 reinterpret_cast<const uint8_t*>(&t) + 4);
    block.insert(block.end(), reinterpret_cast<const uint8_t*>(&word),
                 reinterpret_cast<const uint8_t*>(&word) + 4);
    block.insert(block.end(), reinterpret_cast<const uint8_t*>(&v),
                 reinterpret_cast<const uint8_t*>(&v) + 4);
  }
  EXPECT_EQ(QBHD_SetActiveMetadata(dec, nullptr, 0, QBHD_METADATA_STREAM, block.data(),
                                   block.size()),
            0);
  Decoded d = decode(sample, fcc("BGRA"), 1, 0, dec);
  QBHD_CloseDecoder(dec);
  return d;
}

TEST(Stereo, ActiveMixesCombineTheEyes) {
  // Left eye: blue 10, green 20, red 200; right eye: blue 250, green 150, red 30.
  const int w = 32, h = 20;
  Image pair{w, 2 * h, fcc("BGRA"), size_t(w) * 4, {}};
  const uint8_t leftPixel[4] = {10, 20, 200, 255}, rightPixel[4] = {250, 150, 30, 255};
  for (int y = 0; y < 2 * h; ++y)
    for (int x = 0; x < w; ++x)
      pair.bytes.insert(pair.bytes.end(), y < h ? leftPixel : rightPixel,
                        (y < h ? leftPixel : rightPixel) + 4);
  const Encoded e = encode(pair, 2, 5, QBHD_FLAG_STEREO, nullptr, h);
  ASSERT_EQ(e.status, 0);
  auto pixel = [&](const Decoded& d, int x, int y) { return &d.image.bytes[d.image.pitch * size_t(y) + size_t(x) * 4]; };

  const Decoded redCyan = decodeMixed(e.sample, 16);
  ASSERT_EQ(redCyan.status, 0);
  EXPECT_EQ(pixel(redCyan, 5, 5)[2], 200);  // red of the left eye
  EXPECT_EQ(pixel(redCyan, 5, 5)[1], 150);  // green and blue of the right
  EXPECT_EQ(pixel(redCyan, 5, 5)[0], 250);

  const Decoded sideBySide = decodeMixed(e.sample, 2);
  ASSERT_EQ(sideBySide.status, 0);
  EXPECT_EQ(pixel(sideBySide, 3, 7)[2], 200);
  EXPECT_EQ(pixel(sideBySide, w - 3, 7)[2], 30);

  const Decoded rows = decodeMixed(e.sample, 3);
  ASSERT_EQ(rows.status, 0);
  EXPECT_EQ(pixel(rows, 9, 4)[2], 200);
  EXPECT_EQ(pixel(rows, 9, 5)[2], 30);

  const Decoded stacked = decodeMixed(e.sample, 1);
  ASSERT_EQ(stacked.status, 0);
  EXPECT_EQ(pixel(stacked, 9, 2)[0], 10);
  EXPECT_EQ(pixel(stacked, 9, h - 2)[0], 250);

  // Free view: each eye reduced to half size, side by side, between black bands.
  const Decoded freeView = decodeMixed(e.sample, 7);
  ASSERT_EQ(freeView.status, 0);
  EXPECT_EQ(pixel(freeView, 3, h / 2)[2], 200);
  EXPECT_EQ(pixel(freeView, w - 3, h / 2)[2], 30);
  EXPECT_EQ(pixel(freeView, 3, 1)[2], 0);
  EXPECT_EQ(pixel(freeView, w - 3, h - 2)[0], 0);
}

}  // namespace
}  // namespace qbhd::test
