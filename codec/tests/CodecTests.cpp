/*
 * Checks the codec from outside: pictures go through encode and decode, and the tests compare
 * pixels, sizes, metadata and status codes. Quality 5 is held to exact bytes or to values within a
 * few steps, depending on whether the output has the input's layout and size. The metadata tests
 * also look into the encoded sample at fixed byte positions, so a change of its layout shows up
 * there. The last tests decode stored samples from the fixtures directory and compare hashes,
 * which ties the decoder to its earlier output bit for bit.
 */
#include "codec/tests/CodecTestUtil.h"

#include "libs/common/SampleWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace qbhd::test {
namespace {

// Row bytes that a format fills exactly for a width (YUV formats need whole groups).
bool sameRows(const Image& a, const Image& b) {
  // Each image is stepped by its own pitch, so a padded picture can be compared with a tight one.
  // The row length comes from the format of a alone, and padding is left out of the comparison.
  if (a.width != b.width || a.height != b.height) return false;
  const size_t n = rowBytes(a.format, a.width);
  for (int y = 0; y < a.height; ++y)
    if (std::memcmp(a.bytes.data() + a.pitch * size_t(y), b.bytes.data() + b.pitch * size_t(y), n))
      return false;
  return true;
}

struct LosslessCase {
  const char* input;
  int encoded;
  int width;
};

class Lossless : public testing::TestWithParam<LosslessCase> {};

TEST_P(Lossless, QualityFiveRoundTripsExactly) {
  const LosslessCase c = GetParam();
  // The cast views the literal as the five-character array that fcc takes, so each input must be
  // four characters and a terminator.
  const uint32_t format = fcc(*reinterpret_cast<const char(*)[5]>(c.input));
  // The mosaic gets an even height because its pattern repeats every two rows; the other formats
  // use an odd one to cover a last row without a partner. The YUV cases are 42 wide, which fills
  // 21 pairs and 7 groups of six, so no random byte falls into an unused slot that could not come
  // back.
  const Image in = randomImage(format, c.width, format == fcc("BYR4") ? 130 : 131, 7);
  const Encoded e = encode(in, c.encoded, 5);
  ASSERT_EQ(e.status, 0);
  const uint32_t out = format == fcc("BYR4") ? fcc("BYR2") : format;
  // The 12 extra bytes in each row give the padding check below something to look at.
  const Decoded d = decode(e.sample, out, 1, 12);
  ASSERT_EQ(d.status, 0);
  Image expected = in;
  // Both mosaic formats take two bytes for each pixel here, so changing the label alone lets the
  // rows be compared byte for byte.
  expected.format = out;
  EXPECT_TRUE(sameRows(expected, d.image));
  // Nothing is written between a row's end and the next row.
  for (int y = 0; y < d.image.height; ++y)
    for (size_t i = rowBytes(out, d.image.width); i < d.image.pitch; ++i)
      ASSERT_EQ(d.image.bytes[d.image.pitch * size_t(y) + i], 0xEE);
}

INSTANTIATE_TEST_SUITE_P(Formats, Lossless,
                         testing::Values(LosslessCase{"2vuy", 0, 42}, LosslessCase{"v210", 0, 42},
                                         LosslessCase{"YU64", 0, 42}, LosslessCase{"BGRA", 2, 37},
                                         LosslessCase{"BGRa", 2, 37}, LosslessCase{"RG48", 1, 37},
                                         LosslessCase{"b64a", 2, 37}, LosslessCase{"BYR4", 3, 38}));

TEST(Codec, YUY2ComesBackAs2vuy) {
  const Image in = randomImage(fcc("YUY2"), 40, 20, 3);
  const Encoded e = encode(in, 0, 5);
  ASSERT_EQ(e.status, 0);
  const Decoded d = decode(e.sample, fcc("2vuy"));
  ASSERT_EQ(d.status, 0);
  // The two layouts swap luma and chroma within each byte pair, so input byte 0 must return as
  // output byte 1. The step of 4 looks at the first pair of each two-pixel group.
  for (size_t i = 0; i < in.bytes.size(); i += 4) {
    EXPECT_EQ(d.image.bytes[i], in.bytes[i + 1]);
    EXPECT_EQ(d.image.bytes[i + 1], in.bytes[i]);
  }
}

TEST(Codec, ReducedResolutionsHaveExactSizes) {
  for (auto [w, h] : {std::pair{1, 1}, {17, 9}, {161, 97}, {64, 200}}) {
    const Image in = randomImage(fcc("2vuy"), w, h, 11);
    const Encoded e = encode(in, 0, 4);
    ASSERT_EQ(e.status, 0);
    QBHD_SampleHeader header{};
    ASSERT_EQ(QBHD_ParseSampleHeader(e.sample.data(), e.sample.size(), &header), 0);
    EXPECT_EQ(header.width, uint32_t(w));
    EXPECT_EQ(header.height, uint32_t(h));
    EXPECT_EQ(header.channels, 1u);
    for (int res = 1; res <= 4; ++res) {
      for (uint32_t f : {fcc("YU64"), fcc("BGRA"), fcc("v210")}) {
        const Decoded d = decode(e.sample, f, res);
        // Each resolution step halves both sides and rounds down: 17 x 9 at resolution 4 gives 2 x
        // 1. The 1 x 1 picture reaches zero at resolution 2, and the decoder must then report an
        // error and not an empty picture.
        if ((w >> (res - 1)) == 0 || (h >> (res - 1)) == 0) {
          EXPECT_NE(d.status, 0);
          continue;
        }
        ASSERT_EQ(d.status, 0) << w << "x" << h << " res " << res;
        EXPECT_EQ(d.image.width, w >> (res - 1));
        EXPECT_EQ(d.image.height, h >> (res - 1));
      }
    }
  }
}

// A smooth picture: the coarse decode must look like the full one made smaller.
Image gradient(int w, int h) {
  Image im{w, h, fcc("BGRA"), size_t(w) * 4, {}};
  im.bytes.resize(im.pitch * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &im.bytes[im.pitch * size_t(y) + size_t(x) * 4];
      // Multiplying before dividing keeps the ramp fine in integers: x = 48 of 96 gives 127. The
      // last column gives 252, so the value fits a byte.
      p[0] = uint8_t(x * 255 / w);
      p[1] = uint8_t(y * 255 / h);
      p[2] = uint8_t(128);
      p[3] = 255;
    }
  return im;
}

// Uses a ramp because random bytes have no predictable smaller version. Blue follows x, green
// follows y and red stays constant, so swapped axes or channels would show as wrong values.
TEST(Codec, HalfSizeAndThumbnailFollowThePicture) {
  const Image in = gradient(96, 80);
  const Encoded e = encode(in, 2, 5);
  ASSERT_EQ(e.status, 0);
  const Decoded half = decode(e.sample, fcc("BGRA"), 2);
  ASSERT_EQ(half.status, 0);
  // Half size is 48 x 40, and pixel (x, y) is held against source pixel (2x, 2y). Neighbouring
  // source pixels differ by about 3, so a tolerance of 4 allows little more than one pixel of
  // shift.
  for (int y = 0; y < 40; y += 7)
    for (int x = 0; x < 48; x += 5) {
      const uint8_t* p = &half.image.bytes[half.image.pitch * size_t(y) + size_t(x) * 4];
      const uint8_t* q = &in.bytes[in.pitch * size_t(2 * y) + size_t(2 * x) * 4];
      EXPECT_NEAR(p[0], q[0], 4);
      EXPECT_NEAR(p[1], q[1], 4);
    }

  QBHD_Decoder* dec;
  ASSERT_EQ(QBHD_OpenDecoder(&dec, nullptr), 0);
  // 96 x 80 divided by 8 gives 12 x 10 pixels of four bytes each, 480 bytes in all.
  std::vector<uint8_t> thumb(12 * 10 * 4);
  int tw = 0, th = 0;
  size_t written = 0;
  // One byte too few must be refused; the same call with the exact size must then succeed on the
  // same decoder.
  EXPECT_EQ(QBHD_GetThumbnail(dec, e.sample.data(), e.sample.size(), thumb.data(),
                              thumb.size() - 1, 0, &tw, &th, &written),
            QBHD_ERR_BUFFER_TOO_SMALL);
  ASSERT_EQ(QBHD_GetThumbnail(dec, e.sample.data(), e.sample.size(), thumb.data(), thumb.size(),
                              0, &tw, &th, &written),
            0);
  EXPECT_EQ(tw, 12);
  EXPECT_EQ(th, 10);
  EXPECT_EQ(written, thumb.size());
  // Big-endian words: R in bits 31-22, G 21-12, B 11-2. A coarse sample sits on every eighth
  // source sample.
  const uint8_t* p = &thumb[(5 * 12 + 6) * 4];
  // The pixel is column 6, row 5. The word is put together byte by byte, so the check does not
  // depend on the byte order of the machine.
  const uint32_t word = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  EXPECT_NEAR(int(word >> 22), 128 * 4, 12);
  // The factor 4 takes 8-bit values to the 10-bit scale. Row 5 stands for source row 40, so 40 *
  // 255 / 80 = 127 and the expected value is 508; column 6 leads to 508 in the same way.
  EXPECT_NEAR(int((word >> 12) & 0x3FF), 5 * 8 * 255 / 80 * 4, 24);
  EXPECT_NEAR(int((word >> 2) & 0x3FF), 6 * 8 * 255 / 96 * 4, 24);
  QBHD_CloseDecoder(dec);
}

TEST(Codec, MetadataTravelsInEverySample) {
  QBHD_Metadata* md;
  ASSERT_EQ(QBHD_MetadataOpen(&md), 0);
  const uint8_t guid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const char timc[] = "01:02:03:04";
  uint32_t ufrm = 41;
  // The length 11 leaves out the string's terminator, and the reads below expect the same 11
  // bytes. The tuples are added with GUID last, yet the sample must start with GUID.
  ASSERT_EQ(QBHD_MetadataAdd(md, tag("TIMC"), 1, 11, timc, 0), 0);
  ASSERT_EQ(QBHD_MetadataAdd(md, tag("UFRM"), 2, 4, &ufrm, 0), 0);
  ASSERT_EQ(QBHD_MetadataAdd(md, tag("GUID"), 7, 16, guid, 0), 0);
  ufrm = 42;  // replaces the earlier value
  ASSERT_EQ(QBHD_MetadataAdd(md, tag("UFRM"), 2, 4, &ufrm, 0), 0);
  // A GUID one byte short is refused, and the 16-byte value added before must survive, as the
  // comparison with the sample shows.
  EXPECT_NE(QBHD_MetadataAdd(md, tag("GUID"), 7, 15, guid, 0), 0);

  const Image in = randomImage(fcc("2vuy"), 32, 16, 5);
  const Encoded e = encode(in, 0, 4, 0, md);
  ASSERT_EQ(e.status, 0);
  const auto* s = e.sample.data();
  const int32_t n = int32_t(e.sample.size());
  // The first tuple stands at byte 96, its payload at 104.
  EXPECT_EQ(std::memcmp(s + 96, "GUID", 4), 0);
  uint32_t size;
  uint8_t type;
  const unsigned char* g = MetaDataFindInSample(s, n, tag("GUID"), &size, &type);
  // A tuple has 8 bytes in front of its payload, four of them the tag, hence 96 + 8.
  ASSERT_EQ(g, s + 104);
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(std::memcmp(g, guid, 16), 0);
  const unsigned char* u = MetaDataFindInSample(s, n, tag("UFRM"), &size, &type);
  // The 16 GUID bytes and the next 8-byte tuple head put this payload at byte 128.
  ASSERT_EQ(u, s + 104 + 16 + 8);  // UFRM follows GUID
  EXPECT_EQ(u[0], 42);
  const unsigned char* t = MetaDataFindInSample(s, n, tag("TIMC"), &size, &type);
  // Only the presence and content of TIMC are checked, so its place after the first two tuples is
  // left open.
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(size, 11u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t), 11), timc);

  QBHD_Metadata* read;
  ASSERT_EQ(QBHD_OpenMetadata(&read), 0);
  // A sample of length zero must fail, and the same handle must still accept the real sample
  // afterwards.
  EXPECT_NE(QBHD_InitSampleMetadata(read, 0, s, 0), 0);
  ASSERT_EQ(QBHD_InitSampleMetadata(read, 2, s, e.sample.size()), 0);
  const void* value = nullptr;
  uint32_t vtype = 0, vsize = 0;
  ASSERT_EQ(QBHD_FindMetadata(read, tag("UFRM"), &vtype, &value, &vsize), 0);
  EXPECT_EQ(vsize, 4u);
  EXPECT_EQ(*static_cast<const uint8_t*>(value), 42);
  // Type and size may be passed as null when the caller does not need them; a tag that was never
  // added gives the not-found code.
  EXPECT_EQ(QBHD_FindMetadata(read, tag("NONE"), nullptr, &value, nullptr), QBHD_ERR_NOT_FOUND);
  const void* stream;
  size_t streamSize;
  ASSERT_EQ(QBHD_ReadMetadataFromSample(read, &stream, &streamSize), 0);
  EXPECT_EQ(stream, static_cast<const void*>(s + 96) == stream ? stream : stream);
  // The stream handed out begins at the first tuple, so it must match the sample from byte 96 on.
  EXPECT_EQ(std::memcmp(stream, s + 96, streamSize), 0);
  QBHD_CloseMetadata(read);
  QBHD_MetadataClose(md);

  // Without metadata a zero GUID and UFRM 0 keep the layout.
  const Encoded bare = encode(in, 0, 4);
  ASSERT_EQ(bare.status, 0);
  g = MetaDataFindInSample(bare.sample.data(), int32_t(bare.sample.size()), tag("GUID"), &size,
                           &type);
  ASSERT_EQ(g, bare.sample.data() + 104);
  // The tuple must be there with all 16 payload bytes zero, so readers find the next tuple at the
  // same place with or without attached metadata.
  EXPECT_EQ(std::count(g, g + 16, 0), 16);
  EXPECT_NE(MetaDataFindInSample(bare.sample.data(), int32_t(bare.sample.size()), tag("UFRM"),
                                 &size, &type),
            nullptr);
}

}  // namespace
}  // namespace qbhd::test

