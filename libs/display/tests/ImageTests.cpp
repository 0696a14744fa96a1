/*
 * Exercises the Image record, which either points at the caller's pixels (thin) or holds its own
 * copy (deep). The tests set a record up, read back its counts and pixels, and then try the calls
 * it must refuse in that state. Counts are in data, meaning single channel values, while byte
 * lengths also depend on the bit depth: one byte at depth 8, two at 10, 12 and 16. Most refusals
 * are checked through the returned bool, and some also through what is left in the output
 * arguments.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "libs/display/Image.h"

namespace qb::display {
namespace {

constexpr auto kCS6 = static_cast<ColorSpace>(6);
constexpr auto kCS1 = static_cast<ColorSpace>(1);
// Builds depths by number, so that values such as 9, which the record refuses, can be passed as
// well.
constexpr BitDepth depth(int d) { return static_cast<BitDepth>(d); }

TEST(Image, ColourChannelTable) {
  // Indexed by colour space code. Codes 0 and 11 lie just outside the accepted range: the call
  // returns false but still has to replace the 99 with 0.
  const int expected[] = {0, 1, 3, 3, 3, 3, 3, 3, 4, 1, 2, 0};
  for (int code = 0; code <= 11; ++code) {
    std::uint32_t channels = 99;
    EXPECT_EQ(getNumberOfColorChannelsInColorSpace(static_cast<ColorSpace>(code), &channels),
              code >= 1 && code <= 10);
    EXPECT_EQ(channels, static_cast<std::uint32_t>(expected[code])) << code;
    EXPECT_TRUE(getNumberOfColorChannelsInColorSpace(static_cast<ColorSpace>(code), nullptr));
  }
  std::uint32_t size = 9;
  EXPECT_FALSE(Image::getDatumSizeForBitDepth(depth(9), &size));
  // A refused depth also overwrites the output, so the earlier 9 must be gone.
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(Image::bitDepthsShareDatumSize(depth(10), depth(16)));
  EXPECT_FALSE(Image::bitDepthsShareDatumSize(depth(8), depth(12)));
}

TEST(Image, ThinAndDeepLifecycle) {
  std::vector<std::uint8_t> pixels(64, 7);
  Image thin;
  EXPECT_TRUE(thin.isInverted());
  // The last argument adds one channel to the three of this colour space: 4 × 2 × (3 + 1) = 32
  // data. Further down, the deep record passes 0 and gets 24.
  ASSERT_TRUE(thin.setThin(pixels.data(), 4, 2, kCS6, depth(8), 1));
  unsigned long count = 0, bytes = 0;
  void* p = nullptr;
  ASSERT_TRUE(thin.getPixelsPtr(&p, &count));
  EXPECT_EQ(p, pixels.data());
  EXPECT_EQ(count, 32u);
  ASSERT_TRUE(thin.getPixelsBufByteLen(&bytes));
  EXPECT_EQ(bytes, 32u);
  // A thin record may be set again. At depth 16 the same 32 data take 64 bytes, exactly the size
  // of the vector.
  ASSERT_TRUE(thin.setThin(pixels.data(), 4, 2, kCS6, depth(16), 1));  // re-pointed
  ASSERT_TRUE(thin.getPixelsBufByteLen(&bytes));
  EXPECT_EQ(bytes, 64u);
  EXPECT_FALSE(thin.setDeep(nullptr, 4, 2, kCS6, depth(8), 1));
  // A refused re-point leaves a cleared record that no longer claims to be valid.
  EXPECT_FALSE(thin.setThin(pixels.data(), 4, 2, static_cast<ColorSpace>(11), depth(8), 0));
  EXPECT_FALSE(thin.isValid());
  std::uint32_t w = 0;
  EXPECT_FALSE(thin.getWidth(&w));

  Image deep;
  ASSERT_TRUE(deep.setDeep(nullptr, 4, 2, kCS6, depth(12), 0));
  ASSERT_TRUE(deep.getPixelsPtr(&p, &count));
  ASSERT_TRUE(deep.getPixelsBufByteLen(&bytes));
  // 4 × 2 pixels × 3 channels × 2 bytes = 48. With a null source the deep record must start out
  // zeroed.
  EXPECT_EQ(bytes, 48u);
  for (unsigned long i = 0; i < bytes; ++i) ASSERT_EQ(static_cast<std::uint8_t*>(p)[i], 0);
  // Once deep, a record refuses to be set again in either form or initialised again, so p stays
  // usable for the checks below.
  EXPECT_FALSE(deep.setThin(pixels.data(), 4, 2, kCS6, depth(8), 1));
  EXPECT_FALSE(deep.setDeep(nullptr, 4, 2, kCS6, depth(8), 1));
  EXPECT_FALSE(deep.init());

  // fill: depth-12 record takes depth-16 data; a depth-8 record refuses depth 10.
  std::vector<std::uint16_t> words(24, 0x1234);
  EXPECT_TRUE(deep.fill(words.data(), 4, 2, kCS6, depth(16), 0));
  // fill also takes over the depth of the data, so the record goes from 12 to 16. Reading through
  // the earlier p shows that the buffer was filled in place and not replaced.
  BitDepth d{};
  deep.getBitDepth(&d);
  EXPECT_EQ(d, 16u);
  EXPECT_EQ(static_cast<std::uint16_t*>(p)[23], 0x1234);
  EXPECT_FALSE(deep.fill(words.data(), 4, 3, kCS6, depth(16), 0));
  EXPECT_TRUE(deep.setBitDepth(depth(10)));
  // Depth 10 was accepted because it uses two bytes per datum like 16. Depth 8 uses one, which
  // would no longer match the buffer.
  EXPECT_FALSE(deep.setBitDepth(depth(8)));
  Image eight;
  ASSERT_TRUE(eight.setDeep(pixels.data(), 4, 2, kCS6, depth(8), 1));
  EXPECT_FALSE(eight.fill(words.data(), 4, 2, kCS6, depth(10), 1));
}

TEST(Image, RefusesZeroUnknownAndOversizedPictures) {
  std::uint8_t pixel[4] = {};
  Image image;
  EXPECT_FALSE(image.setThin(nullptr, 1, 1, kCS6, depth(8), 0));
  EXPECT_FALSE(image.setThin(pixel, 0, 1, kCS6, depth(8), 0));
  EXPECT_FALSE(image.setThin(pixel, 1, 1, static_cast<ColorSpace>(0), depth(8), 0));
  EXPECT_FALSE(image.setThin(pixel, 1, 1, kCS6, depth(9), 0));
  // 65536 × 65536 × 4 data wraps a 32-bit count to 0; the record refuses it instead.
  EXPECT_FALSE(image.setThin(pixel, 65536, 65536, kCS6, depth(8), 1));
  EXPECT_FALSE(image.setDeep(nullptr, 65536, 65536, kCS6, depth(8), 1));
  EXPECT_FALSE(image.isValid());
  // The refused calls must leave the record unset, so init still succeeds, unlike on the deep
  // record above.
  EXPECT_TRUE(image.init());
}

TEST(Image, Rectangles) {
  std::vector<std::uint8_t> pixels(16);
  for (int i = 0; i < 16; ++i) pixels[i] = static_cast<std::uint8_t>(i);
  Image image;
  ASSERT_TRUE(image.setThin(pixels.data(), 4, 4, kCS1, depth(8), 0));
  void* out = nullptr;
  unsigned long count = 0;
  // Both corners belong to the rectangle, so 0,0 to 1,1 holds four pixels. The result is a
  // separate buffer that the caller gives back through freePixelsBuf, which also clears the
  // pointer for the next call.
  ASSERT_TRUE(image.getPixels(&out, 0u, 0u, 1u, 1u, &count));
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(std::vector<std::uint8_t>(static_cast<std::uint8_t*>(out),
                                      static_cast<std::uint8_t*>(out) + 4),
            (std::vector<std::uint8_t>{0, 1, 4, 5}));
  EXPECT_FALSE(image.getPixels(&out, 1u, 2u, 3u, 3u, &count));  // *out not empty
  ASSERT_TRUE(image.freePixelsBuf(&out));
  EXPECT_EQ(out, nullptr);
  ASSERT_TRUE(image.getPixels(&out, 1u, 2u, 3u, 3u, &count));
  // 1,2 to 3,3 spans three positions one way and two the other, hence 6 data, ending with pixel
  // 15.
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(static_cast<std::uint8_t*>(out)[5], 15);
  image.freePixelsBuf(&out);
  EXPECT_FALSE(image.getPixels(&out, 1u, 0u, 1u, 3u, &count));  // one row
  EXPECT_FALSE(image.getPixels(&out, 0u, 0u, 4u, 3u, &count));  // past the bottom
  // The overload for doubles takes fractions of the picture: 0.0 to 1.0 covers all 16 pixels. An
  // empty span (0.5 to 0.5) and a negative start are refused.
  ASSERT_TRUE(image.getPixels(&out, 0.0, 0.0, 1.0, 1.0, &count));
  EXPECT_EQ(count, 16u);
  image.freePixelsBuf(&out);
  EXPECT_FALSE(image.getPixels(&out, 0.5, 0.0, 0.5, 1.0, &count));
  EXPECT_FALSE(image.getPixels(&out, -0.1, 0.0, 0.5, 1.0, &count));
}

TEST(Image, MaximizeCopiesAndMetadata) {
  std::uint16_t tenBit[3] = {0x3FF, 0x001, 0x200};
  Image ten;
  ASSERT_TRUE(ten.setThin(tenBit, 1, 1, static_cast<ColorSpace>(2), depth(10), 0));
  // maximize moves the used bits to the top of the 16-bit word: ten bits shift by 6 (0x001 becomes
  // 0x0040), twelve by 4. As the record is thin, the caller's own array changes.
  ASSERT_TRUE(ten.maximize());
  EXPECT_EQ(tenBit[0], 0xFFC0);
  EXPECT_EQ(tenBit[1], 0x0040);
  std::uint16_t twelve = 0xFFF;
  Image tw;
  ASSERT_TRUE(tw.setThin(&twelve, 1, 1, kCS1, depth(12), 0));
  ASSERT_TRUE(tw.maximize());
  EXPECT_EQ(twelve, 0xFFF0);

  Image copy;
  ASSERT_TRUE(copy.deepCopy(&ten));
  EXPECT_TRUE(copy.isCompatible(&ten));
  void* p = nullptr;
  copy.getPixelsPtr(&p);
  // The copy must have its own memory and hold the values as they are after maximize.
  EXPECT_NE(p, static_cast<void*>(tenBit));
  EXPECT_EQ(static_cast<std::uint16_t*>(p)[0], 0xFFC0);
  Image black;
  // Takes the shape of the source but none of its pixels.
  ASSERT_TRUE(black.blackDeepCopy(&ten));
  black.getPixelsPtr(&p);
  EXPECT_EQ(static_cast<std::uint16_t*>(p)[0], 0);
  Image invalid;
  EXPECT_FALSE(copy.isCompatible(&invalid));
  EXPECT_FALSE(invalid.deepCopy(&invalid));

  EXPECT_FALSE(copy.setBayerPhase(static_cast<BayerPhase>(4)));
  EXPECT_TRUE(copy.setBayerPhase(kNoBayerPhase));
  EXPECT_TRUE(copy.setNumber(42));
  std::uint32_t n = 0, hi = 0, lo = 0;
  EXPECT_TRUE(copy.getNumber(&n));
  EXPECT_EQ(n, 42u);
  EXPECT_TRUE(copy.setCreationTime(1, 2));
  EXPECT_TRUE(copy.getCreationTime(&hi, &lo));
  // Weighting the first value by ten makes a swapped pair fail: it would give 21, not 12.
  EXPECT_EQ(hi * 10 + lo, 12u);
  EXPECT_FALSE(invalid.setNumber(1));
  unsigned long bytes = 0;
  // Five data at two bytes each, as the copy has the source's depth of 10.
  EXPECT_TRUE(copy.convertDatumLengthToByteLength(5, &bytes));
  EXPECT_EQ(bytes, 10u);
  EXPECT_EQ(copy.getType(), 1);
}

}  // namespace
}  // namespace qb::display
