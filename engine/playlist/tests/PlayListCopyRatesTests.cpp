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

// What each clip of the playlist shows first and last, in storyboard order.
static std::vector<std::pair<unsigned, unsigned>> cutFrames(TestPlayList& p)
{
    std::vector<std::pair<unsigned, unsigned>> cuts;
    unsigned start = 0;
    for (unsigned n : lengths(p)) {
        Frame first(p, start), last(p, start + n - 1);
        auto *a = first.at<VideoNode>(0), *b = last.at<VideoNode>(0);
        EXPECT_TRUE(a && b) << "no picture at " << start;
        if (a && b) cuts.emplace_back(unsigned(a->sourceFrameIndex), unsigned(b->sourceFrameIndex));
        start += n;
    }
    return cuts;
}

// A trim keeps the source frames it was set on whatever the storyboard's rate: the first frame
// shown is the In frame and the last the Out frame, or at another rate or speed the last frame a
// storyboard frame falls on before it. Re-timing the storyboard moves neither.
TEST(PlayListCopies, ReTimingKeepsEveryClipsInAndOutFrames)
{
    const struct Cut {
        unsigned rate, scale;
        double speed;
        unsigned in, out;
    } cuts[] = {{1, 24, 1.0, 19, 70},       {1001, 60000, 1.0, 13, 100}, {1, 25, 1.0, 21, 80},
                {1001, 30000, 2.0, 17, 58}, {1, 30, 1.0, 21, 100},       {1001, 24000, 1.0, 5, 6}};
    const struct Grid {
        unsigned rate, scale;
    } grids[] = {{1, 24}, {1001, 60000}, {1, 25}, {1001, 30000}};
    auto p = playlist(1, 24);
    std::vector<std::unique_ptr<Video>> clips;
    unsigned at = 0;
    for (const Cut& c : cuts) {
        clips.emplace_back(Video::CreateFromFileInfo("/v/a.mov", movie(120, c.rate, c.scale), true, nullptr));
        Video& v = *clips.back();
        ASSERT_EQ(v.SetSpeed(c.speed), 0u);
        ASSERT_EQ(v.SetFrameIndexPointIn(c.in), 0u);
        ASSERT_EQ(v.SetFrameIndexPointOut(c.out), 0u);
        place(*p, &v, at);
        at = 0;
        for (unsigned n : lengths(*p)) at += n;
    }
    std::unique_ptr<TestPlayList> from = std::move(p);
    for (const Grid& g : grids) {
        auto copy = std::make_unique<TestPlayList>();
        ASSERT_EQ(QBMediaPlayerPlayList::Init(copy.get(), from.get(), 1920, 1080, g.rate, g.scale, 48000, 1.0), 0u);
        const auto shown = cutFrames(*copy);
        ASSERT_EQ(shown.size(), std::size(cuts));
        for (size_t i = 0; i < shown.size(); ++i) {
            const Cut& c = cuts[i];
            // Source frames a storyboard frame moves on by.
            const double step = c.speed * (double(c.scale) / c.rate) / (double(g.scale) / g.rate);
            EXPECT_EQ(shown[i].first, c.in) << "clip " << i << " at " << g.scale << "/" << g.rate;
            EXPECT_LE(shown[i].second, c.out) << "clip " << i << " at " << g.scale << "/" << g.rate;
            EXPECT_GT(shown[i].second + std::max(1.0, step), double(c.out))
                << "clip " << i << " at " << g.scale << "/" << g.rate;
            if (std::fabs(step - 1.0) < 1e-3) EXPECT_EQ(shown[i].second, c.out) << "clip " << i;
        }
        from = std::move(copy);  // each copy from the last, as the storyboard's rate keeps changing
    }
}

// A clip played slower counts at the rate it plays at while that is a motion rate: a high-speed
// clip slowed down suggests its slower rate, but a clip of a normal rate slowed down keeps its own
// and repeats frames, so one slowed clip never turns the storyboard to a rate no clip was shot at.
TEST(PlayListCopies, ASlowedClipSuggestsAMotionRate)
{
    const struct Case {
        unsigned rate, scale;
        double speed;
        unsigned wantRate, wantScale;
    } cases[] = {
        {1, 24, 0.5, 1, 24},                  // not 12
        {1001, 24000, 0.5, 1001, 24000},      // not 11.988
        {1, 30, 0.5, 1001, 30000},            // 30 as the table files it, not 15
        {1, 25, 0.5, 1, 25},                  // not 12.5
        {1001, 30000, 0.25, 1001, 30000},     // not 7.49
        {1001, 60000, 0.5, 1001, 30000},      // a high-speed clip: 29.97
        {1, 120, 0.25, 1001, 30000},          // 30
        {1001, 48000, 0.5, 1001, 24000},      // exactly the lowest motion rate
        {1, 120, 0.1, 1001, 60000},           // 12 would be no motion rate: its own, as fast as we play
        {1, 60, 1.0, 1001, 60000},
        {1, 15, 0.5, 1, 15},                  // a slide rate stays its own
    };
    for (const Case& c : cases) {
        auto p = playlist();
        std::unique_ptr<Video> v(Video::CreateFromFileInfo("/v/a.mov", movie(240, c.rate, c.scale), true, nullptr));
        ASSERT_EQ(v->SetSpeed(c.speed), 0u);
        place(*p, v.get(), 0);
        unsigned w, h, rate, scale, sr;
        double par;
        bool differs;
        ASSERT_EQ(p->SuggestOptimalPlaybackProperties(&w, &h, &rate, &scale, &sr, &par, &differs), 0u);
        EXPECT_EQ(std::pair(rate, scale), std::pair(c.wantRate, c.wantScale))
            << c.scale << "/" << c.rate << " at " << c.speed;
    }

    // Clips of five rates with the 24 fps one, the longest, at half speed: it wins the tally at
    // 24, not at 12.
    auto p = playlist(1001, 30000);
    const struct {
        unsigned rate, scale, frames;
    } clips[] = {{1001, 30000, 150}, {1, 30, 150}, {1, 25, 125}, {1, 24, 240}, {1001, 60000, 300}};
    std::vector<std::unique_ptr<Video>> held;
    unsigned at = 0;
    for (auto& c : clips) {
        held.emplace_back(Video::CreateFromFileInfo("/v/a.mov", movie(c.frames, c.rate, c.scale), true, nullptr));
        if (c.scale == 24) ASSERT_EQ(held.back()->SetSpeed(0.5), 0u);
        place(*p, held.back().get(), at);
        at = 0;
        for (unsigned n : lengths(*p)) at += n;
    }
    unsigned w, h, rate, scale, sr;
    double par;
    bool differs;
    ASSERT_EQ(p->SuggestOptimalPlaybackProperties(&w, &h, &rate, &scale, &sr, &par, &differs), 0u);
    EXPECT_EQ(std::pair(rate, scale), std::pair(1u, 24u));
}
