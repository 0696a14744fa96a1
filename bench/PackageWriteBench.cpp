// Saving a project package: the crash-safe package writer (built beside, every file and
// folder synced, swapped in, the old copy removed) against a plain write of the same files
// into a folder with one fsync each, rounds alternated in the same run; best and median of
// each, and how many times the plain write's median ours is (the aim: at most 2).
//
// The package: a 2 MB main file and 200 thumbnails of 24 KB (1,000 with --full) in five
// folders, as a project with a full edit bin has. Written under the cache folder.
#include "BenchMain.h"

#include "libs/common/FileUtil.h"
#include "libs/common/PackageWriter.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct File {
    std::string name;
    std::string bytes;
};

std::vector<File> packageFiles(int thumbnails)
{
    const char* folders[] = {"import_thumbnails", "edit_thumbnails", "conversion_thumbnails", "sidecar_files",
                             "reference_movies"};
    std::vector<File> files;
    files.push_back({"Trip.zqs", std::string(2 << 20, '{')});
    for (int i = 0; i < thumbnails; ++i)
        files.push_back({std::string(folders[i % 5]) + "/" + std::to_string(i) + ".jpg",
                         std::string(24 << 10, char('a' + i % 26))});
    return files;
}

// Writes the files under `folder`, syncing each when `sync` is set; false on any failure.
bool writeFiles(const fs::path& folder, const std::vector<File>& files, bool sync)
{
    std::error_code ec;
    for (const char* sub : {"import_thumbnails", "edit_thumbnails", "conversion_thumbnails", "sidecar_files",
                            "reference_movies"})
        fs::create_directories(folder / sub, ec);
    for (const File& f : files) {
        const int fd = ::open((folder / f.name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const bool ok = qb::writeAll(fd, {reinterpret_cast<const std::uint8_t*>(f.bytes.data()), f.bytes.size()}, ec) &&
                        (!sync || ::fsync(fd) == 0);
        if (::close(fd) != 0 || !ok) return false;
    }
    return true;
}

void BM_PackageSaveAgainstPlainWrite(benchmark::State& state)
{
    const int thumbnails = int(state.range(0));
    const std::vector<File> files = packageFiles(thumbnails);
    const fs::path root = qb::bench::cacheDir() / "package-write";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(root);
    const fs::path package = root / "Trip.zqsproj", plain = root / "plain";
    if (!qb::writePackageAtomically(package, [&](const fs::path& f, std::string&) { return writeFiles(f, files, false); })) {
        state.SkipWithError("the first package could not be written");
        return;
    }
    const int rounds = qb::bench::fullSizes() ? 9 : 7;
    std::vector<double> mine, peer;
    for (auto _ : state)
        for (int r = 0; r < rounds; ++r) {
            double t = wallSeconds();
            std::string error;
            if (!qb::writePackageAtomically(
                    package, [&](const fs::path& f, std::string&) { return writeFiles(f, files, false); }, &error))
                state.SkipWithError(error.c_str());
            mine.push_back(wallSeconds() - t);

            fs::remove_all(plain, ec);
            t = wallSeconds();
            if (!writeFiles(plain, files, true)) state.SkipWithError("the plain write failed");
            peer.push_back(wallSeconds() - t);
        }
    fs::remove_all(root, ec);
    std::sort(mine.begin(), mine.end());
    std::sort(peer.begin(), peer.end());
    const double median = mine[mine.size() / 2], peerMedian = peer[peer.size() / 2];
    state.counters["ours_ms_best"] = mine.front() * 1e3;
    state.counters["ours_ms_med"] = median * 1e3;
    state.counters["plain_ms_best"] = peer.front() * 1e3;
    state.counters["plain_ms_med"] = peerMedian * 1e3;
    state.counters["x_plain"] = median / peerMedian;
}

void registerAll()
{
    benchmark::RegisterBenchmark("BM_PackageSaveAgainstPlainWrite", BM_PackageSaveAgainstPlainWrite)
        ->Arg(qb::bench::fullSizes() ? 1000 : 200)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

const int registered = qb::bench::registerForMode(registerAll);

}  // namespace
