#include "BenchMain.h"

#include "platform/Xdg.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace qb::bench {
namespace {
bool gFull = false;

std::vector<void (*)()>& registrars()
{
    static std::vector<void (*)()> list;
    return list;
}
}  // namespace

bool fullSizes() { return gFull; }

int registerForMode(void (*registrar)())
{
    registrars().push_back(registrar);
    return 0;
}

std::filesystem::path cacheDir()
{
    auto dir = qb::platform::xdgCacheHome() / "quorbeam-bench";
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace qb::bench

int main(int argc, char** argv)
{
    std::vector<char*> args;
    bool minTimeGiven = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--full") == 0) {
            qb::bench::gFull = true;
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
