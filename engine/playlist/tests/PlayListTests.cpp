/*
 * Checks the playlist engine by building small playlists in memory, editing them, and comparing
 * the render info, track lengths and status numbers with worked values. A typical test makes a
 * playlist on a frame grid, places entries by frame or index, and reads frames back through a
 * record. An edit may leave its track waiting for a parse; until then, edits by frame and lookups
 * answer 22. Entries in the playlist are separate objects from those handed in, so tests keep
 * their own and compare through the stored pointer. The persistence tests alone need real files,
 * which they write to a temporary directory.
 */
#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/playlist/QBMediaPlayerTimeCodeUtilities.h"
#include "engine/foundation/QBMediaPlayerSerializationArray.h"
#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/media/tests/MovieFixtures.h"
#include "libs/common/testing/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

using Video = QBMediaPlayerPlayListEntryVisualVideo;
using Solid = QBMediaPlayerPlayListEntryVisualSolidColor;
using Title = QBMediaPlayerPlayListEntryVisualTitle;
using Clip = QBMediaPlayerPlayListEntryAudibleClipAudio;
using Record = QBMediaPlayerPlayListRenderInfoVisual;
using AudioRecord = QBMediaPlayerPlayListRenderInfoAudible;
using VideoNode = QBMediaPlayerPlayListRenderInfoVisualNodeVideo;
using SolidNode = QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor;
using TitleNode = QBMediaPlayerPlayListRenderInfoVisualNodeTitle;
using TC = QBMediaPlayerTimeCodeUtilities;

namespace {

class TestPlayList : public QBMediaPlayerPlayList {
public:
    unsigned GetType() const override { return 1; }
};

// A one-clip editing playlist: it scrubs through its source.
class ScrubPlayList : public QBMediaPlayerPlayList {
public:
    unsigned GetType() const override { return PlayListAssetEditingVideo; }
    bool SupportsSubframeRendering() override { return true; }
};

// Describes a movie without any file behind it. Rate over scale is the length of a frame in
// seconds, so the defaults mean 25 frames a second, and 1001 with 30000 means 29.97.
QBMediaPlayerFileInfoVideoEx movie(unsigned frames, unsigned rate = 1, unsigned scale = 25)
{
    QBMediaPlayerFileInfoVideoEx info;
    info.numFrames = frames;
    info.rate = rate;
    info.scale = scale;
    info.width = 1920;
    info.height = 1080;
    info.codecFourCC = 0x51424844;
    info.numberOfStreams = 1;
    return info;
}

std::unique_ptr<Video> video(unsigned frames, const std::string& name = "/v/a.mov")
{
    return std::unique_ptr<Video>(Video::CreateFromFileInfo(name, movie(frames), true, nullptr));
}

std::unique_ptr<Clip> clip(unsigned frames, unsigned rate = 1, unsigned scale = 25, const std::string& name = "/v/a.mov")
{
    // The sound is made as long as the picture, to the nearest sample: 50 frames at 25 give 96000
    // samples, 300 frames at 29.97 give 480480. Working in double avoids 32-bit overflow, as 50 ×
    // 48000 fits but 300 × 1001 × 48000 does not.
    const unsigned samples = unsigned(double(frames) * rate * 48000 / scale + 0.5);
    return std::unique_ptr<Clip>(Clip::CreateFromFileInfo(name, {{48000, samples, 1}}, movie(frames, rate, scale), 0));
}

std::unique_ptr<TestPlayList> playlist(unsigned rate = 1, unsigned scale = 25)
{
    auto p = std::make_unique<TestPlayList>();
    // Init must succeed before anything is placed, since it sets the grid that frame positions are
    // counted on. A second Init on the same object answers 8.
    EXPECT_EQ(QBMediaPlayerPlayList::Init(p.get(), 1920, 1080, rate, scale, 48000, 1.0), 0u);
    return p;
}

// Places `e` on a visual track at frame F and parses.
QBMediaPlayerPlayListEntryVisual* place(QBMediaPlayerPlayList& p, QBMediaPlayerPlayListEntryVisual* e, unsigned F,
                                        unsigned track = 0, bool split = true)
{
    // The result points at the playlist's own entry, not at the one passed in, so later edits of
    // that entry by identity must use it. It is null when the placement is refused. With split
    // false, the rest of a user entry behind the new one is dropped instead of kept.
    QBMediaPlayerPlayListEntryVisual* stored = nullptr;
    EXPECT_EQ(p.SetPlayListEntryVisualAtPlayListFrameIndex(e, track, F, true, true, split, true, &stored), 0u);
    return stored;
}

QBMediaPlayerPlayListEntryAudible* placeAudio(TestPlayList& p, QBMediaPlayerPlayListEntryAudible* e, unsigned F,
                                              unsigned track = 0)
{
    // As for pictures, the pointer returned is the one the playlist knows the entry by, which is
    // what attaching and transitions need.
    QBMediaPlayerPlayListEntryAudible* stored = nullptr;
    EXPECT_EQ(p.SetPlayListEntryAudibleAtPlayListFrameIndex(e, track, F, true, true, true, true, &stored), 0u);
    return stored;
}

// Render info of one frame, taken in the constructor. The status is kept rather than checked,
// because some tests expect particular values. Nodes are read without a lock, which is fine here
// as the record belongs to this object alone.
struct Frame {
    Record record;
    unsigned status;
    Frame(TestPlayList& p, unsigned F) { status = p.GetFrameIndexRenderInfo(F, &record); }
    size_t size() const { return record.NodesUnsynced().size(); }
    template <class T>
    T* at(size_t i) const
    {
        // Null stands for both a missing node and a node of another kind. Tests use that to assert
        // the kind and the presence in one step.
        return i < size() ? dynamic_cast<T*>(record.NodesUnsynced()[i]) : nullptr;
    }
};

std::vector<unsigned> lengths(TestPlayList& p, unsigned track = 0)
{
    std::vector<unsigned> v;
    // The lengths are in playlist frames, not source frames, and include placeholders. A clip of
    // 100 source frames at double speed therefore counts as 50.
    EXPECT_EQ(p.GetVisualTrackEntriesPlayableFramesVector(track, &v), 0u);
    return v;
}

}  // namespace

// The order of the Init calls matters: a refused grid (rate 0, status 2) must leave the object
// unset so that the next call can succeed, and only the call after that one meets an already set
// playlist and gets 8.
TEST(PlayList, InitAndPropertiesRefuseBadGridsAndEmptyPlaylistsClearToBackground)
{
    TestPlayList p;
    double fps;
    EXPECT_EQ(p.GetPlayRate(&fps), 1u);  // no grid yet: nothing to divide by
    unsigned ms;
    EXPECT_EQ(p.GetVideoFrameDurationMilliseconds(&ms), 1u);
    EXPECT_EQ(QBMediaPlayerPlayList::Init(&p, 1920, 1080, 0, 25, 48000, 1.0), 2u);
    EXPECT_EQ(QBMediaPlayerPlayList::Init(&p, 1920, 1080, 1001, 30000, 48000, 1.0), 0u);
    EXPECT_EQ(QBMediaPlayerPlayList::Init(&p, 1920, 1080, 1, 25, 48000, 1.0), 8u);
    EXPECT_EQ(p.GetVideoFrameDurationMilliseconds(&ms), 0u);
    // One frame lasts 1001 / 30000 s, or 33.37 ms, which comes out as the whole number 33. Lengths
    // must not be built by adding up this number; the duration test below shows why.
    EXPECT_EQ(ms, 33u);

    // An alpha above 1 is refused. An alpha of 0.5 is accepted, yet reads back as 1.0: a
    // background that has been set is opaque. Clear puts it back to alpha 0, as the end of this
    // test checks.
    EXPECT_EQ(p.SetBackgroundColor(0.2, 0.4, 0.6, 1.5), 2u);
    EXPECT_EQ(p.SetBackgroundColor(0.2, 0.4, 0.6, 0.5), 0u);
    double r, g, b, a;
    p.GetBackgroundColor(&r, &g, &b, &a);
    EXPECT_EQ(a, 1.0);
    // With no entries the frame still succeeds and carries a single solid node, so a renderer has
    // something to clear the screen with.
    Frame f(p, 0);
    EXPECT_EQ(f.status, 0u);
    ASSERT_EQ(f.size(), 1u);
    ASSERT_NE(f.at<SolidNode>(0), nullptr);
    EXPECT_DOUBLE_EQ(f.at<SolidNode>(0)->red, 0.2);
    EXPECT_EQ(f.at<SolidNode>(0)->opacity, 1.0);
    EXPECT_TRUE(p.IsEmpty());
    p.Clear();
    p.GetBackgroundColor(&r, &g, &b, &a);
    EXPECT_EQ(a, 0.0);
}

TEST(PlayList, PlayHeadPointsAndLiveArea)
{
    auto p = playlist();
    unsigned frame;
    // On an empty playlist the play head accepts frame 5 but reads back as 0.0, because there is
    // no length to divide by. The in point is stricter and refuses.
    EXPECT_EQ(p->SetFrameIndexPlayHeadLocation(5, false), 0u);
    double x;
    p->GetNormalizedPlayHeadLocation(&x);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(p->SetFrameIndexPointIn(0), 2u);  // empty playlist: no frame to point at

    auto v = video(100);
    place(*p, v.get(), 0);
    // Play head and out point are normalized on different scales. The play head is a share of the
    // frame count, so 1.0 is frame 100, one past the last. The out point is a share of the last
    // frame's index, so frame 99 is 1.0 and 0.5 is 49.5.
    EXPECT_EQ(p->SetNormalizedPlayHeadLocation(1.0, false), 0u);
    p->GetFrameIndexPlayHeadLocation(&frame);
    EXPECT_EQ(frame, 100u);
    EXPECT_EQ(p->SetFrameIndexPointOut(99), 0u);
    p->GetNormalizedPointOut(&x);
    EXPECT_EQ(x, 1.0);
    p->SetNormalizedPointOut(0.5);
    p->GetFrameIndexPointOut(&frame);
    EXPECT_EQ(frame, 50u);  // 49.5 rounds half up

    // Live area: within 1e-9 of a whole frame counts as that frame, from either side.
    unsigned live;
    // Measured against 100 frames, the fractions are 50, 49.9999999995, 50.0000000005, 50.5 and
    // 100. Plain truncation would turn the second into 49 and plain rounding would turn the fourth
    // into 51, so the table pins down both the tolerance and the cutting off.
    const struct {
        double out;
        unsigned frames;
    } cases[] = {{0.5, 50}, {0.499999999995, 50}, {0.500000000005, 50}, {0.505, 50}, {1.0, 100}};
    for (auto& c : cases) {
        p->SetNormalizedPointOut(c.out);
        EXPECT_EQ(p->GetTotalNumLiveAreaFrames(&live), 0u);
        EXPECT_EQ(live, c.frames) << c.out;
    }
    std::string text;
    EXPECT_EQ(p->GetTotalNumPlayableFrames(0, &text), 2u);
    EXPECT_EQ(p->GetTotalNumPlayableFrames(5, &text), 2u);
    // Formats 1 to 4 are the valid ones; 0 and 5 just outside are refused. At 25 frames a second
    // no frame numbers are dropped, so the four agree: 100 frames are 4 seconds.
    for (unsigned format = 1; format <= 4; ++format) {
        EXPECT_EQ(p->GetTotalNumPlayableFrames(format, &text), 0u);
        EXPECT_EQ(text, "00:00:04:00");
    }
}

TEST(PlayList, DurationInMillisecondsDoesNotDriftAtNtscRates)
{
    auto p = playlist(1001, 30000);
    // One hour of 29.97: 107892 frames last 3599.9964 s.
    auto s = Solid::Create(0, 0, 0, 1, 107892, 1001, 30000);
    std::unique_ptr<Solid> owner(s);
    place(*p, s, 0);
    unsigned ms;
    ASSERT_EQ(p->GetPlayListDurationMilliseconds(&ms), 0u);
    // The length must come from the frame count in one step: 107892 × 1001 / 30000 s is 3599996.4
    // ms, cut to 3599996. Multiplying the whole 33 ms of one frame instead would give 3560436,
    // almost 40 seconds short.
    EXPECT_EQ(ms, 3599996u);
}

