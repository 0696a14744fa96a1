// The layout against hand-computed values: equal cells for the storyboard track, secondary
// entries placed through them, conversions in both directions, and the traversal's start.
#include "engine/timeline/testing/TimelineTestSupport.h"

#include <gtest/gtest.h>

using Layout = PlayListTrackVisualizationLayout;
using namespace timeline_test;

namespace {

// Cells of 100, 50 and 400 frames, 160 pixels each.
Layout threeCells()
{
    Layout l;
    unsigned start = 0, i = 0;
    for (unsigned frames : {100u, 50u, 400u}) {
        PlayListTrackVisualizationMapElement e;
        e.x = i * 160;
        e.width = 160;
        e.startFrame = start;
        e.durationFrames = frames;
        e.entryIndex = i++;
        EXPECT_TRUE(l.AddVideoElement(e));
        start += frames;
    }
    l.framesPerPixel = float(550.0 / 480.0);
    return l;
}

TEST(TimelineLayout, SecondaryEntriesArePlacedThroughTheCells)
{
    const Layout l = threeCells();
    struct Case {
        unsigned start, frames, x, width;
    } cases[] = {
        {75, 50, 120, 120},                                  // 25 frames in each of the first two cells
        {0, 100, 0, 160},                                    // exactly the first cell
        {100, 450, 160, 320},                                // the last two cells
        {125, 25, 240, 80},                                  // the second half of the 50-frame cell
        {540, 20, 476, 4 + Layout::Round(10 / (550.0 / 480))},  // runs past the track's end
        {600, 55, 480 + Layout::Round(50 / (550.0 / 480)), Layout::Round(55 / (550.0 / 480))},  // after it
    };
    for (const Case& c : cases) {
        unsigned x = 0, w = 0;
        ASSERT_EQ(l.SecondaryEntryDisplayProperties(c.start, c.frames, true, 600, &x, &w), 0u);
        EXPECT_EQ(x, c.x) << c.start;
        EXPECT_EQ(w, c.width) << c.start;
    }
}

TEST(TimelineLayout, FramesAndXConvertBothWays)
{
    Layout l = threeCells();
    l.tracks.clear();  // conversions from x read the cells by x
    l.videoByStartFrame.clear();
    l = threeCells();
    const double r = 550.0 / 480.0;
    struct Case {
        unsigned frame;
        double x;
    } cases[] = {{0, 0}, {50, 80}, {100, 160}, {125, 240}, {150, 320}, {550, 480}, {700, 480 + 150 / r}};
    for (const Case& c : cases) {
        EXPECT_NEAR(l.FrameToUnscrolledX(c.frame), c.x, 1e-3) << c.frame;
        unsigned f = 0;
        ASSERT_EQ(l.UnscrolledXToFrame(float(c.x), &f), 0u);
        EXPECT_NEAR(double(f), double(c.frame), 1.0) << c.x;
    }
    EXPECT_EQ(l.PlayHeadX(125), 240u);
    EXPECT_EQ(l.PlayHeadX(700), Layout::Round(480 + 150 / r));

    unsigned f = 7;
    EXPECT_EQ(l.UnscrolledXToFrame(-1, &f), 2u);
    EXPECT_EQ(f, 0u);
}

TEST(TimelineLayout, LinearScaleWithoutCells)
{
    Layout l;
    l.framesPerPixel = float(1000.0 / 750.0);
    unsigned x = 9, w = 9;
    ASSERT_EQ(l.SecondaryEntryDisplayProperties(0, 1000, true, 1000, &x, &w), 0u);
    EXPECT_EQ(x, 0u);
    EXPECT_EQ(w, 750u);
    // No scale at all: three quarters of the visible width; a view no wider than the tray: 4.
    l.framesPerPixel = 0;
    ASSERT_EQ(l.SecondaryEntryDisplayProperties(0, 123, true, 400, &x, &w), 0u);
    EXPECT_EQ(w, 300u);
    EXPECT_EQ(l.SecondaryEntryDisplayProperties(0, 123, true, 0, &x, &w), 4u);
    EXPECT_EQ(l.SecondaryEntryDisplayProperties(0, 123, false, 400, &x, &w), 5u);
    // Zero frames and no scale place nothing rather than dividing by zero.
    ASSERT_EQ(l.SecondaryEntryDisplayProperties(5, 0, true, 400, &x, &w), 0u);
    EXPECT_EQ(w, 0u);
}

TEST(TimelineLayout, TwoCellsOnOneFrameAreRefused)
{
    Layout l;
    PlayListTrackVisualizationMapElement e;
    EXPECT_TRUE(l.AddVideoElement(e));
    e.x = 160;
    EXPECT_FALSE(l.AddVideoElement(e));
}

TEST(TimelineLayout, TraversalStartsWhereACellReachesIntoTheView)
{
    const Layout l = threeCells();
    const auto& track = l.tracks.at(0);
    struct Case {
        int scroll;
        int firstX;  // -1: nothing visible
    } cases[] = {{0, 0}, {160, 160}, {200, 160}, {400, 160}, {479, 160}, {480, -1}};
    for (const Case& c : cases) {
        const auto it = l.FirstVisible(track, c.scroll);
        if (c.firstX < 0)
            EXPECT_TRUE(it == track.end()) << c.scroll;
        else
            EXPECT_EQ(int(it->first), c.firstX) << c.scroll;
    }
}

TEST(TimelineLayout, RoundingClampsInsteadOfOverflowing)
{
    EXPECT_EQ(Layout::Round(-3.0), 0u);
    EXPECT_EQ(Layout::Round(2.5), 3u);
    EXPECT_EQ(Layout::Round(1e20), 0xFFFFFFFFu);
    Layout l;
    l.framesPerPixel = 1e-12f;  // below the threshold: treated as no scale
    unsigned x = 0, w = 0;
    ASSERT_EQ(l.SecondaryEntryDisplayProperties(0xFFFFFFF0u, 0xFFFFu, true, 8, &x, &w), 0u);
    EXPECT_LE(x, 0xFFFFFFFFu);
}

// The control lays a real storyboard out the same way.
TEST(TimelineLayout, ControlLaysOutAStoryboard)
{
    ControlFixture f(1040, 200);
    ASSERT_TRUE(f.control);
    auto s = storyboard();
    addColor(*s, 100);
    addColor(*s, 50);
    addColor(*s, 400);
    addTitle(*s, 1, 75, 50);
    ASSERT_EQ(f.control->SetPlayList(s.get(), false), 0u);
    ASSERT_EQ(f.control->CalculatePlayListBoundingBox(true), 0u);
    const Layout l = f.control->LayoutSnapshot();
    ASSERT_EQ(l.tracks.at(0).size(), 3u);
    EXPECT_FLOAT_EQ(l.framesPerPixel, float(550.0 / 480.0));
    const auto& titles = l.tracks.at(1);
    bool found = false;
    for (const auto& [x, v] : titles)
        for (const auto& e : v)
            if (e.startFrame == 75 && !e.systemOwnedPlaceholder) {
                // Titles keep their length on their own clock: take it from the storyboard.
                found = true;
                ASSERT_GT(e.durationFrames, 25u);
                ASSERT_LT(e.durationFrames, 75u);
                EXPECT_EQ(e.x, 120u);
                EXPECT_EQ(e.width, 40u + Layout::Round((e.durationFrames - 25) * 160.0 / 50.0));
            }
    EXPECT_TRUE(found);
    EXPECT_FLOAT_EQ(l.fullHeight, 162.0f);
    // The scroll document: tray + layout + one empty cell.
    EXPECT_EQ(f.host.docW.load(), 40u + 480u + 160u);
    EXPECT_EQ(f.host.docH.load(), 162u);
    ASSERT_EQ(f.control->SetPlayList(nullptr, false), 0u);
}

TEST(TimelineLayout, ControlWithoutCellsUsesThreeQuartersOfTheView)
{
    ControlFixture f(1040, 200);
    ASSERT_TRUE(f.control);
    auto s = storyboard();
    addTitle(*s, 1, 0, 1000);
    ASSERT_EQ(f.control->SetPlayList(s.get(), false), 0u);
    ASSERT_EQ(f.control->CalculatePlayListBoundingBox(true), 0u);
    const Layout l = f.control->LayoutSnapshot();
    unsigned longest = 0;
    ASSERT_EQ(s->GetVisualTrackLongestNonSystemOwnedAssetUntrimmedDurationInPlayListFrames(1, &longest), 0u);
    EXPECT_FLOAT_EQ(l.framesPerPixel, float(longest / 750.0));
    EXPECT_EQ(l.tracks.at(1).begin()->second.front().width, 750u);

    // A view no wider than the tray cannot place the title: the layout fails and is left empty.
    ControlFixture narrow(40, 200);
    ASSERT_TRUE(narrow.control);
    narrow.control->SetPlayList(s.get(), false);
    EXPECT_EQ(narrow.control->CalculatePlayListBoundingBox(true), 4u);
    EXPECT_TRUE(narrow.control->LayoutSnapshot().tracks.empty());
    narrow.control->SetPlayList(nullptr, false);
    f.control->SetPlayList(nullptr, false);
}

TEST(TimelineLayout, HeightDependsOnlyOnTheDensity)
{
    ControlFixture f;
    ASSERT_TRUE(f.control);
    unsigned w = 0, h = 0;
    ASSERT_EQ(f.control->GetFullPlayListVisualizationSize(&w, &h, true), 0u);
    EXPECT_EQ(h, 162u);
    ASSERT_EQ(f.control->SetScreenPixelDensity(QBMediaPlayerPlayListUIControlStoryboardOpenGL::HiRes), 0u);
    ASSERT_EQ(f.control->GetFullPlayListVisualizationSize(&w, &h, true), 0u);
    EXPECT_EQ(h, 324u);
    EXPECT_EQ(w, 0u);
}

}  // namespace
