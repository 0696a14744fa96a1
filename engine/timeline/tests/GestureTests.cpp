// Gestures on a laid-out storyboard: the scrub and what the release selects, the cursor while
// hovering, a press on an entry, the autoscroll stepped on a fake clock, and selecting what lies
// under the play head when a storyboard is shown.
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "engine/timeline/testing/TimelineTestSupport.h"
#include "platform/periodic/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

using namespace timeline_test;
using Pickable = QBMediaPlayerPlayListUIControlOpenGLPickable;
using UI = QBMediaPlayerPlayListUIControl;

namespace {

struct Listener : GlobalCallerCallTarget, GlobalCallerCursorChangedDelegate, GlobalCallerAssetEditingPlayListDelegate {
    std::mutex mutex;
    std::vector<int> cursors;
    std::vector<std::pair<void*, int>> extracts;
    int releases = 0;
    void cursorChanged(int c) override
    {
        std::lock_guard l(mutex);
        cursors.push_back(c);
    }
    void extractAssetEditingPlayList(void* e, int t) override
    {
        std::lock_guard l(mutex);
        extracts.push_back({e, t});
    }
    void releaseAssetEditingPlayList() override
    {
        std::lock_guard l(mutex);
        ++releases;
    }
};

// `pairs` clips of 100 frames with their sound (160 px cells from x 40 in a 640 × 200 view) and
// a title on title row 0 over frames 20 to 80.
struct GestureFixture : ControlFixture {
    std::unique_ptr<Storyboard> s = storyboard();
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
    explicit GestureFixture(int pairs = 3) : ControlFixture(640, 200)
    {
        for (int i = 0; i < pairs; ++i) storyboard_test::appendPair(*s, 100);
        addTitle(*s, 1, 20, 60);
        EXPECT_EQ(control->SetPlayList(s.get(), false), 0u);
        EXPECT_EQ(control->CalculatePlayListBoundingBox(true), 0u);
        control->AddCursorChangedNotificationRequest(
            GlobalCallerCallType_uint32_t_Procedure(listener, GlobalCallerCursorChanged));
        control->SetExtractAssetEditingPlayListNotificationRequest(
            GlobalCallerCallType_ExtractAssetEditingPlayListNotification_Procedure(listener));
        control->SetReleaseAssetEditingPlayListNotificationRequest(
            GlobalCallerCallTypeProcedure(listener, GlobalCallerReleaseAssetEditingPlayList));
    }
    ~GestureFixture() { control->SetPlayList(nullptr, false); }
    unsigned PlayHead()
    {
        unsigned f = 0;
        EXPECT_EQ(s->GetFrameIndexPlayHeadLocation(&f), 0u);
        return f;
    }
    int ScrollX()
    {
        int x = 0, y = 0;
        EXPECT_EQ(control->GetScroll(&x, &y), 0u);
        return x;
    }
    QBMediaPlayerPlayListEntry* Selected()
    {
        const auto picked = control->PickedObjects();
        return picked.empty() ? nullptr : picked.front().entry;
    }
    QBMediaPlayerPlayListEntry* Title()
    {
        unsigned index = 0;
        EXPECT_EQ(s->GetEntryIndexVisual(1, 30, &index, true), 0u);
        return storyboard_test::visualAt(*s, 1, index);
    }
    std::pair<void*, int> LastExtract()
    {
        std::lock_guard l(listener->mutex);
        return listener->extracts.empty() ? std::pair<void*, int>{} : listener->extracts.back();
    }
};

constexpr float kAbove = 195;  // above the tracks: the background

TEST(TimelineGestures, ScrubFollowsThePointerAndTheReleaseSelectsUnderThePlayHead)
{
    GestureFixture f;
    auto* first = storyboard_test::visualAt(*f.s, 0, 0);
    // Cells are 160 px for 100 frames: x 400 is 25 frames into the third cell.
    ASSERT_EQ(f.control->MouseDown(UI::MouseButtonPrimary, 400, kAbove), 0u);
    EXPECT_EQ(f.PlayHead(), 225u);
    EXPECT_EQ(f.Selected(), nullptr) << "a scrub leaves the selection alone until the release";
    EXPECT_EQ(f.control->MouseDown(UI::MouseButtonPrimary, 100, kAbove), 2u) << "one press at a time";
    ASSERT_EQ(f.control->MouseMoved(120, kAbove), 0u);
    EXPECT_EQ(f.PlayHead(), 50u);
    EXPECT_FALSE(f.control->AutoscrollArmed());
    f.host.docW = 0;
    ASSERT_EQ(f.control->MouseUp(), 0u);
    // The storyboard's entry wins over the title also under frame 50, and goes to the editor.
    EXPECT_EQ(f.Selected(), first);
    EXPECT_EQ(f.LastExtract(), (std::pair<void*, int>{first, 10}));
    EXPECT_GT(f.host.docW.load(), 0u) << "a release sizes the document";

    // A selected title under the play head stays selected.
    Pickable title;
    ASSERT_EQ(f.control->SelectObject(f.Title(), Pickable::Entry, &title, true), 0u);
    f.control->SetPickedObjects({title});
    ASSERT_EQ(f.control->MouseDown(UI::MouseButtonPrimary, 110, kAbove), 0u);
    ASSERT_EQ(f.control->MouseUp(), 0u);
    EXPECT_EQ(f.Selected(), f.Title());

    // With a modifier held the press picks nothing: no scrub, no selection.
    f.control->SetModifierKeyFlags(4);
    ASSERT_EQ(f.control->MouseDown(UI::MouseButtonPrimary, 400, kAbove), 0u);
    ASSERT_EQ(f.control->MouseMoved(420, kAbove), 0u);
    EXPECT_EQ(f.PlayHead(), 44u) << "where the last scrub left it";
    f.control->MouseUp();
    f.control->SetModifierKeyFlags(0);
}

TEST(TimelineGestures, HoverReportsTheCursorOfWhatIsUnderThePointer)
{
    GestureFixture f;
    ASSERT_EQ(f.s->SetFrameIndexPlayHeadLocation(290, false), 0u);
    const auto layout = f.control->LayoutSnapshot();
    PlayListTrackVisualizationMapElement t;
    for (const auto& [x, v] : layout.tracks.at(1))
        for (const auto& e : v)
            if (!e.systemOwnedPlaceholder) t = e;
    const float titleY = 19 + 3 * 18 + 7, left = 40.0f + t.x;
    struct Case {
        const char* what;
        float x, y;
        int cursor;
    } cases[] = {
        {"cell body", 100, 150, 1},
        {"title's left edge", left + 1, titleY, 2},
        {"title's body", left + t.width / 2.0f, titleY, 1},
        {"title's right edge", left + t.width - 1, titleY, 3},
        {"background", 400, kAbove, 0},
        {"play head", 40 + 2 * 160 + 144, 160, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(f.control->MouseMoved(c.x, c.y), 0u) << c.what;
        std::lock_guard l(f.listener->mutex);
        ASSERT_FALSE(f.listener->cursors.empty());
        EXPECT_EQ(f.listener->cursors.back(), c.cursor) << c.what;
    }
    // A locked template allows nothing on a restricted entry.
    ASSERT_EQ(f.s->SetTemplateLockState(QBMediaPlayerPlayList::TemplateLocked), 0u);
    ASSERT_EQ(f.Title()->SetTemplateRestriction(QBMediaPlayerPlayListEntry::ReplacementRequired), 0u);
    ASSERT_EQ(f.control->MouseMoved(left + t.width / 2.0f, titleY), 0u);
    std::lock_guard l(f.listener->mutex);
    EXPECT_EQ(f.listener->cursors.back(), 0);
}

TEST(TimelineGestures, PressOnAnEntrySelectsItAndTheReleaseBringsThePlayHead)
{
    GestureFixture f;
    ASSERT_EQ(f.s->SetFrameIndexPlayHeadLocation(250, false), 0u);
    auto* second = storyboard_test::visualAt(*f.s, 0, 1);
    ASSERT_EQ(f.control->MouseDown(UI::MouseButtonPrimary, 40 + 160 + 60, 150), 0u);
    EXPECT_EQ(f.Selected(), second);
    EXPECT_TRUE(f.control->CurrentMouseDownSelectedDeletables());
    EXPECT_EQ(f.LastExtract(), (std::pair<void*, int>{second, 10}));
    ASSERT_EQ(f.control->MouseUp(), 0u);
    EXPECT_FALSE(f.control->CurrentMouseDownSelectedDeletables());
    EXPECT_EQ(f.PlayHead(), 100u) << "onto the selected entry's first frame";

    // The audio icon is a button: it neither selects nor moves the play head.
    f.control->SetPickedObjects({});
    ASSERT_EQ(f.control->MouseDown(UI::MouseButtonPrimary, 189, 102), 0u);
    EXPECT_EQ(f.Selected(), nullptr);
    f.control->MouseUp();

    // In a locked template the storyboard's entries are not the user's to delete.
    ASSERT_EQ(f.s->SetTemplateLockState(QBMediaPlayerPlayList::TemplateLocked), 0u);
    ASSERT_EQ(f.control->MouseDown(UI::MouseButtonPrimary, 100, 150), 0u);
    EXPECT_FALSE(f.control->CurrentMouseDownSelectedDeletables());
    f.control->MouseUp();
}

TEST(TimelineGestures, TheButtonsOfAVideoCellMuteItsSoundAndAddATransition)
{
    GestureFixture f;
    ASSERT_EQ(f.s->SetFrameIndexPlayHeadLocation(250, false), 0u);
    auto* first = storyboard_test::visualAt(*f.s, 0, 0);
    auto* sound = storyboard_test::audibleAt(*f.s, 0, 0);
    ASSERT_FALSE(sound->IsMuted());
    // The audio icon of the first cell: its sound off, then on again; nothing selected, the play
    // head stays.
    for (const bool muted : {true, false}) {
        ASSERT_EQ(f.control->MouseDown(UI::MouseButtonPrimary, 189, 102), 0u);
        ASSERT_EQ(f.control->MouseUp(), 0u);
        EXPECT_EQ(sound->IsMuted(), muted);
        EXPECT_EQ(f.Selected(), nullptr);
        EXPECT_EQ(f.PlayHead(), 250u);
        EXPECT_TRUE(f.s->PlayListPropertiesHaveChanged());
        f.s->SetPlayListPropertiesHaveChanged(false);
    }

    // The add-transition button on the boundary of the first two cells.
    ASSERT_FALSE(first->HasTransition());
    ASSERT_EQ(f.control->MouseDown(UI::MouseButtonPrimary, 200, 136), 0u);
    EXPECT_TRUE(first->HasTransition());
    const auto picked = f.control->PickedObjects();
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].objectType, Pickable::Transition);
    EXPECT_EQ(picked[0].entry, first);
    EXPECT_GT(picked[0].frontFraction, 0.0) << "the record carries the new transition's shares";
    EXPECT_EQ(f.LastExtract(), (std::pair<void*, int>{first, 17}));
    EXPECT_TRUE(f.s->PlayListPropertiesHaveChanged());
    ASSERT_EQ(f.control->MouseUp(), 0u);
    EXPECT_TRUE(first->HasTransition()) << "kept by the release";
}