TEST(PlayList, OneVideoRendersItsSourceFramesThenBackground)
{
    auto p = playlist();
    auto v = video(100);
    // Set before placing, because the playlist renders its own entry and not this one.
    v->SetOpacity(0.5);
    place(*p, v.get(), 0);
    unsigned total;
    EXPECT_EQ(p->GetTotalNumPlayableFrames(&total), 0u);
    EXPECT_EQ(total, 100u);
    for (unsigned F : {0u, 57u, 99u}) {
        Frame f(*p, F);
        ASSERT_EQ(f.size(), 1u) << F;
        auto* n = f.at<VideoNode>(0);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->sourceFrameIndex, F);
        EXPECT_EQ(n->fileName, "/v/a.mov");
        EXPECT_EQ(n->playListFrameIndex, F);
        EXPECT_DOUBLE_EQ(n->opacity, 0.5);
        EXPECT_EQ(n->codecFourCC, 0x51424844u);
    }
    // Frame 100 is one past the last picture. It succeeds and gives the background, so code that
    // steps a frame too far gets a clear screen and not an error.
    Frame end(*p, 100);
    EXPECT_EQ(end.status, 0u);
    ASSERT_EQ(end.size(), 1u);
    EXPECT_NE(end.at<SolidNode>(0), nullptr);
    EXPECT_FALSE(p->IsEmpty());
}

// The mix runs from frame 39 of the first entry to frame 60 of the track: 11 frames before the cut
// at 50 and 10 after it, 21 together. The entries keep their places and the track keeps its
// length; each is merely shown beyond its own end of the cut.
TEST(PlayList, DissolveMixesOutgoingAndIncomingEntries)
{
    auto p = playlist();
    auto a = video(50, "/v/a.mov"), b = video(50, "/v/b.mov");
    auto* first = place(*p, a.get(), 0);
    place(*p, b.get(), 50);
    QBMediaPlayerPlayListEntryTransitionVisualDissolve dissolve;
    dissolve.SetFrontEntryNormalizedTransitionStart(0.8);  // head = nearest(49 × 0.8) = 39
    dissolve.SetBackEntryNormalizedTransitionEnd(0.2);     // tail = nearest(49 × 0.2) = 10; L = 21
    // The transition belongs to the entry in front, so it is set on the stored first entry once
    // its neighbour is in place.
    ASSERT_EQ(p->SetPlayListEntryTransitionVisual(first, &dissolve, ""), 0u);

    Frame f30(*p, 30);
    ASSERT_EQ(f30.size(), 1u);
    Frame f45(*p, 45);
    ASSERT_EQ(f45.size(), 2u);
    EXPECT_EQ(f45.at<VideoNode>(0)->fileName, "/v/a.mov");
    EXPECT_EQ(f45.at<VideoNode>(0)->sourceFrameIndex, 45u);
    EXPECT_DOUBLE_EQ(f45.at<VideoNode>(0)->opacity, 1.0);
    EXPECT_EQ(f45.at<VideoNode>(1)->fileName, "/v/b.mov");
    // The incoming entry is drawn over the outgoing one, which stays at full opacity. Frame 45 is
    // 6 frames into the mix that starts at 39, hence 6/21; frame 55 is 16 frames in, hence 16/21.
    EXPECT_DOUBLE_EQ(f45.at<VideoNode>(1)->opacity, 6.0 / 21);
    EXPECT_EQ(f45.at<VideoNode>(1)->sourceFrameIndex, 0u);  // before its in point: held at 0
    Frame f55(*p, 55);
    ASSERT_EQ(f55.size(), 2u);
    EXPECT_EQ(f55.at<VideoNode>(0)->fileName, "/v/a.mov");
    EXPECT_EQ(f55.at<VideoNode>(0)->sourceFrameIndex, 49u);  // past its source: the last frame
    EXPECT_EQ(f55.at<VideoNode>(1)->fileName, "/v/b.mov");
    EXPECT_DOUBLE_EQ(f55.at<VideoNode>(1)->opacity, 16.0 / 21);
    EXPECT_EQ(f55.at<VideoNode>(1)->sourceFrameIndex, 5u);
    // The first frame after the mix, 39 + 21. Only the incoming entry is left, at the source frame
    // it would show with a plain cut: 60 − 50 = 10.
    Frame f60(*p, 60);
    ASSERT_EQ(f60.size(), 1u);
    EXPECT_EQ(f60.at<VideoNode>(0)->sourceFrameIndex, 10u);
    Frame last(*p, 99);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last.at<VideoNode>(0)->sourceFrameIndex, 49u);
}

TEST(PlayList, ATrimmedEntryStartsAtTheSourceFrameOfItsInPoint)
{
    // The in point is kept as a fraction of the last source frame, here of 12. Fractions such as
    // 1/12 and 11/12 have no exact binary form, so cutting off instead of rounding could land a
    // frame early. In point 12 leaves a single frame, the shortest trim.
    for (unsigned in : {1u, 6u, 11u, 12u}) {
        auto p = playlist();
        auto v = video(13);
        ASSERT_EQ(v->SetFrameIndexPointIn(in), 0u);
        unsigned read = 0;
        ASSERT_EQ(v->GetFrameIndexPointIn(&read), 0u);
        ASSERT_EQ(read, in);
        place(*p, v.get(), 0);
        unsigned total = 0;
        ASSERT_EQ(p->GetTotalNumPlayableFrames(&total), 0u);
        for (unsigned F = 0; F < total; ++F) {
            Frame f(*p, F);
            ASSERT_EQ(f.status, 0u) << in << " " << F;
            ASSERT_NE(f.at<VideoNode>(0), nullptr) << in << " " << F;
            // Playlist frame F must show source frame in + F, so a trim neither repeats nor passes
            // over a frame at its start.
            EXPECT_EQ(f.at<VideoNode>(0)->sourceFrameIndex, in + F) << in << " " << F;
        }
    }

    // Coming in under a dissolve, the entry runs up to its in point and goes on from there.
    auto p = playlist();
    // The mix starts at nearest(19 × 0.8) = 15 and reaches nearest(6 × 0.2) = 1 frame past the cut
    // at 20, since b has 7 frames left after its trim.
    auto a = video(20, "/v/a.mov"), b = video(13, "/v/b.mov");
    ASSERT_EQ(b->SetFrameIndexPointIn(6), 0u);
    auto* first = place(*p, a.get(), 0);
    place(*p, b.get(), 20);
    QBMediaPlayerPlayListEntryTransitionVisualDissolve dissolve;
    dissolve.SetFrontEntryNormalizedTransitionStart(0.8);
    dissolve.SetBackEntryNormalizedTransitionEnd(0.2);
    ASSERT_EQ(p->SetPlayListEntryTransitionVisual(first, &dissolve, ""), 0u);
    // Frames 17 to 22 straddle the cut at 20. There b shows source frame 6 + (F − 20), so it
    // counts 3, 4, 5 up to its in point and goes on with 6, 7, 8. Unlike an untrimmed clip, it has
    // source frames before its in point to show.
    std::vector<unsigned> shown;
    for (unsigned F = 17; F < 23; ++F) {
        Frame f(*p, F);
        for (size_t i = 0; i < f.size(); ++i)
            if (auto* n = f.at<VideoNode>(i); n && n->fileName == "/v/b.mov") shown.push_back(n->sourceFrameIndex);
    }
    EXPECT_EQ(shown, (std::vector<unsigned>{3, 4, 5, 6, 7, 8}));
}

