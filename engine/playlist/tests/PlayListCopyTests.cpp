// Re-timed copies of storyboards and the scrubbing render path of one-clip editing playlists.

#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/playlist/tests/PlayListTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

using Video = QBMediaPlayerPlayListEntryVisualVideo;
using Solid = QBMediaPlayerPlayListEntryVisualSolidColor;
using Title = QBMediaPlayerPlayListEntryVisualTitle;
using Clip = QBMediaPlayerPlayListEntryAudibleClipAudio;
using Silence = QBMediaPlayerPlayListEntryAudibleSilence;
using Visual = QBMediaPlayerPlayListEntryVisual;
using Audible = QBMediaPlayerPlayListEntryAudible;
using Record = QBMediaPlayerPlayListRenderInfoVisual;
using VideoNode = QBMediaPlayerPlayListRenderInfoVisualNodeVideo;
using SolidNode = QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor;
using PL = QBMediaPlayerPlayList;

namespace {

// A playlist of any type; records every restore of associations with the snapshot it restores.
class TypedPlayList : public QBMediaPlayerPlayList {
public:
    // The type is handed to the base class through GetType(), so one test class can stand for
    // different playlists. It matters to re-timing: further down, a title on a storyboard
    // stretches with track 0, while the same title on a standard playlist does not.
    explicit TypedPlayList(unsigned type = PlayListStoryboard) : type_(type) {}
    unsigned GetType() const override { return type_; }
    unsigned RestoreAssociations() override
    {
        ++restores;
        // The snapshot has to be taken before the base class restores. Once Init has finished, the
        // copy reports no associations any more, so this is the only place a test can see what was
        // carried over.
        GetAssociationSnapShot(&restored);
        return QBMediaPlayerPlayList::RestoreAssociations();
    }
    // Puts an entry on a track as it stands, without the copy that placing makes.
    void Inject(Visual* e, unsigned track)
    {
        {
            // The lock covers just the push and is released before the parse. The map receives the
            // raw pointer itself, so the caller hands over an entry it does not free, as the
            // Graphic case does with new.
            std::lock_guard<std::mutex> g(visualTracksMapLock_);
            visualTracksMap_[track].push_back(e);
        }
        ParsePlayList(TrackBoth, -1, true);
    }
    // Stays 0 for a copy on the source's own grid, and is 1 after a re-timed copy that had an
    // association to restore.
    int restores = 0;
    // Holds the associations as they stood just before the latest restore, so a second restore
    // would overwrite the first.
    QBMediaPlayerPlayListEntryAssociationSnapShot restored;

private:
    unsigned type_;
};

// The asset-editing playlist of one video: it renders between playlist frames.
class ScrubPlayList : public QBMediaPlayerPlayList {
public:
    unsigned GetType() const override { return PlayListAssetEditingVideo; }
    // Lets GetNormalizedRenderInfo answer with source frames that lie between two playlist frames.
    // The scrubbing test sets this against a plain standard playlist.
    bool SupportsSubframeRendering() override { return true; }
};

// An entry kind that cannot be re-timed.
struct Graphic : Solid {
    // Built from an existing solid colour, so it keeps that entry's length and rate. Its reported
    // type is the one thing that differs, and that is enough for a re-timed Init to refuse it with
    // status 21.
    explicit Graphic(const Solid& s) : Solid(s) {}
    Type GetType() const override { return TypeGraphic; }
};

// Rate is the length of a frame and scale the units in a second, so frames per second are scale ÷
// rate: 30000 ÷ 1001 is about 29.97. Swapping the two in a call gives a nonsense rate.
constexpr unsigned kNtscRate = 1001, kNtscScale = 30000;

using playlisttest::movie;

// The default name matches that of clip(), so a picture and a sound made with defaults come from
// the same file. The caller owns the result; a playlist keeps its own copy when the entry is
// placed.
std::unique_ptr<Video> video(unsigned frames, unsigned rate = kNtscRate, unsigned scale = kNtscScale,
                             const std::string& name = "/v/a.mov")
{
    return std::unique_ptr<Video>(Video::CreateFromFileInfo(name, movie(frames, rate, scale), true, nullptr));
}

std::unique_ptr<Clip> clip(unsigned frames, const std::string& name = "/v/a.mov")
{
    // A 29.97 frame lasts 1601.6 samples at 48 kHz, so 60 frames give 96096 and a single one
    // rounds to 1602. The conversion to double comes first because the product in 32-bit unsigned
    // arithmetic would wrap from 90 frames on.
    const unsigned samples = unsigned(double(frames) * kNtscRate * 48000 / kNtscScale + 0.5);
    return std::unique_ptr<Clip>(
        Clip::CreateFromFileInfo(name, {{48000, samples, 1}}, movie(frames, kNtscRate, kNtscScale), 0));
}

std::unique_ptr<Title> title(unsigned frames)
{
    QBMediaPlayerStringAttribute style("DejaVuSans.ttf", QBMediaPlayerStringColor(1, 1, 1, 1), 60);
    std::unique_ptr<Title> t(Title::Create("Over the clip", &style));
    t->SetFrameRateAndScale(kNtscRate, kNtscScale);
    // Counted in frames of the rate set just above, so title(90) lasts 90 × 1001 ÷ 30000, or about
    // 3 seconds, whatever the grid of the playlist it is placed on.
    t->SetOriginalNumFrames(frames);
    return t;
}

// A failed ASSERT returns from this helper alone, and the calling test goes on with a playlist
// that was not initialised.
void init(PL& p, unsigned rate = kNtscRate, unsigned scale = kNtscScale)
{
    ASSERT_EQ(PL::Init(&p, 1920, 1080, rate, scale, 48000, 1.0), 0u);
}

// The result is the playlist's own entry, not `e`, which stays with the caller and may be
// destroyed or placed again. EXPECT is used because GoogleTest's ASSERT macros cannot return from
// a function that has a result.
Visual* place(PL& p, Visual* e, unsigned frame, unsigned track = 0)
{
    Visual* stored = nullptr;
    EXPECT_EQ(p.SetPlayListEntryVisualAtPlayListFrameIndex(e, track, frame, true, true, true, true, &stored), 0u);
    return stored;
}

Audible* placeAudio(PL& p, Audible* e, unsigned frame, unsigned track = 0)
{
    Audible* stored = nullptr;
    EXPECT_EQ(p.SetPlayListEntryAudibleAtPlayListFrameIndex(e, track, frame, true, true, true, true, &stored), 0u);
    return stored;
}

// A clip with its sound on the storyboard track at `frame`; the stored picture.
Visual* placeClip(PL& p, unsigned frames, unsigned frame, const std::string& name)
{
    // Both temporaries die when the helper returns. The returned `sv` is the entry the playlist
    // stored, so it stays usable as long as the playlist keeps it.
    auto v = video(frames, kNtscRate, kNtscScale, name);
    auto a = clip(frames, name);
    Visual* sv = nullptr;
    Audible* sa = nullptr;
    EXPECT_EQ(p.SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(v.get(), a.get(), 0, 0, frame, &sv, &sa), 0u);
    return sv;
}

// The start is in playlist frames of `p`'s own grid, so starts from playlists of different rates
// must be turned into seconds before they are compared.
unsigned start(PL& p, unsigned track, unsigned index)
{
    unsigned s = 0, n = 0;
    EXPECT_EQ(p.GetEntryStartAndDurationVisual(track, index, &s, &n, true), 0u);
    return s;
}

Visual* entryAt(PL& p, unsigned track, unsigned index)
{
    // The lock guards the lookup only, and the pointer is used after it is released. That holds as
    // long as no other thread edits the playlist, so the threaded test below does not use this
    // helper.
    p.LockVisualTracksMapLock();
    Visual* e = p.GetPlayListEntryVisual(track, index);
    p.UnlockVisualTracksMapLock();
    return e;
}

}  // namespace

