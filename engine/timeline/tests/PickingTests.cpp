// What lies under a point: the pick square tested in software against the back plate's
// traversal, the nearest named object winning and the earlier one on a tie.
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "engine/timeline/QBMediaPlayerPlayListUIControlCanvas.h"
#include "engine/timeline/testing/TimelineTestSupport.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

using namespace timeline_test;
using Pickable = QBMediaPlayerPlayListUIControlOpenGLPickable;

namespace {

// Checks hit testing on three levels: primitives drawn into a Canvas, the same recorder beside
// OpenGL's selection mode, and the control's answers for points over a laid-out storyboard. A
// Canvas takes the point and the size of the pick square when it is made, counts each primitive
// for the name loaded last, and gives its answer through Choice() once the drawing is done. The
// greater z is the nearer one here, so -0.5 lies in front of -0.7. The control tests show and lay
// out a storyboard before they pick.
TEST(TimelinePicking, NearestNameWinsAndTheEarlierOnATie)
{
    struct Case {
        const char* what;
        float x, y;
        unsigned expected;
    } cases[] = {
        {"badge over body", 15, 15, 2},
        {"body alone", 50, 50, 1},
        {"tie: the earlier", 95, 50, 1},
        {"triangle edge", 29, 29, 3},  // touches the triangle's hypotenuse region
        {"nothing", 300, 300, 0},
    };
    for (const Case& c : cases) {
        // A fresh canvas for each point. The square reaches 1.5 to each side, so for x = 15 it
        // covers 13.5 to 16.5.
        qbtimeline::Canvas canvas(c.x, c.y, 3, 3);
        canvas.LoadName(1);
        canvas.Quad(0, 0, 100, 100, -0.7f);  // body
        canvas.LoadName(2);
        canvas.Quad(10, 10, 20, 20, -0.5f);  // badge, nearer
        canvas.LoadName(4);
        canvas.Quad(90, 0, 100, 100, -0.7f);  // same depth as the body, drawn later
        canvas.LoadName(3);
        // The point (29, 29) is just within the slanted edge, where x + y = 60, and -0.6 lies in
        // front of the body's -0.7, so name 3 wins there.
        canvas.Triangle(20, 20, 40, 20, 20, 40, -0.6f);
        canvas.LoadName(0);
        // At 0.0 this is nearer than everything else and covers every point tested, so it would
        // win each case if name 0 counted.
        canvas.Quad(0, 0, 1000, 1000, 0.0f);  // unnamed drawing never wins
        EXPECT_EQ(canvas.Choice(), c.expected) << c.what;
    }
    // A record keeps the greatest depth of its name's hits.
    qbtimeline::Canvas canvas(5, 5, 3, 3);
    canvas.LoadName(1);
    canvas.Quad(0, 0, 10, 10, 0.0f);
    // Name 1 now has hits at 0.0 and at -0.9, and the farther one counts. Name 2 at -0.5 therefore
    // wins, although name 1 also has the nearest hit.
    canvas.Quad(0, 0, 10, 10, -0.9f);
    canvas.LoadName(2);
    canvas.Quad(0, 0, 10, 10, -0.5f);
    EXPECT_EQ(canvas.Choice(), 2u);
}

// The software recorder against OpenGL's own selection mode, on the same primitives.
TEST(TimelinePicking, RecorderAgreesWithSelectionMode)
{
    qb::platform::GLOffscreenView view{{0, 0, 200, 200}};
    qb::display::OpenGLPlayerOSInitArgs_InSuppliedWindow args;
    args.view = &view;
    qb::display::OpenGLWindow window(
        &args, QBMediaPlayerPlayListUIControlStoryboardOpenGL::getProtectedOSInitArgs().get());
    ASSERT_TRUE(window.setContext());
    auto scene = [](qbtimeline::Canvas& c) {
        c.LoadName(1);
        c.Quad(0, 0, 100, 100, -0.7f);
        c.LoadName(2);
        c.Quad(10, 10, 20, 20, -0.5f);
        c.LoadName(4);
        c.Quad(90, 0, 100, 100, -0.7f);
        c.LoadName(3);
        c.Triangle(20, 20, 40, 20, 20, 40, -0.6f);
        c.LoadName(5);
        // Only one unit wide and taller than the body, so at (45.5, 120) it is the one thing under
        // the square, which is wider than it.
        c.Quad(45, 45, 46, 150, -0.3f);
        c.LoadName(6);
        c.Quad(40, 40, 60, 60, 0.0f);
        c.LoadName(0);
    };
    // (0, 0) and (100, 100) are corners of the body, where only part of the square overlaps it;
    // (150, 150) hits nothing.
    const float points[][2] = {{15, 15}, {50, 50}, {95, 50}, {29, 29}, {45.5f, 120}, {150, 150}, {0, 0}, {100, 100}};
    for (const auto& pt : points) {
        GLuint buffer[512] = {};
        // OpenGL requires the buffer to be set before selection mode is entered.
        glSelectBuffer(512, buffer);
        glRenderMode(GL_SELECT);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        // The pick matrix: the 3 × 3 square around the point fills the view volume.
        glTranslatef((200 - 2 * pt[0]) / 3.0f, (200 - 2 * pt[1]) / 3.0f, 0);
        // The matrix multiplied in last applies first. For x = 15, glOrtho gives -0.85, this scale
        // makes it -56.67, and the translation of (200 − 30) / 3 = 56.67 brings it to 0, the
        // centre of the view volume.
        glScalef(200 / 3.0f, 200 / 3.0f, 1);
        glOrtho(0, 200, 0, 200, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glInitNames();
        // The name stack must hold an entry before a name can be loaded, because glLoadName on an
        // empty stack is an error.
        glPushName(0);
        qbtimeline::Canvas select{qbtimeline::Canvas::SelectionMode{}};
        scene(select);
        glFlush();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        // Leaving selection mode returns the number of hit records, or a negative value if the
        // buffer overflowed.
        const GLint records = glRenderMode(GL_RENDER);
        ASSERT_GE(records, 0);
        std::vector<unsigned> glNames;
        unsigned glChoice = 0;
        GLuint best = 0;
        for (GLint r = 0, at = 0; r < records; ++r) {
            // A record is the name count, the least depth, the greatest depth and then the names,
            // so the top of the name stack is its last word.
            const GLuint count = buffer[at], maxDepth = buffer[at + 2], name = buffer[at + 3 + count - 1];
            glNames.push_back(name);
            // The strict comparison keeps the earlier record on a tie. A glChoice of 0 means that
            // no named record has been found yet.
            if (name != 0 && (glChoice == 0 || maxDepth < best)) {
                glChoice = name;
                best = maxDepth;
            }
            at += 3 + int(count);
        }
        qbtimeline::Canvas soft(pt[0], pt[1], 3, 3);
        scene(soft);
        std::vector<unsigned> softNames;
        for (const auto& h : soft.Hits()) softNames.push_back(h.name);
        // The whole list is compared, not just the winner, so a missing, extra or reordered hit
        // shows even where the choice agrees.
        EXPECT_EQ(softNames, glNames) << pt[0] << ", " << pt[1];
        EXPECT_EQ(soft.Choice(), glChoice) << pt[0] << ", " << pt[1];
    }
    window.restoreOldContext();
}

// Three clips with their sound (so each shows an audio icon and a transition can sit between
// them) and a title, in a 640 × 200 view: the video row spans y 91 to 181, cells from x 40.
struct PickFixture : ControlFixture {
    std::unique_ptr<Storyboard> s = storyboard();
    PickFixture() : ControlFixture(640, 200)
    {
        for (int i = 0; i < 3; ++i) storyboard_test::appendPair(*s, 100);
        addTitle(*s, 1, 20, 60);
        EXPECT_EQ(control->SetPlayList(s.get(), false), 0u);
        EXPECT_EQ(control->CalculatePlayListBoundingBox(true), 0u);
    }
    // The storyboard is destroyed before the control in the base, so the control lets go of it
    // first.
    ~PickFixture() { control->SetPlayList(nullptr, false); }
    Pickable Pick(float x, float y, unsigned expectedStatus = 0)
    {
        Pickable p;
        EXPECT_EQ(control->MouseHitDetectPoint(0, 0, x, y, &p), expectedStatus);
        return p;
    }
};

TEST(TimelinePicking, PointsOfAStoryboard)
{
    PickFixture f;
    // A cell is 160 wide for its 100 frames, so frame 100 is the left edge of the second cell: 40
    // + 160 = 200.
    ASSERT_EQ(f.s->SetFrameIndexPlayHeadLocation(100, false), 0u);  // play head on x 200
    // y grows upwards. Rows of 18 start at y 19, so the title row begins at 19 + 3 × 18 = 73 and
    // ends at 91, where the video row starts; adding 7 lands inside a row. At x 200 the play head
    // and a transition share the cell border, and only y decides between them.
    struct Case {
        const char* what;
        float x, y;
        unsigned type, subPart, trackIndex;
    } cases[] = {
        {"above the tracks", 400, 195, Pickable::Background, 0, 0},
        {"body of a cell", 100, 150, Pickable::Entry, Pickable::Body, 0},
        {"audio icon over the body", 189, 102, Pickable::Entry, Pickable::AudioIcon, 0},
        {"transition over the play head", 200, 136, Pickable::Transition, Pickable::AddTransition, 0},
        {"play head over a cell", 200, 160, Pickable::PlayHead, Pickable::Line, 0},
        {"handle", 204, 3, Pickable::PlayHead, Pickable::Knob, 0},
        {"empty title row", 600, 19 + 3 * 18 + 7, Pickable::Track, Pickable::VisualTrack, 1},
        {"music row", 300, 19 + 7, Pickable::Track, Pickable::AudibleTrack, 2},
        {"header tray", 20, 150, Pickable::Track, Pickable::VisualTrack, 0},
        {"outside, clamped onto the tray", -50, 150, Pickable::Track, Pickable::VisualTrack, 0},
    };
    for (const Case& c : cases) {
        const Pickable p = f.Pick(c.x, c.y);
        EXPECT_EQ(p.objectType, c.type) << c.what;
        EXPECT_EQ(p.subPart, c.subPart) << c.what;
        EXPECT_EQ(p.trackIndex, c.trackIndex) << c.what;
    }
    const Pickable body = f.Pick(100, 150);
    // x is counted from the start of the tracks, so the first cell has 0 although it is drawn from
    // 40.
    EXPECT_EQ(body.x, 0u);
    EXPECT_EQ(body.width, 160u);
    EXPECT_EQ(body.durationFrames, 100u);
    EXPECT_EQ(body.entry, storyboard_test::visualAt(*f.s, 0, 0));
    const Pickable add = f.Pick(200, 136);
    EXPECT_EQ(add.entry, storyboard_test::visualAt(*f.s, 0, 0)) << "a transition names its front entry";
}

// An entry the pass does not lay out (beyond the view's right edge) has no record: the answer is
// still 0, and the caller's record is left as it was, not made up without the cell's place.
TEST(TimelinePicking, AnEntryNotLaidOutLeavesTheRecordAsItWas)
{
    auto s = storyboard();
    for (int i = 0; i < 12; ++i) storyboard_test::appendPair(*s, 100);
    // Declared after the storyboard and so destroyed before it.
    ControlFixture f;
    ASSERT_EQ(f.control->SetPlayList(s.get(), false), 0u);
    ASSERT_EQ(f.control->CalculatePlayListBoundingBox(true), 0u);
    Pickable out;
    ASSERT_EQ(f.control->SelectObject(storyboard_test::visualAt(*s, 0, 0), Pickable::Entry, &out, true), 0u);
    ASSERT_EQ(out.entry, storyboard_test::visualAt(*s, 0, 0)) << "the first cell is in view";

    Pickable sentinel;
    // Values no pick is expected to give, so that any write to the record would show. The null
    // entry alone would prove little.
    sentinel.subPart = 77;
    sentinel.x = 12345;
    Pickable kept = sentinel;
    ASSERT_EQ(f.control->SelectObject(storyboard_test::visualAt(*s, 0, 11), Pickable::Entry, &kept, true), 0u);
    EXPECT_EQ(kept.entry, nullptr);
    EXPECT_EQ(kept.subPart, 77u);
    EXPECT_EQ(kept.x, 12345u);
}

TEST(TimelinePicking, TitleEdgesAndKnownEntries)
{
    PickFixture f;
    // Well past the title's frames 20 to 79, so that the play head's line is not what the picks
    // below hit.
    ASSERT_EQ(f.s->SetFrameIndexPlayHeadLocation(290, false), 0u);
    const auto l = f.control->LayoutSnapshot();
    PlayListTrackVisualizationMapElement title;
    // The track's layout also lists placeholders, so they are passed over to find the title
    // itself.
    for (const auto& [x, v] : l.tracks.at(1))
        for (const auto& e : v)
            if (!e.systemOwnedPlaceholder) title = e;
    // Wide enough for one unit in from either side and the middle to fall on three different
    // parts.
    ASSERT_GT(title.width, 20u);
    // The layout counts x from the start of the tracks, while a pick needs view coordinates, hence
    // the 40.
    const float y = 19 + 3 * 18 + 7, left = 40.0f + title.x;
    EXPECT_EQ(f.Pick(left + 1, y).subPart, Pickable::LeftEdge);
    EXPECT_EQ(f.Pick(left + title.width / 2.0f, y).subPart, Pickable::Body);
    EXPECT_EQ(f.Pick(left + title.width - 1, y).subPart, Pickable::RightEdge);

    // The record of a known entry: a secondary entry answers its first strip.
    Pickable out;
    auto* entry = storyboard_test::visualAt(*f.s, 1, title.entryIndex);
    ASSERT_EQ(f.control->SelectObject(entry, Pickable::Entry, &out, true), 0u);
    EXPECT_EQ(out.subPart, Pickable::LeftEdge);
    EXPECT_EQ(out.x, title.x);
    int type = 0;
    ASSERT_EQ(f.control->ConvertEntryAndPickedObjectTypeToPlayListType(entry, Pickable::Entry, &type, true), 0u);
    EXPECT_EQ(type, 11);
    // The same entry answers a different type when asked about as a transition, so the type
    // depends on both arguments.
    ASSERT_EQ(f.control->ConvertEntryAndPickedObjectTypeToPlayListType(entry, Pickable::Transition, &type, true), 0u);
    EXPECT_EQ(type, 17);

    // Two parts of one title, its left edge and its body, already make the selection mixed, which
    // is answered with 5.
    f.control->SetPickedObjects({f.Pick(left + 1, y), f.Pick(left + title.width / 2.0f, y)});
    Pickable::ObjectType t{};
    unsigned sub = 0;
    EXPECT_EQ(f.control->HomogeneousPickedObjectsInfo(&t, &sub, true), 5u);
    f.control->SetPickedObjects({f.Pick(100, 150)});
    ASSERT_EQ(f.control->HomogeneousPickedObjectsInfo(&t, &sub, true), 0u);
    EXPECT_EQ(t, Pickable::Entry);
}

}  // namespace
