/*
 * Checks the sample arithmetic, trim points, fades, copying and track-list creation of audible
 * playlist entries. The first two tests call static functions with bare numbers; the later ones
 * build entries and read back what the setters and factories left in them. A frame grid is a rate
 * and a scale, with scale ÷ rate frames per second, so 1001 and 30000 at 48000 samples per second
 * give 1601.6 samples per frame, the figure behind many expected values. Status 0 is success, and
 * refusals are compared by their exact code.
 */
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"

#include <gtest/gtest.h>

#include <memory>

using Audible = QBMediaPlayerPlayListEntryAudible;
using Silence = QBMediaPlayerPlayListEntryAudibleSilence;

namespace {

// Exact rational rescaling as the media libraries do it: a × b ÷ c rounded down, in 128 bits.
unsigned long long rescaleDown(unsigned long long a, unsigned long long b, unsigned long long c)
{
    // The first factor is widened before the multiplication, so the product cannot wrap at 64
    // bits. Unsigned division truncates, which gives the rounding down. The divisor must not be 0.
    return static_cast<unsigned long long>(static_cast<unsigned __int128>(a) * b / c);
}

// Create takes only the sample count and sample rate, so the grid is set in a second step; without
// it the entry could not express its length in frames. The caller owns the result.
std::unique_ptr<Silence> silence(unsigned samples, unsigned sampleRate = 48000, unsigned rate = 1001,
                                 unsigned scale = 30000)
{
    std::unique_ptr<Silence> s(Silence::Create(samples, sampleRate));
    s->SetVideoFrameRateAndScale(rate, scale);
    return s;
}

}  // namespace

TEST(AudioSamples, PerFrameCountsFollowExactRationalRounding)
{
    // The grids mix fractional and whole frame rates with several sample rates. At 1/25 and 48000
    // each frame has exactly 1920 samples, while the 1001 grids make the count vary from frame to
    // frame.
    struct Grid {
        unsigned rate, scale, sampleRate;
    } grids[] = {{1001, 30000, 48000}, {1001, 24000, 44100}, {1, 25, 48000}, {1001, 60000, 96000}};
    for (const auto& g : grids) {
        unsigned long long sum = 0;
        for (unsigned frame = 0; frame < 1000000; ++frame) {
            unsigned n = 0;
            ASSERT_EQ(Audible::GetNumAudioSamplesAtVideoFrame(g.rate, g.scale, g.sampleRate, frame, &n), 0u);
            const unsigned long long step = static_cast<unsigned long long>(g.sampleRate) * g.rate;
            // A frame's count is the difference of two rounded-down positions, not a rounded
            // length. Neighbouring frames share a boundary, so the differences telescope and no
            // sample is lost or counted twice. The 1ull keeps the addition in 64 bits.
            const unsigned long long exact = rescaleDown(frame + 1ull, step, g.scale) - rescaleDown(frame, step, g.scale);
            ASSERT_EQ(n, exact) << "frame " << frame << " of " << g.rate << "/" << g.scale;
            sum += n;
        }
        // No drift: the running sum is the exact sample count of the whole segment.
        unsigned segment = 0;
        ASSERT_EQ(Audible::GetNumAudioSamplesInVideoSegment(g.rate, g.scale, g.sampleRate, 1000000, &segment), 0u);
        EXPECT_EQ(sum, segment);
    }
}

