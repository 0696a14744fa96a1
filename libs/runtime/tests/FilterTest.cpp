// De-interlacing, the 4:2:0 chroma repairs and frame blending.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "libs/runtime/InverseLookupTable.h"
#include "libs/runtime/videoFrame.h"

namespace qb::runtime {
namespace {

// Gives a frame whose buffer fits the format. Tests fill in the bytes whose values they go on to
// compare.
videoFrame frameOf(FourCC format, std::uint32_t w, std::uint32_t h) {
    tVFInfo info;
    info.width = w;
    info.height = h;
    videoFrame f(info);
    f.setPixelFormat(format);
    return f;
}

// The position is a byte offset, and the sample is read in the host's byte order.
std::uint16_t get16(const std::vector<std::uint8_t>& d, std::uint64_t at) {
    std::uint16_t v;
    std::memcpy(&v, &d[at], 2);
    return v;
}

TEST(Deinterlace, BlendsRowsByRootMeanSquareAndLinearMean) {
    videoFrame src = frameOf(k2vuy, 8, 6);
    for (std::uint32_t r = 0; r < 6; ++r)
        std::memset(&src.imageData()[r * src.rowSize()], r % 2 ? 200 : 0, src.rowSize());
    videoFrame out = frameOf(k2vuy, 8, 6);
    out.setWidth(8, 6, true);
    ASSERT_TRUE(out.deinterlace(src));
    EXPECT_EQ(out.interlaceMode(), 0);
    const auto& d = out.imageData();
    const std::uint32_t p = out.rowSize();
    // Even bytes are averaged through their squares and odd bytes directly, so the same inputs
    // give two results. For row 3, which is 200 between rows of 0, the squares average to 20000,
    // whose root is cut to 141, while the plain mean is 100.
    EXPECT_EQ(d[3 * p + 1], 100);  // linear: ((0 + 0) / 2 + 200) / 2
    EXPECT_EQ(d[3 * p + 0], 141);  // root of ((0 + 0) / 2 + 40000) / 2
    EXPECT_EQ(d[2 * p + 1], 100);  // ((200 + 200) / 2 + 0) / 2
    EXPECT_EQ(d[0 * p + 1], 100);  // row 0 from rows 0 and 1 only
    EXPECT_EQ(d[0 * p + 0], 141);  // root of (0 + 40000) / 2
    EXPECT_EQ(d[5 * p + 0], 141);  // the last row from the two last rows
}

TEST(Deinterlace, TenBitPathMatchesAReferenceForYU64AndV210) {
    videoFrame src = frameOf(kYU64, 12, 5);
    std::mt19937 rng(3);
    for (std::uint64_t i = 0; i + 1 < src.imageData().size(); i += 2) {
        // Ten-bit values in the top of the word survive the trip to v210 unchanged, so one
        // reference can serve both sources.
        const std::uint16_t v = std::uint16_t((rng() % 1024) << 6);
        std::memcpy(&src.imageData()[i], &v, 2);
    }
    auto sample = [&](std::uint32_t r, std::uint32_t i) { return std::uint32_t(get16(src.imageData(), r * src.rowSize() + 2 * i) >> 6); };
    // The target starts in another format on purpose: it has to take on the ten-bit layout that
    // the source calls for.
    videoFrame out = frameOf(k2vuy, 12, 5);
    ASSERT_TRUE(out.deinterlace(src));
    EXPECT_EQ(out.getFrameFormat(), kYU64);
    videoFrame v210 = src;
    ASSERT_TRUE(v210.convertTo(kV210));
    videoFrame out2 = frameOf(k2vuy, 12, 5);
    ASSERT_TRUE(out2.deinterlace(v210));
    // The first and last rows have a neighbour on one side only and follow another rule, so they
    // are left out here.
    for (std::uint32_t r = 1; r + 1 < 5; ++r)
        for (std::uint32_t i = 0; i < 24; ++i) {
            const std::uint32_t p = sample(r - 1, i), c = sample(r, i), n = sample(r + 1, i);
            // The halving is done in integers and in this order, since another order can round
            // differently. The root comes from sqrt3 itself, so this checks the filter's sums and
            // not the root.
            const std::uint32_t want = i % 2 == 0 ? sqrt3(((p * p + n * n) / 2 + c * c) / 2) : ((p + n) / 2 + c) / 2;
            ASSERT_EQ(get16(out.imageData(), r * out.rowSize() + 2 * i), want << 6) << r << "," << i;
            ASSERT_EQ(get16(out2.imageData(), r * out2.rowSize() + 2 * i), want << 6) << r << "," << i;
        }
}

TEST(Deinterlace, RefusesASourceSmallerThanTheFrame) {
    videoFrame src = frameOf(k2vuy, 8, 4);
    videoFrame out = frameOf(k2vuy, 16, 8);
    EXPECT_FALSE(out.deinterlace(src));
    // Width and height now match the target, so the refusal has to come from the length of the
    // data.
    src.imageData().resize(10);
    videoFrame same = frameOf(k2vuy, 8, 4);
    EXPECT_FALSE(same.deinterlace(src));
}

TEST(Chroma420, SwapAndFillRows) {
    auto rowsFrame = [] {
        videoFrame f = frameOf(k2vuy, 4, 8);
        // Every byte of a row holds ten times its row number, so a chroma value tells which row it
        // came from.
        for (std::uint32_t r = 0; r < 8; ++r) std::memset(&f.imageData()[r * f.rowSize()], int(10 * r), f.rowSize());
        return f;
    };
    videoFrame f = rowsFrame();
    ASSERT_TRUE(f.fix420Interlace());
    const std::uint32_t p = f.rowSize();
    // In each group of four rows the middle two exchange their chroma: rows 1 and 2, then 5 and 6.
    const int wantChroma[8] = {0, 20, 10, 30, 40, 60, 50, 70};
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(f.imageData()[r * p], wantChroma[r]) << r;
        EXPECT_EQ(f.imageData()[r * p + 1], 10 * r) << r;  // luma untouched
    }
    videoFrame g = rowsFrame();
    ASSERT_TRUE(g.filter420To422());
    // On an even ramp the mean of the neighbours equals the old value, as (0 + 20) / 2 is 10 for
    // row 1. This pass alone cannot show that anything was filled in, so rows 1 and 7 are
    // disturbed below and filtered again.
    const int wantFilled[8] = {0, 10, 20, 30, 40, 50, 60, 70};  // rows 1, 3, 5 = mean of neighbours
    for (int r = 0; r < 8; ++r) EXPECT_EQ(g.imageData()[r * p], wantFilled[r]);
    g.imageData()[p] = 99;
    g.imageData()[7 * p] = 99;
    ASSERT_TRUE(g.filter420To422());
    EXPECT_EQ(g.imageData()[p], 10);
    EXPECT_EQ(g.imageData()[7 * p], 99);  // row 7 unchanged

