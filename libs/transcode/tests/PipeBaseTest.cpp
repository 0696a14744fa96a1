// The pipe base class, its keys, the command injector and the status buffer.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "libs/runtime/Barrier.h"
#include "libs/runtime/audioFrame.h"
#include "libs/runtime/testing/TestProc.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/ConversionParameters.h"
#include "libs/transcode/QBCommandInjector.h"
#include "libs/transcode/QBConversionPipe.h"
#include "libs/transcode/QBPipeStatusBuffer.h"
#include "libs/transcode/testing/Fixtures.h"

namespace {

using namespace qb::transcode;
using namespace qb::runtime;
using qb::runtime::test::TestProc;

// Checks the parts around a conversion: the key table and its switches, the neutral answers of the
// base pipe, the status buffer at the end of a pipe, the padding of thumbnail rows and the
// injector that starts the sources. In the process tests a feeder or reader works on a channel
// while the stage runs, and the results are read after BarrierSync. The status buffer takes
// messages from its channel and updates the QBConversionPipe, whose delegate hears of frames and
// ends. Where two sides must meet part-way, an atomic flag or a numbered stage under a mutex sets
// the order.
TEST(ConversionParameterKeys, OneTableOfDistinctKeysSpelledAsStored) {
    // The size is pinned, so adding or removing a key means changing this number too.
    EXPECT_EQ(kConversionParameterKeys.size(), 113u);
    EXPECT_EQ(kConversionParameterKeys.front(), "sizeReduction");
    EXPECT_EQ(kConversionParameterKeys.back(), "DiskFullFlag");
    std::set<std::string_view> distinct(kConversionParameterKeys.begin(), kConversionParameterKeys.end());
    // The set drops duplicates, so the sizes match only if no two keys share a spelling.
    EXPECT_EQ(distinct.size(), kConversionParameterKeys.size());
    // These spellings must stay as they are: a value stored under a key is found again only by the
    // same letters.
    EXPECT_STREQ(kJPGReferenceMov, "com.zorvi.JPGRefernceMovie");
    EXPECT_STREQ(kClipDesctiptionName, "clipDescriptionPluginName");
    // A failed conversion with an empty path still yields both entries, so a reader need not test
    // for missing keys.
    EXPECT_EQ(makeConversionResult("", false).dictionary()->size(), 2u);
}

TEST(ConversionParameters, SwitchesAreOnOnlyForTheIntegerOne) {
    const qb::Value d = qb::Dictionary{{"a", 1}, {"b", 2}, {"c", true}, {"d", "1"}, {"e", 1.0}};
    EXPECT_TRUE(switchOn(d, "a"));
    EXPECT_FALSE(switchOn(d, "b"));
    EXPECT_FALSE(switchOn(d, "c"));
    EXPECT_FALSE(switchOn(d, "d"));
    // The number 1.0 compares as one, whereas the boolean true and the text "1" above do not.
    EXPECT_TRUE(switchOn(d, "e"));
    EXPECT_FALSE(switchOn(d, "absent"));
}

TEST(QBConversionPipe, TheBaseAnswersNeutrally) {
    // The bundle belongs to the class, not to an object, so whatever was set earlier in the
    // process is cleared first.
    QBConversionPipe::terminateClass();
    EXPECT_TRUE(QBConversionPipe::initializeClass("/plugins/A.plugin"));
    // The first bundle stays in force until terminateClass; a second one is refused and does not
    // replace it.
    EXPECT_FALSE(QBConversionPipe::initializeClass("/plugins/B.plugin"));
    EXPECT_EQ(QBConversionPipe::bundle(), std::filesystem::path("/plugins/A.plugin"));
    QBConversionPipe::terminateClass();
    EXPECT_TRUE(QBConversionPipe::initializeClass("/plugins/B.plugin"));
    QBConversionPipe::terminateClass();
    EXPECT_EQ(QBConversionPipe::version(), 1);
    EXPECT_EQ(QBConversionPipe::menuItemName(), "Unknown");

    auto pipe = QBConversionPipe::pluginFor(qb::Dictionary{{"x", 1}});
    EXPECT_EQ(pipe->configuration(), qb::Value(qb::Dictionary{{"x", 1}}));
    EXPECT_FALSE(pipe->startRender(12, qb::Dictionary{}));
    EXPECT_EQ(pipe->framesDone(), 0u);
    EXPECT_TRUE(pipe->stopRender());
    EXPECT_FALSE(pipe->conversionResult());
    EXPECT_FALSE(pipe->processTreeAtPath("/x", nullptr, nullptr, nullptr));
    std::optional<PluginAlert> alert;
    // The 7 is a marker: the refused call must leave the caller's value alone while it fills in
    // the alert.
    qb::Value left = 7;
    EXPECT_FALSE(pipe->processDirectoryAtPath("/x", 0, &left, &alert));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->messageText, "Not implemented");
    EXPECT_EQ(alert->informativeText, "Plugin not implemented");
    EXPECT_EQ(left, qb::Value(7));
    pipe->cleanup();
    EXPECT_TRUE(pipe->configuration().isNull());
}

