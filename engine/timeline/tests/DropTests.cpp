// Drag and drop: the drag calls, the items a press makes of the selection, the markers computed
// for the pointer, and the markers drawn, read back from the surface.
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "engine/timeline/QBMediaPlayerPlayListUIControlCanvas.h"
#include "engine/timeline/testing/TimelineTestSupport.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>

using namespace timeline_test;
using Pickable = QBMediaPlayerPlayListUIControlOpenGLPickable;
using Ctl = QBMediaPlayerPlayListUIControlStoryboardOpenGL;
using UI = QBMediaPlayerPlayListUIControl;
using Marker = Ctl::DropArtworkSourceData;

namespace {

struct Probe : Control {
    using Control::Control;
    // The markers for the pointer now, under the locks the draw holds.
    unsigned Markers(std::vector<Marker>* out)
    {
        int sx = 0, sy = 0;
        GetScroll(&sx, &sy);
        std::lock_guard li(interactionMutex_);
        std::lock_guard lp(playListMutex_);
        return GenerateDropArtworkSourceData(sx, sy, out);
    }
    // The colours at the points after one draw, read before the render thread can draw again.
    std::vector<std::array<int, 3>> ReadBack(const std::vector<std::array<int, 2>>& points)
    {
        std::vector<std::array<int, 3>> out;
        EXPECT_TRUE(window_.setContext());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        for (const auto& q : points) {
            unsigned char p[4] = {};
            glReadPixels(q[0], q[1], 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
            out.push_back({p[0], p[1], p[2]});
        }
        window_.restoreOldContext();
        return out;
    }
    std::vector<std::array<int, 3>> Draw(const std::vector<std::array<int, 2>>& points)
    {
        std::lock_guard li(interactionMutex_);
        std::lock_guard lp(playListMutex_);
        EXPECT_EQ(VisualizeCurrentState(false, 0, 0, 0, false), 0u);
        return ReadBack(points);
    }
    // Only the given markers, on black; the colours at the points, read before the render
    // thread can draw again.
    std::vector<std::array<int, 3>> DrawMarkers(const std::vector<Marker>& markers,
                                                const std::vector<std::array<int, 2>>& points)
    {
        std::lock_guard li(interactionMutex_);
        std::lock_guard lp(playListMutex_);
        qbtimeline::Canvas canvas;
        canvas_ = &canvas;
        EXPECT_EQ(BeginDrawCycle(), 0u);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(DrawDropArtwork(0, 0, markers), 0u);
        EndDrawCycle();
        canvas_ = nullptr;
        return ReadBack(points);
    }
};

constexpr std::array<int, 3> kGreen{0, 255, 0}, kRed{255, 0, 0};

// `pairs` clips of 100 frames: cells of 160 px from x 40, the storyboard row at y 91 to 181 and
// music row 1 at y 37 to 51 of a 1000 × 200 view.
struct DropFixture : MadeControl<Probe> {
    std::unique_ptr<Storyboard> s = storyboard();
    explicit DropFixture(int pairs = 6) : MadeControl<Probe>(1000, 200, "/res")
    {
        for (int i = 0; i < pairs; ++i) storyboard_test::appendPair(*s, 100);
        control->SetPlayList(s.get(), false);
        EXPECT_EQ(control->CalculatePlayListBoundingBox(true), 0u);
    }
    ~DropFixture() { control->SetPlayList(nullptr, false); }
    static Ctl::DropData* Item(Ctl::AcceptableDropType kind, unsigned frames, unsigned videoFrames = 0)
    {
        auto* d = new Ctl::DropData;
        d->kind = kind;
        d->external = true;
        d->frameCount = frames;
        if (videoFrames) d->visualEntry = storyboard_test::video(videoFrames);
        return d;
    }
    std::vector<Marker> At(float x, float y)
    {
        EXPECT_EQ(control->DragContinued(x, y), 0u);
        std::vector<Marker> m;
        EXPECT_EQ(control->Markers(&m), 0u) << x;
        return m;
    }
};

TEST(TimelineDragAndDrop, DragCallsTakeTheItemsAndEndTheGesture)
{
    DropFixture f;
    EXPECT_EQ(f.control->DragEntered(100, 150, {}), 2u);
    EXPECT_EQ(f.control->DropDataCount(), 0u);
    ASSERT_EQ(f.control->DragEntered(100, 150, {f.Item(Ctl::Video, 100, 100), f.Item(Ctl::Video, 50, 50)}), 0u);
    EXPECT_EQ(f.control->DropDataCount(), 2u);
    EXPECT_EQ(f.At(100, 150).size(), 1u) << "one storyboard marker for two clips";
    EXPECT_EQ(f.control->DragExited(), 0u);
    std::vector<Marker> m;
    EXPECT_EQ(f.control->Markers(&m), 0u);
    EXPECT_TRUE(m.empty()) << "nothing shown once the drag left";
    EXPECT_EQ(f.control->DropDataCount(), 2u) << "the items stay until replaced";
    ASSERT_EQ(f.control->DragEntered(100, 150, {f.Item(Ctl::Title, 50)}), 0u);
    EXPECT_EQ(f.control->DropDataCount(), 1u);
    EXPECT_EQ(f.control->DragCompleted(), 0u);
    EXPECT_EQ(f.control->Markers(&m), 0u);
    EXPECT_TRUE(m.empty());

    // A press on an entry makes drag items of the selection, at its cell.
    ASSERT_EQ(f.control->MouseDown(UI::MouseButtonPrimary, 40 + 160 + 60, 150), 0u);
    const auto items = f.control->DropDataSummary();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, Ctl::Video);
    EXPECT_FALSE(items[0].external);
    EXPECT_EQ(items[0].frameCount, 100u);
    EXPECT_EQ(items[0].originX, 160u);
    f.control->MouseUp();
}

TEST(TimelineDragAndDrop, StoryboardMarkersForTheInsertionPoint)
{
    const struct {
        int pairs;
        float x;
        unsigned index, strokeType, markerX, altersPlayList;
    } cases[] = {
        {6, 40 + 2 * 160 + 80, 3, Ctl::Middle, 480, 1},      // over the third cell: after it
        {6, 45, 0, Ctl::LeftEnd, 0, 1},                       // the start of the first cell
        {6, 40 + 5 * 160 + 80, 6, Ctl::noSideBars, 960, 0},   // over the last cell: past the last entry
        {1, 40 + 80, 1, Ctl::noSideBars, 160, 0},             // one entry
        {0, 300, 0, Ctl::LeftEnd, 0, 0},                      // an empty storyboard
    };
    for (const auto& c : cases) {
        DropFixture f(c.pairs);
        ASSERT_EQ(f.control->DragEntered(c.x, 150, {f.Item(Ctl::Video, 100, 100), f.Item(Ctl::Video, 100, 100)}), 0u);
        const auto m = f.At(c.x, 150);
        ASSERT_EQ(m.size(), 1u) << c.x;
        EXPECT_EQ(m[0].index, c.index) << c.x;
        EXPECT_EQ(m[0].insertionType, Ctl::VideoTrackInsert) << c.x;
        EXPECT_EQ(m[0].strokeType, c.strokeType) << c.x;
        EXPECT_EQ(m[0].x, c.markerX) << c.x;
        EXPECT_EQ(m[0].width, 160u) << c.x;
        EXPECT_EQ(m[0].altersPlayList, c.altersPlayList) << c.x;
    }
}

TEST(TimelineDragAndDrop, OutsideMusicIsLaidEndToEnd)
{
    DropFixture f;
    // Frame 200 of music row 1.
    ASSERT_EQ(f.control->DragEntered(
                  360, 44, {f.Item(Ctl::StandaloneAudio, 100), f.Item(Ctl::StandaloneAudio, 50), f.Item(Ctl::StandaloneAudio, 30)}),
              0u);
    const auto m = f.At(360, 44);
    ASSERT_EQ(m.size(), 3u);
    const unsigned xs[] = {320, 480, 560}, widths[] = {160, 80, 48};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m[i].track, 1u) << i;
        EXPECT_EQ(m[i].insertionType, Ctl::SecondaryTrackPlace) << i;
        EXPECT_EQ(m[i].x, xs[i]) << i;
        EXPECT_EQ(m[i].width, widths[i]) << i;
    }
}

