// The player wrapper: play-head and automated-stop notices counted through targets, what it
// holds while attached and lets go when detached, pictures of file and playlist frames checked
// against the colours they were made of, the eyedropper and the white-balance gains; and the
// entries' transitions, taken as copies from whatever lends them.

#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryTransition.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/media/QBMediaPlayerFileInfo.h"
#include "engine/render/QBMediaPlayerImporterManager.h"
#include "engine/playback/QBMediaPlayerPlayListUIControl.h"
#include "codec/testing/MovieFixtures.h"
#include "engine/storyboard/QBMediaPlayerPlayListStandard.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerAudiblizer.h"
#include "facade/QBObjCMediaPlayerImage.h"
#include "facade/QBObjCMediaPlayerImporterUserData.h"
#include "facade/QBObjCMediaPlayerPlayList.h"
#include "facade/QBObjCMediaPlayerPlayListEntryAudible.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisual.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"
#include "libs/common/testing/TempDir.h"
#include "platform/gl/EGLBackend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace {

// Real-time output on OpenAL Soft's null back end: no sound card needed.
const int kNullBackEnd = setenv("ALSOFT_DRIVERS", "null", 1);

using Player = QBObjCMediaPlayer;
using Solid = QBMediaPlayerPlayListEntryVisualSolidColor;

// Asks every 5 milliseconds until the condition holds or the time runs out. The condition is asked
// before the clock is looked at, so one that already holds succeeds even with a limit of zero.
bool eventually(const std::function<bool()>& done, double seconds = 30)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Components run from 0 to 1, not 0 to 255.
struct Colour {
    double r, g, b;
};

// A playlist wrapper of one-frame solid colours, each rate / scale seconds long.
std::shared_ptr<QBObjCMediaPlayerPlayList> colours(const std::vector<Colour>& frames, unsigned width = 32,
                                                   unsigned height = 18, unsigned rate = 1, unsigned scale = 25)
{
    std::unique_ptr<QBMediaPlayerPlayListStandard> p(
        QBMediaPlayerPlayListStandard::Create(width, height, rate, scale, 48000, 1.0));
    EXPECT_TRUE(p);
    if (!p) return nullptr;
    for (unsigned i = 0; i < frames.size(); ++i) {
        // The unique_ptr stays the owner and deletes the entry at the end of each turn; the
        // playlist is only lent the pointer for the call.
        std::unique_ptr<Solid> s(Solid::Create(frames[i].r, frames[i].g, frames[i].b, 1, 1, rate, scale));
        EXPECT_EQ(p->SetPlayListEntryVisual(s.get(), 0, i, true, nullptr), 0u);
    }
    auto wrapper = std::make_unique<QBObjCMediaPlayerPlayList>();
    // The unique_ptr gives the playlist up first, as the wrapper takes it over and two owners
    // would delete it twice. The call wants the address of a pointer, hence the named variable.
    QBMediaPlayerPlayList* handed = p.release();
    EXPECT_EQ(wrapper->setCPPObject(&handed), 0);
    return wrapper;
}

// Each frame has its own shade of red, i / 250, so more than 251 frames would leave the 0 to 1
// range. With the default rate and scale ten frames last 0.4 seconds; with 1 and 1 a hundred
// frames last 100 seconds.
std::shared_ptr<QBObjCMediaPlayerPlayList> steps(unsigned frames, unsigned rate = 1, unsigned scale = 25)
{
    std::vector<Colour> c;
    for (unsigned i = 0; i < frames; ++i) c.push_back({i / 250.0, 0, 1});
    return colours(c, 32, 18, rate, scale);
}

// Counts every notice of the player's three kinds, with the last payloads.
struct Listener : GlobalCallerCallTarget,
                  GlobalCallerNormalizedLocationDelegate,
                  GlobalCallerFrameIndexLocationDelegate,
                  GlobalCallerPlayBackStoppedInternallyDelegate {
    // Atomic because notices can arrive from the player's threads during playback while the test
    // polls the counts.
    std::atomic<int> normalized{0}, frames{0}, stopped{0};
    // The starting values, -1 here and the largest unsigned below, are ones that no real play head
    // has, so a payload that never came is not mistaken for position 0.
    std::atomic<double> lastLocation{-1};
    std::atomic<unsigned> lastFrame{~0u};
    void normalizedPlayListLocationUpdated(double location) override
    {
        // The payload is stored before the count goes up, so a test that sees the new count also
        // sees the payload belonging to it. Keep this order in both methods.
        lastLocation = location;
        ++normalized;
    }
    void frameIndexPlayListLocationUpdated(unsigned frame) override
    {
        lastFrame = frame;
        ++frames;
    }
    void mediaPlayerPlaybackStoppedInternally() override { ++stopped; }
    // Clears only the counts; the last location and frame stay as they were.
    void reset() { normalized = frames = stopped = 0; }
};

