// The deinterlace and pulldown removal stage: 3:2 pulldown made by ffmpeg's telecine filter
// removed exactly, the frame-rate and switch rules, and frames the repeated-frame test and the
// field merge must not trip over (too small to sample, 16-bit sums, a held field of another
// size).
#include <algorithm>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "libs/movie/testing/TestTools.h"
#include "libs/runtime/videoFrame.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/QBDeinterlace.h"
#include "libs/transcode/tests/StageRun.h"

namespace {

using namespace qb::transcode;
using namespace qb::runtime;

// Rows are packed with no padding (w * bytesPerPixel bytes each), so a frame that passes unchanged
// has imageData() equal to the vector given here. The rate is scale / duration: 30000 and 1001
// make 29.97 frames a second. No frame number is set, so a number a test checks later comes from
// the stage.
std::shared_ptr<videoFrame> frameOf(std::vector<std::uint8_t> pixels, std::uint32_t w, std::uint32_t h,
                                    std::uint32_t scale, std::uint32_t duration, FourCC format = k2vuy,
                                    std::uint32_t bytesPerPixel = 2) {
    tVFInfo info;
    info.width = info.trackWidth = w;
    info.height = h;
    info.timeScale = scale;
    info.frameDuration = duration;
    auto f = std::make_shared<videoFrame>(info);
    EXPECT_TRUE(f->addField(pixels, format, std::int32_t(w * bytesPerPixel)));
    return f;
}

// ffmpeg's test picture at 24000/1001 as uyvy422 frames, with a filter after the conversion.
std::vector<std::vector<std::uint8_t>> picture(const qbtest::ScratchDir& dir, int w, int h, int frames,
                                               const std::string& filter) {
    // Successive calls with one ScratchDir reuse this file; that works because each call reads its
    // frames into memory before the next one overwrites it.
    const std::string path = dir.file("frames.raw");
    int rc = 0;
    // The filter is pasted straight after "format=uyvy422", so a non-empty one must bring its own
    // leading comma. -frames:v counts what leaves the filter: with telecine it is the number of
    // telecined frames, not of film frames.
    qbtest::run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + std::to_string(w) + "x" +
                    std::to_string(h) + ":rate=24000/1001 -vf format=uyvy422" + filter + " -frames:v " +
                    std::to_string(frames) + " -pix_fmt uyvy422 -f rawvideo '" + path + "'",
                &rc);
    EXPECT_EQ(rc, 0);
    const auto all = qbtest::readBytes(path);
    const std::size_t n = std::size_t(w) * h * 2;
    std::vector<std::vector<std::uint8_t>> out;
    // A partial frame at the end is left out, so short output from ffmpeg shows up as a wrong
    // count below.
    for (std::size_t at = 0; at + n <= all.size(); at += n) out.emplace_back(all.begin() + at, all.begin() + at + n);
    EXPECT_EQ(out.size(), std::size_t(frames));
    return out;
}

// Calls the deinterlacer directly, without channels. Its cadence state carries over from frame to
// frame, so each case needs a fresh Worker and its frames in order.
struct Worker {
    QBDeinterlace w{PipeIn{}, PipeOut{}};
    explicit Worker(qb::Dictionary parameters) { w.initParameters(PipePayload::make(qb::Value(std::move(parameters)))); }
    // The frames that come out (dropped ones as null).
    std::vector<std::shared_ptr<videoFrame>> run(const std::vector<std::shared_ptr<videoFrame>>& in) {
        // One entry per input, so out[i] is always the answer to in[i].
        std::vector<std::shared_ptr<videoFrame>> out;
        for (const auto& f : in) out.push_back(w.processCreateFrame(PipePayload(f)).share<videoFrame>());
        return out;
    }
};

