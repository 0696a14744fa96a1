// Frame conversions against straightforward per-pixel references, and the exported packers.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "libs/runtime/PixelPacking.h"
#include "libs/runtime/RuntimeLog.h"
#include "libs/runtime/videoFrame.h"

namespace qb::runtime {
namespace {

// Reads a 16-bit sample in the host's byte order. The position is a byte offset, not a sample
// index, and both bytes must lie inside the data. Copying avoids any alignment demand on the byte
// buffer.
std::uint16_t get16(const std::vector<std::uint8_t>& d, std::uint64_t at) {
    std::uint16_t v;
    std::memcpy(&v, &d[at], 2);
    return v;
}
// Counterpart of get16, with the same byte offset and the same bounds to keep.
void put16(std::vector<std::uint8_t>& d, std::uint64_t at, std::uint16_t v) { std::memcpy(&d[at], &v, 2); }

// A frame of `format` with random bytes at the table pitch.
videoFrame randomFrame(FourCC format, std::uint32_t w, std::uint32_t h, unsigned seed = 1) {
    tVFInfo info;
    info.width = w;
    info.height = h;
    videoFrame f(info);
    // Setting the format gives the buffer its size for this width and height, so it has to come
    // before the fill.
    f.setPixelFormat(format);
    // A fixed seed repeats the same bytes on each run, so a failure can be reproduced.
    std::mt19937 rng(seed);
    for (auto& b : f.imageData()) b = std::uint8_t(rng());
    return f;
}

TEST(Packing, TenBitWords) {
    // Each component keeps its top ten bits: 0xFFC0 becomes 0x3FF. Red at bit 22 and blue at bit 2
    // give 0xFFC00FFC, which is laid down most significant byte first as FF C0 0F FC.
    const std::uint32_t w = Pack10(0xFFC0, 0, 0xFFC0);
    std::uint8_t bytes[4];
    std::memcpy(bytes, &w, 4);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 4), (std::vector<std::uint8_t>{0xFF, 0xC0, 0x0F, 0xFC}));
    std::int32_t r, g, b;
    EXPECT_EQ(Unpack10(w, &r, &g, &b), 0xFFC0);
    EXPECT_EQ(r, 0xFFC0);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0xFFC0);
    // The swapping form gives 0xFFC0 with its two bytes exchanged, in the upper half of the
    // result. That sets the sign bit, hence the cast.
    EXPECT_EQ(Unpack10Swap(w, &r, &g, &b), std::int32_t(0xC0FF0000));
    EXPECT_EQ(r, std::int32_t(0xC0FF0000));
}

TEST(Convert, TableOfSupportedAndRefusedPairs) {
    struct Case {
        FourCC from;
        // This column holds either a small mode number, such as 0, 1 or 3, or a pixel format code,
        // which is why it is a plain integer.
        std::uint32_t target;
        bool ok;
        FourCC result;
    } cases[] = {
        {kBGRA, 1, true, kBGRA},   {kRG48, 1, true, kRG48},   {k2vuy, 1, false, k2vuy}, {k2vuy, 0, true, k2vuy},
        {kV210, 0, true, kV210},   {kRG48, 0, true, kYU64},   {kRG48, 3, true, kBYR4},  {kQuor, 3, true, kBYR4},
        {kRaw, kBGRA, true, kBGRA}, {kYU64, kBGRA, true, kBGRA}, {kDPX0, kBGRA, true, kBGRA},
        {kRG48, kDPX0, true, kDPX0}, {kDPX0, kRG48, true, kRG48}, {kV210, kYU64, true, kYU64},
        {kYU64, kV210, true, kV210}, {kRG48, kV210, true, kV210}, {kB64a, kV210, true, kV210},
        {k2vuy, kBGRA, false, k2vuy}, {kBGRA, kV210, false, kBGRA}, {kYU64, 7, false, kYU64},
    };
    for (const Case& c : cases) {
        videoFrame f = randomFrame(c.from, 10, 4);
        const auto before = f.imageData();
        EXPECT_EQ(f.convertTo(c.target), c.ok) << fourCCText(c.from) << " to " << c.target;
        EXPECT_EQ(f.getFrameFormat(), c.result) << fourCCText(c.from) << " to " << c.target;
        // A refusal must leave both format and bytes as they were, so a caller can go on using the
        // frame. The error text is not demanded for target 1.
        if (!c.ok) {
            EXPECT_EQ(f.imageData(), before);
            if (c.target != 1) {
                EXPECT_FALSE(f.lastError().empty());
            }
        }
    }
    videoFrame f = randomFrame(kRG48, 4, 2);
    // This query tells the resulting format without converting. For the modes 0 and 3 it agrees
    // with the table above; for a format code such as kV210 it answers the frame's present format.
    EXPECT_EQ(f.convertedFormatTo(0), kYU64);
    EXPECT_EQ(f.convertedFormatTo(3), kBYR4);
    EXPECT_EQ(f.convertedFormatTo(kV210), kRG48);
}

