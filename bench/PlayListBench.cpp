// Playlist: one output frame's visual and audio render info on playlists of 100, 1,000 and
// 10,000 entries (the cost must grow with the logarithm of the entry count, not linearly),
// and parsing, saving and loading the 10,000-entry playlist.

#include "BenchMain.h"

#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/foundation/QBMediaPlayerSerializationObject.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>

namespace {

class BenchPlayList : public QBMediaPlayerPlayList {
public:
    unsigned GetType() const override { return 1; }
};

constexpr unsigned kFramesPerEntry = 30;

// A video track and a clip-audio track of `entries` entries each, every fourth cut a dissolve.
std::unique_ptr<BenchPlayList> Build(unsigned entries)
{
    auto p = std::make_unique<BenchPlayList>();
    QBMediaPlayerPlayList::Init(p.get(), 1920, 1080, 1001, 30000, 48000, 1.0);
    QBMediaPlayerFileInfoVideoEx info;
    info.numFrames = kFramesPerEntry;
    info.rate = 1001;
    info.scale = 30000;
    info.width = 1920;
    info.height = 1080;
    info.codecFourCC = 0x51424844;
    info.numberOfStreams = 1;
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> v(
        QBMediaPlayerPlayListEntryVisualVideo::CreateFromFileInfo("/clips/a.mov", info, true, nullptr));
    std::unique_ptr<QBMediaPlayerPlayListEntryAudibleClipAudio> a(
        QBMediaPlayerPlayListEntryAudibleClipAudio::CreateFromFileInfo("/clips/a.mov", {{48000, 48048, 1}}, info, 0));
    QBMediaPlayerPlayListEntryTransitionVisualDissolve vd;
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
        if (i % 4 == 0) {
            sv->SetTransition(&vd);
            sa->SetTransition(&ad);
        }
    }
    p->ParsePlayList(QBMediaPlayerPlayList::TrackBoth, -1, true);
    return p;
}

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
    BenchPlayList q;
    for (auto _ : state) q.Deserialize(&node);
    state.SetItemsProcessed(state.iterations() * 20000);
}

}  // namespace

BENCHMARK(BM_VisualRenderInfo)->Arg(100)->Arg(1000)->Arg(10000)->Complexity();
BENCHMARK(BM_AudioRenderInfo)->Arg(100)->Arg(1000)->Arg(10000)->Complexity();
BENCHMARK(BM_Parse10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load10000)->Unit(benchmark::kMillisecond);
