// Placing, replacing and retrimming entries, duration resets, defragmentation, attached pairs,
// titles that follow their storyboard entry and transitions between pairs.

#include "engine/playlist/tests/PlayListTestHelpers.h"

#include "engine/foundation/QBMediaPlayerStatus.h"

#include <gtest/gtest.h>

#include <functional>

using namespace playlisttest;
namespace status = QBMediaPlayerStatus;

namespace {

// A track of [placeholder 30, V 60 (source 100, in at frame 40), W 20].
std::unique_ptr<TestPlayList> retrimTrack()
{
    auto p = playlist();
    auto v = video(100, "/v/v.mov"), w = video(20, "/v/w.mov");
    v->SetNormalizedPointIn(0.4);
    place(*p, v.get(), 30);
    place(*p, w.get(), 90);
    EXPECT_EQ(lengths(*p), (std::vector<unsigned>{30, 60, 20}));
    return p;
}

std::unique_ptr<Solid> placeholder(unsigned frames)
{
    std::unique_ptr<Solid> s(Solid::Create(0, 0, 0, 0, frames, 1, 25));
    s->systemOwnedPlaceholder = true;
    return s;
}

}  // namespace

TEST(PlayList, PlacingAtFramesOverATableOfPositions)
{
    // Each case: the track as built (entry lengths placed end to end; 0 stands for a
    // placeholder made by placing past the end), then one entry of L frames placed at F.
    struct Case {
        std::vector<unsigned> track;
        unsigned F, L;
        bool split;
        std::vector<unsigned> expected;
    } cases[] = {
        {{30, 30}, 10, 50, true, {10, 50}},            // B would keep 0 frames: destroyed
        {{30, 30}, 20, 50, true, {20, 50}},            // runs past the end
        {{30, 30}, 30, 30, true, {30, 30}},            // replaces B exactly
        {{30}, 0, 10, true, {10, 20}},                 // the entry drops its first 10 frames
        {{60}, 20, 10, false, {20, 10}},               // no split: the rest of the entry goes
        {{60}, 20, 10, true, {20, 10, 30}},            // split keeps the track length
        {{60}, 100, 20, true, {60, 40, 20}},           // a gap filled by a placeholder
        {{30, 30, 30}, 20, 50, true, {20, 50, 20}},    // covers B, trims the head of C
        {{}, 25, 10, true, {25, 10}},                  // a new track
    };
    for (const auto& c : cases) {
        auto p = playlist();
        unsigned at = 0;
        for (unsigned n : c.track) {
            auto v = video(n);
            place(*p, v.get(), at);
            at += n;
        }
        auto v = video(c.L);
        auto* stored = place(*p, v.get(), c.F, 0, c.split);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(lengths(*p), c.expected) << "F " << c.F << " L " << c.L;
        // Indices run 0, 1, 2 … and the new entry starts at F.
        unsigned track, index, start, frames;
        ASSERT_EQ(p->GetTrackAndEntryIndicesFromInternalEntryAddress(stored, &track, &index, true), status::Success);
        EXPECT_EQ(p->GetEntryStartAndDurationVisual(0, index, &start, &frames, true), status::Success);
        EXPECT_EQ(start, c.F);
        EXPECT_EQ(frames, c.L);
    }
}

TEST(PlayList, SplittingAPlaceholderAndPlacingInsideIt)
{
    auto p = playlist();
    auto v = video(10);
    place(*p, v.get(), 60);  // a 60-frame placeholder, then the entry
    auto w = video(10, "/v/w.mov");
    place(*p, w.get(), 20, 0, false);  // placeholders always split
    EXPECT_EQ(lengths(*p), (std::vector<unsigned>{20, 10, 30, 10}));
    Frame f(*p, 25);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f.at<VideoNode>(0)->fileName, "/v/w.mov");
    EXPECT_EQ(f.at<VideoNode>(0)->sourceFrameIndex, 5u);
    Frame g(*p, 65);
    EXPECT_EQ(g.at<VideoNode>(0)->fileName, "/v/a.mov");
}