// Going out under a dissolve, a trimmed entry goes on from the frame after the last one it
// showed. Frame-index points are fractions of the source's last frame while lengths count whole
// frames of the ramp, so the trim-out frame need not be the frame after the last one shown.
TEST(PlayList, ATrimmedEntryGoesOutWithoutSkippingAFrame)
{
    struct Case {
        double speed;
        std::vector<unsigned> shown;  // the outgoing clip's source frames, in playlist order
    };
    const Case cases[] = {
        // 19 frames from 5, then 4 more under the next entry (tail nearest(19 × 0.2)).
        {1.0, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27}},
        {2.0, {4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        auto p = playlist();
        auto a = video(40, "/v/a.mov"), b = video(20, "/v/b.mov");
        ASSERT_EQ(a->SetSpeed(c.speed), 0u);
        ASSERT_EQ(a->SetFrameIndexPointIn(5), 0u);
        ASSERT_EQ(a->SetFrameIndexPointOut(24), 0u);
        auto* first = place(*p, a.get(), 0);
        // The next clip goes exactly where the first one ends, whatever length the speed and trim
        // give it. A fixed frame would either cut the first clip or leave a gap, and then the
        // transition would not join the two.
        place(*p, b.get(), lengths(*p)[0]);
        QBMediaPlayerPlayListEntryTransitionVisualDissolve dissolve;
        dissolve.SetFrontEntryNormalizedTransitionStart(0.8);
        dissolve.SetBackEntryNormalizedTransitionEnd(0.2);
        ASSERT_EQ(p->SetPlayListEntryTransitionVisual(first, &dissolve, ""), 0u);
        unsigned total = 0;
        ASSERT_EQ(p->GetTotalNumPlayableFrames(&total), 0u);
        std::vector<unsigned> shown;
        for (unsigned F = 0; F < total; ++F) {
            Frame f(*p, F);
            ASSERT_EQ(f.status, 0u) << F;
            // During the mix a frame holds nodes of both clips, so the file name picks out the
            // outgoing one. The list then shows a repeated or skipped source frame as a break in
            // its steps.
            for (size_t i = 0; i < f.size(); ++i)
                if (auto* n = f.at<VideoNode>(i); n && n->fileName == "/v/a.mov") shown.push_back(n->sourceFrameIndex);
        }
        EXPECT_EQ(shown, c.shown);
    }
}

// A clip of one rate after a cut on a grid of another: its first playlist frames show its first
// source frames, none passed over; it lasts the nearest whole count, trimmed to its source frames
// [in, out); its sound lasts as long; and scrubbing the clip alone shows, at each frame the play
// head stands on, the source frame the storyboard plays there.
TEST(PlayList, AClipOfAnotherRateShowsEveryFrameFromTheCutAndLastsTheNearestCount)
{
    // One row describes the same clip placed twice, whole and then trimmed. Rate and scale pairs
    // give the seconds per frame, so the count on the grid is frames × source frame length ÷ grid
    // frame length, to the nearest whole.
    struct Case {
        const char* what;
        unsigned sr, ss, pr, ps;  // source rate and grid as (rate, scale): 1001/30000 is 29.97
        unsigned frames, in, out;  // the second clip's trim in source frames; out 0 leaves it whole
        unsigned whole, length;  // the playlist frames of the whole clip and of the second clip
        std::vector<unsigned> first;  // the second clip's source frames from the cut on
        unsigned last;  // and at its last playlist frame
    };
    const Case cases[] = {
        // 360 frames of 30 last 359.64 frames of 29.97.
        {"30 on 29.97", 1, 30, 1001, 30000, 360, 0, 0, 360, 360, {0, 1, 2, 3}, 359},
        {"30 on 29.97, 20 to 80", 1, 30, 1001, 30000, 360, 20, 80, 360, 60, {20, 21, 22, 23}, 79},
        {"29.97 on 30", 1001, 30000, 1, 30, 360, 0, 0, 360, 360, {0, 1, 2, 3}, 359},
        {"25 on 25, 20 to 80", 1, 25, 1, 25, 100, 20, 80, 100, 60, {20, 21, 22, 23}, 79},
        // Two source frames to a playlist frame: 599.4 source frames of 29.97 last 299.7 frames.
        {"60 on 29.97", 1, 60, 1001, 30000, 600, 0, 0, 300, 300, {0, 2, 4, 6}, 599},
        {"60 on 29.97, 100 to 500", 1, 60, 1001, 30000, 600, 100, 500, 300, 200, {100, 102, 104, 106}, 498},
        {"24 on 30", 1, 24, 1, 30, 100, 0, 0, 125, 125, {0, 1, 2, 2, 3}, 99},
        {"30 on 25", 1, 30, 1, 25, 300, 0, 0, 250, 250, {0, 1, 2, 4}, 299},
        {"30 on 25, 30 to 270", 1, 30, 1, 25, 300, 30, 270, 250, 200, {30, 31, 32, 34}, 269},
    };
    // Gives the source frame of the first picture node and, on request, notes its file. On failure
    // it returns the largest unsigned value, which matches no expected frame, so the comparison
    // fails as well.
    auto sourceAt = [](QBMediaPlayerPlayList& p, unsigned F, std::vector<std::string>* names = nullptr) {
        Record r;
        EXPECT_EQ(p.GetFrameIndexRenderInfo(F, &r), 0u) << F;
        for (auto* n : r.NodesUnsynced())
            if (auto* v = dynamic_cast<VideoNode*>(n)) {
                if (names) names->push_back(v->fileName);
                return v->sourceFrameIndex;
            }
        ADD_FAILURE() << "no picture at frame " << F;
        return ~0u;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = playlist(c.pr, c.ps);
        const QBMediaPlayerFileInfoVideoEx info = movie(c.frames, c.sr, c.ss);
        std::unique_ptr<Video> a(Video::CreateFromFileInfo("/v/a.mov", info, true, nullptr));
        std::unique_ptr<Video> b(Video::CreateFromFileInfo("/v/b.mov", info, true, nullptr));
        auto sa = clip(c.frames, c.sr, c.ss, "/v/a.mov"), sb = clip(c.frames, c.sr, c.ss, "/v/b.mov");
        // Picture and sound get the same trim so that their lengths can be compared. An out point
        // of 0 in the table means no trim and is not passed on.
        if (c.out) {
            ASSERT_EQ(b->SetFrameIndexPointIn(c.in), 0u);
            ASSERT_EQ(b->SetFrameIndexPointOut(c.out), 0u);
            ASSERT_EQ(sb->SetFrameIndexPointIn(c.in), 0u);
            ASSERT_EQ(sb->SetFrameIndexPointOut(c.out), 0u);
        }
        place(*p, a.get(), 0);
        placeAudio(*p, sa.get(), 0);
        // The second clip is placed at the length the table expects of the first. Were the first
        // longer, it would be cut; were it shorter, a placeholder would fill the gap. Either way
        // the list of lengths checked below would differ.
        place(*p, b.get(), c.whole);
        placeAudio(*p, sb.get(), c.whole);
        EXPECT_EQ(lengths(*p), (std::vector<unsigned>{c.whole, c.length}));
        std::vector<unsigned> sounds;
        ASSERT_EQ(p->GetAudibleTrackEntriesPlayableFramesVector(0, &sounds), 0u);
        EXPECT_EQ(sounds, (std::vector<unsigned>{c.whole, c.length}));

        EXPECT_EQ(sourceAt(*p, 0), 0u);
        // The last frame catches drift that the first few cannot show: a wrong step of 1.0 instead
        // of 1.001 over hundreds of frames still looks right at the cut.
        EXPECT_EQ(sourceAt(*p, c.whole - 1), c.frames - 1) << "the whole clip ends on its last frame";
        std::vector<unsigned> first;
        std::vector<std::string> names;
        for (unsigned k = 0; k < c.first.size(); ++k) first.push_back(sourceAt(*p, c.whole + k, &names));
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(names, std::vector<std::string>(c.first.size(), "/v/b.mov"));
        EXPECT_EQ(sourceAt(*p, c.whole + c.length - 1), c.last);

        // The clip alone in its editor, the play head put on each frame in turn.
        ScrubPlayList alone;
        ASSERT_EQ(QBMediaPlayerPlayList::Init(&alone, 1920, 1080, c.pr, c.ps, 48000, 1.0), 0u);
        std::unique_ptr<Video> e(Video::CreateFromFileInfo("/v/a.mov", info, true, nullptr));
        place(alone, e.get(), 0);
        unsigned total = 0;
        ASSERT_EQ(alone.GetTotalNumPlayableFrames(&total), 0u);
        ASSERT_EQ(total, c.whole);
        for (unsigned F = 0; F < c.whole; ++F) {
            // The position goes through the play head and back as a fraction F / total, as a scrub
            // does. Where source and grid rates differ, a small error in that fraction could land
            // on the neighbouring source frame.
            ASSERT_EQ(alone.SetFrameIndexPlayHeadLocation(F, false), 0u);
            double x = 0;
            ASSERT_EQ(alone.GetNormalizedPlayHeadLocation(&x), 0u);
            Record r;
            ASSERT_EQ(alone.GetNormalizedRenderInfo(x, &r), 0u);
            ASSERT_EQ(r.NodesUnsynced().size(), 1u);
            auto* n = dynamic_cast<VideoNode*>(r.NodesUnsynced()[0]);
            ASSERT_NE(n, nullptr);
            // The first clip in p is the same whole clip from frame 0, so the two playlists must
            // agree frame by frame.
            ASSERT_EQ(n->sourceFrameIndex, sourceAt(*p, F)) << "frame " << F;
        }
    }
}

// A trim dragged to a point between two frames (as a trim bar on a screen of another density
// leaves it) renders every frame of the entry: its frames count from the frame the point falls on,
// as its length does, so the last one still lies inside the clip.
TEST(PlayList, ATrimBetweenFramesRendersEveryFrameOfTheEntry)
{
    // On 80 source frames the points fall at 79 times these fractions: about 19.73, 19.77, 0.995
    // and 78.005. None is a whole frame, and they lie on both sides of one, so length and first
    // frame must be rounded the same way.
    for (const double in : {0.2497, 0.2503, 0.0126, 0.9874}) {
        SCOPED_TRACE(in);
        auto p = playlist(1001, 30000);
        const QBMediaPlayerFileInfoVideoEx info = movie(80, 1001, 30000);
        std::unique_ptr<Video> v(Video::CreateFromFileInfo("/v/a.mov", info, true, nullptr));
        ASSERT_EQ(v->SetNormalizedPointIn(in), 0u);
        place(*p, v.get(), 0);
        unsigned total = 0;
        ASSERT_EQ(p->GetTotalNumPlayableFrames(&total), 0u);
        ASSERT_GT(total, 0u);
        unsigned before = 0;
        for (unsigned F = 0; F < total; ++F) {
            Record r;
            ASSERT_EQ(p->GetFrameIndexRenderInfo(F, &r), 0u) << "frame " << F << " of " << total;
            for (auto* n : r.NodesUnsynced())
                if (auto* node = dynamic_cast<VideoNode*>(n)) {
                    // Each picture must follow the one before it by exactly one. Together with the
                    // check that the run ends on 79, this fixes the whole sequence without naming
                    // the frame it starts on.
                    if (F > 0) EXPECT_EQ(node->sourceFrameIndex, before + 1) << "frame " << F;
                    before = node->sourceFrameIndex;
                }
        }
        EXPECT_EQ(before, 79u) << "the entry ends on the clip's last frame";
    }
}

TEST(PlayList, SpeedRampMapsPlaylistFramesToFasterSource)
{
    auto p = playlist();
    auto v = video(100);
    ASSERT_EQ(v->SetSpeed(2.0), 0u);
    place(*p, v.get(), 0);
    unsigned total;
    p->GetTotalNumPlayableFrames(&total);
    EXPECT_EQ(total, 50u);
    for (unsigned F : {0u, 10u, 25u, 49u}) {
        Frame f(*p, F);
        ASSERT_EQ(f.size(), 1u);
        // One source frame of leeway is left either way, as this test is about the doubled speed
        // and not about how positions between frames are rounded.
        EXPECT_NEAR(double(f.at<VideoNode>(0)->sourceFrameIndex), 2.0 * F, 1.0) << F;
    }
}

TEST(PlayList, TitleOverVideoDrawsAboveAndGapsAreTransparentPlaceholders)
{
    auto p = playlist();
    auto v = video(100);
    QBMediaPlayerStringAttribute style("/fonts/Title.ttf", QBMediaPlayerStringColor(1, 1, 0, 1), 36);
    std::unique_ptr<Title> t(Title::Create("Hello", &style));
    ASSERT_TRUE(t);
    t->SetFrameRateAndScale(1, 25);
    // A title has no media to take a length from, so its rate and its frame count are both given
    // before it is placed. Here it lasts 50 frames and covers 20 to 69.
    t->SetOriginalNumFrames(50);
    place(*p, v.get(), 0, 0);
    place(*p, t.get(), 20, 1);  // a 20-frame placeholder before it
    Frame f10(*p, 10);
    // Nodes come in track order, lowest first, so a later node is drawn over an earlier one. The
    // placeholder takes part as a solid with alpha 0 and hides nothing.
    ASSERT_EQ(f10.size(), 2u);
    EXPECT_NE(f10.at<VideoNode>(0), nullptr);
    ASSERT_NE(f10.at<SolidNode>(1), nullptr);
    EXPECT_EQ(f10.at<SolidNode>(1)->alpha, 0.0);
    Frame f30(*p, 30);
    ASSERT_EQ(f30.size(), 2u);
    EXPECT_EQ(f30.at<VideoNode>(0)->sourceFrameIndex, 30u);
    ASSERT_NE(f30.at<TitleNode>(1), nullptr);
    EXPECT_EQ(f30.at<TitleNode>(1)->titleText, "Hello");
    // Past frame 69 the title's track has ended, and an ended track adds no node, unlike the gap
    // before the title.
    Frame f80(*p, 80);
    ASSERT_EQ(f80.size(), 1u);
    bool ph;
    EXPECT_EQ(p->GetVisualEntryIsSystemOwnedPlaceholder(1, 0, &ph), 0u);
    EXPECT_TRUE(ph);
    bool owned;
    EXPECT_EQ(p->VisualRegionIsSystemOwned(1, 0, 10, &owned), 0u);
    EXPECT_TRUE(owned);
    // The placeholder covers frames 0 to 19 and this region reaches beyond it into the title. One
    // user-owned frame is enough for the answer to be false.
    EXPECT_EQ(p->VisualRegionIsSystemOwned(1, 10, 20, &owned), 0u);
    EXPECT_FALSE(owned);
}

TEST(PlayList, AudioUnderVideoTilesTheSourceFrameByFrame)
{
    // 29.97 with 48000 Hz: 1601.6 samples a frame, so the counts alternate.
    auto p = playlist(1001, 30000);
    auto v = video(10);
    auto c = clip(300, 1001, 30000);
    ASSERT_TRUE(c);
    placeAudio(*p, c.get(), 7);  // starts after a 7-frame silence
    AudioRecord r;
    // Each frame must start on the sample where the one before it stopped. Rounding 1601.6 to 1602
    // for each frame would overrun the clip by 120 samples after 300 frames, and 1601 would fall
    // 180 short.
    unsigned expectedStart = 0;
    for (unsigned F = 7; F < 307; ++F) {
        ASSERT_EQ(p->GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(F, &r), 0u);
        ASSERT_EQ(r.NodesUnsynced().size(), 1u);
        const auto& sub = r.NodesUnsynced()[0]->subsections[0];
        EXPECT_EQ(sub.fileName, "/v/a.mov");
        EXPECT_EQ(sub.sourceStartFrame, expectedStart) << F;
        EXPECT_EQ(sub.frameCount, r.GetAudioFrameCount());
        EXPECT_TRUE(sub.frameCount == 1601 || sub.frameCount == 1602);
        expectedStart += sub.frameCount;
    }
    EXPECT_EQ(expectedStart, 480480u);  // the whole clip, no gap or overlap
    ASSERT_EQ(p->GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(3, &r), 0u);
    EXPECT_TRUE(r.NodesUnsynced()[0]->subsections[0].fileName.empty());
    // Past the end the status is 2, unlike for pictures, yet the record still holds one node of
    // silence, so a player that ignores the status has something to play.
    EXPECT_EQ(p->GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(307, &r), 2u);
    ASSERT_EQ(r.NodesUnsynced().size(), 1u);
    EXPECT_TRUE(r.NodesUnsynced()[0]->subsections[0].fileName.empty());
}

TEST(PlayList, AudioAt25FramesAndDissolveGains)
{
    auto p = playlist();
    auto a = clip(50, 1, 25, "/a.wav"), b = clip(50, 1, 25, "/b.wav");
    auto* first = placeAudio(*p, a.get(), 0);
    placeAudio(*p, b.get(), 50);
    AudioRecord r;
    p->GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(10, &r);
    // At 25 frames a second a frame is exactly 48000 / 25 = 1920 samples, so frame 10 starts at
    // 19200.
    EXPECT_EQ(r.NodesUnsynced()[0]->subsections[0].sourceStartFrame, 19200u);
    EXPECT_EQ(r.NodesUnsynced()[0]->subsections[0].frameCount, 1920u);

    QBMediaPlayerPlayListEntryTransitionAudibleDissolve dissolve;
    dissolve.SetFrontEntryNormalizedTransitionStart(0.8);
    dissolve.SetBackEntryNormalizedTransitionEnd(0.2);
    ASSERT_EQ(p->SetPlayListEntryTransitionAudible(first, &dissolve, ""), 0u);
    // Frame 45: local 45 in a, ratios 6/21 and 7/21; the incoming entry comes first.
    p->GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(45, &r);
    // Gains are given for the start and the end of a frame, so that the sound ramps smoothly
    // inside it and meets the next frame's start. The two entries add up to 1 at both ends: 6/21
    // with 15/21, then 7/21 with 14/21.
    ASSERT_EQ(r.NodesUnsynced().size(), 2u);
    const auto& in = r.NodesUnsynced()[0]->subsections[0];
    const auto& out = r.NodesUnsynced()[1]->subsections[0];
    EXPECT_EQ(in.fileName, "/b.wav");
    EXPECT_DOUBLE_EQ(in.transitionGainStart, 6.0 / 21);
    EXPECT_DOUBLE_EQ(in.transitionGainEnd, 7.0 / 21);
    EXPECT_EQ(out.fileName, "/a.wav");
    EXPECT_DOUBLE_EQ(out.transitionGainStart, 15.0 / 21);
    EXPECT_DOUBLE_EQ(out.transitionGainEnd, 14.0 / 21);
    // Frame 55: the outgoing entry first, then the current one.
    p->GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(55, &r);
    ASSERT_EQ(r.NodesUnsynced().size(), 2u);
    EXPECT_EQ(r.NodesUnsynced()[0]->subsections[0].fileName, "/a.wav");
    EXPECT_DOUBLE_EQ(r.NodesUnsynced()[1]->subsections[0].transitionGainStart, 16.0 / 21);

    // Muting after the first playlist was built does not matter, because a second one is made for
    // it. A muted clip still gives a node with its file name, with gain 0, so it differs from
    // silence.
    a->SetMuted(true);
    auto muted = playlist();
    placeAudio(*muted, a.get(), 0);
    muted->GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(0, &r);
    EXPECT_EQ(r.NodesUnsynced()[0]->subsections[0].gain, 0.0);
    EXPECT_EQ(r.NodesUnsynced()[0]->subsections[0].fileName, "/a.wav");
}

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
        // The index is looked up from the stored pointer because it depends on what was cut: it is
        // 0 when the entry lands at frame 0 and 1 behind a kept head or a placeholder.
        ASSERT_EQ(p->GetTrackAndEntryIndicesFromInternalEntryAddress(stored, &track, &index, true), 0u);
        EXPECT_EQ(p->GetEntryStartAndDurationVisual(0, index, &start, &frames, true), 0u);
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
    // The 60 frames of placeholder become 20 before and 30 after the new 10, so the last entry
    // still starts at 60. Splitting happens although split is false, since dropping the rest would
    // move user entries.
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
    // With the last argument false the removal leaves the parse to the caller. This lets several
    // edits share one parse, but positions are unknown in between.
    ASSERT_EQ(p->RemovePlayListEntryVisual(0, 0, false), 0u);
    EXPECT_TRUE(p->ParseRequired());
    // The edited track has no record until parsed: the frame shows background only.
    Frame f(*p, 40);
    EXPECT_EQ(f.status, 0u);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NE(f.at<SolidNode>(0), nullptr);
    auto c = video(10);
    // Placing by frame needs to know where entries start, so it is refused while a parse is due.
    // Placing by index needs no positions and would be accepted.
    EXPECT_EQ(p->SetPlayListEntryVisualAtPlayListFrameIndex(c.get(), 0, 5, true, true, true, true, nullptr), 22u);
    unsigned total;
    EXPECT_EQ(p->GetTotalNumPlayableFrames(&total), 0u);  // parses first
    EXPECT_EQ(total, 30u);
    // With the first entry gone, b now starts at frame 0, so frame 10 shows it.
    Frame g(*p, 10);
    EXPECT_EQ(g.at<VideoNode>(0)->fileName, "/v/b.mov");
    // Removing an index past the end of a track that exists counts as success, while a track that
    // does not exist is an error.
    EXPECT_EQ(p->RemovePlayListEntryVisual(0, 7, true), 0u);
    EXPECT_EQ(p->RemovePlayListEntryVisual(3, 0, true), 2u);
}