// Expects the picture to be one flat colour (8-bit components, within the codec's rounding).
void expectFlat(const QBObjCMediaPlayerImage& image, int r, int g, int b, int tolerance)
{
    // Walks the rows by pitch and compares bytes 0, 1 and 2 with red, green and blue; alpha is not
    // looked at. The ASSERTs leave at the first wrong pixel, so a bad picture gives one failure
    // and not hundreds.
    for (unsigned y = 0; y < image.height(); ++y)
        for (unsigned x = 0; x < image.width(); ++x) {
            const std::uint8_t* p = image.pixels() + y * image.pitch() + 4 * x;
            ASSERT_NEAR(p[0], r, tolerance) << x << "," << y;
            ASSERT_NEAR(p[1], g, tolerance) << x << "," << y;
            ASSERT_NEAR(p[2], b, tolerance) << x << "," << y;
        }
}

}  // namespace

TEST(MediaPlayerWrapper, PlayHeadNoticesReachEachRegistrationAndOneRemoveDropsBoth)
{
    Player player;
    auto playlist = steps(10);
    QBMediaPlayerPlayList* engine = nullptr;
    // A borrowed pointer to the playlist inside the wrapper, used to move and read the play head
    // without going through the player.
    ASSERT_EQ(playlist->getCPPObject(&engine), 0);
    auto twice = std::make_shared<Listener>();
    auto once = std::make_shared<Listener>();
    EXPECT_EQ(player.addNormalizedPlayHeadLocationNotificationRequest(nullptr), 2);
    EXPECT_EQ(player.addFrameIndexPlayHeadLocationNotificationRequest(nullptr), 2);
    EXPECT_EQ(player.addPlaybackStoppedInternallyNotificationRequest(nullptr), 2);
    // The same target is registered twice for each kind, so one event has to count 2 for it and 1
    // for the other listener.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(player.addNormalizedPlayHeadLocationNotificationRequest(twice), 0);
        ASSERT_EQ(player.addFrameIndexPlayHeadLocationNotificationRequest(twice), 0);
    }
    ASSERT_EQ(player.addNormalizedPlayHeadLocationNotificationRequest(once), 0);
    ASSERT_EQ(player.addFrameIndexPlayHeadLocationNotificationRequest(once), 0);
    // Moving the play head through the player tells the playlist's own targets.
    auto ofPlayList = std::make_shared<Listener>();
    ASSERT_EQ(playlist->addFrameIndexPlayHeadLocationNotificationRequest(ofPlayList), 0);
    // Frame 7 gives the first notice a number that a play head left at the start could not
    // produce. The playlist's own listener is already registered, yet its count is only 1 after
    // the later move, so this call with false does not notify it.
    ASSERT_EQ(engine->SetFrameIndexPlayHeadLocation(7, false), 0u);

    // Setting a playlist tells the player's targets where its play head is.
    ASSERT_EQ(player.setPlayList(playlist), 0);
    EXPECT_EQ(twice->normalized, 2);
    EXPECT_EQ(twice->frames, 2);
    EXPECT_EQ(once->normalized, 1);
    EXPECT_EQ(once->frames, 1);
    EXPECT_EQ(once->lastFrame, 7u);
    double location = -1;
    ASSERT_EQ(engine->GetNormalizedPlayHeadLocation(&location), 0u);
    // Compared exactly: the notice has to carry the very number the engine answers, with no
    // conversion on the way.
    EXPECT_EQ(once->lastLocation, location);

    // Half of ten frames is frame 5.
    ASSERT_EQ(player.setNormalizedPlayHeadLocation(0.5), 0);
    unsigned head = 0;
    ASSERT_EQ(engine->GetFrameIndexPlayHeadLocation(&head), 0u);
    EXPECT_EQ(head, 5u);
    EXPECT_EQ(ofPlayList->frames, 1);
    EXPECT_EQ(ofPlayList->lastFrame, 5u);

    // One remove drops both registrations of the target, and only that target's.
    ASSERT_EQ(player.removeNormalizedPlayHeadLocationNotificationRequest(twice), 0);
    ASSERT_EQ(player.removeFrameIndexPlayHeadLocationNotificationRequest(twice), 0);
    EXPECT_EQ(player.removeFrameIndexPlayHeadLocationNotificationRequest(twice), 0) << "none left is fine";
    EXPECT_EQ(twice.use_count(), 1) << "the engine's copies were its only other holders";
    twice->reset();
    once->reset();
    // Setting the same playlist again makes the player tell its targets once more, which serves
    // here to show who is still registered.
    ASSERT_EQ(player.setPlayList(playlist), 0);
    EXPECT_EQ(twice->normalized + twice->frames, 0);
    EXPECT_EQ(once->normalized, 1);
    EXPECT_EQ(once->frames, 1);
    // The play head is still where the move to 0.5 put it, so the notice says 5 and no longer 7.
    EXPECT_EQ(once->lastFrame, 5u);

    ASSERT_EQ(player.removeAllNormalizedPlayHeadLocationNotificationRequests(), 0);
    ASSERT_EQ(player.removeAllFrameIndexPlayHeadLocationNotificationRequests(), 0);
    EXPECT_EQ(once.use_count(), 1);
    ASSERT_EQ(player.setPlayList(nullptr), 0);
    // The 2 is one notice of each kind from the playlist set after the reset. Detaching adds
    // nothing.
    EXPECT_EQ(once->normalized + once->frames, 2) << "nothing more after remove-all";
}