TEST(TimelineDragAndDrop, MovingAClipShowsTheArrowOnlyWhenItWouldMove)
{
    DropFixture f;
    ASSERT_EQ(f.control->MouseDown(UI::MouseButtonPrimary, 40 + 160 + 60, 150), 0u);
    ASSERT_EQ(f.control->MouseMoved(40 + 160 + 70, 150), 0u);
    std::vector<Marker> m;
    ASSERT_EQ(f.control->Markers(&m), 0u);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].index, 2u);
    EXPECT_EQ(m[0].altersPlayList, 0u) << "its own place";
    ASSERT_EQ(f.control->MouseMoved(40 + 3 * 160 + 70, 150), 0u);
    ASSERT_EQ(f.control->Markers(&m), 0u);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].index, 4u);
    EXPECT_EQ(m[0].altersPlayList, 1u);
    f.control->MouseUp();
}

TEST(TimelineDragAndDrop, MarkersAreDrawnInTheDropColour)
{
    DropFixture f;
    // An insertion after the third cell: the bar on the boundary at x 520, broken where the
    // transition marker sits (y 129 to 143), and the arrow right of it.
    ASSERT_EQ(f.control->DragEntered(440, 150, {f.Item(Ctl::Video, 100, 100)}), 0u);
    const auto drawnBar = f.control->Draw({{520, 110}, {520, 160}, {520, 136}, {541, 136}, {552, 141}, {600, 110}});
    EXPECT_EQ(drawnBar[0], kGreen);
    EXPECT_EQ(drawnBar[1], kGreen);
    EXPECT_NE(drawnBar[2], kGreen) << "the gap for the transition marker";
    EXPECT_EQ(drawnBar[3], kGreen) << "the arrow's shaft";
    EXPECT_EQ(drawnBar[4], kGreen) << "its head";
    EXPECT_NE(drawnBar[5], kGreen);

    // A refused replacement: the filled share green, the rest crossed out in red; the share is
    // held between 5 and 95 per cent.
    std::vector<Marker> markers(1);
    Marker& m = markers[0];
    m.kind = Ctl::Video;
    m.insertionType = Ctl::ReplaceInvalid;
    m.x = 160;
    m.width = 160;
    m.strokeType = Ctl::Middle;
    m.coverage = 0.01;
    // Cell 1 spans x 200 to 360; 5 % of it is 8 px; the top edge of its outline is at y 181.
    auto drawn = f.control->DrawMarkers(markers, {{204, 181}, {260, 181}});
    EXPECT_EQ(drawn[0], kGreen);
    EXPECT_EQ(drawn[1], kRed);
    m.coverage = 1.0;
    drawn = f.control->DrawMarkers(markers, {{340, 181}, {356, 181}});
    EXPECT_EQ(drawn[0], kGreen);
    EXPECT_EQ(drawn[1], kRed) << "the last 5 % stays red";
    m.insertionType = Ctl::ReplaceNotAllowed;
    drawn = f.control->DrawMarkers(markers, {{204, 181}, {280, 181}});
    EXPECT_EQ(drawn[0], kRed) << "a refused replacement crosses out the whole cell";
    EXPECT_EQ(drawn[1], kRed);
    f.control->DragExited();
}

}  // namespace