TEST(PlayListReTiming, StoryboardKeepsItsEntriesAndItsTitlesOverTheSameMoments)
{
    // Two clips of ten seconds at 29.97 with their sound; a title on track 1 starts 100 frames
    // into the second clip.
    TypedPlayList source;
    init(source);
    placeClip(source, 300, 0, "/v/a.mov");
    placeClip(source, 300, 300, "/v/b.mov");
    auto t = title(90);
    place(source, t.get(), 400, 1);

    TypedPlayList copy;
    // The frame size stays the same and only the rate changes, so every difference checked below
    // comes from re-timing.
    ASSERT_EQ(PL::Init(&copy, &source, 1920, 1080, 1, 25, 48000, 1.0), 0u);
    std::vector<unsigned> frames;
    ASSERT_EQ(copy.GetVisualTrackEntriesPlayableFramesVector(0, &frames), 0u);
    ASSERT_EQ(frames.size(), 2u);
    unsigned clips = 0;
    EXPECT_EQ(copy.GetNumAudibleTrackEntries(0, &clips), 0u);
    EXPECT_EQ(clips, 2u);
    Visual* b = entryAt(copy, 0, 1);
    QBMediaPlayerPlayListEntry* sound = nullptr;
    // Status 0 means the copied picture has a sound attached: the pairing was made anew between
    // the copy's own entries.
    EXPECT_EQ(copy.GetAttachedPlayListEntry(b, &sound), 0u);

    // The association went over to the copy's own entries, its frame onto the new grid, and
    // was restored.
    ASSERT_EQ(copy.restores, 1);
    // Only the title over the second clip counts. The clips' attached sounds add no association of
    // their own.
    ASSERT_EQ(copy.restored.associationsToUnalteredEntries.size(), 1u);
    const auto& a = copy.restored.associationsToUnalteredEntries[0];
    EXPECT_EQ(a.StoryboardTrackEntry, b);
    EXPECT_TRUE(copy.EntryExistsInTrack(PL::TrackVisual, 1, a.Entry, true));
    EXPECT_EQ(a.FrameIndexStartPoint, 334u);  // 400 × 25 ÷ 29.97, rounded
    QBMediaPlayerPlayListEntryAssociationSnapShot taken;
    source.GetAssociationSnapShot(&taken);
    ASSERT_EQ(taken.associationsToUnalteredEntries.size(), 1u);
    // This start point goes over unchanged, unlike the frame index above, which had to move from
    // 400 to 334 for the new grid.
    EXPECT_DOUBLE_EQ(a.AssociativeStartPoint, taken.associationsToUnalteredEntries[0].AssociativeStartPoint);
    QBMediaPlayerPlayListEntryAssociationSnapShot after;
    copy.GetAssociationSnapShot(&after);
    EXPECT_TRUE(after.associationsToUnalteredEntries.empty());

    // The title still starts 100 source frames (3.34 s) into the second clip, to a frame.
    unsigned titles = 0;
    ASSERT_EQ(copy.GetNumVisualTrackEntries(1, &titles), 0u);
    // The title is the last entry on its track, not the first, because the gap before it takes up
    // an entry too. In the same-grid copy below it sits at index 1.
    ASSERT_EQ(entryAt(copy, 1, titles - 1)->GetType(), QBMediaPlayerPlayListEntry::TypeTitle);
    // Measured from the second clip's own start, so rounding in the first clip's length does not
    // count against the title. With starts of 250 and 334, for example, it is 84 ÷ 25 = 3.36 s
    // against 3.337 s, within the 0.04 s of one frame.
    const double into = double(start(copy, 1, titles - 1) - start(copy, 0, 1)) / 25;
    EXPECT_NEAR(into, 100.0 * kNtscRate / kNtscScale, 1.0 / 25);

    // On the same grid there is nothing to carry over.
    TypedPlayList same;
    ASSERT_EQ(PL::Init(&same, &source), 0u);
    EXPECT_EQ(same.restores, 0);
    EXPECT_EQ(start(same, 1, 1), 400u);
}

