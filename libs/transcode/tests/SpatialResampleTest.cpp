// The spatial resample stage and its scaler: geometry of the fitting modes, flips and scaling
// judged against ffmpeg, frames of another size mid-stream, and the fisheye warp.
#include <cmath>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "libs/movie/testing/TestTools.h"
#include "libs/runtime/PixelPacking.h"
#include "libs/runtime/videoFrame.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/QBSpatialResample.h"
#include "libs/transcode/tests/StageRun.h"

namespace {

using namespace qb::transcode;
using namespace qb::runtime;

// ffmpeg's test picture as tight uyvy422 rows.
std::vector<std::uint8_t> testPicture(const qbtest::ScratchDir& dir, int w, int h) {
    // The size is part of the name, so one test can make pictures of two sizes in the same folder.
    // The width must be even, since uyvy422 stores pixels in pairs: four bytes, Cb Y0 Cr Y1, for
    // each two pixels.
    const std::string path = dir.file("in_" + std::to_string(w) + "x" + std::to_string(h) + ".raw");
    int rc = 0;
    qbtest::run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + std::to_string(w) + "x" + std::to_string(h) +
                    " -frames:v 1 -pix_fmt uyvy422 -f rawvideo '" + path + "'",
                &rc);
    // EXPECT and not ASSERT, because ASSERT returns without a value and so compiles only in void
    // functions. After a failure the caller still gets whatever bytes could be read, and checks
    // sizes itself where it matters.
    EXPECT_EQ(rc, 0);
    return qbtest::readBytes(path);
}

// What ffmpeg makes of a uyvy422 picture through a filter chain, as tight uyvy422 rows.
std::vector<std::uint8_t> ffmpegFilter(const qbtest::ScratchDir& dir, const std::vector<std::uint8_t>& in, int w,
                                       int h, const std::string& filter) {
    // Each call overwrites the same two files, so the result is read into memory before returning.
    // Raw video has no header: the size and pixel format on the command line must match the bytes
    // passed in.
    const std::string src = dir.file("filter_in.raw"), out = dir.file("filter_out.raw");
    qbtest::writeBytes(src, in);
    int rc = 0;
    qbtest::run("ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt uyvy422 -s " + std::to_string(w) + "x" +
                    std::to_string(h) + " -i '" + src + "' -vf '" + filter + "' -pix_fmt uyvy422 -f rawvideo '" + out +
                    "'",
                &rc);
    EXPECT_EQ(rc, 0);
    return qbtest::readBytes(out);
}

// Wraps tight pixel rows in a frame of one field, with a pitch of exactly w * bytesPerPixel. That
// suits 2vuy (2) and YU64 (4) but not v210, whose pixels do not take a whole number of bytes.
std::shared_ptr<videoFrame> frameOf(const std::vector<std::uint8_t>& pixels, int w, int h, FourCC format = k2vuy,
                                    int bytesPerPixel = 2) {
    tVFInfo info;
    info.width = info.trackWidth = std::uint32_t(w);
    info.height = std::uint32_t(h);
    auto f = std::make_shared<videoFrame>(info);
    EXPECT_TRUE(f->addField(pixels, format, w * bytesPerPixel));
    // A recognisable value, looked for again on the output by the flip and fisheye tests: a stage
    // that builds a new frame has to carry the completion over to it.
    f->setCompletion(321);
    return f;
}

// Copies the visible part of each row and steps by rowSize(), so padding at the end of a row never
// reaches a comparison with ffmpeg's unpadded output.
std::vector<std::uint8_t> tightRows(const videoFrame& f, int bytesPerPixel = 2) {
    std::vector<std::uint8_t> out;
    const std::size_t row = std::size_t(f.width()) * bytesPerPixel;
    for (std::uint32_t y = 0; y < f.height(); ++y) {
        const std::uint8_t* p = f.getImage() + std::size_t(y) * f.rowSize();
        out.insert(out.end(), p, p + row);
    }
    return out;
}

