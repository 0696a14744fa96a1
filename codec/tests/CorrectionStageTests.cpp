// The correction pass on pictures made here: its vector form against its scalar form, and the
// vignette's falloff.

#include "codec/Corrections.h"
#include "codec/Wavelet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>

namespace qbhd {
namespace {

std::vector<uint16_t> randomPicture(int w, int h, uint32_t seed) {
  std::vector<uint16_t> p(size_t(w) * size_t(h) * 4);
  std::mt19937 rng(seed);
  for (auto& v : p) v = uint16_t(rng());
  return p;
}

TEST(CorrectionStage, ColourVectorFormMatchesTheScalarForm) {
  if (activeSimd() != Simd::Avx2) GTEST_SKIP() << "no AVX2 here";
  // Every colour step, including values that leave 0..1 between steps, and a look; an odd
  // width so that rows end in the scalar form.
  auto look = std::make_shared<LookTable>();
  look->n = 9;
  for (int b = 0; b < 9; ++b)
    for (int g = 0; g < 9; ++g)
      for (int r = 0; r < 9; ++r)
        look->rgb.insert(look->rgb.end(), {float(std::pow(g / 8.0, 0.8)), float(0.2 + 0.7 * b / 8.0),
                                           float(0.9 * r / 8.0 * (1 - 0.3 * g / 8.0))});
  Corrections c;
  c.curves = true;
  c.encode = Curve::fromCode(0x15A01);
  c.decode = Curve::fromCode(0x2160A);
  c.whiteBalance = true;
  c.wb[0] = 1.3, c.wb[2] = 0.7;
  c.matrix = true;
  const double m[12] = {1.2, -0.1, -0.1, 0.02, 0.05, 0.9, 0.05, 0, -0.2, 0.1, 1.3, -0.01};
  std::copy(m, m + 12, c.colm);
  c.gains = true;
  c.gain[1] = 1.4, c.lift[2] = 0.05, c.gamma[0] = 1.2;
  c.tone = true;
  c.saturation = 1.6, c.contrast = 1.2;
  c.look = look;
  constexpr int W = 67, H = 5;
  const std::vector<uint16_t> in = randomPicture(W, H, 7);
  std::vector<uint16_t> vec = in, scalar = in;
  CorrectionScratch s1, s2;
  applyCorrections(c, vec.data(), W * 8, W, H, 1, s1);
  forceSimd(Simd::Scalar);
  applyCorrections(c, scalar.data(), W * 8, W, H, 1, s2);
  forceSimd(Simd::Best);
  int worst = 0;
  for (size_t i = 0; i < in.size(); ++i) worst = std::max(worst, std::abs(int(vec[i]) - int(scalar[i])));
  EXPECT_LE(worst, 2) << "in 16-bit steps";
  EXPECT_NE(vec, in);
  for (size_t i = 3; i < in.size(); i += 4) ASSERT_EQ(vec[i], in[i]) << "alpha kept";
}

TEST(CorrectionStage, SplitKeepsTheLeftAsDecodedAndEveryRowIsHandedOnOnce) {
  constexpr int W = 40, H = 70, cut = 10;
  const std::vector<uint16_t> in = randomPicture(W, H, 3);
  Corrections c;
  c.gains = true;
  c.gain[0] = c.gain[1] = c.gain[2] = 0.5;
  c.sharpen = 0.5;
  c.flipV = true;
  for (const double split : {0.0, 0.25}) {
    SCOPED_TRACE(split);
    c.split = split;
    std::vector<uint16_t> p = in;
    std::vector<std::atomic<int>> seen(H);
    CorrectionScratch s;
    applyCorrections(c, p.data(), W * 8, W, H, 0, s, [&](int y0, int y1) {
      for (int y = y0; y < y1; ++y) seen[size_t(y)]++;
    });
    for (int y = 0; y < H; ++y) ASSERT_EQ(seen[size_t(y)], 1) << "row " << y;
    int kept = 0;
    for (int y = 0; y < H; ++y)
      kept += std::equal(in.begin() + y * W * 4, in.begin() + (y * W + cut) * 4, p.begin() + y * W * 4);
    EXPECT_EQ(kept, split > 0 ? H : 0);
    EXPECT_NE(std::vector<uint16_t>(p.begin() + cut * 4, p.begin() + W * 4),
              std::vector<uint16_t>(in.begin() + cut * 4, in.begin() + W * 4));
  }
}

TEST(CorrectionStage, VignetteFallsOffFromItsStartToItsEnd) {
  // Flat grey; gain -0.5 from radius 0.5 to 1 (the corners).
  constexpr int W = 64, H = 36;
  std::vector<uint16_t> p(size_t(W) * H * 4, 0x8000);
  Corrections c;
  c.vignette = true;
  c.vigStart = 0.5, c.vigEnd = 1, c.vigGain = -0.5;
  CorrectionScratch s;
  applyCorrections(c, p.data(), W * 8, W, H, 0, s);
  auto at = [&](int x, int y) { return int(p[(size_t(y) * W + size_t(x)) * 4]); };
  auto expected = [&](int x, int y) {
    const double r = std::hypot(x + 0.5 - W / 2.0, y + 0.5 - H / 2.0) / std::hypot(W / 2.0, H / 2.0);
    double t = std::clamp((r - 0.5) / 0.5, 0.0, 1.0);
    t = t * t * (3 - 2 * t);
    return 0x8000 * (1 - 0.5 * t);
  };
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) ASSERT_NEAR(at(x, y), expected(x, y), 2) << x << "," << y;
  EXPECT_EQ(at(W / 2, H / 2), 0x8000);
  EXPECT_LT(at(0, 0), 0x8000 * 0.55);
}

}  // namespace
}  // namespace qbhd