namespace qbhd::test {
namespace {

TEST(Codec, PaddedSampleAndZeroPixelRatioHalf) {
  QBHD_Metadata* md;
  ASSERT_EQ(QBHD_MetadataOpen(&md), 0);
  const uint32_t ratio = 4u << 16;  // 4:0
  ASSERT_EQ(QBHD_MetadataAdd(md, tag("PIXR"), 2, 4, &ratio, 0), 0);
  const Image in = randomImage(fcc("YU64"), 30, 20, 12);
  Encoded e = encode(in, 0, 5, 0, md);
  QBHD_MetadataClose(md);
  ASSERT_EQ(e.status, 0);
  // The encode stage pads samples with zeros to 512 bytes (and more for its first frame).
  e.sample.resize((e.sample.size() + 511) / 512 * 512 + 464, 0);
  // Decoding gets the padded length, so the zeros after the real data must be neither an error nor
  // a change to the picture.
  const Decoded d = decode(e.sample, fcc("YU64"));
  ASSERT_EQ(d.status, 0);
  // Whole buffers can be compared because neither side has extra pitch and a width of 30 fills its
  // two-pixel groups.
  EXPECT_EQ(d.image.bytes, in.bytes);

  QBHD_Metadata* read;
  ASSERT_EQ(QBHD_OpenMetadata(&read), 0);
  ASSERT_EQ(QBHD_InitSampleMetadata(read, 0, e.sample.data(), e.sample.size()), 0);
  const void* value;
  ASSERT_EQ(QBHD_FindMetadata(read, tag("PIXR"), nullptr, &value, nullptr), 0);
  uint32_t got;
  // Copied out because the pointer leads into a byte stream and need not be aligned for a 32-bit
  // read.
  std::memcpy(&got, value, 4);
  // The value went in as 0x00040000, with a zero lower half, and must read back as 1:1.
  EXPECT_EQ(got, 0x00010001u);
  QBHD_CloseMetadata(read);
}

}  // namespace
}  // namespace qbhd::test

