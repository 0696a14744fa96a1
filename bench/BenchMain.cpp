/*
 * Runs the benchmarks and makes their input movie. Registrars queue up during static
 * initialization, before main starts. main then reads the options, settling the mode that
 * fullSizes() reports, and only afterwards calls the registrars, so the cases they register can
 * depend on it.
 */
#include "BenchMain.h"

#include "platform/Xdg.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qb::bench {
namespace {
bool gFull = false;

std::vector<void (*)()>& registrars()
{
    // Built on the first call, so registrations from other files' static initializers find a live
    // list whatever the initialization order.
    static std::vector<void (*)()> list;
    return list;
}
}  // namespace

bool fullSizes() { return gFull; }

int registerForMode(void (*registrar)())
{
    registrars().push_back(registrar);
    // The value means nothing; returning one lets a namespace-scope constant's initializer make
    // the call.
    return 0;
}

std::filesystem::path cacheDir()
{
    auto dir = qb::platform::xdgCacheHome() / "quorbeam-bench";
    std::filesystem::create_directories(dir);
    return dir;
}

std::string cameraMovie1080p(int frames)
{
    const std::string path = (cacheDir() / ("camera_1080p30_" + std::to_string(frames) + ".mov")).string();
    if (std::filesystem::exists(path)) return path;
    const double seconds = frames * 1001.0 / 30000.0;
    // The video stops 0.01 s short so that rounding cannot add a frame: for 90 frames, 2.993 s
    // lies between the last frame's start at 2.970 and the next at 3.003.
    const std::string make =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30000/1001:duration=" +
        std::to_string(seconds - 0.01) + " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=" +
        std::to_string(seconds) +
        " -vf noise=alls=8:allf=t -c:v libx264 -preset veryfast -profile:v high -b:v 30M -bf 2 -g 15 "
        "-pix_fmt yuv420p -metadata:s:v:0 handler_name='Zorvi Video Media Handler' -c:a pcm_s16le -ac 2 '" +
        path + "'";
    return std::system(make.c_str()) == 0 ? path : std::string();
}

}  // namespace qb::bench

int main(int argc, char** argv)
{
    std::vector<char*> args;
    bool minTimeGiven = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--full") == 0) {
            qb::bench::gFull = true;
            // Kept out of args, since the library would report it as unrecognized.
            continue;
        }
        if (std::strncmp(argv[i], "--benchmark_min_time", 20) == 0) minTimeGiven = true;
        args.push_back(argv[i]);
    }
    for (auto* registrar : qb::bench::registrars()) registrar();
    // Quick mode: short measurements, so that the whole suite runs in seconds.
    static char quickTime[] = "--benchmark_min_time=0.05";
    if (!qb::bench::gFull && !minTimeGiven) args.push_back(quickTime);
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
