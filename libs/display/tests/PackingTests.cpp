#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "libs/display/ImageScalerConverter.h"
#include "libs/display/tests/FfmpegRawvideo.h"

namespace qb::display {
namespace {

using test::ffmpegRawvideo;

std::vector<std::uint8_t> randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

// At equal sizes the scalers only repack: the outputs must be ffmpeg's bytes exactly.
TEST(Packings, MatchFfmpegRawvideo) {
  if (std::system("ffmpeg -hide_banner -version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "ffmpeg not available";
  const int w = 16, h = 6;
  CMemAlloc alloc;

  // Cb, Y0, Cr, Y1 in; Y0, Cr, Y1, Cb out.
  const std::vector<std::uint8_t> uyvy = randomBytes(w * h * 2, 1);
  std::vector<std::uint8_t> yvyu(uyvy.size());
  CImageScalerConverterYUV yuv(&alloc);
  ASSERT_TRUE(yuv.ScaleToYUV_422_8u(uyvy.data(), w, h, w * 2, yvyu.data(), w, h, w * 2));
  EXPECT_EQ(yvyu, ffmpegRawvideo(uyvy, "uyvy422", "yvyu422", w, h));

  // Four host-order words to four big-endian words.
  const std::vector<std::uint8_t> rgba64 = randomBytes(w * h * 8, 2);
  std::vector<std::uint8_t> rgba64be(rgba64.size());
  CImageScalerConverterB64A b64a(&alloc);
  ASSERT_TRUE(b64a.ScaleToB64A(rgba64.data(), w, h, w * 8, rgba64be.data(), w, h, w * 8, 0));
  EXPECT_EQ(rgba64be, ffmpegRawvideo(rgba64, "rgba64le", "rgba64be", w, h));

  // Three words, byte-swapped on request.
  const std::vector<std::uint8_t> rgb48 = randomBytes(w * h * 6, 3);
  std::vector<std::uint8_t> rgb48be(rgb48.size());
  CImageScalerConverterRG48 rg48(&alloc);
  ASSERT_TRUE(rg48.ScaleToRG48(rgb48.data(), w, h, w * 6, rgb48be.data(), w, h, w * 6, 1, 3));
  EXPECT_EQ(rgb48be, ffmpegRawvideo(rgb48, "rgb48le", "rgb48be", w, h));

  // Four bytes to four bytes with the fourth made opaque: BGRA in, BGRA out.
  std::vector<std::uint8_t> bgra = randomBytes(w * h * 4, 4);
  for (std::size_t i = 3; i < bgra.size(); i += 4) bgra[i] = 255;
  std::vector<std::uint8_t> scaled(bgra.size()), argb(bgra.size());
  CImageScalerConverterRGB32ToQuickTime rgb32(&alloc);
  ASSERT_TRUE(rgb32.ScaleToQuickTimeBGRA(bgra.data(), w, h, w * 4, scaled.data(), w, h, w * 4));
  EXPECT_EQ(scaled, ffmpegRawvideo(bgra, "bgra", "bgra", w, h));
  ASSERT_TRUE(rgb32.ScaleToQuickTimeARGB(bgra.data(), w, h, w * 4, argb.data(), w, h, w * 4));
  EXPECT_EQ(argb, ffmpegRawvideo(bgra, "bgra", "argb", w, h));
}

// BT.601 video range both ways: within two steps of ffmpeg (accurate rounding) inside flat
// 32 × 16 blocks, away from their edges, where chroma upsampling plays no part.
TEST(Packings, NV12ToRGBWithinTwoOfFfmpeg) {
  if (std::system("ffmpeg -hide_banner -version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "ffmpeg not available";
  const int w = 96, h = 32;
  std::mt19937 rng(9);
  std::vector<std::uint8_t> nv12(w * h * 3 / 2);
  std::vector<std::uint8_t> blocks(6 * 3);
  for (auto& b : blocks) b = static_cast<std::uint8_t>(40 + rng() % 176);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) nv12[y * w + x] = blocks[((y / 16) * 3 + x / 32) * 3];
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w; x += 2) {
      const std::uint8_t* b = &blocks[((y / 8) * 3 + x / 32) * 3];
      nv12[w * h + y * w + x] = b[1];
      nv12[w * h + y * w + x + 1] = b[2];
    }
  CMemAlloc alloc;
  CImageScalerConverterNV12ToRGB scaler(&alloc);
  std::vector<std::uint8_t> ours(w * h * 4);
  ASSERT_TRUE(scaler.ScaleToBGRA(nv12.data(), w, h, w, ours.data(), w, h, w * 4, 0));
  const std::vector<std::uint8_t> peer =
      ffmpegRawvideo(nv12, "nv12", "argb", w, h, "-sws_flags accurate_rnd+full_chroma_int+bitexact");
  ASSERT_EQ(peer.size(), ours.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (x % 32 < 12 || x % 32 > 19 || y % 16 < 4 || y % 16 > 11) continue;
      for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(ours[(y * w + x) * 4 + c], peer[(y * w + x) * 4 + c], 2) << y << "," << x << " " << c;
    }
}

}  // namespace
}  // namespace qb::display
