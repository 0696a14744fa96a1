// The frame blend and skip stage and the audio merge and resample stage, each run between a
// feeding and a collecting process.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "libs/runtime/Barrier.h"
#include "libs/runtime/FourCC.h"
#include "libs/runtime/audioFrame.h"
#include "libs/runtime/testing/TestProc.h"
#include "libs/runtime/videoFrame.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/QBAudioMergeAndResample.h"
#include "libs/transcode/QBFrameBlendSkip.h"

namespace {

using namespace qb::runtime;
using namespace qb::transcode;
using qb::runtime::test::TestProc;

// Runs a stage: `feed` writes into its input(s), everything it writes out is collected until
// the end of pipe.
std::vector<PipeMessagePtr> runStage(CSPProc& stage, const std::function<void(TestProc&)>& feed,
                                     PipeChannel& output) {
    std::vector<PipeMessagePtr> out;
    TestProc feeder(feed);
    TestProc collector([&](TestProc& self) {
        for (;;) {
            out.push_back(output.reader().read(self));
            if (out.back()->messageTag() == kPipeEnd) return;
        }
    });
    Barrier barrier(1);
    stage.SpawnProcess(barrier);
    feeder.SpawnProcess(barrier);
    collector.SpawnProcess(barrier);
    barrier.BarrierSync(nullptr);
    return out;
}

// A small "2vuy" frame whose every byte is `value`.
std::unique_ptr<videoFrame> flatFrame(std::uint8_t value, std::uint32_t number) {
    tVFInfo info;
    info.width = 8;
    info.height = 2;
    auto f = std::make_unique<videoFrame>(info);
    f->setFrameNumber(number);
    const std::uint64_t size = f->bufferSizeFor(k2vuy);
    f->addFieldNoCopy(std::vector<std::uint8_t>(size, value), k2vuy);
    return f;
}

struct BlendResult {
    std::vector<std::uint32_t> numbers;
    std::vector<std::uint8_t> firstBytes;  // byte 1 (a luma sample) of each frame
    std::vector<PipeMessageTag> tags;
};

BlendResult blendSkip(const qb::Value& parameters, int frames, const qb::Value& init = qb::Dictionary{}) {
    PipeChannel in, out;
    QBFrameBlendSkip stage(parameters, in.reader(), out.writer());
    const auto messages = runStage(
        stage,
        [&](TestProc& self) {
            in.writer().write(PipeMessage::make(kPipeInit, PipePayload::make(init)), self);
            for (int i = 0; i < frames; ++i)
                in.writer().write(PipeMessage::make(kPipeFrame, PipePayload(flatFrame(std::uint8_t(10 * i), i))), self);
            in.writer().write(PipeMessage::make(kPipeEndVideo), self);
            in.writer().write(PipeMessage::make(kPipeEnd), self);
        },
        out);
    BlendResult r;
    for (const auto& m : messages) {
        r.tags.push_back(m->messageTag());
        if (videoFrame* f = m->payload().get<videoFrame>()) {
            r.numbers.push_back(f->getFrameNumber());
            r.firstBytes.push_back(f->getImage()[1]);
        }
    }
    return r;
}

TEST(QBFrameBlendSkip, SkipsAndBlendsGroups) {
    // Skip count 0 (absent or not above 0): everything passes, blending ignored.
    for (const qb::Value& p : {qb::Value(qb::Dictionary{}), qb::Value(qb::Dictionary{{kFrameSkipCount, 0}, {kFrameBlending, true}})}) {
        const auto r = blendSkip(p, 3);
        EXPECT_EQ(r.numbers, (std::vector<std::uint32_t>{0, 1, 2}));
    }
    // Skip 2 without blending over frames 0 to 6: 0, 3 and 6, numbered 1 to 3.
    auto r = blendSkip(qb::Dictionary{{kFrameSkipCount, 2}}, 7);
    EXPECT_EQ(r.numbers, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(r.firstBytes, (std::vector<std::uint8_t>{0, 30, 60}));
    EXPECT_EQ(r.tags, (std::vector<PipeMessageTag>{kPipeInit, kPipeFrame, kPipeFrame, kPipeFrame, kPipeEndVideo, kPipeEnd}));

    struct Case {
        int skip, frames;
        std::size_t outputs;
    };
    // 3 over 10: 0-3, 4-7, and 8-9 dropped; 4 over 8: 0-4 and the partial 5-7; 4 over 7: 0-4 only.
    for (const Case c : {Case{3, 10, 2}, Case{4, 8, 2}, Case{4, 7, 1}}) {
        r = blendSkip(qb::Dictionary{{kFrameSkipCount, c.skip}, {kFrameBlending, true}}, c.frames);
        EXPECT_EQ(r.numbers.size(), c.outputs) << c.skip << " over " << c.frames;
        for (std::size_t i = 0; i < r.numbers.size(); ++i) EXPECT_EQ(r.numbers[i], i + 1);
    }
    // Averages are of the group's frames, not the first frame alone.
    r = blendSkip(qb::Dictionary{{kFrameSkipCount, 3}, {kFrameBlending, true}}, 10);
    ASSERT_EQ(r.firstBytes.size(), 2u);
    // Luma blends through its square: sqrt((0 + 100 + 400 + 900) / 4) and the same over 40 to 70.
    EXPECT_NEAR(r.firstBytes[0], 18, 1);
    EXPECT_NEAR(r.firstBytes[1], 56, 1);
}

// Blending turned on by the init message averages exactly as blending set at creation.
TEST(QBFrameBlendSkip, BlendingTurnedOnLaterAveragesTheSame) {
    const qb::Value keys = qb::Dictionary{{kFrameSkipCount, 3}, {kFrameBlending, true}};
    const auto atCreation = blendSkip(keys, 8);
    const auto later = blendSkip(qb::Dictionary{}, 8, keys);
    EXPECT_EQ(later.numbers, atCreation.numbers);
    EXPECT_EQ(later.firstBytes, atCreation.firstBytes);
}

TEST(ResampleLinear, InterpolatesAndCarriesItsPosition) {
    const std::int16_t x[] = {100, 200, 300, 400};
    double s = 0;
    std::vector<double> prev;
    auto y = resampleLinear(x, 4, 1, 0.5, s, prev);
    EXPECT_EQ(y, (std::vector<std::int16_t>{0, 50, 100, 150, 200, 250, 300, 350, 400}));
    EXPECT_DOUBLE_EQ(s, 0.5);
    EXPECT_EQ(prev, (std::vector<double>{400}));
    // The next frame starts between the last sample and its own first.
    const std::int16_t next[] = {600, 800};
    y = resampleLinear(next, 2, 1, 0.5, s, prev);
    EXPECT_EQ(y, (std::vector<std::int16_t>{500, 600, 700, 800}));
    // One sample: nothing past it is read (ASan watches).
    std::vector<std::int16_t> one{1000, -1000};
    double s1 = 0.25;
    std::vector<double> prev1{0, 0};
    y = resampleLinear(one.data(), 1, 2, 0.5, s1, prev1);
    EXPECT_EQ(y, (std::vector<std::int16_t>{250, -250, 750, -750}));
    // Rates that would never advance give the samples back.
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        double sb = 0;
        EXPECT_EQ(resampleLinear(x, 4, 1, bad, sb, prev), (std::vector<std::int16_t>{100, 200, 300, 400}));
    }
}

std::unique_ptr<audioFrame> pcm(std::vector<std::int16_t> samples, std::uint32_t channels, std::uint32_t number) {
    auto f = std::make_unique<audioFrame>();
    f->setSampleRate(48000);
    f->setDepth(16);
    f->setNumberOfChannels(channels, fourCC("lpcm"), 4);
    f->setFrameNumber(number);
    f->addSampleBuffer(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(samples.data()),
                                                     samples.size() * 2),
                       kNoFrameNumber, kAllChannels, std::int32_t(samples.size() / channels));
    return f;
}