TEST(PlayList, EditsWithoutParseNeverExposeDestroyedEntries)
{
    auto p = playlist();
    auto a = video(30), b = video(30, "/v/b.mov");
    place(*p, a.get(), 0);
    place(*p, b.get(), 30);
    ASSERT_EQ(p->RemovePlayListEntryVisual(0, 0, false), status::Success);
    EXPECT_TRUE(p->ParseRequired());
    // The edited track has no record until parsed: the frame shows background only.
    Frame f(*p, 40);
    EXPECT_EQ(f.status, status::Success);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NE(f.at<SolidNode>(0), nullptr);
    auto c = video(10);
    EXPECT_EQ(p->SetPlayListEntryVisualAtPlayListFrameIndex(c.get(), 0, 5, true, true, true, true, nullptr), status::NeedsParsing);
    unsigned total;
    EXPECT_EQ(p->GetTotalNumPlayableFrames(&total), status::Success);  // parses first
    EXPECT_EQ(total, 30u);
    Frame g(*p, 10);
    EXPECT_EQ(g.at<VideoNode>(0)->fileName, "/v/b.mov");
    EXPECT_EQ(p->RemovePlayListEntryVisual(0, 7, true), status::Success);
    EXPECT_EQ(p->RemovePlayListEntryVisual(3, 0, true), status::BadArgument);
}

TEST(PlayList, ReplacingWithBackgroundKeepsLaterStartFrames)
{
    auto p = playlist();
    auto a = video(100), b = video(20, "/v/b.mov");
    a->SetFrameIndexPointIn(10);
    a->SetFrameIndexPointOut(49);
    place(*p, a.get(), 0);
    place(*p, b.get(), 40);
    const auto before = lengths(*p);
    ASSERT_EQ(p->RemovePlayListEntryVisualAndReplaceWithBackground(0, 0, true), status::Success);
    EXPECT_EQ(lengths(*p), before);
    bool ph;
    p->GetVisualEntryIsSystemOwnedPlaceholder(0, 0, &ph);
    EXPECT_TRUE(ph);
    EXPECT_EQ(p->RemovePlayListEntryVisualAndReplaceWithBackground(0, 5, true), status::Failed);
    EXPECT_EQ(lengths(*p), before);
}

TEST(PlayList, PlacingAtIndexAndFindingEntries)
{
    auto p = playlist();
    auto a = video(10), b = video(20), c = video(30);
    QBMediaPlayerPlayListEntryVisual* sa = nullptr;
    EXPECT_EQ(p->SetPlayListEntryVisual(a.get(), 0, 1, true, &sa), status::BadArgument);  // new track: index 0 only
    EXPECT_EQ(p->SetPlayListEntryVisual(c.get(), 0, 0, true, nullptr), status::Success);
    EXPECT_EQ(p->SetPlayListEntryVisual(a.get(), 0, 0, true, &sa), status::Success);
    EXPECT_EQ(p->SetPlayListEntryVisual(b.get(), 0, 1, true, nullptr), status::Success);
    EXPECT_EQ(lengths(*p), (std::vector<unsigned>{10, 20, 30}));
    const struct {
        unsigned frame, index;
    } lookups[] = {{0, 0}, {9, 0}, {10, 1}, {29, 1}, {30, 2}, {59, 2}};
    for (auto& l : lookups) {
        unsigned index;
        EXPECT_EQ(p->GetEntryIndexVisual(0, l.frame, &index, true), status::Success);
        EXPECT_EQ(index, l.index) << l.frame;
    }
    unsigned index;
    EXPECT_EQ(p->GetEntryIndexVisual(0, 60, &index, true), status::BadArgument);
    EXPECT_TRUE(p->EntryExistsInTrack(QBMediaPlayerPlayList::TrackVisual, -1, sa, true));
    EXPECT_FALSE(p->EntryExistsInTrack(QBMediaPlayerPlayList::TrackVisual, 0, a.get(), true));
    EXPECT_FALSE(p->EntryExistsInTrack(QBMediaPlayerPlayList::TrackAudible, -1, sa, true));
}

