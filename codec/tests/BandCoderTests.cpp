// The lane coder's decode against its encoder's input: random groups at every Rice parameter,
// with and without the zero-group flag, on every lane count, in bands whose rows reach the end
// of their lanes (the checked path) and in bands long enough for the unchecked one; each in
// every form of the decoder that the processor runs.

#include "codec/BandCoder.h"
#include "codec/Wavelet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace qbhd::test {
namespace {

// The decoder's forms follow the lifting's; the default comes back however a test ends.
struct ForcedSimd {
  Simd active;
  explicit ForcedSimd(Simd s) : active(forceSimd(s)) {}
  ~ForcedSimd() { forceSimd(Simd::Best); }
};
constexpr Simd kForms[] = {Simd::Scalar, Simd::Avx2};

// Values around the scale of k, with all-zero groups, long prefixes and escapes mixed in.
std::vector<int32_t> groupsAround(int k, int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<int32_t> v(size_t(w) * size_t(h));
  const uint32_t scale = 1u << k;
  for (size_t g = 0; g < v.size(); g += 4) {
    const int kind = int(rng() % 16);
    for (size_t i = g; i < std::min(v.size(), g + 4); ++i) {
      uint32_t u;
      if (kind < 3) u = 0;                                           // zero group
      else if (kind == 3) u = uint32_t(rng() % 24) * scale + rng() % scale;  // long prefixes
      else if (kind == 4 && i == g + 1) u = rng() & ((1u << 24) - 1);        // may escape
      else u = rng() % (2 * scale + 1);
      v[i] = int32_t(u >> 1) ^ -int32_t(u & 1);
    }
  }
  return v;
}

TEST(BandCoder, LanesDecodeTheEncodedGroupsAtEveryRiceParameter) {
  struct Shape { int w, h; };
  // Rows ending in a partial group; a band long enough for rows far from the lanes' ends.
  constexpr Shape kShapes[] = {{1, 3}, {7, 5}, {67, 9}, {1029, 24}};
  for (int k = 0; k <= kMaxRiceK; ++k)
    for (const int lanes : {1, 2, 4, 8})
      for (const Shape s : kShapes) {
        SCOPED_TRACE("k " + std::to_string(k) + ", " + std::to_string(lanes) + " lanes, " +
                     std::to_string(s.w) + "x" + std::to_string(s.h));
        const auto input = groupsAround(k, s.w, s.h, uint32_t(k * 131 + lanes * 7 + s.w));
        // Odd contexts carry the zero-group flag; the first row's context varies k a little.
        CodeTable table{};
        for (int c = 0; c < kContexts; ++c)
          table[size_t(c)] = uint8_t(c == kFirstRowContext ? std::max(0, k - 1) : k) |
                             (c % 2 ? kTableZeroGroups : 0);
        auto coded = input;
        const BandView in{coded.data(), s.w, s.w, s.h};
        std::vector<std::vector<uint8_t>> bytes(static_cast<size_t>(lanes));
        std::vector<BitWriter> writers;
        for (auto& b : bytes) writers.emplace_back(b);
        std::vector<uint32_t> scratch;
        encodeBandLanes(in, table, writers.data(), lanes, scratch);
        for (auto& w : writers) w.finish();

        for (const Simd form : kForms) {
          const ForcedSimd forced(form);
          SCOPED_TRACE(forced.active == Simd::Avx2 ? "AVX2" : "portable");
          std::vector<LaneReader> readers;
          for (auto& b : bytes) readers.push_back({b.data(), b.size(), 0});
          // A stride wider than the band: the decoder must stay inside the rows.
          const int stride = s.w + 5;
          std::vector<int32_t> out(size_t(stride) * size_t(s.h), 0x5A5A5A5A);
          ASSERT_TRUE(decodeBandLanes({out.data(), stride, s.w, s.h}, table, readers.data(),
                                      lanes, scratch));
          for (const auto& r : readers) EXPECT_TRUE(r.exact());
          for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < stride; ++x) {
              const int32_t got = out[size_t(y) * size_t(stride) + size_t(x)];
              if (x >= s.w) {
                ASSERT_EQ(got, 0x5A5A5A5A) << "wrote past the row at " << x << "," << y;
                continue;
              }
              const int32_t v = input[size_t(y) * size_t(s.w) + size_t(x)];
              // The encoder bounds u to 24 bits.
              const uint32_t u = std::min((uint32_t(v) << 1) ^ uint32_t(v >> 31), (1u << 24) - 1);
              ASSERT_EQ(got, int32_t(u >> 1) ^ -int32_t(u & 1)) << "at " << x << "," << y;
            }
        }
      }
}

// In a frame the lanes lie one after the other and the decoder peeks past a lane's end into the
// next one: the values must not change, and a lane cut short must still be refused although the
// bytes it lost follow it in memory.
TEST(BandCoder, LanesReadPastTheirEndStillEndExactly) {
  constexpr int kLanes = 4, w = 1029, h = 24;
  for (const int k : {0, 1, 2, 5}) {
    SCOPED_TRACE("k " + std::to_string(k));
    const auto input = groupsAround(k, w, h, uint32_t(k + 1));
    CodeTable table{};
    for (int c = 0; c < kContexts; ++c) table[size_t(c)] = uint8_t(k) | (c % 2 ? kTableZeroGroups : 0);
    auto coded = input;
    std::vector<std::vector<uint8_t>> bytes(kLanes);
    std::vector<BitWriter> writers;
    for (auto& b : bytes) writers.emplace_back(b);
    std::vector<uint32_t> scratch;
    encodeBandLanes({coded.data(), w, w, h}, table, writers.data(), kLanes, scratch);
    for (auto& wr : writers) wr.finish();
    std::vector<uint8_t> joined;
    for (const auto& b : bytes) joined.insert(joined.end(), b.begin(), b.end());

    // Lane `shortLane` one byte shorter than written (-1: none), its lost byte still in place.
    auto decode = [&](int shortLane, std::vector<int32_t>& out) {
      std::vector<LaneReader> readers;
      size_t at = 0;
      for (int j = 0; j < kLanes; ++j) {
        const size_t size = bytes[size_t(j)].size() - (j == shortLane ? 1 : 0);
        readers.push_back({joined.data() + at, size, 0, joined.size() - at});
        at += bytes[size_t(j)].size();
      }
      out.assign(size_t(w) * size_t(h), 0);
      if (!decodeBandLanes({out.data(), w, w, h}, table, readers.data(), kLanes, scratch))
        return false;
      for (const auto& r : readers)
        if (!r.exact()) return false;
      return true;
    };
    for (const Simd form : kForms) {
      const ForcedSimd forced(form);
      SCOPED_TRACE(forced.active == Simd::Avx2 ? "AVX2" : "portable");
      std::vector<int32_t> out;
      ASSERT_TRUE(decode(-1, out));
      for (size_t i = 0; i < out.size(); ++i) {
        const uint32_t u =
            std::min((uint32_t(input[i]) << 1) ^ uint32_t(input[i] >> 31), (1u << 24) - 1);
        ASSERT_EQ(out[i], int32_t(u >> 1) ^ -int32_t(u & 1)) << "at " << i;
      }
      for (int j = 0; j < kLanes; ++j) EXPECT_FALSE(decode(j, out)) << "lane " << j << " cut short";
    }
  }
}

}  // namespace
}  // namespace qbhd::test
