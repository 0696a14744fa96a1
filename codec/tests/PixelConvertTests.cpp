// The colour conversions between the coded planes and 8-bit BGRA: the AVX2 form against the
// scalar one byte for byte over every row tail, depth and chroma layout, and the BGRA rows
// against the 16-bit RGB formats, which take the general conversion.

#include "codec/PixelConvertKernels.h"
#include "codec/PixelFormats.h"
#include "codec/SampleFormat.h"
#include "codec/Wavelet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace qbhd::test {
namespace {

// Short rows, every tail of a block of eight (and of a pair), and full-HD widths.
constexpr int kWidths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 23, 31,
                           32, 33, 1919, 1920, 1921, 1927};
constexpr int kDepths[] = {8, 10, 12, 16};
constexpr uint32_t kGuard = 0xEEEEEEEE;

bool haveAvx2() { return __builtin_cpu_supports("avx2"); }

// Plane values at `depth` bits, a quarter of them outside the range (the decoder's planes hold
// whatever the inverse transform made), so that every clamp is reached.
std::vector<int32_t> planeValues(size_t n, int depth, std::mt19937& rng) {
  const int32_t top = (1 << depth) - 1;
  std::uniform_int_distribution<int32_t> inside(0, top), outside(-top, 2 * top),
      far(-(1 << 20), 1 << 20);
  std::vector<int32_t> v(n + 8, int32_t(kGuard));  // guard values past the row
  for (size_t i = 0; i < n; ++i) {
    const uint32_t pick = rng() % 16;
    v[i] = pick < 12 ? inside(rng) : pick < 15 ? outside(rng) : far(rng);
  }
  return v;
}

std::string where(int n, int depth, bool half) {
  return "width " + std::to_string(n) + " depth " + std::to_string(depth) +
         (half ? " 4:2:2" : " 4:4:4");
}

TEST(PixelConvert, VectorPlanesToRgbMatchScalar) {
  if (!haveAvx2()) GTEST_SKIP() << "no AVX2";
  std::mt19937 rng(7);
  for (const int n : kWidths)
    for (const int depth : kDepths)
      for (const bool half : {false, true}) {
        SCOPED_TRACE(where(n, depth, half));
        const size_t chroma = half ? size_t(n + 1) / 2 : size_t(n);
        const auto y = planeValues(size_t(n), depth, rng);
        const auto cb = planeValues(chroma, depth, rng);
        const auto cr = planeValues(chroma, depth, rng);
        // The guard bytes past the row show a write beyond it.
        std::vector<uint8_t> want(size_t(n) * 4 + 32, 0xEE), got(want);
        yuvToBgraScalar(y.data(), cb.data(), cr.data(), n, half, depth, want.data());
        kAvx2Convert.yuvToBgra(y.data(), cb.data(), cr.data(), n, half, depth, got.data());
        ASSERT_EQ(got, want);

        std::vector<int32_t> want16[3], got16[3];
        for (int c = 0; c < 3; ++c) {
          want16[c].assign(size_t(n) + 8, int32_t(kGuard));
          got16[c] = want16[c];
        }
        yuvToRgb16Scalar(y.data(), cb.data(), cr.data(), n, half, depth, want16[0].data(),
                         want16[1].data(), want16[2].data());
        kAvx2Convert.yuvToRgb16(y.data(), cb.data(), cr.data(), n, half, depth, got16[0].data(),
                                got16[1].data(), got16[2].data());
        for (int c = 0; c < 3; ++c) ASSERT_EQ(got16[c], want16[c]) << "channel " << c;

        if (half) continue;
        // The same planes as colour-transformed RGB, with and without an alpha plane.
        const auto alpha = planeValues(size_t(n), depth, rng);
        for (const int32_t* a : {static_cast<const int32_t*>(nullptr), alpha.data()}) {
          std::fill(want.begin(), want.end(), 0xEE);
          got = want;
          rgbToBgraScalar(y.data(), cb.data(), cr.data(), a, n, depth, want.data());
          kAvx2Convert.rgbToBgra(y.data(), cb.data(), cr.data(), a, n, depth, got.data());
          ASSERT_EQ(got, want) << (a ? "RGBA" : "RGB");
          std::vector<int32_t> wantRgba[4], gotRgba[4];
          for (int c = 0; c < 4; ++c) {
            wantRgba[c].assign(size_t(n) + 8, int32_t(kGuard));
            gotRgba[c] = wantRgba[c];
          }
          rgbToRgb16Scalar(y.data(), cb.data(), cr.data(), a, n, depth, wantRgba[0].data(),
                           wantRgba[1].data(), wantRgba[2].data(), wantRgba[3].data());
          kAvx2Convert.rgbToRgb16(y.data(), cb.data(), cr.data(), a, n, depth, gotRgba[0].data(),
                                  gotRgba[1].data(), gotRgba[2].data(), gotRgba[3].data());
          for (int c = 0; c < 4; ++c) ASSERT_EQ(gotRgba[c], wantRgba[c]) << "16-bit channel " << c;
        }
      }
}