TEST(PlayListAttachments, AttachDetachAndRemovalTogether)
{
    auto p = playlist();
    auto v = video(20), w = video(20);
    auto c = clip(20);
    auto* sv0 = place(*p, v.get(), 0, 0);
    auto* sv1 = place(*p, w.get(), 0, 1);  // same entry index on a higher track
    auto* sa = placeAudio(*p, c.get(), 0);
    EXPECT_EQ(p->AttachPlayListEntryVisualAndAudible(sv1, sa), status::Success);
    EXPECT_EQ(p->AttachPlayListEntryVisualAndAudible(sv1, sa), status::Failed);
    EXPECT_EQ(p->AttachPlayListEntryVisualAndAudible(sv0, sa), status::Failed);
    EXPECT_EQ(p->RemovePlayListEntryVisualAndAttachedAudible(0, 0), status::Failed);  // nothing attached to it
    EXPECT_EQ(p->RemovePlayListEntryVisualAndAttachedAudible(1, 0), status::Success);
    unsigned n;
    p->GetNumAudibleTrackEntries(0, &n);
    EXPECT_EQ(n, 0u);

    // Removing one side detaches the other.
    auto* sa2 = placeAudio(*p, c.get(), 0);
    ASSERT_EQ(p->AttachPlayListEntryVisualAndAudible(sv0, sa2), status::Success);
    ASSERT_EQ(p->RemovePlayListEntryVisual(0, 0, true), status::Success);
    QBMediaPlayerPlayListEntry* attached = sv0;
    EXPECT_EQ(p->GetAttachedPlayListEntry(sa2, &attached), status::Failed);
    EXPECT_EQ(attached, nullptr);

    // A pair of unequal lengths is refused.
    auto longer = clip(21);
    EXPECT_EQ(p->SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(v.get(), longer.get(), 0, 0, 40, nullptr,
                                                                      nullptr),
              2u);
}

TEST(PlayListEditing, RetrimOverATableOfPositions)
{
    const struct {
        unsigned index;
        int head, tail;
        unsigned status;
        std::vector<unsigned> expected;
    } cases[] = {
        {1, -10, 0, 0, {20, 70, 20}},        // the placeholder gives 10 frames
        {1, -40, 0, 23, {90, 20}},           // limited by the placeholder, which goes
        {1, +10, 0, 0, {30, 10, 50, 20}},    // a placeholder takes the freed head
        {1, +100, 0, 23, {30, 59, 1, 20}},   // one frame stays
        {1, 0, -10, 0, {30, 50, 10, 20}},    // a placeholder follows
        {1, 0, +10, 23, {30, 60, 20}},       // the next entry is no placeholder: refused
        {2, 0, -10, 0, {30, 60, 10}},        // the last entry: the track becomes shorter
        {2, 0, +10, 23, {30, 60, 20}},       // no source after its out point
        {2, -1, 0, 23, {30, 60, 20}},        // preceded by a user entry
        {0, -1, 0, 4, {30, 60, 20}},         // nothing before the first entry
        {1, -5, -5, 0, {25, 60, 5, 20}},     // both ends
    };
    for (const auto& c : cases) {
        auto p = retrimTrack();
        EXPECT_EQ(p->RetrimPlayListEntryVisual(0, c.index, c.head, c.tail, true), c.status)
            << c.index << " " << c.head << " " << c.tail;
        EXPECT_EQ(lengths(*p), c.expected) << c.index << " " << c.head << " " << c.tail;
    }
    // The entry form finds the entry by identity; an entry not in the playlist answers 5.
    auto p = retrimTrack();
    auto stray = video(10);
    EXPECT_EQ(p->RetrimPlayListEntryVisual(stray.get(), -1, 0, true), status::Failed);
    EXPECT_EQ(p->RetrimPlayListEntryVisual(0, 9, -1, 0, true), status::BadArgument);
}

TEST(PlayListEditing, AudibleRetrimKeepsTwoFrames)
{
    auto p = playlist();
    auto c = clip(5);
    placeAudio(*p, c.get(), 10);
    EXPECT_EQ(p->RetrimPlayListEntryAudible(0, 1, 10, 0, true), status::RetrimLimited);
    std::vector<unsigned> v;
    p->GetAudibleTrackEntriesPlayableFramesVector(0, &v);
    EXPECT_EQ(v, (std::vector<unsigned>{10, 3, 2}));  // the freed head becomes its own placeholder
    EXPECT_EQ(p->DefragmentAudibleTrack(0, true, true), status::Success);
    p->GetAudibleTrackEntriesPlayableFramesVector(0, &v);
    EXPECT_EQ(v, (std::vector<unsigned>{13, 2}));
}

