/*
 * Checks what visual and audible entries share, mostly through solid colors: trim points, speed,
 * lengths on a playlist grid, fades, placement and the static helpers. An entry keeps two pairs of
 * points, the user's trim and the effective one that storyboard-style transitions move, and
 * several tests set one pair and read both. Points are fractions from 0 to 1 mapped onto frames 0
 * to length − 1. Expected values are worked out by hand, and a refused call is checked by its
 * status code.
 */
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using Entry = QBMediaPlayerPlayListEntry;
using Visual = QBMediaPlayerPlayListEntryVisual;
using Solid = QBMediaPlayerPlayListEntryVisualSolidColor;
using Silence = QBMediaPlayerPlayListEntryAudibleSilence;

namespace {

// The color plays no part in the checks; the length and grid matter. The default grid is 30000 ÷
// 1001, about 29.97 frames per second.
std::unique_ptr<Solid> solid(unsigned frames, unsigned rate = 1001, unsigned scale = 30000)
{
    return std::unique_ptr<Solid>(Solid::Create(0.2, 0.4, 0.6, 1.0, frames, rate, scale));
}

// i and o receive the effective points, in and on the user's points without the shift of a
// storyboard-style transition.
struct Points {
    double i, o, in, on;
};
Points points(Entry& e)
{
    Points p;
    e.GetNormalizedPointIn(&p.i);
    e.GetNormalizedPointOut(&p.o);
    e.GetNormalizedPointInNonStoryboardStyleTransitionAbstracted(&p.in);
    e.GetNormalizedPointOutNonStoryboardStyleTransitionAbstracted(&p.on);
    return p;
}

}  // namespace

TEST(Entry, NewEntryDefaults)
{
    Solid a, b;
    const Points p = points(a);
    EXPECT_EQ(p.i, 0.0);
    EXPECT_EQ(p.o, 1.0);
    EXPECT_EQ(p.in, 0.0);
    EXPECT_EQ(p.on, 1.0);
    Entry::TemplateRestriction r;
    ASSERT_EQ(a.GetTemplateRestriction(&r), 0u);
    EXPECT_EQ(r, Entry::None);
    EXPECT_STREQ(Entry::TemplateRestrictionStr(r), "None");
    // The cast makes a value outside the enumeration, which must yield a fixed text.
    EXPECT_STREQ(Entry::TemplateRestrictionStr(Entry::TemplateRestriction(7)), "unknown");
    EXPECT_FALSE(a.TemplateSourceIgnoresSpeed());
    EXPECT_EQ(a.GetEntryIndex(), 0u);
    EXPECT_NE(a.GetGUID(), b.GetGUID());
    Solid copy(a);
    // A copy gets a GUID of its own yet compares equal, so equality is about content and not
    // identity.
    EXPECT_NE(copy.GetGUID(), a.GetGUID());
    EXPECT_TRUE(copy == a);
    // Visual defaults.
    double h, v, opacity;
    a.GetScalingFactors(&h, &v);
    a.GetOpacity(&opacity);
    Visual::AutoFit fit;
    a.GetAutoFit(&fit);
    unsigned streams;
    a.GetNumberOfStreams(&streams);
    EXPECT_EQ(h, 1.0);
    EXPECT_EQ(v, 1.0);
    EXPECT_EQ(opacity, 1.0);
    EXPECT_EQ(fit, Visual::AutoFitFill);
    EXPECT_EQ(streams, 1u);
    EXPECT_TRUE(a.ThumbnailRefreshRequired());
    EXPECT_TRUE(Entry::IsVisualEntry(&a));
    EXPECT_FALSE(Entry::IsAudibleEntry(&a));
}