TEST(PlayList, ReplacingWithBackgroundKeepsLaterStartFrames)
{
    auto p = playlist();
    auto a = video(100), b = video(20, "/v/b.mov");
    a->SetFrameIndexPointIn(10);
    a->SetFrameIndexPointOut(49);
    place(*p, a.get(), 0);
    place(*p, b.get(), 40);
    // Taken right before the edit, so the comparison holds whatever length the trim gives the
    // first entry. The placeholder must take over exactly that length, or b would move.
    const auto before = lengths(*p);
    ASSERT_EQ(p->RemovePlayListEntryVisualAndReplaceWithBackground(0, 0, true), 0u);
    EXPECT_EQ(lengths(*p), before);
    bool ph;
    p->GetVisualEntryIsSystemOwnedPlaceholder(0, 0, &ph);
    EXPECT_TRUE(ph);
    // Unlike plain removal, replacing needs an entry to take the length from, so an index past the
    // end answers 5 and leaves the track as it was.
    EXPECT_EQ(p->RemovePlayListEntryVisualAndReplaceWithBackground(0, 5, true), 5u);
    EXPECT_EQ(lengths(*p), before);
}

TEST(PlayList, PlacingAtIndexAndFindingEntries)
{
    auto p = playlist();
    auto a = video(10), b = video(20), c = video(30);
    QBMediaPlayerPlayListEntryVisual* sa = nullptr;
    // A new track can only begin at index 0, which keeps indices free of gaps. Placing at an index
    // that is taken pushes the later entries back: c goes in first and ends up behind a and b.
    EXPECT_EQ(p->SetPlayListEntryVisual(a.get(), 0, 1, true, &sa), 2u);  // new track: index 0 only
    EXPECT_EQ(p->SetPlayListEntryVisual(c.get(), 0, 0, true, nullptr), 0u);
    EXPECT_EQ(p->SetPlayListEntryVisual(a.get(), 0, 0, true, &sa), 0u);
    EXPECT_EQ(p->SetPlayListEntryVisual(b.get(), 0, 1, true, nullptr), 0u);
    EXPECT_EQ(lengths(*p), (std::vector<unsigned>{10, 20, 30}));
    const struct {
        unsigned frame, index;
    } lookups[] = {{0, 0}, {9, 0}, {10, 1}, {29, 1}, {30, 2}, {59, 2}};
    for (auto& l : lookups) {
        unsigned index;
        EXPECT_EQ(p->GetEntryIndexVisual(0, l.frame, &index, true), 0u);
        EXPECT_EQ(index, l.index) << l.frame;
    }
    unsigned index;
    EXPECT_EQ(p->GetEntryIndexVisual(0, 60, &index, true), 2u);
    // Track −1 searches all tracks of the kind. Only the stored pointer is known to the playlist;
    // the caller's own entry is not found, and neither is a picture entry among the sounds.
    EXPECT_TRUE(p->EntryExistsInTrack(QBMediaPlayerPlayList::TrackVisual, -1, sa, true));
    EXPECT_FALSE(p->EntryExistsInTrack(QBMediaPlayerPlayList::TrackVisual, 0, a.get(), true));
    EXPECT_FALSE(p->EntryExistsInTrack(QBMediaPlayerPlayList::TrackAudible, -1, sa, true));
}

// Drop-frame counting leaves out numbers, not pictures: at 29.97 two numbers are skipped at the
// start of each minute except each tenth one. So frame 1800 reads 00:01:00:02, and ten minutes
// hold 18000 − 9 × 2 = 17982 frames.
TEST(PlayList, TimeCodeText)
{
    EXPECT_EQ(TC::GetTimeCode(1001, 30000, 0, false, 1, 0, 0, 0, ':'), "01:00:00:00");
    EXPECT_EQ(TC::GetTimeCode(1, 30, 1799, false, 0, 0, 0, 0, ':'), "00:00:59:29");
    EXPECT_EQ(TC::GetTimeCode(1, 24, 47, false, 0, 0, 0, 0, ':'), "00:00:01:23");
    EXPECT_EQ(TC::GetTimeCode(1001, 30000, 1800, true, 0, 0, 0, 0, ':'), "00:01:00:02");
    EXPECT_EQ(TC::GetTimeCode(1001, 30000, 17982, true, 0, 0, 0, 0, ':'), "00:10:00:00");
    EXPECT_EQ(TC::GetTimeCode(1, 25, 0, false, "1:2:3:4", ' ', ':'), "01:02:03:04");
    EXPECT_EQ(TC::GetTimeCode(1, 25, 0, false, "", ' ', ':'), "00:00:00:00");
    // A fast grid is counted at a lower base rate: 120 frames at 120 a second read as one second
    // and no frames.
    EXPECT_EQ(TC::GetTimeCode(1, 120, 120, false, 0, 0, 0, 0, ':'), "00:00:01:00");
    EXPECT_EQ(TC::GetTimeCode(1, 25, 0, false, "-1:0:0:0", ' ', ':'), "");  // refused, not wrapped
    EXPECT_EQ(TC::GetTimeCode(0, 25, 0, false, 0, 0, 0, 0, ':'), "");
}

TEST(PlayList, TimeCodeTextAtEveryDropFrameRateAndPastADay)
{
    // Grid, frame number and start together give the text. At 59.94 four numbers are dropped, so
    // ten minutes hold 36000 − 36 = 35964 frames and half an hour three times that. An hour at
    // 29.97 holds 6 × 17982 = 107892, the unit of the wrapping rows.
    struct {
        unsigned rate, scale, frame;
        bool dropFrame;
        const char* start;
        const char* text;
    } const cases[] = {
        // 59.94 drop-frame drops 4 numbers a minute: 107,892 frames are half an hour.
        {1001, 60000, 107892, true, "", "00:30:00:00"},
        {1001, 60000, 3600, true, "", "00:01:00:04"},
        {1001, 60000, 35964, true, "", "00:10:00:00"},
        {1001, 60000, 107892, false, "", "00:29:58:12"},
        // Drop-frame hours wrap at 24 as plain ones do, and go on past 25.
        {1001, 30000, 24 * 107892, true, "", "00:00:00:00"},
        {1001, 30000, 25 * 107892 + 1800, true, "", "01:01:00:02"},
        {1, 25, 25 * 3600 * 25, false, "", "01:00:00:00"},
        // A drop-frame start is counted in drop-frame numbers.
        {1001, 30000, 1, true, "0:0:59:29", "00:01:00:02"},
        {1001, 30000, 0, true, "0:1:0:2", "00:01:00:02"},
        // The start is not folded by a fast grid's factor: it is counted at the base already.
        {1, 120, 0, false, "1:0:0:0", "01:00:00:00"},
        {1, 120, 120, false, "1:0:0:0", "01:00:01:00"},
        // No number is dropped at 25: a drop-frame flag there counts plainly.
        {1, 25, 1500, true, "", "00:01:00:00"},
        // A start that is no time code at the base gives no text.
        {1001, 30000, 0, true, "0:1:0:0", ""},
        {1, 25, 0, false, "0:0:0:25", ""},
        {1, 25, 0, false, "24:0:0:0", ""},
    };
    for (const auto& c : cases) {
        // The trace names the failing row by frame and by scale over rate, the usual way to read
        // frames a second.
        SCOPED_TRACE(std::to_string(c.frame) + " at " + std::to_string(c.scale) + "/" + std::to_string(c.rate));
        EXPECT_EQ(TC::GetTimeCode(c.rate, c.scale, c.frame, c.dropFrame, c.start, ' ', ':'), c.text);
    }
}