TEST(MediaPlayerWrapper, AShortClipPlayedToItsEndTellsTheStopOnce)
{
    Player player;
    // Five frames of 1/25 second: the clip is over after 0.2 seconds.
    auto playlist = steps(5);
    ASSERT_EQ(player.setPlayList(playlist), 0);
    auto listener = std::make_shared<Listener>();
    auto removed = std::make_shared<Listener>();
    ASSERT_EQ(player.addPlaybackStoppedInternallyNotificationRequest(listener), 0);
    ASSERT_EQ(player.addPlaybackStoppedInternallyNotificationRequest(removed), 0);
    ASSERT_EQ(player.removePlaybackStoppedInternallyNotificationRequest(removed), 0);

    ASSERT_EQ(player.addFrameIndexPlayHeadLocationNotificationRequest(listener), 0);
    // Starts the counts from zero, so what is seen below comes from the playback alone.
    listener->reset();

    ASSERT_EQ(player.setPlaySpeed(1), 0);
    ASSERT_TRUE(eventually([&] { return listener->stopped == 1; })) << "the automated stop";
    // The notice and the speed are waited for separately, as the stop may be told before the speed
    // reads 0. Starting from -1 keeps a call that writes nothing from passing for a stopped
    // player.
    ASSERT_TRUE(eventually([&] {
        int speed = -1;
        return player.getPlaySpeed(&speed) == 0 && speed == 0;
    }));
    EXPECT_EQ(removed->stopped, 0);
    // Looked at again once the speed is 0, so a second notice sent in between would be caught.
    EXPECT_EQ(listener->stopped, 1);
    // Each frame shown on the way told where the play head was, the last frame last.
    EXPECT_GE(listener->frames, 1);
    // How many notices come is left open, but not which one is last: five frames counted from 0
    // end at 4.
    EXPECT_EQ(listener->lastFrame, 4u);
    ASSERT_EQ(player.removeFrameIndexPlayHeadLocationNotificationRequest(listener), 0);
    ASSERT_EQ(player.removeAllPlaybackStoppedInternallyNotificationRequests(), 0);
    EXPECT_EQ(listener.use_count(), 1);
    ASSERT_EQ(player.setPlayList(nullptr), 0);
}

TEST(MediaPlayerWrapper, APlayListIsDetachedOnlyWhileStopped)
{
    Player player;
    unsigned rate = 0, scale = 0;
    EXPECT_EQ(player.getPlayListRate(&rate, &scale), 5) << "no playlist yet";
    auto playlist = steps(100, 1, 1);  // 100 seconds: still playing when the test asks
    ASSERT_EQ(player.setPlayList(playlist), 0);
    ASSERT_EQ(player.getPlayListRate(&rate, &scale), 0);
    // Folds both numbers into one, so a single comparison checks the pair: 1 and 1 make 1001, and
    // below 32 and 18 make 32018.
    EXPECT_EQ(rate * 1000 + scale, 1u * 1000 + 1);
    unsigned w = 0, h = 0;
    ASSERT_EQ(player.getPlayListFrameWidth(&w, &h), 0);
    EXPECT_EQ(w * 1000 + h, 32u * 1000 + 18);

    ASSERT_EQ(player.setPlaySpeed(1), 0);
    // Status 13 is what the player answers here to a change it refuses while playing. The attached
    // playlist has to survive the refusal.
    EXPECT_EQ(player.setPlayList(nullptr), 13);
    EXPECT_EQ(player.getPlayListRate(&rate, &scale), 0) << "still attached";
    // The braces make all six calls, from left to right, before the loop checks the first status,
    // so one failing check does not keep the others from being called.
    for (int s : {player.setAsyncRenderPipelineQueueDepth(2), player.setImageManagerTargetImageQuantity(4),
                  player.refreshVideo(), player.refreshAudio(), player.closeAllFiles(), player.flushAvailableImages()})
        EXPECT_EQ(s, 13);

    // The speed has to go to 0 first, or the detaching would be refused with 13 again.
    ASSERT_EQ(player.setPlaySpeed(0), 0);
    ASSERT_EQ(player.setPlayList(nullptr), 0);
    EXPECT_EQ(player.getPlayListRate(&rate, &scale), 5) << "detached";
    // Without a playlist a refresh has nothing to show but still counts as success.
    EXPECT_EQ(player.refreshVideo(), 0);
}

TEST(MediaPlayerWrapper, ThePlayListShownIsHeldUntilAnotherTakesItsPlace)
{
    // The edit room lets an item go while the player still shows it: the player's hold keeps it.
    Player player;
    auto first = steps(100, 1, 1);  // 100 seconds: still playing when the change is asked
    // A weak pointer watches the playlist without keeping it alive, so it expires at the moment
    // the player lets go.
    const std::weak_ptr<QBObjCMediaPlayerPlayList> firstSeen = first;
    // Moving hands over the test's only strong pointer. From here on the playlist lives through
    // the player alone.
    ASSERT_EQ(player.setPlayList(std::move(first)), 0);
    EXPECT_FALSE(firstSeen.expired());
    EXPECT_EQ(player.refreshVideo(), 0);

    // A refused change keeps the one shown.
    auto second = steps(3);
    const std::weak_ptr<QBObjCMediaPlayerPlayList> secondSeen = second;
    ASSERT_EQ(player.setPlaySpeed(1), 0);
    // Passed as a copy, so the test still owns the second playlist after the refusal and can hand
    // it over for good once the player has stopped.
    EXPECT_EQ(player.setPlayList(second), 13);
    ASSERT_EQ(player.setPlaySpeed(0), 0);
    EXPECT_FALSE(firstSeen.expired());

    ASSERT_EQ(player.setPlayList(std::move(second)), 0);
    EXPECT_TRUE(firstSeen.expired()) << "let go once replaced";
    // Drawing has to work on the new playlist, with nothing left that reaches into the one just
    // destroyed.
    EXPECT_EQ(player.refreshVideo(), 0);
    ASSERT_EQ(player.setPlayList(nullptr), 0);
    EXPECT_TRUE(secondSeen.expired());
}