namespace {

// A storyboard whose replacement test answers as told.
struct JudgingStoryboard : Storyboard {
    bool accept = true;
    JudgingStoryboard() { EXPECT_EQ(Init(this, 1920, 1080, 1, 25, 48000, 1.0), 0u); }
    bool TemplateReplaceValid(QBMediaPlayerPlayListEntry*, QBMediaPlayerPlayListEntry*, double*) override
    {
        return accept;
    }
};

TEST(TimelineDragAndDrop, WithOptionHeldAClipReplacesTheCellUnderThePointer)
{
    DropFixture f(0);
    auto board = std::make_unique<JudgingStoryboard>();
    for (int i = 0; i < 3; ++i) storyboard_test::appendPair(*board, 100);
    f.control->SetPlayList(board.get(), false);
    ASSERT_EQ(f.control->CalculatePlayListBoundingBox(true), 0u);
    f.control->SetModifierKeyFlags(4);
    const float x = 40 + 160 + 80;
    auto* target = storyboard_test::visualAt(*board, 0, 1);

    ASSERT_EQ(f.control->DragEntered(x, 150, {f.Item(Ctl::Video, 50, 50)}), 0u);
    auto m = f.At(x, 150);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].insertionType, Ctl::Replace);
    EXPECT_EQ(m[0].index, 1u);
    EXPECT_EQ(m[0].entry, target);
    EXPECT_EQ(m[0].coverage, 0.0);

    board->accept = false;
    m = f.At(x, 150);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].insertionType, Ctl::ReplaceInvalid);
    EXPECT_DOUBLE_EQ(m[0].coverage, 0.5) << "50 of the target's 100 frames";

    // A longer clip fills the whole cell; a title never replaces one.
    ASSERT_EQ(f.control->DragEntered(x, 150, {f.Item(Ctl::Video, 250, 250)}), 0u);
    m = f.At(x, 150);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_DOUBLE_EQ(m[0].coverage, 1.0);
    ASSERT_EQ(f.control->DragEntered(x, 150, {f.Item(Ctl::Title, 50)}), 0u);
    m = f.At(x, 150);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].insertionType, Ctl::ReplaceNotAllowed);
    f.control->DragExited();
    f.control->SetPlayList(nullptr, false);
}

}  // namespace
