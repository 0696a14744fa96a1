// The media-source base: its neutral answers and the run protocol, driven through a small
// source of counted frames.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "libs/runtime/Barrier.h"
#include "libs/runtime/testing/TestProc.h"
#include "libs/sources/QBMediaSource.h"
#include "libs/common/ConversionParameterKeys.h"

namespace {

using namespace qb::runtime;
using qb::runtime::test::TestProc;
using qb::sources::QBMediaSource;

// A clip of `frames` frames (0: endless), read on whichever thread runs the source.
class CountingSource : public QBMediaSource {
public:
    explicit CountingSource(int frames) : frames_(frames) {}
    // Both ids are written on the source's thread. The test reads them once run() has returned, so
    // they need no lock.
    std::thread::id openedOn, readOn;
    qb::Value initialised;

protected:
    // Keeps the dictionary the base hands over, so a test can check how the parameters and the
    // init commands were merged.
    void initParameters(const qb::Value& p) override { initialised = p; }
    bool InitializeMovie() override {
        openedOn = std::this_thread::get_id();
        return true;
    }
    // Three recognisable bytes, which the forwarding test looks for again under kImageDescription
    // in the video init.
    qb::Data imageDescription() const override { return {1, 2, 3}; }
    // A null return marks the end of the clip. With frames_ = 3 the calls give frames numbered 0,
    // 1 and 2, then null from there on; with frames_ = 0 the test is skipped and null is never
    // returned.
    std::unique_ptr<videoFrame> StartNextDecode() override {
        if (frames_ && next_ >= frames_) return nullptr;
        readOn = std::this_thread::get_id();
        auto f = std::make_unique<videoFrame>();
        f->setFrameNumber(std::uint32_t(next_++));
        return f;
    }

private:
    int frames_;
    int next_ = 0;
};

// Tags are kept in order of arrival, and the init lists hold just the payloads that are a
// qb::Value. Each reader fills its own pair of vectors, so the two share nothing here.
struct Seen {
    std::vector<PipeMessageTag> video, audio;
    std::vector<qb::Value> videoInits, audioInits;
};

// Runs the source with the given commands; `after` decides when each is sent (before it, the
// commander waits until the video reader has seen that many messages).
Seen run(QBMediaSource& source, const std::vector<std::pair<PipeMessagePtr, std::size_t>>& commands) {
    // Declared ahead of the procs that capture them by reference, so they are destroyed after
    // those procs.
    PipeChannel command, video, audio;
    source.setParameters(qb::Dictionary{{"base", 1}}, command.reader(), video.writer(), audio.writer());
    Seen seen;
    // Atomic because the video reader raises it while the commander polls it.
    std::atomic<std::size_t> videoCount{0};
    TestProc commander([&](TestProc& self) {
        for (const auto& [message, after] : commands) {
            while (videoCount < after) self.yieldUntil(0.001);
            command.writer().write(PipeMessage::make(message->messageTag(), message->payload()), self);
        }
    });
    TestProc videoReader([&](TestProc& self) {
        for (;;) {
            PipeMessagePtr m = video.reader().read(self);
            seen.video.push_back(m->messageTag());
            if (const qb::Value* v = m->payload().get<qb::Value>()) seen.videoInits.push_back(*v);
            // Counts every video message, not just frames: an `after` of 5 is met by an init,
            // three frames and kPipeEndVideo. It rises after the message is recorded.
            ++videoCount;
            // The only way out of the loop, so a source that never sends kPipeEnd on both streams
            // leaves the run waiting.
            if (m->messageTag() == kPipeEnd) return;
        }
    });
    TestProc audioReader([&](TestProc& self) {
        for (;;) {
            PipeMessagePtr m = audio.reader().read(self);
            seen.audio.push_back(m->messageTag());
            if (const qb::Value* v = m->payload().get<qb::Value>()) seen.audioInits.push_back(*v);
            if (m->messageTag() == kPipeEnd) return;
        }
    });
    Barrier barrier(1);
    source.SpawnProcess(barrier);
    commander.SpawnProcess(barrier);
    videoReader.SpawnProcess(barrier);
    audioReader.SpawnProcess(barrier);
    // The owner waits here, on its own thread, while the source opens and reads its clip: the
    // source never needs this thread.
    barrier.BarrierSync(nullptr);
    return seen;
}

PipeMessagePtr init(qb::Value v) { return PipeMessage::make(kPipeInit, PipePayload::make(std::move(v))); }
PipeMessagePtr tag(PipeMessageTag t) { return PipeMessage::make(t); }

TEST(QBMediaSource, AFreshSourceAnswersNeutrally) {
    QBMediaSource s;
    EXPECT_FALSE(s.checkDirectory("/x"));
    EXPECT_EQ(s.descriptionFor("/x"), qb::Value(qb::Dictionary{}));
    EXPECT_EQ(s.mutableDescriptionFor("/x", "reel"), qb::Value(qb::Dictionary{}));
    EXPECT_FALSE(s.reelNameForPath("/x/y.mov"));
    EXPECT_FALSE(s.firstFrameOf("/x", kBGRA, 0));
    EXPECT_FALSE(s.thumbnailForFrame(0));
    EXPECT_FALSE(s.IsQuickTimeFile());
    EXPECT_FALSE(s.isModified());
    EXPECT_FALSE(s.referenceMovieData());
    EXPECT_TRUE(s.sourceSeemsOK());
    EXPECT_TRUE(s.copy() != nullptr);
    const std::string d = s.description();
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(d.rfind("{\n", 0), 0u);
    EXPECT_NE(d.find("\t commandChannel(inChan): 00000000\n"), std::string::npos);
    // Labels right-aligned to the longest, "commandChannel(inChan)".
    EXPECT_NE(d.find("\t " + std::string(15, ' ') + "running: 1\n"), std::string::npos);
    // The longest label has 22 characters and "parameters" has 10, hence 12 spaces. The comparison
    // below also requires this to be the final line.
    const std::string last = "\t " + std::string(12, ' ') + "parameters: (NULL)\n";
    EXPECT_TRUE(d.size() >= last.size() && d.substr(d.size() - last.size()) == last) << d;
}

TEST(QBMediaSource, ForwardsEveryInitAndBuildsTheVideoInitFromTheLast) {
    CountingSource source(3);
    std::vector<std::pair<PipeMessagePtr, std::size_t>> commands;
    commands.emplace_back(init(qb::Dictionary{{"a", 1}}), 0);
    commands.emplace_back(init(qb::Dictionary{{"b", 2}}), 0);
    commands.emplace_back(tag(kPipeFrame), 0);
    commands.emplace_back(tag(7), 0);           // dropped
    // Five video messages are the init, three frames and kPipeEndVideo, so this second start
    // arrives when the clip is used up.
    commands.emplace_back(tag(kPipeFrame), 5);  // after the end: dropped
    commands.emplace_back(tag(kPipeEnd), 5);
    const Seen seen = run(source, commands);
    EXPECT_EQ(seen.video, (std::vector<PipeMessageTag>{kPipeInit, kPipeFrame, kPipeFrame, kPipeFrame, kPipeEndVideo,
                                                       kPipeEnd}));
    // Audio gets both inits as they come, while video gets a single one.
    EXPECT_EQ(seen.audio, (std::vector<PipeMessageTag>{kPipeInit, kPipeInit, kPipeEndAudio, kPipeEnd}));
    ASSERT_EQ(seen.videoInits.size(), 1u);
    // Only the last init's keys plus the image description: neither "a" nor "base" reaches the
    // video reader.
    EXPECT_EQ(seen.videoInits[0], qb::Value(qb::Dictionary{{"b", 2}, {qb::transcode::kImageDescription, qb::Data{1, 2, 3}}}));
    EXPECT_EQ(seen.audioInits[0], qb::Value(qb::Dictionary{{"a", 1}}));
    // The source itself sees the union of setParameters' dictionary and both inits.
    EXPECT_EQ(source.initialised, qb::Value(qb::Dictionary{{"a", 1}, {"b", 2}, {"base", 1}}));
    // Opening and reading ran on the source's own thread, not its owner's.
    EXPECT_NE(source.openedOn, std::this_thread::get_id());
    EXPECT_EQ(source.openedOn, source.readOn);
}

TEST(QBMediaSource, AStopFirstEndsThePipeAtOnce) {
    CountingSource source(3);
    std::vector<std::pair<PipeMessagePtr, std::size_t>> commands;
    commands.emplace_back(tag(kPipeEnd), 0);
    const Seen seen = run(source, commands);
    // No start was sent, so neither stream has an end marker of its own before kPipeEnd.
    EXPECT_EQ(seen.video, (std::vector<PipeMessageTag>{kPipeEnd}));
    EXPECT_EQ(seen.audio, (std::vector<PipeMessageTag>{kPipeEnd}));
    EXPECT_FALSE(source.running());
}

TEST(QBMediaSource, AStopWhileFramesFlowEndsTheStreamsWithoutAnotherCommand) {
    CountingSource source(0);  // endless
    std::vector<std::pair<PipeMessagePtr, std::size_t>> commands;
    commands.emplace_back(tag(kPipeFrame), 0);
    // Held back until four video messages have arrived, so that the stop lands amid running
    // frames.
    commands.emplace_back(tag(kPipeEnd), 4);
    const Seen seen = run(source, commands);
    // Four messages before the stop plus kPipeEndVideo and kPipeEnd make six. More frames may slip
    // through before the stop is seen, so only the minimum and the last two tags are fixed.
    ASSERT_GE(seen.video.size(), 6u);
    EXPECT_EQ(seen.video[seen.video.size() - 2], kPipeEndVideo);
    EXPECT_EQ(seen.video.back(), kPipeEnd);
    EXPECT_EQ(seen.audio, (std::vector<PipeMessageTag>{kPipeEndAudio, kPipeEnd}));
}

}  // namespace