TEST(Convert, ShortDataOrNarrowPitchIsRefusedNotOverrun) {
    for (std::uint32_t target : {0u, 3u, kBGRA, kDPX0, kRG48, kV210, kYU64}) {
        for (FourCC from : {kRG48, kDPX0, kYU64, kV210, kRaw, kB64a}) {
            // In these pairs the frame already meets the target, so the shortened data is no
            // ground for refusal. Other equal pairs, such as kRG48 to kRG48, stay in the loop and
            // are expected to fail.
            const bool noChange = (target == 0 && (from == kYU64 || from == kV210)) || (target == kDPX0 && from == kDPX0);
            if (noChange) continue;
            videoFrame f = randomFrame(from, 64, 8);
            // Half the bytes are gone while width, height and format still describe the full
            // frame. The conversion has to compare the two before it touches a row.
            f.imageData().resize(f.imageData().size() / 2);
            const auto before = f.imageData();
            EXPECT_FALSE(f.convertTo(target)) << fourCCText(from) << " to " << target;
            EXPECT_EQ(f.imageData(), before);
        }
    }
    videoFrame narrow = randomFrame(kRG48, 64, 8);
    narrow.setWidth(200, 8, false);  // RG48 pitch 1200 > data rows
    narrow.setPixelFormat(kRG48);
    // These 3072 bytes hold two whole rows of 1200, where eight rows would need 9600.
    narrow.imageData().resize(64 * 6 * 8);
    EXPECT_FALSE(narrow.convertTo(kDPX0));
    std::vector<std::uint8_t> src(8 * 2), dst(16 * 2);
    EXPECT_EQ(ConvertYU64ToARGB32(src.data(), 4, dst.data(), 16, 4, 2, 255, 2), 0);  // pitch below 4 pixels
    EXPECT_EQ(ConvertYU64ToARGB32(src.data(), 16, dst.data(), 16, 4, 0, 255, 2), 4);  // no rows: the width
}

TEST(Convert, RgbAndDpxWordsAgreeWithTheirReference) {
    videoFrame f = randomFrame(kRG48, 16, 2);
    const auto rgb = f.imageData();
    // The source pitch is saved first, because the conversion replaces it with the 64 bytes of a
    // DPX row.
    const std::uint32_t pitch = f.rowSize();
    ASSERT_TRUE(f.convertTo(kDPX0));
    EXPECT_EQ(f.imageData().size(), 128u);
    EXPECT_EQ(f.rowSize(), 64u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 16; ++x) {
            const std::uint64_t s = y * pitch + 6 * x, d = y * 64 + 4 * x;
            // The reference keeps the top ten bits of each component and packs them at bits 22, 12
            // and 2. The low two bits of the word stay zero, and the bytes are compared most
            // significant first.
            const std::uint32_t R = get16(rgb, s) >> 6, G = get16(rgb, s + 2) >> 6, B = get16(rgb, s + 4) >> 6;
            const std::uint32_t word = R << 22 | G << 12 | B << 2;
            const std::uint8_t want[4] = {std::uint8_t(word >> 24), std::uint8_t(word >> 16), std::uint8_t(word >> 8), std::uint8_t(word)};
            ASSERT_EQ(0, std::memcmp(&f.imageData()[d], want, 4)) << x << "," << y;
        }
    videoFrame back = f;
    ASSERT_TRUE(back.convertTo(kRG48));
    // The way back cannot restore the six bits dropped from each sample, so the original is
    // masked: 0x1234 returns as 0x1200. Rows are now 96 bytes, 16 pixels of 6.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 48; ++x)
            EXPECT_EQ(get16(back.imageData(), y * 96 + 2 * x), get16(rgb, y * pitch + 2 * x) & 0xFFC0);

    // A red DPX pixel becomes a red BGRA pixel.
    tVFInfo info;
    info.width = 1;
    info.height = 1;
    videoFrame red(info);
    // Read most significant byte first this is 0xFFC00000: red at its ten-bit maximum, green and
    // blue zero. In BGRA order that gives 00 00 FF and an opaque alpha.
    std::vector<std::uint8_t> word = {0xFF, 0xC0, 0x00, 0x00};
    red.addField(word, kDPX0, 4);
    ASSERT_TRUE(red.convertTo(kBGRA));
    EXPECT_EQ(red.imageData(), (std::vector<std::uint8_t>{0x00, 0x00, 0xFF, 0xFF}));
}

