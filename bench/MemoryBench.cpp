// What conversions and exports leave held once they have ended: the process's resident size
// (/proc/self/statm) before any job, once six camera-movie conversions to the intermediate codec
// have ended (two side by side, as the conversion queue runs them, the pipes cleaned up and
// destroyed), then once exports of a storyboard of two of the converted movies with a dissolve
// have ended (to the intermediate codec and to H.264), each also after a second idle. The goal:
// idle within 100 MB of the size before.
// 1080p29.97 H.264 camera footage with 48 kHz stereo PCM. Quick mode: 90-frame movies; --full:
// 900 frames (30 s).
// This drives the pipes and the exporter directly, beneath the program: what the program's own
// conversion queue, player and export page hold, at their peak too, is project_memory_bench's
// BM_ProgramPathsResidentSize.
#include "BenchMain.h"
#include "ExportFinished.h"

#include "codec/QBHDCodec.h"
#include "engine/export/QBMediaPlayerExporter.h"
#include "engine/export/QBMediaPlayerExporterEncoderFileWriterH264MOV.h"
#include "engine/export/QBMediaPlayerExporterEncoderFileWriterQBHDIntermediateMOV.h"
#include "engine/media/QBMediaPlayerFileInfo.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryTransition.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/render/QBMediaPlayerImporterManager.h"
#include "engine/storyboard/QBMediaPlayerPlayListStandard.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/runtime/RuntimeLog.h"
#include "libs/sources/MovieSource.h"
#include "libs/transcode/QBPluginLoader.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using namespace qb::transcode;

constexpr std::uint32_t kBGRA = 'B' << 24 | 'G' << 16 | 'R' << 8 | 'A';

int frameCount() { return qb::bench::fullSizes() ? 900 : 90; }

double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    unsigned long long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::string sourceMovie() { return qb::bench::cameraMovie1080p(frameCount()); }

// One conversion of `source` to `destination`, as the conversion queue runs it: started, its end
// awaited, cleaned up and destroyed. The movie made, or nothing.
std::optional<std::string> convert(ConversionPluginClass& plugin, const std::string& source,
                                   const std::string& destination)
{
    struct Waiter : RenderPipeDelegate {
        std::mutex m;
        std::condition_variable cv;
        bool ended = false;
        void renderPipeDidInputEndStream(QBConversionPipe& p) override { p.stopRender(); }
        void renderPipeDidInputEndPipe(QBConversionPipe&) override
        {
            std::lock_guard l(m);
            ended = true;
            cv.notify_all();
        }
    } waiter;
    auto reader = std::make_shared<qb::sources::MovieSource>();
    reader->descriptionOf(source);
    auto pipe = plugin.conversionPipeFor({reader});
    if (!pipe) return std::nullopt;
    pipe->setDelegate(&waiter);
    const qb::Value params = qb::Dictionary{{"right", qb::Dictionary{{kSourceFilePath, qb::Array{qb::Value(source)}},
                                                                      {kConvertAudio, 1},
                                                                      {kAudioTrackCount, 1}}},
                                            {kDestinationFolder, destination},
                                            {kEncodeQuality, 4}};
    if (!pipe->startRender(12, params)) return std::nullopt;
    {
        std::unique_lock l(waiter.m);
        waiter.cv.wait(l, [&] { return waiter.ended; });
    }
    pipe->cleanup();
    pipe->setDelegate(nullptr);
    if (pipe->framesDone() != std::uint32_t(frameCount())) return std::nullopt;
    return pipe->createdPath();
}

std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> clipOf(const std::string& path)
{
    QBMediaPlayerFileInfoVideoEx info;
    if (QBMediaPlayerImporterManager::GetFileInfoEx(path, &info)) return nullptr;
    return std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo>(
        QBMediaPlayerPlayListEntryVisualVideo::CreateFromFileInfo(path, info, true, nullptr));
}