TEST(PlayList, RenderingWhileEditingFromAnotherThread)
{
    auto p = playlist();
    auto v = video(30);
    for (unsigned i = 0; i < 4; ++i) place(*p, v.get(), i * 30);
    std::atomic<bool> stop{false};
    std::thread renderer([&] {
        // The loop reads past the end as well as inside, and expects status 0 even while tracks
        // wait for a parse, because a frame without usable tracks falls back to the background.
        while (!stop) {
            for (unsigned F = 0; F < 150; F += 7) {
                Record r;
                EXPECT_EQ(p->GetFrameIndexRenderInfo(F, &r), 0u);
                AudioRecord a;
                p->GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(F, &a);
            }
        }
    });
    // A second reader takes every lock the playlist has, in the documented order, through
    // saving, snapshots and attachment queries.
    std::thread saver([&] {
        while (!stop) {
            QBMediaPlayerSerializationObject node;
            p->Serialize(&node);
            if (p->CreateAssociationSnapShot({}, 0, -1) == 0) {
                QBMediaPlayerPlayListEntryAssociationSnapShot snap;
                p->GetAssociationSnapShot(&snap);
            }
            double x;
            p->GetNormalizedPlayHeadLocation(&x);
        }
    });
    // Each round places an entry, removes one and parses. On odd rounds the removal leaves the
    // parse open, so for a moment the readers meet a track in that state; the parse at the end
    // lets the next placement by frame succeed.
    for (unsigned i = 0; i < 50; ++i) {
        auto w = video(10 + i % 7);
        p->SetPlayListEntryVisualAtPlayListFrameIndex(w.get(), 0, (i * 13) % 100, true, true, true, true, nullptr);
        p->RemovePlayListEntryVisual(0, i % 3, i % 2 == 0);
        p->ParsePlayList(QBMediaPlayerPlayList::TrackBoth, -1, true);
        p->SetNormalizedPlayHeadLocation(0.5, true);
    }
    // Both threads use the playlist and other locals by reference, so they have to be joined
    // before the test leaves this scope.
    stop = true;
    renderer.join();
    saver.join();
}

// A query of one kind holds only that kind's lock while asking whether any track waits for a
// parse, edits of the other kind going on meanwhile (a data race the thread checker reports).
TEST(PlayList, QueriesOfOneKindBesideEditsOfTheOther)
{
    auto p = playlist();
    auto v = video(30);
    place(*p, v.get(), 0);
    auto c = clip(30);
    std::atomic<bool> stop{false};
    std::thread editor([&] {
        // Every second edit leaves the sound track waiting for a parse, so the picture query keeps
        // running into changes of exactly the state it must not read without the right lock.
        for (unsigned i = 0; i < 200; ++i) EXPECT_EQ(p->SetPlayListEntryAudible(c.get(), 0, 0, i % 2 == 0, nullptr), 0u);
        stop = true;
    });
    while (!stop) {
        unsigned index = 0;
        // Both answers are right: the entry is found, or the query is refused because a track is
        // waiting. Any other status would mean it acted on a state that was half changed.
        const unsigned s = p->GetEntryIndexVisual(0, 5, &index, true);
        EXPECT_TRUE(s == 0u || s == 22u) << s;  // 22: waits for a parse
    }
    editor.join();
}

// The timeline's render thread asks whether the template is locked, holding no playlist lock,
// while the main thread locks or unlocks it (a data race the thread checker reports).
TEST(PlayList, TemplateLockReadBesideItsChange)
{
    auto p = playlist();
    unsigned seen = 0;
    std::thread renderer([&] {
        // The sum gives the reads an effect, so they cannot be dropped as unused. It is a plain
        // variable, written by this thread alone and read after the join.
        for (unsigned i = 0; i < 1000; ++i) seen += p->IsTemplateLocked();
    });
    // An odd index unlocks and the last index is 99, so the template ends unlocked, which the
    // final check relies on.
    for (unsigned i = 0; i < 100; ++i)
        EXPECT_EQ(p->SetTemplateLockState(i % 2 ? QBMediaPlayerPlayList::TemplateNotLocked
                                                : QBMediaPlayerPlayList::TemplateLocked),
                  0u);
    renderer.join();
    EXPECT_LE(seen, 1000u);
    EXPECT_FALSE(p->IsTemplateLocked());
}

// ---- Persistence ----

namespace {

using Node = QBMediaPlayerSerializationObject;

// Every frame's visual and audio render info as text, one line per node.
std::string describe(TestPlayList& p)
{
    // Two playlists can be compared with one string comparison, and a mismatch shows up as a
    // readable line. GUIDs are included, so equal text means the same entries and not merely
    // similar ones.
    std::ostringstream out;
    unsigned total = 0;
    p.GetTotalNumPlayableFrames(&total);
    out << "total " << total << "\n";
    // Goes one frame past the end, so the background is compared too. Its GUID is left out there
    // because it differs between calls.
    for (unsigned F = 0; F <= total; ++F) {
        Record r;
        out << F << " status " << p.GetFrameIndexRenderInfo(F, &r) << "\n";
        for (auto* n : r.NodesUnsynced()) {
            out << " type " << n->GetType() << " opacity " << n->opacity;
            if (F < total) out << " guid " << n->entryGUID.Get();  // the background's is fresh each time
            if (auto* v = dynamic_cast<VideoNode*>(n)) out << " video " << v->fileName << " " << v->sourceFrameIndex;
            if (auto* t = dynamic_cast<TitleNode*>(n)) out << " title " << t->titleText;
            if (auto* s = dynamic_cast<SolidNode*>(n)) out << " solid " << s->red << " " << s->alpha;
            out << "\n";
        }
        AudioRecord a;
        p.GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(F, &a);
        for (auto* n : a.NodesUnsynced())
            for (auto& s : n->subsections)
                out << " audio " << s.fileName << " " << s.sourceStartFrame << " " << s.frameCount << " " << s.gain
                    << " " << s.transitionGainStart << " " << s.transitionGainEnd << "\n";
    }
    return out.str();
}

// Media on disk for the saved playlists: reading one keeps only entries whose files are there.
struct Media {
    qb::test::TempDir dir{"qbplaylist"};
    std::string a = (dir.path / "a.mov").string(), b = (dir.path / "b.mov").string();
    std::string font = (dir.path / "Title.ttf").string();
    Media()
    {
        qbfixture::MovieSpec one;
        // One frame is enough, since the entries take their lengths from the facts passed to them
        // and the files only need to exist.
        one.frames = 1;
        EXPECT_TRUE(qbfixture::writeMovie(a, one));
        EXPECT_TRUE(qbfixture::writeMovie(b, one));
        // An empty file will do for the font: the tests that use it save and load the title but do
        // not draw it.
        std::FILE* f = std::fopen(font.c_str(), "wb");
        if (f) std::fclose(f);
    }
};

const Media& media()
{
    // Made on first use and shared, so the files are written once and stay until the program ends.
    // Playlists saved by different tests can therefore name the same paths.
    static const Media m;
    return m;
}

// Cuts, a dissolve, a title over video, a speed change and sound under the picture, with one
// attached pair.
std::unique_ptr<TestPlayList> sample()
{
    // The first clip covers 0 to 39, and the second, 60 frames at double speed, covers 40 to 69.
    // The title lies over frames 10 to 29 on track 1.
    auto p = playlist();
    auto a = video(40, media().a), b = video(60, media().b);
    b->SetSpeed(2.0);
    auto* first = place(*p, a.get(), 0);
    place(*p, b.get(), 40);
    QBMediaPlayerPlayListEntryTransitionVisualDissolve dissolve;
    dissolve.SetFrontEntryNormalizedTransitionStart(0.75);
    dissolve.SetBackEntryNormalizedTransitionEnd(0.25);
    p->SetPlayListEntryTransitionVisual(first, &dissolve, "");
    QBMediaPlayerStringAttribute style(media().font, QBMediaPlayerStringColor(1, 1, 1, 1), 24);
    std::unique_ptr<Title> t(Title::Create("Over", &style));
    t->SetFrameRateAndScale(1, 25);
    t->SetOriginalNumFrames(20);
    place(*p, t.get(), 10, 1);
    auto c = clip(40, 1, 25, media().a);
    auto* sound = placeAudio(*p, c.get(), 0);
    // Attaching works on stored entries, so both pointers come from the placing calls. Picture and
    // sound are both 40 frames long here.
    EXPECT_EQ(p->AttachPlayListEntryVisualAndAudible(first, sound), 0u);
    p->SetBackgroundColor(0.1, 0.2, 0.3, 1.0);
    p->SetFrameIndexPlayHeadLocation(12, false);
    return p;
}

std::unique_ptr<Node> save(TestPlayList& p)
{
    auto n = std::make_unique<Node>();
    EXPECT_EQ(p.Serialize(n.get()), 0u);
    return n;
}

}  // namespace

TEST(PlayListPersistence, RoundTripGivesTheSameRenderInfoAtEveryFrame)
{
    auto p = sample();
    auto node = std::make_unique<Node>();
    ASSERT_EQ(p->Serialize(node.get()), 0u);
    // Goes through text and not just through the node, so that whatever the text form cannot carry
    // would show up as a difference in the render info.
    auto json = SerializationObjectToJson(node.get());
    ASSERT_TRUE(json);
    Node back;
    ASSERT_EQ(JsonToSerializationObject(*json, &back), 0u);
    // Not initialized first: the frame grid comes from the saved node.
    TestPlayList q;
    ASSERT_EQ(q.Deserialize(&back), 0u);
    EXPECT_EQ(describe(q), describe(*p));
    // Attachments come back between the entries with their saved GUIDs.
    q.LockVisualTracksMapLock();
    auto* v = q.GetPlayListEntryVisual(0, 0);
    q.UnlockVisualTracksMapLock();
    QBMediaPlayerPlayListEntry* attached = nullptr;
    ASSERT_EQ(q.GetAttachedPlayListEntry(v, &attached), 0u);
    EXPECT_TRUE(QBMediaPlayerPlayListEntry::IsAudibleEntry(attached));
    double x;
    q.GetNormalizedPlayHeadLocation(&x);
    unsigned total;
    q.GetTotalNumPlayableFrames(&total);
    EXPECT_DOUBLE_EQ(x, 12.0 / total);  // frame ÷ total, as when the play head is set
    // Reading the same node again over a loaded playlist succeeds: no stale attachments.
    EXPECT_EQ(q.Deserialize(&back), 0u);
    EXPECT_EQ(describe(q), describe(*p));
}

// Each case saves a good playlist, damages one thing in the node and loads it into a playlist that
// already has content. The load must be refused with its own status and must leave the old content
// as it was, so nothing may be taken over before the whole node has been checked.
TEST(PlayListPersistence, BadNodesAreRefusedAndChangeNothing)
{
    auto source = sample();
    auto target = sample();
    const std::string before = describe(*target);

    struct Case {
        const char* what;
        std::function<void(Node*)> damage;
        unsigned status;
    } cases[] = {
        {"another class", [](Node* n) { n->SetSerializedClassName("QBMediaPlayerPlayListStandard"); }, 2},
        {"another version", [](Node* n) { n->SetVersion(1); }, 5},
        {"truncated: no background alpha",
         [](Node* n) {
             // GetMap fills a map of pointers to the node's own children. Writing to a child
             // through it changes the node directly, while adding, removing or renumbering
             // children takes effect only through SetMap.
             Node::NumericMapType m;
             n->GetMap(&m);
             m.erase(1037);
             n->SetMap(m);  // drops the child left out
         },
         5},
        {"zero rate",
         [](Node* n) {
             Node::NumericMapType m;
             n->GetMap(&m);
             m[1029]->SetUInt32(0);
         },
         2},
        {"a scalar of another kind",
         [](Node* n) {
             Node::NumericMapType m;
             n->GetMap(&m);
             m[1025]->SetString("wide");
         },
         4},
        {"attachment naming an entry that is not there",
         [](Node* n) {
             Node::NumericMapType m;
             n->GetMap(&m);
             Node::NumericMapType none;
             m[1039]->SetMap(none);
         },
         5},
        {"a gap in entry indices",
         [](Node* n) {
             Node::NumericMapType m, tracks, track, entries;
             n->GetMap(&m);
             m[1038]->GetMap(&tracks);
             tracks[0]->GetMap(&track);
             track[1040]->GetMap(&entries);
             // Moves the second entry from key 1 to key 5. The children themselves are intact, so
             // the load can notice this only by checking that the indices run on without a gap.
             entries[5] = entries[1];
             entries.erase(1);
             track[1040]->SetMap(entries);  // keys 0, 5
         },
         2},
    };
    for (auto& c : cases) {
        auto node = save(*source);
        c.damage(node.get());
        // The target is shared by all cases. A load that changed it would fail its own comparison
        // and the later ones too, so the first failure reported is the one to look at.
        EXPECT_EQ(target->Deserialize(node.get()), c.status) << c.what;
        EXPECT_TRUE(target->IsValid());
        EXPECT_EQ(describe(*target), before) << c.what;
    }
    // A truncated nested array does not even become a node.
    auto json = SerializationObjectToJson(save(*source).get());
    Node cut;
    EXPECT_NE(JsonToSerializationObject(json->substr(0, json->size() / 2), &cut), 0u);
}

