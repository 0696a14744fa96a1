#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"

#include <vector>

using namespace storyboard_test;
using Silence = QBMediaPlayerPlayListEntryAudibleSilence;
using Lengths = std::vector<unsigned>;
using Editor = QBMediaPlayerPlayListAssetEditingStoryboard;

namespace {

std::unique_ptr<EditingStoryboard> pairs(std::initializer_list<unsigned> lengths)
{
    auto s = std::make_unique<EditingStoryboard>();
    for (unsigned n : lengths) appendPair(*s, n);
    return s;
}

Lengths visualLengths(QBMediaPlayerPlayList& p, unsigned track = 0)
{
    Lengths v;
    EXPECT_EQ(p.GetVisualTrackEntriesPlayableFramesVector(track, &v), 0u);
    return v;
}

Lengths audibleLengths(QBMediaPlayerPlayList& p, unsigned track = 0)
{
    Lengths v;
    EXPECT_EQ(p.GetAudibleTrackEntriesPlayableFramesVector(track, &v), 0u);
    return v;
}

// Frames of the transition leading out of an entry: 2 × span × (1 − front start).
template <class E>
double transitionFrames(QBMediaPlayerPlayList& p, E* e)
{
    // The span between the entry's points in frames of its whole length, as the renderer lays
    // the region over it.
    unsigned rate, scale, whole = 0;
    p.GetPlayRateAndScale(&rate, &scale);
    if constexpr (std::is_same_v<E, Visual>)
        e->GetTotalNumFrames(rate, scale, &whole);
    else
        e->GetTotalNumPlayListFrames(rate, scale, &whole);
    double in = 0, out = 1;
    e->GetNormalizedPointIn(&in);
    e->GetNormalizedPointOut(&out);
    const double playable = (out - in) * whole;
    double front = 1.0;
    e->LockTransition();
    bool has = e->GetTransition() != nullptr;
    if (has) e->GetTransition()->GetFrontEntryNormalizedTransitionStart(&front);
    e->UnlockTransition();
    return has ? 2.0 * playable * (1.0 - front) : 0.0;
}

void expectPairsAttached(Storyboard& s)
{
    unsigned n = 0;
    s.GetNumVisualTrackEntries(0, &n);
    for (unsigned i = 0; i < n; ++i) {
        QBMediaPlayerPlayListEntry* attached = nullptr;
        EXPECT_EQ(s.GetAttachedPlayListEntry(visualAt(s, 0, i), &attached), 0u) << i;
        EXPECT_EQ(attached, audibleAt(s, 0, i)) << i;
    }
}

}  // namespace

TEST(StoryboardSplit, PairsAreCutAtThePlayHead)
{
    const struct {
        const char* what;
        std::initializer_list<unsigned> lengths;
        unsigned head;
        unsigned status;
        Lengths after;
    } cases[] = {
        {"in the middle", {40}, 15, 0, {15, 25}},
        {"on the first frame: in the middle of the item", {10}, 0, 0, {5, 5}},
        {"the second of three items", {20, 30, 10}, 32, 0, {20, 12, 18, 10}},
        {"one frame long", {1}, 0, 4, {1}},
        {"beyond the storyboard", {20}, 20, 2, {20}},
    };
    for (auto& c : cases) {
        auto s = pairs(c.lengths);
        s->SetFrameIndexPlayHeadLocation(c.head, false);
        EXPECT_EQ(s->SplitEntryVisualAndAttachedEntryAudible(0), c.status) << c.what;
        EXPECT_EQ(visualLengths(*s), c.after) << c.what;
        EXPECT_EQ(audibleLengths(*s), c.after) << c.what;
        expectPairsAttached(*s);
    }
}

TEST(StoryboardSplit, TheTwoPartsShowTheSameSourceFramesAsTheWhole)
{
    auto s = pairs({40});
    s->SetFrameIndexPlayHeadLocation(15, false);
    ASSERT_EQ(s->SplitEntryVisualAndAttachedEntryAudible(0), 0u);
    double out = 0, in = 0;
    visualAt(*s, 0, 0)->GetNormalizedPointOut(&out);
    visualAt(*s, 0, 1)->GetNormalizedPointIn(&in);
    // The first part's last frame is 14, the second part's first 15.
    EXPECT_DOUBLE_EQ(out, 14.0 / 39);
    EXPECT_DOUBLE_EQ(in, 15.0 / 39);
    // The new first part is a new entry; the original keeps its identity.
    EXPECT_NE(visualAt(*s, 0, 0)->GetGUID().Get(), visualAt(*s, 0, 1)->GetGUID().Get());
}

TEST(StoryboardSplit, AnIncomingTransitionShrinksToFitTheFirstPartOrGoes)
{
    // A 10-frame transition between the first two items; the cut one frame into the second
    // leaves a first part of 6 frames (its 5 transition frames and one more): the transition
    // keeps 4 frames and the first item gives back the frame it no longer overlaps.
    auto s = pairs({40, 40, 40});
    ASSERT_EQ(s->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 0), 0u);
    ASSERT_EQ(s->SetStoryboardStyleTransitionDurationOnEntryVisualAndAttachedEntry(0, 0, 10, false), 0u);
    ASSERT_EQ(visualLengths(*s), (Lengths{35, 35, 40}));
    s->SetFrameIndexPlayHeadLocation(36, false);
    ASSERT_EQ(s->SplitEntryVisualAndAttachedEntryAudible(0), 0u);
    EXPECT_EQ(visualLengths(*s), (Lengths{38, 4, 34, 40}));
    EXPECT_EQ(audibleLengths(*s), (Lengths{38, 4, 34, 40}));
    EXPECT_NEAR(transitionFrames(*s, visualAt(*s, 0, 0)), 4.0, 1e-6);
    EXPECT_NEAR(transitionFrames(*s, audibleAt(*s, 0, 0)), 4.0, 1e-6);
    expectPairsAttached(*s);

    // A 2-frame transition and a first part of 2 frames: no room, the transition goes.
    auto t = pairs({40, 40});
    ASSERT_EQ(t->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 0), 0u);
    ASSERT_EQ(t->SetStoryboardStyleTransitionDurationOnEntryVisualAndAttachedEntry(0, 0, 2, false), 0u);
    t->SetFrameIndexPlayHeadLocation(40, false);
    ASSERT_EQ(t->SplitEntryVisualAndAttachedEntryAudible(0), 0u);
    EXPECT_EQ(visualLengths(*t), (Lengths{40, 2, 38}));
    EXPECT_FALSE(visualAt(*t, 0, 0)->HasTransition());
    EXPECT_FALSE(audibleAt(*t, 0, 0)->HasTransition());
}