TEST(MediaPlayerWrapper, TheAudioOutputIsHeldWhileSetAndKeptWhenAChangeIsRefused)
{
    // The variable is set while the program's globals are initialised, before a test can open
    // OpenAL. The 0 confirms that setenv succeeded.
    ASSERT_EQ(kNullBackEnd, 0);
    std::shared_ptr<QBObjCMediaPlayerAudiblizer> first = QBObjCMediaPlayerAudiblizer::CreateOpenAL();
    std::shared_ptr<QBObjCMediaPlayerAudiblizer> second = QBObjCMediaPlayerAudiblizer::CreateOpenAL();
    ASSERT_TRUE(first && second) << "OpenAL's null back end should always open";
    auto empty = std::make_shared<QBObjCMediaPlayerAudiblizer>();
    auto playlist = steps(100, 1, 1);
    {
        Player player;
        // An output wrapper with nothing inside is refused with its own status, 1, and the player
        // does not keep it.
        EXPECT_EQ(player.setMediaPlayerAudiblizer(empty), 1) << "lends nothing";
        EXPECT_EQ(player.audiblizer(), nullptr);
        ASSERT_EQ(player.setMediaPlayerAudiblizer(first), 0);
        // One hold is the test's and one the player's. The counts below follow the outputs in this
        // way.
        EXPECT_EQ(first.use_count(), 2);
        ASSERT_EQ(player.setPlayList(playlist), 0);

        ASSERT_EQ(player.setPlaySpeed(2), 0);
        // While playing, both a replacement and a removal are refused, and the refused output must
        // not be held either.
        EXPECT_EQ(player.setMediaPlayerAudiblizer(second), 13);
        EXPECT_EQ(player.setMediaPlayerAudiblizer(nullptr), 13);
        EXPECT_EQ(player.audiblizer(), first) << "the previous output stays";
        EXPECT_EQ(second.use_count(), 1);
        ASSERT_EQ(player.setPlaySpeed(0), 0);

        ASSERT_EQ(player.setMediaPlayerAudiblizer(second), 0);
        EXPECT_EQ(first.use_count(), 1) << "the replaced output is let go";
        EXPECT_EQ(second.use_count(), 2);
        ASSERT_EQ(player.setMediaPlayerAudiblizer(nullptr), 0);
        EXPECT_EQ(second.use_count(), 1);
        // Left set on purpose: the player goes at the end of this block with an output attached,
        // and the count after it shows that the hold went too.
        ASSERT_EQ(player.setMediaPlayerAudiblizer(second), 0);
    }
    EXPECT_EQ(second.use_count(), 1) << "the player lets its output go when it goes";
}

TEST(MediaPlayerWrapper, AVisualizerIsHeldOnlyWhileTheEngineHasIt)
{
    // Visualizers need an OpenGL context, so a machine without EGL skips the test and does not
    // fail it.
    if (!qb::platform::EGLBackend::instance().available()) GTEST_SKIP() << "no EGL OpenGL";
    QBObjCMediaPlayerOpenGLInitArgs_SpecificLocation place;
    std::shared_ptr<QBObjCMediaPlayerVisualizer> view =
        QBObjCMediaPlayerVisualizer::CreateOpenGLPlayerWithType(1, &place, 18, 0, 0, 32);
    std::shared_ptr<QBObjCMediaPlayerVisualizer> never =
        QBObjCMediaPlayerVisualizer::CreateOpenGLPlayerWithType(1, &place, 18, 0, 0, 32);
    ASSERT_TRUE(view && never);
    auto empty = std::make_shared<QBObjCMediaPlayerVisualizer>();
    auto playlist = steps(3);
    {
        Player player;
        EXPECT_EQ(player.addMediaPlayerVisualizer(nullptr), 2);
        EXPECT_EQ(player.addMediaPlayerVisualizer(empty), 1);
        EXPECT_EQ(empty.use_count(), 1);
        // Removing a visualizer that was never added is no error, and its count must not drop
        // below the test's own hold.
        EXPECT_EQ(player.removeMediaPlayerVisualizer(never), 0);
        EXPECT_EQ(never.use_count(), 1) << "nothing to let go";

        ASSERT_EQ(player.addMediaPlayerVisualizer(view), 0);
        EXPECT_EQ(view.use_count(), 2);
        // A refused second add must not take a second hold, or the one removal further down would
        // leave the count at 2.
        EXPECT_EQ(player.addMediaPlayerVisualizer(view), 5) << "already attached";
        EXPECT_EQ(view.use_count(), 2);
        ASSERT_EQ(player.setPlayList(playlist), 0);
        EXPECT_EQ(player.refreshVideo(), 0);
        ASSERT_EQ(player.removeMediaPlayerVisualizer(view), 0);
        EXPECT_EQ(view.use_count(), 1);

        // Still attached when the player goes: the player stops drawing before letting go.
        ASSERT_EQ(player.addMediaPlayerVisualizer(view), 0);
        // The player now has the last hold, so the visualizer is destroyed as part of the player's
        // own end, when the order of stopping and letting go matters.
        view.reset();
    }
}