// Drives the resampling worker directly, one frame per call, with default-made pipe ends because
// frames go in as an argument and come back as the return value. Parameters are set in the
// constructor, so no frame can arrive before them, and cleanup runs even when an ASSERT leaves the
// test early.
struct Worker {
    QBSpatialResample w{PipeIn{}, PipeOut{}};
    explicit Worker(qb::Dictionary parameters) { w.initParameters(PipePayload::make(qb::Value(std::move(parameters)))); }
    std::shared_ptr<videoFrame> run(std::shared_ptr<videoFrame> f) {
        return w.processCreateFrame(PipePayload(std::move(f))).share<videoFrame>();
    }
    ~Worker() { w.cleanup(); }
};

// Mode, as the tests below use it: 0 keeps the requested width and derives the height from the
// picture's shape, 1 crops the centre to fill the request, 2 fits the whole picture inside it with
// borders, 3 stretches to exactly the requested size.
qb::Dictionary resize(double width, double height, int mode, bool flipH = false, bool flipV = false) {
    return {{kRDCImageSizeEnable, 1},           {kRDCResizedWidth, width},
            {kRDCResizedHeight, height},        {kRDCCenterCrop, mode},
            {kRDCImageFlipHorizontal, flipH ? 1 : 0}, {kRDCImageFlipVertical, flipV ? 1 : 0}};
}

TEST(SpatialResample, FittingModes) {
    struct Case {
        std::uint32_t w, h;
        double W, H;
        int mode;
        ScaleRect source, destination;
        int outW, outH;
        bool scaler;
    };
    // Worked through: mode 0 gives 1280 * 1080 / 1920 = 720 rows, not the 1000 asked for. Mode 2
    // scales 1440 to 1440 * 720 / 1080 = 960 columns and centres them at (1280 - 960) / 2 = 160.
    // Mode 1 cuts a 1080 square starting at (1920 - 1080) / 2 = 420. An unchanged size needs no
    // scaler.
    const Case cases[] = {
        {1920, 1080, 1280, 1000, 0, {0, 0, 1920, 1080}, {0, 0, 1280, 720}, 1280, 720, true},
        {1440, 1080, 1280, 720, 2, {0, 0, 1440, 1080}, {160, 0, 960, 720}, 1280, 720, true},
        {1920, 1080, 1080, 1080, 1, {420, 0, 1080, 1080}, {0, 0, 1080, 1080}, 1080, 1080, true},
        {1920, 1080, 1280, 720, 3, {0, 0, 1920, 1080}, {0, 0, 1280, 720}, 1280, 720, true},
        {1920, 1080, 1920, 1080, 0, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1920, 1080, false},
        // Letterbox: a wide picture fitted inside a 4:3 frame.
        {1920, 1080, 640, 480, 2, {0, 0, 1920, 1080}, {0, 60, 640, 360}, 640, 480, true},
    };
    for (const Case& c : cases) {
        const auto g = resampleGeometry(c.w, c.h, 1, 1, c.W, c.H, c.mode, false, false);
        ASSERT_TRUE(g) << c.w << "x" << c.h << " mode " << c.mode;
        EXPECT_EQ(g->needsScaler, c.scaler) << c.mode;
        EXPECT_EQ(g->outputWidth, c.outW) << c.mode;
        EXPECT_EQ(g->outputHeight, c.outH) << c.mode;
        // Flattened so that a failure names its field: 0 to 3 are the source's x, y, width and
        // height, 4 to 7 the destination's. The comparison is exact, as these cases work out to
        // whole numbers.
        const double got[] = {g->source.x, g->source.y, g->source.width, g->source.height,
                              g->destination.x, g->destination.y, g->destination.width, g->destination.height};
        const double want[] = {c.source.x, c.source.y, c.source.width, c.source.height,
                               c.destination.x, c.destination.y, c.destination.width, c.destination.height};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], want[i]) << "mode " << c.mode << " field " << i;
    }
    // Spacing 0 is taken as square pixels, not divided by.
    const auto zero = resampleGeometry(1920, 1080, 1, 0, 1280, 720, 0, false, false);
    ASSERT_TRUE(zero);
    // The same height that square pixels give: 1280 * 1080 / 1920.
    EXPECT_EQ(zero->outputHeight, 720);
    // Sizes that cannot be made: no source height, requested sizes that are no pixel count.
    EXPECT_FALSE(resampleGeometry(1920, 0, 1, 1, 1280, 720, 0, false, false));
    // NaN needs its own case because every ordered comparison with it is false, so a check written
    // only as "too small or too large" would let it through. Mode 3 uses the requested width as it
    // stands.
    for (double bad : {0.0, -640.0, std::nan(""), double(INFINITY), 1e9})
        EXPECT_FALSE(resampleGeometry(1920, 1080, 1, 1, bad, 720, 3, false, false)) << bad;
    // The width alone passes for a pixel count; it is the derived height, 16000 * 1080 / 4 =
    // 4,320,000, that must be refused. Limits therefore have to be applied after the fit, not only
    // to the request.
    EXPECT_FALSE(resampleGeometry(4, 1080, 1, 1, 16000, 720, 0, false, false));  // fit width: 4 million rows
}

