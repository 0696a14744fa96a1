// The control itself: construction and its failures, settings, the render thread's wake-ups,
// scrolling after the play head, and the callback registries.
#include "engine/timeline/testing/TimelineTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

using namespace timeline_test;
using Base = QBMediaPlayerPlayListUIControlStoryboardOpenGL;

namespace {

// Goes through a working control, one without icons, and ones without a view or a host, to tell
// the causes of failure apart.
TEST(TimelineControl, NeedsItsIconsAndAView)
{
    {
        ControlFixture f;
        ASSERT_TRUE(f.control);
        EXPECT_TRUE(f.control->IsValid());
        // Every icon of the table was asked for at its standard size, with the slash added.
        std::lock_guard l(f.icons.server->mutex);
        EXPECT_EQ(f.icons.server->asked.front(), "/res/icons/VideoTrackHeaderIcon_25x17.png");
        // Exactly ten requests also means that no mip-map name was asked for, since the server
        // records each query, refused or not.
        EXPECT_EQ(f.icons.server->asked.size(), 10u);
    }
    {
        IconAccess icons;
        icons.server->refuseAll = true;  // neither the sized nor the mip-map pictures exist
        qb::platform::GLOffscreenView view{{0, 0, 320, 200}};
        qb::display::OpenGLPlayerOSInitArgs_InSuppliedWindow args;
        args.view = &view;
        RecordingHost host;
        // Create gives back null for a control that did not come up, so its callers never hold an
        // invalid one.
        EXPECT_FALSE(Control::Create(&args, "/res/", &host));
        auto format = Base::getProtectedOSInitArgs();
        // Constructing directly bypasses Create and leaves an object to question: it must report
        // itself invalid, and its methods must answer 1 instead of touching what was never set up.
        Control direct(&args, format.get(), "/res/", &host);
        EXPECT_FALSE(direct.IsValid());
        unsigned w = 0;
        EXPECT_EQ(direct.GetTrackHeaderTrayWidth(&w), 1u);
        EXPECT_EQ(direct.SetScroll(1, 1, true), 1u);
    }
    {
        // Icons are served again here, so the missing view, and then the missing host, is the only
        // reason left for the null result.
        IconAccess icons;
        qb::display::OpenGLPlayerOSInitArgs_InSuppliedWindow none;
        RecordingHost host;
        EXPECT_FALSE(Control::Create(&none, "/res/", &host));
        qb::platform::GLOffscreenView view{{0, 0, 320, 200}};
        qb::display::OpenGLPlayerOSInitArgs_InSuppliedWindow args;
        args.view = &view;
        EXPECT_FALSE(Control::Create(&args, "/res/", nullptr));
    }
}

TEST(TimelineControl, MipMapPictureStandsInForAWrongSize)
{
    IconAccess icons;
    // A 33 × 33 picture for a wanted 32 × 32 is not taken; 33 × 32 is (one side matches).
    struct Odd : IconServer {
        // Calls the base first, so the request is still recorded, and then changes the answer. The
        // byte size is recomputed to agree with the odd dimensions, which leaves the dimensions as
        // the only thing to object to.
        int getPropertiesForImage(const std::string& name, unsigned* w, unsigned* h, int* cs, int* bd, unsigned* ac,
                                  unsigned* size, int* error) override
        {
            const int r = IconServer::getPropertiesForImage(name, w, h, cs, bd, ac, size, error);
            if (name.find("_32x32") != std::string::npos) {
                *w = 33;
                *h = oddHeight;
                *size = *w * *h * 4;
            }
            return r;
        }
        unsigned oddHeight = 33;
    };
    // Replaces the procedures that IconAccess installed; IconAccess is still needed to acquire and
    // release the statics around the test.
    auto odd = std::make_shared<Odd>();
    QBMediaPlayerUILayerEnabledImageAccess::SetImagePropertiesQueryProcedure(
        GlobalCallerCallType_ImagePropertiesQuery_Procedure(odd));
    QBMediaPlayerUILayerEnabledImageAccess::SetImageLoadPixelDataProcedure(
        GlobalCallerCallType_ImageLoadPixelData_Procedure(odd));
    // Loading a texture needs a current GL context. It is declared before the texture, so it is
    // still current when the texture is destroyed.
    CurrentContext context;
    ASSERT_TRUE(context.current);
    {
        QBMediaPlayerOpenGLTexture t;
        ASSERT_EQ(Base::LoadIconTexture(&t, "/res/AudioOnIcon", 32, 32), 0u);
        EXPECT_EQ(t.Width(), 64u) << "the mip-map picture";
        odd->oddHeight = 32;
        // The same texture object is loaded again, so this also covers going from a 64 × 64
        // picture to one of another size.
        ASSERT_EQ(Base::LoadIconTexture(&t, "/res/AudioOnIcon", 32, 32), 0u);
        EXPECT_EQ(t.Width(), 33u);
    }
}

TEST(TimelineControl, ApplicationMustFillTheBufferItWasGiven)
{
    IconAccess icons;
    // The application reports a buffer size that differs from the picture's own.
    struct Liar : IconServer {
        // For a 16 × 16 icon the true size is 1024 bytes and the reported one 1040. The mip-map
        // picture is falsified in the same way, 16400 for 16384, so falling back to it cannot
        // rescue the load.
        int getPropertiesForImage(const std::string& name, unsigned* w, unsigned* h, int* cs, int* bd, unsigned* ac,
                                  unsigned* size, int* error) override
        {
            const int r = IconServer::getPropertiesForImage(name, w, h, cs, bd, ac, size, error);
            *size += 16;
            return r;
        }
    };
    auto liar = std::make_shared<Liar>();
    QBMediaPlayerUILayerEnabledImageAccess::SetImagePropertiesQueryProcedure(
        GlobalCallerCallType_ImagePropertiesQuery_Procedure(liar));
    QBMediaPlayerUILayerEnabledImageAccess::SetImageLoadPixelDataProcedure(
        GlobalCallerCallType_ImageLoadPixelData_Procedure(liar));
    CurrentContext context;
    ASSERT_TRUE(context.current);
    {
        QBMediaPlayerOpenGLTexture t;
        EXPECT_EQ(Base::LoadIconTexture(&t, "/res/AudioOnIcon", 16, 16), 5u);
        // A failed load must not leave a texture name behind.
        EXPECT_EQ(t.TextureName(), 0u);
    }
}

TEST(TimelineControl, TextureRefusesWhatItCannotHold)
{
    IconAccess icons;
    CurrentContext context;
    ASSERT_TRUE(context.current);
    {
        QBMediaPlayerOpenGLTexture t;
        // A fixed limit makes the result independent of what the graphics driver really allows.
        t.SetMaxTextureSizeForTesting(4096);
        QBMediaPlayerImage wide;
        ASSERT_EQ(wide.Alloc(4097, 10, QBMediaPlayerEnums::ColorSpaceBGRA, QBMediaPlayerEnums::BitDepth8, 1), 0u);
        // One pixel too wide, with a harmless height and an accepted format, so the width alone is
        // the cause.
        EXPECT_EQ(t.LoadImage(&wide, false), 2u);
        QBMediaPlayerImage rgb;
        ASSERT_EQ(rgb.Alloc(8, 8, QBMediaPlayerEnums::ColorSpaceRGB, QBMediaPlayerEnums::BitDepth8, 0), 0u);
        // Small enough for certain, so this refusal is about the colour format.
        EXPECT_EQ(t.LoadImage(&rgb, false), 2u);
        // The same size again keeps the texture and its pixel buffer, also after Unbind.
        QBMediaPlayerImage a;
        ASSERT_EQ(a.Alloc(16, 8, QBMediaPlayerEnums::ColorSpaceBGRA, QBMediaPlayerEnums::BitDepth8, 1), 0u);
        ASSERT_EQ(t.LoadImage(&a, false), 0u);
        // Both names are noted so that the second load can be shown to reuse the objects instead
        // of creating new ones.
        const unsigned name = t.TextureName(), buffer = t.PixelBufferName();
        ASSERT_EQ(t.Unbind(), 0u);
        ASSERT_EQ(t.LoadImage(&a, false), 0u);
        EXPECT_EQ(t.TextureName(), name);
        EXPECT_EQ(t.PixelBufferName(), buffer);
        ASSERT_EQ(t.Destroy(), 0u);
        EXPECT_EQ(t.TextureName(), 0u);
    }
}

// Checks refused arguments first, then that each screen density keeps its own set of values while
// the other is changed.
TEST(TimelineControl, SettingsCheckTheirArgumentsAndKeepTheOtherDensity)
{
    ControlFixture f;
    ASSERT_TRUE(f.control);
    Control& c = *f.control;
    EXPECT_EQ(c.SetMousePickSensitivity(0.5f), 2u);
    EXPECT_EQ(c.SetMousePickSensitivity(1.0f), 0u);
    float s = 0;
    ASSERT_EQ(c.GetMousePickSensitivity(&s), 0u);
    EXPECT_FLOAT_EQ(s, 1.0f);
    // The unary plus turns each lambda into a plain function pointer. Without it the six would
    // have six different types, and the braced list could not be deduced. The last one shows that
    // a single zero side is enough for a refusal.
    for (auto setter : {+[](Control& c) { return c.SetEntryVisualVideoWidth(0); },
                        +[](Control& c) { return c.SetSecondaryEntryHeight(0); },
                        +[](Control& c) { return c.SetTransitionHeight(0); },
                        +[](Control& c) { return c.SetTrackSeparation(0); },
                        +[](Control& c) { return c.SetTrackHeaderTrayWidth(0); },
                        +[](Control& c) { return c.SetEntryVisualVideoSize(10, 0); }})
        EXPECT_EQ(setter(c), 2u);
    unsigned tray = 0;
    ASSERT_EQ(c.SetTrackHeaderTrayWidth(44), 0u);
    // Only the cast makes this value possible, and it must be refused like other bad arguments.
    // Choosing the density already in use, on the next line, is not an error.
    EXPECT_EQ(c.SetScreenPixelDensity(Base::ScreenPixelDensity(2)), 2u);
    EXPECT_EQ(c.SetScreenPixelDensity(Base::Standard), 0u);
    // The values set so far, 44 for the tray and 1.0 for the sensitivity, went to the standard
    // density. The switch must therefore show 80 and 6.0, and switching back must bring the 44 up
    // again.
    ASSERT_EQ(c.SetScreenPixelDensity(Base::HiRes), 0u);
    ASSERT_EQ(c.GetTrackHeaderTrayWidth(&tray), 0u);
    EXPECT_EQ(tray, 80u) << "the high density kept its own value";
    ASSERT_EQ(c.GetMousePickSensitivity(&s), 0u);
    EXPECT_FLOAT_EQ(s, 6.0f);
    ASSERT_EQ(c.SetScreenPixelDensity(Base::Standard), 0u);
    ASSERT_EQ(c.GetTrackHeaderTrayWidth(&tray), 0u);
    EXPECT_EQ(tray, 44u);
    {
        // The high density asked for the doubled icons.
        std::lock_guard l(f.icons.server->mutex);
        bool doubled = false;
        for (const auto& n : f.icons.server->asked) doubled |= n == "/res/icons/AudioOnIcon_32x32.png";
        EXPECT_TRUE(doubled);
    }
    EXPECT_FALSE(c.IsPlayHeadVisible());
    // No playlist has been set on this control, and these calls must succeed without one.
    EXPECT_EQ(c.LockVisualization(), 0u);
    EXPECT_EQ(c.SetPlayList(nullptr, true), 0u);
}

// A control whose draws can be held at their start.
struct HeldControl : Control {
    using Control::Control;
    // Guards started and released, which the test and the render thread pass to each other through
    // cv. The draw counter is atomic because it is changed outside this lock.
    std::mutex m;
    std::condition_variable cv;
    bool started = false, released = false;
    std::atomic<int> draws{0};
    // Overridden because a draw passes through here at its start. It reports its arrival, waits
    // for the release, and then lets the real method run without holding m. Since released stays
    // true, later draws go straight through.
    unsigned PlayHeadToThresholdScrollConditional(ScrollingThreshold t, int* x, int* y, unsigned* f,
                                                  bool lock) override
    {
        {
            std::unique_lock l(m);
            started = true;
            cv.notify_all();
            // The predicate covers a release that came before the wait as well as spurious
            // wake-ups.
            cv.wait(l, [&] { return released; });
        }
        ++draws;
        return Control::PlayHeadToThresholdScrollConditional(t, x, y, f, lock);
    }
};

// Requests made while a draw is running must merge into one further draw: none may be lost, and
// they must not queue up one by one.
TEST(TimelineControl, VisualizeDuringADrawCausesExactlyOneMoreDraw)
{
    MadeControl<HeldControl> made(320, 200);
    HeldControl& c = *made.control;
    ASSERT_TRUE(c.IsValid());
    c.Visualize(QBMediaPlayerPlayListUIControl::ScrollingThresholdNone);
    {
        // Waits until the first draw has really begun; otherwise the requests below could merge
        // with the first one and the count would depend on timing.
        std::unique_lock l(c.m);
        c.cv.wait(l, [&] { return c.started; });
    }
    // Ten requests while the draw is held: queueing them would end in eleven draws, dropping them
    // in one.
    for (int i = 0; i < 10; ++i) c.Visualize(QBMediaPlayerPlayListUIControl::ScrollingThresholdRight);
    {
        std::lock_guard l(c.m);
        c.released = true;
    }
    c.cv.notify_all();
    while (c.DrawCount() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Stops the render thread, so the counts below are final. It has to happen before the members
    // of HeldControl go away, because a running draw uses them.
    c.PrepareBaseClassForTermination();
    EXPECT_EQ(c.draws.load(), 2);
    EXPECT_EQ(c.DrawCount(), 2u);
}

TEST(TimelineControl, SuspendedWakeUpsAreConsumedNotReplayed)
{
    MadeControl<HeldControl> made(320, 200);
    HeldControl& c = *made.control;
    {
        // Released in advance: this test needs no held draw, and without this the first one would
        // block for good.
        std::lock_guard l(c.m);
        c.released = true;
    }
    ASSERT_TRUE(c.IsValid());
    c.SetSuspendPlaybackUpdate(true);
    // Both kinds of wake-up are sent while updates are suspended, so neither may lead to a draw,
    // now or after the suspension ends.
    c.Visualize(QBMediaPlayerPlayListUIControl::ScrollingThresholdNone);
    c.VisualizeWithBackPlateRefresh();
    c.SetSuspendPlaybackUpdate(false);
    // A marker draw: once it is done, the suspended wake-ups have been consumed before it.
    c.Visualize(QBMediaPlayerPlayListUIControl::ScrollingThresholdNone);
    while (c.DrawCount() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    c.PrepareBaseClassForTermination();
    // The loop above waited for at least one draw, so together they pin the count to exactly one,
    // the marker's own.
    EXPECT_LE(c.DrawCount(), 1u);
}

TEST(TimelineControl, ScrollingIsKeptByTheControlAndPostedToTheHost)
{
    ControlFixture f(640, 200);
    ASSERT_TRUE(f.control);
    Control& c = *f.control;
    // A negative position is clamped to 0 for its own axis only; y keeps the 3. The host must be
    // told the clamped value, not the one asked for.
    ASSERT_EQ(c.SetScroll(-5, 3, true), 0u);
    int x = 9, y = 9;
    ASSERT_EQ(c.GetScroll(&x, &y), 0u);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 3);
    EXPECT_EQ(f.host.scrollX.load(), 0);
    EXPECT_EQ(c.GetScroll(nullptr, &y), 2u);

    // Threshold 8 centres the play head between the autoscroll zones.
    auto s = storyboard();
    // Ten entries of 100 frames each, so frame 650 is the middle of the seventh entry. With cells
    // 160 wide, that is 6.5 × 160 = 1040.
    for (int i = 0; i < 10; ++i) addColor(*s, 100);
    ASSERT_EQ(c.SetPlayList(s.get(), false), 0u);
    ASSERT_EQ(c.CalculatePlayListBoundingBox(true), 0u);
    ASSERT_EQ(s->SetFrameIndexPlayHeadLocation(650, false), 0u);
    unsigned frame = 0;
    ASSERT_EQ(c.PlayHeadToThresholdScrollConditional(QBMediaPlayerPlayListUIControl::ScrollingThresholdCentered, &x,
                                                     &y, &frame, true),
              0u);
    EXPECT_EQ(frame, 650u);
    // Play head at unscrolled 1040; zones 90 and 590; centre 340 less half a cell.
    const float headX = 40 + 1040 - 0;
    // The middle of the zones is 340 and headX is 1080, so this is -(340 - 1080 - 80) = 820.
    EXPECT_EQ(x, int(0 - ((90.0 + 590.0) / 2 - headX - 80)));
    ASSERT_EQ(c.GetScroll(&x, &y), 0u);
    EXPECT_EQ(f.host.scrollX.load(), x);
    // Threshold 1 with the play head already right of the left zone keeps the position.
    const int kept = x;
    // After the scroll to 820 the play head stands at 1080 - 820 = 260 in the window, well right
    // of the left zone at 90, so there is no reason to move.
    ASSERT_EQ(c.PlayHeadToThresholdScrollConditional(QBMediaPlayerPlayListUIControl::ScrollingThresholdLeft, &x, &y,
                                                     &frame, true),
              0u);
    EXPECT_EQ(x, kept);
    // The storyboard was declared after the fixture and is destroyed before it, so the control has
    // to let go of it here; the fixture's own release would come too late.
    c.SetPlayList(nullptr, false);
}

// The render thread scrolls the view while the main thread tears the control down: the scroll
// is posted, never waited for, so the teardown's join cannot meet a thread waiting on it.
TEST(TimelineControl, TeardownWhileScrollingDrawsDoesNotWaitOnTheMainThread)
{
    // Declared before the control, so it outlives it while draws may still be reading it.
    auto s = storyboard();
    for (int i = 0; i < 10; ++i) addColor(*s, 100);
    auto made = std::make_unique<ControlFixture>(640, 200);
    ASSERT_TRUE(made->control);
    ASSERT_EQ(made->control->SetPlayList(s.get(), false), 0u);
    // Frame 900 lies nine cells in, at 1440, far outside a view 640 wide, so centring it has to
    // scroll.
    ASSERT_EQ(s->SetFrameIndexPlayHeadLocation(900, false), 0u);
    for (int i = 0; i < 20; ++i) made->control->Visualize(QBMediaPlayerPlayListUIControl::ScrollingThresholdCentered);
    while (made->host.scrolls.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A second burst makes it likely that draws are still pending or running when the teardown
    // begins.
    for (int i = 0; i < 20; ++i) made->control->Visualize(QBMediaPlayerPlayListUIControl::ScrollingThresholdCentered);
    // If the render thread did wait for this one, the test would hang here instead of failing an
    // expectation.
    made.reset();  // returns: the render thread never waits for this thread
    SUCCEED();
}

// One target that takes all the notifications used here and notes them in order. It has no lock,
// and the test reads it right after each notify, so the calls must have arrived by the time the
// notify returns.
struct Receiver : GlobalCallerCallTarget,
                  GlobalCallerPlayListChangedDelegate,
                  GlobalCallerCursorChangedDelegate,
                  GlobalCallerAssetEditingPlayListDelegate {
    std::vector<void*> storyboards;
    std::vector<int> cursors;
    std::vector<std::pair<void*, int>> extracts;
    int releases = 0;
    // A null pointer is noted as well, which is how a receiver that did not get the storyboard can
    // be recognised.
    void playListChangedNofitication(void* s) override { storyboards.push_back(s); }
    void cursorChanged(int c) override { cursors.push_back(c); }
    void extractAssetEditingPlayList(void* e, int t) override { extracts.push_back({e, t}); }
    void releaseAssetEditingPlayList() override { ++releases; }
};

// Follows the registries from empty to filled to cleared, checking the return codes, who receives
// what, and how long a registered target is kept alive.
TEST(TimelineControl, RegistriesHoldCopiesAndFireThem)
{
    ControlFixture f;
    ASSERT_TRUE(f.control);
    Control& c = *f.control;
    auto a = std::make_shared<Receiver>(), b = std::make_shared<Receiver>();
    auto board = storyboard();

    EXPECT_EQ(c.PlayListChangedNotify(board.get()), 5u) << "nobody took it";
    EXPECT_EQ(c.PlayListChangedNotify(nullptr), 2u);
    ASSERT_EQ(c.AddPlayListChangedNotificationRequest(GlobalCallerCallType_voidptr_Procedure(a)), 0u);
    ASSERT_EQ(c.AddPlayListChangedNotificationRequest(GlobalCallerCallType_voidptr_Procedure(a)), 0u);
    // The record is built afresh from the same target, so removal has to compare contents and
    // cannot depend on passing the very object that was added.
    ASSERT_EQ(c.RemovePlayListChangedNotificationRequest(GlobalCallerCallType_voidptr_Procedure(a)), 0u);
    EXPECT_EQ(c.PlayListChangedNotify(board.get()), 5u) << "one removal drops both copies";

    // Two receivers: only the first adopts the storyboard, the other hears of the change.
    ASSERT_EQ(c.AddPlayListChangedNotificationRequest(GlobalCallerCallType_voidptr_Procedure(a)), 0u);
    ASSERT_EQ(c.AddPlayListChangedNotificationRequest(GlobalCallerCallType_voidptr_Procedure(b)), 0u);
    ASSERT_EQ(c.PlayListChangedNotify(board.get()), 0u);
    ASSERT_EQ(a->storyboards.size() + b->storyboards.size(), 2u);
    // Adds up two comparisons, so either receiver may be the one that got the pointer, but not
    // both and not neither. The receivers only note it, so board still owns the storyboard.
    const int owners = (a->storyboards == std::vector<void*>{board.get()}) + (b->storyboards == std::vector<void*>{board.get()});
    EXPECT_EQ(owners, 1);
    EXPECT_EQ(c.RemoveAllPlayListChangedNotificationRequests(), 0u);

    ASSERT_EQ(c.AddCursorChangedNotificationRequest(GlobalCallerCallType_uint32_t_Procedure(a, GlobalCallerCursorChanged)),
              0u);
    ASSERT_EQ(c.CursorChangedNotify(QBMediaPlayerPlayListUIControl::CursorTypeRetrimRight), 0u);
    // The cursor type arrives as its plain number, which is 3 for CursorTypeRetrimRight.
    EXPECT_EQ(a->cursors, std::vector<int>{3});

    // A new extract record replaces the old one and lets its target go.
    std::weak_ptr<Receiver> old;
    {
        // Once this block ends, only the registered record can keep the receiver alive, which is
        // what the weak pointer then shows.
        auto first = std::make_shared<Receiver>();
        old = first;
        ASSERT_EQ(c.SetExtractAssetEditingPlayListNotificationRequest(
                      GlobalCallerCallType_ExtractAssetEditingPlayListNotification_Procedure(first)),
                  0u);
    }
    EXPECT_FALSE(old.expired());
    ASSERT_EQ(c.SetExtractAssetEditingPlayListNotificationRequest(
                  GlobalCallerCallType_ExtractAssetEditingPlayListNotification_Procedure(b)),
              0u);
    EXPECT_TRUE(old.expired());
    int entry = 0;
    // The address of an int serves as the entry, because it is only passed through and noted,
    // never dereferenced. The type 10 must arrive unchanged.
    ASSERT_EQ(c.ExtractAssetEditingPlayListNotify(reinterpret_cast<QBMediaPlayerPlayListEntry*>(&entry), 10), 0u);
    ASSERT_EQ(b->extracts.size(), 1u);
    EXPECT_EQ(b->extracts[0].second, 10);

    EXPECT_EQ(c.ClearReleaseAssetEditingPlayListNotificationRequest(), 0u) << "clearing an empty slot";
    // Notifying with an empty slot succeeds quietly, whereas PlayListChangedNotify reports 5 when
    // nobody is there.
    EXPECT_EQ(c.ReleaseAssetEditingPlayListNotify(), 0u);
    ASSERT_EQ(c.SetReleaseAssetEditingPlayListNotificationRequest(
                  GlobalCallerCallTypeProcedure(a, GlobalCallerReleaseAssetEditingPlayList)),
              0u);
    ASSERT_EQ(c.ReleaseAssetEditingPlayListNotify(), 0u);
    // Exactly one: the notification sent while the slot was empty is not delivered afterwards.
    EXPECT_EQ(a->releases, 1);

    // The properties-changed flag of the storyboard shown.
    EXPECT_FALSE(c.PlayListBeingEditedHasChanged());
    addColor(*board, 10);
    ASSERT_EQ(c.SetPlayList(board.get(), false), 0u);
    // Cleared first so that the checks below start from a known state, whatever adding the colour
    // entry did to the flag.
    ASSERT_EQ(c.ClearPlayListBeingEditedHasChanged(), 0u);
    ASSERT_EQ(c.SetPlayListBeingEditedHasChanged(true), 0u);
    EXPECT_TRUE(c.PlayListBeingEditedHasChanged());
    ASSERT_EQ(c.ClearPlayListBeingEditedHasChanged(), 0u);
    EXPECT_FALSE(c.PlayListBeingEditedHasChanged());
    // As board is destroyed before the fixture, the control must drop its pointer to it first.
    c.SetPlayList(nullptr, false);
}

}  // namespace