TEST(PlayListEditing, DurationResetAndMaximumDuration)
{
    auto p = playlist();
    QBMediaPlayerStringAttribute style("/fonts/Title.ttf", QBMediaPlayerStringColor(1, 1, 1, 1), 24);
    std::unique_ptr<Title> t(Title::Create("T", &style));
    t->SetFrameRateAndScale(1, 25);
    t->SetOriginalNumFrames(21);
    auto after = video(10);
    auto* title = place(*p, t.get(), 0);
    place(*p, after.get(), 21);
    EXPECT_EQ(p->ResetVariableLengthPlayListEntryDurationVisual(title, 0, -20, true), status::RetrimLimited);
    EXPECT_EQ(lengths(*p), (std::vector<unsigned>{2, 19, 10}));
    unsigned most;
    EXPECT_EQ(p->GetVariableLengthPlayListEntryMaximumDuration(title, &most), status::Success);
    EXPECT_EQ(most, 21u);  // itself and the placeholder after it
    EXPECT_EQ(p->ResetVariableLengthPlayListEntryDurationVisual(title, 0, 30, true), status::RetrimLimited);
    EXPECT_EQ(lengths(*p), (std::vector<unsigned>{21, 10}));

    auto last = playlist();
    auto* lastTitle = place(*last, t.get(), 0);
    EXPECT_EQ(last->ResetVariableLengthPlayListEntryDurationVisual(lastTitle, 0, 50, true), status::Success);
    EXPECT_EQ(lengths(*last), (std::vector<unsigned>{71}));
    EXPECT_EQ(last->GetVariableLengthPlayListEntryMaximumDuration(lastTitle, &most), status::Success);
    EXPECT_EQ(most, 4294967295u);
    auto* v = last->GetPlayListEntryVisual(0, 0);
    auto clipEntry = video(5);
    place(*last, clipEntry.get(), 71);
    v = last->GetPlayListEntryVisual(0, 1);
    EXPECT_EQ(last->GetVariableLengthPlayListEntryMaximumDuration(v, &most), status::Failed);  // not variable length
}

// The deltas are playlist frames; a title at 30 fps on a 25 fps playlist counts its own length in
// 30ths of a second, so each reset must land on the playlist length asked for.
TEST(PlayListEditing, DurationResetCountsInPlayListFramesWhenTheTitleRateDiffers)
{
    QBMediaPlayerStringAttribute style("/fonts/Title.ttf", QBMediaPlayerStringColor(1, 1, 1, 1), 24);
    std::unique_ptr<Title> t(Title::Create("T", &style));
    ASSERT_EQ(t->SetFrameRateAndScale(1, 30), status::Success);
    ASSERT_EQ(t->SetOriginalNumFrames(72), status::Success);  // 60 frames at 25 fps
    struct Case {
        int head, tail;
        std::vector<unsigned> expected;  // lengths of the title's track afterwards
    };
    const Case cases[] = {
        {0, 45, {20, 105, 75}},   // the tail into the placeholder after it
        {0, -23, {20, 37, 23, 120}},
        {-20, 0, {80, 120}},      // the head eats the whole placeholder before it
        {7, 0, {20, 7, 53, 120}},
        {-5, 11, {15, 76, 109}},
    };
    for (const auto& c : cases) {
        auto p = playlist();
        auto* title = place(*p, t.get(), 20);
        auto after = video(100);
        place(*p, after.get(), 200);
        ASSERT_EQ(lengths(*p), (std::vector<unsigned>{20, 60, 120, 100})) << c.head << " " << c.tail;
        ASSERT_EQ(p->ResetVariableLengthPlayListEntryDurationVisual(title, c.head, c.tail, true), status::Success)
            << c.head << " " << c.tail;
        auto got = lengths(*p);
        got.pop_back();  // the video after the gap
        EXPECT_EQ(got, c.expected) << c.head << " " << c.tail;
        unsigned total = 0;
        ASSERT_EQ(p->GetTotalNumPlayableFrames(&total), status::Success);
        EXPECT_EQ(total, 300u) << "the video stays where it was";
    }
}