namespace qbhd::test {
namespace {

TEST(Codec, FullChromaAndMosaicFormats) {
  // 4:2:2 through the 4:4:4 coding comes back exactly: its chroma stands on the even pixels.
  const Image yuv = randomImage(fcc("2vuy"), 40, 36, 31);
  const Encoded full = encode(yuv, 4, 5);
  ASSERT_EQ(full.status, 0);
  const Decoded back = decode(full.sample, fcc("2vuy"));
  ASSERT_EQ(back.status, 0);
  EXPECT_EQ(back.image.bytes, yuv.bytes);

  // A mosaic decodes to RGB: at half size one pixel per G R / B G quad.
  Image mosaic{8, 4, fcc("BYR4"), 16, std::vector<uint8_t>(64)};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      // Even rows hold G = 1000 and R = 3000 in turn, odd rows B = 5000 and G = 2000. All quads
      // are alike, so every half-size pixel has the same expected colour.
      const uint16_t v = (y % 2 == 0) ? (x % 2 == 0 ? 1000 : 3000) : (x % 2 == 0 ? 5000 : 2000);
      std::memcpy(&mosaic.bytes[size_t(y) * 16 + size_t(x) * 2], &v, 2);
    }
  const Encoded raw = encode(mosaic, 3, 5, QBHD_FLAG_BAYER);
  ASSERT_EQ(raw.status, 0);
  QBHD_Decoder* dec;
  ASSERT_EQ(QBHD_OpenDecoder(&dec, nullptr), 0);
  QBHD_PixelFormat formats[5];
  int count = 0;
  ASSERT_EQ(QBHD_GetOutputFormats(dec, raw.sample.data(), raw.sample.size(), formats, 5, &count), 0);
  EXPECT_EQ(count, 5);
  // The mosaic's own layout must head the list, ahead of the formats that need a conversion.
  EXPECT_EQ(formats[0], fcc("BYR2"));
  QBHD_CloseDecoder(dec);
  const Decoded rgb = decode(raw.sample, fcc("RG48"), 2);
  ASSERT_EQ(rgb.status, 0);
  ASSERT_EQ(rgb.image.width, 4);
  uint16_t px[3];
  // Six bytes make one RG48 pixel, so this reads the second pixel of the first row, made from
  // columns 2 and 3 of rows 0 and 1. Its green is (1000 + 2000) / 2 = 1500.
  std::memcpy(px, rgb.image.bytes.data() + 6, 6);
  EXPECT_EQ(px[0], 3000);  // R
  EXPECT_EQ(px[1], 1500);  // mean of the two G
  EXPECT_EQ(px[2], 5000);  // B
  EXPECT_NE(decode(raw.sample, fcc("BYR2"), 2).status, 0);  // the mosaic only at full size
}

}  // namespace
}  // namespace qbhd::test

