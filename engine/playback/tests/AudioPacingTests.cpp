// Playback paced by the audio output: the top-up task keeps a little more than 639 ms of whole
// frames queued, and video moves one frame per time delta heard. A scripted output makes the
// counts exact; OpenAL Soft's null back end plays a clip with sound in real time.

#include "codec/testing/MovieFixtures.h"
#include "engine/render/testing/PipelineTestSupport.h"
#include "engine/playback/tests/PlayerTestSupport.h"

#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/playback/QBMediaPlayer.h"
#include "engine/playback/QBMediaPlayerAudiblizerOpenAL.h"
#include "engine/media/QBMediaPlayerFileInfo.h"
#include "engine/render/QBMediaPlayerImporterManager.h"
#include "platform/periodic/Clock.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace playertest;
using namespace std::chrono_literals;

namespace {

// Set before any OpenAL device opens: a device without a sound card that consumes its queue in
// real time.
const int kNullBackEnd = setenv("ALSOFT_DRIVERS", "null", 1);

unsigned headOf(QBMediaPlayerPlayList* playlist)
{
    unsigned f = 0;
    playlist->GetFrameIndexPlayHeadLocation(&f);
    return f;
}

}  // namespace

TEST(AudioPacing, TopUpsQueueWholeFramesAndVideoFollowsTheDeltasHeard)
{
    auto playlist = colourSteps(100);  // 25 fps: a frame is 40 ms
    qb::platform::FakeClock clock;
    ScriptedAudiblizer output;
    RecordingVisualizer visualizer;
    const unsigned before = threadCount();
    {
        QBMediaPlayer player(clock);
        ASSERT_EQ(player.SetPlayList(playlist.get()), 0u);
        ASSERT_EQ(player.SetMediaPlayerAudiblizer(&output), 0u);
        ASSERT_EQ(player.AddMediaPlayerVisualizer(&visualizer), 0u);
        ASSERT_EQ(player.SetPlaySpeed(1), 0u);
        EXPECT_EQ(player.SetMediaPlayerAudiblizer(nullptr), 13u) << "refused while playing";
        clock.advance(511ms);
        EXPECT_EQ(output.ChunksQueued(), 0u) << "audio starts with the first top-up";
        clock.advance(1ms);
        EXPECT_EQ(output.ChunksQueued(), 16u) << "16 x 40 ms is the first sum above 639 ms";
        EXPECT_EQ(output.DeltasClosed(), 16u);
        clock.advance(512ms);
        EXPECT_EQ(output.ChunksQueued(), 32u);
        EXPECT_TRUE(visualizer.Reds().empty()) << "no video before audio is heard";

        output.Play(5);
        ASSERT_TRUE(eventually([&] { return headOf(playlist.get()) == 5; }));
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(headOf(playlist.get()), 5u) << "nothing more was heard";
        // The drawing thread shows the frame after the play head has moved; wait for it.
        EXPECT_TRUE(eventually([&] {
            const auto reds = visualizer.Reds();
            return !reds.empty() && reds.back() == redOfFrame(5);
        }));
        // A top-up stops once more than 1280 ms are pending: 26 deltas wait in the queue (the
        // controller holds the sixth), so 7 more make 33.
        clock.advance(512ms);
        EXPECT_EQ(output.ChunksQueued(), 39u);
        // The controller is waiting on the output; stopping cuts the wait short.
        ASSERT_EQ(player.SetPlaySpeed(0), 0u);
        output.Play(10);
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(headOf(playlist.get()), 5u);
        // Restarting at speed 1 pacing by audio again, and a faster speed on timers.
        ASSERT_EQ(player.SetPlaySpeed(1), 0u);
        clock.advance(512ms);
        output.Play(3);
        ASSERT_TRUE(eventually([&] { return headOf(playlist.get()) == 8; }));
        ASSERT_EQ(player.SetPlaySpeed(2), 0u);
        clock.advance(80ms);
        EXPECT_GT(headOf(playlist.get()), 8u);
    }
    EXPECT_TRUE(eventually([&] { return threadCount() == before; }, 10));
}

TEST(AudioPacing, WithNothingQueuedTheControllerSleeps)
{
    auto playlist = colourSteps(100);
    qb::platform::FakeClock clock;  // never advanced: no audio is ever queued
    ScriptedAudiblizer output;
    QBMediaPlayer player(clock);
    ASSERT_EQ(player.SetPlayList(playlist.get()), 0u);
    ASSERT_EQ(player.SetMediaPlayerAudiblizer(&output), 0u);
    ASSERT_EQ(player.SetPlaySpeed(1), 0u);
    auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + t.tv_nsec / 1e9;
    };
    std::this_thread::sleep_for(100ms);
    const double before = cpu();
    std::this_thread::sleep_for(1s);
    // A thread polling the empty queue would burn the whole second.
    EXPECT_LT(cpu() - before, 0.5);
    ASSERT_EQ(player.SetPlaySpeed(0), 0u);
}

TEST(AudioPacing, AClipWithSoundPlaysInRealTimeThroughOpenAL)
{
    ASSERT_EQ(kNullBackEnd, 0);
    std::unique_ptr<QBMediaPlayerAudiblizerOpenAL> output(QBMediaPlayerAudiblizerOpenAL::Create(10));
    if (!output) GTEST_SKIP() << "OpenAL's null device did not open";
    pipelinetest::ScratchDir dir;
    const std::string path = (dir.path() / "sound.mov").string();
    qbfixture::MovieSpec spec;
    spec.frames = 75;  // 3 s at 25 fps
    spec.sameFrames = true;
    spec.audioRate = 48000;
    spec.audioFrames = 3 * 48000;
    ASSERT_TRUE(qbfixture::writeMovie(path, spec));
    std::unique_ptr<QBMediaPlayerPlayListStandard> playlist(QBMediaPlayerPlayListStandard::Create(64, 48, 1, 25, 48000, 1.0));
    QBMediaPlayerFileInfoVideoEx info;
    ASSERT_EQ(QBMediaPlayerImporterManager::GetFileInfoEx(path, &info), 0u);
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> video(
        QBMediaPlayerPlayListEntryVisualVideo::CreateFromFileInfo(path, info, true, nullptr));
    ASSERT_NE(video, nullptr);
    ASSERT_EQ(playlist->SetPlayListEntryVisual(video.get(), 0, 0, true, nullptr), 0u);

    RecordingVisualizer visualizer;
    QBMediaPlayer player;
    ASSERT_EQ(player.SetPlayList(playlist.get()), 0u);
    ASSERT_EQ(player.SetMediaPlayerAudiblizer(output.get()), 0u);
    ASSERT_EQ(player.AddMediaPlayerVisualizer(&visualizer), 0u);
    ASSERT_EQ(player.SetAsyncRenderPipelineQueueDepth(4), 0u);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(player.SetPlaySpeed(1), 0u);
    // Video moves once audio is heard, about half a second in.
    ASSERT_TRUE(eventually([&] { return headOf(playlist.get()) >= 10; }, 30));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // 10 frames are 0.4 s of sound after the first top-up at 0.5 s; far more slack for a loaded
    // machine, but never faster than the sound.
    EXPECT_GT(seconds, 0.3);
    ASSERT_EQ(player.SetPlaySpeed(0), 0u);
    const unsigned stoppedAt = headOf(playlist.get());
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(headOf(playlist.get()), stoppedAt);
    ASSERT_EQ(player.SetMediaPlayerAudiblizer(nullptr), 0u);
}
