#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/playlist/QBMediaPlayerStoryboardStyleTransitions.h"

#include <gtest/gtest.h>

#include <memory>

using Cuts = QBMediaPlayerStoryboardStyleTransitions;
using Solid = QBMediaPlayerPlayListEntryVisualSolidColor;
using Silence = QBMediaPlayerPlayListEntryAudibleSilence;

namespace {

// Clips of `frames` frames at 29.97 with attached sound of the same length, end to end.
struct Track {
    std::vector<std::unique_ptr<Solid>> video;
    std::vector<std::unique_ptr<Silence>> audio;
    explicit Track(std::initializer_list<unsigned> lengths)
    {
        for (unsigned n : lengths) {
            video.emplace_back(Solid::Create(0, 0, 0, 1, n, 1001, 30000));
            audio.emplace_back(Silence::CreateUsingNumberOfVideoFrames(1001, 30000, n, 48000));
        }
    }
    // The cut after clip i.
    QBMediaPlayerStoryboardStyleCut cut(std::size_t i)
    {
        QBMediaPlayerStoryboardStyleCut c;
        c.playRate = 1001;
        c.playScale = 30000;
        if (i > 0) {
            c.previous = video[i - 1].get();
            c.previousAudible = audio[i - 1].get();
        }
        c.front = video[i].get();
        c.frontAudible = audio[i].get();
        if (i + 1 < video.size()) {
            c.back = video[i + 1].get();
            c.backAudible = audio[i + 1].get();
        }
        return c;
    }
};

double in(QBMediaPlayerPlayListEntry* e)
{
    double p;
    e->GetNormalizedPointIn(&p);
    return p;
}
double out(QBMediaPlayerPlayListEntry* e)
{
    double p;
    e->GetNormalizedPointOut(&p);
    return p;
}
template <class E>
double frontStart(E* e)
{
    double v = -1;
    e->LockTransition();
    if (e->GetTransition()) e->GetTransition()->GetFrontEntryNormalizedTransitionStart(&v);
    e->UnlockTransition();
    return v;
}
template <class E>
double backEnd(E* e)
{
    double v = -1;
    e->LockTransition();
    if (e->GetTransition()) e->GetTransition()->GetBackEntryNormalizedTransitionEnd(&v);
    e->UnlockTransition();
    return v;
}

}  // namespace

TEST(StoryboardTransitions, DefaultIsHalfASecondEachSideOfTheCut)
{
    Track t({300, 300});
    auto cut = t.cut(0);
    EXPECT_TRUE(Cuts::SpaceAvailable(cut));
    ASSERT_EQ(Cuts::AddDefault(cut), 0u);
    // One second at 29.97 in whole frames is 30 frames, 0.1 of a 300-frame clip; half on each side.
    const double L = 30.0 / 300;
    EXPECT_NEAR(out(t.video[0].get()), 1 - L / 2, 1e-12);
    EXPECT_NEAR(in(t.video[1].get()), L / 2, 1e-12);
    EXPECT_NEAR((1 - out(t.video[0].get())) * 300, 15, 1e-9);
    double userOut;
    t.video[0]->GetNormalizedPointOutNonStoryboardStyleTransitionAbstracted(&userOut);
    EXPECT_EQ(userOut, 1.0);  // the user's trim stays
    // The region covers the last L/2 of the front's new span and the first L/2 of the back's.
    const double fs = frontStart(t.video[0].get()), be = backEnd(t.video[0].get());
    EXPECT_NEAR((1 - fs) * out(t.video[0].get()), L / 2, 1e-12);
    EXPECT_NEAR(be * (1 - in(t.video[1].get())), L / 2, 1e-12);
    // The sound pair gets the same values.
    EXPECT_EQ(out(t.audio[0].get()), out(t.video[0].get()));
    EXPECT_EQ(in(t.audio[1].get()), in(t.video[1].get()));
    EXPECT_EQ(frontStart(t.audio[0].get()), fs);
    EXPECT_EQ(backEnd(t.audio[0].get()), be);

    EXPECT_EQ(Cuts::AddDefault(cut), 4u);
    EXPECT_TRUE(Cuts::SpaceAvailable(cut));
    EXPECT_EQ(Cuts::AddDefault(t.cut(1)), 5u);  // the last clip has no next pair

    unsigned frames = 0;
    ASSERT_EQ(Cuts::SpaceAvailableFrames(cut, &frames), 0u);
    EXPECT_EQ(frames, 600u);
    EXPECT_EQ(Cuts::SpaceAvailableFrames(t.cut(1), &frames), 5u);

    // Removing gives both clips back their cut.
    ASSERT_EQ(Cuts::Remove(cut), 0u);
    EXPECT_NEAR(out(t.video[0].get()), 1.0, 1e-12);
    EXPECT_NEAR(in(t.video[1].get()), 0.0, 1e-12);
    EXPECT_NEAR(out(t.audio[0].get()), 1.0, 1e-12);
    EXPECT_FALSE(t.video[0]->HasTransition());
    EXPECT_FALSE(t.audio[0]->HasTransition());
    EXPECT_EQ(Cuts::Remove(cut), 0u);
}

