// Compositing three layers a frame on every logical processor, beside ffmpeg doing the same
// work in the same run: a picture, a title over it (alpha blend of a frame-sized title image
// whose text fills a band of rows) and a dissolve to a second picture at opacity 0.4. Ours:
// the compositor's per-eye step on a team of one worker per logical processor (the picture
// is copied in, as adoption would not touch a pixel); ffmpeg: -filter_complex overlay (rgb,
// alpha) then blend (normal, opacity 0.4) with as many filter threads, on raw BGRA input and
// no output. Several rounds, the two sides alternated; minimum and median frames a second.
// Quick mode: 1920x1080, 30 frames, three rounds; --full: 1920x1080 and 3840x2160, 120
// frames, seven rounds.
#include "BenchMain.h"

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerImageManager.h"
#include "engine/foundation/QBMediaPlayerImageSet.h"
#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"
#include "engine/render/QBMediaPlayerBandWorkerPool.h"
#include "engine/render/QBMediaPlayerCompositorUtilities.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

int rounds() { return qb::bench::fullSizes() ? 7 : 3; }
int frames() { return qb::bench::fullSizes() ? 120 : 30; }
unsigned threads() { return std::max(1u, std::thread::hardware_concurrency()); }

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Layers {
    unsigned w = 0, h = 0;
    Bytes picture, title, dissolve;
    std::filesystem::path pictureFile, titleFile, dissolveFile;
};

// Random pictures; the title's text is a band over the middle fifth of the rows, with alpha
// from transparent to opaque, and nothing elsewhere.
const Layers& layersFor(unsigned w, unsigned h)
{
    static std::vector<std::unique_ptr<Layers>> made;
    for (auto& l : made)
        if (l->w == w && l->h == h) return *l;
    auto l = std::make_unique<Layers>();
    l->w = w;
    l->h = h;
    std::mt19937 rng(1);
    const std::size_t bytes = std::size_t(w) * h * 4;
    l->picture.resize(bytes);
    l->dissolve.resize(bytes);
    l->title.assign(bytes, 0);
    for (auto& b : l->picture) b = std::uint8_t(rng());
    for (auto& b : l->dissolve) b = std::uint8_t(rng());
    for (std::size_t i = 3; i < bytes; i += 4) l->picture[i] = l->dissolve[i] = 255;
    for (unsigned y = h * 2 / 5; y < h * 3 / 5; ++y)
        for (unsigned x = w / 8; x < w * 7 / 8; ++x) {
            std::uint8_t* p = &l->title[(std::size_t(y) * w + x) * 4];
            const std::uint8_t a = (x / 7 + y / 5) % 3 == 0 ? 0 : std::uint8_t(rng());
            p[0] = p[1] = p[2] = 255;
            p[3] = a;
        }
    const auto dir = qb::bench::cacheDir();
    const std::string tag = std::to_string(w) + "x" + std::to_string(h);
    auto write = [&](const std::string& name, const Bytes& b) {
        const auto path = dir / ("composite-" + name + "-" + tag + ".raw");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        return path;
    };
    l->pictureFile = write("picture", l->picture);
    l->titleFile = write("title", l->title);
    l->dissolveFile = write("dissolve", l->dissolve);
    made.push_back(std::move(l));
    return *made.back();
}

void fill(QBMediaPlayerImage* image, unsigned w, unsigned h, const Bytes& pixels)
{
    image->Alloc(w, h, QBMediaPlayerEnums::ColorSpaceBGRA, QBMediaPlayerEnums::BitDepth8, 1);
    void* p = nullptr;
    image->GetPixelsPtr(&p, nullptr);
    std::memcpy(p, pixels.data(), pixels.size());
}

struct Node : QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor {};

