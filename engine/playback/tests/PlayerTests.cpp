// The player: play speed changes, pacing on a fake clock with exact tick counts, the automated
// stop at either end, drawing threads, notifications and white balance.

#include "engine/playback/tests/PlayerTestSupport.h"

#include "engine/foundation/QBMediaPlayerImageSet.h"
#include "engine/playback/QBMediaPlayer.h"
#include "platform/periodic/Clock.h"

#include <gtest/gtest.h>

#include <climits>

using namespace playertest;
using namespace std::chrono_literals;
using qb::platform::FakeClock;

namespace {

// Reads the play head from the playlist itself, not from the player.
unsigned headOf(QBMediaPlayerPlayList* playlist)
{
    unsigned f = 0;
    playlist->GetFrameIndexPlayHeadLocation(&f);
    return f;
}

std::int32_t speedOf(QBMediaPlayer& player)
{
    std::int32_t s = 0;
    player.GetPlaySpeed(&s);
    return s;
}

// The count is atomic because the stop is reported from another thread than the test's.
struct Stopped : GlobalCallerCallTarget, GlobalCallerPlayBackStoppedInternallyDelegate {
    std::atomic<int> calls{0};
    void mediaPlayerPlaybackStoppedInternally() override { ++calls; }
};

// A fake clock on which every one-millisecond sleep overruns by a millisecond, as the frame-delta
// task's do on a loaded machine; longer sleeps keep time.
class OverrunningClock final : public qb::platform::Clock {
public:
    TimePoint now() const override { return fake.now(); }
    bool sleepUntil(TimePoint deadline, std::stop_token stop) override
    {
        // With the time at 0 ms, a sleep until 1 ms ends at 2 ms, while one until 40 ms is left as
        // it is.
        if (deadline - fake.now() <= 1ms) deadline += 1ms;
        return fake.sleepUntil(deadline, stop);
    }
    void attach() override { fake.attach(); }
    void detach() override { fake.detach(); }
    FakeClock fake;
};

}  // namespace

// One second holds 25 presentation ticks of 40 ms. The first moves one frame and the other 24 move
// two each, 49 in all, the same as on a clock that keeps time. Each late millisecond sleep stands
// for two elapsed milliseconds, so the player has to measure the time that passed.
TEST(PlayerPacing, LateMillisecondTicksDoNotSlowPlayback)
{
    auto playlist = colourSteps(120, 1, 25);
    OverrunningClock clock;
    RecordingVisualizer visualizer;
    QBMediaPlayer player(clock);
    ASSERT_EQ(player.SetPlayList(playlist.get()), 0u);
    ASSERT_EQ(player.AddMediaPlayerVisualizer(&visualizer), 0u);
    ASSERT_EQ(player.SetPlaySpeed(2), 0u);
    clock.fake.advance(1000ms);
    // As on time: two frames a 40 ms tick (counting ticks instead of time gives one).
    EXPECT_EQ(headOf(playlist.get()), 49u);
    ASSERT_EQ(player.SetPlaySpeed(0), 0u);
}

