// The picture treatment of the conversion pipe on 1080p "2vuy" frames: the bilinear scaler
// (1920 × 1080 to 1280 × 720) against libswscale's bilinear scale of the same uyvy422 frames,
// and the fisheye warp on its own. Rounds alternate ours and the peer and report the best and
// median frames per second; ours spreads each frame over the process's task pool, libswscale
// runs on one thread ("threads" says how many each side had).
// Quick mode: 5 rounds of 10 frames; --full: 9 rounds of 60 frames.
#include "BenchMain.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "libs/runtime/FourCC.h"
#include "libs/transcode/GeoMesh.h"
#include "libs/transcode/PixelConvertLib.h"
#include "platform/taskqueue/TaskPool.h"

namespace {

using qb::runtime::k2vuy;

constexpr int kSW = 1920, kSH = 1080, kDW = 1280, kDH = 720;

std::vector<std::uint8_t> frame(std::size_t bytes) {
    std::vector<std::uint8_t> v(bytes);
    std::mt19937 rng(7);
    for (auto& b : v) b = std::uint8_t(rng());
    return v;
}

int rounds() { return qb::bench::fullSizes() ? 9 : 5; }
int framesPerRound() { return qb::bench::fullSizes() ? 60 : 10; }

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// Frames per second of wall time, and per second of the process's processor time (the
// one-core figure: every thread's time counts).
double framesPerSecond(const std::function<void()>& one, double* perCoreSecond = nullptr) {
    const int n = framesPerRound();
    const double cpu = processSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) one();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (perCoreSecond) *perCoreSecond = n / (processSeconds() - cpu);
    return n / wall;
}

void report(benchmark::State& state, const char* name, std::vector<double> rates) {
    std::sort(rates.begin(), rates.end());
    state.counters[std::string(name) + "_best"] = rates.back();
    state.counters[std::string(name) + "_median"] = rates[rates.size() / 2];
}

void* allocate(std::size_t size, void*) { return std::aligned_alloc(16, (size + 15) & ~std::size_t{15}); }
void release(void* block, void*) { std::free(block); }

void ScaleAgainstSwscale(benchmark::State& state) {
    const auto src = frame(std::size_t(kSW) * kSH * 2);
    std::vector<std::uint8_t> ours(std::size_t(kDW) * kDH * 2), theirs(ours.size());
    ScaleHandle scaler = nullptr;
    if (ScaleCreate(kSW, kSH, {0, 0, kSW, kSH}, kSW * 2, k2vuy, kDW, kDH, {0, 0, kDW, kDH}, kDW * 2, k2vuy,
                    &scaler, allocate, release, nullptr) != kScaleNoErr) {
        state.SkipWithError("ScaleCreate failed");
        return;
    }
    SwsContext* sws = sws_getContext(kSW, kSH, AV_PIX_FMT_UYVY422, kDW, kDH, AV_PIX_FMT_UYVY422,
                                     SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    const std::uint8_t* srcPlanes[1] = {src.data()};
    std::uint8_t* dstPlanes[1] = {theirs.data()};
    const int srcStride[1] = {kSW * 2}, dstStride[1] = {kDW * 2};
    std::vector<double> ourRates, peerRates, ourCore, peerCore;
    for (auto _ : state) {
        for (int r = 0; r < rounds(); ++r) {
            double core = 0;
            ourRates.push_back(framesPerSecond([&] { ImageScaleCrop(scaler, src.data(), ours.data()); }, &core));
            ourCore.push_back(core);
            peerRates.push_back(framesPerSecond(
                [&] { sws_scale(sws, srcPlanes, srcStride, 0, kSH, dstPlanes, dstStride); }, &core));
            peerCore.push_back(core);
        }
    }
    report(state, "ours_fps", ourRates);
    report(state, "swscale_fps", peerRates);
    report(state, "ours_fps_per_core", ourCore);
    report(state, "swscale_fps_per_core", peerCore);
    state.counters["ours_threads"] = double(qb::platform::TaskPool::shared().threadCount() + 1);
    state.counters["swscale_threads"] = 1;
    sws_freeContext(sws);
    ScaleClose(scaler);
}
BENCHMARK(ScaleAgainstSwscale)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void FisheyeWarp(benchmark::State& state) {
    const auto src = frame(std::size_t(kSW) * kSH * 2);
    std::vector<std::uint8_t> dst(src.size());
    geomesh_t* mesh = geomesh_create(40, 30);
    const int version = 2;
    geomesh_init(mesh, kSW, kSH, 0, k2vuy, kSW, kSH, 0, k2vuy);
    geomesh_fisheye_zorvi_adjustmesh(mesh, &version, 0, kSW, kSH, 3, 2, 0, 0);
    geomesh_cache_init_bilinear_2vuy(mesh);
    std::vector<double> rates;
    for (auto _ : state)
        for (int r = 0; r < rounds(); ++r)
            rates.push_back(framesPerSecond([&] { geomesh_apply_bilinear_2vuy(mesh, src.data(), dst.data(), 0, kSH); }));
    report(state, "warp_fps_one_thread", rates);
    geomesh_destroy(mesh);
}
BENCHMARK(FisheyeWarp)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