namespace {

// A timeline control that records the player it is bound to, lent by a holder of its own.
struct Control : QBMediaPlayerPlayListUIControl {
    // Null means unbound, so the same field shows both the binding and its undoing.
    std::atomic<QBMediaPlayer*> player{nullptr};
    // Counts every call, including those that unbind with null. Zero therefore means that the
    // player never touched the control.
    std::atomic<int> binds{0};
    void SetMediaPlayer(QBMediaPlayer* p) override
    {
        player = p;
        ++binds;
    }
    // Draws nothing, as only the binding is under test.
    void Visualize(ScrollingThreshold) override {}
};

struct ControlLender : QBObjCMediaPlayerPlayListUIControlLender {
    // The lender owns the control and hands out a bare pointer, so the control lives just as long
    // as its lender. That is why the player has to hold the lender while the control is attached.
    std::unique_ptr<Control> control;
    int getCPPObject(QBMediaPlayerPlayListUIControl** out) const override
    {
        // An empty lender answers 1 even when the result pointer is null as well, because this
        // check comes first.
        if (!control) return 1;
        if (!out) return 2;
        *out = control.get();
        return 0;
    }
};

}  // namespace

TEST(MediaPlayerWrapper, ATimelineControlIsHeldWhileAttachedAndNeverLeftBoundToAGonePlayer)
{
    auto lender = std::make_shared<ControlLender>();
    lender->control = std::make_unique<Control>();
    auto empty = std::make_shared<ControlLender>();
    {
        Player player;
        EXPECT_EQ(player.addPlayListUIControlOpenGL(nullptr), 2);
        EXPECT_EQ(player.addPlayListUIControlOpenGL(empty), 1);
        EXPECT_EQ(player.removePlayListUIControlOpenGL(lender), 0) << "never added";
        EXPECT_EQ(lender.use_count(), 1);
        // Removing a lender that was not added must not even unbind its control, which might
        // belong to another player.
        EXPECT_EQ(lender->control->binds, 0);

        ASSERT_EQ(player.addPlayListUIControlOpenGL(lender), 0);
        EXPECT_EQ(lender.use_count(), 2);
        EXPECT_NE(lender->control->player.load(), nullptr);
        ASSERT_EQ(player.removePlayListUIControlOpenGL(lender), 0);
        EXPECT_EQ(lender.use_count(), 1);
        EXPECT_EQ(lender->control->player.load(), nullptr);

        // Attached when the player goes. The lender outlives the player, so a pointer not cleared
        // by then would dangle in the control.
        ASSERT_EQ(player.addPlayListUIControlOpenGL(lender), 0);
    }
    EXPECT_EQ(lender.use_count(), 1);
    EXPECT_EQ(lender->control->player.load(), nullptr) << "unbound before its player was deleted";
}

TEST(MediaPlayerWrapper, TheEyedropperReadsThePlayHeadFramesVideoAndItsGainsMakeItGrey)
{
    Player player;
    double r = -1, g = -1, b = -1;
    EXPECT_EQ(player.getNormalizedR(&r, &g, &b, 0.5, 0.5, 3, 1, true), 5) << "no playlist";

    qb::test::TempDir dir("qbplayereyedropper");
    const std::string path = (dir.path / "clip.mov").string();
    ASSERT_TRUE(qbfixture::writeMovie(path, qbfixture::MovieSpec{}));
    QBMediaPlayerFileInfoVideoEx info;
    // The entry is built from this information, so the clip has to be read first.
    ASSERT_EQ(QBMediaPlayerImporterManager::GetFileInfoEx(path, &info), 0u);
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> video(
        QBMediaPlayerPlayListEntryVisualVideo::CreateFromFileInfo(path, info, true, nullptr));
    ASSERT_TRUE(video);
    std::unique_ptr<QBMediaPlayerPlayListStandard> engine(
        QBMediaPlayerPlayListStandard::Create(64, 48, 1, 25, 48000, 1.0));
    ASSERT_EQ(engine->SetPlayListEntryVisual(video.get(), 0, 0, true, nullptr), 0u);
    auto playlist = std::make_shared<QBObjCMediaPlayerPlayList>();
    QBMediaPlayerPlayList* handed = engine.release();
    ASSERT_EQ(playlist->setCPPObject(&handed), 0);
    ASSERT_EQ(player.setPlayList(playlist), 0);
    // Frame 2 has its own colour in the fixture, which ties the values read below to the play
    // head's place.
    ASSERT_EQ(playlist->setFrameIndexPlayHeadLocation(2), 0);

    // Coordinates are fractions of the picture, so 1.5 lies outside it. A null result pointer gets
    // the same status, 2.
    EXPECT_EQ(player.getNormalizedR(&r, &g, &b, 1.5, 0.5, 3, 1, true), 2);
    EXPECT_EQ(player.getNormalizedR(nullptr, &g, &b, 0.5, 0.5, 3, 1, true), 2);
    ASSERT_EQ(player.getNormalizedR(&r, &g, &b, 0.5, 0.25, 3, 1, false), 0);
    const auto bgra = qbfixture::colourOf(2);
    // The fixture's colour starts with blue, so index 2 is red. The tolerance of 0.01 is about two
    // and a half steps of 255, room for the codec's rounding.
    EXPECT_NEAR(r, bgra[2] / 255.0, 0.01);
    EXPECT_NEAR(g, bgra[1] / 255.0, 0.01);
    EXPECT_NEAR(b, bgra[0] / 255.0, 0.01);
    double wr = 0, wg = 0, wb = 0;
    ASSERT_EQ(Player::normalizedR(r, g, b, &wr, &wg, &wb), 0);
    // Red is the largest: the gains bring green and blue up to it.
    EXPECT_EQ(wr, 1.0);
    // A gain is the largest channel divided by the channel it belongs to, so gain times channel
    // gives back the largest, here red.
    EXPECT_NEAR(wg * g, r, 1e-12);
    EXPECT_NEAR(wb * b, r, 1e-12);
    ASSERT_EQ(player.setPlayList(nullptr), 0);
}