TEST(SpatialResample, FlipsEqualFfmpeg) {
    qbtest::ScratchDir dir;
    const int w = 96, h = 54;
    const auto in = testPicture(dir, w, h);
    ASSERT_EQ(in.size(), std::size_t(w * h * 2));
    struct Case {
        bool h, v;
        const char* filter;
    };
    // With the size change on at the same size, and with it off (a rig mounted upside down):
    // the flip keys mirror either way.
    for (const bool resizing : {true, false})
        for (const Case& c : {Case{true, false, "hflip"}, Case{false, true, "vflip"}, Case{true, true, "hflip,vflip"}}) {
            SCOPED_TRACE(resizing ? "resize on" : "no resize");
            // Mode 3 at the picture's own size keeps the scale at 1, so the flip is the only
            // change and the result can be compared byte for byte.
            qb::Dictionary parameters = resize(w, h, 3, c.h, c.v);
            if (!resizing)
                parameters = {{kRDCImageFlipHorizontal, c.h ? 1 : 0}, {kRDCImageFlipVertical, c.v ? 1 : 0}};
            Worker worker(parameters);
            const auto out = worker.run(frameOf(in, w, h));
            ASSERT_TRUE(out);
            ASSERT_EQ(out->width(), std::uint32_t(w));
            ASSERT_EQ(out->height(), std::uint32_t(h));
            EXPECT_EQ(out->completed(), 321u);
            EXPECT_FALSE(out->isEmpty());
            // An exact match also covers the order within a pixel pair: a horizontal mirror has to
            // turn Cb Y0 Cr Y1 into Cb Y1 Cr Y0. Reversing the bytes would swap the chroma, and
            // moving whole pairs would leave the two lumas the wrong way round.
            EXPECT_EQ(tightRows(*out), ffmpegFilter(dir, in, w, h, c.filter)) << c.filter;
        }
    // Neither key: the frame passes on untouched.
    Worker plain(qb::Dictionary{{kRDCImageFlipHorizontal, 0}, {kRDCImageFlipVertical, 0}});
    const auto frame = frameOf(in, w, h);
    // Compares pointers, not pixels: the very same frame must come back, with no copy made.
    EXPECT_EQ(plain.run(frame), frame);
}

// The bytes are promoted to int before subtracting, so a negative difference does not wrap. Sizes
// that differ fail the test, but the loop still stays within the shorter one. Two empty inputs
// give 0, so callers check beforehand that there is a picture.
int largestDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    EXPECT_EQ(a.size(), b.size());
    int worst = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

