// The drawing read back from the surface: cells and their seams, the veil, hints, the play head
// at the tray and its smoothing, and the back plate kept between draws.
#include "engine/playlist/QBMediaPlayerPlayListEntryTransition.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "engine/timeline/testing/TimelineTestSupport.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>

using namespace timeline_test;
using Base = QBMediaPlayerPlayListUIControlStoryboardOpenGL;

namespace {

using RGBA = std::array<int, 4>;

// A control whose surface the test can read.
struct Probe : Control {
    using Control::Control;
    int w = 0, h = 0;
    std::vector<unsigned char> pixels;
    RGBA At(int x, int y) const
    {
        const unsigned char* p = &pixels[(std::size_t(y) * w + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    void Read()
    {
        ASSERT_TRUE(window_.setContext());
        window_.getSize(&w, &h);
        pixels.assign(std::size_t(w) * h * 4, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        window_.restoreOldContext();
    }
    // One synchronous draw at the given place, then the pixels.
    void Draw(int sx, unsigned frame, bool refresh = false)
    {
        ASSERT_EQ(VisualizeCurrentState(refresh, sx, 0, frame, true), 0u);
        Read();
    }
};

// The control at `w` × `h`, as `f.c`.
struct DrawFixture : MadeControl<Probe> {
    Probe* c;
    DrawFixture(int w, int h) : MadeControl<Probe>(w, h, "/res"), c(control.get()) { EXPECT_TRUE(c->IsValid()); }
};

bool Near(const RGBA& a, const RGBA& b, int tolerance)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

::testing::AssertionResult Grey(const RGBA& p, int v, int tolerance = 1)
{
    if (Near(p, {v, v, v, 0}, tolerance)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << p[0] << ", " << p[1] << ", " << p[2] << ") instead of grey " << v;
}

// Laid out 162 pixels high in a 200-pixel view: the tracks start 19 pixels up.
constexpr int kBottom = 19;
constexpr int kVideoRow = kBottom + 4 * 18;  // 91, 90 high

TEST(TimelineDrawing, CellsMeetInATwoPixelSeam)
{
    DrawFixture f(640, 200);
    auto s = storyboard();
    for (int i = 0; i < 3; ++i) addColor(*s, 50, 0.5);
    ASSERT_EQ(f.c->SetPlayList(s.get(), false), 0u);
    ASSERT_NO_FATAL_FAILURE(f.c->Draw(0, 5000));  // play head out of the view
    const int y = kVideoRow + 30;
    for (int cell = 0; cell < 3; ++cell) {
        const int left = 40 + 160 * cell;
        EXPECT_TRUE(Grey(f.c->At(left, y), 20)) << "left border of cell " << cell;
        EXPECT_TRUE(Grey(f.c->At(left + 159, y), 20)) << "right border of cell " << cell;
        EXPECT_TRUE(Grey(f.c->At(left + 20, y), 128, 2)) << "picture of cell " << cell;
        EXPECT_TRUE(Grey(f.c->At(left + 20, kVideoRow), 20)) << "bottom border";
        EXPECT_TRUE(Grey(f.c->At(left + 20, kVideoRow + 89), 20)) << "top border";
    }
    // The header tray's right edge is a black line; above the tracks the background shows.
    EXPECT_TRUE(Grey(f.c->At(39, 100), 0));
    EXPECT_TRUE(Grey(f.c->At(300, 195), 50, 2));
}

// A clip whose picture cannot be decoded is drawn as a clip without one: grey, with its
// borders and its name band.
TEST(TimelineDrawing, AClipWithoutAPictureIsDrawnGreyWithItsNameBand)
{
    const qb::test::TempDir dir("timeline_nopicture");
    const std::string junk = (dir.path / "B002.mov").string();
    std::ofstream(junk) << "not a movie at all";
    DrawFixture f(640, 200);
    auto s = storyboard();
    std::unique_ptr<storyboard_test::Video> v(
        storyboard_test::Video::CreateFromFileInfo(junk, storyboard_test::movie(50), true, nullptr));
    ASSERT_TRUE(v);
    ASSERT_EQ(s->SetPlayListEntryVisual(v.get(), 0, 0, true, nullptr), 0u);
    addColor(*s, 50, 0.5);
    ASSERT_EQ(f.c->SetPlayList(s.get(), false), 0u);
    ASSERT_NO_FATAL_FAILURE(f.c->Draw(0, 5000));
    const int y = kVideoRow + 30;
    EXPECT_TRUE(Grey(f.c->At(40, y), 20)) << "left border";
    EXPECT_TRUE(Grey(f.c->At(40 + 159, y), 20)) << "right border";
    EXPECT_TRUE(Grey(f.c->At(60, y), 128, 2)) << "the grey in place of the picture";
    EXPECT_TRUE(Grey(f.c->At(60, kVideoRow + 89), 20)) << "top border";
    // The name band, from a third of the cell on: the backing over the grey, the text in it.
    int backing = 0;
    for (int x = 40 + 54; x < 40 + 158; ++x) backing += Grey(f.c->At(x, kVideoRow + 70), 80, 3) ? 1 : 0;
    EXPECT_GT(backing, 10) << "no name band";
}

TEST(TimelineDrawing, VeilDarkensOnlyAStoryboardWithEntries)
{
    DrawFixture f(640, 200);
    auto s = storyboard();
    f.c->SetPlayList(s.get(), false);  // an empty storyboard sizes no document (5)
    ASSERT_EQ(f.c->SetMonitorState(2), 0u);
    ASSERT_NO_FATAL_FAILURE(f.c->Draw(0, 0));
    const RGBA emptyBackground = f.c->At(300, 195);
    addColor(*s, 50, 0.5);
    ASSERT_NO_FATAL_FAILURE(f.c->Draw(0, 0, true));
    EXPECT_TRUE(Grey(f.c->At(60, kVideoRow + 30), int(std::lround(128 * 0.65)), 2));
    EXPECT_TRUE(Grey(f.c->At(300, 195), int(std::lround(emptyBackground[0] * 0.65)), 2));
    ASSERT_EQ(f.c->SetMonitorState(3), 0u);
    ASSERT_NO_FATAL_FAILURE(f.c->Draw(0, 0));
    EXPECT_TRUE(Grey(f.c->At(60, kVideoRow + 30), 128, 2));
}

// Pixels brighter than the track band in a row: where its hint's letters are.
std::pair<int, int> TextSpan(const Probe& p, int y0, int y1)
{
    int lo = p.w, hi = -1;
    for (int y = y0; y < y1; ++y)
        for (int x = 41; x < p.w; ++x)
            if (p.At(x, y)[0] > 40) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
    return {lo, hi};
}

TEST(TimelineDrawing, EmptyRowsShowTheirHintCentredInTheView)
{
    DrawFixture f(640, 200);
    auto s = storyboard();
    f.c->SetPlayList(s.get(), false);  // an empty storyboard sizes no document (5)
    ASSERT_NO_FATAL_FAILURE(f.c->Draw(0, 0));
    const auto video = TextSpan(*f.c, kVideoRow + 30, kVideoRow + 60);
    ASSERT_LT(video.first, video.second) << "no hint in the video row";
    EXPECT_NEAR((video.first + video.second) / 2.0, 320.0, 8.0);
    for (int row = 0; row < 4; ++row) {
        const auto span = TextSpan(*f.c, kBottom + row * 18, kBottom + row * 18 + 14);
        EXPECT_LT(span.first, span.second) << "no hint in row " << row;
    }
    // With entries on the video track its hint goes; the others stay.
    addColor(*s, 50, 0.1);
    ASSERT_NO_FATAL_FAILURE(f.c->Draw(0, 0, true));
    const auto none = TextSpan(*f.c, kVideoRow + 30, kVideoRow + 60);
    EXPECT_GT(none.first, 200) << "only the cell's own picture may be bright, not a hint";
}

TEST(TimelineDrawing, BackPlateIsRenderedOnlyWhenSomethingChanged)
{
    DrawFixture f(640, 200);
    auto s = storyboard();
    addColor(*s, 50);
    ASSERT_EQ(f.c->SetPlayList(s.get(), false), 0u);
    ASSERT_NO_FATAL_FAILURE(f.c->Draw(0, 0));
    ASSERT_NO_FATAL_FAILURE(f.c->Draw(0, 10));
    EXPECT_EQ(f.c->BackPlateRenderCount(), 1u);
    const float top[3] = {0.2f, 0.2f, 0.2f}, bottom[3] = {0.1f, 0.1f, 0.1f};
    ASSERT_EQ(f.c->SetBackgroundColors(top, bottom), 0u);
    ASSERT_NO_FATAL_FAILURE(f.c->Draw(0, 10));
    EXPECT_EQ(f.c->BackPlateRenderCount(), 2u);
    // A resized view re-renders it too.
    f.view.rect.width = 500;
    ASSERT_NO_FATAL_FAILURE(f.c->Draw(0, 10));
    EXPECT_EQ(f.c->BackPlateRenderCount(), 3u);
    EXPECT_EQ(f.c->w, 500);
}

// The eight jittered passes computed here: a pixel takes the play head's colour in the passes
// whose line or handle covers its centre, the picture under it in the others.
TEST(TimelineDrawing, PlayHeadIsTheAverageOfEightJitteredPasses)
{
    DrawFixture f(640, 200);
    auto s = storyboard();
    for (int i = 0; i < 3; ++i) addColor(*s, 100, 0.5);
    ASSERT_EQ(f.c->SetPlayList(s.get(), false), 0u);
    ASSERT_NO_FATAL_FAILURE(f.c->Draw(0, 5000));  // play head far right of the view
    const std::vector<unsigned char> under = f.c->pixels;
    ASSERT_NO_FATAL_FAILURE(f.c->Draw(0, 50));  // frame 50: half-way through the first cell
    const double px = 40 + 80;
    const double jitter[8][2] = {{0.5625, 0.4375}, {0.0625, 0.9375}, {0.3125, 0.6875}, {0.6875, 0.8125},
                                 {0.8125, 0.1875}, {0.9375, 0.5625}, {0.4375, 0.0625}, {0.1875, 0.3125}};
    const int head[3] = {255, 240, 0};
    int worst = 0;
    for (int y = 0; y < f.c->h; ++y)
        for (int x = int(px) - 6; x <= int(px) + 6; ++x) {
            for (int ch = 0; ch < 3; ++ch) {
                double sum = 0;
                for (const auto& j : jitter) {
                    const double dx = 0.15 * j[0], dy = 0.15 * j[1];
                    const double cx = x + 0.5, cy = y + 0.5;
                    const bool line = cx >= px - 0.5 + dx && cx < px + 0.5 + dx;
                    const bool knob = cx >= px - 2 + dx && cx < px + 2.5 + dx && cy >= dy && cy < 5 + dy;
                    sum += (line || knob) ? head[ch] : under[(std::size_t(y) * f.c->w + x) * 4 + ch];
                }
                worst = std::max(worst, std::abs(int(std::lround(sum / 8)) - f.c->At(x, y)[ch]));
            }
        }
    EXPECT_LE(worst, 1);
}

TEST(TimelineDrawing, PlayHeadUnderTheTrayShowsOnlyTheCutHandle)
{
    DrawFixture f(640, 200);
    auto s = storyboard();
    for (int i = 0; i < 3; ++i) addColor(*s, 100, 0.5);
    ASSERT_EQ(f.c->SetPlayList(s.get(), false), 0u);
    // Frame 100 is the second cell's left edge, unscrolled x 160.
    ASSERT_NO_FATAL_FAILURE(f.c->Draw(162, 100));  // scroll = px + 2: handle cut at the tray edge
    int yellow = 0, lineYellow = 0;
    for (int x = 40; x < 48; ++x)
        for (int y = 0; y < f.c->h; ++y) {
            const RGBA p = f.c->At(x, y);
            if (p[0] > 200 && p[1] > 190 && p[2] < 60) (y < 6 ? yellow : lineYellow)++;
        }
    EXPECT_GT(yellow, 0) << "the handle's part right of the tray";
    EXPECT_EQ(lineYellow, 0) << "no line";
    ASSERT_NO_FATAL_FAILURE(f.c->Draw(163, 100));  // scroll = px + 3: nothing
    yellow = 0;
    for (int x = 38; x < 48; ++x)
        for (int y = 0; y < 6; ++y) {
            const RGBA p = f.c->At(x, y);
            if (p[0] > 200 && p[1] > 190 && p[2] < 60) ++yellow;
        }
    EXPECT_EQ(yellow, 0);
}

// Between two clips with their sound: the add button, and once a transition is there, the
// covered parts of both cells inverted.
TEST(TimelineDrawing, TransitionMarkerInvertsWhatItCovers)
{
    DrawFixture f(640, 200);
    auto s = storyboard();
    for (int i = 0; i < 3; ++i) storyboard_test::appendPair(*s, 100);
    ASSERT_EQ(f.c->SetPlayList(s.get(), false), 0u);
    ASSERT_NO_FATAL_FAILURE(f.c->Draw(0, 5000));
    const int markerY = kVideoRow + 38 + 7;  // the marker's middle row
    EXPECT_TRUE(Grey(f.c->At(200, markerY), 255)) << "the plus";
    EXPECT_TRUE(Grey(f.c->At(195, markerY - 4), 20)) << "the button";
    const std::vector<unsigned char> before = f.c->pixels;

    ASSERT_EQ(s->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 0), 0u);
    double start = 0, end = 0;
    auto* front = storyboard_test::visualAt(*s, 0, 0);
    front->LockTransition();
    ASSERT_TRUE(front->GetTransition());
    front->GetTransition()->GetFrontEntryNormalizedTransitionStart(&start);
    front->GetTransition()->GetBackEntryNormalizedTransitionEnd(&end);
    front->UnlockTransition();
    const int left = std::clamp(int(std::lround((1 - start) * 160)), 7, 153);
    const int right = std::clamp(int(std::lround(end * 160)), 7, 153);
    ASSERT_GT(left, 10);
    ASSERT_NO_FATAL_FAILURE(f.c->Draw(0, 5000, true));
    for (int x : {200 - left + 2, 200 - left / 2, 200 + right / 2, 200 + right - 2}) {
        const unsigned char* was = &before[(std::size_t(markerY) * f.c->w + x) * 4];
        const RGBA now = f.c->At(x, markerY);
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(now[ch], 255 - was[ch], 2) << "x " << x;
    }
    // Outside the marker the cells are as they were.
    const unsigned char* was = &before[(std::size_t(markerY + 20) * f.c->w + 200 - left / 2) * 4];
    EXPECT_NEAR(f.c->At(200 - left / 2, markerY + 20)[0], was[0], 2);
}

}  // namespace