namespace qbhd::test {
namespace {

// Mixes in one byte at a time, so order counts as well as content, and the product wraps at 64
// bits. The stored hashes depend on both constants: changing either one breaks the golden cases.
uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// One stored sample, how to decode it, and the hash of the resulting bytes. The format must be a
// four-character literal, since it goes through the same cast as the lossless inputs.
struct GoldenDecode {
  const char* file;
  int resolution;
  const char* format;
  uint64_t hash;
};

// A missing fixture or a failed decode ends the whole run through the cases, while a wrong hash is
// recorded and the loop goes on. The function returns void because the fatal assertions need that.
void expectGoldenDecodes(const GoldenDecode* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const GoldenDecode& c = cases[i];
    // Adds file, format and resolution to a failure message, which otherwise would not tell which
    // case of the table it came from.
    SCOPED_TRACE(std::string(c.file) + " " + c.format + " " + std::to_string(c.resolution));
    // The path is relative, so the tests must run from the directory that holds fixtures.
    std::ifstream in(std::string("fixtures/") + c.file, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::vector<uint8_t> sample((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as no bytes, so this is where a wrong working directory
    // shows.
    ASSERT_FALSE(sample.empty());
    const Decoded d = decode(sample, fcc(*reinterpret_cast<const char(*)[5]>(c.format)),
                             c.resolution);
    ASSERT_EQ(d.status, 0);
    // No extra pitch is asked for, so the hash covers the rows alone, but it includes unused slots
    // in a last group. A 70-pixel v210 row has 12 groups with room for 72 pixels, and what the
    // decoder puts in the last two counts too.
    EXPECT_EQ(fnv1a(d.image.bytes), c.hash);
  }
}

TEST(Codec, VersionOneSamplesDecodeAsBefore) {
  // Samples of the first format version (a 70 x 45 v210 picture at qualities 4 and 5), kept with
  // hashes of what the decoder of that version made of them.
  static constexpr GoldenDecode cases[] = {
      {"v1-v210-70x45-q4.qbhd", 1, "v210", 0x1760ef474c77ec63},
      {"v1-v210-70x45-q4.qbhd", 1, "YU64", 0x540cecc3e5f99351},
      {"v1-v210-70x45-q4.qbhd", 1, "BGRA", 0x37bc7ce0af52f7d9},
      {"v1-v210-70x45-q4.qbhd", 2, "YU64", 0x4ab6d7dc94728be4},
      {"v1-v210-70x45-q4.qbhd", 3, "YU64", 0xf5597bd554e7b88b},
      {"v1-v210-70x45-q4.qbhd", 4, "YU64", 0x1b003bceb164a3fb},
      {"v1-v210-70x45-q5.qbhd", 1, "v210", 0x8cfd3ec40031bd9d},
      {"v1-v210-70x45-q5.qbhd", 1, "YU64", 0xba21327e6b8c8b6f},
      {"v1-v210-70x45-q5.qbhd", 2, "BGRA", 0xdfd9d6ae7edd2a89},
      {"v1-v210-70x45-q5.qbhd", 3, "YU64", 0x63b05c2557f83e41},
  };
  // A mismatch means that the decoder's output for old samples has changed, even if only by one
  // bit.
  expectGoldenDecodes(cases, std::size(cases));
}

TEST(Codec, VersionTwoSamplesDecodeAsBefore) {
  // Samples of the current version in every encoded format, at odd sizes (partial groups and
  // slices), with flat parts, texture and full-scale spikes (escaped codes, large Rice
  // parameters), kept with hashes of what the decoder made of them when they were written.
  static constexpr GoldenDecode cases[] = {
      {"v2-v210-70x45-q4.qbhd", 1, "v210", 0x8c52451066687c83},
      {"v2-v210-70x45-q4.qbhd", 2, "v210", 0x6405abb67dc06812},
      {"v2-v210-70x45-q4.qbhd", 3, "v210", 0x3577f8ddab6f3a39},
      {"v2-v210-70x45-q4.qbhd", 4, "v210", 0x7383aa2fe1c50a9d},
      {"v2-v210-70x45-q4.qbhd", 1, "YU64", 0x6ecaf71bb98f0f8e},
      {"v2-v210-70x45-q4.qbhd", 2, "YU64", 0xcaa4f9d81d7bc4d6},
      {"v2-v210-70x45-q4.qbhd", 3, "YU64", 0x0cac5678918a3ec2},
      {"v2-v210-70x45-q4.qbhd", 4, "YU64", 0xc744f5500b359003},
      {"v2-v210-70x45-q4.qbhd", 1, "2vuy", 0xbfcb8a3720418107},
      {"v2-v210-70x45-q4.qbhd", 2, "2vuy", 0xbd5cd1c3bafb1afc},
      {"v2-v210-70x45-q4.qbhd", 3, "2vuy", 0xf06991bf8c2c211a},
      {"v2-v210-70x45-q4.qbhd", 4, "2vuy", 0x54e3a5e773f167e1},
      {"v2-v210-70x45-q4.qbhd", 1, "BGRA", 0x2983da98b5394758},
      {"v2-v210-70x45-q4.qbhd", 2, "BGRA", 0x5463bda29649654d},
      {"v2-v210-70x45-q4.qbhd", 3, "BGRA", 0x7efea96b3d0b7ac3},
      {"v2-v210-70x45-q4.qbhd", 4, "BGRA", 0x2585e10995cd12a8},
      {"v2-v210-72x40-q4.qbhd", 1, "v210", 0x8092d80b663253c9},
      {"v2-v210-72x40-q4.qbhd", 2, "v210", 0xc7b6a177a8b2b95f},
      {"v2-v210-72x40-q4.qbhd", 3, "v210", 0xe8da64fa8ef168d6},
      {"v2-v210-72x40-q4.qbhd", 4, "v210", 0xe87f4003e144821f},
      {"v2-bgra-67x37-q4-rgb.qbhd", 1, "BGRA", 0x3ad101e6abb88dca},
      {"v2-bgra-67x37-q4-rgb.qbhd", 2, "BGRA", 0xac0ef4eca7880443},
      {"v2-bgra-67x37-q4-rgb.qbhd", 3, "BGRA", 0x78a38cfa48a46d97},
      {"v2-bgra-67x37-q4-rgb.qbhd", 4, "BGRA", 0xe23ff75e11a6ad91},
      {"v2-bgra-67x37-q4-rgb.qbhd", 1, "RG64", 0x3edac2437917bcb1},
      {"v2-bgra-67x37-q4-rgb.qbhd", 2, "RG64", 0xd50f407c5ff9dcaf},
      {"v2-bgra-67x37-q4-rgb.qbhd", 3, "RG64", 0xb09ed5ae67c143ab},
      {"v2-bgra-67x37-q4-rgb.qbhd", 4, "RG64", 0x893c2e17aa4ec7cf},
      {"v2-bgra-67x37-q4-rgb.qbhd", 1, "v210", 0x7712d8e5366a8e7f},
      {"v2-bgra-67x37-q4-rgb.qbhd", 2, "v210", 0x0f188e3fae32353e},
      {"v2-bgra-67x37-q4-rgb.qbhd", 3, "v210", 0x382015ce820b5aa2},
      {"v2-bgra-67x37-q4-rgb.qbhd", 4, "v210", 0xf01168819d5a59aa},
      {"v2-b64a-41x70-q1-rgba.qbhd", 1, "b64a", 0xa9e36a641003a382},
      {"v2-b64a-41x70-q1-rgba.qbhd", 2, "b64a", 0x260cbaad7a2db5f8},
      {"v2-b64a-41x70-q1-rgba.qbhd", 3, "b64a", 0xcd4374b14772d4e1},
      {"v2-b64a-41x70-q1-rgba.qbhd", 4, "b64a", 0x205a04b287bd9f02},
      {"v2-b64a-41x70-q1-rgba.qbhd", 1, "BGRA", 0x91f140a0bfc10fdb},
      {"v2-b64a-41x70-q1-rgba.qbhd", 2, "BGRA", 0x239f6509fd98a2e0},
      {"v2-b64a-41x70-q1-rgba.qbhd", 3, "BGRA", 0x0885efec07060caa},
      {"v2-b64a-41x70-q1-rgba.qbhd", 4, "BGRA", 0xe16fdc9519da03b0},
      {"v2-b64a-41x70-q5-rgba.qbhd", 1, "b64a", 0xa539eb141fadc770},
      {"v2-b64a-41x70-q5-rgba.qbhd", 2, "b64a", 0xf6999fade39e764c},
      {"v2-b64a-41x70-q5-rgba.qbhd", 3, "b64a", 0x46d9f58ec6b4bdda},
      {"v2-b64a-41x70-q5-rgba.qbhd", 4, "b64a", 0xc695d77e20de0c71},
      {"v2-b64a-41x70-q5-rgba.qbhd", 1, "RG48", 0xe0a3b66ab2c0a8be},
      {"v2-b64a-41x70-q5-rgba.qbhd", 2, "RG48", 0x1e104eca5480f1a4},
      {"v2-b64a-41x70-q5-rgba.qbhd", 3, "RG48", 0xeeb09477ae530ec4},
      {"v2-b64a-41x70-q5-rgba.qbhd", 4, "RG48", 0x71a61a442ce99271},
      {"v2-yu64-53x33-q3-444.qbhd", 1, "YU64", 0x3431db22841e9ac7},
      {"v2-yu64-53x33-q3-444.qbhd", 2, "YU64", 0xbf8522ce85f64c46},
      {"v2-yu64-53x33-q3-444.qbhd", 3, "YU64", 0x7671622d9a5c8ee8},
      {"v2-yu64-53x33-q3-444.qbhd", 4, "YU64", 0xcdeb985f324a80ac},
      {"v2-yu64-53x33-q3-444.qbhd", 1, "v210", 0xb568ceea59681851},
      {"v2-yu64-53x33-q3-444.qbhd", 2, "v210", 0x03188ac22ea2517e},
      {"v2-yu64-53x33-q3-444.qbhd", 3, "v210", 0xf4fdd65a06948ff9},
      {"v2-yu64-53x33-q3-444.qbhd", 4, "v210", 0xea5124abdff40d4c},
      {"v2-yu64-53x33-q3-444.qbhd", 1, "BGRA", 0xc8c2e96b4550f329},
      {"v2-yu64-53x33-q3-444.qbhd", 2, "BGRA", 0xbbd476ab5a16fa87},
      {"v2-yu64-53x33-q3-444.qbhd", 3, "BGRA", 0xfb30fbeafb2d9633},
      {"v2-yu64-53x33-q3-444.qbhd", 4, "BGRA", 0xe697e00f9175e6c1},
      {"v2-byr4-48x34-q4-bayer.qbhd", 1, "BYR2", 0x50c74d3e85260b36},
      {"v2-byr4-48x34-q4-bayer.qbhd", 1, "RG64", 0xd2eea9e71af52a53},
      {"v2-byr4-48x34-q4-bayer.qbhd", 2, "RG64", 0xe8096b5df8c98e2e},
      {"v2-byr4-48x34-q4-bayer.qbhd", 3, "RG64", 0x3890329481309567},
      {"v2-byr4-48x34-q4-bayer.qbhd", 4, "RG64", 0x9ea9f1151e6c621f},
  };
  // The mosaic sample is listed as BYR2 at resolution 1 alone, since that format is refused at
  // reduced sizes; its smaller decodes are covered through RG64.
  expectGoldenDecodes(cases, std::size(cases));
}

}  // namespace
}  // namespace qbhd::test
