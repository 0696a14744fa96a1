// What a storyboard renders at each frame: cuts, trims, dissolves, rates, titles over video, sound
// under the picture, and which title a point hits.

#include "engine/playlist/tests/PlayListTestHelpers.h"

#include <gtest/gtest.h>

using namespace playlisttest;

TEST(PlayList, OneVideoRendersItsSourceFramesThenBackground)
{
    auto p = playlist();
    auto v = video(100);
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
    Frame end(*p, 100);
    EXPECT_EQ(end.status, 0u);
    ASSERT_EQ(end.size(), 1u);
    EXPECT_NE(end.at<SolidNode>(0), nullptr);
    EXPECT_FALSE(p->IsEmpty());
}

TEST(PlayList, DissolveMixesOutgoingAndIncomingEntries)
{
    auto p = playlist();
    auto a = video(50, "/v/a.mov"), b = video(50, "/v/b.mov");
    auto* first = place(*p, a.get(), 0);
    place(*p, b.get(), 50);
    QBMediaPlayerPlayListEntryTransitionVisualDissolve dissolve;
    dissolve.SetFrontEntryNormalizedTransitionStart(0.8);  // 0.2 of 50 frames: head = 40
    dissolve.SetBackEntryNormalizedTransitionEnd(0.2);     // tail = 10; L = 20
    ASSERT_EQ(p->SetPlayListEntryTransitionVisual(first, &dissolve, ""), 0u);

    Frame f30(*p, 30);
    ASSERT_EQ(f30.size(), 1u);
    Frame f45(*p, 45);
    ASSERT_EQ(f45.size(), 2u);
    EXPECT_EQ(f45.at<VideoNode>(0)->fileName, "/v/a.mov");
    EXPECT_EQ(f45.at<VideoNode>(0)->sourceFrameIndex, 45u);
    EXPECT_DOUBLE_EQ(f45.at<VideoNode>(0)->opacity, 1.0);
    EXPECT_EQ(f45.at<VideoNode>(1)->fileName, "/v/b.mov");
    EXPECT_DOUBLE_EQ(f45.at<VideoNode>(1)->opacity, 5.0 / 20);
    EXPECT_EQ(f45.at<VideoNode>(1)->sourceFrameIndex, 0u);  // before its in point: held at 0
    Frame f55(*p, 55);
    ASSERT_EQ(f55.size(), 2u);
    EXPECT_EQ(f55.at<VideoNode>(0)->fileName, "/v/a.mov");
    EXPECT_EQ(f55.at<VideoNode>(0)->sourceFrameIndex, 49u);  // past its source: the last frame
    EXPECT_EQ(f55.at<VideoNode>(1)->fileName, "/v/b.mov");
    EXPECT_DOUBLE_EQ(f55.at<VideoNode>(1)->opacity, 15.0 / 20);
    EXPECT_EQ(f55.at<VideoNode>(1)->sourceFrameIndex, 5u);
    Frame f60(*p, 60);
    ASSERT_EQ(f60.size(), 1u);
    EXPECT_EQ(f60.at<VideoNode>(0)->sourceFrameIndex, 10u);
    Frame last(*p, 99);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last.at<VideoNode>(0)->sourceFrameIndex, 49u);
}

TEST(PlayList, ATrimmedEntryStartsAtTheSourceFrameOfItsInPoint)
{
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
            EXPECT_EQ(f.at<VideoNode>(0)->sourceFrameIndex, in + F) << in << " " << F;
        }
    }

    // Coming in under a dissolve, the entry runs up to its in point and goes on from there.
    auto p = playlist();
    auto a = video(20, "/v/a.mov"), b = video(13, "/v/b.mov");
    ASSERT_EQ(b->SetFrameIndexPointIn(6), 0u);
    auto* first = place(*p, a.get(), 0);
    place(*p, b.get(), 20);
    QBMediaPlayerPlayListEntryTransitionVisualDissolve dissolve;
    dissolve.SetFrontEntryNormalizedTransitionStart(0.8);
    dissolve.SetBackEntryNormalizedTransitionEnd(0.2);
    ASSERT_EQ(p->SetPlayListEntryTransitionVisual(first, &dissolve, ""), 0u);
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
        // 20 frames from 5 up to the out frame 24, then 4 more under the next entry (tail
        // nearest(20 × 0.2)).
        {1.0, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28}},
        // From the in frame 5 on every other frame: up to 23, the last before 24, then 4 more.
        {2.0, {5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        auto p = playlist();
        auto a = video(40, "/v/a.mov"), b = video(20, "/v/b.mov");
        ASSERT_EQ(a->SetSpeed(c.speed), 0u);
        ASSERT_EQ(a->SetFrameIndexPointIn(5), 0u);
        ASSERT_EQ(a->SetFrameIndexPointOut(24), 0u);
        auto* first = place(*p, a.get(), 0);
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
            for (size_t i = 0; i < f.size(); ++i)
                if (auto* n = f.at<VideoNode>(i); n && n->fileName == "/v/a.mov") shown.push_back(n->sourceFrameIndex);
        }
        EXPECT_EQ(shown, c.shown);
    }
}