TEST(PlayListAttachments, AttachDetachAndRemovalTogether)
{
    auto p = playlist();
    auto v = video(20), w = video(20);
    auto c = clip(20);
    auto* sv0 = place(*p, v.get(), 0, 0);
    // The pair is formed with the entry on track 1, while track 0 has an entry at the same index.
    // Code that looked up the partner by index alone would find the wrong one.
    auto* sv1 = place(*p, w.get(), 0, 1);  // same entry index on a higher track
    auto* sa = placeAudio(*p, c.get(), 0);
    EXPECT_EQ(p->AttachPlayListEntryVisualAndAudible(sv1, sa), 0u);
    // An entry has at most one partner. Attaching the same pair again and attaching the sound to
    // another picture are both refused, and the first pair stays.
    EXPECT_EQ(p->AttachPlayListEntryVisualAndAudible(sv1, sa), 5u);
    EXPECT_EQ(p->AttachPlayListEntryVisualAndAudible(sv0, sa), 5u);
    EXPECT_EQ(p->RemovePlayListEntryVisualAndAttachedAudible(0, 0), 5u);  // nothing attached to it
    EXPECT_EQ(p->RemovePlayListEntryVisualAndAttachedAudible(1, 0), 0u);
    unsigned n;
    p->GetNumAudibleTrackEntries(0, &n);
    EXPECT_EQ(n, 0u);

    // Removing one side detaches the other.
    auto* sa2 = placeAudio(*p, c.get(), 0);
    ASSERT_EQ(p->AttachPlayListEntryVisualAndAudible(sv0, sa2), 0u);
    ASSERT_EQ(p->RemovePlayListEntryVisual(0, 0, true), 0u);
    // Starts as something other than null, so the check below proves that the call clears the
    // result when it finds no partner. The old pointer is not followed, as its entry has been
    // removed.
    QBMediaPlayerPlayListEntry* attached = sv0;
    EXPECT_EQ(p->GetAttachedPlayListEntry(sa2, &attached), 5u);
    EXPECT_EQ(attached, nullptr);

    // A pair of unequal lengths is refused.
    auto longer = clip(21);
    // A clip of 20 frames with a sound of 21. Placing as a pair requires equal lengths.
    EXPECT_EQ(p->SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(v.get(), longer.get(), 0, 0, 40, nullptr,
                                                                      nullptr),
              2u);
}

// ---- Retrim, duration reset, defragmentation ----

namespace {

// A track of [placeholder 30, V 60 (source 100, in at frame 40), W 20].
std::unique_ptr<TestPlayList> retrimTrack()
{
    auto p = playlist();
    auto v = video(100, "/v/v.mov"), w = video(20, "/v/w.mov");
    // On 100 source frames 0.4 is 39.6, which rounds to frame 40 and leaves 60 frames. There are
    // thus 40 spare source frames before the in point and none after the end, which the retrim
    // table depends on.
    v->SetNormalizedPointIn(0.4);
    place(*p, v.get(), 30);
    place(*p, w.get(), 90);
    EXPECT_EQ(lengths(*p), (std::vector<unsigned>{30, 60, 20}));
    return p;
}

std::unique_ptr<Solid> placeholder(unsigned frames)
{
    std::unique_ptr<Solid> s(Solid::Create(0, 0, 0, 0, frames, 1, 25));
    // Marks the solid as filler owned by the playlist. Without the flag it would be an ordinary
    // user entry and would neither be eaten by its neighbours nor merged.
    s->systemOwnedPlaceholder = true;
    return s;
}

}  // namespace

TEST(PlayListEditing, RetrimOverATableOfPositions)
{
    // A negative head delta starts the entry earlier, a positive one later; a negative tail delta
    // ends it earlier. Neighbours that are user entries keep their place: room comes from
    // placeholders, and freed frames turn into them. Status 23 says that less was done than asked,
    // down to nothing at all.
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
    // The entry was never placed, so identity finds nothing and the answer is 5. A bad index in
    // the other form answers 2.
    EXPECT_EQ(p->RetrimPlayListEntryVisual(stray.get(), -1, 0, true), 5u);
    EXPECT_EQ(p->RetrimPlayListEntryVisual(0, 9, -1, 0, true), 2u);
}

TEST(PlayListEditing, AudibleRetrimKeepsTwoFrames)
{
    auto p = playlist();
    auto c = clip(5);
    placeAudio(*p, c.get(), 10);
    // The head would take 10 frames of 5. Sound keeps two frames where a picture keeps one, so 3
    // are freed and the status tells that the edit was cut short.
    EXPECT_EQ(p->RetrimPlayListEntryAudible(0, 1, 10, 0, true), 23u);
    std::vector<unsigned> v;
    p->GetAudibleTrackEntriesPlayableFramesVector(0, &v);
    EXPECT_EQ(v, (std::vector<unsigned>{10, 3, 2}));  // the freed head becomes its own placeholder
    // Joins the old gap of 10 and the freed 3 into one placeholder of 13. The sound still starts
    // at frame 13.
    EXPECT_EQ(p->DefragmentAudibleTrack(0, true, true), 0u);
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
    // Taking 20 from 21 would leave one frame, but the title keeps two, so 19 are freed and the
    // status is 23. The next entry stays at frame 21.
    EXPECT_EQ(p->ResetVariableLengthPlayListEntryDurationVisual(title, 0, -20, true), 23u);
    EXPECT_EQ(lengths(*p), (std::vector<unsigned>{2, 19, 10}));
    unsigned most;
    EXPECT_EQ(p->GetVariableLengthPlayListEntryMaximumDuration(title, &most), 0u);
    EXPECT_EQ(most, 21u);  // itself and the placeholder after it
    // Asks for 30 more but the placeholder holds 19, so the title grows back to 21 and stops at
    // the user entry.
    EXPECT_EQ(p->ResetVariableLengthPlayListEntryDurationVisual(title, 0, 30, true), 23u);
    EXPECT_EQ(lengths(*p), (std::vector<unsigned>{21, 10}));

    auto last = playlist();
    auto* lastTitle = place(*last, t.get(), 0);
    // Nothing follows the title on this track, so it may grow freely: 21 + 50 = 71. Its maximum is
    // then the largest 32-bit unsigned value, which stands for no limit.
    EXPECT_EQ(last->ResetVariableLengthPlayListEntryDurationVisual(lastTitle, 0, 50, true), 0u);
    EXPECT_EQ(lengths(*last), (std::vector<unsigned>{71}));
    EXPECT_EQ(last->GetVariableLengthPlayListEntryMaximumDuration(lastTitle, &most), 0u);
    EXPECT_EQ(most, 4294967295u);
    auto* v = last->GetPlayListEntryVisual(0, 0);
    auto clipEntry = video(5);
    place(*last, clipEntry.get(), 71);
    v = last->GetPlayListEntryVisual(0, 1);
    EXPECT_EQ(last->GetVariableLengthPlayListEntryMaximumDuration(v, &most), 5u);  // not variable length
}

// The deltas are playlist frames; a title at 30 fps on a 25 fps playlist counts its own length in
// 30ths of a second, so each reset must land on the playlist length asked for.
TEST(PlayListEditing, DurationResetCountsInPlayListFramesWhenTheTitleRateDiffers)
{
    QBMediaPlayerStringAttribute style("/fonts/Title.ttf", QBMediaPlayerStringColor(1, 1, 1, 1), 24);
    std::unique_ptr<Title> t(Title::Create("T", &style));
    ASSERT_EQ(t->SetFrameRateAndScale(1, 30), 0u);
    // 72 frames at 30 a second are 2.4 s, or 60 frames at 25. One playlist frame is 1.2 title
    // frames, so many playlist lengths have no whole title count: 37 would need 44.4.
    ASSERT_EQ(t->SetOriginalNumFrames(72), 0u);  // 60 frames at 25 fps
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
        // Placed at 200 so that a placeholder of 120 frames lies between it and the title. The
        // tail deltas are taken from or given to that gap, and the video must not move.
        place(*p, after.get(), 200);
        ASSERT_EQ(lengths(*p), (std::vector<unsigned>{20, 60, 120, 100})) << c.head << " " << c.tail;
        ASSERT_EQ(p->ResetVariableLengthPlayListEntryDurationVisual(title, c.head, c.tail, true), 0u)
            << c.head << " " << c.tail;
        auto got = lengths(*p);
        got.pop_back();  // the video after the gap
        EXPECT_EQ(got, c.expected) << c.head << " " << c.tail;
        unsigned total = 0;
        ASSERT_EQ(p->GetTotalNumPlayableFrames(&total), 0u);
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
                // Entries go in by index without a parse, as positions are not needed for that.
                // The single parse after the loop must come before defragmenting, which is refused
                // on a track that waits for one.
                p->SetPlayListEntryVisual(v.get(), 0, i++, false, nullptr);
            } else {
                auto s = placeholder(unsigned(-n));
                p->SetPlayListEntryVisual(s.get(), 0, i++, false, nullptr);
            }
        }
        ASSERT_EQ(p->ParsePlayList(QBMediaPlayerPlayList::TrackBoth, -1, true), 0u);
        EXPECT_EQ(p->DefragmentVisualTrack(0, true, true), 0u);
        // Neighbouring placeholders become one of their total length, so user entries keep their
        // start frames. Placeholders behind the last user entry go, and a track of nothing else
        // ends up with no entries.
        EXPECT_EQ(lengths(*p), c.expected);
    }
    auto p = playlist();
    auto s = placeholder(4);
    p->SetPlayListEntryVisual(s.get(), 0, 0, false, nullptr);
    EXPECT_EQ(p->DefragmentVisualTrack(0, true, true), 22u);  // not parsed: nothing destroyed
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
    EXPECT_EQ(p->DeleteDanglingTransitions(), 0u);
    // The first entry has a follower to mix with and keeps its transition. The second is last on
    // its track, so there is nothing for its transition to lead into.
    EXPECT_TRUE(sa->HasTransition());
    EXPECT_FALSE(sb->HasTransition());
}

