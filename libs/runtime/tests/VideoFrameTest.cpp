// Video frame geometry, timing, metadata, data handling and sample identity.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "libs/common/FileUtil.h"
#include "libs/common/testing/TempDir.h"
#include "libs/runtime/PixelPacking.h"
#include "libs/runtime/videoFrame.h"

namespace qb::runtime {
namespace {

// Each row names a rate and the exact scale and duration wanted for it. 12 divides 600 evenly and
// becomes 600/50, while 48 gives 12.5 and so falls back to 48000/1000. 24 and 25 also divide 600,
// but their own entries win and give 24/1 and 25/1.
TEST(VideoFrameTiming, RatesBecomeTimeScaleAndDuration) {
    struct Case {
        double rate;
        std::uint32_t scale, duration, base;
    } cases[] = {
        {29.97, 30000, 1001, 30}, {23.976, 24000, 1001, 24}, {24, 24, 1, 24},  {12, 600, 50, 12},
        {48, 48000, 1000, 48},    {59.94, 60000, 1001, 60},  {25, 25, 1, 25},  {50, 50, 1, 50},
    };
    for (const Case& c : cases) {
        videoFrame f;
        ASSERT_TRUE(f.setTimeScale(c.rate)) << c.rate;
        EXPECT_EQ(f.timeScale(), c.scale) << c.rate;
        EXPECT_EQ(f.frameDuration(), c.duration) << c.rate;
        EXPECT_EQ(f.timeBaseFromRate(), c.base) << c.rate;
    }
    // NaN fails every comparison, so the check must be written to refuse whatever is not above
    // zero. A refused rate has to leave the frame's starting 600/25 untouched.
    for (double bad : {0.0, -25.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        videoFrame f;
        EXPECT_FALSE(f.setTimeScale(bad));
        EXPECT_EQ(f.timeScale(), 600u);
        EXPECT_EQ(f.frameDuration(), 25u);
    }
    tVFInfo info;
    info.frameDuration = 0;
    EXPECT_EQ(videoFrame(info).timeBaseFromRate(), 0u);  // no division by zero
}

// The frame number is close to the 32-bit limit, so its product with 1001 fits only if both
// factors are widened before the multiplication.
TEST(VideoFrameTiming, DisplayTimeIsSixtyFourBit) {
    tVFInfo info;
    info.frameNumber = 0xFFFFFF00;
    info.frameDuration = 1001;
    videoFrame f(info);
    EXPECT_EQ(f.displayTime(), std::int64_t{0xFFFFFF00} * 1001);
    auto eof = videoFrame::endOfFile(info);
    EXPECT_EQ(eof->getFrameNumber(), 0xFFFFFFFFu);
    EXPECT_TRUE(eof->eofFrame());
    // The end marker's number is 0xFFFFFFFF unsigned, yet its time must be minus one duration.
    // Multiplying the stored number would give a huge positive time instead.
    EXPECT_EQ(eof->displayTime(), -1001);
}

// Known single-field sizes are doubled and marked interlaced even when the caller passes false. A
// full 1920x1080 keeps its height, and there the flag alone decides the mode.
TEST(VideoFrameGeometry, FieldSizesBecomeFrameSizes) {
    struct Case {
        std::uint32_t w, h;
        bool interlace;
        std::uint32_t wantH;
        std::uint8_t wantMode;
    } cases[] = {
        {1920, 540, false, 1080, 1}, {1280, 360, false, 720, 1}, {720, 240, false, 480, 1},
        {720, 288, false, 576, 1},   {1920, 1080, true, 1080, 1}, {1920, 1080, false, 1080, 0},
    };
    for (const Case& c : cases) {
        videoFrame f;
        f.setWidth(c.w, c.h, c.interlace);
        EXPECT_EQ(f.height(), c.wantH) << c.w << "x" << c.h;
        EXPECT_EQ(f.interlaceMode(), c.wantMode) << c.w << "x" << c.h;
    }
}

// Widths are chosen to show the padding: 1918 pixels of k2vuy round up to 1920 and take 3840
// bytes, and one kBGRA pixel still takes 16 * 4 = 64. kV210 counts groups of 48 pixels in 128
// bytes, so 1280 needs 27 groups, or 3456 bytes.
TEST(VideoFrameGeometry, PitchesFollowTheFormatTable) {
    struct Case {
        FourCC format;
        std::uint32_t width;
        std::uint64_t pitch;
    } cases[] = {
        {kV210, 1920, 5120}, {kV210, 1280, 3456}, {k2vuy, 1918, 3840}, {kBGRA, 1, 64},
        {kRG48, 20, 192},    {kRaw, 10, 30},      {kR4fl, 16, 256},    {kDPX0, 17, 128},
    };
    for (const Case& c : cases) {
        videoFrame f;
        f.setWidth(c.width, 4, false);
        // bufferSizeFor also stores the format and pitch in the frame, so it has to run before
        // rowSize is read below.
        EXPECT_EQ(f.bufferSizeFor(c.format), c.pitch * 4) << fourCCText(c.format);
        EXPECT_EQ(f.rowSize(), c.pitch) << fourCCText(c.format);
    }
    // setWidth keeps each format's own pitch: never one beyond the data.
    for (FourCC fmt : {kDPX0, kV210, kR4fl, k2vuy, kB64a}) {
        videoFrame f;
        f.setWidth(64, 4, false);
        f.setPixelFormat(fmt);
        // The second call recomputes the pitch for a buffer that is already allocated. If it came
        // out larger than before, the last rows would lie beyond the data.
        f.setWidth(64, 4, false);
        EXPECT_LE(std::uint64_t{f.rowSize()} * f.height(), f.imageData().size()) << fourCCText(fmt);
    }
    // Sizes are 64-bit: a huge frame's size does not wrap, and no buffer is made for it.
    videoFrame big;
    big.setWidth(65535, 65535, false);
    // About 64 GiB, far over the 4 GiB limit on a frame, so blackFrameof must refuse it before
    // allocating.
    EXPECT_EQ(big.bufferSizeFor(kR4fl), std::uint64_t{16} * 65536 * 65535);
    EXPECT_FALSE(big.blackFrameof(kR4fl));
    EXPECT_TRUE(big.imageData().empty());
}

TEST(VideoFrameData, SecondFieldsBottomUpRowsAndShortData) {
    tVFInfo info;
    info.width = 4;
    info.height = 3;
    videoFrame f(info);
    std::vector<std::uint8_t> rows = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2};
    // A negative pitch means the rows arrive bottom-up. With three rows, the first and last change
    // places and the middle one stays.
    EXPECT_TRUE(f.addField(rows, k2vuy, -4));
    EXPECT_EQ(f.imageData(), (std::vector<std::uint8_t>{2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0}));

    info.interlaceMode = 1;
    videoFrame two(info);
    std::vector<std::uint8_t> first(8, 1), second(8, 2);
    EXPECT_FALSE(two.addField(first, k2vuy, 8));  // awaits its second field
    EXPECT_TRUE(two.addField(second, k2vuy, 8));
    // Two fields of 8 bytes and a 4-byte trailer. The trailer holds the offset at which the second
    // field starts, here 8.
    ASSERT_EQ(two.imageData().size(), 20u);
    std::uint32_t offset;
    std::memcpy(&offset, &two.imageData()[16], 4);
    EXPECT_EQ(offset, 8u);
    two.useSecondField(true);
    // The size seen from the second field runs to the end of the data, so it counts the trailer
    // too: 20 - 8 = 12.
    EXPECT_EQ(two.dataSize(), 12u);
    std::uint8_t b[4];
    ASSERT_TRUE(two.getImageBytes(b, 0, 4));
    EXPECT_EQ(b[0], 2);
    // Offset 10 is counted from the second field, so reading starts at byte 18, where only 2 of
    // the 20 bytes are left.
    EXPECT_FALSE(two.getImageBytes(b, 10, 4));  // past the data: refused, nothing read

    // DPX0 words are swapped only as far as the data goes.
    tVFInfo dpx;
    dpx.width = 8;
    dpx.height = 4;
    videoFrame d(dpx);
    std::vector<std::uint8_t> shortData = {1, 2, 3, 4, 5, 6};
    // With the flag false the words are reversed. Six bytes hold one whole word, so the last two
    // bytes stay as they were.
    EXPECT_TRUE(d.addFieldSwapBytes(shortData, kDPX0, false));
    EXPECT_EQ(d.imageData(), (std::vector<std::uint8_t>{4, 3, 2, 1, 5, 6}));
    std::vector<std::uint8_t> row(d.rowSize());
    // A row is 16 * 4 = 64 bytes, but the frame holds only 6, so the copy must be refused.
    EXPECT_FALSE(d.getImageRow(row.data(), 0));
}

TEST(VideoFrameData, BlackFrames) {
    tVFInfo info;
    info.width = 3;
    info.height = 2;
    videoFrame f(info);
    ASSERT_TRUE(f.blackFrameof(kYU64));
    EXPECT_TRUE(f.isEmpty());
    for (std::uint32_t r = 0; r < 2; ++r)
        for (int x = 0; x < 3; ++x) {
            std::uint32_t w;
            std::memcpy(&w, &f.imageData()[r * f.rowSize() + 4 * x], 4);
            // Bytes 2 and 3 of each pixel are 0xFF and 0x7F, which a little-endian load reads as
            // 0x7FFF0000.
            EXPECT_EQ(w, 0x7FFF0000u);
        }
    ASSERT_TRUE(f.blackFrameof(kV216));  // taken as YU64
    EXPECT_EQ(f.getFrameFormat(), kYU64);
    EXPECT_EQ(f.imageData()[3], 0x7F);
    ASSERT_TRUE(f.blackFrameof(k2vuy));
    // Looking at the second row shows that the painted first row was copied down at the right
    // pitch.
    EXPECT_EQ(f.imageData()[f.rowSize()], 0x7F);
    EXPECT_EQ(f.imageData()[f.rowSize() + 1], 0);
    ASSERT_TRUE(f.blackFrameof(kB64a));
    EXPECT_EQ(f.imageData()[f.rowSize() + 8], 0xFF);
    EXPECT_EQ(f.imageData()[f.rowSize() + 10], 0);
    ASSERT_TRUE(f.blackFrameof(kQBHD));
    // For kQBHD the geometry gives no buffer size, so the call succeeds and leaves no data.
    EXPECT_TRUE(f.imageData().empty());
}

TEST(VideoFrameMetadata, TimeBaseAndMerges) {
    videoFrame f;
    f.setTimeBase(24);
    // With no metadata yet, the time base goes into a nested clipMetadata dictionary. The merge
    // that follows must add CAMR beside it, not replace it.
    EXPECT_EQ(*f.metadata().find("clipMetadata")->find("TIMB"), qb::Value(24u));
    f.addQBHDMetadata({{"CAMR", "X"}});
    EXPECT_EQ(*f.metadata().find("clipMetadata")->find("TIMB"), qb::Value(24u));
    EXPECT_EQ(*f.metadata().find("clipMetadata")->find("CAMR"), qb::Value("X"));

    tVFInfo info;
    info.metadata = qb::Dictionary{{"GUID", qb::Data(16, 1)}};
    videoFrame g(info);
    g.setTimeBase(30);
    // A GUID at the top level makes setTimeBase write TIMB next to it instead of under
    // clipMetadata.
    EXPECT_EQ(*g.metadata().find("TIMB"), qb::Value(30u));
    tVFInfo out;
    g.getInfo(out);
    EXPECT_EQ(out.metadata, g.metadata());
    g.getInfo(out, false);
    // The same struct is used again, so asking for no metadata must clear what the previous call
    // left there.
    EXPECT_TRUE(out.metadata.isNull());
}

// A codec sample: segments, then a metadata chunk (segment 0x4002) of tuples.
std::vector<std::uint8_t> sampleWithTuples(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& tuples) {
    std::vector<std::uint8_t> body;
    for (auto& [tag, value] : tuples) {
        body.insert(body.end(), tag.begin(), tag.end());
        // The low bytes hold the value's length and the top byte a type letter. The loop below
        // writes the word low byte first, and the length leaves out the zero padding up to a
        // multiple of four.
        const std::uint32_t word = std::uint32_t(value.size()) | std::uint32_t('G') << 24;
        for (int i = 0; i < 4; ++i) body.push_back(std::uint8_t(word >> (8 * i)));
        body.insert(body.end(), value.begin(), value.end());
        while (body.size() % 4) body.push_back(0);
    }
    // One ordinary segment comes first, so the chunk is found only by stepping over it. The
    // chunk's length is big-endian and counted in 32-bit words: a 36-byte body gives 9.
    std::vector<std::uint8_t> s = {0, 1, 0, 0, 0x40, 0x02, std::uint8_t(body.size() / 4 >> 8), std::uint8_t(body.size() / 4)};
    s.insert(s.end(), body.begin(), body.end());
    return s;
}

TEST(VideoFrameSample, GuidIsFoundByWalkingTheSegmentsAndNeverWrittenPastTheSample) {
    const std::vector<std::uint8_t> guid(16, 0xAB);
    auto sample = sampleWithTuples({{"UFRM", {1, 2, 3, 4}}, {"GUID", std::vector<std::uint8_t>(16, 0)}});
    int offset = -1;
    ASSERT_TRUE(GuidOffset(sample.data(), &offset, int(sample.size()), fourCC("GUID")));
    // 8 bytes of segment headers, 12 for the whole UFRM tuple, then the GUID tuple's own tag and
    // length word make 28.
    EXPECT_EQ(offset, 8 + 12 + 8);
    videoFrame f;
    ASSERT_TRUE(f.addFieldNoCopy(std::vector<std::uint8_t>(sample), kQBHD));
    ASSERT_TRUE(f.setGUID(std::span<const std::uint8_t, 16>(guid.data(), 16)));
    EXPECT_EQ(std::vector<std::uint8_t>(f.imageData().begin() + offset, f.imageData().begin() + offset + 16), guid);

    // A GUID tuple cut short by the sample's end, or none at all: nothing is written.
    auto cut = sample;
    // The tuple still claims 16 bytes, but only 12 remain.
    cut.resize(sample.size() - 4);
    EXPECT_FALSE(GuidOffset(cut.data(), &offset, int(cut.size()), fourCC("GUID")));
    videoFrame g;
    g.addFieldNoCopy(std::vector<std::uint8_t>(cut), kQBHD);
    EXPECT_FALSE(g.setGUID(std::span<const std::uint8_t, 16>(guid.data(), 16)));
    EXPECT_EQ(g.imageData(), cut);
    // This tuple is complete but only 4 bytes long. Writing 16 into it would run past the end of
    // the sample.
    auto small = sampleWithTuples({{"GUID", {1, 2, 3, 4}}});
    videoFrame h;
    h.addFieldNoCopy(std::vector<std::uint8_t>(small), kQBHD);
    EXPECT_FALSE(h.setGUID(std::span<const std::uint8_t, 16>(guid.data(), 16)));
    EXPECT_FALSE(GuidOffset(nullptr, &offset, 10, fourCC("GUID")));
}

TEST(VideoFrameFiles, ThumbnailAndAtomicWrite) {
    tVFInfo info;
    info.width = 16;
    info.height = 8;
    videoFrame f(info);
    f.blackFrameof(kBGRA);
    for (std::uint32_t y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) f.imageData()[y * f.rowSize() + 4 * x] = 200;  // blue in the left block
    auto t = f.thumbnail();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->width, 2u);
    EXPECT_EQ(t->height, 1u);
    // The thumbnail is RGBA while the frame is BGRA, so blue moves from the first byte to the
    // third. Each 8x8 block is one flat colour, so its mean is exactly 200 or 0.
    EXPECT_EQ(t->pixels, (std::vector<std::uint8_t>{0, 0, 200, 255, 0, 0, 0, 255}));
    f.blackFrameof(k2vuy);
    EXPECT_FALSE(f.thumbnail());

