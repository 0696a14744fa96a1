// The camera-movie plug-in converting 1080p30 H.264 camera footage to the intermediate codec
// (movie source, H.264 decode, encode, audio, movie writer: every stage of the mono pipe),
// beside ffmpeg's H.264 decode alone of the same file and ffmpeg's ProRes conversion of it, in
// the same run. Every side uses every core (ffmpeg chooses its threads; our decoder uses frame
// threads on every core, the codec its pool). Rounds alternate the sides and report the best
// and median frames per second; "share_of_decode" is our median rate over ffmpeg's decode,
// "over_prores" over its ProRes conversion.
// Quick mode: 90 frames (3 s); --full: one minute (1800 frames).
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libs/runtime/RuntimeLog.h"
#include "libs/sources/MovieSource.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/QBPluginLoader.h"

namespace {

using namespace qb::transcode;

int frameCount() { return qb::bench::fullSizes() ? 1800 : 90; }
int rounds() { return qb::bench::fullSizes() ? 3 : 5; }

std::string sourceMovie() { return qb::bench::cameraMovie1080p(frameCount()); }

double seconds(const std::function<bool()>& body, bool* ok) {
    const auto start = std::chrono::steady_clock::now();
    *ok = body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double pipeSide(ConversionPluginClass& plugin, const std::string& source, const std::string& destination) {
    struct Waiter : RenderPipeDelegate {
        std::mutex m;
        std::condition_variable cv;
        bool ended = false;
        void renderPipeDidInputEndStream(QBConversionPipe& p) override { p.stopRender(); }
        void renderPipeDidInputEndPipe(QBConversionPipe&) override {
            std::lock_guard l(m);
            ended = true;
            cv.notify_all();
        }
    } waiter;
    std::filesystem::remove(destination);
    bool ok = false;
    const double t = seconds(
        [&] {
            auto reader = std::make_shared<qb::sources::MovieSource>();
            reader->descriptionOf(source);
            auto pipe = plugin.conversionPipeFor({reader});
            if (!pipe) return false;
            pipe->setDelegate(&waiter);
            const qb::Value params = qb::Dictionary{
                {"right", qb::Dictionary{{kSourceFilePath, qb::Array{qb::Value(source)}},
                                         {kConvertAudio, 1},
                                         {kAudioTrackCount, 1}}},
                {kDestinationFolder, destination},
                {kEncodeQuality, 4}};
            if (!pipe->startRender(12, params)) return false;
            {
                std::unique_lock l(waiter.m);
                waiter.cv.wait(l, [&] { return waiter.ended; });
            }
            pipe->cleanup();
            return pipe->createdPath().has_value() && pipe->framesDone() == std::uint32_t(frameCount());
        },
        &ok);
    std::filesystem::remove(destination);
    return ok ? t / frameCount() : -1;
}

double ffmpegSide(const std::string& arguments) {
    bool ok = false;
    const double t = seconds([&] { return std::system(("ffmpeg -nostdin -v error -y " + arguments).c_str()) == 0; },
                             &ok);
    return ok ? t / frameCount() : -1;
}

void BM_CameraToQBHD1080p30(benchmark::State& state) {
    qb::runtime::setRuntimeLogSink([](std::string_view) {});
    const std::string source = sourceMovie();
    if (source.empty()) return state.SkipWithError("no source movie (ffmpeg missing?)");
    std::string error;
    const auto loaded = loadConversionPlugin("QB_ZORVI_MOV_Transcode", &error);
    if (!loaded) return state.SkipWithError(error.c_str());
    const std::string destination = (qb::bench::cacheDir() / "camera_out.mov").string();
    const std::string prores = (qb::bench::cacheDir() / "camera_prores.mov").string();
    for (auto _ : state) {
        std::vector<double> pipe, decode, proresTimes;
        for (int r = 0; r < rounds(); ++r) {
            pipe.push_back(pipeSide(*loaded->pluginClass, source, destination));
            decode.push_back(ffmpegSide("-i '" + source + "' -map 0:v -f null -"));
            proresTimes.push_back(ffmpegSide("-i '" + source + "' -c:v prores_ks -c:a copy '" + prores + "'"));
            if (pipe.back() < 0 || decode.back() < 0 || proresTimes.back() < 0)
                return state.SkipWithError("a side failed");
        }
        std::filesystem::remove(prores);
        auto report = [&](const char* name, std::vector<double>& t) {
            std::sort(t.begin(), t.end());
            state.counters[std::string(name) + "_fps_best"] = 1.0 / t.front();
            state.counters[std::string(name) + "_fps_med"] = 1.0 / t[t.size() / 2];
            return 1.0 / t[t.size() / 2];
        };
        const double p = report("ours", pipe), d = report("ffmpeg_decode", decode),
                     pr = report("ffmpeg_prores", proresTimes);
        state.counters["share_of_decode"] = p / d;
        state.counters["over_prores"] = p / pr;
    }
    state.counters["frames"] = frameCount();
    state.counters["threads"] = std::thread::hardware_concurrency();
}

BENCHMARK(BM_CameraToQBHD1080p30)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