TEST(Entry, FrameIndexPointsAtTheEdges)
{
    // The point is frame ÷ (length − 1), so frame 50 of 101 is 0.5 and frame 100 is 1.0. A length
    // of 1 would divide by 0 and is answered with 0.0 for its only frame; a length of 0 has no
    // valid frame at all.
    struct Case {
        unsigned length, frame;
        unsigned status;
        double point;
    } cases[] = {
        {1, 0, 0, 0.0}, {1, 1, 2, 0.0}, {0, 0, 2, 0.0}, {101, 100, 0, 1.0}, {101, 50, 0, 0.5}, {101, 101, 2, 0.0},
    };
    for (const auto& c : cases) {
        auto e = solid(c.length);
        // Length and frame are packed into one number for the failure message: 101050 is frame 50
        // of 101.
        SCOPED_TRACE(c.length * 1000 + c.frame);
        EXPECT_EQ(e->SetFrameIndexPointOut(c.frame), c.status);
        if (c.status == 0) {
            double p;
            e->GetNormalizedPointOut(&p);
            EXPECT_DOUBLE_EQ(p, c.point);
        }
    }
    // Reading rounds half up: 100 × 0.995 + 0.5 truncates to 100.
    auto e = solid(101);
    e->SetNormalizedPointOut(0.995);
    unsigned f;
    ASSERT_EQ(e->GetFrameIndexPointOut(&f), 0u);
    EXPECT_EQ(f, 100u);
    // 100 × 0.004 + 0.5 = 0.9, which truncates to frame 0.
    e->SetNormalizedPointOut(0.004);
    e->GetFrameIndexPointOut(&f);
    EXPECT_EQ(f, 0u);
}

TEST(Entry, NormalizedPointsNeverCross)
{
    auto e = solid(100);
    ASSERT_EQ(e->SetNormalizedPointOut(0.9), 0u);
    ASSERT_EQ(e->SetNormalizedPointOutStoryboardStyleTransitionAbstracted(0.9), 0u);
    // Setting the user's out moves the effective out along with it, so the effective one has to be
    // put back to 0.9 to make the two differ for the next check.
    ASSERT_EQ(e->SetNormalizedPointOut(0.5), 0u);  // both outs 0.5
    ASSERT_EQ(e->SetNormalizedPointOutStoryboardStyleTransitionAbstracted(0.9), 0u);
    EXPECT_EQ(e->SetNormalizedPointIn(0.6), 4u);  // crosses the user's out even though pointOut is 0.9
    EXPECT_EQ(e->SetNormalizedPointIn(-0.01), 2u);
    // NaN fails every ordered comparison, so a range test written the wrong way round would let it
    // through.
    EXPECT_EQ(e->SetNormalizedPointIn(NAN), 2u);
    EXPECT_EQ(e->SetNormalizedPointOut(1.01), 2u);
    // This setter moves only the effective in point; the user's in stays 0, as the readings below
    // show.
    ASSERT_EQ(e->SetNormalizedPointInStoryboardStyleTransitionAbstracted(0.3), 0u);
    const Points p = points(*e);
    EXPECT_EQ(p.i, 0.3);
    EXPECT_EQ(p.in, 0.0);
    // The user's out must also stay clear of the effective in: 0.2 is above the user's 0 but below
    // 0.3. Both pairs therefore limit each new point.
    EXPECT_EQ(e->SetNormalizedPointOut(0.2), 4u);  // below the effective in
}

TEST(Entry, TerminalPointArithmetic)
{
    auto e = solid(100);
    e->SetNormalizedPointIn(0.0);
    e->SetNormalizedPointInStoryboardStyleTransitionAbstracted(0.1);
    e->SetNormalizedPointOutStoryboardStyleTransitionAbstracted(0.9);
    double i, o, in, on;
    // The new span is 0.6 − 0.2 = 0.4, and each transition keeps its share of it. The effective in
    // becomes 0.2 + 0.1 × 0.4 = 0.24 and the effective out 0.6 − 0.1 × 0.4 = 0.56.
    ASSERT_EQ(e->RecommendNewTerminalPoints(0.2, 0.6, &i, &o, &in, &on), 0u);
    EXPECT_DOUBLE_EQ(i, 0.24);
    EXPECT_DOUBLE_EQ(o, 0.56);
    EXPECT_EQ(in, 0.2);
    EXPECT_EQ(on, 0.6);
    EXPECT_EQ(e->RecommendNewTerminalPoints(0.6, 0.2, &i, &o, &in, &on), 2u);

    auto f = solid(100);
    f->SetNormalizedPointOut(0.7);
    f->SetNormalizedPointIn(0.1);
    f->SetNormalizedPointInStoryboardStyleTransitionAbstracted(0.15);
    // Inverting mirrors the user's points: 0.1 to 0.7 becomes 1 − 0.7 = 0.3 to 1 − 0.1 = 0.9. The
    // transition's shift is not mirrored: the 0.05 at the in side stays there, giving 0.35, and
    // the out side, which had none, stays at 0.9.
    ASSERT_EQ(f->InvertTerminalPointPolarity(), 0u);
    const Points p = points(*f);
    EXPECT_NEAR(p.in, 0.3, 1e-12);
    EXPECT_NEAR(p.on, 0.9, 1e-12);
    EXPECT_NEAR(p.i, 0.35, 1e-12);
    EXPECT_NEAR(p.o, 0.9, 1e-12);
}