// A clip of one rate after a cut on a grid of another: its first playlist frames show its first
// source frames, none passed over; it lasts the nearest whole count, trimmed to its source frames
// from in up to out; its sound lasts as long; and scrubbing the clip alone shows, at each frame
// the play head stands on, the source frame the storyboard plays there.
TEST(PlayList, AClipOfAnotherRateShowsEveryFrameFromTheCutAndLastsTheNearestCount)
{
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
        {"30 on 29.97, 20 to 80", 1, 30, 1001, 30000, 360, 20, 80, 360, 61, {20, 21, 22, 23}, 80},
        {"29.97 on 30", 1001, 30000, 1, 30, 360, 0, 0, 360, 360, {0, 1, 2, 3}, 359},
        {"25 on 25, 20 to 80", 1, 25, 1, 25, 100, 20, 80, 100, 61, {20, 21, 22, 23}, 80},
        // Two source frames to a playlist frame: 599.4 source frames of 29.97 last 299.7 frames.
        {"60 on 29.97", 1, 60, 1001, 30000, 600, 0, 0, 300, 300, {0, 2, 4, 6}, 599},
        {"60 on 29.97, 100 to 500", 1, 60, 1001, 30000, 600, 100, 500, 300, 201, {100, 102, 104, 106}, 500},
        {"24 on 30", 1, 24, 1, 30, 100, 0, 0, 125, 125, {0, 1, 2, 2, 3}, 99},
        {"30 on 25", 1, 30, 1, 25, 300, 0, 0, 250, 250, {0, 1, 2, 4}, 299},
        {"30 on 25, 30 to 270", 1, 30, 1, 25, 300, 30, 270, 250, 201, {30, 31, 32, 34}, 270},
    };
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
        if (c.out) {
            ASSERT_EQ(b->SetFrameIndexPointIn(c.in), 0u);
            ASSERT_EQ(b->SetFrameIndexPointOut(c.out), 0u);
            ASSERT_EQ(sb->SetFrameIndexPointIn(c.in), 0u);
            ASSERT_EQ(sb->SetFrameIndexPointOut(c.out), 0u);
        }
        place(*p, a.get(), 0);
        placeAudio(*p, sa.get(), 0);
        place(*p, b.get(), c.whole);
        placeAudio(*p, sb.get(), c.whole);
        EXPECT_EQ(lengths(*p), (std::vector<unsigned>{c.whole, c.length}));
        std::vector<unsigned> sounds;
        ASSERT_EQ(p->GetAudibleTrackEntriesPlayableFramesVector(0, &sounds), 0u);
        EXPECT_EQ(sounds, (std::vector<unsigned>{c.whole, c.length}));

        EXPECT_EQ(sourceAt(*p, 0), 0u);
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
            ASSERT_EQ(alone.SetFrameIndexPlayHeadLocation(F, false), 0u);
            double x = 0;
            ASSERT_EQ(alone.GetNormalizedPlayHeadLocation(&x), 0u);
            Record r;
            ASSERT_EQ(alone.GetNormalizedRenderInfo(x, &r), 0u);
            ASSERT_EQ(r.NodesUnsynced().size(), 1u);
            auto* n = dynamic_cast<VideoNode*>(r.NodesUnsynced()[0]);
            ASSERT_NE(n, nullptr);
            ASSERT_EQ(n->sourceFrameIndex, sourceAt(*p, F)) << "frame " << F;
        }
    }
}