TEST(TimelineGestures, AutoscrollStepsByTheOvershootUntilAnEnd)
{
    qb::platform::FakeClock clock;
    GestureFixture f(20);
    ASSERT_EQ(f.control->SetAutoscrollClock(clock), 0u);
    const auto step = [&] { clock.advance(std::chrono::milliseconds(1)); };
    // Zones at 640 px: left of 40 + 50, right of 640 - 50.
    ASSERT_EQ(f.control->MouseDown(UI::MouseButtonPrimary, 300, kAbove), 0u);
    ASSERT_EQ(f.control->MouseMoved(620, kAbove), 0u);
    EXPECT_TRUE(f.control->AutoscrollArmed());
    step();
    EXPECT_EQ(f.ScrollX(), 30);
    // The play head follows the pointer in the scrolled view: 30 + 620 - 40 = 610 px, 130 px
    // into the fourth cell.
    EXPECT_EQ(f.PlayHead(), 381u);
    step();
    EXPECT_EQ(f.ScrollX(), 60);

    ASSERT_EQ(f.control->MouseMoved(300, kAbove), 0u);
    EXPECT_FALSE(f.control->AutoscrollArmed()) << "back between the zones";
    step();
    EXPECT_EQ(f.ScrollX(), 60);

    ASSERT_EQ(f.control->MouseMoved(60, kAbove), 0u);
    EXPECT_TRUE(f.control->AutoscrollArmed());
    step();
    EXPECT_EQ(f.ScrollX(), 30);
    step();
    EXPECT_EQ(f.ScrollX(), 0);
    EXPECT_FALSE(f.control->AutoscrollArmed()) << "the left end stops it";

    // At the right end the view stops at the content's end and the step goes on.
    unsigned w = 0, h = 0;
    ASSERT_EQ(f.control->GetFullPlayListVisualizationSizeForScroll(&w, &h, true), 0u);
    const int end = int(w) - 640;
    ASSERT_EQ(f.control->ScrolledByHost(end - 10, 0), 0u);
    ASSERT_EQ(f.control->MouseMoved(640, kAbove), 0u);
    step();
    EXPECT_EQ(f.ScrollX(), end);
    step();
    EXPECT_EQ(f.ScrollX(), end);
    EXPECT_TRUE(f.control->AutoscrollArmed());
    // Torn down while armed: the worker stops with the control.
}