TEST(AudioSamples, KnownCountsAndRefusals)
{
    // The frame ends fall at 1601.6, 3203.2, 4804.8, 6406.4 and 8008 samples. Rounded down and
    // subtracted from one another they give 1601, 1602, 1601, 1602 and 1602, which add up to 8008;
    // five frames are the shortest run that ends on a whole sample.
    unsigned expected[] = {1601, 1602, 1601, 1602, 1602};
    for (unsigned f = 0; f < 5; ++f) {
        unsigned n;
        Audible::GetNumAudioSamplesAtVideoFrame(1001, 30000, 48000, f, &n);
        EXPECT_EQ(n, expected[f]);
    }
    unsigned n;
    ASSERT_EQ(Audible::GetNumAudioSamplesInVideoSegment(1001, 30000, 48000, 5, &n), 0u);
    EXPECT_EQ(n, 8008u);
    EXPECT_EQ(Audible::GetNumAudioSamplesAtVideoFrame(0, 30000, 48000, 1, &n), 2u);
    // A zero sample rate has its own status here, 1, whereas a zero rate or scale of the grid
    // gives 2. The conversion to milliseconds further down answers a zero sample rate with 2.
    EXPECT_EQ(Audible::GetNumAudioSamplesAtVideoFrame(1001, 30000, 0, 1, &n), 1u);
    EXPECT_EQ(Audible::GetNumAudioSamplesInVideoSegment(1001, 0, 48000, 1, &n), 2u);
    double x;
    ASSERT_EQ(Audible::GetNumAudioSamplesPerVideoFrameReal(1001, 30000, 48000, &x), 0u);
    EXPECT_NEAR(x, 1601.6, 1e-9);
    std::uint64_t v;
    ASSERT_EQ(Audible::ConvertMillisecondsToAudioSamples(1000, 48000, &v), 0u);
    EXPECT_EQ(v, 48000u);
    ASSERT_EQ(Audible::ConvertAudioSamplesToMilliseconds(48000, 48000, &v), 0u);
    EXPECT_EQ(v, 1000u);
    EXPECT_EQ(Audible::ConvertAudioSamplesToMilliseconds(1, 0, &v), 2u);
    // A segment longer than 32 bits of samples saturates instead of wrapping.
    ASSERT_EQ(Audible::GetNumAudioSamplesInVideoSegment(1, 1, 96000, 4000000000u, &n), 0u);
    EXPECT_EQ(n, 0xFFFFFFFFu);
}

TEST(AudibleEntry, OriginalLengthInFrames)
{
    // Lengths round up to whole frames: 160160 samples are exactly 100 × 1601.6, and a single
    // sample more opens frame 101. Likewise 1601 still fits in one frame, but 1602 passes 1601.6
    // and needs two.
    struct Case {
        unsigned samples, frames;
    } cases[] = {{160160, 100}, {160161, 101}, {1, 1}, {1601, 1}, {1602, 2}};
    for (const auto& c : cases) {
        auto s = silence(c.samples);
        unsigned f = 0;
        ASSERT_EQ(s->GetOriginalNumPlayListFrames(&f), 0u);
        EXPECT_EQ(f, c.frames) << c.samples;
    }
    // The default entry has neither sample rate nor grid. The missing sample rate is reported
    // first, as 1; once it is set, the status becomes 2.
    Silence empty;
    unsigned f;
    EXPECT_EQ(empty.GetOriginalNumPlayListFrames(&f), 1u);
    empty.SetAudioSampleRate(48000);
    EXPECT_EQ(empty.GetOriginalNumPlayListFrames(&f), 2u);
    // Variable-length setters.
    EXPECT_EQ(empty.SetVideoFrameRateAndScale(0, 30000), 0u);
    // The zero rate was accepted and is read back as stored, so a grid can be put back to unset.
    // Lengths given in frames are refused until a full grid is there.
    unsigned r, sc;
    empty.GetVideoFrameRateAndScale(&r, &sc);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(empty.SetAudioDuration(0), 2u);
    EXPECT_EQ(empty.SetAudioDurationInOriginalPlayListFrames(10), 2u);  // no grid yet
    empty.SetVideoFrameRateAndScale(1001, 30000);
    ASSERT_EQ(empty.SetAudioDurationInOriginalPlayListFrames(30), 0u);
    unsigned samples;
    empty.GetAudioDuration(&samples);
    // 30 frames × 1601.6 samples = 48048.
    EXPECT_EQ(samples, 48048u);
}