// The two movies one after the other with a half-second dissolve, exported to `out` through a
// new exporter and target, both gone once it has ended.
bool exportStoryboard(const std::string& first, const std::string& second, bool h264, const std::string& out)
{
    const unsigned clip = unsigned(frameCount());
    std::unique_ptr<QBMediaPlayerPlayListStandard> p(
        QBMediaPlayerPlayListStandard::Create(1920, 1080, 1001, 30000, 48000, 1.0));
    auto a = clipOf(first), b = clipOf(second);
    if (!p || !a || !b) return false;
    QBMediaPlayerPlayListEntryVisual* front = nullptr;
    QBMediaPlayerPlayListEntryVisual* stored = nullptr;
    if (p->SetPlayListEntryVisualAtPlayListFrameIndex(a.get(), 0, 0, true, true, true, true, &front) ||
        p->SetPlayListEntryVisualAtPlayListFrameIndex(b.get(), 0, clip, true, true, true, true, &stored))
        return false;
    QBMediaPlayerPlayListEntryTransitionVisualDissolve dissolve;
    dissolve.SetFrontEntryNormalizedTransitionStart(double(clip - 8) / (clip - 1));
    dissolve.SetBackEntryNormalizedTransitionEnd(8.0 / (clip - 1));
    if (p->SetPlayListEntryTransitionVisual(front, &dissolve, "")) return false;

    std::unique_ptr<QBMediaPlayerExporterEncoderFileWriterDirectComponents> target;
    if (h264)
        target = std::make_unique<QBMediaPlayerExporterEncoderFileWriterH264MOV>(
            1001, 30000, 1675000u, QBMediaPlayerEnums::BitDepth16, 2, 1, QBMediaPlayerEnums::EndianLittle);
    else
        target = std::make_unique<QBMediaPlayerExporterEncoderFileWriterQBHDIntermediateMOV>(
            kBGRA, QBHD_ENCODED_RGB444, 0, 4, QBMediaPlayerEnums::BitDepth16, 2, 1, QBMediaPlayerEnums::EndianLittle);
    auto finished = std::make_shared<qb::bench::ExportFinished>();
    QBMediaPlayerExporter exporter;
    if (target->SetFileName(out) || exporter.SetPlayList(p.get()) || exporter.SetEncoderFileWriter(target.get()) ||
        exporter.AddExportFinishedNotificationRequest(
            GlobalCallerCallType_uint32_t_Procedure(finished, GlobalCallerExportFinished)) ||
        exporter.Export())
        return false;
    return finished->await() == 0u;
}

void BM_MemoryGivenBack(benchmark::State& state)
{
    qb::runtime::setRuntimeLogSink([](std::string_view) {});
    const std::string source = sourceMovie();
    if (source.empty()) return state.SkipWithError("no source movie (ffmpeg missing?)");
    std::string error;
    const auto loaded = loadConversionPlugin("QB_ZORVI_MOV_Transcode", &error);
    if (!loaded) return state.SkipWithError(error.c_str());
    const auto folder = qb::bench::cacheDir() / "memory-bench";
    const auto idle = [] { std::this_thread::sleep_for(std::chrono::seconds(1)); };
    for (auto _ : state) {
        std::filesystem::remove_all(folder);
        std::vector<std::string> made;
        const double before = residentMegabytes();
        std::filesystem::create_directories(folder);
        for (int wave = 0; wave < 3; ++wave) {
            // The destination names the movie; the plug-in adds a part number.
            std::optional<std::string> out[2];
            const auto destination = [&](int side) { return (folder / ("movie" + std::to_string(2 * wave + side))).string(); };
            std::thread side([&] { out[1] = convert(*loaded->pluginClass, source, destination(1)); });
            out[0] = convert(*loaded->pluginClass, source, destination(0));
            side.join();
            for (auto& o : out) {
                if (!o) return state.SkipWithError("a conversion failed");
                made.push_back(*o + ".mov");
                std::filesystem::rename(*o, made.back());
            }
        }
        const double afterConversions = residentMegabytes();
        idle();
        const double idleAfterConversions = residentMegabytes();
        for (const bool h264 : {false, true})
            if (!exportStoryboard(made[0], made[1], h264, (folder / (h264 ? "export-h264.mov" : "export.mov")).string()))
                return state.SkipWithError("an export failed");
        const double afterExports = residentMegabytes();
        idle();
        const double idleAfterExports = residentMegabytes();
        state.counters["rss_before_mb"] = before;
        state.counters["rss_after_conversions_mb"] = afterConversions;
        state.counters["rss_idle_after_conversions_mb"] = idleAfterConversions;
        state.counters["rss_after_exports_mb"] = afterExports;
        state.counters["rss_idle_after_exports_mb"] = idleAfterExports;
        state.counters["held_after_conversions_mb"] = idleAfterConversions - before;
        state.counters["held_after_exports_mb"] = idleAfterExports - before;
    }
    std::filesystem::remove_all(folder);
}

BENCHMARK(BM_MemoryGivenBack)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