// A storyboard narrower than its view has nowhere to scroll: a clip dragged in, or a cell moved, to
// the right end of the view leaves the cells where they are, as a wider one stops at its end.
TEST(TimelineGestures, AStoryboardNarrowerThanItsViewDoesNotScrollUnderADrag)
{
    constexpr float kRow = 200 - 64;  // the storyboard row's middle, counted from the bottom
    const auto dragIn = [](GestureFixture& f) {
        using Control = QBMediaPlayerPlayListUIControlStoryboardOpenGL;
        auto* item = new Control::DropData;
        item->kind = Control::Video;
        item->external = true;
        item->frameCount = 100;
        item->visualEntry = storyboard_test::video(100);
        ASSERT_EQ(f.control->DragEntered(300, kRow, {item}), 0u);
        ASSERT_EQ(f.control->DragContinued(630, kRow), 0u);
    };
    const auto moveCell = [](GestureFixture& f) {
        ASSERT_EQ(f.control->MouseDown(UI::MouseButtonPrimary, 100, kRow), 0u);
        ASSERT_EQ(f.control->MouseMoved(630, kRow), 0u);
    };
    for (const auto& [name, gesture] : {std::pair<const char*, std::function<void(GestureFixture&)>>{"a drag in", dragIn},
                                        {"a move", moveCell}}) {
        for (const int pairs : {1, 2}) {
            qb::platform::FakeClock clock;
            GestureFixture f(pairs);
            ASSERT_EQ(f.control->SetAutoscrollClock(clock), 0u);
            ASSERT_NO_FATAL_FAILURE(gesture(f));
            for (int i = 0; i < 5; ++i) clock.advance(std::chrono::milliseconds(1));
            EXPECT_EQ(f.ScrollX(), 0) << name << " over " << pairs << " clips";
        }
    }
}