TEST(SpatialResample, ScalingIsWithinOneOfLibswscaleBilinear) {
    qbtest::ScratchDir dir;
    const int w = 192, h = 108;
    const auto in = testPicture(dir, w, h);
    struct Case {
        int W, H;
    };
    // Down by 1.5 and by 3 (the filter widens), and up.
    for (const Case& c : {Case{128, 72}, Case{64, 36}, Case{320, 180}, Case{200, 150}}) {
        // Mode 3 gives exactly the size asked for, as ffmpeg's scale=W:H does. The 200x150 case
        // also changes the shape, with a factor of about 1.04 across and 1.39 down, so mixing up
        // the two axes would show.
        Worker worker(resize(c.W, c.H, 3));
        const auto out = worker.run(frameOf(in, w, h));
        ASSERT_TRUE(out);
        ASSERT_EQ(out->width(), std::uint32_t(c.W));
        ASSERT_EQ(out->height(), std::uint32_t(c.H));
        const auto want = ffmpegFilter(dir, in, w, h,
                                       "scale=" + std::to_string(c.W) + ":" + std::to_string(c.H) +
                                           ":flags=bilinear+accurate_rnd+full_chroma_inp");
        EXPECT_LE(largestDifference(tightRows(*out), want), 1) << c.W << "x" << c.H;
    }
}

TEST(SpatialResample, SixteenAndTenBitFormatsScaleLikeEightBit) {
    qbtest::ScratchDir dir;
    const int w = 96, h = 54;
    const auto in = testPicture(dir, w, h);
    // The same picture as YU64 (Y0 Cr Y1 Cb words).
    std::vector<std::uint8_t> yu64(std::size_t(w) * h * 4);
    for (std::size_t p = 0; p < in.size() / 4; ++p) {
        // Each eight-bit sample goes into the high byte of its word, and the order changes from Cb
        // Y0 Cr Y1 to Y0 Cr Y1 Cb.
        const std::uint16_t words[4] = {std::uint16_t(in[4 * p + 1] << 8), std::uint16_t(in[4 * p + 2] << 8),
                                        std::uint16_t(in[4 * p + 3] << 8), std::uint16_t(in[4 * p] << 8)};
        std::memcpy(&yu64[8 * p], words, 8);
    }
    // The mirror is on as well, so a path that scales properly but swaps samples wrongly for its
    // format is caught too.
    Worker eight(resize(64, 36, 3, true, false)), sixteen(resize(64, 36, 3, true, false));
    const auto a = eight.run(frameOf(in, w, h));
    const auto b = sixteen.run(frameOf(yu64, w, h, kYU64, 4));
    ASSERT_TRUE(a && b);
    ASSERT_EQ(b->getFrameFormat(), kYU64);
    const auto wide = tightRows(*b, 4);
    std::vector<std::uint8_t> narrowed(wide.size() / 4 * 2);
    for (std::size_t p = 0; p < wide.size() / 8; ++p) {
        std::uint16_t words[4];
        std::memcpy(words, &wide[8 * p], 8);
        // Back to 2vuy order, keeping the high byte. This cuts off the fraction instead of
        // rounding: 99.6 becomes 99 here but may be 100 in the eight-bit path, hence the tolerance
        // of one.
        const std::uint8_t bytes[4] = {std::uint8_t(words[3] >> 8), std::uint8_t(words[0] >> 8),
                                       std::uint8_t(words[1] >> 8), std::uint8_t(words[2] >> 8)};
        std::memcpy(&narrowed[4 * p], bytes, 4);
    }
    EXPECT_LE(largestDifference(narrowed, tightRows(*a)), 1);

    // And as v210, through the row packers.
    const std::uint32_t pitch = std::uint32_t(videoFrame::rowPitchFor(kV210, w));
    std::vector<std::uint8_t> v210(std::size_t(pitch) * h);
    std::vector<std::uint16_t> samples(std::size_t(w) * 2);
    for (int y = 0; y < h; ++y) {
        for (int p = 0; p < w / 2; ++p) {
            const std::uint8_t* q = &in[std::size_t(y) * w * 2 + 4 * p];
            // Eight bits to ten, in the same Y0 Cr Y1 Cb order as the YU64 words above.
            const std::uint16_t s[4] = {std::uint16_t(q[1] << 2), std::uint16_t(q[2] << 2), std::uint16_t(q[3] << 2),
                                        std::uint16_t(q[0] << 2)};
            std::memcpy(&samples[4 * p], s, 8);
        }
        // v210 packs six pixels into a 16-byte block, and the last argument is the block count
        // rounded up: (96 + 5) / 6 = 16. Rows start at multiples of the pitch, which may be longer
        // than the blocks written.
        packV210Row(samples.data(), w, &v210[std::size_t(y) * pitch], (w + 5) / 6);
    }
    tVFInfo info;
    info.width = info.trackWidth = w;
    info.height = h;
    auto tenBit = std::make_shared<videoFrame>(info);
    // Built by hand because frameOf derives its pitch from whole bytes per pixel.
    ASSERT_TRUE(tenBit->addField(v210, kV210, std::int32_t(pitch)));
    Worker packed(resize(64, 36, 3, true, false));
    const auto c = packed.run(tenBit);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->getFrameFormat(), kV210);
    std::vector<std::uint8_t> unpacked;
    std::vector<std::uint16_t> row(64 * 2);
    for (std::uint32_t y = 0; y < c->height(); ++y) {
        unpackV210Row(c->getImage() + std::size_t(y) * c->rowSize(), 64, row.data());
        // Index 3 is Cb, so 3, 0, 1, 2 restores Cb Y0 Cr Y1, and the shift by two brings ten bits
        // back to eight.
        for (int p = 0; p < 32; ++p)
            for (int k : {3, 0, 1, 2}) unpacked.push_back(std::uint8_t(row[4 * p + k] >> 2));
    }
    EXPECT_LE(largestDifference(unpacked, tightRows(*a)), 1);
}