// A trim dragged to a point between two frames (as a trim bar on a screen of another density
// leaves it) renders every frame of the entry: its frames count from the frame the point falls on,
// as its length does, so the last one still lies inside the clip.
TEST(PlayList, ATrimBetweenFramesRendersEveryFrameOfTheEntry)
{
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
    t->SetOriginalNumFrames(50);
    place(*p, v.get(), 0, 0);
    place(*p, t.get(), 20, 1);  // a 20-frame placeholder before it
    Frame f10(*p, 10);
    ASSERT_EQ(f10.size(), 2u);
    EXPECT_NE(f10.at<VideoNode>(0), nullptr);
    ASSERT_NE(f10.at<SolidNode>(1), nullptr);
    EXPECT_EQ(f10.at<SolidNode>(1)->alpha, 0.0);
    Frame f30(*p, 30);
    ASSERT_EQ(f30.size(), 2u);
    EXPECT_EQ(f30.at<VideoNode>(0)->sourceFrameIndex, 30u);
    ASSERT_NE(f30.at<TitleNode>(1), nullptr);
    EXPECT_EQ(f30.at<TitleNode>(1)->titleText, "Hello");
    Frame f80(*p, 80);
    ASSERT_EQ(f80.size(), 1u);
    bool ph;
    EXPECT_EQ(p->GetVisualEntryIsSystemOwnedPlaceholder(1, 0, &ph), 0u);
    EXPECT_TRUE(ph);
    bool owned;
    EXPECT_EQ(p->VisualRegionIsSystemOwned(1, 0, 10, &owned), 0u);
    EXPECT_TRUE(owned);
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
    EXPECT_EQ(r.NodesUnsynced()[0]->subsections[0].sourceStartFrame, 19200u);
    EXPECT_EQ(r.NodesUnsynced()[0]->subsections[0].frameCount, 1920u);

    QBMediaPlayerPlayListEntryTransitionAudibleDissolve dissolve;
    dissolve.SetFrontEntryNormalizedTransitionStart(0.8);
    dissolve.SetBackEntryNormalizedTransitionEnd(0.2);
    ASSERT_EQ(p->SetPlayListEntryTransitionAudible(first, &dissolve, ""), 0u);
    // Frame 45: local 45 in a, ratios 5/20 and 6/20; the incoming entry comes first.
    p->GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(45, &r);
    ASSERT_EQ(r.NodesUnsynced().size(), 2u);
    const auto& in = r.NodesUnsynced()[0]->subsections[0];
    const auto& out = r.NodesUnsynced()[1]->subsections[0];
    EXPECT_EQ(in.fileName, "/b.wav");
    EXPECT_DOUBLE_EQ(in.transitionGainStart, 5.0 / 20);
    EXPECT_DOUBLE_EQ(in.transitionGainEnd, 6.0 / 20);
    EXPECT_EQ(out.fileName, "/a.wav");
    EXPECT_DOUBLE_EQ(out.transitionGainStart, 15.0 / 20);
    EXPECT_DOUBLE_EQ(out.transitionGainEnd, 14.0 / 20);
    // Frame 55: the outgoing entry first, then the current one.
    p->GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(55, &r);
    ASSERT_EQ(r.NodesUnsynced().size(), 2u);
    EXPECT_EQ(r.NodesUnsynced()[0]->subsections[0].fileName, "/a.wav");
    EXPECT_DOUBLE_EQ(r.NodesUnsynced()[1]->subsections[0].transitionGainStart, 15.0 / 20);

    a->SetMuted(true);
    auto muted = playlist();
    placeAudio(*muted, a.get(), 0);
    muted->GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(0, &r);
    EXPECT_EQ(r.NodesUnsynced()[0]->subsections[0].gain, 0.0);
    EXPECT_EQ(r.NodesUnsynced()[0]->subsections[0].fileName, "/a.wav");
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
    auto* lower = place(*p, t.get(), 0, 1);
    auto* upper = place(*p, t.get(), 0, 2);
    QBMediaPlayerPlayListEntryVisual* hit = nullptr;
    EXPECT_EQ(p->GetClickSelectableEntryVisual(0.1, 0.1, 4, nullptr, &hit), 2u);
    const double x = 200.0 / 1920, y = 120.0 / 1080;  // inside the text box right of the origin
    ASSERT_EQ(p->GetClickSelectableEntryVisual(x, y, 2, nullptr, &hit), 0u);
    EXPECT_EQ(hit, upper);
    ASSERT_EQ(p->GetClickSelectableEntryVisual(x, y, 2, upper, &hit), 0u);
    EXPECT_EQ(hit, lower);
    EXPECT_EQ(p->GetClickSelectableEntryVisual(x, y, 2, lower, &hit), 5u);
    EXPECT_EQ(hit, nullptr);
    EXPECT_EQ(p->GetClickSelectableEntryVisual(0.9, 0.9, 2, nullptr, &hit), 5u);
}
