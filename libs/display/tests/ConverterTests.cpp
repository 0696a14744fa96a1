/*
 * Checks the pixel format converters against expected words worked out by hand, plain per-pixel
 * formulas written in the tests, and ffmpeg. Most cases fill a small picture from a seeded
 * generator, convert it and compare every sample with the reference. Where a converter has several
 * paths for one job, such as SIMD, fixed-point and floating-point, the paths are compared with
 * each other within a tolerance that covers their rounding. Sizes are chosen so that both the
 * vector step and the leftover pixels run, and unsupported sizes must be refused.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "libs/display/ImageConverterRGB.h"
#include "libs/display/ImageConverterYU64.h"
#include "libs/display/tests/FfmpegRawvideo.h"

namespace qb::display {
namespace {

// The output of std::mt19937 for a given seed is fixed by the C++ standard, so a failing sample
// can be reproduced from its seed. The cast keeps the low 16 bits.
std::vector<std::uint16_t> randomWords(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint16_t> v(n);
  for (auto& w : v) w = static_cast<std::uint16_t>(rng());
  return v;
}

std::vector<std::uint8_t> randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

// The decoding gains are scaled by 8192: 1.164 × 8192 = 9535.5, stored as 9535. The encoding gains
// are scaled by the largest value of the chosen precision, 65535 for 16 and 255 for 8, so
// precision has to be set before ComputeCoefficients. Flags 6 keep only their low two bits, 6 & 3
// = 2.
TEST(ColorMatrix, TablesAndFixedPoint) {
  YUVToRGB<unsigned short> a;
  a.ComputeCoefficients(6);  // only the low two bits count
  EXPECT_EQ(a.lumaGain, 9535);
  EXPECT_EQ(a.crToRed, 14688);
  EXPECT_EQ(a.cbToBlue, 17326);
  EXPECT_EQ(a.lumaOffset, 16);
  EXPECT_EQ(a.chromaOffset, 128);
  RGBToYUV<unsigned short> b;
  b.precision = 16;
  b.ComputeCoefficients(0);
  EXPECT_EQ(b.rToY, 19595);  // 0.299 × 65535 + 0.5
  EXPECT_EQ(b.gToY, 38469);
  EXPECT_EQ(b.bToY, 7471);
  EXPECT_EQ(b.bToCb, 33488);
  b.precision = 8;
  b.ComputeCoefficients(1);
  EXPECT_EQ(b.rToY, 66);  // 0.257 × 255 + 0.5
  EXPECT_EQ(b.lumaOffset, 16);
  RGBToYUV<double> d;
  d.ComputeCoefficients(3);
  EXPECT_DOUBLE_EQ(d.gToCr, 0.399);
  EXPECT_DOUBLE_EQ(d.lumaOffset, 16.0);
}

// Black is 16 × 256 = 4096, white is 235 × 256 = 60160 and neutral chroma is 32768. White gives
// (60160 − 4096) × 1.164 = 65258.5, cut to 65258; luma 65535 would give about 71515 and is clipped
// to 65535.
TEST(YU64ToRGB, PerPixelPath) {
  CImageConverterYU64ToRGB c;
  c.ComputeYUVToRGBCoefficients(4);  // behaves as 0
  int r, g, b;
  c.ConvertToBGRA64(4096, 32768, 32768, &r, &g, &b);
  EXPECT_EQ(r + g + b, 0);
  c.ConvertToBGRA64(60160, 32768, 32768, &r, &g, &b);
  EXPECT_EQ(r, 65258);
  c.ConvertToBGRA64(65535, 32768, 32768, &r, &g, &b);
  EXPECT_EQ(r, 65535);
  // Cr before Cb: strong Cr raises red, strong Cb raises blue.
  c.ConvertToBGRA64(30000, 50000, 32768, &r, &g, &b);
  EXPECT_GT(r, b);
  c.ConvertToBGRA64(30000, 32768, 50000, &r, &g, &b);
  EXPECT_GT(b, r);
}

// The SIMD lane arithmetic written out plainly for one pixel.
std::array<std::uint16_t, 4> laneReference(const CImageConverterYU64ToRGB& c, int y, int cr,
                                           int cb, bool ae) {
  // High half of the signed 32-bit product, as a 16-bit SIMD multiply returns it. The shift rounds
  // negative products down, not towards zero.
  auto hi = [](int a, int b) { return (a * b) >> 16; };
  auto s = [](int v) { return std::clamp(v, -32768, 32767); };
  // Bias that makes 16-bit saturation do the clipping. With 0x6000 a lane tops out at 32767 −
  // 24576 = 8191, and 8191 << 3 = 65528. With 0x5FFF the top is 8192, and 8192 << 2 = 32768, the
  // same full scale as the After Effects alpha.
  const int k = ae ? 0x5FFF : 0x6000;
  // Luma is halved to fit a signed lane, so the offset 16 becomes 128 × 16 = 2048. The doubled
  // gain and the 16-bit shift leave the result at one eighth of full scale, which the final << 3
  // restores.
  const int yy = s(hi((y >> 1) - 128 * c.lumaOffset, 2 * c.fixedLumaGain) + k);
  const int crc = (cr >> 1) - 16384, cbc = (cb >> 1) - 16384;
  const int R = s(yy + hi(crc, 2 * c.fixedCrToRed));
  const int G = s(s(yy - hi(crc, 2 * c.fixedCrToGreen)) - hi(cbc, 2 * c.fixedCbToGreen));
  // The doubled blue gain, 2 × 17326 = 34652 for instance, does not fit a signed 16-bit lane. The
  // single gain is therefore added twice, and the rounding of each half is part of the expected
  // result.
  const int half = hi(cbc, c.fixedCbToBlue);
  const int B = s(s(yy + half) + half);
  // Subtracting the bias with a floor at 0 clips the dark end. The bias is large enough to keep
  // the sums positive, so reading the lane as unsigned does no harm.
  auto out = [&](int v) {
    return static_cast<std::uint16_t>(std::max((v & 0xFFFF) - k, 0) << (ae ? 2 : 3));
  };
  return {static_cast<std::uint16_t>(ae ? 32768 : 65535), out(R), out(G), out(B)};
}

TEST(YU64ToRGB, SimdRowsMatchLaneReferenceAndFloatPath) {
  for (int flags = 0; flags < 4; ++flags) {
    CImageConverterYU64ToRGB c;
    c.ComputeYUVToRGBCoefficients(flags);
    const int width = 14, height = 3;  // one eight-pixel step and a tail of six
    std::vector<std::uint16_t> src = randomWords(width * 2 * height, 11 + flags);
    // The filler differs from the expected alpha, so a pixel the converter skips, in the tail
    // above all, fails the comparison.
    std::vector<std::uint16_t> dst(width * 4 * height, 0xABCD), ae(dst), swapped(dst);
    ASSERT_TRUE(c.ConvertToBGRA64(src.data(), width * 4, dst.data(), width * 8, width, height, 0));
    ASSERT_TRUE(c.ConvertToBGRA64(src.data(), width * 4, swapped.data(), width * 8, width,
                                  height, 1));
    ASSERT_TRUE(c.ConvertToAfterEffectsBGRA64(src.data(), width * 4, ae.data(), width * 8, width,
                                              height));
    for (int p = 0; p < width * height; ++p) {
      // Two pixels share four words: Y0, Cr, Y1, Cb. Pixel 3 uses the unit at word 4 and takes its
      // luma from word 6. Running p across row ends works because the width is even and the rows
      // have no padding.
      const std::uint16_t* unit = &src[(p / 2) * 4];
      const int y = unit[(p % 2) * 2];
      const auto ref = laneReference(c, y, unit[1], unit[3], false);
      const auto refAe = laneReference(c, y, unit[1], unit[3], true);
      int fr, fg, fb;
      c.ConvertToBGRA64(y, unit[1], unit[3], &fr, &fg, &fb);
      const int fl[3] = {fr, fg, fb};
      for (int ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(dst[p * 4 + ch], ref[ch]) << p << " " << ch;
        // The last argument 1 asks for byte-swapped words, so the swapped picture must be the
        // plain one with the two bytes of each word exchanged.
        EXPECT_EQ(swapped[p * 4 + ch], static_cast<std::uint16_t>(ref[ch] << 8 | ref[ch] >> 8));
        EXPECT_EQ(ae[p * 4 + ch], refAe[ch]);
        // Away from the clipping ends (where the lanes saturate early) the two paths agree
        // up to the fixed-point gains and the three dropped bits.
        if (ch > 0 && y <= 60160 && fl[ch - 1] > 200 && fl[ch - 1] < 65000) {
          EXPECT_NEAR(dst[p * 4 + ch], fl[ch - 1], 48);
        }
      }
    }
  }
  CImageConverterYU64ToRGB c;
  c.ComputeYUVToRGBCoefficients(0);
  std::uint16_t nearWhite[4] = {60160, 32768, 60160, 32768};
  std::uint16_t out[8];
  // White through the SIMD lanes: (30080 − 2048) × 19070 >> 16 = 8156, and 8156 << 3 = 65248. That
  // is 10 below the 65258 of the per-pixel path.
  c.ConvertToBGRA64(nearWhite, out, 2, 0);
  EXPECT_EQ(out[1], 65258 - 10);
  std::uint16_t odd[4] = {};
  EXPECT_FALSE(c.ConvertToBGRA64(odd, 8, out, 16, 1, 1, 0));  // odd width refused
}

TEST(YU64ToYUV, FloatYuvaAndVuya) {
  CImageConverterYU64ToYUV c;
  const std::uint16_t unit[4] = {4096, 40000, 65535, 20000};
  float out[8];
  // The output order is alpha, luma, Cb, Cr, although the source holds Cr before Cb. Only luma has
  // an offset removed (4096); chroma is just divided, so neutral chroma is not 0 here.
  c.ConvertToFloatYUVA(unit, out, 2);
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  EXPECT_FLOAT_EQ(out[1], 0.0f);
  EXPECT_FLOAT_EQ(out[2], 20000 / 65274.902f);
  EXPECT_FLOAT_EQ(out[3], 40000 / 65274.902f);
  EXPECT_FLOAT_EQ(out[5], (65535 - 4096) / 65266.59f);
  EXPECT_FLOAT_EQ(out[6], out[2]);

  CImageConverterYU64ToRGB rgb;
  // Black with neutral chroma must give zeros with and without the matrix change, because that
  // change only mixes in chroma differences. Black is 16 × 257 = 4112 on this path, where the one
  // above took 4096.
  for (bool flag : {false, true}) {
    rgb.bt709To601 = flag;
    float y, u, v;
    rgb.ConvertToVUYA_4444_32f(4112, 32768, 32768, &y, &u, &v);
    EXPECT_NEAR(y, 0.0f, 1e-4);
    EXPECT_NEAR(u, 0.0f, 1e-4);
    EXPECT_NEAR(v, 0.0f, 1e-4);
  }

  // 8-bit 4:2:2 to VUYA: reference per pixel, last source row first.
  const int width = 4, height = 3;
  std::vector<std::uint8_t> src = randomBytes(width * 2 * height, 5);
  std::vector<std::uint8_t> dst(width * 4 * height);
  ASSERT_TRUE(c.ConvertToVUYA_4444_8u(src.data(), width * 2, dst.data(), width * 4, width, height));
  for (int i = 0; i < height; ++i)
    for (int x = 0; x < width; ++x) {
      // Source bytes run Y0, U, Y1, V. Output row 0 comes from the last source row, so with three
      // rows i = 0 reads row 2.
      const std::uint8_t* s = &src[(height - 1 - i) * width * 2 + (x / 2) * 4];
      const int u = s[1] - 128, v = s[3] - 128, y = s[(x % 2) * 2];
      auto clip = [](int a) { return std::clamp(a, 0, 255); };
      const std::uint8_t* d = &dst[(i * width + x) * 4];
      // Output bytes are V, U, Y and alpha, with gains scaled by 8192. For grey, u and v are 0, so
      // both chroma bytes become 128 and luma comes back unchanged: ((y − 16) × 8192 >> 13) + 16 =
      // y.
      EXPECT_EQ(d[0], clip(((8056 * v - 590 * u) >> 13) + 128));
      EXPECT_EQ(d[1], clip(((8110 * u - 895 * v) >> 13) + 128));
      EXPECT_EQ(d[2], clip((((y - 16) * 8192 + 1568 * v + 815 * u) >> 13) + 16));
      EXPECT_EQ(d[3], 255);
    }
}

TEST(CbYCrY, PackingAndRoundTripThroughRGB48) {
  const int width = 6, height = 2;
  std::vector<std::uint16_t> yu64 = randomWords(width * 2 * height, 9);
  for (auto& w : yu64) w &= 0xFFC0;  // ten significant bits survive the packing
  // Ten bits for each of two samples per pixel make 2.5 bytes. For 6 × 2 pixels that is 30 bytes:
  // 6 bytes of low bits first, then 24 high bytes.
  std::vector<std::uint8_t> packed(width * height * 5 / 2, 0xEE);
  CImageConverterYU64ToYUV toAvid;
  // Both strides are 0, yet the round trip below expects both rows to be right, so 0 has to stand
  // for tightly packed rows.
  ASSERT_TRUE(toAvid.ConvertToAvid_CbYCrY_10bit_2_8(yu64.data(), 0, packed.data(), 0, width, height));
  // First pair: 8-bit plane Cb, Y0, Cr, Y1 high bytes; remainder byte from bits 7-6.
  const std::uint8_t* eight = packed.data() + width * height / 2;
  EXPECT_EQ(eight[0], yu64[3] >> 8);
  EXPECT_EQ(eight[1], yu64[0] >> 8);
  // One remainder byte holds the low two bits of four samples, in the order Cb, Y0, Cr, Y1 from
  // the top bits down.
  EXPECT_EQ(packed[0], ((yu64[3] >> 6) & 3) << 6 | ((yu64[0] >> 6) & 3) << 4 |
                           ((yu64[1] >> 6) & 3) << 2 | ((yu64[2] >> 6) & 3));

  // Both converters get the same flags, and the masked words lose nothing in the packing, so the
  // results must be equal with no tolerance.
  CImageConverterCbYCrY_10bit_2_8 back;
  back.ComputeCoefficients(2);
  CImageConverterYU64ToRGB ref;
  ref.ComputeYUVToRGBCoefficients(2);
  std::vector<std::uint16_t> rgb(width * 3 * height);
  ASSERT_TRUE(back.ConvertToRGB48(packed.data(), width * 2, rgb.data(), width * 6, width, height));
  for (int p = 0; p < width * height; ++p) {
    const std::uint16_t* unit = &yu64[(p / 2) * 4];
    int r, g, b;
    ref.ConvertToBGRA64(unit[(p % 2) * 2], unit[1], unit[3], &r, &g, &b);
    EXPECT_EQ(rgb[p * 3], r);
    EXPECT_EQ(rgb[p * 3 + 1], g);
    EXPECT_EQ(rgb[p * 3 + 2], b);
  }
}

TEST(RGB32, B64AAndDpx) {
  const std::uint8_t bgra[8] = {1, 2, 3, 4, 0x10, 255, 0, 0};
  std::uint8_t b64a[16];
  ASSERT_TRUE(CImageConverterRGB32().ConvertToB64A(bgra, 8, b64a, 16, 2, 1));
  // The four bytes come out in reverse order, alpha first, as big-endian words. The byte goes to
  // the low half without scaling: 4 becomes 0x0004.
  const std::uint8_t expected[8] = {0, 4, 0, 3, 0, 2, 0, 1};
  EXPECT_EQ(std::memcmp(b64a, expected, 8), 0);
  std::uint32_t dpx[2];
  CImageConverterBGRA toDpx;
  ASSERT_TRUE(toDpx.ConvertToDPX0(bgra, 8, dpx, 8, 2, 1));
  // This converter reads bytes 1, 2 and 3 as red, green and blue and leaves byte 0 out. Eight bits
  // become ten by a factor of 4, and bits 1-0 of the word stay 0.
  EXPECT_EQ(dpx[0], (2u * 4) << 22 | (3u * 4) << 12 | (4u * 4) << 2);
  EXPECT_EQ(dpx[1], 0xFF000000u);  // red 255 → 1020 in bits 31-22
  toDpx.bigEndian = true;
  ASSERT_TRUE(toDpx.ConvertToDPX0(bgra, 8, dpx, 8, 2, 1));
  EXPECT_EQ(dpx[1], 0x000000FFu);
  EXPECT_FALSE(toDpx.ConvertToDPX0(bgra, 4, dpx, 8, 2, 1));  // stride shorter than a row
}

TEST(NV12ToRGB, StrideAwayFromWidthPlacesChromaAfterStrideRows) {
  const int width = 4, height = 4, stride = 6;
  // The padding bytes stay 0 while picture bytes are random, so using the width in place of the
  // stride shows up. Chroma must be looked for at byte 6 × 4 = 24, not at 4 × 4 = 16.
  std::vector<std::uint8_t> nv12(stride * height * 3 / 2, 0);
  std::mt19937 rng(3);
  for (int r = 0; r < height; ++r)
    for (int x = 0; x < width; ++x) nv12[r * stride + x] = static_cast<std::uint8_t>(rng());
  for (int r = 0; r < height / 2; ++r)
    for (int x = 0; x < width; ++x)
      nv12[stride * height + r * stride + x] = static_cast<std::uint8_t>(rng());
  CImageConverterNV12ToRGB c;
  c.ComputeCoefficients(0);
  std::vector<std::uint32_t> out(width * height);
  ASSERT_TRUE(c.ConvertToDPX0(nv12.data(), stride, out.data(), width * 4, width, height));
  for (int r = 0; r < height; ++r)
    for (int x = 0; x < width; ++x) {
      const int Y = nv12[r * stride + x];
      // One Cb, Cr pair serves a 2 × 2 block: r / 2 picks the chroma row, and x & ~1 picks the Cb
      // byte, with Cr right after it.
      const int cb = nv12[stride * height + (r / 2) * stride + (x & ~1)] - 128;
      const int cr = nv12[stride * height + (r / 2) * stride + (x & ~1) + 1] - 128;
      const int l = (Y - 16) * 9535;
      // Products carry 13 fraction bits. The shift by 5 gives a 16-bit value, which is clipped and
      // then cut to ten bits. For Y = 235 with neutral chroma, 219 × 9535 >> 5 = 65255, and >> 6
      // gives 1019.
      auto ten = [](int v) { return static_cast<std::uint32_t>(std::clamp(v >> 5, 0, 65535)) >> 6; };
      const std::uint32_t word = ten(l + 13074 * cr) << 22 |
                                 ten(l - 6660 * cr - 3203 * cb) << 12 | ten(l + 16531 * cb) << 2;
      EXPECT_EQ(out[r * width + x], word) << r << "," << x;
    }
  // Height 3 is refused, as a chroma row covers two picture rows.
  EXPECT_FALSE(c.ConvertToDPX0(nv12.data(), stride, out.data(), width * 4, width, 3));
}

// Results of one picture from the 16-bit fixed-point path, the SSE2 path and the path used as the
// reference for the other two.
struct Nv12Paths {
  std::vector<std::uint8_t> fixed, sse2, exact;
};

// Runs the three NV12 paths with the same flags and tight rows. The trailing 0, 1, 2, 3 are the
// byte positions of red, green, blue and alpha. The checks are EXPECT and not ASSERT because
// GoogleTest's fatal assertions need a function that returns void.
Nv12Paths convertAll(const std::vector<std::uint8_t>& rgba, int width, int height, int flags) {
  Nv12Paths p;
  const std::size_t size = static_cast<std::size_t>(width) * height * 3 / 2;
  p.fixed.assign(size, 0);
  p.sse2.assign(size, 0);
  p.exact.assign(size, 0);
  CImageConverterRGBToNV12 f;
  f.precision = 16;
  f.ComputeCoefficients(flags);
  EXPECT_TRUE(f.Convert8bitRGBAToNV12(rgba.data(), width * 4, p.fixed.data(), width, width,
                                      height, 0, 1, 2, 3));
  EXPECT_TRUE(f.Convert8bitRGBAToNV12_SSE2(rgba.data(), width * 4, p.sse2.data(), width, width,
                                           height, 0, 1, 2, 3));
  CImageConverterRGBToNV12_Debug d;
  d.ComputeCoefficients(flags);
  EXPECT_TRUE(d.Convert8bitRGBAToNV12(rgba.data(), width * 4, p.exact.data(), width, width,
                                      height, 0, 1, 2, 3));
  return p;
}

TEST(RGBToNV12, ThreePathsAgreeAndKnownColours) {
  const int width = 36, height = 4;  // two SSE2 steps and a scalar tail
  for (int flags = 0; flags < 4; ++flags) {
    const std::vector<std::uint8_t> rgba = randomBytes(width * height * 4, 40 + flags);
    const Nv12Paths p = convertAll(rgba, width, height, flags);
    for (std::size_t i = 0; i < p.exact.size(); ++i) {
      EXPECT_NEAR(p.fixed[i], p.exact[i], 2) << flags << " @" << i;
      // Separate floors of the three SSE2 products can take chroma one step further.
      EXPECT_NEAR(p.sse2[i], p.exact[i], i < std::size_t{width * height} ? 2 : 3) << flags << " @" << i;
    }
  }
  // White: 254 from the fixed path, 255 from SSE2 (v + 1); row 1 white is 235/128/128.
  std::vector<std::uint8_t> white(32 * 2 * 4, 255);
  Nv12Paths w = convertAll(white, 32, 2, 0);
  EXPECT_EQ(w.fixed[0], 254);
  EXPECT_EQ(w.sse2[0], 255);
  w = convertAll(white, 32, 2, 1);
  EXPECT_EQ(w.exact[0], 235);
  // Chroma starts after 32 × 2 = 64 luma bytes, so bytes 64 and 65 are the first Cb and Cr.
  EXPECT_EQ(w.exact[64], 128);
  EXPECT_EQ(w.exact[65], 128);
  // In a 2 × 2 picture byte 4 is the only Cb. The blue gain is about 0.511, so full blue reaches
  // 0.511 × 255 + 128 = 258 and must be held at 255; wrapping would give 2.
  std::vector<std::uint8_t> blue(2 * 2 * 4, 0);
  for (int i = 0; i < 4; ++i) blue[i * 4 + 2] = 255;
  const Nv12Paths b = convertAll(blue, 2, 2, 0);
  EXPECT_EQ(b.exact[4], 255);
  EXPECT_EQ(b.fixed[4], 255);

  // Odd sizes are refused before anything is read or written.
  CImageConverterRGBToNV12 f;
  f.ComputeCoefficients(0);
  std::vector<std::uint8_t> out(16, 0x5A);
  EXPECT_FALSE(f.Convert8bitRGBAToNV12(white.data(), 12, out.data(), 3, 3, 2, 0, 1, 2, 3));
  EXPECT_FALSE(f.Convert8bitRGBAToNV12(white.data(), 8, out.data(), 2, 2, 3, 0, 1, 2, 3));
  // The sizes are even in this call; it is refused for the alpha position 4, which lies outside a
  // four-byte pixel.
  EXPECT_FALSE(f.Convert8bitRGBAToNV12(white.data(), 8, out.data(), 2, 2, 2, 0, 1, 2, 4));
  for (std::uint8_t v : out) EXPECT_EQ(v, 0x5A);
}

// ffmpeg's rawvideo NV12 of the same pixels (BT.601 video range, accurate rounding) is within
// two steps of the double path. Flat 8×8 blocks keep chroma siting out of the comparison.
TEST(RGBToNV12, MatchesFfmpegRawvideoWithinTwo) {
  if (std::system("ffmpeg -hide_banner -version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "ffmpeg not available";
  const int width = 64, height = 32;
  std::vector<std::uint8_t> rgba(width * height * 4);
  std::mt19937 rng(77);
  // Three components for each of the 8 × 4 blocks that tile the 64 × 32 picture.
  std::vector<std::uint8_t> colours(8 * 4 * 3);
  for (auto& c : colours) c = static_cast<std::uint8_t>(rng());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 4; ++c)
        rgba[(y * width + x) * 4 + c] = c == 3 ? 255 : colours[((y / 8) * 8 + x / 8) * 3 + c];
  const std::vector<std::uint8_t> peer = test::ffmpegRawvideo(
      rgba, "rgba", "nv12", width, height,
      "-sws_flags accurate_rnd+bitexact+full_chroma_int -color_range tv -colorspace bt470bg");
  // The helper returns an empty vector when the command fails, which counts as an error here since
  // ffmpeg has already been found to run.
  ASSERT_FALSE(peer.empty()) << "ffmpeg failed";
  const Nv12Paths ours = convertAll(rgba, width, height, 1);
  ASSERT_EQ(peer.size(), ours.exact.size());
  for (int i = 0; i < width * height; ++i) EXPECT_NEAR(ours.exact[i], peer[i], 2) << i;
  // Chroma inside each block, away from its edges.
  for (int by = 0; by < height / 8; ++by)
    for (int bx = 0; bx < width / 8; ++bx)
      for (int c = 0; c < 2; ++c) {
        // A block of 8 × 8 pixels has 4 × 4 chroma pairs, and pair (1, 1) is taken. A chroma row
        // is as long as a luma row. For by = 0, bx = 1, c = 0 the index is 2048 + 64 + 10 = 2122.
        const int i = width * height + (by * 4 + 1) * width + (bx * 4 + 1) * 2 + c;
        EXPECT_NEAR(ours.exact[i], peer[i], 2) << by << "," << bx << "," << c;
      }
}

}  // namespace
}  // namespace qb::display