TEST(TimelineGestures, SetPlayListSelectsWhatLiesUnderThePlayHead)
{
    GestureFixture f;
    ASSERT_EQ(f.s->SetFrameIndexPlayHeadLocation(150, false), 0u);
    ASSERT_EQ(f.control->SetPlayList(f.s.get(), true), 0u);
    auto* second = storyboard_test::visualAt(*f.s, 0, 1);
    EXPECT_EQ(f.Selected(), second);
    EXPECT_EQ(f.LastExtract(), (std::pair<void*, int>{second, 10}));
    EXPECT_EQ(f.control->SetPlayList(nullptr, true), 0u);
    EXPECT_EQ(f.Selected(), nullptr);

    // Without storyboard entries the title under the play head is taken, as a title-row title.
    auto titles = storyboard();
    addTitle(*titles, 1, 0, 60);
    ASSERT_EQ(titles->SetFrameIndexPlayHeadLocation(30, false), 0u);
    ASSERT_EQ(f.control->SetPlayList(titles.get(), true), 0u);
    ASSERT_NE(f.Selected(), nullptr);
    EXPECT_EQ(f.Selected()->GetType(), QBMediaPlayerPlayListEntry::TypeTitle);
    EXPECT_EQ(f.LastExtract().second, 11);
    auto empty = storyboard();
    EXPECT_EQ(f.control->SetPlayList(empty.get(), true), 5u) << "nothing under the play head";
    EXPECT_EQ(f.Selected(), nullptr);
    f.control->SetPlayList(nullptr, false);
}

}  // namespace