TEST(MediaPlayerWrapper, WhiteBalanceGainsRefuseWhatNoGainCanMakeGrey)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double r, g, b;
        int status;
        double wr, wg, wb;  // when 0
    };
    // The largest channel gets gain 1 and the others are raised to it: 0.8, 0.4, 0.2 gives 1, 2,
    // 4. All black counts as grey already and gives 1, 1, 1. One or two black channels beside a
    // lit one give status 5, and a component outside 0 to 1 or not a number gives status 2.
    for (const Case& c : {Case{0.5, 0.5, 0.5, 0, 1, 1, 1}, Case{0.8, 0.4, 0.2, 0, 1, 2, 4},
                          Case{0.2, 0.8, 0.4, 0, 4, 1, 2}, Case{0.4, 0.4, 0.8, 0, 2, 2, 1},
                          Case{0, 0, 0, 0, 1, 1, 1}, Case{1, 1, 1, 0, 1, 1, 1},
                          // A black channel: no gain makes it grey, and nothing is divided by it.
                          Case{0.8, 0, 0.2, 5, 0, 0, 0}, Case{0, 0.5, 0.5, 5, 0, 0, 0},
                          Case{1.2, 0.5, 0.5, 2, 0, 0, 0}, Case{0.5, -0.1, 0.5, 2, 0, 0, 0},
                          Case{nan, 0.5, 0.5, 2, 0, 0, 0}, Case{0.5, 0.5, nan, 2, 0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b);
        // No gain can be negative, so a sum still at -21 after a refusal shows that none of the
        // three was written.
        double wr = -7, wg = -7, wb = -7;
        ASSERT_EQ(Player::normalizedR(c.r, c.g, c.b, &wr, &wg, &wb), c.status);
        if (c.status == 0) {
            // Allows for the last bits of a division: 0.8 / 0.2 need not be exactly 4 in binary.
            EXPECT_DOUBLE_EQ(wr, c.wr);
            EXPECT_DOUBLE_EQ(wg, c.wg);
            EXPECT_DOUBLE_EQ(wb, c.wb);
        } else {
            EXPECT_EQ(wr + wg + wb, -21.0) << "nothing written";
        }
    }
    double w = 0;
    // Two results share one variable because only the status for the missing third pointer
    // matters.
    EXPECT_EQ(Player::normalizedR(0.5, 0.5, 0.5, &w, &w, nullptr), 2);
    EXPECT_EQ(Player::AcquireStatics(), 0);
    EXPECT_EQ(Player::ReleaseStatics(), 0);
}

