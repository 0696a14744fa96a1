/*
 * Checks the display library's image scalers on small buffers whose results are known or can be
 * worked out another way. The Lanczos scaler is measured against modelRGB32, a plain
 * double-precision run of the same filter taps, and a scaler held to one worker is compared with
 * one left at its default. The other scalers run mostly at equal source and destination size,
 * where the output must follow from a pixel converter or from a byte layout written out by hand.
 * Random pixels come from seeded generators, so a failure repeats with the same data. Refused
 * calls are covered as well.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <vector>

#include "libs/display/BilinearScaler.h"
#include "libs/display/ImageScalerConverter.h"

namespace qb::display {
namespace {

// The standard fixes the output of mt19937 for a given seed, so the bytes are the same on each run
// and platform; only the low byte of each 32-bit value is kept.
std::vector<std::uint8_t> randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

// ---- worker pool ----------------------------------------------------------------------

TEST(ScalerPool, PassesSeeOnlyTheirRowsAndWorkersAreCapped) {
  thread_pool pool;
  std::mutex m;
  // A multiset rather than a set, so that a row handed out twice shows up as a count of 2 instead
  // of vanishing.
  std::multiset<int> seen;
  // The base marks which pass a row belongs to: the first pass records 0 to 99, the later ones
  // start at 1000. The returned callback runs on several workers at once, hence the lock around
  // the insert.
  auto record = [&](int base) {
    return [&, base](int row) {
      std::lock_guard<std::mutex> lock(m);
      seen.insert(base + row);
    };
  };
  ThreadPoolRunPass(&pool, 40, 100, record(0));
  EXPECT_EQ(pool.workerCount, kMaxScalerWorkers);
  // A pass of zero rows must call nothing. If it did, or if a worker still ran the callback of the
  // first pass, the total of 150 or one of the counts below would be off.
  ThreadPoolRunPass(&pool, 40, 0, record(1000));
  ThreadPoolRunPass(&pool, 40, 50, record(1000));
  ASSERT_EQ(seen.size(), 150u);
  for (int r = 0; r < 100; ++r) EXPECT_EQ(seen.count(r), 1u);
  for (int r = 0; r < 50; ++r) EXPECT_EQ(seen.count(1000 + r), 1u);
  ThreadPoolDelete(&pool);
  EXPECT_EQ(pool.workerCount, 0);
  EXPECT_GE(DefaultScalerWorkerCount(), 1);
  EXPECT_LE(DefaultScalerWorkerCount(), kMaxScalerWorkers);
}

// ---- Lanczos RGB32 converter -------------------------------------------------------------

// Output of the two passes in double precision from the filter's own taps.
std::vector<std::uint8_t> modelRGB32(const std::vector<std::uint8_t>& src, int sw, int sh,
                                     int dw, int dh) {
  // Gives the taps for one output position. Equal sizes, or a count of 0 from _LanczosCoeff,
  // become a single tap of weight 256 on the pixel with the same index, which is a plain copy.
  auto taps = [](int in, int out, int i) {
    std::vector<lanczosmix> t(LanczosMaxTaps(3));
    const int n = in == out ? 0 : _LanczosCoeff(in, out, i, t.data(), false, false, 3);
    if (n == 0) return std::vector<lanczosmix>{{i, 256}};
    t.resize(n);
    return t;
  };
  std::vector<double> rows(std::size_t(sh) * dw * 3);
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < dw; ++x)
      for (int c = 0; c < 3; ++c) {
        double s = 0;
        for (auto t : taps(sw, dw, x)) s += t.weight * double(src[(y * sw + t.index) * 4 + c]);
        // The first pass keeps its scale of 256, so a source value of 255 becomes 65280. The clamp
        // matters because the negative lobes of the filter can push a sum below 0 or above 65535.
        rows[(std::size_t(y) * dw + x) * 3 + c] = std::clamp(s, 0.0, 65535.0);
      }
  std::vector<std::uint8_t> out(std::size_t(dw) * dh * 4);
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < dw; ++x) {
      for (int c = 0; c < 3; ++c) {
        double s = 0;
        for (auto t : taps(sh, dh, y)) s += t.weight * rows[(std::size_t(t.index) * dw + x) * 3 + c];
        // Both passes scale by 256, so the sum is divided by 256 * 256 = 65536. A copied value of
        // 200 goes 200 * 256 * 256 / 65536 = 200.
        out[(y * dw + x) * 4 + c] = static_cast<std::uint8_t>(std::clamp(std::floor(s / 65536.0), 0.0, 255.0));
      }
      out[(y * dw + x) * 4 + 3] = 255;
    }
  return out;
}

// An allocator that is always out of memory, used to reach the scaler's failure path.
struct FailingAlloc : IMemAlloc {
  void* Alloc(unsigned long) override { return nullptr; }
  void Free(void*) override {}
};

TEST(LanczosScaler, EqualSizesCopyWithOpaqueFourthByte) {
  CMemAlloc alloc;
  CImageScalerConverterRGB32ToQuickTime scaler(&alloc);
  const int w = 7, h = 5;
  std::vector<std::uint8_t> src = randomBytes(w * h * 4, 1);
  std::vector<std::uint8_t> dst(src.size());
  ASSERT_TRUE(scaler.ScaleToQuickTimeBGRA(src.data(), w, h, w * 4, dst.data(), w, h, w * 4));
  // Bytes 0 to 2 of each pixel are copied and byte 3 becomes 255, whatever the random source held
  // there.
  for (int i = 0; i < w * h * 4; ++i) EXPECT_EQ(dst[i], i % 4 == 3 ? 255 : src[i]) << i;
  const std::uint8_t pixel[4] = {10, 20, 30, 40};
  std::uint8_t argb[4];
  ASSERT_TRUE(scaler.ScaleToQuickTimeARGB(pixel, 1, 1, 4, argb, 1, 1, 4));
  // The ARGB form has the bytes in reverse order: 10, 20, 30 come out as 30, 20, 10 behind an
  // opaque 255, and the source's 40 is dropped.
  EXPECT_EQ(std::vector<int>(argb, argb + 4), (std::vector<int>{255, 30, 20, 10}));
}

TEST(LanczosScaler, MatchesDoubleModelAndIsTheSameOnOneWorkerAndAll) {
  CMemAlloc alloc;
  struct Size {
    int sw, sh, dw, dh;
  };
  // In turn: smaller both ways, larger both ways, equal heights, equal widths, and a single source
  // column that is widened while three rows shrink to one.
  const Size sizes[] = {{64, 36, 40, 24}, {30, 20, 75, 41}, {96, 10, 17, 10}, {9, 300, 9, 31}, {1, 3, 5, 1}};
  for (const Size& s : sizes) {
    std::vector<std::uint8_t> src = randomBytes(std::size_t(s.sw) * s.sh * 4, s.sw + s.dh);
    // A padded destination row shows that the row bytes are honoured.
    const int drb = s.dw * 4 + 8;
    std::vector<std::uint8_t> one(std::size_t(drb) * s.dh, 0xCC), all(one);
    // One worker against the default number: the bytes must be identical, so the result may not
    // depend on how rows are shared out.
    CImageScalerConverterRGB32ToQuickTime single(&alloc, 1), many(&alloc);
    ASSERT_TRUE(single.ScaleToQuickTimeBGRA(src.data(), s.sw, s.sh, s.sw * 4, one.data(), s.dw, s.dh, drb));
    ASSERT_TRUE(many.ScaleToQuickTimeBGRA(src.data(), s.sw, s.sh, s.sw * 4, all.data(), s.dw, s.dh, drb));
    EXPECT_EQ(one, all);
    const std::vector<std::uint8_t> model = modelRGB32(src, s.sw, s.sh, s.dw, s.dh);
    for (int y = 0; y < s.dh; ++y) {
      // The model keeps fractions between the passes and rounds only at the end, so a difference
      // of one level is accepted. The model's rows are packed, hence the two different row
      // strides.
      for (int x = 0; x < s.dw * 4; ++x)
        ASSERT_NEAR(one[y * drb + x], model[(y * s.dw) * 4 + x], 1) << s.sw << "x" << s.sh << " @" << y << "," << x;
      EXPECT_EQ(one[y * drb + s.dw * 4], 0xCC);  // padding untouched
    }
  }
}

TEST(LanczosScaler, EqualHeightsFilterOnlyAcross) {
  CMemAlloc alloc;
  CImageScalerConverterRGB32ToQuickTime scaler(&alloc, 2);
  const int sw = 12, h = 3, dw = 5;
  std::vector<std::uint8_t> src = randomBytes(sw * h * 4, 4);
  std::vector<std::uint8_t> whole(dw * h * 4), row(dw * 4);
  ASSERT_TRUE(scaler.ScaleToQuickTimeBGRA(src.data(), sw, h, sw * 4, whole.data(), dw, h, dw * 4));
  // Each source row is scaled again as an image of height 1, where no neighbouring row exists.
  // Equal results show that the three-row call did not mix rows.
  for (int y = 0; y < h; ++y) {
    ASSERT_TRUE(scaler.ScaleToQuickTimeBGRA(src.data() + y * sw * 4, sw, 1, sw * 4, row.data(), dw, 1, dw * 4));
    EXPECT_EQ(std::vector<std::uint8_t>(whole.begin() + y * dw * 4, whole.begin() + (y + 1) * dw * 4), row);
  }
}

TEST(LanczosScaler, RefusesBadSizesAndFailedScratchLeavesDestination) {
  FailingAlloc failing;
  CMemAlloc alloc;
  std::vector<std::uint8_t> src(16 * 16 * 4, 9), dst(8 * 8 * 4, 0x77);
  CImageScalerConverterRGB32ToQuickTime noMemory(&failing);
  EXPECT_FALSE(noMemory.ScaleToQuickTimeBGRA(src.data(), 16, 16, 64, dst.data(), 8, 8, 32));
  CImageScalerConverterRGB32ToQuickTime scaler(&alloc);
  EXPECT_FALSE(scaler.ScaleToQuickTimeBGRA(src.data(), 16, 16, 64, dst.data(), 0, 8, 32));
  EXPECT_FALSE(scaler.ScaleToQuickTimeBGRA(src.data(), 16, 16, 64, dst.data(), 8, 0, 32));
  // A row of 16 pixels needs 64 bytes, so row bytes of 60 are refused.
  EXPECT_FALSE(scaler.ScaleToQuickTimeBGRA(src.data(), 16, 16, 60, dst.data(), 8, 8, 32));
  EXPECT_FALSE(scaler.ScaleToQuickTimeBGRA(nullptr, 16, 16, 64, dst.data(), 8, 8, 32));
  // Covers the five refused calls above together: none of them, the failed allocation included,
  // may have written to the destination.
  for (std::uint8_t v : dst) ASSERT_EQ(v, 0x77);
  // A 7680-wide reduction needs row tables far beyond a fixed 128,000 bytes.
  std::vector<std::uint8_t> wide(7680 * 2 * 4, 200), narrow(1920 * 1 * 4);
  ASSERT_TRUE(scaler.ScaleToQuickTimeBGRA(wide.data(), 7680, 2, 7680 * 4, narrow.data(), 1920, 1, 1920 * 4));
  // Scaling a constant image must give the same constant, which holds only if the weights for each
  // output pixel add up to unity.
  for (int x = 0; x < 1920; ++x) ASSERT_EQ(narrow[x * 4], 200) << x;
}

// ---- YU64 converters ---------------------------------------------------------------------

std::vector<std::uint16_t> flatChromaYU64(int w, int h, unsigned seed) {
  // Each group of four words is two pixels: luma, chroma, luma, chroma. Luma varies from 4096 to
  // 60095 while both chroma words stay constant, so the expected result does not depend on how
  // chroma is shared between neighbouring pixels. The width must be even, or a group would run
  // across the end of a row.
  std::mt19937 rng(seed);
  std::vector<std::uint16_t> v(std::size_t(w) * 2 * h);
  for (std::size_t i = 0; i < v.size(); i += 4) {
    v[i] = static_cast<std::uint16_t>(4096 + rng() % 56000);
    v[i + 1] = 40000;
    v[i + 2] = static_cast<std::uint16_t>(4096 + rng() % 56000);
    v[i + 3] = 25000;
  }
  return v;
}

TEST(YU64Scaler, EqualSizeOutputsMatchTheConverters) {
  CMemAlloc alloc;
  const int w = 6, h = 4;
  std::vector<std::uint16_t> src = flatChromaYU64(w, h, 3);
  CImageScalerConverterYU64ToRGB rgb(&alloc);
  std::vector<std::uint16_t> argb(w * h * 4);
  ASSERT_TRUE(rgb.ScaleToBGRA64(src.data(), w, h, w * 4, argb.data(), w, h, w * 8, 0));
  for (int p = 0; p < w * h; ++p) {
    int r, g, b;
    // Finds the luma word of pixel p in the packed source: p = 3 is the second pixel of the second
    // pair, so 1 * 4 + 1 * 2 = 6. This works across rows because the rows have no padding and the
    // width is even.
    rgb.converter.ConvertToBGRA64(src[(p / 2) * 4 + (p % 2) * 2], 40000, 25000, &r, &g, &b);
    // The words are stored as alpha, red, green, blue, with alpha at full scale.
    EXPECT_EQ(argb[p * 4], 65535);
    EXPECT_EQ(argb[p * 4 + 1], r);
    EXPECT_EQ(argb[p * 4 + 2], g);
    EXPECT_EQ(argb[p * 4 + 3], b);
  }
  std::vector<float> vuya(w * h * 4);
  ASSERT_TRUE(rgb.ScaleToVUYA_4444_32f(src.data(), w, h, w * 4, vuya.data(), w, h, w * 16));
  float y, cb, cr;
  // The two chroma values are passed in the opposite order to the ConvertToBGRA64 call above.
  rgb.converter.ConvertToVUYA_4444_32f(src[0], 25000, 40000, &y, &cb, &cr);
  const float* last = &vuya[(h - 1) * w * 4];  // source row 0 lands at the bottom
  EXPECT_FLOAT_EQ(last[0], cr);
  EXPECT_FLOAT_EQ(last[1], cb);
  EXPECT_FLOAT_EQ(last[2], y);
  EXPECT_FLOAT_EQ(last[3], 1.0f);

  CImageScalerConverterYU64ToYUV yuv(&alloc);
  std::vector<std::uint16_t> back(src.size());
  ASSERT_TRUE(yuv.ScaleToYU64(src.data(), w, h, w * 4, back.data(), w, h, w * 4));
  EXPECT_EQ(back, src);
}

TEST(YU64Scaler, NV12WritesEveryRowClampsAndLetterboxes) {
  CMemAlloc alloc;
  CImageScalerConverterYU64ToYUV scaler(&alloc);
  const int sw = 20, sh = 12, dw = 10, dh = 8;
  std::mt19937 rng(8);
  std::vector<std::uint16_t> src(sw * 2 * sh);
  for (auto& v : src) v = static_cast<std::uint16_t>(rng());
  // 80 luma bytes are followed by 40 bytes of interleaved chroma. The buffer starts at 0, below
  // the lower limit of 16, so a byte the scaler failed to write is caught by the range checks. The
  // source uses the full 16-bit range to force clamping.
  std::vector<std::uint8_t> nv12(dw * dh * 3 / 2, 0);
  ASSERT_TRUE(scaler.ScaleToNV12(src.data(), sw, sh, sw * 4, nv12.data(), dw, dh, dw, 0, 0));
  for (int i = 0; i < dw * dh; ++i) {
    EXPECT_GE(nv12[i], 16);
    EXPECT_LE(nv12[i], 235);
  }
  for (int i = dw * dh; i < dw * dh * 3 / 2; ++i) {
    EXPECT_GE(nv12[i], 16);
    EXPECT_LE(nv12[i], 240);
  }
  // The fill value 7 is neither 0 nor 0x80, so the bars pass only if they were really written.
  std::fill(nv12.begin(), nv12.end(), 7);
  ASSERT_TRUE(scaler.ScaleToNV12(src.data(), sw, sh, sw * 4, nv12.data(), dw, dh, dw, 2, 0));
  // With bars of 2 rows, luma rows 0, 1, 6 and 7 are bars and rows 2 to 5 hold the picture. Chroma
  // has half as many rows, so its rows 0 and 3 belong to the bars.
  for (int x = 0; x < dw; ++x) {
    EXPECT_EQ(nv12[x], 0);                        // top letterbox luma
    EXPECT_EQ(nv12[(dh - 1) * dw + x], 0);        // bottom letterbox luma
    EXPECT_EQ(nv12[dw * dh + x], 0x80);           // chroma of the top rows
    EXPECT_EQ(nv12[dw * dh + 3 * dw + x], 0x80);  // chroma of the bottom rows
    EXPECT_GE(nv12[2 * dw + x], 16);
  }
  // Refused in turn: two bars of 5 rows in a picture of 8, a negative bar, and an odd destination
  // height.
  EXPECT_FALSE(scaler.ScaleToNV12(src.data(), sw, sh, sw * 4, nv12.data(), dw, dh, dw, 5, 0));
  EXPECT_FALSE(scaler.ScaleToNV12(src.data(), sw, sh, sw * 4, nv12.data(), dw, dh, dw, -1, 0));
  EXPECT_FALSE(scaler.ScaleToNV12(src.data(), sw, sh, sw * 4, nv12.data(), dw, 7, dw, 0, 0));
}

TEST(YU64Scaler, CbYCrY10BitMatchesTheConverterAtEqualSize) {
  CMemAlloc alloc;
  CImageScalerConverterYU64ToYUV scaler(&alloc);
  const int w = 4, h = 2;
  std::vector<std::uint16_t> src = flatChromaYU64(w, h, 5);
  // 10-bit 4:2:2 takes 20 bits a pixel, that is 5/2 bytes, so 8 pixels fill 20 bytes.
  std::vector<std::uint8_t> ours(w * h * 5 / 2), reference(ours.size());
  ASSERT_TRUE(scaler.ScaleToCbYCrY_10bit_2_8(src.data(), w, h, w * 4, ours.data(), w, h, 0, 0, 0));
  ASSERT_TRUE(CImageConverterYU64ToYUV().ConvertToAvid_CbYCrY_10bit_2_8(src.data(), 0, reference.data(), 0, w, h));
  EXPECT_EQ(ours, reference);
}

// ---- the other sources ---------------------------------------------------------------------

TEST(OtherScalers, EqualSizeLayouts) {
  CMemAlloc alloc;
  // 8-bit 4:2:2: chroma A, Y0, chroma B, Y1.
  const std::uint8_t yuv[8] = {10, 20, 30, 40, 50, 60, 70, 80};
  std::uint8_t out[8];
  CImageScalerConverterYUV s422(&alloc);
  // The first group 10, 20, 30, 40 becomes 20, 30, 40, 10: chroma A moves from the front to the
  // end. The CbYCrY form below instead exchanges the two chroma bytes and leaves luma in place.
  ASSERT_TRUE(s422.ScaleToYUV_422_8u(yuv, 4, 1, 8, out, 4, 1, 8));
  EXPECT_EQ(std::vector<int>(out, out + 8), (std::vector<int>{20, 30, 40, 10, 60, 70, 80, 50}));
  ASSERT_TRUE(s422.ScaleToCbYCrY_422_8u(yuv, 4, 1, 8, out, 4, 1, 8, 0, 0));
  EXPECT_EQ(std::vector<int>(out, out + 8), (std::vector<int>{30, 20, 10, 40, 70, 60, 50, 80}));
  // Four rows of 8 bytes with a bar of 1 row: rows 0 and 3 must hold chroma 0x80 and luma 0. Bars
  // of 3 rows would need 6 of the 4 rows and are refused.
  std::vector<std::uint8_t> tall(4 * 2 * 4);
  ASSERT_TRUE(s422.ScaleToCbYCrY_422_8u(yuv, 4, 1, 8, tall.data(), 4, 4, 8, 1, 0));
  EXPECT_EQ(tall[0], 0x80);
  EXPECT_EQ(tall[1], 0x00);
  EXPECT_EQ(tall[3 * 8 + 2], 0x80);
  EXPECT_FALSE(s422.ScaleToCbYCrY_422_8u(yuv, 4, 1, 8, tall.data(), 4, 4, 8, 3, 0));

  const std::uint16_t b64a[4] = {0x1234, 0xABCD, 0x00FF, 0xFF00};
  CImageScalerConverterB64A sb(&alloc);
  std::uint8_t bgra[4];
  // Takes the high byte of each word in reverse order, so 0xFF00 gives the leading 0xFF and 0x1234
  // the final 0x12. ScaleToB64A keeps the word order but writes the high byte of each word first.
  ASSERT_TRUE(sb.ScaleToBGRA(b64a, 1, 1, 8, bgra, 1, 1, 4));
  EXPECT_EQ(std::vector<int>(bgra, bgra + 4), (std::vector<int>{0xFF, 0x00, 0xAB, 0x12}));
  std::uint8_t be[8];
  ASSERT_TRUE(sb.ScaleToB64A(b64a, 1, 1, 8, be, 1, 1, 8, 0));
  EXPECT_EQ(std::vector<int>(be, be + 8), (std::vector<int>{0x12, 0x34, 0xAB, 0xCD, 0x00, 0xFF, 0xFF, 0x00}));

  std::mt19937 rng(2);
  std::vector<std::uint16_t> rg48(5 * 3 * 3);
  for (auto& v : rg48) v = static_cast<std::uint16_t>(rng());
  std::vector<std::uint16_t> rgOut(rg48.size());
  CImageScalerConverterRG48 sr(&alloc);
  // A row is 5 pixels of three 16-bit words, 30 bytes. The last argument is 2 here; the same call
  // with 0 is refused.
  ASSERT_TRUE(sr.ScaleToRG48(rg48.data(), 5, 3, 30, rgOut.data(), 5, 3, 30, 0, 2));
  EXPECT_EQ(rgOut, rg48);
  EXPECT_FALSE(sr.ScaleToRG48(rg48.data(), 5, 3, 30, rgOut.data(), 5, 3, 30, 0, 0));
}

TEST(OtherScalers, NV12ToRGBAtEqualSizeFollowsTheMatrix) {
  CMemAlloc alloc;
  const int w = 4, h = 2;
  std::vector<std::uint8_t> nv12 = {16, 235, 100, 50, 80, 90, 100, 110,
                                    128, 128, 128, 128};
  std::vector<std::uint8_t> argb(w * h * 4);
  CImageScalerConverterNV12ToRGB scaler(&alloc);
  ASSERT_TRUE(scaler.ScaleToBGRA(nv12.data(), w, h, w, argb.data(), w, h, w * 4, 0));
  for (int p = 0; p < w * h; ++p) {
    // Neutral chroma: R = G = B = 1.164 (Y - 16), from 8-fraction-bit values.
    const double v = std::clamp(std::floor(9535.0 * (nv12[p] - 16) * 256 / (1 << 21)), 0.0, 255.0);
    EXPECT_EQ(argb[p * 4], 255);
    for (int c = 1; c < 4; ++c) EXPECT_EQ(argb[p * 4 + c], v) << p;
  }
  std::vector<std::uint32_t> dpx(w * h);
  ASSERT_TRUE(scaler.ScaleToDPX0(nv12.data(), w, h, w, dpx.data(), w, h, w * 4, 0));
  EXPECT_EQ(dpx[0], 0u);  // black
  // NV12 has one chroma row for two luma rows, and a source of odd height 3 is refused.
  EXPECT_FALSE(scaler.ScaleToBGRA(nv12.data(), w, 3, w, argb.data(), w, h, w * 4, 0));
}

// ---- bilinear ------------------------------------------------------------------------------

TEST(Bilinear, EqualSizesCopyAndHalvingPicksOddSourcePixels) {
  CBilinearScalerRGB32 scaler(nullptr);
  const int w = 8, h = 6;
  std::vector<std::uint8_t> src = randomBytes(w * h * 4, 12);
  std::vector<std::uint8_t> dst(src.size());
  ASSERT_TRUE(scaler.ScaleToBGRA(src.data(), w, h, w * 4, dst.data(), w, h, w * 4, 0, 0));
  EXPECT_EQ(dst, src);
  std::vector<std::uint8_t> half(w / 2 * h / 2 * 4);
  // Output pixel (0, 0) takes source pixel (1, 1), and (1, 0) takes (3, 1). The final argument 1
  // also reverses the four bytes of each pixel, hence the 3 - c below.
  ASSERT_TRUE(scaler.ScaleToBGRA(src.data(), w, h, w * 4, half.data(), w / 2, h / 2, w * 2, 0, 1));
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w / 2; ++x)
      for (int c = 0; c < 4; ++c)
        // The last column's pair is clamped to the last two source pixels with fraction 0.
        EXPECT_EQ(half[(y * w / 2 + x) * 4 + c],
                  src[((2 * y + 1) * w + std::min(2 * x + 1, w - 2)) * 4 + 3 - c]);
  // Flip: the first computed row lands at the bottom.
  std::vector<std::uint8_t> flipped(half.size());
  // Only the flip argument differs from the call before, so output row 0 must equal row 2 of the
  // unflipped result, byte for byte.
  ASSERT_TRUE(scaler.ScaleToBGRA(src.data(), w, h, w * 4, flipped.data(), w / 2, h / 2, w * 2, 1, 1));
  for (int y = 0; y < h / 2; ++y)
    EXPECT_EQ(std::memcmp(&flipped[y * w * 2], &half[(h / 2 - 1 - y) * w * 2], w * 2), 0);
}

TEST(Bilinear, BlendsAndGuardsEdges) {
  CBilinearScalerRGB32 scaler(nullptr);
  // Two pixels to three: the middle one blends both.
  const std::uint8_t two[8] = {0, 0, 0, 0, 128, 128, 128, 128};
  std::uint8_t three[12];
  ASSERT_TRUE(scaler.ScaleToBGRA(two, 2, 1, 8, three, 3, 1, 12, 0, 0));
  EXPECT_GT(three[4], 0);
  EXPECT_LT(three[4], 128);
  // One column, one row, height-1 output: nothing read outside the source.
  const std::uint8_t one[4] = {9, 8, 7, 6};
  std::uint8_t wide[5 * 4];
  ASSERT_TRUE(scaler.ScaleToBGRA(one, 1, 1, 4, wide, 5, 1, 20, 0, 0));
  for (int x = 0; x < 5; ++x) EXPECT_EQ(wide[x * 4], 9);
  EXPECT_FALSE(scaler.ScaleToBGRA(one, 1, 1, 4, wide, 0, 1, 20, 0, 0));
  EXPECT_FALSE(scaler.ScaleToBGRA(one, 1, 1, 4, wide, 5, 0, 20, 0, 0));
}

}  // namespace
}  // namespace qb::display