// Each case runs a fresh player for a set fake time, then compares the number of draws, the play
// head and the colour drawn last. At speed 3 the first tick sees 39 * 3 = 117 ms, which is 2
// frames with 37 left over. Each of the nine later ticks has 37 + 120 = 157 ms, which is 3 frames
// with 37 left again, so the head ends at 2 + 27 = 29.
TEST(PlayerPacing, TimerTicksAdvanceThePlayHeadByExactCounts)
{
    struct Case {
        const char* name;
        unsigned rate, scale;
        std::int32_t speed;
        std::chrono::milliseconds advance;
        unsigned ticks;  // presentation ticks, one drawn frame each
        unsigned head;   // play head afterwards
    };
    // 29.97 fps presents every 33 ms; at speed 2 the millisecond accumulator gives 2 frames per
    // 40 ms tick after the first (which sees 78 of the 80 ms it needs, as the tick precedes
    // the millisecond task due at the same instant).
    // A period under a millisecond presents every millisecond (never a 0 ms timer).
    for (const Case& c : {Case{"29.97 fps", 1001, 30000, 1, 1000ms, 30, 30}, Case{"25 fps speed 2", 1, 25, 2, 1000ms, 25, 49},
                          Case{"25 fps speed 3", 1, 25, 3, 400ms, 10, 29}, Case{"2000 fps", 1, 2000, 1, 50ms, 50, 50}}) {
        SCOPED_TRACE(c.name);
        // 120 frames keep the end of the playlist out of reach, as the furthest head is 50.
        auto playlist = colourSteps(120, c.rate, c.scale);
        FakeClock clock;
        RecordingVisualizer visualizer;
        {
            QBMediaPlayer player(clock);
            ASSERT_TRUE(player.IsValid());
            ASSERT_EQ(player.SetPlayList(playlist.get()), 0u);
            ASSERT_EQ(player.AddMediaPlayerVisualizer(&visualizer), 0u);
            ASSERT_EQ(player.SetPlaySpeed(c.speed), 0u);
            clock.advance(c.advance);
            EXPECT_EQ(visualizer.Reds().size(), c.ticks);
            EXPECT_EQ(headOf(playlist.get()), c.head);
            // Ties the picture to the position: the last image drawn has to be the frame at the
            // play head, not the one before it.
            EXPECT_EQ(visualizer.Reds().back(), redOfFrame(c.head));
            ASSERT_EQ(player.SetPlaySpeed(0), 0u);
            clock.advance(1000ms);
            EXPECT_EQ(visualizer.Reds().size(), c.ticks) << "nothing drawn after the stop";
        }
    }
}

// Going from speed 2 to 4 keeps the running timers and the accumulated time, while turning to -1
// starts afresh. The frame counts tell the two apart, because a dropped carry changes what the
// next tick yields.
TEST(PlayerPacing, ChangesAmongFastSpeedsActAtTheNextTickWithoutARestart)
{
    auto playlist = colourSteps(200);
    FakeClock clock;
    RecordingVisualizer visualizer;
    QBMediaPlayer player(clock);
    ASSERT_EQ(player.SetPlayList(playlist.get()), 0u);
    ASSERT_EQ(player.AddMediaPlayerVisualizer(&visualizer), 0u);
    ASSERT_EQ(player.SetPlaySpeed(2), 0u);
    clock.advance(200ms);  // 5 ticks: 1 + 2 + 2 + 2 + 2
    ASSERT_EQ(headOf(playlist.get()), 9u);
    ASSERT_EQ(player.SetPlaySpeed(4), 0u);
    // 198 ms hold 4 whole frames of 40 ms, so the head goes from 9 to 13. Without the carry, 160
    // ms would have to come from a full tick, but a first tick sees only 39 * 4 = 156 ms and gives
    // 3.
    clock.advance(40ms);  // the accumulator keeps its carry of 38: (38 + 160) / 40
    EXPECT_EQ(headOf(playlist.get()), 13u);
    ASSERT_EQ(player.SetPlaySpeed(-1), 0u);  // a restart: the carry is dropped
    // Two ticks of one frame each, back from 13 to 11.
    clock.advance(80ms);
    EXPECT_EQ(headOf(playlist.get()), 11u);
}