TEST(MediaPlayerPictures, AThumbnailAtAnOddWidthHoldsTheFramesColoursInRGBAOrder)
{
    qb::test::TempDir dir("qbplayerthumb");
    // The codec's thumbnail is an eighth of the picture: 33 x 17 and 17 x 9.
    for (const auto& [width, height] : {std::pair{264, 136}, std::pair{136, 72}}) {
        SCOPED_TRACE(width);
        const std::string path = (dir.path / ("clip" + std::to_string(width) + ".mov")).string();
        qbfixture::MovieSpec spec;
        spec.width = width;
        spec.height = height;
        ASSERT_TRUE(qbfixture::writeMovie(path, spec));
        for (unsigned frame : {0u, 1u, 2u}) {
            auto thumb = Player::CreateThumbnailFromFile(path, frame, 1, 1, 3, 8);
            ASSERT_TRUE(thumb) << frame;
            // The division rounds up: (264 + 7) / 8 is 33 and (72 + 7) / 8 is 9. The 1, 1 in the
            // request does not shrink the picture.
            EXPECT_EQ(thumb->width(), unsigned(width + 7) / 8);
            EXPECT_EQ(thumb->height(), unsigned(height + 7) / 8);
            const auto bgra = qbfixture::colourOf(frame);
            // The fixture's colour is in BGRA order and the picture in RGBA, so red is taken from
            // index 2 and blue from index 0.
            expectFlat(*thumb, bgra[2], bgra[1], bgra[0], 3);
        }
        // Refused before the file is read: the same clip in any other form gives nothing.
        for (const auto& [space, depth] : {std::pair{4, 8}, std::pair{6, 8}, std::pair{3, 16}, std::pair{0, 0}})
            EXPECT_EQ(Player::CreateThumbnailFromFile(path, 0, 1, 1, space, depth), nullptr) << space << "/" << depth;
        EXPECT_EQ(Player::CreateThumbnailFromFile(path, 99, 1, 1, 3, 8), nullptr) << "no such frame";

        // Through the clip's user data; a missing or empty user-data wrapper gives nothing.
        std::vector<std::uint8_t> none;
        // User data made from empty metadata is still a real object behind the wrapper, unlike the
        // default-constructed wrapper below, which holds none.
        auto userData = QBObjCMediaPlayerImporterUserData::CreateWithQuorbeamActiveMetadata(&none);
        ASSERT_TRUE(userData);
        QBObjCMediaPlayerImporterUserData emptyUserData;
        // A null user-data pointer is refused; it does not fall back to the call without user
        // data, which succeeds on this same frame.
        EXPECT_EQ(Player::CreateThumbnailFromFile(path, 0, 1, 1, 3, 8, nullptr), nullptr);
        EXPECT_EQ(Player::CreateThumbnailFromFile(path, 0, 1, 1, 3, 8, &emptyUserData), nullptr);
        EXPECT_EQ(Player::CreateThumbnailFromFile(path, 0, 1, 1, 4, 8, userData.get()), nullptr);
        auto thumb = Player::CreateThumbnailFromFile(path, 1, 33, 17, 3, 8, userData.get());
        ASSERT_TRUE(thumb);
        const auto bgra = qbfixture::colourOf(1);
        expectFlat(*thumb, bgra[2], bgra[1], bgra[0], 3);
    }
    // The form asked for is the accepted one, so this null comes from the file.
    EXPECT_EQ(Player::CreateThumbnailFromFile((dir.path / "missing.mov").string(), 0, 1, 1, 3, 8), nullptr);
}

TEST(MediaPlayerPictures, FrameAndSubframeGrabsAtOddSizesHoldThePlayListsColours)
{
    const std::vector<Colour> frames = {{0.8, 0.4, 0.2}, {0.1, 0.5, 0.9}, {0.3, 0.9, 0.6}};
    for (const auto& [width, height] : {std::pair{33u, 17u}, std::pair{17u, 9u}}) {
        SCOPED_TRACE(width);
        auto playlist = colours(frames, width, height);
        for (unsigned f = 0; f < frames.size(); ++f) {
            SCOPED_TRACE(f);
            // Expected bytes are the fractions times 255: 0.8, 0.4, 0.2 become 204, 102, 51. A
            // half such as 0.1 x 255 = 25.5 may be rounded either way by the renderer, which the
            // tolerance of 2 covers.
            const int r = int(std::lround(frames[f].r * 255)), g = int(std::lround(frames[f].g * 255)),
                      b = int(std::lround(frames[f].b * 255));
            // A static call that borrows the playlist: no player is needed to grab a frame.
            auto grab = Player::GetFrameFromPlayList(playlist.get(), f, 3, 8, 1);
            ASSERT_TRUE(grab);
            EXPECT_EQ(grab->width() * 1000 + grab->height(), width * 1000 + height);
            expectFlat(*grab, r, g, b, 2);
            // The middle of frame f.
            auto sub = Player::GetSubframeFromPlayList(playlist.get(), (f + 0.5) / frames.size(), 3, 8, 1);
            // With three frames the places asked for are 1/6, 1/2 and 5/6, as far as possible from
            // the frame borders, so a small rounding error cannot pick a neighbour.
            ASSERT_TRUE(sub);
            expectFlat(*sub, r, g, b, 2);
        }
        // The frames are 0, 1 and 2, so 3 is the first index that does not exist.
        EXPECT_EQ(Player::GetFrameFromPlayList(playlist.get(), 3, 3, 8, 1), nullptr) << "past the end";
        EXPECT_EQ(Player::GetSubframeFromPlayList(playlist.get(), 1.5, 3, 8, 1), nullptr) << "nothing rendered";
        // Not-a-number compares false with both limits, so a check for below 0 or above 1 would
        // let it through. It needs refusing on its own.
        EXPECT_EQ(Player::GetSubframeFromPlayList(playlist.get(), std::nan(""), 3, 8, 1), nullptr);
        EXPECT_EQ(Player::GetFrameFromPlayList(playlist.get(), 0, 6, 8, 1), nullptr);
        EXPECT_EQ(Player::GetSubframeFromPlayList(playlist.get(), 0.5, 3, 16, 1), nullptr);
        EXPECT_EQ(Player::GetFrameFromPlayList(playlist.get(), 0, 3, 8, 3), nullptr) << "not one render type";
    }
    // A wrapper without an engine playlist has to give null just as a missing wrapper does.
    QBObjCMediaPlayerPlayList empty;
    EXPECT_EQ(Player::GetFrameFromPlayList(nullptr, 0, 3, 8, 1), nullptr);
    EXPECT_EQ(Player::GetFrameFromPlayList(&empty, 0, 3, 8, 1), nullptr);
    EXPECT_EQ(Player::GetSubframeFromPlayList(&empty, 0.5, 3, 8, 1), nullptr);
}