TEST(AudibleEntry, FramePointsGainAndFades)
{
    auto s = silence(160160);  // 100 frames
    // Frame indices count from 0, so the last valid index of 100 frames is 99 and 100 is out of
    // range. Status 2 marks a bad value, while the 4 below marks a valid index that conflicts with
    // the out point already set.
    EXPECT_EQ(s->SetFrameIndexPointIn(100), 2u);
    ASSERT_EQ(s->SetFrameIndexPointOut(50), 0u);
    unsigned f;
    s->GetFrameIndexPointOut(&f);
    EXPECT_EQ(f, 50u);
    EXPECT_EQ(s->SetFrameIndexPointIn(99), 4u);  // would cross the out point
    // 1600 samples are less than one frame but count as one, so index 0 is valid. It is the case
    // where the first and the last frame are the same.
    auto one = silence(1600);
    ASSERT_EQ(one->SetFrameIndexPointIn(0), 0u);

    EXPECT_EQ(s->SetNormalizedMasterGain(-0.1), 2u);
    EXPECT_EQ(s->SetNormalizedMasterGain(0.0), 0u);
    // Gain has a lower bound of 0 but is not limited to 1, so amplification is allowed.
    EXPECT_EQ(s->SetNormalizedMasterGain(4.0), 0u);
    EXPECT_EQ(s->AddRampedSpeedNode(0), 4u);

    // 10 s at 48000: fades of 1 s each way.
    auto t = silence(480000, 48000, 1, 25);
    ASSERT_EQ(t->SetFadeDuration(1, 1), 0u);
    // Positions are fractions of the entry, while fades are in seconds. At 0.05 of 10 s the entry
    // is 0.5 s into a 1 s fade, hence 0.5; at 0.95 it is 0.5 s from the end, hence 0.5 again.
    struct Case {
        double position, gain;
    } cases[] = {{0.0, 0.0}, {0.05, 0.5}, {0.1, 1.0}, {0.5, 1.0}, {0.95, 0.5}, {1.0, 0.0}};
    for (const auto& c : cases) {
        double g;
        ASSERT_EQ(t->GetFadeValue(1, 25, c.position, &g), 0u);
        EXPECT_NEAR(g, c.gain, 1e-9);
    }
    auto u = silence(96000, 48000, 1, 25);  // 2 s
    // The two fades need 4 s but only 2 s exist, so they meet in a triangle instead of reaching 1.
    // The ramps share the span 3 to 1, which puts the peak at 1.5 s, or 0.75 of the length, with a
    // gain of 1.5 ÷ 3 = 0.5.
    u->SetFadeDuration(3, 1);
    double g;
    ASSERT_EQ(u->GetFadeValue(1, 25, 0.75, &g), 0u);
    EXPECT_NEAR(g, 0.5, 1e-9);
    u->ClearFade();
    // Without a fade there is no value to give, and status 5 says so; a caller has to treat that
    // apart from a gain of 1.
    EXPECT_EQ(u->GetFadeValue(1, 25, 0.5, &g), 5u);
    EXPECT_EQ(u->SetFadeDuration(-2, 0), 2u);
}

TEST(AudibleEntry, SilenceFactoriesAndCopies)
{
    std::unique_ptr<Silence> s(Silence::CreateUsingNumberOfVideoFrames(1001, 30000, 30, 48000));
    ASSERT_TRUE(s);
    unsigned samples;
    s->GetAudioDuration(&samples);
    EXPECT_EQ(samples, 48048u);
    EXPECT_EQ(Silence::CreateUsingNumberOfVideoFrames(1001, 30000, 30, 0), nullptr);
    s->systemOwnedPlaceholder = true;
    s->SetEntryIndex(4);
    std::unique_ptr<Audible> copy(Audible::Copy(s.get()));
    ASSERT_TRUE(copy);
    auto* sc = dynamic_cast<Silence*>(copy.get());
    ASSERT_TRUE(sc);
    EXPECT_TRUE(sc->systemOwnedPlaceholder);
    // A copy is an entry of its own and gets a new GUID, while the placeholder flag travels with
    // it.
    EXPECT_NE(sc->GetGUID(), s->GetGUID());
    Silence target;
    target.SetEntryIndex(9);
    ASSERT_EQ(Audible::SoftCopy(&target, s.get(), true), 0u);
    // A soft copy leaves the target at its own place in the playlist: index 9 stays although the
    // source has 4. The equality below holds in spite of that, so it does not compare indices.
    EXPECT_EQ(target.GetEntryIndex(), 9u);
    EXPECT_TRUE(target == *s);
    QBMediaPlayerPlayListEntryAudibleStandaloneAudio music;
    // Copying needs matching kinds; a silence cannot be poured into standalone audio.
    EXPECT_EQ(Audible::SoftCopy(&music, s.get(), false), 2u);

    QBMediaPlayerPlayListEntryVisualizationAsset asset;
    ASSERT_EQ(s->GetEntryVisualizationAsset(0, 0, QBMediaPlayerEnums::ColorSpaceNone, QBMediaPlayerEnums::BitDepthNone,
                                            0, false, &asset),
              0u);
    EXPECT_EQ(asset.kind, 9u);
    // The source was marked as a system-owned placeholder above, and the asset reports it as one.
    EXPECT_FALSE(asset.notAPlaceholder);

    // A visual entry shapes a silence to its own length.
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualSolidColor> v(
        QBMediaPlayerPlayListEntryVisualSolidColor::Create(0, 0, 0, 1, 90, 1001, 30000));
    v->SetNormalizedPointIn(0.1);
    Silence shaped;
    // The silence brings only its sample rate; the in point on the visual entry makes the playable
    // length differ from the full 90 frames, so the comparison also covers the trim.
    shaped.SetAudioSampleRate(48000);
    ASSERT_EQ(v->InitAnalogousSilence(&shaped), 0u);
    unsigned vf = 0, af = 0;
    v->GetNumPlayableFrames(1001, 30000, &vf);
    shaped.GetNumPlayablePlayListFrames(1001, 30000, &af);
    EXPECT_EQ(vf, af);
}

