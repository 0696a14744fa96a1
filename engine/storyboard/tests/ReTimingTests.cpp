// Re-timed copies of a real storyboard, as export and template thumbnails make them.

#include "engine/storyboard/testing/StoryboardFixtures.h"

#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"

#include <cmath>

using namespace storyboard_test;
using Title = QBMediaPlayerPlayListEntryVisualTitle;

TEST(StoryboardReTiming, PairsStayPairedAndTitlesStayOverTheirClips)
{
    Storyboard s;
    ASSERT_EQ(QBMediaPlayerPlayList::Init(&s, 1920, 1080, 1, 25, 48000, 1.0), 0u);
    appendPair(s, 100, "/clips/A001.mov");
    appendPair(s, 137, "/clips/A002.mov");
    appendPair(s, 61, "/clips/A003.mov");
    QBMediaPlayerStringAttribute style("DejaVuSans.ttf", QBMediaPlayerStringColor(1, 1, 1, 1), 60);
    std::unique_ptr<Title> t(Title::Create("Over the second clip", &style));
    t->SetFrameRateAndScale(1, 25);
    t->SetOriginalNumFrames(50);
    ASSERT_EQ(s.SetPlayListEntryVisualAtPlayListFrameIndex(t.get(), 1, 150, true, true, true, true, nullptr), 0u);

    for (auto grid : {std::pair{1001u, 30000u}, std::pair{1u, 50u}, std::pair{1001u, 24000u}}) {
        Storyboard copy;
        ASSERT_EQ(QBMediaPlayerPlayList::Init(&copy, &s, 1280, 720, grid.first, grid.second, 48000, 1.0), 0u);
        std::vector<unsigned> pictures, sounds;
        ASSERT_EQ(copy.GetVisualTrackEntriesPlayableFramesVector(0, &pictures), 0u);
        ASSERT_EQ(copy.GetAudibleTrackEntriesPlayableFramesVector(0, &sounds), 0u);
        EXPECT_EQ(pictures.size(), 3u);
        // Compared entry by entry, so a one-frame disagreement inside a track shows even when both
        // tracks add up to the same length.
        EXPECT_EQ(pictures, sounds) << grid.second;
        for (unsigned i = 0; i < 3; ++i) {
            QBMediaPlayerPlayListEntry* partner = nullptr;
            EXPECT_EQ(copy.GetAttachedPlayListEntry(visualAt(copy, 0, i), &partner), 0u);
            EXPECT_EQ(partner, audibleAt(copy, 0, i));
        }
        // The title starts 50 frames of 25 (2 s) into the second clip, to a frame.
        const double fps = double(grid.second) / grid.first;
        unsigned n = 0, titleStart = 0, clipStart = 0, frames = 0;
        ASSERT_EQ(copy.GetNumVisualTrackEntries(1, &n), 0u);
        // The title is the last entry on track 1, so n - 1 reaches it whatever stands before it.
        ASSERT_EQ(copy.GetEntryStartAndDurationVisual(1, n - 1, &titleStart, &frames, true), 0u);
        ASSERT_EQ(copy.GetEntryStartAndDurationVisual(0, 1, &clipStart, &frames, true), 0u);
        // The cast comes before the subtraction, so a title placed too early gives a negative
        // number and not a wrapped unsigned one. One frame of slack covers the rounding.
        EXPECT_NEAR((double(titleStart) - clipStart) / fps, 2.0, 1.0 / fps) << grid.second;
    }
}
