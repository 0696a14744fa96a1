// Reading a camera card for import: the camera-movie parser's walk of a card of one-second
// stereo camera files (every file described, series and pairs made) beside `mediainfo` reading
// the same folder, in the same run, rounds alternated; best and median of each, our time per
// file, and how many times mediainfo's median ours is (the aim: at most 1).
//
// And the matcher alone over 10,000 records in memory (5,000 per eye in series of 1 to 20 files,
// some without a partner): its time against 5% of the parse's per-file time × 10,000 (the aim:
// `x_budget` at most 1).
//
// Input, made once into the cache folder: 400 files (2,000 with --full), 96x64 H.264, half in
// 100_3D_R and half in 100_3D_L, dated one series after another. Both sides read warm files.
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/import/ZVQSFolderParser.h"
#include "libs/sources/testing/CameraFixtures.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/utilities/ZorviFileMatcher.h"

namespace {

namespace fs = std::filesystem;
using namespace qb::transcode;
using namespace qb::utilities;

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Our per-file parse time from this run, for the matcher's budget.
double parsePerFileSeconds = 0;

// CARD/DCIM/100_3D_R and 100_3D_L: one camera file made by ffmpeg, copied under every name and
// dated so that series of up to 20 files follow each other a minute apart.
fs::path card(int files) {
    const fs::path root = qb::bench::cacheDir() / ("card-parse-" + std::to_string(files)) / "CARD";
    const fs::path done = root.parent_path() / "made";
    if (fs::exists(done)) return root;
    fs::remove_all(root);
    const fs::path model = root.parent_path() / "camera.mp4";
    fs::create_directories(root / "DCIM" / "100_3D_R");
    fs::create_directories(root / "DCIM" / "100_3D_L");
    cameratest::CameraMovie m;
    m.frames = 30;  // one second
    m.container = "mp4";
    m.timecode = "";
    m.audioCodec = "aac";  // what MP4 holds
    if (!cameratest::makeCameraMovie(model.string(), m)) return {};
    const std::time_t start = std::time(nullptr) - 30 * 86400;
    std::time_t t = start;
    for (int i = 1; i <= files / 2; ++i) {
        t += (i % 20 == 1) ? 3600 : 60;  // a new series every 20 files
        for (const char* eye : {"R", "L"}) {
            char name[32];
            std::snprintf(name, sizeof name, "3D_%s%04d.MP4", eye, i);
            const fs::path file = root / "DCIM" / (std::string("100_3D_") + eye) / name;
            fs::copy_file(model, file, fs::copy_options::overwrite_existing);
            const timespec times[2] = {{t, 0}, {t, 0}};
            utimensat(AT_FDCWD, file.c_str(), times, 0);
        }
    }
    fs::remove(model);
    std::ofstream{done};
    return root;
}

void BM_CardParseAgainstMediainfo(benchmark::State& state) {
    const int files = int(state.range(0));
    const fs::path root = card(files);
    if (root.empty()) {
        state.SkipWithError("ffmpeg could not make the input");
        return;
    }
    const qb::ZorviMP4Parser parser;
    const int rounds = qb::bench::fullSizes() ? 7 : 5;
    std::vector<double> mine, peer;
    for (auto _ : state)
        for (int r = 0; r < rounds; ++r) {
            double t = wallSeconds();
            qb::Value left, right;
            const int answer = parser.processTreeAtPath(root, &left, &right);
            mine.push_back(wallSeconds() - t);
            if (answer != qb::parse::kPairs || !right.dictionary() || int(right.dictionary()->size()) != files / 2 ||
                !left.dictionary() || int(left.dictionary()->size()) != files / 2)
                state.SkipWithError("the card was not parsed into its pairs");
            t = wallSeconds();
            if (std::system(("mediainfo --Output=JSON " + quoted(root) + " > /dev/null").c_str()) != 0)
                state.SkipWithError("mediainfo failed");
            peer.push_back(wallSeconds() - t);
        }
    std::sort(mine.begin(), mine.end());
    std::sort(peer.begin(), peer.end());
    const double median = mine[mine.size() / 2];
    parsePerFileSeconds = median / files;
    state.counters["ours_ms_best"] = mine.front() * 1e3;
    state.counters["ours_ms_med"] = median * 1e3;
    state.counters["mediainfo_ms_best"] = peer.front() * 1e3;
    state.counters["mediainfo_ms_med"] = peer[peer.size() / 2] * 1e3;
    state.counters["ours_us_per_file"] = parsePerFileSeconds * 1e6;
    state.counters["x_mediainfo"] = median / peer[peer.size() / 2];
}

// 5,000 right and 5,000 left descriptions: series of 1 to 20 files, the left camera's files a
// few frames and at most a second off the right's, one series in ten without its left half.
void matchInputs(std::vector<qb::Value>& right, std::vector<qb::Value>& left) {
    std::mt19937 random(7);
    auto describe = [](const std::string& path, int frames, double created) {
        return qb::Value(qb::Dictionary{
            {kSourceFilePath, qb::Array{qb::Value(path)}},
            {kRDCFrameWidth, 1920},
            {kRDCFrameHeight, 1080},
            {kClipSourceFrameRate, 30000.0 / 1001.0},
            {kClipFrameCount, frames},
            {kFileIsValidZorvi, 1},
            {kClipMetadata, qb::Dictionary{{"NSFileCreationDate", qb::Date{std::int64_t(created * 1e6)}}}},
        });
    };
    double t = 0;
    int number = 0;
    while (right.size() < 5000) {
        const int length = 1 + int(random() % 20);
        const bool unpaired = random() % 10 == 0;
        t += 3600;
        for (int i = 0; i < length && right.size() < 5000; ++i) {
            ++number;
            char r[64], l[64];
            std::snprintf(r, sizeof r, "/card/%03d_3D_R/3D_R%04d.MP4", 100 + number / 9999, number % 9999 + 1);
            std::snprintf(l, sizeof l, "/card/%03d_3D_L/3D_L%04d.MP4", 100 + number / 9999, number % 9999 + 1);
            const int frames = 1000 + int(random() % 20000);
            const double at = t + i * (frames / 29.97);
            right.push_back(describe(r, frames, at));
            if (!unpaired) left.push_back(describe(l, frames + int(random() % 5), at + (random() % 2)));
        }
    }
    // Left files of other shoots fill the left side to 5,000.
    while (left.size() < 5000) {
        ++number;
        char l[64];
        std::snprintf(l, sizeof l, "/card/200_3D_L/3D_L%04d.MP4", number % 9999 + 1);
        left.push_back(describe(l, 500 + int(random() % 500), (t += 5000)));
    }
}

void BM_MatchTenThousandRecords(benchmark::State& state) {
    std::vector<qb::Value> rights, lefts;
    matchInputs(rights, lefts);
    std::vector<double> times;
    std::size_t paired = 0;
    for (auto _ : state) {
        const double t = wallSeconds();
        MatchRecords right = ZorviFileMatcher::MakeSeries(rights), left = ZorviFileMatcher::MakeSeries(lefts);
        ZorviFileMatcher::MarkSeries(right);
        ZorviFileMatcher::MarkSeries(left);
        ZorviFileMatcher::MatchSeries(right, left);
        times.push_back(wallSeconds() - t);
        paired = std::size_t(std::count_if(right.begin(), right.end(), [](const auto& r) { return r->matchingFile() != nullptr; }));
        benchmark::DoNotOptimize(right);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    state.counters["ms_best"] = times.front() * 1e3;
    state.counters["ms_med"] = median * 1e3;
    state.counters["right_paired"] = double(paired);
    state.counters["records_per_s"] = 10000 / median;
    if (parsePerFileSeconds > 0) state.counters["x_budget"] = median / (0.05 * parsePerFileSeconds * 10000);
}

void registerAll() {
    const bool full = qb::bench::fullSizes();
    benchmark::RegisterBenchmark("BM_CardParseAgainstMediainfo", BM_CardParseAgainstMediainfo)
        ->Arg(full ? 2000 : 400)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_MatchTenThousandRecords", BM_MatchTenThousandRecords)
        ->Iterations(full ? 9 : 5)->Unit(benchmark::kMillisecond);
}

const int registered = qb::bench::registerForMode(registerAll);

}  // namespace