TEST(AudibleEntry, FileBasedFactoriesFromTrackLists)
{
    using Track = QBMediaPlayerFileInfoAudioTrack;
    // The first track has no samples and the last no sample rate, so both are passed over. The
    // other two last 2 s and 1 s, which makes the one at position 2 the shortest.
    const std::vector<Track> tracks = {{48000, 0, 1}, {48000, 96000, 2}, {44100, 44100, 3}, {0, 100, 4}};
    EXPECT_EQ(QBMediaPlayerPlayListEntryAudibleFileBasedAudio::ShortestTrack(tracks), 2);
    auto music = QBMediaPlayerPlayListEntryAudibleStandaloneAudio::CreateFromFileInfo("/m/song.wav", tracks);
    ASSERT_EQ(music.size(), 2u);  // tracks 1 and 2 are usable
    unsigned samples, index;
    music[0]->GetAudioDuration(&samples);
    music[0]->GetTrackIndex(&index);
    // The track index is the position in the list, counted with the unusable tracks, and not the
    // third field of the track, which is 2 here.
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(samples, 48000u);  // cut to the shortest track's second
    music[1]->GetAudioDuration(&samples);
    EXPECT_EQ(samples, 44100u);
    // The factory hands over raw pointers, so the caller must delete each entry.
    for (auto* m : music) delete m;

    QBMediaPlayerFileInfoVideoEx video;
    video.numFrames = 30;
    video.rate = 1001;
    video.scale = 30000;
    // The video lasts 30 × 1601.6 = 48048 samples and its last frame starts at 46446.4. The 46000
    // samples of audio end before that, so the entry takes the video's full length.
    auto clip = QBMediaPlayerPlayListEntryAudibleClipAudio::CreateFromFileInfo("/c/a.mov", {{48000, 46000, 7}}, video);
    ASSERT_EQ(clip.size(), 1u);
    clip[0]->GetAudioDuration(&samples);
    EXPECT_EQ(samples, 48048u);  // equalised with the video
    unsigned frames;
    clip[0]->GetNumPlayablePlayListFrames(1001, 30000, &frames);
    EXPECT_EQ(frames, 30u);
    QBMediaPlayerPlayListEntryVisualizationAsset asset;
    clip[0]->GetEntryVisualizationAsset(0, 0, QBMediaPlayerEnums::ColorSpaceNone, QBMediaPlayerEnums::BitDepthNone, 0,
                                        false, &asset);
    EXPECT_EQ(asset.kind, 7u);
    EXPECT_EQ(asset.caption, "/c/a.mov");
    ASSERT_EQ(clip[0]->TruncateFileNameToShortName(), 0u);
    std::string name;
    clip[0]->GetFileName(&name);
    EXPECT_EQ(name, "a.mov");
    delete clip[0];
}

