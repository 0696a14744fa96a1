// Where an item lands: storyboard-track indices and secondary-track frames for view points, on a
// laid-out storyboard of three 100-frame clips (160 px cells from x 40 in a 640 × 200 view).
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "engine/timeline/testing/TimelineTestSupport.h"

#include <gtest/gtest.h>

using namespace timeline_test;
using Pickable = QBMediaPlayerPlayListUIControlOpenGLPickable;
using Ctl = QBMediaPlayerPlayListUIControlStoryboardOpenGL;

namespace {

Pickable Row(unsigned subPart, unsigned track)
{
    Pickable p;
    p.objectType = Pickable::Track;
    p.subPart = subPart;
    p.trackIndex = track;
    return p;
}

struct DropFixture : ControlFixture {
    std::unique_ptr<Storyboard> s = storyboard();
    explicit DropFixture(int pairs = 3) : ControlFixture(640, 200)
    {
        for (int i = 0; i < pairs; ++i) storyboard_test::appendPair(*s, 100);
        // An empty storyboard still gets a document of one cell.
        EXPECT_EQ(control->SetPlayList(s.get(), false), 0u);
        EXPECT_EQ(control->CalculatePlayListBoundingBox(true), 0u);
    }
    ~DropFixture() { control->SetPlayList(nullptr, false); }
    unsigned Video(int scroll, unsigned x, unsigned* index, Ctl::InsertionType* how)
    {
        Pickable row = Row(Pickable::VisualTrack, 0);
        unsigned track = 9;
        bool over = false;
        const unsigned r = control->CalculateDropPositionVideoTrack(scroll, 0, x, 0, &row, Ctl::Video, &track, index,
                                                                    how, &over, false, false);
        if (!r) {
            EXPECT_EQ(track, 0u);
            EXPECT_TRUE(over);
        }
        return r;
    }
    unsigned Secondary(Pickable pick, Ctl::AcceptableDropType kind, unsigned x, unsigned frames, unsigned* track,
                       unsigned* frame)
    {
        Ctl::InsertionType how = Ctl::Replace;
        bool onRow = false;
        // The pointer is where the item is dropped.
        control->MouseMoved(float(x), 100);
        const unsigned r = control->CalculateDropPositionSecondaryTrack(0, 0, x, 0, frames, &pick, kind, track, frame,
                                                                        &how, &onRow, true, true);
        if (!r) {
            EXPECT_EQ(how, Ctl::SecondaryTrackPlace);
        }
        return r;
    }
};

TEST(TimelineDropPositions, StoryboardTrackIndexUnderAViewPoint)
{
    DropFixture f;
    const struct {
        int scroll;
        unsigned x, index;
    } cases[] = {
        {0, 45, 0},    // the first 10 px of the first cell: before it
        {0, 49, 0},    //
        {0, 50, 1},    // then after it
        {0, 199, 1},   // one pixel left of the second cell's start
        {0, 200, 2},   // exactly at its start
        {0, 519, 3},   //
        {0, 520, 3},   // past the last cell: the entry count
        {0, 10, 0},    // over the header tray: held at the tracks' start, never wrapped
        {0, 0, 0},     //
        {100, 150, 2}, // scrolled: x 210 of the tracks
    };
    for (const auto& c : cases) {
        unsigned index = 99;
        Ctl::InsertionType how = Ctl::Replace;
        ASSERT_EQ(f.Video(c.scroll, c.x, &index, &how), 0u) << c.x;
        EXPECT_EQ(index, c.index) << "x " << c.x << " scroll " << c.scroll;
        EXPECT_EQ(how, Ctl::VideoTrackInsert) << c.x;
    }

    // A locked template replaces the cell under the point and has nothing past its end.
    ASSERT_EQ(f.s->SetTemplateLockState(QBMediaPlayerPlayList::TemplateLocked), 0u);
    unsigned index = 99;
    Ctl::InsertionType how = Ctl::VideoTrackInsert;
    ASSERT_EQ(f.Video(0, 300, &index, &how), 0u);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(how, Ctl::Replace);
    EXPECT_EQ(f.Video(0, 600, &index, &how), 40u);

    // An empty storyboard takes everything at index 0; a secondary item at frame 0 of track 1.
    DropFixture empty(0);
    ASSERT_EQ(empty.Video(0, 300, &index, &how), 0u);
    EXPECT_EQ(index, 0u);
    unsigned track = 0, frame = 9;
    ASSERT_EQ(empty.Secondary(Row(Pickable::AudibleTrack, 2), Ctl::StandaloneAudio, 300, 50, &track, &frame), 0u);
    EXPECT_EQ(track, 1u);
    EXPECT_EQ(frame, 0u);
}

TEST(TimelineDropPositions, SecondaryTrackPlacementAndRefusals)
{
    DropFixture f;
    addTitle(*f.s, 1, 150, 60);
    ASSERT_EQ(f.control->CalculatePlayListBoundingBox(true), 0u);
    unsigned track = 0, frame = 0;
    // A title on title row 2 at the frame under the point: x 300 is 100 px into the second cell.
    ASSERT_EQ(f.Secondary(Row(Pickable::VisualTrack, 2), Ctl::Title, 300, 50, &track, &frame), 0u);
    EXPECT_EQ(track, 2u);
    EXPECT_EQ(frame, 163u);
    // Music over the storyboard row starts with the cell under the pointer, or at the end.
    ASSERT_EQ(f.Secondary(Row(Pickable::VisualTrack, 0), Ctl::StandaloneAudio, 300, 50, &track, &frame), 0u);
    EXPECT_EQ(frame, 100u);
    EXPECT_EQ(track, 1u);
    ASSERT_EQ(f.Secondary(Row(Pickable::VisualTrack, 0), Ctl::StandaloneAudio, 600, 50, &track, &frame), 0u);
    EXPECT_EQ(frame, 300u);
    // Music over the title at frames 150 to 210 starts with it, on a free music track.
    ASSERT_EQ(f.Secondary(Row(Pickable::VisualTrack, 1), Ctl::StandaloneAudio, 300, 50, &track, &frame), 0u);
    EXPECT_EQ(frame, 150u);
    EXPECT_EQ(track, 1u);
    // A title over the title row where frames 150 to 200 are taken on track 1 goes to track 2.
    ASSERT_EQ(f.Secondary(Row(Pickable::AudibleTrack, 1), Ctl::Title, 290, 50, &track, &frame), 0u);
    EXPECT_EQ(frame, 156u);
    EXPECT_EQ(track, 2u);

    const struct {
        Pickable pick;
        Ctl::AcceptableDropType kind;
        unsigned result;
    } refused[] = {
        {Row(Pickable::VisualTrack, 0), Ctl::Title, 2u},
        {Row(Pickable::VisualTrack, 3), Ctl::Title, 5u},
        {Row(Pickable::AudibleTrack, 0), Ctl::Title, 2u},
        {Row(Pickable::AudibleTrack, 0), Ctl::StandaloneAudio, 5u},
        {Row(Pickable::VisualTrack, 3), Ctl::StandaloneAudio, 2u},
        {Row(Pickable::AudibleTrack, 1), Ctl::Video, 4u},
        {Row(Pickable::AudibleTrack, 1), Ctl::SolidColor, 4u},
        {Row(Pickable::AudibleTrack, 1), Ctl::Transition, 2u},
        {Row(7, 1), Ctl::Title, 2u},
    };
    for (const auto& c : refused)
        EXPECT_EQ(f.Secondary(c.pick, c.kind, 300, 50, &track, &frame), c.result)
            << c.pick.subPart << "/" << c.pick.trackIndex << " kind " << c.kind;
}

TEST(TimelineDropPositions, AMovedItemSnapsToThePlayHeadWithinTheSnapDistance)
{
    // The play head at frame 150 is at x 240 of the tracks; an item moved from x 100 (a cell at
    // x 60) by the pointer's travel, once the drag threshold was passed.
    const auto frameAt = [](int travel) {
        DropFixture f;
        EXPECT_EQ(f.s->SetFrameIndexPlayHeadLocation(150, false), 0u);
        f.control->SetModifierKeyFlags(4);  // press without picking
        EXPECT_EQ(f.control->MouseDown(QBMediaPlayerPlayListUIControl::MouseButtonPrimary, 100, 195), 0u);
        EXPECT_EQ(f.control->MouseMoved(float(100 + travel), 195), 0u);
        Pickable row = Row(Pickable::VisualTrack, 1);
        unsigned track = 0, frame = 0;
        Ctl::InsertionType how = Ctl::Replace;
        bool onRow = false;
        EXPECT_EQ(f.control->CalculateDropPositionSecondaryTrack(0, 0, unsigned(100 + travel), 60, 30, &row, Ctl::Title,
                                                                 &track, &frame, &how, &onRow, false, true),
                  0u);
        f.control->MouseUp();
        return frame;
    };
    EXPECT_EQ(frameAt(180 - 9), 150u);
    EXPECT_EQ(frameAt(180 + 9), 150u);
    EXPECT_NE(frameAt(180 - 10), 150u);
    EXPECT_NE(frameAt(180 + 10), 150u);
    // A pointer that travelled left of the tracks' start holds at frame 0.
    EXPECT_EQ(frameAt(-90), 0u);
}

}  // namespace