TEST(Entry, SpeedAndTemplateFlags)
{
    QBMediaPlayerPlayListEntryAudibleSilence s(1001, 30000, 100, 48000);  // fixed speed editing is on the base
    auto e = solid(300);
    EXPECT_EQ(e->SetSpeed(0), 2u);
    // Speeds very close to 0 are refused like 0 itself; a length divided by such a speed would
    // grow beyond use.
    EXPECT_EQ(e->SetSpeed(5e-10), 2u);
    EXPECT_EQ(e->SetSpeed(NAN), 2u);
    ASSERT_EQ(e->SetSpeed(2.0), 0u);
    double speed;
    ASSERT_EQ(e->GetSpeed(&speed), 0u);
    EXPECT_EQ(speed, 2.0);
    unsigned frames;
    ASSERT_EQ(e->GetNumPlayableFrames(1001, 30000, &frames), 0u);
    // 300 frames at double speed play in 150.
    EXPECT_EQ(frames, 150u);
    // A variable-length source refuses node editing, even when not valid; SetSpeed still works.
    EXPECT_EQ(e->AddRampedSpeedNode(0), 4u);
    EXPECT_EQ(s.AddRampedSpeedNode(0), 4u);

    // The flag is accepted only under the template-source restriction set below; with no
    // restriction or plain ReplacementOptional it is refused with 4.
    EXPECT_EQ(e->SetTemplateSourceIgnoresSpeed(true), 4u);
    e->SetTemplateRestriction(Entry::ReplacementOptional);
    EXPECT_EQ(e->SetTemplateSourceIgnoresSpeed(true), 4u);
    e->SetTemplateRestriction(Entry::ReplacementOptionalTemplateSource);
    ASSERT_EQ(e->SetTemplateSourceIgnoresSpeed(true), 0u);
    EXPECT_TRUE(e->TemplateSourceIgnoresSpeedConditional());
    e->SetTemplateRestriction(Entry::None);
    // Dropping the restriction also clears the flag, so it cannot linger on an entry that is no
    // template source.
    EXPECT_FALSE(e->TemplateSourceIgnoresSpeed());
}

TEST(Entry, LengthsTrimsAndSpeedOnThePlaylistGrid)
{
    // 250 source frames at 25 fps on playlists of 25 and 50 fps, trimmed and sped up.
    struct Case {
        // Total covers the whole source at its speed, playable only the part between the points.
        // In the last row 250 frames at 25 last 10 s, 20 s at half speed, which is 1000 frames at
        // 50; half of them are playable.
        unsigned playRate, playScale;
        double in, out, speed;
        unsigned total, playable;
    } cases[] = {
        {1, 25, 0.0, 1.0, 1.0, 250, 250}, {1, 50, 0.0, 1.0, 1.0, 500, 500}, {1, 25, 0.2, 0.6, 1.0, 250, 100},
        {1, 25, 0.0, 1.0, 2.0, 125, 125}, {1, 50, 0.5, 1.0, 0.5, 1000, 500},
    };
    for (const auto& c : cases) {
        auto e = solid(250, 1, 25);
        ASSERT_EQ(e->SetNormalizedPointOut(c.out), 0u);
        ASSERT_EQ(e->SetNormalizedPointIn(c.in), 0u);
        ASSERT_EQ(e->SetSpeed(c.speed), 0u);
        unsigned total = 0, playable = 0;
        ASSERT_EQ(e->GetTotalNumFrames(c.playRate, c.playScale, &total), 0u);
        ASSERT_EQ(e->GetNumPlayableFrames(c.playRate, c.playScale, &playable), 0u);
        // One frame of tolerance absorbs the rounding at the ends of the span.
        EXPECT_NEAR(double(total), double(c.total), 1.0) << c.playScale << " " << c.speed;
        EXPECT_NEAR(double(playable), double(c.playable), 1.0) << c.in << " " << c.out << " " << c.speed;
    }
    // Without speed: source frames between the points.
    auto e = solid(100, 1, 25);
    e->SetNormalizedPointIn(0.25);
    e->SetNormalizedPointOut(0.75);
    unsigned n;
    e->GetNumPlayableFrames(&n);
    // The points give 0.25 × 99 = 24.75 and 0.75 × 99 = 74.25. Both end frames count, so the
    // length is 74 − 25 + 1 = 50.
    EXPECT_EQ(n, 50u);  // frames 25 (24.75 rounded) to 74 (74.25 rounded)
    unsigned in, out;
    ASSERT_EQ(e->GetTrimPoints(1, 25, &in, &out), 0u);
    EXPECT_EQ(in, 25u);
    EXPECT_EQ(out, 74u);
    // The first playlist frame of a trimmed entry shows the source frame at its in point.
    unsigned src;
    ASSERT_EQ(e->MapPlaybackFrameIndexToSourceFrameIndex(1, 25, 0, &src), 0u);
    EXPECT_EQ(src, 25u);
    ASSERT_EQ(e->MapPlaybackFrameIndexToSourceFrameIndex(1, 25, 10, &src), 0u);
    // At speed 1 on the source's own grid, playback advances one source frame at a time: 25 + 10 =
    // 35.
    EXPECT_EQ(src, 35u);
}