// Has no picture in it, since the counts and the progress need just the number and the completion.
std::unique_ptr<videoFrame> frame(std::uint32_t number, std::uint32_t completion) {
    auto f = std::make_unique<videoFrame>();
    f->setFrameNumber(number);
    f->setCompletion(completion);
    return f;
}

// The callbacks come while the status buffer's process runs, not from the test's own code, so the
// counts are atomic.
struct Counter : RenderPipeDelegate {
    std::atomic<int> frames{0}, ends{0}, pipes{0};
    void renderPipeDidInputFrame(QBConversionPipe&) override { ++frames; }
    void renderPipeDidInputEndStream(QBConversionPipe&) override { ++ends; }
    void renderPipeDidInputEndPipe(QBConversionPipe&) override { ++pipes; }
};

// The status buffer at the end of a pipe reports to the pipe object, whose counters other
// threads read while it runs (they are atomic: run under the tsan preset to see it).
TEST(QBPipeStatusBuffer, RelaysFramesAndEndsAndKeepsTheResult) {
    PipeChannel channel;
    QBConversionPipe pipe;
    Counter counter;
    pipe.setDelegate(&counter);
    QBPipeStatusBuffer status(channel.reader(), &pipe);
    const int n = 200;
    TestProc feeder([&](TestProc& self) {
        for (int i = 0; i < n; ++i) {
            // Dividing by n - 1 takes the progress from 0 to exactly 1000: frame 100 has 100000 /
            // 199 = 502 and frame 199 has 1000.
            channel.writer().write(PipeMessage::make(kPipeFrame, PipePayload(frame(i, i * 1000 / (n - 1)))), self);
            // Audio makes no callback.
            channel.writer().write(PipeMessage::make(kPipeFrame, PipePayload::make(audioFrame())), self);
        }
        channel.writer().write(PipeMessage::make(kPipeEndVideo), self);
        channel.writer().write(PipeMessage::make(kPipeEndAudio), self);
        // The conversion result travels as the payload of the last message, and the status buffer
        // keeps it.
        channel.writer().write(PipeMessage::make(kPipeEnd, PipePayload::make(makeConversionResult("/m.mov", true))),
                               self);
    });
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        std::uint32_t last = 0;
        while (!done) {
            const std::uint32_t p = pipe.percentComplete();
            EXPECT_GE(p, last);  // progress never goes back
            last = p;
            (void)pipe.framesDone();
            (void)pipe.frameNumber();
        }
    });
    Barrier barrier(1);
    status.SpawnProcess(barrier);
    feeder.SpawnProcess(barrier);
    barrier.BarrierSync(nullptr);
    // The watcher reads until the processes are through; only then is it told to stop, and it is
    // joined before its locals go.
    done = true;
    watcher.join();

    // 400 frame messages went in and half of them were audio, so the callbacks count video alone.
    EXPECT_EQ(counter.frames, n);
    // Both a video and an audio end were sent, but a single callback is made.
    EXPECT_EQ(counter.ends, 1);
    EXPECT_EQ(counter.pipes, 1);
    EXPECT_EQ(pipe.framesDone(), std::uint32_t(n));
    EXPECT_EQ(pipe.frameNumber(), n - 1);
    EXPECT_EQ(pipe.percentComplete(), 1000u);
    EXPECT_TRUE(pipe.renderDone());
    EXPECT_TRUE(pipe.fileClosed());
    ASSERT_TRUE(status.conversionResult());
    EXPECT_EQ(*status.conversionResult()->find(kConversionFilePathCreated)->text(), "/m.mov");
    EXPECT_TRUE(status.getStatus().endOfStream());
}