TEST(PlayListReTiming, TitlesStretchWithTheStoryboardTrackBetweenStoryboards)
{
    // Track 0 is one clip of 31 frames at 29.97 (1.034 s); on the 25 grid it runs the nearest
    // 26 frames (1.04 s), so everything over it stretches by l = 1.04 ÷ 1.034.
    for (unsigned type : {unsigned(PL::PlayListStoryboard), unsigned(PL::PlayListStandard)}) {
        TypedPlayList source(type);
        init(source);
        auto v = video(31);
        place(source, v.get(), 0);
        // The title is long on purpose, so that the stretch survives rounding. At 30 frames the
        // result would be 25 with or without the factor l.
        auto t = title(300);
        place(source, t.get(), 0, 1);

        TypedPlayList copy(type);
        ASSERT_EQ(PL::Init(&copy, &source, 1920, 1080, 1, 25, 48000, 1.0), 0u);
        unsigned track0 = 0;
        ASSERT_EQ(copy.GetNumberOfPlayableFramesInPlayListTrackVisual(0, &track0, true), 0u);
        ASSERT_EQ(track0, 26u);
        const double l = (26.0 / 25) / (31.0 * kNtscRate / kNtscScale);
        // Frames of the 25 grid to one frame at 29.97, about 0.834. For 300 frames that is 250.25,
        // so a standard playlist gets 250; times l, about 1.0054, it is 251.6, which rounds to the
        // storyboard's 252.
        const double perSecond = 25.0 * kNtscRate / kNtscScale;
        unsigned n = 0;
        ASSERT_EQ(entryAt(copy, 1, 0)->GetOriginalNumFrames(&n), 0u);
        if (type == PL::PlayListStoryboard)
            EXPECT_EQ(n, unsigned(300 * l * perSecond + 0.5)) << "252, not 250";
        else
            EXPECT_EQ(n, unsigned(300 * perSecond + 0.5));
    }
}

