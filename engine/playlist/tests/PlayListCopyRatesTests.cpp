// Playlists initialised as copies of another: the rate table, suggested properties and re-timed copies.

#include "engine/playlist/tests/PlayListTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace playlisttest;

TEST(PlayListCopies, RateTableAndSuggestedProperties)
{
    const struct {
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
    EXPECT_EQ(copy.GetAttachedPlayListEntry(cv, &attached), 0u);
    EXPECT_NE(cv->GetGUID(), sv->GetGUID());  // copies, not the source's entries

    TestPlayList same;
    ASSERT_EQ(QBMediaPlayerPlayList::Init(&same, p.get()), 0u);
    EXPECT_EQ(describe(same).size(), describe(*p).size());
}

TEST(PlayListCopies, ReTimingKeepsTheCopyWithinAFrameOfTheSource)
{
    auto p = playlist(1001, 30000);
    for (unsigned i = 0; i < 10; ++i) {
        auto v = std::unique_ptr<Video>(Video::CreateFromFileInfo("/v/a.mov", movie(120, 1001, 30000), true, nullptr));
        v->SetFrameIndexPointOut(99);  // 100 source frames, with room after the out point
        place(*p, v.get(), i * 99);
    }
    double sourceSeconds, copySeconds;
    p->GetPlayListDurationSeconds(&sourceSeconds);
    TestPlayList copy;
    ASSERT_EQ(QBMediaPlayerPlayList::Init(&copy, p.get(), 1920, 1080, 1, 25, 48000, 1.0), 0u);
    copy.GetPlayListDurationSeconds(&copySeconds);
    EXPECT_LE(std::fabs(copySeconds - sourceSeconds), 1.0 / 25 + 1e-9) << sourceSeconds << " " << copySeconds;
}