TEST(QBPipeStatusBuffer, AnEndBeforeAnyFrameStillDeliversTheResult) {
    PipeChannel channel;
    QBConversionPipe pipe;
    Counter counter;
    pipe.setDelegate(&counter);
    QBPipeStatusBuffer status(channel.reader(), &pipe);
    TestProc feeder([&](TestProc& self) {
        // The end is the only message: no frame and no end of video come before it, and the failed
        // result must still arrive.
        channel.writer().write(PipeMessage::make(kPipeEnd, PipePayload::make(makeConversionResult("", false))), self);
    });
    Barrier barrier(1);
    status.SpawnProcess(barrier);
    feeder.SpawnProcess(barrier);
    barrier.BarrierSync(nullptr);
    EXPECT_EQ(counter.pipes, 1);
    EXPECT_EQ(counter.frames, 0);
    EXPECT_TRUE(status.conversionResult());
    EXPECT_FALSE(status.lastEncodedImage());
}

// A thumbnail is a picture of its own: one handed out earlier stays whole when the next is made
// and the frame it came from is replaced.
TEST(QBPipeStatusBuffer, ThumbnailsOwnTheirPixels) {
    qbtest::SourceMovie m;
    m.width = 64;
    m.height = 48;
    m.frames = 2;
    m.audio = false;
    qbtest::ScratchDir dir;
    ASSERT_TRUE(qbtest::makeSourceMovie(dir.file("s.mov"), m));

    PipeChannel channel;
    // The status buffer runs here without a pipe object to report to.
    QBPipeStatusBuffer status(channel.reader(), nullptr);
    std::mutex mutex;
    std::condition_variable cv;
    int stage = 0;
    // The two sides take turns by stage number: the feeder sets the odd stages and the test the
    // even ones. Waiting for "at least s" means a stage reached early is not missed.
    auto waitStage = [&](int s) {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return stage >= s; });
    };
    auto setStage = [&](int s) {
        std::lock_guard lock(mutex);
        stage = s;
        cv.notify_all();
    };
    TestProc feeder([&](TestProc& self) {
        for (int i = 0; i < 2; ++i) {
            tVFInfo info;
            info.width = 64;
            info.height = 48;
            auto f = std::make_unique<videoFrame>(info);
            f->addFieldNoCopy(std::vector<std::uint8_t>(m.samples[i]), kQBHD);
            channel.writer().write(PipeMessage::make(kPipeFrame, PipePayload(std::move(f))), self);
            channel.writer().write(PipeMessage::make(kPipeEndAudio), self);  // the frame has been taken
            // The first frame sets 1 and waits for 2, the second sets 3 and waits for 4, so no
            // frame is replaced while the test is still reading its thumbnail.
            setStage(2 * i + 1);
            waitStage(2 * i + 2);
        }
        channel.writer().write(PipeMessage::make(kPipeEnd), self);
    });
    Barrier barrier(1);
    status.SpawnProcess(barrier);
    feeder.SpawnProcess(barrier);
    waitStage(1);
    const auto first = status.lastEncodedImage();
    setStage(2);
    waitStage(3);
    const auto copyOfFirst = first;
    const auto second = status.lastEncodedImage();
    // Lets the feeder go on to send kPipeEnd; without it the sync below would never return.
    setStage(4);
    barrier.BarrierSync(nullptr);
    ASSERT_TRUE(first && second);
    // The thumbnail has an eighth of each side: 64 / 8 = 8 and 48 / 8 = 6.
    EXPECT_EQ(first->width, 8u);
    EXPECT_EQ(first->height, 6u);
    EXPECT_EQ(first->pixels, copyOfFirst->pixels);
    EXPECT_EQ(second->pixels.size(), first->pixels.size());
}