TEST(PlayListEditing, DefragmentationMergesRunsAndDropsTheTail)
{
    const struct {
        std::vector<int> track;  // > 0 a video of that length, < 0 a placeholder
        std::vector<unsigned> expected;
    } cases[] = {
        {{10, -10, -20, 10, -5}, {10, 30, 10}},
        {{-5, 10}, {5, 10}},
        {{10, -3, 10, -4, -6}, {10, 3, 10}},
        {{-4, -6}, {}},
    };
    for (const auto& c : cases) {
        auto p = playlist();
        unsigned i = 0;
        for (int n : c.track) {
            if (n > 0) {
                auto v = video(unsigned(n));
                p->SetPlayListEntryVisual(v.get(), 0, i++, false, nullptr);
            } else {
                auto s = placeholder(unsigned(-n));
                p->SetPlayListEntryVisual(s.get(), 0, i++, false, nullptr);
            }
        }
        ASSERT_EQ(p->ParsePlayList(QBMediaPlayerPlayList::TrackBoth, -1, true), status::Success);
        EXPECT_EQ(p->DefragmentVisualTrack(0, true, true), status::Success);
        EXPECT_EQ(lengths(*p), c.expected);
    }
    auto p = playlist();
    auto s = placeholder(4);
    p->SetPlayListEntryVisual(s.get(), 0, 0, false, nullptr);
    EXPECT_EQ(p->DefragmentVisualTrack(0, true, true), status::NeedsParsing);  // not parsed: nothing destroyed
    unsigned n;
    p->GetNumVisualTrackEntries(0, &n);
    EXPECT_EQ(n, 1u);
}

TEST(PlayListEditing, DanglingTransitionsLeaveTheLastEntries)
{
    auto p = playlist();
    auto a = video(20), b = video(20);
    QBMediaPlayerPlayListEntryTransitionVisualDissolve d;
    a->SetTransition(&d);
    b->SetTransition(&d);
    auto* sa = place(*p, a.get(), 0);
    auto* sb = place(*p, b.get(), 20);
    EXPECT_EQ(p->DeleteDanglingTransitions(), status::Success);
    EXPECT_TRUE(sa->HasTransition());
    EXPECT_FALSE(sb->HasTransition());
}

TEST(PlayListAssociations, TitlesFollowTheSourceMomentOfTheirStoryboardEntry)
{
    // Storyboard track 0: 100 frames of placeholder, then A (101 source frames, in at 20).
    // A title on track 1 starts at frame 110: 0.3 of the way into A's source.
    auto build = [](TestPlayList& p, QBMediaPlayerPlayListEntryVisual** a) {
        auto v = video(101);
        v->SetFrameIndexPointIn(20);
        *a = place(p, v.get(), 100);
        auto t = video(10, "/v/title.mov");
        place(p, t.get(), 110, 1);
    };
    struct Case {
        const char* edit;
        std::function<void(TestPlayList&)> apply;
        std::vector<unsigned> track1;
    } cases[] = {
        {"A starts 15 frames earlier",
         [](TestPlayList& p) {
             p.RemovePlayListEntryVisual(0, 0, false);
             auto s = placeholder(85);
             p.SetPlayListEntryVisual(s.get(), 0, 0, true, nullptr);
         },
         {95, 10}},
        {"A's head trimmed by 5", [](TestPlayList& p) { p.RetrimPlayListEntryVisual(0, 1, 5, 0, true); }, {110, 10}},
        {"A removed", [](TestPlayList& p) { p.RemovePlayListEntryVisual(0, 1, true); }, {110, 10}},
    };
    for (auto& c : cases) {
        auto p = playlist();
        QBMediaPlayerPlayListEntryVisual* a = nullptr;
        build(*p, &a);
        ASSERT_EQ(p->CreateAssociationSnapShot({a}, 0, -1), status::Success);
        QBMediaPlayerPlayListEntryAssociationSnapShot snap;
        p->GetAssociationSnapShot(&snap);
        ASSERT_EQ(snap.associationsToAlteredEntries.size(), 1u);
        EXPECT_NEAR(snap.associationsToAlteredEntries[0].AssociativeStartPoint, 0.3, 1e-12);
        EXPECT_EQ(snap.associationsToAlteredEntries[0].FrameIndexStartPoint, 110u);
        EXPECT_EQ(snap.excludedAudibleTrackIndex, -1);
        c.apply(*p);
        EXPECT_EQ(p->RestoreAssociations(), status::Success) << c.edit;
        EXPECT_EQ(lengths(*p, 1), c.track1) << c.edit;
        p->GetAssociationSnapShot(&snap);
        EXPECT_EQ(snap.PlayScale, 24u);  // emptied
    }
    auto empty = playlist();
    EXPECT_EQ(empty->RestoreAssociations(), status::Success);
}