TEST(AudibleEntry, ReplacementsForMissingFiles)
{
    using Clip = QBMediaPlayerPlayListEntryAudibleClipAudio;
    using Music = QBMediaPlayerPlayListEntryAudibleStandaloneAudio;
    auto movie = [](unsigned frames) {
        QBMediaPlayerFileInfoVideoEx v;
        v.numFrames = frames;
        v.rate = 1001;
        v.scale = 30000;
        return v;
    };
    // Clip audio of a 300-frame movie: inside the last frame keeps its length, longer is cut.
    std::unique_ptr<Clip> c(Clip::CreateFromFileInfo("/a.mov", {{48000, 480000, 1}}, movie(300), 0));
    ASSERT_TRUE(c);
    unsigned samples;
    c->GetAudioDuration(&samples);
    EXPECT_EQ(samples, 480000u);
    std::unique_ptr<Clip> longer(Clip::CreateFromFileInfo("/a.mov", {{48000, 481000, 1}}, movie(300), 0));
    longer->GetAudioDuration(&samples);
    EXPECT_EQ(samples, 480480u);
    // The list has one track, so index 1 is past its end. The single-track factory answers with
    // null, the one for whole lists with an empty vector.
    EXPECT_EQ(Clip::CreateFromFileInfo("/a.mov", {{48000, 480000, 1}}, movie(300), 1), nullptr);
    EXPECT_TRUE(Clip::CreateFromFileInfo("/a.mov", {{0, 480000, 1}}, movie(300)).empty());

    c->SetNormalizedPointIn(0.25);
    c->SetMuted(true);
    // The last argument is the entry to be replaced. Its GUID and mute state pass to the new
    // entry, so whatever refers to the old one by GUID still matches.
    std::unique_ptr<Clip> near(Clip::CreateFromFileInfo("/b.mov", {{48000, 479000, 1}}, movie(300), 0, *c));
    ASSERT_TRUE(near);
    near->GetAudioDuration(&samples);
    EXPECT_EQ(samples, 479000u);  // within one frame: keeps its own length
    EXPECT_EQ(near->GetGUID(), c->GetGUID());
    EXPECT_TRUE(near->IsMuted());
    // 240 frames give 384000 samples, far short of the 480000 being replaced, so there is no
    // replacement. A longer source is accepted and cut to 480000.
    EXPECT_EQ(Clip::CreateFromFileInfo("/b.mov", {{48000, 384000, 1}}, movie(240), 0, *c), nullptr);
    std::unique_ptr<Clip> wider(Clip::CreateFromFileInfo("/b.mov", {{48000, 576000, 1}}, movie(360), 0, *c));
    ASSERT_TRUE(wider);
    wider->GetAudioDuration(&samples);
    EXPECT_EQ(samples, 480000u);

    // Standalone archetype at 44100 (10 s) replaced by a 48000 file of 500000 samples.
    std::unique_ptr<Music> a(Music::CreateFromFileInfo("/m/a.wav", {{44100, 441000, 1}}, 0));
    a->SetVideoFrameRateAndScale(1, 25);
    a->SetFadeDuration(1, 2);
    std::unique_ptr<Music> b(Music::CreateFromFileInfo("/m/b.wav", {{48000, 500000, 1}}, 0, *a));
    ASSERT_TRUE(b);
    b->GetAudioDuration(&samples);
    // The length is matched in time, not in samples: 441000 at 44100 are 10 s, which are 480000
    // samples at 48000. The grid and the fades come from the replaced entry too.
    EXPECT_EQ(samples, 480000u);
    unsigned rate, scale;
    b->GetVideoFrameRateAndScale(&rate, &scale);
    EXPECT_EQ(scale, 25u);
    double fadeOut;
    b->GetFadeDuration(nullptr, &fadeOut);
    EXPECT_EQ(fadeOut, 2.0);
    std::unique_ptr<Music> same(Music::CreateFromFileInfo("/m/s.wav", {{48000, 480000, 1}}, 0));
    // Standalone audio gets no allowance of a frame here: 1000 samples too few are refused, though
    // the clip audio above was accepted with the same shortfall.
    EXPECT_EQ(Music::CreateFromFileInfo("/m/c.wav", {{48000, 479000, 1}}, 0, *same), nullptr);
    std::unique_ptr<Music> more(Music::CreateFromFileInfo("/m/c.wav", {{48000, 500000, 1}}, 0, *same));
    more->GetAudioDuration(&samples);
    EXPECT_EQ(samples, 480000u);
}