// Each case plays into an end of a ten-frame playlist, waits for the automated stop, then plays
// into the same end again. The fake clock decides when ticks fall, but the stop itself is carried
// out on another thread, so its effects are polled for in real time.
TEST(PlayerPacing, PlaybackStopsAtEitherEndWithThePlayHeadOnTheLastFrameShown)
{
    auto stopped = std::make_shared<Stopped>();
    struct Case {
        std::int32_t speed;
        unsigned from;
        unsigned head;
    };
    // Forward the play head stays on the last frame (not past it); backwards on frame 0; a
    // speed of INT32_MIN goes straight to 0 without overflowing.
    for (const Case& c : {Case{1, 5, 9}, Case{3, 7, 9}, Case{-1, 3, 0}, Case{INT32_MIN, 6, 0}}) {
        SCOPED_TRACE(c.speed);
        auto playlist = colourSteps(10);
        FakeClock clock;
        RecordingVisualizer visualizer;
        QBMediaPlayer player(clock);
        ASSERT_EQ(player.SetPlayList(playlist.get()), 0u);
        ASSERT_EQ(player.AddMediaPlayerVisualizer(&visualizer), 0u);
        ASSERT_EQ(player.AddPlaybackStoppedInternallyNotificationRequest(
                      GlobalCallerCallTypeProcedure(stopped, GlobalCallerPlayBackStoppedInternally)),
                  0u);
        // The listener is shared by all cases, so its count starts again for each player.
        stopped->calls = 0;
        ASSERT_EQ(player.SetFrameIndexPlayHeadLocation(c.from, true), 0u);
        ASSERT_EQ(player.SetPlaySpeed(c.speed), 0u);
        clock.advance(1000ms);
        ASSERT_TRUE(eventually([&] { return speedOf(player) == 0; })) << "the automated stop";
        // Tested for equality, so a stop that was reported twice before the poll would fail here.
        ASSERT_TRUE(eventually([&] { return stopped->calls == 1; }));
        EXPECT_EQ(headOf(playlist.get()), c.head);
        EXPECT_EQ(visualizer.Reds().back(), redOfFrame(c.head));
        // Another 25 ticks' worth of time, enough to show a timer that was left running.
        clock.advance(1000ms);
        EXPECT_EQ(headOf(playlist.get()), c.head) << "stays stopped";
        // Playing again from there works, and the stop thread before it is reused cleanly.
        ASSERT_EQ(player.SetFrameIndexPlayHeadLocation(c.speed > 0 ? 8 : 1, true), 0u);
        // The head is one frame short of the end, and the 200 ms below cover five ticks, so the
        // end is reached again.
        ASSERT_EQ(player.SetPlaySpeed(c.speed > 0 ? 1 : -1), 0u);
        clock.advance(200ms);
        ASSERT_TRUE(eventually([&] { return stopped->calls == 2; }));
        // Read without polling, so this relies on the speed already being 0 when the listener is
        // called.
        EXPECT_EQ(speedOf(player), 0);
    }
}

// Runs on real threads and real time and compares the thread count before and after the player's
// life. The playlist exists before the first count, so only the player's own threads can make a
// difference.
TEST(PlayerPacing, StartingStoppingAndRestartingLeavesNoThreadBehind)
{
    auto playlist = colourSteps(240);
    const unsigned before = threadCount();
    {
        // Declared before the player so that they outlive it, as its drawing threads may still
        // call them while it is being destroyed.
        RecordingVisualizer a, b;
        QBMediaPlayer player;  // the real clock
        ASSERT_EQ(player.SetPlayList(playlist.get()), 0u);
        ASSERT_EQ(player.AddMediaPlayerVisualizer(&a), 0u);
        const unsigned withOne = threadCount();
        EXPECT_EQ(player.AddMediaPlayerVisualizer(&a), 5u) << "already attached";
        EXPECT_EQ(threadCount(), withOne) << "no drawing thread for a refused visualizer";
        // Polled, since the preparation takes place on the drawing thread and may come after the
        // add returns.
        EXPECT_TRUE(eventually([&] { return a.prepares == 1; }));
        ASSERT_EQ(player.AddMediaPlayerVisualizer(&b), 0u);
        ASSERT_EQ(player.SetAsyncRenderPipelineQueueDepth(4), 0u);
        // Covers a start, a stop, a start at a fast speed, changes of speed and direction without
        // a stop, and a last start that leaves the player running.
        for (std::int32_t speed : {1, 0, 2, 1, -1, 0, 1}) {
            ASSERT_EQ(player.SetPlaySpeed(speed), 0u);
            // Shorter than the 40 ms frame, so some speeds change before their first tick is due.
            std::this_thread::sleep_for(30ms);
        }
        EXPECT_EQ(player.SetAsyncRenderPipelineQueueDepth(2), 13u) << "refused while playing";
        // Playback at speed 1 is still on, so draws keep coming while this polls.
        EXPECT_TRUE(eventually([&] { return a.Reds().size() > 2; }));
        EXPECT_TRUE(a.drawnOffTheCallersThread);
        // Destroyed while playing, with both visualizers attached.
    }
    // Linux may list a thread for a moment after it was joined, so the count is polled.
    EXPECT_TRUE(eventually([&] { return threadCount() == before; }, 10)) << threadCount() << " vs " << before;
}