std::vector<std::int16_t> samplesOf(const audioFrame& f) {
    const auto* d = f.getAudioData();
    if (!d) return {};
    const auto* p = reinterpret_cast<const std::int16_t*>(d->data());
    return std::vector<std::int16_t>(p, p + d->size() / 2);
}

// Two inputs: even channels from the first, odd from the second, the shorter length; a first
// input with fewer channels is read only as far as it goes.
TEST(QBAudioMergeAndResample, MergesTwoInputsChannelByChannel) {
    struct Case {
        std::vector<std::int16_t> first;
        std::uint32_t firstChannels;
        std::vector<std::int16_t> expected;
    };
    const std::vector<std::int16_t> second{1, 2, 3, 4, 5, 6};  // stereo, 3 samples
    for (const Case& c : {Case{{10, 20, 30, 40}, 2, {10, 2, 30, 4}},        // two samples: the shorter
                          Case{{10, 30, 50}, 1, {10, 2, 30, 4, 50, 6}}}) {  // mono first input
        PipeChannel left, right, out;
        QBAudioMergeAndResample stage(qb::Dictionary{{kAudioTrackCount, 2}}, left.reader(), right.reader(),
                                      out.writer());
        const auto messages = runStage(
            stage,
            [&](TestProc& self) {
                TestProc* me = &self;
                left.writer().write(PipeMessage::make(kPipeFrame, PipePayload(pcm(c.first, c.firstChannels, 1))), *me);
                right.writer().write(PipeMessage::make(kPipeFrame, PipePayload(pcm(second, 2, 1))), *me);
                left.writer().write(PipeMessage::make(kPipeEnd), *me);
                right.writer().write(PipeMessage::make(kPipeEnd), *me);
            },
            out);
        ASSERT_EQ(messages.size(), 2u);
        const audioFrame* f = messages[0]->payload().get<audioFrame>();
        ASSERT_TRUE(f);
        EXPECT_EQ(samplesOf(*f), c.expected);
        EXPECT_EQ(f->trackNumber(), 0u);
    }
}