TEST(PixelConvert, VectorBgraToPlanesMatchesScalar) {
  if (!haveAvx2()) GTEST_SKIP() << "no AVX2";
  std::mt19937 rng(11);
  for (const int n : kWidths)
    for (const int depth : kDepths)
      for (const bool half : {false, true}) {
        SCOPED_TRACE(where(n, depth, half));
        std::vector<uint8_t> px(size_t(n) * 4);
        for (auto& b : px) b = uint8_t(rng());
        // Pure black, white and primaries put the float results at the ends of the range.
        const uint8_t extremes[][3] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0},
                                       {0, 0, 255}, {255, 255, 0}, {0, 255, 255}};
        for (size_t i = 0; i < size_t(n) && i < 2 * std::size(extremes); i += 2)
          std::copy_n(extremes[i / 2], 3, &px[4 * i]);
        const size_t chroma = half ? size_t(n + 1) / 2 : size_t(n);
        std::vector<int32_t> want[3] = {std::vector<int32_t>(size_t(n) + 8, int32_t(kGuard)),
                                        std::vector<int32_t>(chroma + 8, int32_t(kGuard)),
                                        std::vector<int32_t>(chroma + 8, int32_t(kGuard))};
        std::vector<int32_t> got[3] = {want[0], want[1], want[2]};
        bgraToYuvScalar(px.data(), n, half, depth, want[0].data(), want[1].data(), want[2].data());
        kAvx2Convert.bgraToYuv(px.data(), n, half, depth, got[0].data(), got[1].data(),
                               got[2].data());
        for (int c = 0; c < 3; ++c) ASSERT_EQ(got[c], want[c]) << "plane " << c;
      }
}

// Restores the default form however a test ends.
struct ForcedSimd {
  Simd active;
  explicit ForcedSimd(Simd s) : active(forceSimd(s)) {}
  ~ForcedSimd() { forceSimd(Simd::Best); }
};

// BGRA is RG64 with each value's top byte kept, in B, G, R, A order, from every encoded format
// but the mosaic; and a BGRA row encodes to Y'CbCr as the RG48 row of its values widened by bit
// replication.
TEST(PixelConvert, BgraRowsAgreeWithSixteenBitRgb) {
  std::mt19937 rng(3);
  for (const Simd form : {Simd::Scalar, Simd::Avx2}) {
    const ForcedSimd forced(form);
    for (const int n : {1, 9, 33, 1921})
      for (const int encoded : {kYCbCr422, kYCbCr444, kRGB444, kRGBA4444})
        for (const int depth : {8, 10}) {
          const bool half = encoded == kYCbCr422;
          SCOPED_TRACE(where(n, depth, half) + " format " + std::to_string(encoded) +
                       (forced.active == Simd::Avx2 ? " AVX2" : " scalar"));
          const size_t chroma = half ? size_t(n + 1) / 2 : size_t(n);
          auto y = planeValues(size_t(n), depth, rng), cb = planeValues(chroma, depth, rng),
               cr = planeValues(chroma, depth, rng), alpha = planeValues(size_t(n), depth, rng);
          PlaneRows planes;
          planes.data[0] = y.data();
          planes.data[1] = cb.data();
          planes.data[2] = cr.data();
          if (encoded == kRGBA4444) planes.data[3] = alpha.data();
          RowScratch scratch;
          std::vector<uint8_t> bgra(size_t(n) * 4), rg64(size_t(n) * 8);
          exportRows(fourcc("BGRA"), planes, encoded, depth, n, 1, bgra.data(), 0, scratch, false);
          exportRows(fourcc("RG64"), planes, encoded, depth, n, 1, rg64.data(), 0, scratch, false);
          for (int x = 0; x < n; ++x) {
            const uint8_t* w = &rg64[8 * size_t(x)];  // little-endian R, G, B, A
            const uint8_t top[4] = {w[5], w[3], w[1], w[7]};
            ASSERT_EQ(0, std::memcmp(&bgra[4 * size_t(x)], top, 4)) << "pixel " << x;
          }

          if (encoded != kYCbCr422 && encoded != kYCbCr444) continue;
          std::vector<uint8_t> rg48(size_t(n) * 6);
          for (int x = 0; x < n; ++x)
            for (int c = 0; c < 3; ++c) {  // R, G, B from B, G, R
              const uint8_t v = bgra[4 * size_t(x) + size_t(2 - c)];
              rg48[6 * size_t(x) + 2 * size_t(c)] = v;
              rg48[6 * size_t(x) + 2 * size_t(c) + 1] = v;
            }
          std::vector<int32_t> fromBgra[3] = {std::vector<int32_t>(size_t(n)),
                                              std::vector<int32_t>(chroma),
                                              std::vector<int32_t>(chroma)};
          std::vector<int32_t> fromRg48[3] = {fromBgra[0], fromBgra[1], fromBgra[2]};
          auto import = [&](uint32_t format, const uint8_t* src, std::vector<int32_t>* out) {
            PlaneRows p;
            for (int c = 0; c < 3; ++c) p.data[c] = out[c].data();
            importRows(format, src, 0, n, 1, encoded, depth, p, scratch);
          };
          import(fourcc("BGRA"), bgra.data(), fromBgra);
          import(fourcc("RG48"), rg48.data(), fromRg48);
          for (int c = 0; c < 3; ++c) ASSERT_EQ(fromBgra[c], fromRg48[c]) << "plane " << c;
        }
  }
}