    // Three rows do not make up one group of four, so there is nothing to exchange.
    videoFrame small = frameOf(k2vuy, 4, 3);
    EXPECT_FALSE(small.fix420Interlace());
    videoFrame other = frameOf(kBGRA, 4, 8);
    EXPECT_FALSE(other.filter420To422());
}

TEST(Blend, EightBitAverageThroughTheRootTable) {
    InverseLookupTable table;
    // The table gives the integer part of the square root: 65535 lies just below 256 squared and
    // yields 255.
    EXPECT_EQ(table.BlendInverseOf(65535), 255);
    EXPECT_EQ(table.BlendInverseOf(16), 4);
    auto filled = [](std::uint8_t v) {
        videoFrame f = frameOf(k2vuy, 4, 2);
        std::memset(f.imageData().data(), v, f.imageData().size());
        return f;
    };
    // The accumulating frame counts as the first of the blend, so two additions make a divisor of
    // 3.
    videoFrame acc = filled(0);
    ASSERT_TRUE(acc.LinearBlendWithFrame(filled(0)));
    ASSERT_TRUE(acc.LinearBlendWithFrame(filled(255)));
    ASSERT_TRUE(acc.LinearAverageFrames(&table));
    EXPECT_EQ(acc.imageData()[1], 147);  // Y: root of 65025 / 3
    EXPECT_EQ(acc.imageData()[0], 85);   // chroma: 255 / 3
    EXPECT_FALSE(acc.LinearAverageFrames(&table));  // nothing accumulated any more

    videoFrame bgra = frameOf(kBGRA, 2, 2);
    std::memset(bgra.imageData().data(), 7, bgra.imageData().size());
    videoFrame white = frameOf(kBGRA, 2, 2);
    std::memset(white.imageData().data(), 255, white.imageData().size());
    ASSERT_TRUE(bgra.LinearBlendWithFrame(white));
    ASSERT_TRUE(bgra.LinearAverageFrames(&table));
    // Colour bytes are averaged as squares, 49 for the old 7 and 65025 for 255. The expected value
    // is taken from the table, so the test shares its rounding.
    EXPECT_EQ(bgra.imageData()[0], table.BlendInverseOf((49 + 65025) / 2));
    EXPECT_EQ(bgra.imageData()[3], 7);  // alpha keeps its value
}

TEST(Blend, SixteenBitSumsDoNotOverflow) {
    for (FourCC fmt : {kYU64, kRG48, kB64a}) {
        videoFrame acc = frameOf(fmt, 2, 2);
        std::memset(acc.imageData().data(), 0xFF, acc.imageData().size());
        // With the starting frame this makes four at full scale. Their sum, 262140, does not fit
        // in 16 bits, yet the average must come back as exactly 0xFFFF.
        for (int i = 0; i < 3; ++i) {
            videoFrame f = frameOf(fmt, 2, 2);
            std::memset(f.imageData().data(), 0xFF, f.imageData().size());
            ASSERT_TRUE(acc.LinearBlendWithFrame(f));
        }
        // The 16-bit formats are averaged without the root table, so null is accepted here.
        ASSERT_TRUE(acc.LinearAverageFrames(nullptr));
        // Checks the first pixel of each row, which takes 4, 6 or 8 bytes depending on the format.
        for (std::uint32_t r = 0; r < 2; ++r)
            for (std::uint64_t i = 0; i < (fmt == kRG48 ? 6u : fmt == kB64a ? 8u : 4u); i += 2)
                EXPECT_EQ(get16(acc.imageData(), r * acc.rowSize() + i), 0xFFFF) << fourCCText(fmt);
    }
}

TEST(Blend, FramesOfAnotherSizeOrFormatAreRefused) {
    videoFrame acc = frameOf(k2vuy, 4, 2);
    EXPECT_FALSE(acc.LinearBlendWithFrame(frameOf(k2vuy, 8, 2)));
    EXPECT_FALSE(acc.LinearBlendWithFrame(frameOf(kBGRA, 4, 2)));
    videoFrame shortData = frameOf(k2vuy, 4, 2);
    // Size and format still match, so it is the missing data that must cause the refusal.
    shortData.imageData().resize(4);
    EXPECT_FALSE(acc.LinearBlendWithFrame(shortData));
    // Both frames agree in size and format here; the raw format itself is one that cannot be
    // blended.
    videoFrame raw = frameOf(kRaw, 4, 2);
    EXPECT_FALSE(raw.LinearBlendWithFrame(frameOf(kRaw, 4, 2)));
}

}  // namespace
}  // namespace qb::runtime