TEST(PadThumbnailRows, RowsArePaddedCutAtThePitchOrRefused) {
    // Two rows of 8 bytes into a 16-byte pitch.
    std::vector<std::uint8_t> tight(16);
    for (int i = 0; i < 16; ++i) tight[i] = std::uint8_t(i + 1);
    // 16 bytes over two rows make rows of 8, just enough for a picture row of 8 bytes.
    auto padded = padThumbnailRows(tight.data(), tight.size(), 2, 16, 8);
    ASSERT_TRUE(padded);
    EXPECT_EQ(padded->size(), 16u * 8);  // rows rounded up to 8
    EXPECT_EQ((*padded)[0], 1);
    // The second row starts at the pitch and not at byte 8, so its first value, 9, lands at 16;
    // the gap between is zero.
    EXPECT_EQ((*padded)[16], 9);
    EXPECT_EQ((*padded)[8], 0);
    // Rows of 24 bytes given a 16-byte pitch: each is cut at the pitch, never written past it.
    std::vector<std::uint8_t> wide(48, 7);
    padded = padThumbnailRows(wide.data(), wide.size(), 2, 16, 8);
    ASSERT_TRUE(padded);
    EXPECT_EQ((*padded)[15], 7);
    EXPECT_EQ((*padded)[16], 7);
    // The third row is filler. A 7 here would mean that the 24-byte second row had run on past its
    // pitch.
    EXPECT_EQ((*padded)[32], 0);
    // Rows shorter than a picture row hold no picture.
    EXPECT_FALSE(padThumbnailRows(tight.data(), tight.size(), 4, 16, 8));
    // The four rows above would be 4 bytes each, less than the 8 of a picture row; with no rows
    // there is no row length to work out at all.
    EXPECT_FALSE(padThumbnailRows(tight.data(), tight.size(), 0, 16, 8));
}

TEST(QBCommandInjector, InitialisesEverySourceThenStartsAndStopsThemInOrder) {
    PipeChannel a, b;
    QBCommandInjector injector({a.writer(), b.writer()});
    std::vector<std::pair<char, PipeMessageTag>> seen;
    std::mutex mutex;
    // Holds both readers back, so the test decides when the initial messages are taken.
    std::atomic<bool> mayRead{false};
    auto source = [&](char name, PipeChannel& channel) {
        // The name is captured by value because the parameter ends with this call; the channel
        // reference leads to a or b, which live on.
        return [&, name](TestProc& self) {
            while (!mayRead) self.yieldUntil(0.01);
            for (;;) {
                const PipeMessageTag tag = channel.reader().read(self)->messageTag();
                // Locked only after the read, so a reader waiting for a message does not keep the
                // other from recording.
                std::lock_guard lock(mutex);
                seen.emplace_back(name, tag);
                if (tag == kPipeEnd) return;
            }
        };
    };
    TestProc sa(source('a', a)), sb(source('b', b));
    Barrier barrier(1);
    injector.SpawnProcess(barrier);
    sa.SpawnProcess(barrier);
    sb.SpawnProcess(barrier);

    // The start waits until every source has taken its initial message.
    std::atomic<bool> started{false};
    // The start blocks until both sources have read, so it needs a thread of its own while this
    // one holds them back.
    std::thread starter([&] {
        injector.startRender();
        started = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(started);
    mayRead = true;
    // Joined before the stop, so that the start command is surely sent first.
    starter.join();
    injector.stopRunning();
    injector.stopRunning();  // a second stop does nothing
    injector.startRender();  // nor does a start after the stop
    barrier.BarrierSync(nullptr);

    std::vector<PipeMessageTag> ofA, ofB;
    // The order between the two sources is not fixed, so each one's messages are judged
    // separately.
    for (auto [name, tag] : seen) (name == 'a' ? ofA : ofB).push_back(tag);
    // The start arrives as a kPipeFrame message. The second stop or the late start would add a tag
    // to this list if it had any effect.
    EXPECT_EQ(ofA, (std::vector<PipeMessageTag>{kPipeInit, kPipeFrame, kPipeEnd}));
    EXPECT_EQ(ofB, ofA);
    EXPECT_TRUE(injector.stopped());
}

}  // namespace