TEST(PlayListReTiming, SilencesFollowTheirPictureAndTheRestStretchesWithTrackZero)
{
    // A solid colour on the storyboard track with its silence; music-track silence of 2 s.
    TypedPlayList source;
    init(source);
    auto v = video(31);
    place(source, v.get(), 0);
    std::unique_ptr<Solid> s(Solid::Create(0, 0, 1, 1, 60, kNtscRate, kNtscScale));
    std::unique_ptr<Silence> under(Silence::CreateUsingNumberOfVideoFrames(kNtscRate, kNtscScale, 60, 48000));
    Visual* sv = nullptr;
    Audible* sa = nullptr;
    // Frame 31 is directly after the 31-frame clip. Placing the two in one call pairs the silence
    // with the colour, which is why it later takes its picture's length and not the stretch of
    // track 0.
    ASSERT_EQ(source.SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(s.get(), under.get(), 0, 0, 31, &sv, &sa),
              0u);
    // This silence has no picture to follow, so its length can only come from how track 0 as a
    // whole changes.
    std::unique_ptr<Silence> gap(Silence::Create(96000, 48000));
    placeAudio(source, gap.get(), 0, 1);

    TypedPlayList copy;
    ASSERT_EQ(PL::Init(&copy, &source, 1920, 1080, 1, 25, 48000, 1.0), 0u);
    // The solid colour is on track 0 itself: 60 frames of 29.97 become 50 at 25.
    unsigned n = 0;
    ASSERT_EQ(entryAt(copy, 0, 1)->GetOriginalNumFrames(&n), 0u);
    EXPECT_EQ(n, 50u);
    copy.LockAudibleTracksMapLock();
    // Index 1 although the first clip was placed without sound: the stretch under that clip holds
    // an entry of its own, so sounds and pictures share their indexes on track 0.
    Audible* cu = copy.GetPlayListEntryAudible(0, 1);
    Audible* cg = copy.GetPlayListEntryAudible(1, 0);
    copy.UnlockAudibleTracksMapLock();
    ASSERT_NE(cu, nullptr);
    ASSERT_NE(cg, nullptr);
    unsigned frames = 0, samples = 0;
    EXPECT_EQ(cu->GetNumPlayablePlayListFrames(1, 25, &frames), 0u);
    EXPECT_EQ(frames, 50u);  // as long as its picture
    // Track 0 runs 76 frames (3.04 s) against 91 of 29.97 (3.0363 s).
    EXPECT_EQ(cg->GetAudioDuration(&samples), 0u);
    // Track 0 goes from 31 + 60 frames to 26 + 50. The ratio of about 1.0012 makes 96114.87
    // samples, and the fraction is cut off, not rounded: 96114. Title lengths, by contrast, are
    // rounded to the nearest frame.
    EXPECT_EQ(samples, unsigned(96000 * (3.04 / (91.0 * kNtscRate / kNtscScale))));
}