namespace {

// Takes over the storyboards the control hands on (the restored copies).
struct Adopter : GlobalCallerCallTarget, GlobalCallerPlayListChangedDelegate {
    std::vector<std::unique_ptr<Storyboard>> adopted;
    void playListChangedNofitication(void* s) override { adopted.emplace_back(static_cast<Storyboard*>(s)); }
};

// The title of GestureFixture (frames 20 to 80 on title row 0) with its row's y and left x.
struct RetrimFixture : GestureFixture {
    PlayListTrackVisualizationMapElement t;
    float y = 19 + 3 * 18 + 7, left = 0;
    RetrimFixture()
    {
        const auto layout = control->LayoutSnapshot();
        for (const auto& [x, v] : layout.tracks.at(1))
            for (const auto& e : v)
                if (!e.systemOwnedPlaceholder) t = e;
        left = 40.0f + t.x;
    }
    unsigned TitleEnd()
    {
        unsigned index = 0, start = 0, frames = 0;
        EXPECT_EQ(s->GetEntryIndexVisual(1, 30, &index, true), 0u);
        EXPECT_EQ(s->GetEntryStartAndDurationVisual(1, index, &start, &frames, true), 0u);
        return start + frames;
    }
};

TEST(TimelineGestures, RetrimSnapsOntoThePlayHeadWithinTheSnapDistance)
{
    // The title's right edge dragged to x with the play head at frame 105 (x 208); the end the
    // release keeps.
    const auto endAfterDragTo = [](float x) {
        RetrimFixture f;
        EXPECT_EQ(f.s->SetFrameIndexPlayHeadLocation(105, false), 0u);
        const unsigned before = f.TitleEnd();
        EXPECT_EQ(f.control->MouseDown(UI::MouseButtonPrimary, f.left + f.t.width - 1, f.y), 0u);
        EXPECT_TRUE(f.control->HasRestorePlayList());
        EXPECT_EQ(f.control->MouseMoved(x, f.y), 0u);
        const unsigned dragged = f.TitleEnd();
        f.host.docW = 0;
        EXPECT_EQ(f.control->MouseUp(), 0u);
        EXPECT_FALSE(f.control->HasRestorePlayList());
        EXPECT_EQ(f.TitleEnd(), dragged) << "a retrim is kept by the release";
        EXPECT_EQ(f.LastExtract(), (std::pair<void*, int>{f.Title(), 11})) << "extracted again";
        EXPECT_GT(f.host.docW.load(), 0u) << "the document follows the new length";
        EXPECT_TRUE(f.s->PlayListPropertiesHaveChanged());
        EXPECT_GT(dragged, before);
        return dragged;
    };
    // The title runs at 29.97 fps on the 25 fps storyboard: the end lands on storyboard frames.
    EXPECT_EQ(endAfterDragTo(208), 105u);
    EXPECT_EQ(endAfterDragTo(208 - 9), 105u);
    EXPECT_EQ(endAfterDragTo(208 + 9), 105u);
    EXPECT_EQ(endAfterDragTo(208 - 10), 99u) << "10 px away does not snap: x 198 is frame 98.75";
}

TEST(TimelineGestures, RetrimStopsAtANeighbourAndAFailedReleaseRestoresTheSnapshot)
{
    RetrimFixture f;
    addTitle(*f.s, 1, 120, 30, "Next");
    ASSERT_EQ(f.control->CalculatePlayListBoundingBox(true), 0u);
    ASSERT_EQ(f.s->SetFrameIndexPlayHeadLocation(0, false), 0u);
    const unsigned original = f.TitleEnd();
    ASSERT_EQ(f.control->MouseDown(UI::MouseButtonPrimary, f.left + f.t.width - 1, f.y), 0u);
    // Frame 150 lies past the next title's start: the edge stops there and the drag goes on.
    EXPECT_EQ(f.control->MouseMoved(40 + 160 + 80, f.y), 23u);
    const unsigned stopped = f.TitleEnd();
    EXPECT_EQ(stopped, 120u) << "against the next title";
    EXPECT_EQ(f.control->MouseMoved(40 + 160 + 120, f.y), 23u);
    EXPECT_EQ(f.TitleEnd(), stopped);
    ASSERT_EQ(f.control->MouseMoved(40 + 160, f.y), 0u);
    EXPECT_EQ(f.TitleEnd(), 100u) << "and back to the frame under x 200";

    // A release that cannot finish (the selection went away) puts the snapshot back and selects
    // the title again at its old length.
    auto adopter = std::make_shared<Adopter>();
    f.control->AddPlayListChangedNotificationRequest(GlobalCallerCallType_voidptr_Procedure(adopter));
    f.control->SetPickedObjects({});
    EXPECT_EQ(f.control->MouseUp(), 5u) << "the failure is reported";
    ASSERT_EQ(adopter->adopted.size(), 1u);
    Storyboard& restored = *adopter->adopted[0];
    unsigned index = 0, start = 0, frames = 0;
    ASSERT_EQ(restored.GetEntryIndexVisual(1, 30, &index, true), 0u);
    ASSERT_EQ(restored.GetEntryStartAndDurationVisual(1, index, &start, &frames, true), 0u);
    EXPECT_EQ(start + frames, original) << "the length before the press";
    auto* title = storyboard_test::visualAt(restored, 1, index);
    EXPECT_EQ(f.Selected(), title);
    EXPECT_EQ(f.LastExtract(), (std::pair<void*, int>{title, 11}));
    f.control->SetPlayList(nullptr, false);
}

}  // namespace