TEST(SpatialResample, FramesOfAnotherSizeGetTheirOwnScaler) {
    qbtest::ScratchDir dir;
    // Mode 0, so the 27 is not binding: the height follows from each frame's own shape.
    Worker worker(resize(48, 0 + 27, 0));
    const auto big = testPicture(dir, 96, 54), small = testPicture(dir, 64, 48);
    auto first = worker.run(frameOf(big, 96, 54));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->height(), 27u);
    // A 4:3 frame after a 16:9 one: fitted to its own shape, read within its own rows.
    auto second = worker.run(frameOf(small, 64, 48));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->width(), 48u);
    // 48 * 48 / 64 = 36. Geometry kept from the first frame would give 27 rows here.
    EXPECT_EQ(second->height(), 36u);
    const auto want = ffmpegFilter(dir, small, 64, 48, "scale=48:36:flags=bilinear+accurate_rnd+full_chroma_inp");
    EXPECT_LE(largestDifference(tightRows(*second), want), 1);
}

TEST(SpatialResample, TheStageResizesEveryFrameInOrder) {
    qbtest::ScratchDir dir;
    const auto pixels = testPicture(dir, 96, 54);
    std::vector<std::shared_ptr<videoFrame>> frames;
    for (std::uint32_t i = 0; i < 5; ++i) {
        frames.push_back(frameOf(pixels, 96, 54));
        // The five frames share the same pixels, so the number is the one thing that shows whether
        // their order was kept.
        frames.back()->setFrameNumber(i);
    }
    PipeChannel in, out;
    qb::Dictionary parameters = resize(64, 36, 0);
    QBPipeSpatialResample stage(qb::Value(parameters), in.reader(), out.writer(), 1);
    const auto [results, tags] = qbtest::runStage(stage, in, out, frames);
    ASSERT_EQ(results.size(), frames.size());
    for (std::uint32_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i]->getFrameNumber(), i);
        EXPECT_EQ(results[i]->width(), 64u);
        EXPECT_EQ(results[i]->height(), 36u);
    }
    // The stream must stay framed by its control messages: the init tag goes out before the first
    // frame, and the end tag after the last.
    EXPECT_EQ(tags.front(), kPipeInit);
    EXPECT_EQ(tags.back(), kPipeEnd);
}