TEST(PlayListReTiming, EveryClipKeepsItsTrimAndItsSoundEndsWithIt)
{
    // Ten clips of frames 0 to 99 at 29.97 on a copy at 25: the copy may run a little longer than
    // the source, but no clip gives up a frame of its trim to make up for it.
    TypedPlayList source;
    init(source);
    for (unsigned i = 0; i < 10; ++i) {
        auto v = video(120);
        auto a = clip(120);
        // The Out frame is itself shown, so Out 99 leaves 100 of the 120 frames, and the clips are
        // placed 100 apart. Picture and sound need the same Out point to end together.
        v->SetFrameIndexPointOut(99);
        a->SetFrameIndexPointOut(99);
        Visual* sv = nullptr;
        Audible* sa = nullptr;
        ASSERT_EQ(source.SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(v.get(), a.get(), 0, 0, i * 100, &sv,
                                                                              &sa),
                  0u);
    }
    TypedPlayList copy;
    ASSERT_EQ(PL::Init(&copy, &source, 1920, 1080, 1, 25, 48000, 1.0), 0u);
    std::vector<unsigned> pictures, sounds;
    ASSERT_EQ(copy.GetVisualTrackEntriesPlayableFramesVector(0, &pictures), 0u);
    ASSERT_EQ(copy.GetAudibleTrackEntriesPlayableFramesVector(0, &sounds), 0u);
    // Entry by entry, not just in total, so a sound that ran a frame past its picture would show
    // up even if another one made up for it.
    EXPECT_EQ(pictures, sounds);
    // 1.1988 source frames a playlist frame: 83 frames from 0, the last on source frame 98 (the
    // next would show 100).
    EXPECT_EQ(pictures, std::vector<unsigned>(10, 83u));
}

TEST(PlayListReTiming, AFailurePartWayLeavesTheTargetClearedAndReusable)
{
    struct Case {
        const char* what;
        std::function<void(TypedPlayList&)> build;
        unsigned status;
    } cases[] = {
        {"a kind that cannot be re-timed after copied entries",
         [](TypedPlayList& p) {
             // An ordinary clip goes on track 0 first, so the refusal comes when there is already
             // something copied to clear away.
             auto v = video(60);
             place(p, v.get(), 0);
             std::unique_ptr<Solid> s(Solid::Create(1, 0, 0, 1, 30, kNtscRate, kNtscScale));
             // Injected and not placed, so that this very object, with its TypeGraphic, is what
             // Init meets in the source.
             p.Inject(new Graphic(*s), 1);
         },
         21},
        {"a title attached to its own sound cannot be restored",
         [](TypedPlayList& p) {
             placeClip(p, 60, 0, "/v/a.mov");
             auto t = title(20);
             auto* st = place(p, t.get(), 10, 1);
             auto c = clip(20, "/v/t.mov");
             auto* sc = placeAudio(p, c.get(), 10, 1);
             // The title now has a sound of its own and also lies over a storyboard clip. The copy
             // therefore fails only at the restore, after its entries exist, and must still end up
             // empty. A failed ASSERT here leaves the lambda, not the test.
             ASSERT_EQ(p.AttachPlayListEntryVisualAndAudible(st, sc), 0u);
         },
         5},
    };
    for (auto& c : cases) {
        TypedPlayList source;
        init(source);
        c.build(source);
        TypedPlayList copy;
        EXPECT_EQ(PL::Init(&copy, &source, 1280, 720, 1, 25, 48000, 1.0), c.status) << c.what;
        // These start at 1 so that the zeros expected below must have been written by the calls
        // and cannot be left over from the declaration.
        unsigned w = 1, h = 1, tracks = 1;
        copy.GetFrameDimensions(&w, &h);
        EXPECT_EQ(w + h, 0u) << c.what;
        EXPECT_EQ(copy.GetNumVisualTracks(&tracks), 0u);
        EXPECT_EQ(tracks, 0u) << c.what;
        EXPECT_EQ(copy.GetNumAudibleTracks(&tracks), 0u);
        EXPECT_EQ(tracks, 0u) << c.what;
        QBMediaPlayerPlayListEntryAssociationSnapShot snap;
        copy.GetAssociationSnapShot(&snap);
        EXPECT_TRUE(snap.associationsToUnalteredEntries.empty()) << c.what;
        EXPECT_FALSE(copy.PlayListPropertiesHaveChanged());
        // An initialised playlist refuses a second Init, so success here shows that the failed
        // copy went back to the uninitialised state.
        EXPECT_EQ(PL::Init(&copy, 1280, 720, 1, 25, 48000, 1.0), 0u) << c.what;
        unsigned sourceTracks = 0;
        source.GetNumVisualTracks(&sourceTracks);
        EXPECT_EQ(sourceTracks, 2u) << c.what;  // the source is untouched
    }
}