// v210 rows straight from 10-bit 4:2:2 planes (whole groups go into the packing unclamped, the
// packing clamps) in every form, against the packing written out here: samples held to 0..1023,
// a last partial group repeating the last pair.
TEST(PixelConvert, V210RowsClampAlikeInEveryForm) {
  std::mt19937 rng(10);
  for (const int n : kWidths) {
    const size_t pairs = (size_t(n) + 1) / 2, groups = (size_t(n) + 5) / 6;
    auto y = planeValues(size_t(n), 10, rng), cb = planeValues(pairs, 10, rng),
         cr = planeValues(pairs, 10, rng);
    // The extremes a damaged frame's inverse can reach, at both ends of the row.
    y[0] = -(1 << 22);
    y[size_t(n) - 1] = 1 << 22;
    cb[0] = 1024;
    cr[pairs - 1] = -1;
    auto at = [](const std::vector<int32_t>& v, size_t i) {
      return uint32_t(std::clamp(v[i], 0, 1023));
    };
    std::vector<uint8_t> expected(16 * groups);
    for (size_t g = 0; g < groups; ++g) {
      uint32_t s[12];
      for (size_t j = 0; j < 3; ++j) {
        const size_t pair = std::min(3 * g + j, pairs - 1);
        const size_t second = std::min(2 * pair + 1, size_t(n) - 1);
        s[4 * j] = at(cb, pair);
        s[4 * j + 1] = at(y, 2 * pair);
        s[4 * j + 2] = at(cr, pair);
        s[4 * j + 3] = at(y, second);
      }
      for (size_t w = 0; w < 4; ++w) {
        const uint32_t word = s[3 * w] | s[3 * w + 1] << 10 | s[3 * w + 2] << 20;
        std::memcpy(&expected[16 * g + 4 * w], &word, 4);
      }
    }
    PlaneRows planes;
    planes.data[0] = y.data();
    planes.data[1] = cb.data();
    planes.data[2] = cr.data();
    for (const Simd form : {Simd::Scalar, Simd::Sse41, Simd::Avx2}) {
      const Simd active = forceSimd(form);
      RowScratch scratch;
      std::vector<uint8_t> out(expected.size() + 16, 0xEE);
      exportRows(fourcc("v210"), planes, kYCbCr422, 10, n, 1, out.data(), 0, scratch, false);
      forceSimd(Simd::Best);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()))
          << "width " << n << " form " << int(active);
      EXPECT_TRUE(std::all_of(out.begin() + ptrdiff_t(expected.size()), out.end(),
                              [](uint8_t b) { return b == 0xEE; }))
          << "wrote past the row, width " << n;
    }
  }
}

}  // namespace
}  // namespace qbhd::test
