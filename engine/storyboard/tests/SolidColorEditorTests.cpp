/*
 * Exercises the editor that a storyboard hands out for a solid colour item, checking that what is
 * set on the editor arrives in the storyboard's own entries. Each test builds a clip followed by a
 * red item with matching silence, extracts the editor, changes colour or duration through it, and
 * reads the storyboard back. Accepted durations must keep picture, sound and transition in step,
 * and refused values must leave them alone. The editor is released to the storyboard at the end,
 * before its unique_ptr deletes it.
 */
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"

#include <utility>
#include <vector>

using namespace storyboard_test;
using Solid = QBMediaPlayerPlayListEntryVisualSolidColor;
using Silence = QBMediaPlayerPlayListEntryAudibleSilence;
using SolidEditor = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor;
using Editor = QBMediaPlayerPlayListAssetEditingStoryboard;

namespace {

// A clip of 40 frames, then a red item of `frames` frames with its silence.
std::unique_ptr<Storyboard> clipThenRed(unsigned frames)
{
    std::unique_ptr<Storyboard> s(Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
    appendPair(*s, 40);
    std::unique_ptr<Solid> red(Solid::Create(1, 0, 0, 1, frames, 1, 25));
    std::unique_ptr<Silence> quiet(Silence::CreateUsingNumberOfVideoFrames(1, 25, frames, 48000));
    EXPECT_EQ(s->SetPlayListEntryVisualAndAudible(red.get(), quiet.get(), 0, 1, 0, nullptr, nullptr), 0u);
    return s;
}

// Length in frames of the transition from the clip into the red item, or 0 without one because
// front stays 1.0. The transition sits on the clip, the entry in front, and only half of it falls
// within the clip's playable frames, hence the factor 2: 35 playable frames with a front start of
// 6/7 give 2 × 35 × 1/7 = 10.
double incomingFrames(Storyboard& s)
{
    unsigned playable = 0;
    visualAt(s, 0, 0)->GetNumPlayableFrames(1, 25, &playable);
    double front = 1.0;
    Visual* v = visualAt(s, 0, 0);
    // The transition is touched only between lock and unlock; front is filled in before the lock
    // is given up.
    v->LockTransition();
    if (v->GetTransition()) v->GetTransition()->GetFrontEntryNormalizedTransitionStart(&front);
    v->UnlockTransition();
    return 2.0 * playable * (1.0 - front);
}

}  // namespace

TEST(SolidColorEditor, ColourReachesTheStoryboardOnceAndBadColoursChangeNothing)
{
    auto s = clipThenRed(50);
    Editor* e = nullptr;
    ASSERT_EQ(s->ExtractAssetEditingPlayList(13, 0, &e), 0u);
    std::unique_ptr<SolidEditor> editor(dynamic_cast<SolidEditor*>(e));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->GetType(), 13u);
    // Cleared after extraction, so the flag found raised below comes from SetColor.
    s->ClearPlayListPropertiesHaveChanged();
    ASSERT_EQ(editor->SetColor(0, 0, 1, 1), 0u);
    double r = -1, g = -1, b = -1, a = -1;
    static_cast<Solid*>(visualAt(*s, 0, 1))->GetColor(&r, &g, &b, &a);
    EXPECT_EQ(b, 1.0);
    EXPECT_EQ(r, 0.0);
    EXPECT_TRUE(s->PlayListPropertiesHaveChanged());
    // 1.5 is out of range for a colour component. The item is blue by now, with r at 0, so a
    // refused call that still wrote its red would show in r.
    EXPECT_EQ(editor->SetColor(1.5, 0, 0, 1), 2u);
    static_cast<Solid*>(visualAt(*s, 0, 1))->GetColor(&r, &g, &b, &a);
    EXPECT_EQ(r, 0.0);
    ASSERT_EQ(s->ReleaseAssetEditingPlayList(editor.get()), 0u);
}