TEST(Deinterlace, TelecinedFramesComeBackWholeThroughThePipe) {
    qbtest::ScratchDir dir;
    const int w = 160, h = 576;
    const auto progressive = picture(dir, w, h, 8, "");
    // Pattern 23 spreads four film frames over five video frames, so these 10 frames hold the same
    // 8 film frames as above.
    const auto telecined = picture(dir, w, h, 10, ",telecine=pattern=23");

    PipeChannel in, out;
    QBPipeDeinterlace stage(qb::Dictionary{{kMOVPulldown, 5}}, in.reader(), out.writer(), 1);
    std::vector<std::shared_ptr<videoFrame>> frames;
    // Telecine raises the rate by 5/4: 24000/1001 becomes 30000/1001, and the stage has to bring
    // it back.
    for (const auto& pixels : telecined) frames.push_back(frameOf(pixels, w, h, 30000, 1001));
    const auto [results, tags] = qbtest::runStage(stage, in, out, frames);

    // Dropped frames do not appear in the results, unlike in Worker::run. This must stop the test
    // on a mismatch, because the loop indexes progressive by result.
    ASSERT_EQ(results.size(), progressive.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i]->getFrameNumber(), i);
        EXPECT_EQ(results[i]->timeScale(), 24000u);
        EXPECT_EQ(results[i]->frameDuration(), 1001u);
        EXPECT_TRUE(results[i]->imageData() == progressive[i]) << "frame " << i;
    }
    EXPECT_EQ(tags.front(), kPipeInit);
    EXPECT_EQ(tags.back(), kPipeEnd);
}

TEST(Deinterlace, AdaptiveCadenceLocksOntoTelecine) {
    qbtest::ScratchDir dir;
    const int w = 160, h = 576;
    const auto progressive = picture(dir, w, h, 40, "");
    const auto telecined = picture(dir, w, h, 50, ",telecine=pattern=23");
    for (int type : {1, 8}) {
        Worker worker({{kMOVPulldown, type}});
        std::vector<std::shared_ptr<videoFrame>> in;
        for (const auto& p : telecined) in.push_back(frameOf(p, w, h, 30000, 1001));
        const auto out = worker.run(in);
        int delivered = 0, whole = 0;
        for (const auto& f : out) {
            if (!f) continue;
            EXPECT_EQ(f->getFrameNumber(), std::uint32_t(delivered)) << type;
            EXPECT_EQ(f->timeScale(), 24000u);
            ++delivered;
            // Looks for the survivor among all the film frames, not at its own index, since an
            // extra frame kept while locking would shift every later position. Each survivor adds
            // at most one.
            whole += std::count(progressive.begin(), progressive.end(), f->imageData()) > 0;
        }
        EXPECT_TRUE(worker.w.cadenceLocked()) << type;
        // About one frame in five goes; once locked, the survivors are the film frames themselves
        // (until then they are deinterlaced).
        EXPECT_NEAR(delivered, 40, 1) << type;  // locking may keep one more
        EXPECT_GE(whole, 25) << type;
    }
}

TEST(Deinterlace, RateRulesAndSwitches) {
    const std::uint32_t w = 64, h = 128;
    const std::vector<std::uint8_t> grey(std::size_t(w) * h * 2, 0x80);
    auto frames = [&](int n, std::uint32_t scale, std::uint32_t duration) {
        std::vector<std::shared_ptr<videoFrame>> v;
        // Every frame is a separate object with the same grey pixels, so only the pointer can tell
        // a passed frame from a new one.
        for (int i = 0; i < n; ++i) v.push_back(frameOf(grey, w, h, scale, duration));
        return v;
    };
    // The length of kept also sets how many frames are fed in.
    struct Case {
        const char* what;
        qb::Dictionary parameters;
        std::uint32_t scale, duration;
        std::vector<int> kept;  // 1 passed as it came, 2 a new (deinterlaced) frame, 0 dropped
        std::uint32_t outScale;
    };
    const Case cases[] = {
        {"23.976 with an adaptive type passes untouched", {{kMOVPulldown, 1}}, 24000, 1001, {1, 1, 1, 1}, 24000},
        {"25 with a fixed cadence is deinterlaced", {{kMOVPulldown, 5}}, 25, 1, {2, 2, 2, 2}, 25},
        {"type 4 drops every other frame and retimes to 30", {{kMOVPulldown, 4}}, 60, 1, {1, 0, 1, 0, 1, 0}, 30},
        {"type 3 drops its first frame", {{kMOVPulldown, 3}}, 30000, 1001, {0, 1}, 24000},
        {"chroma blending ignores the rest", {{kMOVPulldown, 5}, {kFilter420To422, 1}, {kMOVDeinterlace, 1}},
         30000, 1001, {1, 1, 1, 1, 1}, 30000},
        {"deinterlacing alone keeps the rate", {{kMOVDeinterlace, 1}}, 30000, 1001, {2, 2}, 30000},
    };
    for (const Case& c : cases) {
        Worker worker(c.parameters);
        const auto in = frames(int(c.kept.size()), c.scale, c.duration);
        const auto out = worker.run(in);
        std::uint32_t delivered = 0;
        for (std::size_t i = 0; i < in.size(); ++i) {
            // Same pointer means passed through, even if retimed: type 4 answers the input object
            // itself, now with time scale 30 instead of 60.
            const int got = !out[i] ? 0 : out[i] == in[i] ? 1 : 2;
            EXPECT_EQ(got, c.kept[i]) << c.what << ", frame " << i;
            if (!out[i]) continue;
            EXPECT_EQ(out[i]->timeScale(), c.outScale) << c.what;
            // Frames passed at their own rate are not checked for a number. The others must count
            // up without gaps: type 4 keeps inputs 0, 2 and 4, which become 0, 1 and 2.
            if (c.kept[i] != 1 || c.outScale != c.scale) {
                EXPECT_EQ(out[i]->getFrameNumber(), delivered) << c.what;
            }
            ++delivered;
        }
    }
}