    const qb::test::TempDir tmp("qbvf");
    const auto& dir = tmp.path;
    // The link's target does not exist yet. The write must create it through the link and leave
    // the link itself in place.
    std::filesystem::create_symlink(dir / "target.raw", dir / "link.raw");
    ASSERT_TRUE(f.writeToFile(dir / "link.raw"));
    std::error_code ec;
    auto written = qb::readWholeFile(dir / "target.raw", ec);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, f.imageData());
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.raw"));
}

TEST(VideoFrameBuffers, RecycledBuffersComeBackOnlyFromFramesThatOfferThem) {
    // 4,147,200 bytes, which is above the pool's 1 MiB minimum. A smaller buffer would not be kept
    // and the test would show nothing.
    const std::uint64_t size = std::uint64_t{1920} * 2 * 1080;
    const std::uint8_t* offered = nullptr;
    {
        videoFrame kept;
        // Two bytes larger than the offered buffer, so a lookup by exact size can tell the two
        // apart.
        kept.addFieldNoCopy(std::vector<std::uint8_t>(size + 2, 0x33), k2vuy);  // not offered
        videoFrame frame;
        std::vector<std::uint8_t> pixels = videoFrame::takeBuffer(size);
        ASSERT_EQ(pixels.size(), size);
        std::fill(pixels.begin(), pixels.end(), 0x5A);
        // Moving a vector keeps its storage, so this address still identifies the buffer after the
        // frame has died and the pool has handed it out again.
        offered = pixels.data();
        frame.addFieldNoCopy(std::move(pixels), k2vuy, true);
    }
    EXPECT_TRUE(videoFrame::takeBuffer(size + 2) == std::vector<std::uint8_t>(size + 2, 0))
        << "a frame that did not offer its buffer keeps it";
    const std::vector<std::uint8_t> again = videoFrame::takeBuffer(size);
    ASSERT_EQ(again.size(), size);
    EXPECT_EQ(again.data(), offered) << "the dead frame's buffer, not a new one";
    EXPECT_EQ(again.front(), 0x5A) << "stale bytes: no fill";
    // The first buffer is still held by the variable above, so this one has to be newly allocated
    // and therefore zeroed.
    const std::vector<std::uint8_t> fresh = videoFrame::takeBuffer(size);
    EXPECT_TRUE(std::all_of(fresh.begin(), fresh.end(), [](std::uint8_t b) { return b == 0; }));
}