TEST(Convert, BayerMosaicAndRawFlip) {
    videoFrame f = randomFrame(kRG48, 5, 3);
    const auto rgb = f.imageData();
    const std::uint32_t pitch = f.rowSize();
    ASSERT_TRUE(f.convertTo(3));
    // A mosaic keeps one 16-bit sample per pixel, so 5 pixels take 10 bytes.
    EXPECT_EQ(f.rowSize(), 10u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // The number picks the RGB component that survives: pixel 0 of row 0 keeps green (1),
            // pixel 1 red (0), and pixel 0 of row 1 blue (2). The odd width and height make the
            // pattern end in mid-tile.
            const int channel = y % 2 == 0 ? (x % 2 == 0 ? 1 : 0) : (x % 2 == 0 ? 2 : 1);  // G R / B G
            EXPECT_EQ(get16(f.imageData(), y * 10 + 2 * x), get16(rgb, y * pitch + 6 * x + 2 * channel));
        }

    videoFrame raw = randomFrame(kRaw, 5, 3);
    const auto bgr = raw.imageData();
    ASSERT_TRUE(raw.convertTo(kBGRA));
    // Raw rows are stored bottom up with three bytes per pixel and no padding. Source row 0 starts
    // at byte 0 and lands in output row 2, at byte 40; the fourth byte is filled with 255.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(raw.imageData()[(2 - y) * 20 + 4 * x + c], c == 3 ? 255 : bgr[y * 15 + 3 * x + c]);
}

TEST(Convert, V210KeepsTheWidthPadsWithTheLastPixelAndRoundTrips) {
    // A v210 block holds 6 pixels. 96 fills its blocks exactly, while 1280 leaves 2 pixels over, 7
    // leaves 1, and 1 does not fill even the first.
    for (std::uint32_t width : {1280u, 96u, 7u, 1u}) {
        videoFrame f = randomFrame(kYU64, width, 2, width);
        const auto yu64 = f.imageData();
        const std::uint32_t pitch = f.rowSize();
        ASSERT_TRUE(f.convertTo(kV210)) << width;
        EXPECT_EQ(f.width(), width);
        EXPECT_EQ(f.rowSize(), videoFrame::rowPitchFor(kV210, width));
        // Each 16-byte block carries 3 pairs of 4 samples, so this has room for the whole row with
        // its padding, not just for the visible pixels.
        std::vector<std::uint16_t> samples(4 * ((videoFrame::rowPitchFor(kV210, width) / 16) * 3));
        // The second row is unpacked, so a wrong row pitch shows up too. That is why the source
        // offsets below begin with one pitch.
        unpackV210Row(f.imageData().data() + f.rowSize(), static_cast<std::uint32_t>(samples.size() / 2), samples.data());
        const std::uint64_t pairs = (width + 1) / 2;
        for (std::uint64_t i = 0; i < 2 * std::uint64_t{width}; ++i)
            ASSERT_EQ(samples[i], get16(yu64, pitch + 2 * i) >> 6) << width << " sample " << i;
        // Past the row: the last pixel's Y and its pair's chroma.
        const std::uint16_t lastY = get16(yu64, pitch + 4 * (width - 1)) >> 6;
        // A pair is stored as Y, Cr, Y, Cb in 8 bytes, so Cr lies 2 bytes in. For width 7 there
        // are 4 pairs and the offset is 26.
        const std::uint16_t lastCr = get16(yu64, pitch + 8 * (pairs - 1) + 2) >> 6;
        for (std::uint64_t x = width; x < samples.size() / 2; ++x) {
            ASSERT_EQ(samples[2 * x], lastY) << width << " pad " << x;
            ASSERT_EQ(samples[4 * (x / 2) + 1], lastCr) << width << " pad " << x;
        }
        // v210 carries ten bits per sample, so the round trip is compared with the low six bits
        // cleared.
        ASSERT_TRUE(f.convertTo(kYU64));
        for (std::uint64_t i = 0; i < 2 * std::uint64_t{width}; ++i)
            ASSERT_EQ(get16(f.imageData(), f.rowSize() + 2 * i), get16(yu64, pitch + 2 * i) & 0xFFC0) << width;
    }
}