// Calls DrawProc directly, without a playlist or playback, and reads the order of events from a
// journal both visualizers write. Draws must not overlap, while flushes must. It then checks which
// image each eye was given and how clearing and removal reach the visualizers.
TEST(PlayerDrawing, VisualizersDrawInTurnAndFlushTogether)
{
    std::vector<std::string> journal;
    std::mutex mutex;
    // The first argument is the decode requirement: a asks for 1 and b for 2, which makes b the
    // stereo one in the checks below.
    RecordingVisualizer a(1, &journal, &mutex, "a"), b(2, &journal, &mutex, "b");
    QBMediaPlayer player;
    ASSERT_EQ(player.AddMediaPlayerVisualizer(&a), 0u);
    ASSERT_EQ(player.AddMediaPlayerVisualizer(&b), 0u);
    QBMediaPlayerImage left;
    left.Alloc(4, 4, QBMediaPlayerEnums::ColorSpaceBGRA, QBMediaPlayerEnums::BitDepth8, 1);
    QBMediaPlayerImageSet set;
    set.InsertImage(QBMediaPlayerEnums::ImageTypeLeftEye, &left);
    EXPECT_EQ(player.DrawProc(nullptr), 2u);
    ASSERT_EQ(player.DrawProc(&set), 0u);
    std::vector<std::string> draws, flushes;
    // The journal is read without its mutex, which relies on all draws and flushes being over when
    // DrawProc returns. "flushed" contains "flush" too, so both entries of a flush land in the
    // same list.
    for (const auto& e : journal) (e.find("flush") != std::string::npos ? flushes : draws).push_back(e);
    // Either visualizer may go first, so the expected order is built from the first entry: if that
    // is "b:draw", then b:drawn, a:draw and a:drawn must follow.
    EXPECT_EQ(draws, (std::vector<std::string>{journal[0].substr(0, 1) + ":draw", journal[0].substr(0, 1) + ":drawn",
                                               (journal[0][0] == 'a' ? "b" : "a") + std::string(":draw"),
                                               (journal[0][0] == 'a' ? "b" : "a") + std::string(":drawn")}))
        << "one visualizer after the other";
    ASSERT_EQ(flushes.size(), 4u);
    EXPECT_EQ(flushes[0].substr(2), "flush");
    // One flush after the other would give "flushed" here. The names are cut off, as either may
    // start first.
    EXPECT_EQ(flushes[1].substr(2), "flush") << "both flushes run at once";
    // A stereo visualizer given only the main image draws it for both eyes.
    ASSERT_EQ(b.Pairs().size(), 1u);
    EXPECT_EQ(b.Pairs()[0].first, &left);
    EXPECT_EQ(b.Pairs()[0].second, &left);
    EXPECT_EQ(a.Pairs()[0].second, nullptr);
    ASSERT_EQ(player.ClearVideo(), 0u);
    EXPECT_EQ(a.clears.load() + b.clears.load(), 2);
    ASSERT_EQ(player.RemoveMediaPlayerVisualizer(&a), 0u);
    EXPECT_EQ(a.releases.load(), 2) << "given up by the creator, then by its drawing thread";
    // Removing a visualizer that is no longer attached succeeds, unlike adding one twice, which is
    // refused with 5.
    EXPECT_EQ(player.RemoveMediaPlayerVisualizer(&a), 0u);
}

