/*
 * Checks the Lanczos resampling tables by exact value and by rule. The coeff helper runs
 * _LanczosCoeff for one output sample and turns the filled buffer into index and weight pairs,
 * which are compared with worked lists or summed to 256. Row tables, flat lists closed by -1
 * marks, are tested for layout, mirroring and large indices, and the column function for its
 * modes, where some inputs must give no taps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "libs/display/LanczosFilter.h"

namespace qb::display {
namespace {

using Taps = std::vector<std::pair<int, int>>;

Taps coeff(int in, int out, int index, int window = 3) {
  std::vector<lanczosmix> taps(LanczosMaxTaps(window));
  const int n = _LanczosCoeff(in, out, index, taps.data(), false, false, window);
  Taps result;
  for (int i = 0; i < n; ++i) result.emplace_back(taps[i].index, taps[i].weight);
  return result;
}

TEST(Lanczos, WorkedExamplesAreExact) {
  struct Case {
    int in, out, index;
    Taps taps;
  };
  // The weights of each list add up to 256, as in 205 + 78 - 30 + 3, and an index may be skipped:
  // the first list goes from 2 straight to 4.
  const Case cases[] = {
      {1920, 1280, 0, {{0, 205}, {1, 78}, {2, -30}, {4, 3}}},
      {1920, 1280, 640, {{956, 2}, {958, -25}, {959, 65}, {960, 172}, {961, 65}, {962, -25},
                         {964, 2}}},
      {960, 1920, 101, {{51, 256}}},
      {960, 1920, 100, {{48, 6}, {49, -35}, {50, 157}, {51, 157}, {52, -35}, {53, 6}}},
      {1280, 1920, 1919, {{1277, 11}, {1278, -54}, {1279, 299}}},
      {700, 700, 5, {{5, 256}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(coeff(c.in, c.out, c.index), c.taps) << c.in << "->" << c.out << " @" << c.index;
}

TEST(Lanczos, WeightsAlwaysTotal256AndDecimationReadsEvenSources) {
  const int pairs[][2] = {{4000, 640}, {1920, 1280}, {1280, 1920}, {7680, 1920}, {100, 7},
                          {3, 1000}, {1, 5}, {5, 1}, {720, 480}};
  for (const auto& p : pairs) {
    // Steps through roughly 37 outputs of a large size; max holds the step at 1 where p[1] / 37 is
    // 0, as for 5 outputs, since a step of 0 would never end.
    for (int i = 0; i < p[1]; i += std::max(1, p[1] / 37)) {
      const Taps taps = coeff(p[0], p[1], i);
      ASSERT_FALSE(taps.empty()) << p[0] << "->" << p[1] << " @" << i;
      int total = 0;
      for (auto [index, weight] : taps) {
        total += weight;
        EXPECT_GE(index, 0);
        EXPECT_LT(index, p[0]);
        if (p[0] == 4000) {
          EXPECT_EQ(index % 2, 0);
        }
      }
      EXPECT_EQ(total, 256) << p[0] << "->" << p[1] << " @" << i;
    }
  }
}

TEST(Lanczos, RowTableRecordsAndMirror) {
  // A record is the output number, its index and weight pairs, then -1; one more -1 ends the
  // table.
  const std::vector<std::int32_t> equal = ComputeRowScaleFactors(4, 4, 3);
  EXPECT_EQ(equal, (std::vector<std::int32_t>{0, 0, 256, -1, 1, 1, 256, -1, 2, 2, 256, -1, 3, 3,
                                               256, -1, -1}));
  EXPECT_EQ(CLanczosScaler::ComputeRowScaleFactors(10, 0, 3), std::vector<std::int32_t>{-1});
  // Mirrored: record i carries the taps of output m-1-i.
  const std::vector<std::int32_t> forward = ComputeRowScaleFactors(9, 5, 3);
  const std::vector<std::int32_t> mirrored = ComputeRowScaleFactors(9, -5, 3);
  auto records = [](const std::vector<std::int32_t>& t) {
    std::vector<std::vector<std::int32_t>> r;
    for (std::size_t i = 0; t[i] != -1;) {
      std::vector<std::int32_t> rec;
      // The first ++i steps over the output number, which differs between mirrored records, so
      // only taps are compared.
      for (++i; t[i] != -1; ++i) rec.push_back(t[i]);
      ++i;
      r.push_back(rec);
    }
    return r;
  };
  auto f = records(forward);
  auto m = records(mirrored);
  ASSERT_EQ(f.size(), 5u);
  ASSERT_EQ(m.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(m[i], f[4 - i]);
  // Indices past 32,767 stay exact.
  const std::vector<std::int32_t> wide = ComputeRowScaleFactors(40000, 40000, 3);
  // The table ends 39999, 39999, 256, -1, -1, so the fourth value from the end is the last source
  // index.
  EXPECT_EQ(wide[wide.size() - 4], 39999);
}

TEST(Lanczos, ColumnModes) {
  std::vector<lanczosmix> taps(LanczosMaxTaps(3));
  EXPECT_EQ(ComputeColumnScaleFactors(3, 100, 100, 0, taps.data(), 3), 0);
  EXPECT_EQ(ComputeColumnScaleFactors(3, 100, 50, 7, taps.data(), 3), 0);
  for (int mode : {1, 2}) {
    for (int row : {4, 5}) {
      const int n = ComputeColumnScaleFactors(row, 100, 50, mode, taps.data(), 3);
      ASSERT_GT(n, 0);
      // Modes 1 and 2 keep to source rows of the output row's parity: row 5 reads odd rows only.
      for (int i = 0; i < n; ++i) EXPECT_EQ(taps[i].index % 2, row & 1);
    }
  }
  // Both calls write into the same buffer, so only their counts are compared.
  EXPECT_EQ(ComputeColumnScaleFactors(10, 1920, 1280, 0, taps.data(), 3),
            _LanczosCoeff(1920, 1280, 10, taps.data(), false, false, 3));
}

}  // namespace
}  // namespace qb::display