TEST(Entry, PlacementAndAutoFit)
{
    auto e = solid(10);
    EXPECT_EQ(e->SetScalingFactors(1.0, 0.0), 2u);
    double h, v;
    e->GetScalingFactors(&h, &v);
    // The valid horizontal factor is refused together with the zero one, and the old values stay.
    EXPECT_EQ(v, 1.0);
    EXPECT_EQ(e->SetOpacity(-0.1), 2u);
    // Opacity is checked against 0 only, so values above 1 pass.
    EXPECT_EQ(e->SetOpacity(3.0), 0u);
    double fps;
    QBMediaPlayerPlayListEntryVisualSolidColor s;
    EXPECT_EQ(s.GetFrameRate(&fps), 1u);  // no grid yet
    auto g = solid(1, 1001, 24000);
    ASSERT_EQ(g->GetFrameRate(&fps), 0u);
    EXPECT_NEAR(fps, 23.976, 1e-3);

    // Fit takes the smaller ratio, 1280 ÷ 1920 = 2/3: the picture becomes 720 high and is centred
    // with (1080 − 720) ÷ 2 = 180. Fill takes the larger ratio, 1, and centres the overflow with
    // (1280 − 1920) ÷ 2 = −320. Stretch scales each axis by itself and needs no offset.
    struct Case {
        Visual::AutoFit mode;
        unsigned w, h, W, H;
        unsigned status;
        double sx, sy, ox, oy;
    } cases[] = {
        {Visual::AutoFitFit, 1920, 1080, 1280, 1080, 0, 2.0 / 3, 2.0 / 3, 0, 180},
        {Visual::AutoFitFill, 1920, 1080, 1280, 1080, 0, 1.0, 1.0, -320, 0},
        {Visual::AutoFitStretch, 1920, 1080, 1280, 1080, 0, 2.0 / 3, 1.0, 0, 0},
        {Visual::AutoFitFill, 1280, 1080, 1280, 1080, 0, 1.0, 1.0, 0, 0},
        {Visual::AutoFit(7), 1920, 1080, 1280, 1080, 4, 0, 0, 0, 0},
        {Visual::AutoFitFit, 0, 1080, 1280, 1080, 2, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        double sx = 0, sy = 0, ox = 0, oy = 0;
        ASSERT_EQ(Visual::GetAutoFitImageProperties(c.mode, c.w, c.h, c.W, c.H, &sx, &sy, &ox, &oy), c.status);
        // After a refusal only the status counts, so the outputs are not compared.
        if (c.status) continue;
        EXPECT_NEAR(sx, c.sx, 1e-9);
        EXPECT_NEAR(sy, c.sy, 1e-9);
        EXPECT_NEAR(ox, c.ox, 1e-9);
        EXPECT_NEAR(oy, c.oy, 1e-9);
    }
}

TEST(Entry, FadeEnvelopes)
{
    // 300 frames at 30 fps last 10 s.
    struct Case {
        double fadeIn, fadeOut, position, factor;
    } cases[] = {
        {1, 1, 0.0, 0.0},  {1, 1, 0.05, 0.5}, {1, 1, 0.1, 1.0},   {1, 1, 0.5, 1.0},
        {1, 1, 0.9, 1.0},  {1, 1, 0.95, 0.5}, {1, 1, 1.0, 0.0},
    };
    for (const auto& c : cases) {
        auto e = solid(300, 1, 30);
        ASSERT_EQ(e->SetFadeDuration(c.fadeIn, c.fadeOut), 0u);
        double f = -1;
        ASSERT_EQ(e->GetFadeValue(1, 30, c.position, &f), 0u);
        EXPECT_NEAR(f, c.factor, 1e-9) << c.position;
    }
    // Overlapping fades form a triangle: 3 s in and 1 s out over 2 s peak at 1.5 s with 0.5.
    auto e = solid(60, 1, 30);
    e->SetFadeDuration(3, 1);
    double f;
    ASSERT_EQ(e->GetFadeValue(1, 30, 0.75, &f), 0u);
    EXPECT_NEAR(f, 0.5, 1e-9);
    e->GetFadeValue(1, 30, 1.0, &f);
    EXPECT_NEAR(f, 0.0, 1e-9);
    // Fades that exactly fill the span put two nodes in one place.
    auto full = solid(300, 1, 30);
    full->SetFadeDuration(5, 5);
    // The status is the same 5 that an entry without fades gives below, so a caller cannot tell
    // the two cases apart by it.
    EXPECT_EQ(full->GetFadeValue(1, 30, 0.5, &f), 5u);
    auto none = solid(300, 1, 30);
    EXPECT_EQ(none->GetFadeValue(1, 30, 0.5, &f), 5u);
    EXPECT_EQ(none->SetFadeDuration(-1, 0), 2u);
    EXPECT_EQ(none->SetFadeDuration(1, NAN), 2u);
    // A long clip at a fine grid: rate × frames does not fit 32 bits.
    auto longClip = solid(4000000, 1001, 30000);
    longClip->SetFadeDuration(1, 1);
    // The middle lies far outside both one-second ramps, so the factor is 1.
    ASSERT_EQ(longClip->GetFadeValue(1001, 30000, 0.5, &f), 0u);
    EXPECT_NEAR(f, 1.0, 1e-9);
}

TEST(Entry, StaticHelpers)
{
    std::string name = "keep";
    // A path without a separator is refused, and the output string keeps its former content.
    EXPECT_EQ(Entry::LongFileNameToShortFileName("bare.mov", &name), 2u);
    EXPECT_EQ(name, "keep");
    // The cut is at the last separator of either kind, so mixed paths work in both orders.
    ASSERT_EQ(Entry::LongFileNameToShortFileName("C:\\clips\\a/b.mov", &name), 0u);
    EXPECT_EQ(name, "b.mov");
    ASSERT_EQ(Entry::LongFileNameToShortFileName("/x/y\\z.mov", &name), 0u);
    EXPECT_EQ(name, "z.mov");

    // 30 frames at 29.97 end at 1.001 s; the last frame starts at 0.967633 s.
    struct Case {
        // The video is 48048 samples long and its last frame starts at 29 × 1601.6 = 46446.4.
        // Audio that ends inside that frame, such as 47500, keeps its length; 46000 ends too early
        // and 49000 too late, so both become 48048. The frame count stays 30 throughout.
        unsigned audio, expected;
    } cases[] = {{47500, 47500}, {48048, 48048}, {46000, 48048}, {49000, 48048}};
    for (const auto& c : cases) {
        unsigned frames = 0, samples = 0;
        ASSERT_EQ(Entry::GetEqualizedVideoAndAudioDurations(30, 1001, 30000, c.audio, 48000, &frames, &samples), 0u);
        EXPECT_EQ(frames, 30u);
        EXPECT_EQ(samples, c.expected) << c.audio;
    }
    unsigned frames, samples;
    // With no usable grid the call still succeeds: the video counts as 0 frames and the audio
    // length passes through unchanged.
    EXPECT_EQ(Entry::GetEqualizedVideoAndAudioDurations(30, 0, 30000, 5, 48000, &frames, &samples), 0u);
    EXPECT_EQ(frames, 0u);
    EXPECT_EQ(samples, 5u);
    EXPECT_EQ(Entry::GetEqualizedVideoAndAudioDurations(30, 1001, 30000, 5, 48000, nullptr, nullptr), 2u);
}