namespace {

// Lends a transition it keeps; an empty one lends nothing, a hollow one answers 0 with nothing.
template <class T, class Kind>
struct TransitionLender : QBObjCMediaPlayerLender<T> {
    // Kept by the lender and handed out as a bare pointer. The unique_ptr also makes the lender
    // movable but not copyable.
    std::unique_ptr<T> transition;
    bool hollow = false;
    int getCPPObject(T** out) const override
    {
        // Looked at before everything else, so a hollow lender reports success with a null
        // pointer. A caller that trusts the status alone would go on to use that null.
        if (hollow) {
            if (out) *out = nullptr;
            return 0;
        }
        if (!transition) return 1;
        if (!out) return 2;
        *out = transition.get();
        return 0;
    }
    // Makes the concrete Kind but keeps it as its base T, which is all the wrapper gets to see.
    static TransitionLender withOne()
    {
        TransitionLender l;
        l.transition = std::make_unique<Kind>();
        return l;
    }
};

using VisualLender =
    TransitionLender<QBMediaPlayerPlayListEntryTransitionVisual, QBMediaPlayerPlayListEntryTransitionVisualDissolve>;
using AudibleLender =
    TransitionLender<QBMediaPlayerPlayListEntryTransitionAudible, QBMediaPlayerPlayListEntryTransitionAudibleJLSplit>;

// A visual transition cannot be handed to a sound entry, nor a sound one to a picture entry.
template <class W, class L>
concept TakesTransitionFrom = requires(W& w, L* l) { w.setTransition(l); };
// The positive assertions are needed beside the negative ones: if setTransition were renamed, the
// concept would be false for every pair and the negative ones alone would still hold.
static_assert(TakesTransitionFrom<QBObjCMediaPlayerPlayListEntryAudible, AudibleLender>);
static_assert(!TakesTransitionFrom<QBObjCMediaPlayerPlayListEntryAudible, VisualLender>);
static_assert(TakesTransitionFrom<QBObjCMediaPlayerPlayListEntryVisual, VisualLender>);
static_assert(!TakesTransitionFrom<QBObjCMediaPlayerPlayListEntryVisual, AudibleLender>);

template <class Wrapper, class Lender, class Engine>
void expectTransitionTakenAsACopy(Wrapper& wrapper, Engine* entry, unsigned type)
{
    Lender empty, hollow;
    hollow.hollow = true;
    // Three ways to get nothing, three answers: 2 for no lender, 1 passed on from an empty one,
    // and 5 for one that reports success but gives null. After all of them the entry must still
    // have no transition.
    EXPECT_EQ(wrapper.setTransition(nullptr), 2);
    EXPECT_EQ(wrapper.setTransition(&empty), 1) << "the lender's own status";
    EXPECT_EQ(wrapper.setTransition(&hollow), 5);
    EXPECT_FALSE(entry->HasTransition());
    {
        auto lender = Lender::withOne();
        // Remembered before the call so that the entry's transition can be compared with it by
        // address.
        auto* lent = lender.transition.get();
        ASSERT_EQ(wrapper.setTransition(&lender), 0);
        ASSERT_TRUE(entry->HasTransition());
        EXPECT_NE(entry->GetTransition(), lent) << "the entry keeps a copy";
        EXPECT_EQ(lender.transition.get(), lent) << "the lender keeps its own";
    }
    // The lender and its transition are gone; the entry's copy is still whole.
    ASSERT_TRUE(entry->HasTransition());
    // Read only after the lender's block has ended. An entry that had kept the lent pointer would
    // be reading a destroyed object here.
    EXPECT_EQ(unsigned(entry->GetTransition()->GetType()), type);

    // This wrapper has no entry, so even a good lender cannot help and the status is 1.
    Wrapper hollowWrapper;
    auto lender = Lender::withOne();
    EXPECT_EQ(hollowWrapper.setTransition(&lender), 1);
}

}  // namespace

TEST(EntryTransitions, AreTakenFromTheLenderAsACopyAndNeverFromNothing)
{
    QBMediaPlayerPlayListEntryVisual* picture = Solid::Create(1, 0, 0, 1, 25, 1, 25);
    ASSERT_TRUE(picture);
    // The wrapper is given the address of picture and takes the entry over, so nothing here
    // deletes it. This second pointer keeps the entry within reach for the checks whatever becomes
    // of picture.
    QBMediaPlayerPlayListEntryVisual* const visual = picture;
    QBObjCMediaPlayerPlayListEntryVisual visualWrapper(&picture);
    expectTransitionTakenAsACopy<QBObjCMediaPlayerPlayListEntryVisual, VisualLender>(
        visualWrapper, visual, QBMediaPlayerPlayListEntryTransitionVisual::TypeDissolve);

    QBMediaPlayerPlayListEntryAudible* sound = QBMediaPlayerPlayListEntryAudibleSilence::Create(48000, 48000);
    ASSERT_TRUE(sound);
    // Kept for the same reason as the pointer to the picture entry above.
    QBMediaPlayerPlayListEntryAudible* const audible = sound;
    QBObjCMediaPlayerPlayListEntryAudible audibleWrapper(&sound);
    expectTransitionTakenAsACopy<QBObjCMediaPlayerPlayListEntryAudible, AudibleLender>(
        audibleWrapper, audible, QBMediaPlayerPlayListEntryTransitionAudible::TypeJLSplit);
}
