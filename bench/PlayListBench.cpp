// Playlist: one output frame's visual and audio render info on playlists of 100, 1,000 and
// 10,000 entries (the cost must grow with the logarithm of the entry count, not linearly),
// and parsing, saving and loading the 10,000-entry playlist.

#include "BenchMain.h"

#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "codec/testing/MovieFixtures.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>

namespace {

class BenchPlayList : public QBMediaPlayerPlayList {
public:
    unsigned GetType() const override { return 1; }
};

// Thirty frames of 1001/30000 s last 1.001 s, and so do the 48,048 sound samples at 48,000 Hz that
// Clip() writes, so an entry is equally long on both tracks.
constexpr unsigned kFramesPerEntry = 30;

// The one real clip every entry names: loading checks that each entry's media is on disk, so
// a made-up name would measure a playlist that drops everything.
const std::string& Clip()
{
    // The movie is written once per process, at the first call; a failed write is remembered as an
    // empty path and not tried again.
    static const std::string path = [] {
        const std::string p = (qb::bench::cacheDir() / "playlist-bench-clip.mov").string();
        qbfixture::MovieSpec m;
        m.width = 192;
        m.height = 108;
        m.frames = kFramesPerEntry;
        m.frameDuration = 1001;
        m.timeScale = 30000;
        m.sameFrames = true;
        m.audioRate = 48000;
        m.audioFrames = 48048;
        return qbfixture::writeMovie(p, m) ? p : std::string();
    }();
    return path;
}

// A video track and a clip-audio track of `entries` entries each, every fourth cut a dissolve.
std::unique_ptr<BenchPlayList> Build(unsigned entries)
{
    auto p = std::make_unique<BenchPlayList>();
    QBMediaPlayerPlayList::Init(p.get(), 1920, 1080, 1001, 30000, 48000, 1.0);
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> v(QBMediaPlayerPlayListEntryVisualVideo::Create(Clip()));
    std::unique_ptr<QBMediaPlayerPlayListEntryAudibleClipAudio> a(
        QBMediaPlayerPlayListEntryAudibleClipAudio::Create(Clip(), 0));
    // Build has no benchmark state to report a failure through, so a missing clip ends the whole
    // run.
    if (!v || !a) {
        std::fprintf(stderr, "playlist_bench: could not make the bench clip\n");
        std::exit(1);
    }
    QBMediaPlayerPlayListEntryTransitionVisualDissolve vd;
    // The dissolve covers the last fifth of the front entry and the first fifth of the back one:
    // 0.2 × 30 = 6 frames shared by both.
    vd.SetFrontEntryNormalizedTransitionStart(0.8);
    vd.SetBackEntryNormalizedTransitionEnd(0.2);
    QBMediaPlayerPlayListEntryTransitionAudibleDissolve ad;
    ad.SetFrontEntryNormalizedTransitionStart(0.8);
    ad.SetBackEntryNormalizedTransitionEnd(0.2);
    for (unsigned i = 0; i < entries; ++i) {
        QBMediaPlayerPlayListEntryVisual* sv = nullptr;
        QBMediaPlayerPlayListEntryAudible* sa = nullptr;
        p->SetPlayListEntryVisual(v.get(), 0, i, false, &sv);
        p->SetPlayListEntryAudible(a.get(), 0, i, false, &sa);
        // Entries 0, 4, 8 and so on get the dissolve, on both tracks alike so that picture and
        // sound keep the same cuts: 25 of 100 entries, 2,500 of 10,000.
        if (i % 4 == 0) {
            sv->SetTransition(&vd);
            sa->SetTransition(&ad);
        }
    }
    p->ParsePlayList(QBMediaPlayerPlayList::TrackBoth, -1, true);
    return p;
}

// Builds a playlist at its first use and keeps it to the end of the process. Callers fetch it
// ahead of their timed loop, so building is not measured, and benchmarks of one size share one
// object: a change made by one would be seen by the next.
BenchPlayList& Cached(unsigned entries)
{
    static std::map<unsigned, std::unique_ptr<BenchPlayList>> cache;
    auto& p = cache[entries];
    if (!p) p = Build(entries);
    return *p;
}

void BM_VisualRenderInfo(benchmark::State& state)
{
    auto& p = Cached(unsigned(state.range(0)));
    unsigned total = 0;
    p.GetTotalNumPlayableFrames(&total);
    // A fixed seed asks for the same sequence of frames in every run; drawing them from the whole
    // playlist keeps a lookup from profiting by the place of the one before.
    std::mt19937 rng(1);
    for (auto _ : state) {
        QBMediaPlayerPlayListRenderInfoVisual record;
        p.GetFrameIndexRenderInfo(rng() % total, &record);
        benchmark::DoNotOptimize(record.NodesUnsynced().size());
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations());
}

void BM_AudioRenderInfo(benchmark::State& state)
{
    auto& p = Cached(unsigned(state.range(0)));
    unsigned total = 0;
    p.GetTotalNumPlayableFrames(&total);
    std::mt19937 rng(2);
    for (auto _ : state) {
        QBMediaPlayerPlayListRenderInfoAudible record;
        // A video frame of 1001/30000 s spans 1,601.6 samples at 48,000 Hz, so its share of sound
        // is not a whole number of samples.
        p.GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(rng() % total, &record);
        benchmark::DoNotOptimize(record.NodesUnsynced().size());
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations());
}

void BM_Parse10000(benchmark::State& state)
{
    auto& p = Cached(10000);
    for (auto _ : state) p.ParsePlayList(QBMediaPlayerPlayList::TrackBoth, -1, true);
    state.SetItemsProcessed(state.iterations() * 20000);  // entries parsed, both tracks
}

void BM_Save10000(benchmark::State& state)
{
    auto& p = Cached(10000);
    for (auto _ : state) {
        // A new node per pass keeps saves from piling up in one object; making and freeing it is
        // timed too.
        QBMediaPlayerSerializationObject node;
        p.Serialize(&node);
        benchmark::DoNotOptimize(node.GetVersion());
    }
    state.SetItemsProcessed(state.iterations() * 20000);
}

void BM_Load10000(benchmark::State& state)
{
    auto& p = Cached(10000);
    QBMediaPlayerSerializationObject node;
    p.Serialize(&node);
    // q outlives the passes: from the second on, each load goes into a playlist already filled,
    // and the count below must still be 10,000, neither short nor doubled.
    BenchPlayList q;
    for (auto _ : state) q.Deserialize(&node);
    unsigned loaded = 0;
    q.GetNumberOfEntriesInPlayListTrackVisual(0, &loaded);
    if (loaded != 10000) return state.SkipWithError("entries were dropped on loading");
    state.SetItemsProcessed(state.iterations() * 20000);
}

}  // namespace

// Complexity() fits a growth curve to the times of the three sizes, using the N each run sets.
BENCHMARK(BM_VisualRenderInfo)->Arg(100)->Arg(1000)->Arg(10000)->Complexity();
BENCHMARK(BM_AudioRenderInfo)->Arg(100)->Arg(1000)->Arg(10000)->Complexity();
BENCHMARK(BM_Parse10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load10000)->Unit(benchmark::kMillisecond);