namespace {

// A storyboard whose removal of a storyboard pair fails on demand: a move has then already
// inserted the entry at its new place.
struct FailingStoryboard : Storyboard {
    bool failRemoval = false;
    FailingStoryboard() { EXPECT_EQ(Init(this, 1920, 1080, 1, 25, 48000, 1.0), 0u); }
    unsigned RemovePlayListEntryVisualAndAttachedAudible(unsigned track, unsigned index) override
    {
        return failRemoval ? 5 : Storyboard::RemovePlayListEntryVisualAndAttachedAudible(track, index);
    }
};

// Three clips of 100, 120 and 140 frames (told apart by their lengths) and the title over frames
// 20 to 80; the storyboard row is at y 91 to 181, title row 0 at y 73 to 87.
struct MoveFixture : GestureFixture {
    std::shared_ptr<Adopter> adopter = std::make_shared<Adopter>();
    explicit MoveFixture(std::unique_ptr<Storyboard> board = storyboard()) : GestureFixture(0)
    {
        for (unsigned frames : {100u, 120u, 140u}) storyboard_test::appendPair(*board, frames);
        addTitle(*board, 1, 20, 60);
        EXPECT_EQ(control->SetPlayList(board.get(), false), 0u);
        s = std::move(board);
        EXPECT_EQ(control->CalculatePlayListBoundingBox(true), 0u);
        control->AddPlayListChangedNotificationRequest(GlobalCallerCallType_voidptr_Procedure(adopter));
    }
    // The playlist the control shows (a restored copy after a failure).
    Storyboard& Shown() { return adopter->adopted.empty() ? *s : *adopter->adopted.back(); }
    std::vector<unsigned> Lengths(unsigned track = 0)
    {
        std::vector<unsigned> lengths;
        unsigned n = 0;
        EXPECT_EQ(Shown().GetNumVisualTrackEntries(track, &n), 0u);
        for (unsigned i = 0; i < n; ++i) {
            unsigned start = 0, frames = 0;
            EXPECT_EQ(Shown().GetEntryStartAndDurationVisual(track, i, &start, &frames, true), 0u);
            lengths.push_back(frames);
        }
        return lengths;
    }
    unsigned Drag(float fromX, float fromY, float toX, float toY)
    {
        EXPECT_EQ(control->MouseDown(UI::MouseButtonPrimary, fromX, fromY), 0u);
        EXPECT_EQ(control->MouseMoved(toX, toY), 0u);
        return control->MouseUp();
    }
};

TEST(TimelineGestures, ReleasingAGrabbedClipMovesItUnlessOntoItsOwnPlace)
{
    // The middle clip (120 frames) grabbed at x 280 and released at x.
    const struct {
        float x;
        std::vector<unsigned> lengths;
    } cases[] = {
        {285, {100, 120, 140}},  // over itself: index 2 is its own + 1
        {100, {100, 120, 140}},  // over the first cell: index 1 is its own
        {45, {120, 100, 140}},   // the first 10 px of the first cell: before it
        {450, {100, 140, 120}},  // over the last cell: after it
        {600, {100, 140, 120}},  // past the last cell: at the end
    };
    for (const auto& c : cases) {
        MoveFixture f;
        EXPECT_EQ(f.Drag(280, 150, c.x, 150), 0u) << c.x;
        EXPECT_EQ(f.Lengths(), c.lengths) << c.x;
        EXPECT_TRUE(f.adopter->adopted.empty()) << "nothing restored at " << c.x;
        ASSERT_NE(f.Selected(), nullptr);
        unsigned track = 9, index = 9;
        ASSERT_EQ(f.s->GetTrackAndEntryIndicesFromInternalEntryAddress(f.Selected(), &track, &index, true), 0u);
        const unsigned expected = unsigned(std::find(c.lengths.begin(), c.lengths.end(), 120u) - c.lengths.begin());
        EXPECT_EQ(index, expected) << "the moved clip stays selected at " << c.x;
        EXPECT_EQ(f.LastExtract(), (std::pair<void*, int>{f.Selected(), 10})) << c.x;
        unsigned sound = 0;
        ASSERT_EQ(f.s->GetNumAudibleTrackEntries(0, &sound), 0u);
        EXPECT_EQ(sound, 3u) << "each clip kept its sound at " << c.x;
    }
}

TEST(TimelineGestures, ATitleMovedOntoTheStoryboardGetsASilentPartner)
{
    MoveFixture f;
    // The title's body on title row 0, dropped over the last cell.
    EXPECT_EQ(f.Drag(120, 80, 450, 150), 0u);
    const auto lengths = f.Lengths();
    ASSERT_EQ(lengths.size(), 4u);
    EXPECT_EQ(std::vector<unsigned>(lengths.begin(), lengths.begin() + 3), (std::vector<unsigned>{100, 120, 140}));
    unsigned start = 0, frames = 0;
    ASSERT_EQ(f.s->GetEntryStartAndDurationAudible(0, 3, &start, &frames, true), 0u);
    EXPECT_EQ(frames, lengths[3]) << "the partner is as long as the title";
    auto* title = storyboard_test::visualAt(*f.s, 0, 3);
    EXPECT_EQ(title->GetType(), QBMediaPlayerPlayListEntry::TypeTitle);
    auto* partner = storyboard_test::audibleAt(*f.s, 0, 3);
    ASSERT_NE(partner, nullptr);
    EXPECT_EQ(partner->GetType(), QBMediaPlayerPlayListEntry::TypeSilence);
    EXPECT_EQ(f.Selected(), title);
    EXPECT_EQ(f.LastExtract(), (std::pair<void*, int>{title, 12})) << "a title on the storyboard track";
    // Title row 0 keeps only background, merged into one gap.
    unsigned n = 0;
    ASSERT_EQ(f.s->GetNumVisualTrackEntries(1, &n), 0u);
    for (unsigned i = 0; i < n; ++i)
        EXPECT_NE(storyboard_test::visualAt(*f.s, 1, i)->GetType(), QBMediaPlayerPlayListEntry::TypeTitle);
    EXPECT_LE(n, 1u);

    // And back onto title row 1 at the frame under the pointer (the release scrolled to it).
    ASSERT_EQ(f.control->ScrolledByHost(0, 0), 0u);
    const float rowY = 19 + 2 * 18 + 7;
    EXPECT_EQ(f.Drag(40 + 3 * 160 + 80, 150, 40 + 3 * 160 + 80 - 400, rowY), 0u);
    EXPECT_EQ(f.Lengths(), (std::vector<unsigned>{100, 120, 140}));
    ASSERT_EQ(f.s->GetNumVisualTrackEntries(2, &n), 0u);
    bool found = false;
    for (unsigned i = 0; i < n; ++i)
        found = found || storyboard_test::visualAt(*f.s, 2, i)->GetType() == QBMediaPlayerPlayListEntry::TypeTitle;
    EXPECT_TRUE(found);
    EXPECT_EQ(f.Selected()->GetType(), QBMediaPlayerPlayListEntry::TypeTitle);
}

TEST(TimelineGestures, MusicMovesAlongItsRowByThePointersTravel)
{
    MoveFixture f;
    std::unique_ptr<QBMediaPlayerPlayListEntryAudibleStandaloneAudio> music(
        QBMediaPlayerPlayListEntryAudibleStandaloneAudio::CreateFromFileInfo(
            storyboard_test::onDisk("/music/Song.wav"), {{48000, 50 * 1920, 1}}, 0));
    ASSERT_TRUE(music);
    ASSERT_EQ(f.s->SetPlayListEntryAudibleAtPlayListFrameIndex(music.get(), 1, 20, true, true, true, true, nullptr), 0u);
    ASSERT_EQ(f.control->CalculatePlayListBoundingBox(true), 0u);
    // Music row 1 at y 37 to 51; frames 20 to 70 lie at x 72 to 152. Moved right by 160 px, its
    // start goes to x 192 of the tracks: 32 px into the second cell (120 frames over 160 px).
    EXPECT_EQ(f.Drag(100, 44, 260, 44), 0u);
    std::vector<std::pair<unsigned, unsigned>> songs;
    unsigned n = 0;
    ASSERT_EQ(f.s->GetNumAudibleTrackEntries(1, &n), 0u);
    for (unsigned i = 0; i < n; ++i) {
        unsigned start = 0, frames = 0;
        ASSERT_EQ(f.s->GetEntryStartAndDurationAudible(1, i, &start, &frames, true), 0u);
        if (storyboard_test::audibleAt(*f.s, 1, i)->GetType() == QBMediaPlayerPlayListEntry::TypeStandaloneAudio)
            songs.push_back({start, frames});
    }
    EXPECT_EQ(songs, (std::vector<std::pair<unsigned, unsigned>>{{124, 50}}));
    ASSERT_NE(f.Selected(), nullptr);
    EXPECT_EQ(f.Selected()->GetType(), QBMediaPlayerPlayListEntry::TypeStandaloneAudio);
    EXPECT_EQ(f.LastExtract().second, 15);
}

TEST(TimelineGestures, AMoveThatFailsHalfwayRestoresTheSnapshotAndExtractsAgain)
{
    auto board = std::make_unique<FailingStoryboard>();
    FailingStoryboard* failing = board.get();
    MoveFixture f(std::move(board));
    failing->failRemoval = true;
    auto* grabbed = storyboard_test::visualAt(*f.s, 0, 1);
    // The clip is inserted after the last one, then its old instance cannot be taken out.
    EXPECT_EQ(f.Drag(280, 150, 450, 150), 5u) << "the failure is reported, not taken for a move";
    ASSERT_EQ(f.adopter->adopted.size(), 1u) << "the snapshot was handed on";
    EXPECT_EQ(f.Lengths(), (std::vector<unsigned>{100, 120, 140})) << "no clip lost or doubled";
    auto* again = storyboard_test::visualAt(f.Shown(), 0, 1);
    EXPECT_NE(again, grabbed);
    EXPECT_EQ(f.Selected(), again);
    EXPECT_EQ(f.LastExtract(), (std::pair<void*, int>{again, 10}));
    f.control->SetPlayList(nullptr, false);
}

}  // namespace