TEST(StoryboardSplit, AnOutgoingTransitionShrinksToFitTheSecondPart)
{
    // A 10-frame transition between the second and third items; a cut 6 frames before the
    // second item's source end leaves it a 4-frame transition.
    auto s = pairs({40, 40, 40});
    ASSERT_EQ(s->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 1), 0u);
    ASSERT_EQ(s->SetStoryboardStyleTransitionDurationOnEntryVisualAndAttachedEntry(0, 1, 10, false), 0u);
    ASSERT_EQ(visualLengths(*s), (Lengths{40, 35, 35}));
    s->SetFrameIndexPlayHeadLocation(74, false);
    ASSERT_EQ(s->SplitEntryVisualAndAttachedEntryAudible(0), 0u);
    EXPECT_EQ(visualLengths(*s), (Lengths{40, 34, 4, 38}));
    EXPECT_EQ(audibleLengths(*s), (Lengths{40, 34, 4, 38}));
    EXPECT_NEAR(transitionFrames(*s, visualAt(*s, 0, 2)), 4.0, 1e-6);
    EXPECT_FALSE(visualAt(*s, 0, 1)->HasTransition());  // the new first part leaves by a cut
    expectPairsAttached(*s);
}

TEST(StoryboardSplit, FadesStayAtTheOuterEnds)
{
    auto s = std::make_unique<EditingStoryboard>();
    auto v = video(50);
    auto a = clip(50);
    v->SetFadeDuration(0.4, 1.0);
    a->SetFadeDuration(0.4, 1.0);
    ASSERT_EQ(s->SetPlayListEntryVisualAndAudible(v.get(), a.get(), 0, 0, 0, nullptr, nullptr), 0u);
    s->SetFrameIndexPlayHeadLocation(5, false);  // 0.2 s in
    ASSERT_EQ(s->SplitEntryVisualAndAttachedEntryAudible(0), 0u);
    double fadeIn = -1, fadeOut = -1;
    visualAt(*s, 0, 0)->GetFadeDuration(&fadeIn, &fadeOut);
    EXPECT_DOUBLE_EQ(fadeIn, 0.2);  // no longer than its part
    EXPECT_DOUBLE_EQ(fadeOut, 0.0);
    audibleAt(*s, 0, 1)->GetFadeDuration(&fadeIn, &fadeOut);
    EXPECT_DOUBLE_EQ(fadeIn, 0.0);
    EXPECT_DOUBLE_EQ(fadeOut, 1.0);
}

TEST(StoryboardSplit, LooseSoundIsCutAndAttachedSoundIsNot)
{
    auto s = pairs({40});
    std::unique_ptr<Silence> quiet(Silence::CreateUsingNumberOfVideoFrames(1, 25, 40, 48000));
    ASSERT_EQ(s->SetPlayListEntryAudible(quiet.get(), 1, 0, true, nullptr), 0u);
    s->SetFrameIndexPlayHeadLocation(10, false);
    EXPECT_EQ(s->SplitEntryAudible(0), 4u);  // the clip's own sound
    ASSERT_EQ(s->SplitEntryAudible(1), 0u);
    EXPECT_EQ(audibleLengths(*s, 1), (Lengths{10, 30}));
    EXPECT_EQ(audibleLengths(*s, 0), (Lengths{40}));

    // Sound that leads out through a transition stays whole.
    QBMediaPlayerPlayListEntryTransitionAudibleJLSplit jl;
    audibleAt(*s, 1, 1)->SetTransition(&jl);
    s->SetFrameIndexPlayHeadLocation(20, false);
    EXPECT_EQ(s->SplitEntryAudible(1), 4u);
}

TEST(StoryboardSplit, RefusedWhileAnItemIsOutAndNothingChanges)
{
    auto s = pairs({40, 40});
    Editor* editor = nullptr;
    ASSERT_EQ(s->ExtractAssetEditingPlayList(visualAt(*s, 0, 0), 10, &editor), 0u);
    std::unique_ptr<Editor> owned(editor);
    s->SetFrameIndexPlayHeadLocation(50, false);
    EXPECT_EQ(s->SplitEntryVisualAndAttachedEntryAudible(0), 4u);
    EXPECT_EQ(visualLengths(*s), (Lengths{40, 40}));
    double in = -1;
    visualAt(*s, 0, 1)->GetNormalizedPointIn(&in);
    EXPECT_EQ(in, 0.0);
    s->ReleaseAssetEditingPlayList(editor);
    EXPECT_EQ(s->SplitEntryVisualAndAttachedEntryAudible(0), 0u);
    EXPECT_EQ(visualLengths(*s), (Lengths{40, 10, 30}));
}