// BT.709 studio-range reference in floating point, for YU64 to BGRA.
std::array<int, 3> referenceBGR(int y16, int cr16, int cb16) {
    // The 16-bit samples are first brought to the 8-bit scale, then luma 16 to 235 and the chroma
    // span are stretched to 255. Luma 235 * 256 with both chromas at 128 * 256 gives 255 in all
    // three channels.
    const double Y = (y16 / 256.0 - 16) * 255 / 219, Cr = (cr16 / 256.0 - 128) * 255 / 224,
                 Cb = (cb16 / 256.0 - 128) * 255 / 224;
    const double R = Y + 1.5748 * Cr, G = Y - 0.1873 * Cb - 0.4681 * Cr, B = Y + 1.8556 * Cb;
    // Clamped first and then cut to an integer, not rounded, so it can differ by a step or so from
    // integer arithmetic; the caller allows 2.
    auto c = [](double v) { return int(std::clamp(v, 0.0, 255.0)); };
    return {c(B), c(G), c(R)};
}

TEST(Convert, YU64ToBGRAConvertsOddWidthsWhole) {
    for (std::uint32_t width : {9u, 2u, 1u}) {
        tVFInfo info;
        info.width = width;
        info.height = 3;
        videoFrame f(info);
        f.setPixelFormat(kYU64);
        std::mt19937 rng(width);
        // Samples are kept between 4096 and 60159, so luma stays inside the studio range that the
        // reference assumes.
        for (std::uint64_t i = 0; i + 1 < f.imageData().size(); i += 2)
            put16(f.imageData(), i, std::uint16_t(16 * 256 + rng() % (219 * 256)));
        const auto yu64 = f.imageData();
        const std::uint32_t pitch = f.rowSize();
        ASSERT_TRUE(f.convertTo(kBGRA));
        for (std::uint32_t y = 0; y < 3; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint64_t pair = y * pitch + 8 * (x / 2);
                // The last pixel of an odd row has a Cr but no Cb of its own, as that would sit
                // with the absent second pixel. It borrows the previous pair's Cb: for width 9,
                // pixel 8 starts at byte 32 and reads byte 30. Width 1 has no previous pair and
                // takes the neutral 0x8000.
                const int cb = x + 1 < width || x % 2 ? get16(yu64, pair + 6) : (x >= 2 ? get16(yu64, pair - 2) : 0x8000);
                const auto want = referenceBGR(get16(yu64, y * pitch + 4 * x), get16(yu64, pair + 2), cb);
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(f.imageData()[y * pitch + 4 * x + c], want[c], 2) << width << ":" << x << "," << y;
                EXPECT_EQ(f.imageData()[y * pitch + 4 * x + 3], 255);
            }
    }
}