TEST(PlayListAssociations, AnAttachedSecondaryEntryStopsTheRestoreButNothingIsLost)
{
    auto p = playlist();
    auto v = video(50);
    auto* a = place(*p, v.get(), 0);
    auto t = video(10, "/v/title.mov");
    auto* title = place(*p, t.get(), 20, 1);
    auto c = clip(10);
    auto* sound = placeAudio(*p, c.get(), 20, 1);
    ASSERT_EQ(p->AttachPlayListEntryVisualAndAudible(title, sound), status::Success);
    ASSERT_EQ(p->CreateAssociationSnapShot({a}, 0, -1), status::Success);
    EXPECT_EQ(p->RestoreAssociations(), status::Failed);
    EXPECT_TRUE(p->EntryExistsInTrack(QBMediaPlayerPlayList::TrackVisual, 1, title, true));
    EXPECT_TRUE(p->EntryExistsInTrack(QBMediaPlayerPlayList::TrackAudible, 1, sound, true));
}

TEST(PlayListStoryboardTransitions, PairsGetAndLoseTransitionsByIndex)
{
    auto p = playlist();
    auto v = video(50), w = video(50, "/v/b.mov");
    auto a = clip(50), b = clip(50, 1, 25, "/v/b.mov");
    QBMediaPlayerPlayListEntryVisual *sv = nullptr, *sw = nullptr;
    QBMediaPlayerPlayListEntryAudible *sa = nullptr, *sb = nullptr;
    ASSERT_EQ(p->SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(v.get(), a.get(), 0, 0, 0, &sv, &sa), status::Success);
    ASSERT_EQ(p->SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(w.get(), b.get(), 0, 0, 50, &sw, &sb), status::Success);
    EXPECT_TRUE(p->StoryboardStyleTransitionSpaceAvailableOnStoryboardTrackEntry(0, 0));
    EXPECT_EQ(p->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 0), status::Success);
    EXPECT_TRUE(sv->HasTransition());
    EXPECT_TRUE(sa->HasTransition());
    EXPECT_FALSE(p->ParseRequired());
    unsigned room = 0;
    EXPECT_EQ(p->StoryboardStyleTransitionSpaceAvailableOnAttachedEntries(sv, sa, &room), status::Success);
    EXPECT_GT(room, 0u);
    EXPECT_EQ(p->SetStoryboardStyleTransitionDurationOnEntryVisualAndAttachedEntry(0, 0, 10, true), status::Success);
    EXPECT_EQ(p->AddDefaultStoryboardStyleTransitionsToAttachedEntries(sv, sb), status::Failed);  // not attached to each other

    double start = 0;
    EXPECT_EQ(p->GetPlayListEntryTransitionVisualFrontEntryNormalizedTransitionStart(0, 0, &start), status::Success);
    EXPECT_GT(start, 0.0);
    EXPECT_LT(start, 1.0);
    EXPECT_EQ(p->PlayListEntryTransitionVisualCreateNormalizedControlPoint(0, 0, 0.5), status::Failed);  // a dissolve has none
    EXPECT_EQ(p->GetPlayListEntryTransitionVisualFrontEntryNormalizedTransitionStart(0, 1, &start), status::Failed);
    EXPECT_EQ(p->PlayListEntryTransitionAudibleResetControlPointsToDefault(0, 0), status::Failed);  // dissolve: refused

    EXPECT_EQ(p->RemoveStoryboardStyleTransitionsFromEntryVisualAndAttachedAudible(0, 0), status::Success);
    EXPECT_FALSE(sv->HasTransition());
    EXPECT_FALSE(sa->HasTransition());
    EXPECT_EQ(lengths(*p), (std::vector<unsigned>{50, 50}));  // back to the plain cut

    QBMediaPlayerPlayListEntryTransitionVisualDissolve d;
    EXPECT_EQ(p->SetPlayListEntryTransitionVisual(0, 0, &d), status::Success);
    EXPECT_EQ(p->SetPlayListEntryTransitionVisual(0, 5, &d), status::Failed);
    p->RemovePlayListEntryVisual(0, 1, false);
    EXPECT_EQ(p->SetPlayListEntryTransitionVisualBackEntryNormalizedTransitionEnd(0, 0, 0.3), status::NeedsParsing);
}