namespace {

// A chosen clip stays chosen while the play head steps through the frames that show it, the
// dissolve into the next clip and out of the one before included, so that a key or a trim made
// there goes to it; the play head on another clip's own frames chooses that clip, and a chosen
// dissolve stays chosen while it is under the play head.
TEST(TimelineGestures, TheChosenClipStaysChosenWhileADissolveShowsIt)
{
    GestureFixture f(3);
    ASSERT_EQ(f.s->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 0), 0u);
    ASSERT_EQ(f.s->SetStoryboardStyleTransitionDurationOnEntryVisualAndAttachedEntry(0, 0, 20, false), 0u);
    ASSERT_EQ(f.control->CalculatePlayListBoundingBox(true), 0u);
    auto* first = storyboard_test::visualAt(*f.s, 0, 0);
    auto* second = storyboard_test::visualAt(*f.s, 0, 1);
    unsigned start = 0, frames = 0;
    ASSERT_EQ(f.s->GetEntryStartAndDurationVisual(0, 1, &start, &frames, true), 0u);
    ASSERT_EQ(start, 90u) << "the dissolve of 20 frames is laid over frames 80 to 99";
    const auto chosenAt = [&](unsigned head) {
        EXPECT_EQ(f.s->SetFrameIndexPlayHeadLocation(head, false), 0u);
        EXPECT_EQ(f.control->SelectPlayListEntryUnderPlayHead(true), 0u);
        return f.Selected();
    };
    // Forward from the first clip, as Right steps: through the dissolve, then onto the second.
    ASSERT_EQ(chosenAt(30), first);
    for (unsigned head : {79u, 80u, 89u, 90u, 99u}) EXPECT_EQ(chosenAt(head), first) << head;
    EXPECT_EQ(chosenAt(100), second);
    // Back from the second, as Left steps.
    for (unsigned head : {99u, 90u, 89u, 80u}) EXPECT_EQ(chosenAt(head), second) << head;
    EXPECT_EQ(chosenAt(79), first);
    // A step that lands on a clip the dissolve does not show chooses that clip.
    EXPECT_EQ(chosenAt(95), first);
    EXPECT_EQ(chosenAt(200), storyboard_test::visualAt(*f.s, 0, 2));

    // A chosen dissolve while it is under the play head; the clip under it after.
    ASSERT_EQ(f.control->SelectObject(first, Pickable::Transition, true), 0u);
    for (unsigned head : {80u, 90u, 99u}) {
        EXPECT_EQ(chosenAt(head), first) << head;
        EXPECT_EQ(f.control->PickedObjects().front().objectType, Pickable::Transition) << head;
    }
    EXPECT_EQ(chosenAt(100), second);
    EXPECT_EQ(f.control->PickedObjects().front().objectType, Pickable::Entry);
}

}  // namespace