TEST(Convert, PlanarAssemblyFillsEveryPixel) {
    tVFInfo info;
    info.width = 18;  // 18 mod 16 = 2: the row's tail must be converted too
    info.height = 2;
    videoFrame f(info);
    f.bufferSizeFor(kYU64);
    const std::uint32_t pairs = 9;
    std::vector<std::uint16_t> y(18), cb(pairs), cr(pairs);
    for (std::uint32_t row = 0; row < 2; ++row) {
        // Values differ by plane, row and position and fit in ten bits, so a sample put in the
        // wrong place cannot pass for the right one.
        for (std::uint32_t i = 0; i < 18; ++i) y[i] = std::uint16_t(100 + row * 50 + i);
        for (std::uint32_t i = 0; i < pairs; ++i) cb[i] = std::uint16_t(500 + row + i), cr[i] = std::uint16_t(700 + row + i);
        // The second argument selects the plane: 0 is Y, 1 is Cb and 2 is Cr. The third is the
        // row.
        ASSERT_TRUE(f.putImageBytes(y, 0, row, 0));
        ASSERT_TRUE(f.putImageBytes(cb, 1, row, 0));
        ASSERT_TRUE(f.putImageBytes(cr, 2, row, 0));
    }
    EXPECT_FALSE(f.putImageBytes(y, 0, 2, 0));  // past the plane
    ASSERT_TRUE(f.convertPlanarToYU64());
    for (std::uint32_t row = 0; row < 2; ++row)
        for (std::uint32_t p = 0; p < pairs; ++p) {
            // The planes are woven into Y, Cr, Y, Cb, with the ten bits moved to the top of each
            // word. In row 1 the last pair, 8, begins with Y 166, stored as 10624.
            const std::uint64_t at = row * f.rowSize() + 8 * p;
            EXPECT_EQ(get16(f.imageData(), at), (100 + row * 50 + 2 * p) << 6);
            EXPECT_EQ(get16(f.imageData(), at + 2), (700 + row + p) << 6);
            EXPECT_EQ(get16(f.imageData(), at + 4), (101 + row * 50 + 2 * p) << 6);
            EXPECT_EQ(get16(f.imageData(), at + 6), (500 + row + p) << 6);
        }
}

TEST(Convert, CameraMatrixClampsBothEndsAndCurves) {
    std::vector<std::string> lines;
    std::mutex m;
    // The new sink refers to locals of this test, so the former one is kept and put back before
    // they go out of scope.
    auto old = setRuntimeLogSink([&](std::string_view l) {
        std::lock_guard g(m);
        lines.emplace_back(l);
    });
    struct Case {
        // The first two rows stand on either side of zero for green: input 40 is clamped and
        // logged, input 50 arrives at 0 without a log line. The last row ends at both limits and
        // still expects no "g1".
        std::uint16_t in[3], out[3];
        bool logs;
    } cases[] = {
        {{100, 40, 100}, {160, 0, 160}, true},
        {{100, 50, 100}, {150, 0, 150}, false},
        {{60000, 1000, 60000}, {65535, 0, 65535}, true},
        {{0, 60000, 0}, {0, 65535, 0}, false},
    };
    for (const Case& c : cases) {
        tVFInfo info;
        info.width = 1;
        info.height = 1;
        videoFrame f(info);
        std::vector<std::uint8_t> px(6);
        for (int i = 0; i < 3; ++i) put16(px, 2 * i, c.in[i]);
        f.addField(px, kRG48, 6);
        // Cleared after the frame is set up, so that just the lines of the matrix call are judged.
        lines.clear();
        ASSERT_TRUE(f.applyVisionResearchMatrix());
        for (int i = 0; i < 3; ++i) EXPECT_EQ(get16(f.imageData(), 2 * i), c.out[i]);
        EXPECT_EQ(!lines.empty() && lines[0] == "g1", c.logs);
    }
    setRuntimeLogSink(old);

    // The table has 4096 entries and is indexed with a sample's top 12 bits, that is the sample
    // divided by 16. A sample of 4660 picks entry 291, which holds 65535 - 4656 = 60879.
    std::array<std::uint16_t, 4096> invert{};
    for (int i = 0; i < 4096; ++i) invert[i] = std::uint16_t(65535 - 16 * i);
    videoFrame f = randomFrame(kRG48, 3, 2);
    const auto before = f.imageData();
    ASSERT_TRUE(f.convertTo(kRG48, invert, invert, invert));
    EXPECT_EQ(get16(f.imageData(), 0), 65535 - 16 * (get16(before, 0) / 16));
    // The form with lookup tables works on RGB samples of 16 bits, so a BGRA frame is refused.
    videoFrame notRgb = randomFrame(kBGRA, 3, 2);
    EXPECT_FALSE(notRgb.convertTo(kRG48, invert, invert, invert));
}

}  // namespace
}  // namespace qb::runtime