TEST(PlayListAssociations, TitlesFollowTheSourceMomentOfTheirStoryboardEntry)
{
    // Storyboard track 0: 100 frames of placeholder, then A (101 source frames, in at 20).
    // A title on track 1 starts at frame 110: 0.3 of the way into A's source.
    auto build = [](TestPlayList& p, QBMediaPlayerPlayListEntryVisual** a) {
        auto v = video(101);
        // In at frame 20 of 0 to 100. The title starts 10 frames into A and so at source frame 30,
        // which is 0.3 of the last frame. The restore looks for this source moment, not for the
        // old distance from A's start.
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
        // Taken before the edit, since it records where the title lies relative to A's source. The
        // edit is then free to move or remove A, and the restore works from the record.
        ASSERT_EQ(p->CreateAssociationSnapShot({a}, 0, -1), 0u);
        QBMediaPlayerPlayListEntryAssociationSnapShot snap;
        p->GetAssociationSnapShot(&snap);
        ASSERT_EQ(snap.associationsToAlteredEntries.size(), 1u);
        EXPECT_NEAR(snap.associationsToAlteredEntries[0].AssociativeStartPoint, 0.3, 1e-12);
        EXPECT_EQ(snap.associationsToAlteredEntries[0].FrameIndexStartPoint, 110u);
        EXPECT_EQ(snap.excludedAudibleTrackIndex, -1);
        c.apply(*p);
        EXPECT_EQ(p->RestoreAssociations(), 0u) << c.edit;
        EXPECT_EQ(lengths(*p, 1), c.track1) << c.edit;
        p->GetAssociationSnapShot(&snap);
        EXPECT_EQ(snap.PlayScale, 24u);  // emptied
    }
    auto empty = playlist();
    EXPECT_EQ(empty->RestoreAssociations(), 0u);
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
    ASSERT_EQ(p->AttachPlayListEntryVisualAndAudible(title, sound), 0u);
    ASSERT_EQ(p->CreateAssociationSnapShot({a}, 0, -1), 0u);
    // The title has a sound attached, so moving it alone would pull the pair apart. The restore
    // answers 5, and both entries must still be in their tracks as the same objects.
    EXPECT_EQ(p->RestoreAssociations(), 5u);
    EXPECT_TRUE(p->EntryExistsInTrack(QBMediaPlayerPlayList::TrackVisual, 1, title, true));
    EXPECT_TRUE(p->EntryExistsInTrack(QBMediaPlayerPlayList::TrackAudible, 1, sound, true));
}

TEST(PlayListEntryText, LengthsAndPointsAsTimeCode)
{
    auto info = movie(100);
    info.startingTimeCode = "01:00:00:00";
    info.startingTimeCodeKnown = true;
    std::unique_ptr<Video> v(Video::CreateFromFileInfo("/v/a.mov", info, true, nullptr));
    ASSERT_TRUE(v);
    v->SetFrameIndexPointIn(25);
    std::string text;
    EXPECT_EQ(v->GetTotalNumFrames(1, 25, 1, &text), 0u);
    EXPECT_EQ(text, "00:00:04:00");
    // One second after the source's starting time code of one hour. Points are read on the
    // source's own clock, while the length above counts from zero.
    EXPECT_EQ(v->GetPointIn(3, &text), 0u);
    EXPECT_EQ(text, "01:00:01:00");  // from the source's starting time code
    EXPECT_EQ(v->GetPointIn(0, &text), 2u);
    EXPECT_EQ(v->GetNumPlayableFrames(1, 25, 5, &text), 2u);

    auto c = clip(300, 1001, 30000);
    EXPECT_EQ(c->GetTotalNumPlayListFrames(2, &text), 0u);
    EXPECT_EQ(text, "00:00:10:00");
    EXPECT_EQ(c->GetPointOut(0, 0, 4, &text), 0u);  // a zero grid counts at 29.97
    // The out point is the last frame, 299 counted from 0, so it reads 9 seconds and 29 frames
    // where the whole length reads 10 seconds.
    EXPECT_EQ(text, "00:00:09:29");
}

TEST(PlayListCopies, RateTableAndSuggestedProperties)
{
    const struct {
        // A rate is moved to the nearest one in a fixed list: 12.3 goes to 12.5, written as 2 and
        // 25, and 13.9 to 15. Below the list 10 becomes 12, and 60 becomes 59.94.
        double fps;
        unsigned rate, scale;
    } rows[] = {{12.3, 2, 25}, {13.9, 1, 15}, {24000.0 / 1001, 1001, 24000}, {24.7, 1, 25},
                {60, 1001, 60000}, {10, 1, 12}, {29.97, 1001, 30000}, {50, 1, 50}};
    for (auto& r : rows) {
        unsigned rate, scale;
        EXPECT_EQ(QBMediaPlayerPlayList::GetStandardRateAndScale(r.fps, &rate, &scale), 0u);
        EXPECT_EQ(rate, r.rate) << r.fps;
        EXPECT_EQ(scale, r.scale) << r.fps;
    }

    auto p = playlist();
    unsigned w, h, rate, scale, sr;
    double par;
    bool differs;
    // With no entries to go by, the answer is a default of 1920 by 1080 on a 30000 scale. The
    // playlist itself runs at 25, so it is reported as different.
    ASSERT_EQ(p->SuggestOptimalPlaybackProperties(&w, &h, &rate, &scale, &sr, &par, &differs), 0u);
    EXPECT_EQ(w, 1920u);
    EXPECT_EQ(h, 1080u);
    EXPECT_EQ(scale, 30000u);
    EXPECT_TRUE(differs);
    auto info = movie(100);
    info.width = 2704;
    info.height = 1520;
    std::unique_ptr<Video> wide(Video::CreateFromFileInfo("/v/w.mov", info, true, nullptr));
    place(*p, wide.get(), 0);
    ASSERT_EQ(p->SuggestOptimalPlaybackProperties(&w, &h, &rate, &scale, &sr, &par, &differs), 0u);
    EXPECT_EQ(w, 2704u);
    EXPECT_EQ(h, 1524u);
    EXPECT_EQ(rate, 1u);
    EXPECT_EQ(scale, 25u);
    EXPECT_EQ(sr, 48000u);

    // Titles alone carry no frame size: the default size at the titles' rate.
    auto titles = playlist();
    QBMediaPlayerStringAttribute style("/fonts/Title.ttf", QBMediaPlayerStringColor(1, 1, 1, 1), 24);
    std::unique_ptr<Title> t(Title::Create("T", &style));
    ASSERT_EQ(t->SetFrameRateAndScale(1, 50), 0u);
    place(*titles, t.get(), 0, 1);
    ASSERT_EQ(titles->SuggestOptimalPlaybackProperties(&w, &h, &rate, &scale, &sr, &par, &differs), 0u);
    EXPECT_EQ(w, 1920u);
    EXPECT_EQ(h, 1080u);
    // Compared as a quotient, since the same rate can be written with different pairs of numbers.
    EXPECT_EQ(double(scale) / rate, 50.0);
}

TEST(PlayListCopies, ReTimedCopyScalesPlacementAndRecountsVariableEntries)
{
    auto p = playlist();
    auto v = video(50);
    v->SetAutoFit(QBMediaPlayerPlayListEntryVisual::AutoFitNone);
    v->SetOrigin(100, 50);
    auto* sv = place(*p, v.get(), 0);
    auto s = std::unique_ptr<Solid>(Solid::Create(1, 0, 0, 1, 25, 1, 25));
    place(*p, s.get(), 0, 1);
    auto c = clip(50);
    auto* sa = placeAudio(*p, c.get(), 0);
    ASSERT_EQ(p->AttachPlayListEntryVisualAndAudible(sv, sa), 0u);

    TestPlayList copy;
    // Half the size and twice the frame rate. Origin and scale are halved to keep the layout, and
    // the solid's 25 frames become 50 so that it still lasts one second.
    ASSERT_EQ(QBMediaPlayerPlayList::Init(&copy, p.get(), 960, 540, 1, 50, 48000, 1.0), 0u);
    EXPECT_EQ(QBMediaPlayerPlayList::Init(&copy, p.get()), 8u);
    EXPECT_EQ(lengths(copy, 1), (std::vector<unsigned>{50}));  // one second either way
    Frame f(copy, 0);
    ASSERT_GE(f.size(), 1u);
    auto* n = f.at<VideoNode>(0);
    ASSERT_NE(n, nullptr);
    EXPECT_DOUBLE_EQ(n->originX, 50);
    EXPECT_DOUBLE_EQ(n->scaleX, 0.5);
    copy.LockVisualTracksMapLock();
    auto* cv = copy.GetPlayListEntryVisual(0, 0);
    copy.UnlockVisualTracksMapLock();
    QBMediaPlayerPlayListEntry* attached = nullptr;
    // The attachment must join the copies. Were it still pointing at the source's entries, the
    // lookup from the copied picture would find nothing.
    EXPECT_EQ(copy.GetAttachedPlayListEntry(cv, &attached), 0u);
    EXPECT_NE(cv->GetGUID(), sv->GetGUID());  // copies, not the source's entries

    TestPlayList same;
    ASSERT_EQ(QBMediaPlayerPlayList::Init(&same, p.get()), 0u);
    // Only the lengths of the texts can match: the copied entries have GUIDs of their own, and the
    // text contains them.
    EXPECT_EQ(describe(same).size(), describe(*p).size());
}

TEST(PlayListStoryboardTransitions, PairsGetAndLoseTransitionsByIndex)
{
    auto p = playlist();
    auto v = video(50), w = video(50, "/v/b.mov");
    auto a = clip(50), b = clip(50, 1, 25, "/v/b.mov");
    QBMediaPlayerPlayListEntryVisual *sv = nullptr, *sw = nullptr;
    QBMediaPlayerPlayListEntryAudible *sa = nullptr, *sb = nullptr;
    ASSERT_EQ(p->SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(v.get(), a.get(), 0, 0, 0, &sv, &sa), 0u);
    ASSERT_EQ(p->SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(w.get(), b.get(), 0, 0, 50, &sw, &sb), 0u);
    EXPECT_TRUE(p->StoryboardStyleTransitionSpaceAvailableOnStoryboardTrackEntry(0, 0));
    EXPECT_EQ(p->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 0), 0u);
    EXPECT_TRUE(sv->HasTransition());
    EXPECT_TRUE(sa->HasTransition());
    // Adding the transition has parsed the tracks already, so a caller can render at once.
    EXPECT_FALSE(p->ParseRequired());
    unsigned room = 0;
    EXPECT_EQ(p->StoryboardStyleTransitionSpaceAvailableOnAttachedEntries(sv, sa, &room), 0u);
    EXPECT_GT(room, 0u);
    EXPECT_EQ(p->SetStoryboardStyleTransitionDurationOnEntryVisualAndAttachedEntry(0, 0, 10, true), 0u);
    // The first picture belongs to the first sound, not to the second. Since a transition goes on
    // both halves of a pair, entries that are not attached to each other are refused.
    EXPECT_EQ(p->AddDefaultStoryboardStyleTransitionsToAttachedEntries(sv, sb), 5u);  // not attached to each other

    double start = 0;
    EXPECT_EQ(p->GetPlayListEntryTransitionVisualFrontEntryNormalizedTransitionStart(0, 0, &start), 0u);
    EXPECT_GT(start, 0.0);
    EXPECT_LT(start, 1.0);
    EXPECT_EQ(p->PlayListEntryTransitionVisualCreateNormalizedControlPoint(0, 0, 0.5), 5u);  // a dissolve has none
    // The second entry has no transition, which answers 5, the same status that a dissolve gives
    // when asked for control points it does not have.
    EXPECT_EQ(p->GetPlayListEntryTransitionVisualFrontEntryNormalizedTransitionStart(0, 1, &start), 5u);
    EXPECT_EQ(p->PlayListEntryTransitionAudibleResetControlPointsToDefault(0, 0), 5u);  // dissolve: refused

    EXPECT_EQ(p->RemoveStoryboardStyleTransitionsFromEntryVisualAndAttachedAudible(0, 0), 0u);
    EXPECT_FALSE(sv->HasTransition());
    EXPECT_FALSE(sa->HasTransition());
    EXPECT_EQ(lengths(*p), (std::vector<unsigned>{50, 50}));  // back to the plain cut

    QBMediaPlayerPlayListEntryTransitionVisualDissolve d;
    EXPECT_EQ(p->SetPlayListEntryTransitionVisual(0, 0, &d), 0u);
    EXPECT_EQ(p->SetPlayListEntryTransitionVisual(0, 5, &d), 5u);
    // Leaves the track waiting for a parse on purpose. The change of the transition below is then
    // refused with 22.
    p->RemovePlayListEntryVisual(0, 1, false);
    EXPECT_EQ(p->SetPlayListEntryTransitionVisualBackEntryNormalizedTransitionEnd(0, 0, 0.3), 22u);
}