TEST(StoryboardTransitions, NoRoomAndRefusalsChangeNothing)
{
    Track tiny({1, 300});
    EXPECT_EQ(Cuts::AddDefault(tiny.cut(0)), 5u);
    EXPECT_FALSE(Cuts::SpaceAvailable(tiny.cut(0)));
    EXPECT_FALSE(tiny.video[0]->HasTransition());

    // The back sound cannot take the new in point: nothing at all changes.
    Track t({300, 300});
    ASSERT_EQ(t.audio[1]->SetNormalizedPointOut(0.01), 0u);
    EXPECT_EQ(Cuts::AddDefault(t.cut(0)), 5u);
    EXPECT_FALSE(t.video[0]->HasTransition());
    EXPECT_FALSE(t.audio[0]->HasTransition());
    EXPECT_EQ(out(t.video[0].get()), 1.0);
    EXPECT_EQ(in(t.video[1].get()), 0.0);

    Track plain({300, 300});
    EXPECT_EQ(Cuts::SetDuration(plain.cut(0), 31, true), 5u);  // nothing to resize
}

TEST(StoryboardTransitions, DurationsInFrames)
{
    Track t({300, 300});
    auto cut = t.cut(0);
    ASSERT_EQ(Cuts::AddDefault(cut), 0u);
    struct Case {
        unsigned frames;
        bool clamp;
        unsigned status;
        unsigned front, back;  // frames of the region in each clip
    } cases[] = {
        {31, false, 0, 15, 16}, {2, false, 0, 1, 1}, {0, true, 2, 0, 0}, {1, false, 2, 0, 0},
        {1, true, 0, 1, 1},     {900, false, 2, 0, 0}, {900, true, 0, 150, 150},
    };
    for (const auto& c : cases) {
        const double beforeOut = out(t.video[0].get());
        EXPECT_EQ(Cuts::SetDuration(cut, c.frames, c.clamp), c.status) << c.frames;
        if (c.status) {
            EXPECT_EQ(out(t.video[0].get()), beforeOut) << c.frames;
            continue;
        }
        EXPECT_NEAR((1 - out(t.video[0].get())) * 300, c.front, 1e-9) << c.frames;
        EXPECT_NEAR(in(t.video[1].get()) * 300, c.back, 1e-9) << c.frames;
        const double spanV = out(t.video[0].get()) * 300;
        // The region covers as many front frames as the back clip hides.
        EXPECT_NEAR(frontStart(t.video[0].get()), 1 - c.back / spanV, 1e-12);
        EXPECT_EQ(out(t.audio[0].get()), out(t.video[0].get()));
        EXPECT_EQ(in(t.audio[1].get()), in(t.video[1].get()));
    }
}

TEST(StoryboardTransitions, NeighbouringTransitionKeepsItsPlace)
{
    Track t({300, 300, 300});
    ASSERT_EQ(Cuts::AddDefault(t.cut(0)), 0u);
    // Where the first transition ends inside the middle clip, in source terms.
    auto* mid = t.video[1].get();
    const double endBefore = in(mid) + backEnd(t.video[0].get()) * (out(mid) - in(mid));
    ASSERT_EQ(Cuts::AddDefault(t.cut(1)), 0u);
    const double endAfter = in(mid) + backEnd(t.video[0].get()) * (out(mid) - in(mid));
    EXPECT_NEAR(endAfter, endBefore, 1e-12);
    EXPECT_EQ(backEnd(t.audio[0].get()), backEnd(t.video[0].get()));
    // And the room now stops at the neighbour's region.
    unsigned frames = 0;
    ASSERT_EQ(Cuts::SpaceAvailableFrames(t.cut(1), &frames), 0u);
    EXPECT_LT(frames, 600u);
    ASSERT_EQ(Cuts::Remove(t.cut(1)), 0u);
    const double endRestored = in(mid) + backEnd(t.video[0].get()) * (out(mid) - in(mid));
    EXPECT_NEAR(endRestored, endBefore, 1e-12);
}