TEST(PlayListReTiming, CopiesWhileTheSourceIsEditedAndRendered)
{
    TypedPlayList source;
    init(source);
    for (unsigned i = 0; i < 4; ++i) placeClip(source, 60, i * 60, "/v/a.mov");
    auto t = title(30);
    place(source, t.get(), 20, 1);
    std::atomic<bool> stop{false};
    // Both threads hold `source` and `stop` by reference, so they must be joined before either
    // goes out of scope. The renderer looks at `stop` only between sweeps over the 240 frames of
    // the four clips.
    std::thread renderer([&] {
        while (!stop)
            for (unsigned F = 0; F < 240; F += 11) {
                Record r;
                source.GetFrameIndexRenderInfo(F, &r);
            }
    });
    std::thread exporter([&] {
        while (!stop) {
            TypedPlayList copy;
            // The status is kept, not asserted to be 0, because an edit on the main thread may
            // make a copy fail. What must hold is that the target is either fully set up or
            // cleared.
            const unsigned s = PL::Init(&copy, &source, 1280, 720, 1, 25, 48000, 1.0);
            unsigned w = 0, h = 0;
            copy.GetFrameDimensions(&w, &h);
            // An edit between the snapshot and the copy may refuse it; then nothing is left.
            EXPECT_TRUE(s == 0 ? w == 1280 : w == 0) << s;
        }
    });
    for (unsigned i = 0; i < 40; ++i) {
        auto u = title(10 + i % 5);
        // 17 and 200 share no factor, so the 40 titles all start at different frames. The statuses
        // of this call and the removal are ignored, since what is under test is the copying beside
        // them.
        source.SetPlayListEntryVisualAtPlayListFrameIndex(u.get(), 1, (i * 17) % 200, true, true, true, true, nullptr);
        source.RemovePlayListEntryVisual(1, i % 2, true);
    }
    // Set before the joins, or neither loop would end. Both joins are needed too: destroying a
    // std::thread that is still joinable terminates the program.
    stop = true;
    renderer.join();
    exporter.join();
}

TEST(PlayListReTiming, OriginsScaleWithTheFrameEvenOffItAndForResizedTitles)
{
    TypedPlayList source(PL::PlayListStandard);
    init(source, 1, 25);
    auto v = video(50, 1, 25);
    v->SetAutoFit(Visual::AutoFitNone);
    // The odd value tests the rounding: half of -101 is -50.5, and -50 is expected, where rounding
    // down would give -51. The negative sign also puts the origin outside the frame, which must
    // not pull it back in.
    v->SetOrigin(-101, -50);
    place(source, v.get(), 0);
    auto t = title(25);
    t->SetOrigin(-300, 1000);
    place(source, t.get(), 0, 1);
    TypedPlayList copy(PL::PlayListStandard);
    ASSERT_EQ(PL::Init(&copy, &source, 960, 540, 1, 25, 48000, 1.0), 0u);
    const struct {
        unsigned track;
        double x, y;
    } rows[] = {{0, -50, -25}, {1, -150, 500}};
    for (auto& r : rows) {
        double x = 0, y = 0;
        ASSERT_EQ(entryAt(copy, r.track, 0)->GetOrigin(&x, &y), 0u);
        EXPECT_EQ(x, r.x) << r.track;
        EXPECT_EQ(y, r.y) << r.track;
    }
}

TEST(PlayListReTiming, MapEntry)
{
    auto a = video(10), b = video(10);
    PL::EntryMap map{{a.get(), b.get()}};
    // Without a map an entry stands for itself. With one, an entry that is not a key gives null
    // and not itself, so a caller that passes a map has to be ready for null.
    EXPECT_EQ(PL::MapEntry(a.get(), nullptr), a.get());
    EXPECT_EQ(PL::MapEntry(a.get(), &map), b.get());
    EXPECT_EQ(PL::MapEntry(b.get(), &map), nullptr);
}

