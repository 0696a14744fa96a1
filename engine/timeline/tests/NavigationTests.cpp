// Navigation: jumping between edit points with wrapping, focus on what the point names, and the
// re-timed copy that replaces a storyboard whose best playback properties changed.
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "engine/timeline/testing/TimelineTestSupport.h"

#include <gtest/gtest.h>

using namespace timeline_test;
using Pickable = QBMediaPlayerPlayListUIControlOpenGLPickable;
using Ctl = QBMediaPlayerPlayListUIControlStoryboardOpenGL;

namespace {

// Drives a timeline control over a storyboard built in memory and compares its selection and play
// head after each move with an expected position. NavFixture appends the clips and asks for
// extraction requests to go to the Listener; Show() then hands the storyboard to the control and
// lays it out, so titles are added before it. Where() reads the selection and the head back as one
// tuple, which the tests compare whole. The Listener owns replacement storyboards it is sent, but
// it hears of them only after a test registers it for that as well.
struct Listener : GlobalCallerCallTarget, GlobalCallerAssetEditingPlayListDelegate, GlobalCallerPlayListChangedDelegate {
    // Entry and type of each request in order of arrival, so back() is the latest. The addresses
    // are only compared, never followed.
    std::vector<std::pair<void*, int>> extracts;
    std::vector<std::unique_ptr<Storyboard>> adopted;
    void extractAssetEditingPlayList(void* e, int t) override { extracts.push_back({e, t}); }
    void releaseAssetEditingPlayList() override {}
    // Takes ownership. The cast relies on the sender passing a Storyboard pointer as void*; a null
    // would be stored too and would count in adopted.size().
    void playListChangedNofitication(void* s) override { adopted.emplace_back(static_cast<Storyboard*>(s)); }
};

struct NavFixture : ControlFixture {
    std::unique_ptr<Storyboard> s;
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
    // Each number is one clip's length in frames, appended in order: {100, 1} gives clips starting
    // at frames 0 and 100.
    explicit NavFixture(std::vector<unsigned> clips, std::unique_ptr<Storyboard> board = storyboard())
        : ControlFixture(640, 200), s(std::move(board))
    {
        for (unsigned frames : clips) storyboard_test::appendPair(*s, frames);
        control->SetExtractAssetEditingPlayListNotificationRequest(
            GlobalCallerCallType_ExtractAssetEditingPlayListNotification_Procedure(listener));
    }
    // Separate from the constructor so that a test can still add titles to the storyboard before
    // the control lays it out.
    void Show()
    {
        EXPECT_EQ(control->SetPlayList(s.get(), false), 0u);
        EXPECT_EQ(control->CalculatePlayListBoundingBox(true), 0u);
    }
    // The members, s and listener among them, are destroyed before the ControlFixture base that
    // has the control, so the control lets go of its storyboard first.
    ~NavFixture() { control->SetPlayList(nullptr, false); }
    // The selected entry, its object type and the play head.
    std::tuple<QBMediaPlayerPlayListEntry*, unsigned, unsigned> Where()
    {
        const auto picked = control->PickedObjects();
        unsigned head = 0;
        EXPECT_EQ(s->GetFrameIndexPlayHeadLocation(&head), 0u);
        // With nothing selected the head is still reported, beside a null entry and type 0. With
        // several objects selected only the first counts.
        if (picked.empty()) return {nullptr, 0, head};
        return {picked.front().entry, picked.front().objectType, head};
    }
};

TEST(TimelineNavigation, EditPointsAreVisitedInOrderAndWrap)
{
    // Clips at frames 0, 100 and 200 and a title from frame 100 on title row 0.
    NavFixture f({100, 100, 100});
    addTitle(*f.s, 1, 100, 60);
    f.Show();
    auto* clip0 = storyboard_test::visualAt(*f.s, 0, 0);
    auto* clip1 = storyboard_test::visualAt(*f.s, 0, 1);
    auto* clip2 = storyboard_test::visualAt(*f.s, 0, 2);
    unsigned index = 0;
    // The title's index is looked up through a frame inside it (120 lies in 100 to 159) instead of
    // being assumed to be 0.
    ASSERT_EQ(f.s->GetEntryIndexVisual(1, 120, &index, true), 0u);
    auto* title = storyboard_test::visualAt(*f.s, 1, index);
    ASSERT_EQ(f.control->SelectObject(clip0, Pickable::Entry, true), 0u);

    // Points are ordered by frame and then by track. The title's own last frame, 159, is no stop;
    // only the storyboard's end is, at 3 × 100 − 1 = 299, with the last clip still selected.
    const std::tuple<QBMediaPlayerPlayListEntry*, unsigned, unsigned> forward[] = {
        {clip1, Pickable::Entry, 100},
        {title, Pickable::Entry, 100},  // the same frame, the next track
        {clip2, Pickable::Entry, 200},
        {clip2, Pickable::Entry, 299},  // the storyboard's last frame
        {clip0, Pickable::Entry, 0},    // wrapped
    };
    // Each step starts from where the one before left off, so a failed move ends the test.
    for (const auto& expected : forward) {
        ASSERT_EQ(f.control->MoveTo(Ctl::NextEditPoint, true), 0u);
        EXPECT_EQ(f.Where(), expected) << std::get<2>(expected);
    }
    // The latest request names the entry the wrap landed on, not one passed on the way.
    EXPECT_EQ(f.listener->extracts.back(), (std::pair<void*, int>{clip0, 10}));
    // The exact reverse: at frame 100 the title now comes before the clip, so the order within one
    // frame turns round as well.
    const std::tuple<QBMediaPlayerPlayListEntry*, unsigned, unsigned> backward[] = {
        {clip2, Pickable::Entry, 299},  // wrapped from the first point
        {clip2, Pickable::Entry, 200},
        {title, Pickable::Entry, 100},
        {clip1, Pickable::Entry, 100},
        {clip0, Pickable::Entry, 0},
    };
    for (const auto& expected : backward) {
        ASSERT_EQ(f.control->MoveTo(Ctl::PreviousEditPoint, true), 0u);
        EXPECT_EQ(f.Where(), expected) << std::get<2>(expected);
    }

    // clip0 is still selected here, so the 4 is about the kind of move; an empty selection answers
    // 5, as the next call shows.
    EXPECT_EQ(f.control->MoveTo(Ctl::MoveToType(7), true), 4u);
    f.control->SetPickedObjects({});
    EXPECT_EQ(f.control->MoveTo(Ctl::NextEditPoint, true), 5u) << "nothing selected";
}

TEST(TimelineNavigation, AOneFrameLastEntryIsAnEditPoint)
{
    // Its first and last frame are one frame of one track: one point, not a failure.
    NavFixture f({100, 1});
    f.Show();
    auto* clip0 = storyboard_test::visualAt(*f.s, 0, 0);
    auto* last = storyboard_test::visualAt(*f.s, 0, 1);
    ASSERT_EQ(f.control->SelectObject(clip0, Pickable::Entry, true), 0u);
    ASSERT_EQ(f.control->MoveTo(Ctl::NextEditPoint, true), 0u);
    EXPECT_EQ(f.Where(), std::make_tuple(static_cast<QBMediaPlayerPlayListEntry*>(last), 2u, 100u));
    // Had frame 100 been listed twice, as the clip's first and as its last frame, this step would
    // stay on it instead of wrapping to frame 0.
    ASSERT_EQ(f.control->MoveTo(Ctl::NextEditPoint, true), 0u);
    EXPECT_EQ(f.Where(), std::make_tuple(static_cast<QBMediaPlayerPlayListEntry*>(clip0), 2u, 0u));
}

TEST(TimelineNavigation, ARetimedCopyReplacesTheStoryboardOnlyWhenTaken)
{
    // A 30 fps storyboard of 25 fps clips: its best properties differ.
    NavFixture f({100, 100},
                 std::unique_ptr<Storyboard>(Storyboard::Create(1920, 1080, 1, 30, 48000, 1.0)));
    f.Show();
    auto* second = storyboard_test::visualAt(*f.s, 0, 1);
    ASSERT_EQ(f.control->SelectObject(second, Pickable::Entry, true), 0u);

    // True reports that the update is still outstanding: without a registered receiver there is no
    // one to own the copy, so it is dropped.
    EXPECT_TRUE(f.control->ScanPlayListAndUpdatePlayListPropertiesAsNeeded(true)) << "nobody took the copy";
    EXPECT_TRUE(f.control->PickedObjects().empty()) << "nothing of the discarded copy stays selected";
    unsigned rate = 0, scale = 0;
    ASSERT_EQ(f.control->GetPlayListRateAndScale(&rate, &scale), 0u);
    // The rate is the divisor: the storyboard was created with 1 and 30, so 30 / 1 = 30 frames per
    // second.
    EXPECT_EQ(scale / rate, 30u) << "the control keeps its storyboard";

    // The discarded attempt emptied the selection, and the next scan needs one to carry over.
    ASSERT_EQ(f.control->SelectObject(second, Pickable::Entry, true), 0u);
    // Registered only now; any earlier and the first scan would have found a taker.
    f.control->AddPlayListChangedNotificationRequest(GlobalCallerCallType_voidptr_Procedure(f.listener));
    EXPECT_FALSE(f.control->ScanPlayListAndUpdatePlayListPropertiesAsNeeded(true));
    ASSERT_EQ(f.listener->adopted.size(), 1u);
    // f.s still owns the old storyboard, so the copy is reached through the listener; Where()
    // would read the old one's play head.
    Storyboard& copy = *f.listener->adopted[0];
    ASSERT_EQ(f.control->GetPlayListRateAndScale(&rate, &scale), 0u);
    EXPECT_EQ(scale / rate, 25u);
    // The selection is held by address, so the control has to find the entry at the same track and
    // index in the copy.
    auto* carried = storyboard_test::visualAt(copy, 0, 1);
    const auto picked = f.control->PickedObjects();
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked.front().entry, carried) << "the same place in the copy";
    EXPECT_EQ(f.listener->extracts.back(), (std::pair<void*, int>{carried, 10}));
    // False covers both a copy that was taken and a scan with nothing to do, so the count of
    // adopted storyboards is checked again as well.
    EXPECT_FALSE(f.control->ScanPlayListAndUpdatePlayListPropertiesAsNeeded(true)) << "nothing changes now";
    EXPECT_EQ(f.listener->adopted.size(), 1u);
    f.control->SetPlayList(nullptr, false);
}

}  // namespace