// Once no conversion runs, the kept buffers are let go: the next one asked for is a new one.
TEST(VideoFrameBuffers, ReleasedBuffersAreNotHandedOutAgain) {
    const std::uint64_t size = std::uint64_t{1920} * 2 * 1080;
    {
        videoFrame frame;
        frame.addFieldNoCopy(std::vector<std::uint8_t>(size, 0x5A), k2vuy, true);
    }
    videoFrame::releaseRecycledBuffers();
    const std::vector<std::uint8_t> next = videoFrame::takeBuffer(size);
    ASSERT_EQ(next.size(), size);
    // Zeros show a new allocation, since a recycled buffer would still hold 0x5A.
    EXPECT_TRUE(std::all_of(next.begin(), next.end(), [](std::uint8_t b) { return b == 0; }));
}

// The answer is true only if the pixels fill the whole pitch: 1918 pixels of k2vuy use 3836 of
// 3840 bytes. kQBHD is false even at 1920, where the plain arithmetic would match, and a format
// without a known pixel size is false too.
TEST(VideoFrameBuffers, RowsWithoutPaddingAreKnownByFormatAndWidth) {
    struct Case {
        FourCC format;
        std::uint32_t width;
        bool all;
    } cases[] = {{k2vuy, 1920, true},  {k2vuy, 1918, false}, {kRG48, 1280, true}, {kRG48, 1270, false},
                 {kYU64, 3840, true},  {kDPX0, 2048, true},  {kV210, 1920, true}, {kV210, 1280, false},
                 {kQBHD, 1920, false}, {fourCC("BYR2"), 1920, false}};
    for (const Case& c : cases) EXPECT_EQ(videoFrame::rowIsAllPixels(c.format, c.width), c.all) << fourCCText(c.format) << c.width;
}

}  // namespace
}  // namespace qb::runtime