TEST(PlayListScrubbing, RefusesAnythingButOneUntrimmedVideoOnTrackZero)
{
    struct Case {
        const char* shape;
        std::function<void(PL&)> build;
    } cases[] = {
        {"empty", [](PL&) {}},
        {"video on track 1",
         [](PL& p) {
             auto v = video(50, 1, 25);
             place(p, v.get(), 0, 1);
         }},
        {"a second track",
         [](PL& p) {
             auto v = video(50, 1, 25);
             place(p, v.get(), 0);
             auto t = title(10);
             place(p, t.get(), 0, 1);
         }},
        {"two entries",
         [](PL& p) {
             auto v = video(50, 1, 25);
             place(p, v.get(), 0);
             // The same object can go in twice because each placing stores a separate copy.
             place(p, v.get(), 50);
         }},
        {"a solid colour",
         [](PL& p) {
             std::unique_ptr<Solid> s(Solid::Create(1, 0, 0, 1, 30, 1, 25));
             place(p, s.get(), 0);
         }},
        {"trimmed in",
         [](PL& p) {
             auto v = video(50, 1, 25);
             v->SetFrameIndexPointIn(5);
             place(p, v.get(), 0);
         }},
        {"trimmed out",
         [](PL& p) {
             auto v = video(50, 1, 25);
             v->SetFrameIndexPointOut(40);
             place(p, v.get(), 0);
         }},
    };
    for (auto& c : cases) {
        ScrubPlayList p;
        init(p, 1, 25);
        c.build(p);
        Record r;
        // Every shape is refused with the same status, and the record must be left without nodes,
        // so a caller never draws half a result.
        EXPECT_EQ(p.GetNormalizedRenderInfo(0.5, &r), 21u) << c.shape;
        EXPECT_TRUE(r.NodesUnsynced().empty()) << c.shape;
    }
}

TEST(PlayListScrubbing, ShowsTheSourceFrameBetweenPlaylistFrames)
{
    // 101 frames at 50 on a 25 grid: the nearest 51 playlist frames, two source frames to each.
    // The play head counts frame ÷ 51: 0.3 lies on frame 15 (source 30), 0.31 past it (source 31).
    ScrubPlayList p;
    init(p, 1, 25);
    // 101 frames at 50 last 2.02 s, which is 50.5 frames at 25 and rounds up to 51. The odd count
    // makes the end of the clip worth checking: location 1.0 must show source frame 100, the last
    // there is.
    auto v = video(101, 1, 50);
    v->SetOpacity(0.5);
    Visual* stored = place(p, v.get(), 0);
    const struct {
        double location;
        unsigned source;
    } rows[] = {{0.0, 0}, {0.3, 30}, {0.31, 31}, {1.0, 100}};
    for (auto& row : rows) {
        Record r;
        ASSERT_EQ(p.GetNormalizedRenderInfo(row.location, &r), 0u) << row.location;
        ASSERT_EQ(r.NodesUnsynced().size(), 1u);
        // The cast doubles as the type check: it gives null when the node is not a video, and the
        // ASSERT stops before it is used. The size check above likewise guards the index.
        auto* n = dynamic_cast<VideoNode*>(r.NodesUnsynced()[0]);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->sourceFrameIndex, row.source) << row.location;
        // Compared with the stored entry and not with `v`, since the node describes what the
        // playlist holds.
        EXPECT_EQ(n->entryGUID, stored->GetGUID());
        EXPECT_EQ(n->fileName, "/v/a.mov");
        EXPECT_DOUBLE_EQ(n->opacity, 0.5);
        EXPECT_EQ(n->sourceFrameWidth, 1920u);
    }
    // A plain playlist snaps 0.3 to playlist frame 15, source frame 30.
    TypedPlayList plain(PL::PlayListStandard);
    init(plain, 1, 25);
    place(plain, v.get(), 0);
    for (double at : {0.3}) {
        Record r;
        ASSERT_EQ(plain.GetNormalizedRenderInfo(at, &r), 0u);
        ASSERT_EQ(r.NodesUnsynced().size(), 1u);
        EXPECT_EQ(dynamic_cast<VideoNode*>(r.NodesUnsynced()[0])->sourceFrameIndex, 30u);
    }

    // Off the clip: the background alone, at the frame the location points at.
    const struct {
        double location;
        unsigned frame;
    } off[] = {{-0.2, 0}, {1.5, 75}, {std::nan(""), 0}};
    for (auto& o : off) {
        Record r;
        // A location off the clip still succeeds, unlike a playlist of the wrong shape, which is
        // refused with 21.
        ASSERT_EQ(p.GetNormalizedRenderInfo(o.location, &r), 0u) << o.location;
        ASSERT_EQ(r.NodesUnsynced().size(), 1u);
        auto* n = dynamic_cast<SolidNode*>(r.NodesUnsynced()[0]);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->opacity, 1.0);
        // Location 1.5 gives 1.5 × 50 = 75, 50 being the last of the playlist frames 0 to 50, so
        // the frame is not held at the clip's end. A negative location and NaN both give 0, which
        // keeps the unsigned index valid.
        EXPECT_EQ(n->playListFrameIndex, o.frame) << o.location;
    }
}