TEST(QBAudioMergeAndResample, ResamplesOneInputAndStripsAudioForTimeLapse) {
    struct Case {
        qb::Value parameters;
        std::size_t frames;
        std::vector<std::int16_t> expected;
    };
    const Case cases[] = {
        {qb::Dictionary{{"AudioSpeedChangeResample", 0.5}}, 1, {0, 50, 100, 150, 200}},
        {qb::Dictionary{{"AudioSpeedChangeResample", std::nan("")}}, 1, {100, 200}},
        {qb::Dictionary{{"AudioSpeedChangeResample", -2.0}}, 1, {100, 200}},
        {qb::Dictionary{{kFrameSkipCount, 4}}, 0, {}},
    };
    for (const Case& c : cases) {
        PipeChannel right, out;
        QBAudioMergeAndResample stage(c.parameters, PipeIn(), right.reader(), out.writer());
        const auto messages = runStage(
            stage,
            [&](TestProc& self) {
                right.writer().write(PipeMessage::make(kPipeInit), self);
                right.writer().write(PipeMessage::make(kPipeFrame, PipePayload(pcm({100, 200}, 1, 1))), self);
                right.writer().write(PipeMessage::make(kPipeEndAudio), self);
                right.writer().write(PipeMessage::make(kPipeEnd), self);
            },
            out);
        std::vector<const audioFrame*> frames;
        for (const auto& m : messages)
            if (const audioFrame* f = m->payload().get<audioFrame>()) frames.push_back(f);
        ASSERT_EQ(frames.size(), c.frames);
        if (!frames.empty()) EXPECT_EQ(samplesOf(*frames[0]), c.expected);
        EXPECT_EQ(messages.back()->messageTag(), kPipeEnd);
    }
}

}  // namespace