TEST(Deinterlace, FramesTooSmallToSampleStillGoThrough) {
    // Below 32 columns or 128 rows the sampling grid does not advance.
    for (auto [w, h] : {std::pair{16u, 200u}, std::pair{64u, 100u}, std::pair{2u, 2u}}) {
        Worker worker({{kMOVPulldown, 3}});
        std::vector<std::shared_ptr<videoFrame>> in;
        for (int i = 0; i < 6; ++i) in.push_back(frameOf(std::vector<std::uint8_t>(w * h * 2, 0x40), w, h, 30000, 1001));
        const auto out = worker.run(in);
        // Dropped frames count here too, so this asks only that every call returns, not which
        // frames survive.
        EXPECT_EQ(out.size(), in.size());
    }
}

TEST(Deinterlace, SixteenBitDifferencesDoNotWrap) {
    // 768 samples differing by 32768: their squares sum to a multiple of 2^32.
    const std::uint32_t w = 64, h = 128;
    auto flat = [&](std::uint16_t luma) {
        std::vector<std::uint8_t> p(std::size_t(w) * h * 4);
        for (std::size_t i = 0; i < p.size(); i += 4) {
            // The second word is the same in every frame, so two frames differ by either 0 or
            // 0x8000 in the first word and by nothing else.
            const std::uint16_t words[2] = {luma, 0x8000};
            std::memcpy(&p[i], words, 4);
        }
        return frameOf(p, w, h, 30000, 1001, kYU64, 4);
    };
    Worker worker({{kMOVPulldown, 7}});
    // Each square is 2^30, and 768 of them make 192 * 2^32, which a 32-bit sum would hold as 0,
    // the same as for a repeat. Frames 1 and 2 each differ from the one before; frame 3 equals
    // frame 2 and must still be dropped.
    const auto out = worker.run({flat(0x1000), flat(0x9000), flat(0x1000), flat(0x1000)});
    EXPECT_FALSE(out[0]);  // nothing before it: counts as a repeat
    EXPECT_TRUE(out[1]) << "a changed frame was taken for a repeat";
    EXPECT_TRUE(out[2]);
    EXPECT_FALSE(out[3]);
}

TEST(Deinterlace, AHeldFieldOfAnotherSizeIsNotMerged) {
    const std::uint32_t w = 64, h = 576;
    auto frame = [&](std::uint32_t fw, std::uint32_t fh, std::uint8_t fill) {
        return frameOf(std::vector<std::uint8_t>(std::size_t(fw) * fh * 2, fill), fw, fh, 30000, 1001);
    };
    Worker worker({{kMOVPulldown, 5}});
    // The odd-sized frame sits third, where this cadence holds a frame to merge with the next. It
    // has 32 * 140 * 2 = 8960 bytes against 73728 in its neighbours, so a merge at their size
    // would run past its end. Each frame has its own fill byte, so a 3 in the fourth result would
    // betray a merge.
    const auto out = worker.run({frame(w, h, 1), frame(w, h, 2), frame(32, 140, 3), frame(w, h, 4), frame(w, h, 5)});
    ASSERT_FALSE(out[2]);  // held
    ASSERT_TRUE(out[3]);
    EXPECT_EQ(out[3]->imageData(), std::vector<std::uint8_t>(std::size_t(w) * h * 2, 4));
}

}  // namespace
