// Flattening a dropped card for import: the folder walked for camera files, put in import order
// and its still runs thinned, beside `find | sort -f` listing and sorting the same tree, in the
// same run, rounds alternated; best and median of each, and how many times the peer's median
// ours is (the aim: at most 2).
//
// Input, made once into the cache folder: 10,000 empty camera files (40,000 with --full) in
// camera folders of 200 under a few card folders: movies of the maker's cameras, another
// camera's chapters, stills and a few files import does not read. Both sides read a warm tree.
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/document/import/ImportFileList.h"

namespace {

namespace fs = std::filesystem;

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

fs::path tree(int files) {
    const fs::path root = qb::bench::cacheDir() / ("import-flatten-" + std::to_string(files)) / "CARDS";
    const fs::path done = root.parent_path() / "made";
    if (fs::exists(done)) return root;
    fs::remove_all(root);
    const char* prefixes[] = {"ZORV", "3D_L", "GOPR", "GP01", "ZVAA"};
    for (int i = 0; i < files; ++i) {
        const int folder = i / 200;
        const char* prefix = prefixes[folder % 5];
        const char* extension = (i % 50 == 49) ? "THM" : (folder % 5 == 4 ? "JPG" : "MP4");
        char name[64];
        std::snprintf(name, sizeof name, "CARD%02d/DCIM/%03dZORVI/%s%04d.%s", folder / 10, 100 + folder % 10, prefix,
                      i % 200 + 1, extension);
        const fs::path file = root / name;
        fs::create_directories(file.parent_path());
        std::ofstream{file};
    }
    std::ofstream{done};
    return root;
}

void BM_FlattenAgainstFindSort(benchmark::State& state) {
    const int files = int(state.range(0));
    const fs::path root = tree(files);
    const int rounds = qb::bench::fullSizes() ? 9 : 7;
    const std::string peerCommand = "find " + quoted(root) + " | sort -f > /dev/null";
    std::vector<double> mine, peer;
    std::size_t listed = 0;
    for (auto _ : state)
        for (int r = 0; r < rounds; ++r) {
            double t = wallSeconds();
            const auto urls = qb::importflow::createFlattenedURLs({root.string()}, qb::importflow::EntryForm::Paths);
            mine.push_back(wallSeconds() - t);
            listed = urls ? urls->size() : 0;
            t = wallSeconds();
            if (std::system(peerCommand.c_str()) != 0) state.SkipWithError("find | sort failed");
            peer.push_back(wallSeconds() - t);
        }
    std::sort(mine.begin(), mine.end());
    std::sort(peer.begin(), peer.end());
    const double median = mine[mine.size() / 2];
    state.counters["ours_ms_best"] = mine.front() * 1e3;
    state.counters["ours_ms_med"] = median * 1e3;
    state.counters["find_sort_ms_best"] = peer.front() * 1e3;
    state.counters["find_sort_ms_med"] = peer[peer.size() / 2] * 1e3;
    state.counters["files_listed"] = double(listed);
    state.counters["x_find_sort"] = median / peer[peer.size() / 2];
}

void registerAll() {
    const bool full = qb::bench::fullSizes();
    benchmark::RegisterBenchmark("BM_FlattenAgainstFindSort", BM_FlattenAgainstFindSort)
        ->Arg(full ? 40000 : 10000)->Iterations(1)->Unit(benchmark::kMillisecond);
}

const int registered = qb::bench::registerForMode(registerAll);

}  // namespace