TEST(PlayListDump, WalksTracksInOrder)
{
    auto p = playlist();
    auto v = video(50);
    place(*p, v.get(), 0);
    // Ends at frame 60, which becomes the length of the playlist. Tracks 1 and 2 do not exist, so
    // the dump must count the tracks it meets: this one is printed as number 1.
    place(*p, v.get(), 10, 3);
    testing::internal::CaptureStdout();
    EXPECT_EQ(p->DebugOutput(), 0u);
    EXPECT_EQ(p->DumpTemplateEntries(), 0u);
    EXPECT_EQ(p->DumpEntryAddresses(), 0u);
    EXPECT_EQ(p->DumpAttachmentMaps(), 0u);
    EXPECT_EQ(p->DumpAssociationSnapShot(), 0u);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("PlayList Properties: FrameLength:60"), std::string::npos);
    EXPECT_NE(out.find("VideoTrack:1 - "), std::string::npos);  // ordinals, not track indices
    EXPECT_EQ(out.find("VideoTrack:3"), std::string::npos);
    EXPECT_NE(out.find(" Track Total PlayFrames:60\n"), std::string::npos);
    EXPECT_NE(out.find("SnapShot PlayRate:1  PlayScale:25"), std::string::npos);
}

namespace {

// Counts change notices and can clear the flag from inside the handler. That call goes back into
// the playlist while it is still notifying, so the playlist has to allow this.
struct ChangeCounter : GlobalCallerCallTarget, GlobalCallerPropertiesChangedDelegate {
    QBMediaPlayerPlayList* playlist = nullptr;
    bool clearInHandler = false;
    int changes = 0;
    void playListPropertiesChangedNotification() override
    {
        ++changes;
        if (clearInHandler) playlist->ClearPlayListPropertiesHaveChanged();
    }
};

}  // namespace

TEST(PlayListTemplates, PropertiesFlagReplacementAndTemplatePreparation)
{
    auto p = playlist();
    auto counter = std::make_shared<ChangeCounter>();
    counter->playlist = p.get();
    p->Notifications().AddPlayListPropertiesChangedNotificationRequest(GlobalCallerCallTypeProcedure(counter));
    p->SetPlayListPropertiesHaveChanged(true);
    p->SetPlayListPropertiesHaveChanged(true);
    // Setting a flag that is already set sends no second notice. Handlers thus hear of the change
    // from clear to set, and not of each call.
    EXPECT_EQ(counter->changes, 1);
    EXPECT_TRUE(p->PlayListPropertiesHaveChanged());
    p->ClearPlayListPropertiesHaveChanged();
    counter->clearInHandler = true;
    p->SetPlayListPropertiesHaveChanged(true);
    // The flag has to be set before the handlers run. Set afterwards, it would overwrite the clear
    // made in the handler, and the change would be reported as still open.
    EXPECT_FALSE(p->PlayListPropertiesHaveChanged());  // the handler's clear wins
    p->SetPlayListPropertiesChangeInhibited(true);
    p->SetPlayListPropertiesHaveChanged(true);
    // The second notice came from the set after the clear. While changes are inhibited, a set
    // sends none, so the count stays at 2.
    EXPECT_EQ(counter->changes, 2);

    auto a = video(10), b = video(10);
    auto* sa = place(*p, a.get(), 0, 0);
    auto* sb = place(*p, b.get(), 0, 3);
    sa->SetTemplateRestriction(QBMediaPlayerPlayListEntry::ReplacementRequired);
    sb->SetTemplateRestriction(QBMediaPlayerPlayListEntry::ReplacementRequired);
    unsigned n;
    EXPECT_EQ(p->GetNumberOfEntriesMarkedAsReplacementRequired(&n), 0u);
    EXPECT_EQ(n, 2u);
    // The entry on track 3 is found before the one on track 0, so the search runs from the top
    // track down.
    EXPECT_EQ(p->GetFirstEntryMarkedAsReplacementRequired(), sb);
    EXPECT_TRUE(p->AllRequirementsSatisfiedForExportability());  // not locked
    // Locks the template and keeps the marks on storyboard track 0, while marks on other tracks
    // are cleared. From then on a mark that is left blocks the export, which it did not do while
    // unlocked.
    ASSERT_EQ(p->PrepareForStoryboardTemplateSerialization(0, 0), 0u);
    EXPECT_TRUE(p->IsTemplateLocked());
    QBMediaPlayerPlayListEntry::TemplateRestriction r;
    sb->GetTemplateRestriction(&r);
    EXPECT_EQ(r, QBMediaPlayerPlayListEntry::None);  // another track: cleared
    sa->GetTemplateRestriction(&r);
    EXPECT_EQ(r, QBMediaPlayerPlayListEntry::ReplacementRequired);  // kept
    EXPECT_FALSE(p->AllRequirementsSatisfiedForExportability());

    unsigned longest;
    EXPECT_EQ(p->GetVisualTrackLongestNonSystemOwnedAssetUntrimmedDurationInPlayListFrames(0, &longest), 0u);
    EXPECT_EQ(longest, 10u);
    EXPECT_EQ(p->GetVisualTrackLongestNonSystemOwnedAssetUntrimmedDurationInPlayListFrames(9, &longest), 2u);
    unsigned streams;
    EXPECT_EQ(p->GetNumberOfVideoStreams(&streams), 0u);
    EXPECT_EQ(streams, 1u);

    QBMediaPlayerStringAttribute style("/fonts/Title.ttf", QBMediaPlayerStringColor(1, 1, 1, 1), 24);
    std::unique_ptr<Title> t(Title::Create("T", &style));
    EXPECT_EQ(p->ReplacePlayListEntryVisual(sa, t.get(), ""), 2u);  // another kind
    auto c = video(10, "/v/c.mov");
    // The GUID states which entry the caller means to replace. If it does not match, nothing is
    // replaced; the kind of the new entry has to match as well.
    EXPECT_EQ(p->ReplacePlayListEntryVisual(sa, c.get(), "not-the-guid"), 2u);
    EXPECT_EQ(p->ReplacePlayListEntryVisual(sa, c.get(), sa->GetGUID().Get()), 0u);
    Frame f(*p, 0);
    EXPECT_EQ(f.at<VideoNode>(0)->fileName, "/v/c.mov");
}

TEST(PlayListHitTest, TopmostTitleFirstThenTheOneBelow)
{
    auto p = playlist();
    QBMediaPlayerStringAttribute style("DejaVuSans.ttf", QBMediaPlayerStringColor(1, 1, 1, 1), 60);
    std::unique_ptr<Title> t(Title::Create("Overlap", &style));
    t->SetFrameRateAndScale(1, 25);
    t->SetOriginalNumFrames(20);
    t->SetAutoFit(QBMediaPlayerPlayListEntryVisual::AutoFitNone);
    t->SetOrigin(100, 100);
    // The same title goes on tracks 1 and 2 at the same place, so the two boxes cover each other
    // and only the track order can decide between them.
    auto* lower = place(*p, t.get(), 0, 1);
    auto* upper = place(*p, t.get(), 0, 2);
    QBMediaPlayerPlayListEntryVisual* hit = nullptr;
    EXPECT_EQ(p->GetClickSelectableEntryVisual(0.1, 0.1, 4, nullptr, &hit), 2u);
    const double x = 200.0 / 1920, y = 120.0 / 1080;  // inside the text box right of the origin
    ASSERT_EQ(p->GetClickSelectableEntryVisual(x, y, 2, nullptr, &hit), 0u);
    EXPECT_EQ(hit, upper);
    // Passing the last hit asks for the next entry below it, which lets repeated clicks step down
    // through a pile. Below the lowest one the answer is 5 and the result is cleared.
    ASSERT_EQ(p->GetClickSelectableEntryVisual(x, y, 2, upper, &hit), 0u);
    EXPECT_EQ(hit, lower);
    EXPECT_EQ(p->GetClickSelectableEntryVisual(x, y, 2, lower, &hit), 5u);
    EXPECT_EQ(hit, nullptr);
    EXPECT_EQ(p->GetClickSelectableEntryVisual(0.9, 0.9, 2, nullptr, &hit), 5u);
}

TEST(PlayListAssets, VisualizationAssetCarriesThePlaylistsFacts)
{
    auto p = playlist();
    std::unique_ptr<Solid> a(Solid::Create(1, 0, 0, 1, 30, 1, 25)), b(Solid::Create(0, 1, 0, 1, 40, 1, 25));
    QBMediaPlayerPlayListEntryTransitionVisualDissolve d;
    d.SetFrontEntryNormalizedTransitionStart(0.75);
    d.SetBackEntryNormalizedTransitionEnd(0.25);
    // Set before placing, so the stored entry brings its transition along. The transition sits on
    // the front entry, but it is the second one that must report it as coming in.
    a->SetTransition(&d);
    auto* sa = place(*p, a.get(), 0);
    place(*p, b.get(), 30);
    QBMediaPlayerPlayListEntryVisualizationAsset asset;
    ASSERT_EQ(p->GetVisualizationAssetVisual(0, 1, 64, 36, QBMediaPlayerEnums::ColorSpaceBGRA,
                                             QBMediaPlayerEnums::BitDepth8, 1, false, &asset),
              0u);
    EXPECT_EQ(asset.playableFrames, 40u);
    EXPECT_EQ(asset.frameRate, 25.0f);
    EXPECT_TRUE(asset.transitionIn);
    EXPECT_EQ(asset.previousEntry, sa);
    // The front starts mixing at 0.75 of its length, so the share it gives up is 1 − 0.75 = 0.25.
    // The back's end point of 0.25 is its share already.
    EXPECT_DOUBLE_EQ(asset.frontShare, 0.25);
    EXPECT_DOUBLE_EQ(asset.backShare, 0.25);
    EXPECT_EQ(p->ReleaseVisualizationAsset(&asset), 0u);
    EXPECT_EQ(p->GetVisualizationAssetVisual(0, 2, 64, 36, QBMediaPlayerEnums::ColorSpaceBGRA,
                                             QBMediaPlayerEnums::BitDepth8, 1, false, &asset),
              2u);
}

TEST(PlayListCopies, ReTimingKeepsTheCopyWithinAFrameOfTheSource)
{
    auto p = playlist(1001, 30000);
    for (unsigned i = 0; i < 10; ++i) {
        auto v = std::unique_ptr<Video>(Video::CreateFromFileInfo("/v/a.mov", movie(120, 1001, 30000), true, nullptr));
        v->SetFrameIndexPointOut(99);  // 100 source frames, with room after the out point
        // The entries stand 99 frames apart, about 3.3033 s or 82.58 frames at 25. Rounding ten of
        // them to 83 one by one would make the copy roughly 0.17 s too long, four times the 0.04 s
        // allowed here. Rounding errors must therefore be balanced across the track.
        place(*p, v.get(), i * 99);
    }
    double sourceSeconds, copySeconds;
    p->GetPlayListDurationSeconds(&sourceSeconds);
    TestPlayList copy;
    ASSERT_EQ(QBMediaPlayerPlayList::Init(&copy, p.get(), 1920, 1080, 1, 25, 48000, 1.0), 0u);
    copy.GetPlayListDurationSeconds(&copySeconds);
    EXPECT_LE(std::fabs(copySeconds - sourceSeconds), 1.0 / 25 + 1e-9) << sourceSeconds << " " << copySeconds;
}

TEST(PlayList, NormalizedRenderInfoRoundsAndRefusesPositionsOffThePlaylist)
{
    auto p = playlist();
    auto v = video(101);
    place(*p, v.get(), 0);
    Record r;
    ASSERT_EQ(p->GetNormalizedRenderInfo(0.5, &r), 0u);
    ASSERT_EQ(r.NodesUnsynced().size(), 1u);
    EXPECT_EQ(dynamic_cast<VideoNode*>(r.NodesUnsynced()[0])->sourceFrameIndex, 50u);
    // Positions before 0 and after 1 are not errors: they give status 0 and the background alone.
    // The missing record further down is refused, as there is nowhere to put an answer.
    for (double off : {-0.1, 1.5}) {
        Record bg;
        EXPECT_EQ(p->GetNormalizedRenderInfo(off, &bg), 0u);
        ASSERT_EQ(bg.NodesUnsynced().size(), 1u);
        EXPECT_NE(dynamic_cast<SolidNode*>(bg.NodesUnsynced()[0]), nullptr);
    }
    EXPECT_EQ(p->GetNormalizedRenderInfo(0.5, nullptr), 2u);
}
