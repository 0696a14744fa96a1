/*
 * Calls the Lanczos row and column kernels directly, in the order scaling needs: a row kernel
 * fills a scratch picture, then a column kernel combines scratch rows into output rows. Random
 * pictures check the pair against the complete scaler class, and equal source and destination
 * sizes must give the input back. With one- or two-pixel inputs the filter does nothing, so only
 * channel order, byte order and range limits are left to see. Column factors may be allocated on
 * the heap, in which case the caller frees them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "libs/display/ImageScalerConverter.h"
#include "libs/display/LanczosKernels.h"

namespace qb::display {
namespace {

template <typename T>
std::vector<T> randomValues(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<T> v(n);
  for (auto& x : v) x = static_cast<T>(rng());
  return v;
}

// Column factors for every output row; released with std::free.
struct Columns {
  // One entry per output row. ComputeColumnScaleFactors allocates the taps, so copying this object
  // would free them twice. When the heights are equal the taps are null, which std::free accepts.
  std::vector<COL_SCALE_FACTORS> rows;
  Columns(int sourceHeight, int destinationHeight) : rows(destinationHeight) {
    for (int r = 0; r < destinationHeight; ++r)
      rows[r].count = ComputeColumnScaleFactors(r, sourceHeight, destinationHeight, 0, &rows[r].taps, 3);
  }
  ~Columns() {
    for (auto& f : rows) std::free(f.taps);
  }
};

int callbackCalls[2];
// Counts calls per selector; the selector is used as an index, so only 0 and 1 may be passed.
void countCallback(std::uint8_t*, int, int selector) { ++callbackCalls[selector]; }

TEST(LanczosKernels, RGB32RowsAndColumnsMatchTheScalerClass) {
  const int sw = 40, sh = 30, dw = 24, dh = 17;
  const auto src = randomValues<std::uint8_t>(sw * sh * 4, 3);
  const std::vector<std::int32_t> table = ComputeRowScaleFactors(sw, dw, 3);
  // Scratch is already scaled across but not yet down: dw pixels wide, sh rows high, with 16-bit
  // channels to keep precision between the two steps.
  std::vector<std::uint16_t> scratch(std::size_t(dw) * 4 * sh);
  for (int r = 0; r < sh; ++r) ScaleRGB32Row(table.data(), &src[r * sw * 4], &scratch[r * dw * 4]);
  Columns columns(sh, dh);
  std::vector<std::uint8_t> ours(dw * dh * 4);
  callbackCalls[0] = callbackCalls[1] = 0;
  // The kernel gets the scratch pointer at output row r, not at the first row. That stays inside
  // scratch because dh (17) is less than sh (30).
  for (int r = 0; r < dh; ++r)
    ScaleRGB32Column(r, dw, &scratch[std::size_t(r) * dw * 4], &ours[r * dw * 4], columns.rows.data(), 0,
                     countCallback, 1);
  // One callback per output row, all with the selector that was passed in. The counters are
  // global, hence the reset before the loop.
  EXPECT_EQ(callbackCalls[1], dh);
  CMemAlloc alloc;
  CImageScalerConverterRGB32ToQuickTime scaler(&alloc, 2);
  std::vector<std::uint8_t> reference(ours.size());
  ASSERT_TRUE(scaler.ScaleToQuickTimeARGB(src.data(), sw, sh, sw * 4, reference.data(), dw, dh, dw * 4));
  EXPECT_EQ(ours, reference);
}

TEST(LanczosKernels, EqualSizesAreIdentities) {
  const int w = 6, h = 3;
  const std::vector<std::int32_t> table = ComputeRowScaleFactors(w, w, 3);
  // Chroma has one sample per two pixels, so its table is made for w / 2 = 3 positions.
  const std::vector<std::int32_t> pairs = ComputeRowScaleFactors(w / 2, w / 2, 3);
  Columns same(h, h);
  for (const auto& f : same.rows) EXPECT_EQ(f.count, 0);

  // YU64: luma and chroma kernels, then the pair column.
  const auto yu64 = randomValues<std::uint16_t>(w * 2 * h, 5);
  std::vector<std::uint16_t> rows(yu64.size()), out(yu64.size());
  for (int r = 0; r < h; ++r) {
    // The luma and chroma kernels fill different words of the same scratch row, so both have to
    // run before the column kernel reads it.
    ScaleYU64RowLuma(table.data(), &yu64[r * w * 2], &rows[r * w * 2]);
    ScaleYU64RowChroma(pairs.data(), &yu64[r * w * 2], &rows[r * w * 2]);
  }
  for (int r = 0; r < h; ++r) ScaleYU64Column(r, w, &rows[r * w * 2], &out[r * w * 2], same.rows.data());
  EXPECT_EQ(out, yu64);

  // DPX words, big-endian.
  auto dpx = randomValues<std::uint32_t>(w * h, 6);
  // Three ten-bit channels leave two bits of the word unused. They are cleared in host order and
  // the word is swapped back; random bits there would not survive the kernels, and the identity
  // would fail.
  for (auto& v : dpx) v = __builtin_bswap32(__builtin_bswap32(v) & ~3u);  // bits 1-0 are zero
  std::vector<std::uint32_t> dpxRows(dpx.size()), dpxOut(dpx.size());
  for (int r = 0; r < h; ++r) ScaleDPX0Row(table.data(), &dpx[r * w], &dpxRows[r * w]);
  for (int r = 0; r < h; ++r) ScaleDPX0Column(r, w, &dpxRows[r * w], &dpxOut[r * w], same.rows.data());
  EXPECT_EQ(dpxOut, dpx);

  // 8-bit 4:2:2.
  const auto yuv = randomValues<std::uint8_t>(w * 2 * h, 7);
  std::vector<std::uint8_t> yuvRows(yuv.size()), yuvOut(yuv.size());
  for (int r = 0; r < h; ++r) {
    ScaleYUVRowLuma(table.data(), &yuv[r * w * 2], &yuvRows[r * w * 2]);
    ScaleYUVRowChroma(pairs.data(), &yuv[r * w * 2], &yuvRows[r * w * 2]);
  }
  for (int r = 0; r < h; ++r) ScaleYUVColumn(r, w, &yuvRows[r * w * 2], &yuvOut[r * w * 2], same.rows.data());
  EXPECT_EQ(yuvOut, yuv);

  // RG48 with a swap on the way out.
  const auto rg48 = randomValues<std::uint16_t>(w * 3 * h, 8);
  std::vector<std::uint16_t> rgRows(rg48.size()), rgOut(rg48.size());
  for (int r = 0; r < h; ++r) ScaleRG48Row(table.data(), &rg48[r * w * 3], &rgRows[r * w * 3]);
  // The last argument 1 swaps the bytes of the output words, so the input is expected with its two
  // bytes exchanged.
  for (int r = 0; r < h; ++r) ScaleRG48Column(r, w, &rgRows[r * w * 3], &rgOut[r * w * 3], same.rows.data(), 1);
  for (std::size_t i = 0; i < rg48.size(); ++i) ASSERT_EQ(rgOut[i], std::uint16_t(rg48[i] << 8 | rg48[i] >> 8));
}

TEST(LanczosKernels, ChannelOrders) {
  // Going from one pixel to one pixel leaves the values alone, so a difference can only come from
  // reordering, swapping or limiting.
  const std::vector<std::int32_t> one = ComputeRowScaleFactors(1, 1, 3);
  Columns same(1, 1);
  // B64A: words A, R, G, B (big-endian source) become R, G, B, A.
  const std::uint16_t argbBE[4] = {0x0100, 0x0200, 0x0300, 0x0400};
  std::uint16_t rgba[4];
  ScaleB64ARow(one.data(), argbBE, rgba, 1);
  EXPECT_EQ(std::vector<int>(rgba, rgba + 4), (std::vector<int>{2, 3, 4, 1}));
  std::uint16_t b64a[4];
  const std::uint16_t scratch[4] = {0x1111, 0x2222, 0x3333, 0x4444};
  ScaleB64AColumn(0, 1, scratch, b64a, same.rows.data());
  EXPECT_EQ(b64a[0], 0x4444);  // channel 3 first, big-endian (symmetric value)
  EXPECT_EQ(b64a[1], 0x1111);
  std::uint8_t bgra[4];
  const std::uint16_t deep[4] = {0x1000, 0x2000, 0x3000, 0x4000};
  // Each 16-bit channel is reduced to its high byte (0x3000 gives 0x30), and channels 0 and 2
  // change places. This call passes no callback.
  ScaleB64AToBGRAColumn(0, 1, deep, bgra, same.rows.data(), 0, nullptr, 0);
  EXPECT_EQ(std::vector<int>(bgra, bgra + 4), (std::vector<int>{0x30, 0x20, 0x10, 0x40}));
  // R408: bytes reversed by the row, put back by the column, channel 2 limited to 219.
  const std::uint8_t r408[4] = {10, 250, 30, 40};
  std::uint16_t r408Rows[4];
  std::uint8_t r408Out[4];
  ScaleR408Row(one.data(), r408, r408Rows);
  // 250 is held at 219, while the other three values, all lower, come back unchanged.
  ScaleR408Column(0, 1, r408Rows, r408Out, same.rows.data());
  EXPECT_EQ(std::vector<int>(r408Out, r408Out + 4), (std::vector<int>{10, 219, 30, 40}));
  // YU64 to float pairs, Cr before Cb.
  const std::uint16_t pair[4] = {65280, 32640, 0, 16320};
  float floats[8];
  ScaleYU64ToR4FLColumn(0, 2, pair, floats, same.rows.data());
  EXPECT_FLOAT_EQ(floats[0], 1.0f);
  EXPECT_FLOAT_EQ(floats[1], 1.0f);
  EXPECT_FLOAT_EQ(floats[2], 0.5f);
  EXPECT_FLOAT_EQ(floats[3], 0.25f);
  EXPECT_FLOAT_EQ(floats[5], 0.0f);
}

TEST(LanczosKernels, HeapColumnFactors) {
  // Starts as a non-null value, to show that equal heights overwrite it with null instead of
  // leaving it untouched.
  lanczosmix* taps = reinterpret_cast<lanczosmix*>(1);
  EXPECT_EQ(ComputeColumnScaleFactors(3, 50, 50, 0, &taps, 3), 0);
  EXPECT_EQ(taps, nullptr);
  const int n = ComputeColumnScaleFactors(3, 50, 20, 1, &taps, 3);
  ASSERT_GT(n, 0);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(taps) % 16, 0u);
  // The other overload writes into a buffer of the caller, which LanczosMaxTaps sizes. Both must
  // produce the same taps.
  std::vector<lanczosmix> direct(LanczosMaxTaps(3));
  ASSERT_EQ(ComputeColumnScaleFactors(3, 50, 20, 1, direct.data(), 3), n);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(taps[i].index, direct[i].index);
    EXPECT_EQ(taps[i].weight, direct[i].weight);
  }
  std::free(taps);
}

}  // namespace
}  // namespace qb::display