TEST(SpatialResample, CameraLensFromMetadata) {
    struct Case {
        qb::Dictionary clip;
        CameraLens want;
    };
    const Case cases[] = {
        {{{"FIRM", "HD3.02.01.00"}, {"LENS", "S"}, {std::string("FOV\0", 4), "M"}}, {3, 2, 0, 1}},
        {{{"FIRM", "HD3.11.01.00"}, {"SETT", qb::Array{0, 0x22 | 0x0100}}}, {3, 11, -1, 3}},
        {{{"FIRM", "HD3.11.01.00"}, {"SETT", qb::Array{0, 0x04}}}, {3, 11, -1, 2}},
        {{{"FIRM", "HD3.01.01.00"}}, {3, 1, -1, 0}},
        {{{"FIRM", "HD2.1"}}, {-1, -1, -1, -1}},  // five characters or fewer
        {{{"FIRM", "HD2.7X"}, {"LENS", qb::Array{"T"}}}, {2, -1, 1, -1}},
    };
    // The frame's own wrapper, and the one the decode stages put the clip's tags in.
    for (const char* wrapper : {"clipMetadata", kClipMetadata})
        for (const Case& c : cases) {
            const CameraLens got = cameraLensFrom(qb::Value(qb::Dictionary{{wrapper, c.clip}}));
            EXPECT_EQ(got.generation, c.want.generation) << wrapper;
            EXPECT_EQ(got.model, c.want.model) << wrapper;
            EXPECT_EQ(got.lens, c.want.lens) << wrapper;
            EXPECT_EQ(got.fovMode, c.want.fovMode) << wrapper;
        }
}

TEST(SpatialResample, FisheyeRemovalWarpsOnly2vuy) {
    const int w = 1280, h = 720;
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            pixels[std::size_t(y) * w * 2 + 2 * x] = 128;
            // A checkerboard of 8-pixel squares with luma 16 or 216 over neutral chroma, so that
            // moved pixels show up nearly anywhere in the picture.
            pixels[std::size_t(y) * w * 2 + 2 * x + 1] = std::uint8_t(16 + (x / 8 + y / 8) % 2 * 200);
        }
    const qb::Dictionary camera{{"FIRM", "HD3.02.01.00"}, {std::string("FOV\0", 4), "W"}};
    Worker worker({{kRDCFisheyeRemovalEnable, 1}});
    auto in = frameOf(pixels, w, h);
    // The camera's tags travel on the frame, not in the stage's parameters, which only switch the
    // removal on.
    in->addQBHDMetadata(camera);
    auto out = worker.run(in);
    ASSERT_TRUE(out);
    ASSERT_NE(out.get(), in.get());
    EXPECT_EQ(out->width(), std::uint32_t(w));
    EXPECT_EQ(out->completed(), 321u);
    const auto warped = tightRows(*out);
    // The centre stays in place; the corners are pulled in, and the zoom leaves no black corner.
    const std::size_t centre = std::size_t(h / 2) * w * 2 + w;
    // Pixel (640, 360): 640 / 8 + 360 / 8 = 125 is odd, so its luma is 216. The +1 steps over the
    // chroma byte.
    EXPECT_EQ(warped[centre + 1], pixels[centre + 1]);
    EXPECT_NE(warped, pixels);
    // Row 2, pixel 4. The source holds no luma below 16, so a 0 here would mean a spot not filled
    // from the picture.
    EXPECT_NE(warped[std::size_t(2) * w * 2 + 4 * 2 + 1], 0);

    // Another format passes on untouched rather than read as 2vuy.
    std::vector<std::uint8_t> wide(std::size_t(64) * 36 * 4, 0x40);
    auto yu64 = frameOf(wide, 64, 36, kYU64, 4);
    // The same camera tags as before, so a frame left alone cannot be put down to missing lens
    // data.
    yu64->addQBHDMetadata(camera);
    Worker other({{kRDCFisheyeRemovalEnable, 1}});
    EXPECT_EQ(other.run(yu64).get(), yu64.get());
}

}  // namespace