TEST(SolidColorEditor, DurationOnTheStoryboardTrackKeepsItsTransitionAndPair)
{
    for (bool transition : {false, true}) {
        auto s = clipThenRed(50);
        if (transition) {
            ASSERT_EQ(s->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 0), 0u);
            ASSERT_EQ(s->SetStoryboardStyleTransitionDurationOnEntryVisualAndAttachedEntry(0, 0, 10, false), 0u);
        }
        Editor* e = nullptr;
        ASSERT_EQ(s->ExtractAssetEditingPlayList(13, 0, &e), 0u);
        std::unique_ptr<SolidEditor> editor(dynamic_cast<SolidEditor*>(e));
        ASSERT_TRUE(editor);
        unsigned maximum = 0;
        ASSERT_EQ(editor->GetMaximumNumFrames(&maximum), 0u);
        EXPECT_EQ(maximum, 90000u);  // an hour at 25 frames per second
        ASSERT_EQ(editor->SetTotalNumFrames(30), 0u) << transition;
        unsigned frames = 0;
        editor->GetTotalNumFrames(&frames);
        // The total is the item's whole length and reads 30 in both rounds; a transition takes
        // only from the playable frames compared below.
        EXPECT_EQ(frames, 30u);
        std::vector<unsigned> visual, audible;
        s->GetVisualTrackEntriesPlayableFramesVector(0, &visual);
        s->GetAudibleTrackEntriesPlayableFramesVector(0, &audible);
        EXPECT_EQ(visual, audible) << transition;
        if (transition) {
            // Shortening the red item from 50 to 30 frames must not scale the transition with it.
            EXPECT_NEAR(incomingFrames(*s), 10.0, 1e-6);
        }
        EXPECT_EQ(editor->SetTotalNumFrames(0), 2u);
        ASSERT_EQ(s->ReleaseAssetEditingPlayList(editor.get()), 0u);
    }
}

// An item that shows only the start of its length, behind a transition: a short duration puts
// the new point in past its point out. The refusal must leave length, points and transition as
// they were, on both entries, and the storyboard laid out for them.
TEST(SolidColorEditor, RefusedDurationLeavesTheItemAsItWas)
{
    auto s = clipThenRed(50);
    // Trims picture and sound alike to about the first 15 of 50 frames. This goes straight to the
    // entries, so the storyboard is parsed again before the transition is added.
    ASSERT_EQ(visualAt(*s, 0, 1)->SetNormalizedPointOut(0.3), 0u);
    ASSERT_EQ(audibleAt(*s, 0, 1)->SetNormalizedPointOut(0.3), 0u);
    ASSERT_EQ(s->ParsePlayList(Storyboard::TrackBoth, -1, true), 0u);
    ASSERT_EQ(s->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 0), 0u);
    // Ten frames of transition take 5 from the red item's start. Those 5 are about 0.1 of 50
    // frames but 5/11, some 0.45, of 12, which lies beyond the point out at 0.3.
    ASSERT_EQ(s->SetStoryboardStyleTransitionDurationOnEntryVisualAndAttachedEntry(0, 0, 10, false), 0u);
    Editor* e = nullptr;
    ASSERT_EQ(s->ExtractAssetEditingPlayList(13, 0, &e), 0u);
    std::unique_ptr<SolidEditor> editor(dynamic_cast<SolidEditor*>(e));
    ASSERT_TRUE(editor);

    auto points = [&](QBMediaPlayerPlayListEntry* x) {
        double in = -1, out = -1;
        x->GetNormalizedPointIn(&in);
        x->GetNormalizedPointOut(&out);
        return std::pair{in, out};
    };
    // Compared exactly later on: a refusal must leave these very values, not ones recomputed close
    // by.
    const auto visualPoints = points(visualAt(*s, 0, 1)), audiblePoints = points(audibleAt(*s, 0, 1));
    const double incoming = incomingFrames(*s);
    std::vector<unsigned> visualBefore, audibleBefore;
    s->GetVisualTrackEntriesPlayableFramesVector(0, &visualBefore);
    s->GetAudibleTrackEntriesPlayableFramesVector(0, &audibleBefore);

    // The shortest durations are refused as too short for the transition (2, nothing tried);
    // the first one long enough is refused by the entries.
    unsigned status = QBMediaPlayerStatus::BadArgument, frames = 0;
    while (status == QBMediaPlayerStatus::BadArgument && frames < 50) status = editor->SetTotalNumFrames(++frames);
    // Refused, unlike BadArgument, means the change got as far as the entries, so the checks below
    // cover an attempt that was really made. If BadArgument came back for every length, the loop
    // would end at 50 and this line would fail.
    EXPECT_EQ(status, QBMediaPlayerStatus::Refused) << frames;

    unsigned total = 0;
    editor->GetTotalNumFrames(&total);
    EXPECT_EQ(total, 50u);
    EXPECT_EQ(points(visualAt(*s, 0, 1)), visualPoints);
    EXPECT_EQ(points(audibleAt(*s, 0, 1)), audiblePoints);
    EXPECT_NEAR(incomingFrames(*s), incoming, 1e-9);
    std::vector<unsigned> visual, audible;
    s->GetVisualTrackEntriesPlayableFramesVector(0, &visual);
    s->GetAudibleTrackEntriesPlayableFramesVector(0, &audible);
    EXPECT_EQ(visual, visualBefore);
    EXPECT_EQ(audible, audibleBefore);
    ASSERT_EQ(s->ReleaseAssetEditingPlayList(editor.get()), 0u);
}
