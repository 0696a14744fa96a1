// The lifting forms (scalar, SSE4.1, AVX2) against each other, the inverse against the forward
// transform, the dequantising inverse against dequantising first, and the fused decode against
// the decode through whole planes, for every output format and size.

#include "codec/FrameDecoder.h"
#include "codec/FrameEncoder.h"
#include "codec/PixelFormats.h"
#include "codec/ThreadPool.h"
#include "codec/Wavelet.h"
#include "codec/tests/CodecTestUtil.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <random>
#include <string>
#include <vector>

namespace qbhd::test {
namespace {

constexpr Simd kForms[] = {Simd::Scalar, Simd::Sse41, Simd::Avx2};

const char* nameOf(Simd s) {
  return s == Simd::Scalar ? "scalar" : s == Simd::Sse41 ? "SSE4.1" : "AVX2";
}

// Restores the default form however a test ends.
struct ForcedSimd {
  Simd active;
  explicit ForcedSimd(Simd s) : active(forceSimd(s)) {}
  ~ForcedSimd() { forceSimd(Simd::Best); }
};

struct Size {
  int w, h;
};
constexpr Size kSizes[] = {{1, 1}, {2, 1}, {1, 5}, {3, 2}, {5, 7}, {17, 9}, {40, 33}, {67, 18}};

std::vector<int32_t> randomPlane(size_t n, int range, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(-range, range);
  std::vector<int32_t> v(n);
  for (auto& x : v) x = d(rng);
  return v;
}

TEST(Lifting, InverseUndoesForwardInEveryForm) {
  for (const Simd form : kForms) {
    const ForcedSimd forced(form);
    for (const Size sz : kSizes) {
      const int stride = sz.w + 3;
      const auto original = randomPlane(size_t(stride) * size_t(sz.h), 1 << 16, uint32_t(sz.w));
      auto plane = original;
      std::vector<int32_t> scratch;
      int w[4] = {sz.w}, h[4] = {sz.h};
      for (int l = 1; l <= 3; ++l) {
        forwardLevel({plane.data(), stride, w[l - 1], h[l - 1]}, scratch);
        w[l] = lowCount(w[l - 1]);
        h[l] = lowCount(h[l - 1]);
      }
      for (int l = 3; l >= 1; --l) inverseLevel({plane.data(), stride, w[l - 1], h[l - 1]}, scratch);
      EXPECT_EQ(plane, original) << nameOf(forced.active) << " " << sz.w << "x" << sz.h;
    }
  }
}

// Band values quantised with a step each, the LL band of the coarsest level too.
struct QuantisedLevel {
  std::vector<int32_t> plane;
  int stride, w, h;
  LevelSteps steps;
};

QuantisedLevel quantisedLevel(Size sz, uint32_t seed, bool coarsest) {
  QuantisedLevel q{randomPlane(size_t(sz.w + 1) * size_t(sz.h), 300, seed), sz.w + 1, sz.w, sz.h,
                   {coarsest ? 3 : 0, 5, 7, 11}};
  // Values far out of range in the detail bands of the last row, which the dequantisation
  // bounds.
  const size_t last = size_t(sz.h - 1) * size_t(q.stride);
  const int wl = lowCount(sz.w);
  for (const int x : {0, sz.w - 1})
    if (sz.h >= 2 || x >= wl) q.plane[last + size_t(x)] = x ? INT32_MIN : INT32_MAX;
  return q;
}

// The reference: every band dequantised first (scalar), then the plain scalar inverse.
std::vector<int32_t> dequantiseThenInvert(QuantisedLevel q) {
  const int wl = lowCount(q.w), hl = lowCount(q.h);
  for (int y = 0; y < q.h; ++y)
    for (int x = 0; x < q.w; ++x) {
      const int step = y < hl ? (x < wl ? q.steps.ll : q.steps.hl) : (x < wl ? q.steps.lh : q.steps.hh);
      int32_t& v = q.plane[size_t(y) * size_t(q.stride) + size_t(x)];
      if (step > 0) v = dequantise(v, step);
    }
  const ForcedSimd scalar(Simd::Scalar);
  std::vector<int32_t> scratch;
  inverseLevel({q.plane.data(), q.stride, q.w, q.h}, scratch);
  return q.plane;
}

TEST(Lifting, DequantisingInverseEqualsDequantisingFirst) {
  for (const Size sz : kSizes)
    for (const bool coarsest : {false, true}) {
      const QuantisedLevel q = quantisedLevel(sz, uint32_t(sz.w * 31 + sz.h), coarsest);
      const auto expected = dequantiseThenInvert(q);
      for (const Simd form : kForms) {
        const ForcedSimd forced(form);
        const std::string where = std::string(nameOf(forced.active)) + " " +
                                  std::to_string(sz.w) + "x" + std::to_string(sz.h);
        // In place ...
        auto plane = q.plane;
        std::vector<int32_t> scratch;
        inverseLevel({plane.data(), q.stride, q.w, q.h}, q.steps, scratch);
        EXPECT_EQ(plane, expected) << where;
        // ... and a row at a time.
        InverseRows rows;
        auto input = q.plane;
        rows.start({input.data(), q.stride, q.w, q.h}, q.steps);
        for (int y = 0; y < q.h; ++y) {
          const int32_t* row = rows.next();
          for (int x = 0; x < q.w; ++x)
            ASSERT_EQ(row[x], expected[size_t(y) * size_t(q.stride) + size_t(x)]) << where;
        }
        EXPECT_EQ(input, q.plane) << "the rows leave their input as it was";
      }
    }
}

TEST(Lifting, CoarsestRowsAreTheLowBandDequantised) {
  const QuantisedLevel q = quantisedLevel({9, 4}, 5, true);
  for (const Simd form : kForms) {
    const ForcedSimd forced(form);
    InverseRows rows;
    auto input = q.plane;
    rows.start({input.data(), q.stride, q.w, q.h}, q.steps, false);
    for (int y = 0; y < q.h; ++y) {
      const int32_t* row = rows.next();
      for (int x = 0; x < q.w; ++x)
        ASSERT_EQ(row[x], dequantise(q.plane[size_t(y) * size_t(q.stride) + size_t(x)], 3))
            << nameOf(forced.active);
    }
  }
}

// ---- Whole decodes ----

struct SourceCase {
  const char* input;
  int encoded;
};

std::vector<uint8_t> encodeWith(const Image& im, int encoded, int quality) {
  FrameEncoder enc;
  EXPECT_EQ(enc.prepare(im.width, im.height, im.format, encoded, 0, quality), 0);
  EXPECT_EQ(enc.encode(im.bytes.data(), ptrdiff_t(im.pitch)), 0);
  return enc.sample();
}

std::vector<uint8_t> decodeWith(const std::vector<uint8_t>& sample, uint32_t format,
                                int resolution, bool planes) {
  FrameDecoder dec;
  dec.decodeToPlanes = planes;
  if (dec.prepare(format, resolution, sample.data(), sample.size()) != 0) return {};
  const size_t pitch = minRowBytes(format, dec.outputWidth()) + 8;
  std::vector<uint8_t> out(pitch * size_t(dec.outputHeight()), 0xEE);
  EXPECT_EQ(dec.decode(sample.data(), sample.size(), out.data(), ptrdiff_t(pitch)), 0);
  return out;
}

class EveryOutput : public testing::TestWithParam<SourceCase> {};

// Every output format at every size: each form of the fused path, and the path through whole
// planes, give the same bytes (padding included).
TEST_P(EveryOutput, FormsAndPathsAgree) {
  const SourceCase c = GetParam();
  const uint32_t format = fcc(*reinterpret_cast<const char(*)[5]>(c.input));
  const bool bayer = c.encoded == kBayer;
  // Odd widths, and one of whole six-pixel groups at every size (v210 packs those rows directly).
  for (const Size sz : {bayer ? Size{70, 38} : Size{71, 37}, bayer ? Size{22, 18} : Size{23, 9},
                        bayer ? Size{96, 20} : Size{96, 9}}) {
    const Image in = randomImage(format, sz.w, sz.h, uint32_t(sz.w));
    const auto sample = encodeWith(in, c.encoded, 3);
    std::vector<ChannelView> channels;
    ASSERT_TRUE(parseSample(sample.data(), sample.size(), channels));
    for (const uint32_t out : outputFormatsFor(channels.front().info))
      for (int resolution = 1; resolution <= 4; ++resolution) {
        const auto planes = [&] {
          const ForcedSimd scalar(Simd::Scalar);
          return decodeWith(sample, out, resolution, true);
        }();
        if (planes.empty()) continue;  // a size this output does not take (BYR2 below full)
        for (const Simd form : kForms) {
          const ForcedSimd forced(form);
          EXPECT_EQ(decodeWith(sample, out, resolution, false), planes)
              << std::string(reinterpret_cast<const char*>(&out), 4) << " resolution "
              << resolution << " " << nameOf(forced.active) << " " << sz.w << "x" << sz.h;
        }
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, EveryOutput,
                         testing::Values(SourceCase{"v210", kYCbCr422}, SourceCase{"YU64", kYCbCr444},
                                         SourceCase{"RG48", kRGB444}, SourceCase{"b64a", kRGBA4444},
                                         SourceCase{"BYR4", kBayer}),
                         [](const auto& info) { return std::string(info.param.input); });

TEST(CodecThreadPool, SpansEveryLogicalProcessor) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  EXPECT_EQ(ThreadPool::logicalProcessorCount(), unsigned(CPU_COUNT(&set)));
  EXPECT_EQ(ThreadPool::shared().size(), unsigned(CPU_COUNT(&set)));
}

}  // namespace
}  // namespace qbhd::test