// Seconds per frame of our compositing, or -1.
double ours(const Layers& l, QBMediaPlayerBandWorkerPool* workers)
{
    QBMediaPlayerImageManager pool;
    QBMediaPlayerImage frame, title, dissolve;
    fill(&frame, l.w, l.h, l.picture);
    fill(&title, l.w, l.h, l.title);
    fill(&dissolve, l.w, l.h, l.dissolve);
    Node titleNode, dissolveNode;
    titleNode.implicitAlpha = true;
    dissolveNode.opacity = 0.4;
    void* framePixels = nullptr;
    frame.GetPixelsPtr(&framePixels, nullptr);
    const double t0 = wallSeconds();
    for (int f = 0; f < frames(); ++f) {
        QBMediaPlayerImageSet set;
        set.InsertImage(QBMediaPlayerEnums::ImageTypeLeftEye, &frame);
        std::memcpy(framePixels, l.picture.data(), l.picture.size());
        // The node images are not the pool's, so the step's hand-back leaves them alone.
        if (QBMediaPlayerCompositorUtilities::CompositeNodeEye(&set, QBMediaPlayerEnums::ImageTypeLeftEye, &titleNode,
                                                               &title, workers, &pool) ||
            QBMediaPlayerCompositorUtilities::CompositeNodeEye(&set, QBMediaPlayerEnums::ImageTypeLeftEye,
                                                               &dissolveNode, &dissolve, workers, &pool))
            return -1;
        benchmark::DoNotOptimize(framePixels);
    }
    return (wallSeconds() - t0) / frames();
}

double ffmpegSide(const Layers& l)
{
    const std::string size = std::to_string(l.w) + "x" + std::to_string(l.h);
    const std::string loop = std::to_string(frames() - 1);
    auto input = [&](const std::filesystem::path& p) {
        return " -f rawvideo -pix_fmt bgra -s " + size + " -stream_loop " + loop + " -i '" + p.string() + "'";
    };
    const std::string t = std::to_string(threads());
    const std::string cmd = "ffmpeg -nostdin -v error -y -threads " + t + " -filter_threads " + t +
                            " -filter_complex_threads " + t + input(l.pictureFile) + input(l.titleFile) +
                            input(l.dissolveFile) +
                            " -filter_complex '[0][1]overlay=format=rgb[t];[2][t]blend=all_mode=normal:all_opacity=0.4'"
                            " -f null -";
    const double t0 = wallSeconds();
    if (std::system(cmd.c_str()) != 0) return -1;
    return (wallSeconds() - t0) / frames();
}

void BM_Composite(benchmark::State& state)
{
    const unsigned w = state.range(0) == 0 ? 1920 : 3840, h = state.range(0) == 0 ? 1080 : 2160;
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) return state.SkipWithError("ffmpeg missing");
    const Layers& l = layersFor(w, h);
    QBMediaPlayerBandWorkerPool workers(threads());
    std::vector<double> a, b;
    for (auto _ : state)
        for (int r = 0; r < rounds(); ++r) {
            const double x = ours(l, &workers), y = ffmpegSide(l);
            if (x < 0 || y < 0) return state.SkipWithError(x < 0 ? "ours failed" : "ffmpeg failed");
            a.push_back(x);
            b.push_back(y);
        }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    const double am = a[a.size() / 2], bm = b[b.size() / 2];
    state.counters["ours_fps_best"] = 1.0 / a.front();
    state.counters["ours_fps_med"] = 1.0 / am;
    state.counters["ffmpeg_fps_best"] = 1.0 / b.front();
    state.counters["ffmpeg_fps_med"] = 1.0 / bm;
    state.counters["x_ffmpeg"] = bm / am;
    state.counters["threads"] = threads();
}

void registerAll()
{
    std::vector<int64_t> sizes = {0};
    if (qb::bench::fullSizes()) sizes = {0, 1};
    for (int64_t s : sizes)
        benchmark::RegisterBenchmark("Composite3Layers", BM_Composite)
            ->Arg(s)
            ->ArgName("uhd")
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
}

const int registered = qb::bench::registerForMode(registerAll);

}  // namespace