// One listener registers for both frame indices and normalized locations and drops only the first
// record, from inside its own call. The second record must go on being called, so the player has
// to cope with a list that changes while it works through it.
TEST(PlayerNotifications, RecordsHearThePlayHeadAndMayRemoveThemselvesWhileCalled)
{
    struct Listener : GlobalCallerCallTarget, GlobalCallerFrameIndexLocationDelegate, GlobalCallerNormalizedLocationDelegate {
        QBMediaPlayer* player = nullptr;
        // The removal request is built from a shared pointer to the listener, so the listener
        // keeps one to itself.
        std::shared_ptr<GlobalCallerCallTarget> self;
        std::vector<unsigned> frames;
        std::vector<double> locations;
        void frameIndexPlayListLocationUpdated(unsigned f) override
        {
            frames.push_back(f);
            player->RemoveFrameIndexPlayHeadLocationNotificationRequest(GlobalCallerCallType_uint32_t_Procedure(self));
        }
        void normalizedPlayListLocationUpdated(double x) override { locations.push_back(x); }
    };
    auto playlist = colourSteps(10);
    QBMediaPlayer player;
    auto listener = std::make_shared<Listener>();
    // Set before registering, since the callback uses both the player and self.
    listener->player = &player;
    listener->self = listener;
    ASSERT_EQ(player.AddFrameIndexPlayHeadLocationNotificationRequest(GlobalCallerCallType_uint32_t_Procedure(listener)), 0u);
    ASSERT_EQ(player.AddNormalizedPlayHeadLocationNotificationRequest(GlobalCallerCallType_double_Procedure(listener)), 0u);
    ASSERT_EQ(player.SetPlayList(playlist.get()), 0u);
    ASSERT_EQ(player.SetFrameIndexPlayHeadLocation(5, false), 0u);
    ASSERT_EQ(player.CallPlayHeadLocationCallbacks(), 0u);
    EXPECT_EQ(listener->frames, (std::vector<unsigned>{0})) << "removed itself during the first call";
    // The second report is for frame 5 of 10, hence 0.5. A frame record still in place would have
    // received 5 as well.
    EXPECT_EQ(listener->locations, (std::vector<double>{0.0, 0.5}));
    // Breaks the cycle of the listener owning itself; otherwise it would never be freed.
    listener->self.reset();
}

// Each gain is the largest channel divided by that channel, so the brightest keeps a gain of 1:
// for 0.2, 0.8, 0.4 the gains are 4, 1 and 2. A value out of range or a null output gives 2, a
// channel of 0 gives 5.
TEST(PlayerWhiteBalance, GainsMakeTheColourGreyAndBlackChannelsAreRefused)
{
    double r = 0, g = 0, b = 0;
    ASSERT_EQ(QBMediaPlayer::GetWBFromNormalizedRGB(0.5, 0.25, 0.5, &r, &g, &b), 0u);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(g, 2);
    EXPECT_EQ(b, 1);
    ASSERT_EQ(QBMediaPlayer::GetWBFromNormalizedRGB(0.3, 0.3, 0.3, &r, &g, &b), 0u);
    EXPECT_EQ(r + g + b, 3);
    ASSERT_EQ(QBMediaPlayer::GetWBFromNormalizedRGB(0.2, 0.8, 0.4, &r, &g, &b), 0u);
    // Compared with a tolerance, as 0.8 and 0.2 have no exact binary form, whereas the quotients
    // of 0.5 and 0.25 are exact.
    EXPECT_DOUBLE_EQ(r, 4);
    EXPECT_EQ(g, 1);
    EXPECT_DOUBLE_EQ(b, 2);
    EXPECT_EQ(QBMediaPlayer::GetWBFromNormalizedRGB(0.5, 0, 0.5, &r, &g, &b), 5u) << "no gain greys a black channel";
    EXPECT_EQ(QBMediaPlayer::GetWBFromNormalizedRGB(1.2, 0.5, 0.5, &r, &g, &b), 2u);
    EXPECT_EQ(QBMediaPlayer::GetWBFromNormalizedRGB(0.5, 0.5, 0.4, nullptr, &g, &b), 2u);

    // This player has no playlist in any of the three calls, yet the first two return 2: the
    // arguments are checked before the playlist is looked for.
    QBMediaPlayer player;
    EXPECT_EQ(player.GetNormalizedRGB(0.5, 0.5, 0, 1, &r, &g, &b, false), 2u) << "a square of side 0";
    EXPECT_EQ(player.GetNormalizedRGB(1.5, 0.5, 4, 1, &r, &g, &b, false), 2u);
    EXPECT_EQ(player.GetNormalizedRGB(0.5, 0.5, 4, 1, &r, &g, &b, false), 5u) << "no playlist";
}
