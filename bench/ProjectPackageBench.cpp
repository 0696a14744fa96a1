// Opening and saving a project package of a 10,000-clip storyboard (each clip with its sound)
// and 1,000 import-bin items with their JPEG thumbnails, beside their peers in the same run,
// rounds alternated; best and median of each side.
//
// Open: the package reader, the lenient bounded parse and the document's checks of the main
// file, the storyboard rebuilt through the facade and the thumbnails decoded; against a plain
// nlohmann parse of the same main file (the aim: at most 5 times).
// Save: the storyboard serialized, thumbnails encoded, the JSON made, every file written and
// synced and the package swapped in whole; against a plain write of the same files with one
// fsync each (the aim: at most 2 times).
//
// The package and the one clip every entry names are made once in the cache folder. With
// --full: 7 rounds instead of 3; the sizes stay, being the sizes asked for.
#include "BenchMain.h"

#include "app/document/ZQSProjectPackage.h"
#include "engine/foundation/QBObjCMediaPlayerSerializationObject.h"
#include "codec/testing/MovieFixtures.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListDeserializer.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "libs/common/FileUtil.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace qb::document;

constexpr unsigned kClips = 10000;
constexpr unsigned kBinItems = 1000;

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const std::string& clipPath()
{
    static const std::string path = [] {
        const std::string p = (qb::bench::cacheDir() / "project-package-clip.mov").string();
        if (fs::exists(p)) return p;
        qbfixture::MovieSpec m;
        m.width = 192;
        m.height = 108;
        m.frames = 30;
        m.frameDuration = 1001;
        m.timeScale = 30000;
        m.sameFrames = true;
        m.audioRate = 48000;
        m.audioFrames = 48048;
        return qbfixture::writeMovie(p, m) ? p : std::string();
    }();
    return path;
}

// The document's state in memory: the storyboard wrapper and the import items' dictionaries
// and thumbnails, as a save finds them.
struct Project {
    std::unique_ptr<QBObjCMediaPlayerPlayListStoryboard> storyboard;
    qb::Array importBin;
    std::vector<qb::runtime::RgbaImage> thumbnails;
};

Project& project()
{
    static Project p = [] {
        Project made;
        std::unique_ptr<QBMediaPlayerPlayListStoryboard> s(QBMediaPlayerPlayListStoryboard::Create(1920, 1080, 1001, 30000, 48000, 1.0));
        std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> v(QBMediaPlayerPlayListEntryVisualVideo::Create(clipPath()));
        std::unique_ptr<QBMediaPlayerPlayListEntryAudibleClipAudio> a(
            QBMediaPlayerPlayListEntryAudibleClipAudio::Create(clipPath(), 0));
        if (!s || !v || !a) {
            std::fprintf(stderr, "project_package_bench: could not make the storyboard\n");
            std::exit(1);
        }
        for (unsigned i = 0; i < kClips; ++i)
            if (s->SetPlayListEntryVisualAndAudible(v.get(), a.get(), 0, i, 0, nullptr, nullptr) != 0) {
                std::fprintf(stderr, "project_package_bench: clip %u was refused\n", i);
                std::exit(1);
            }
        made.storyboard = QBObjCMediaPlayerPlayListStoryboard::CreateWithCPPObject(s.release());
        for (unsigned i = 0; i < kBinItems; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "file:///media/card/DCIM/100ZORVI/ZORV%04u.MP4", i);
            made.importBin.emplace_back(qb::Dictionary{
                {"Path", qb::Array{name}}, {"cliptype", 0}, {"sourcetype", 0}, {"filesize", 1800},
                {"width", 1920}, {"height", 1080}, {"framerate", 29.97002997002997}, {"interlace", false},
                {"frameduration", 1001}, {"flipped", false}, {"zorvisource", true}, {"inpoint", 0},
                {"outpoint", 1800}, {"sourceITU601", false},
                {"metadata", qb::Array{qb::Dictionary{{"CameraModel", "HD3D"}, {"Reel", "A001"}}}}});
            qb::runtime::RgbaImage t{160, 90, {}};
            t.pixels.resize(160 * 90 * 4);
            for (std::size_t k = 0; k < t.pixels.size(); ++k) t.pixels[k] = std::uint8_t((k * 13 + i) & 0xff);
            made.thumbnails.push_back(std::move(t));
        }
        return made;
    }();
    return p;
}

// What a save of the project does, into `target`.
bool save(const fs::path& target, std::string& error)
{
    Project& p = project();
    PackageContents contents(PackageKind::project);
    for (std::size_t i = 0; i < p.importBin.size(); ++i) {
        qb::Value item = p.importBin[i];
        const auto jpeg = encodeJpeg(p.thumbnails[i]);
        if (!jpeg) return false;
        const std::string* path = (*item.find("Path")->array())[0].text();
        (*item.dictionary())["thumbnailpath"] =
            contents.add(entry::kImportThumbnails, baseName(*path), "jpg", std::move(*jpeg));
        contents.main.importBin.push_back(std::move(item));
    }
    const auto serialized = p.storyboard->serialize();
    auto array = serialized ? serialized->array() : std::nullopt;
    if (!array) return false;
    contents.main.playlist = std::move(*array);
    contents.main.activePage = 1;
    return std::move(contents).write(target, error);
}

// What opening reads: main file, checks, storyboard, thumbnails. The storyboard's entry count.
unsigned open(const fs::path& package)
{
    ProjectPackageReader reader(package);
    if (reader.mainFileState() != ProjectPackageReader::MainFile::found) return 0;
    const auto& bytes = reader.mainFileBytes();
    std::string error;
    auto main = parseMainFile(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
    if (!main || !main->playlist) return 0;
    const QBObjCMediaPlayerSerializationObject stored(*main->playlist);
    const auto* cls = stored.getSerializedClass();
    if (!cls || *cls != typeid(QBObjCMediaPlayerPlayListStoryboard)) return 0;
    auto storyboard = QBObjCMediaPlayerPlayListDeserializer::CreateWithSerializationObject(&stored, nullptr, nullptr);
    std::size_t pictures = 0;
    for (const auto& item : main->importBin) {
        const qb::Value* name = item.find("thumbnailpath");
        if (!name || !name->text()) continue;
        if (auto jpeg = reader.read(entry::kImportThumbnails, *name->text(), kThumbnailMaxBytes))
            if (decodeJpeg(*jpeg)) ++pictures;
    }
    if (!storyboard || pictures != main->importBin.size()) return 0;
    unsigned entries = 0;
    storyboard->getPlayListTrackVisualNumEntries(0, &entries);
    return entries;
}

// The peer of a save: the same files written plainly, one fsync each.
bool plainWrite(const fs::path& folder, const std::vector<std::pair<fs::path, qb::Data>>& files)
{
    fs::remove_all(folder);
    std::error_code ec;
    fs::create_directories(folder / entry::kImportThumbnails, ec);
    for (const auto& [name, bytes] : files) {
        const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const bool ok = qb::writeAll(fd, bytes, ec) && ::fsync(fd) == 0;
        ::close(fd);
        if (!ok) return false;
    }
    return true;
}

std::vector<std::pair<fs::path, qb::Data>> filesOf(const fs::path& package)
{
    std::vector<std::pair<fs::path, qb::Data>> files;
    for (const auto& e : fs::recursive_directory_iterator(package)) {
        if (!e.is_regular_file()) continue;
        std::error_code ec;
        files.emplace_back(fs::relative(e.path(), package), *qb::readWholeFile(e.path(), ec));
    }
    return files;
}

void report(benchmark::State& state, const char* ours, std::vector<double> mine, const char* peerName,
            std::vector<double> peer)
{
    std::sort(mine.begin(), mine.end());
    std::sort(peer.begin(), peer.end());
    const double medOurs = mine[mine.size() / 2], medPeer = peer[peer.size() / 2];
    state.counters[std::string(ours) + "_ms_best"] = mine.front() * 1e3;
    state.counters[std::string(ours) + "_ms_med"] = medOurs * 1e3;
    state.counters[std::string(peerName) + "_ms_best"] = peer.front() * 1e3;
    state.counters[std::string(peerName) + "_ms_med"] = medPeer * 1e3;
    state.counters[std::string("x_") + peerName] = medOurs / medPeer;
}

void BM_OpenAgainstPlainParse(benchmark::State& state)
{
    const fs::path package = qb::bench::cacheDir() / "project-package" / "Bench.zqs";
    std::string error;
    if (!fs::exists(package)) {
        fs::create_directories(package.parent_path());
        if (!save(package, error)) return state.SkipWithError(("the package could not be made: " + error).c_str());
    }
    const int rounds = qb::bench::fullSizes() ? 7 : 3;
    std::vector<double> mine, peer;
    for (auto _ : state)
        for (int r = 0; r < rounds; ++r) {
            double t = wallSeconds();
            const unsigned entries = open(package);
            mine.push_back(wallSeconds() - t);
            if (entries != kClips) return state.SkipWithError("the storyboard did not come back whole");
            t = wallSeconds();
            std::error_code ec;
            const auto bytes = qb::readWholeFile(package / "Bench.zqs", ec, kMainFileMaxBytes);
            const auto json = nlohmann::json::parse(bytes->begin(), bytes->end());
            benchmark::DoNotOptimize(json.size());
            peer.push_back(wallSeconds() - t);
        }
    std::error_code ec;
    state.counters["main_file_MB"] = double(fs::file_size(package / "Bench.zqs", ec)) / 1e6;
    report(state, "open", mine, "nlohmann_parse", peer);
}

void BM_SaveAgainstPlainWrite(benchmark::State& state)
{
    const fs::path root = qb::bench::cacheDir() / "project-package-save";
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path target = root / "Save.zqs";
    std::string error;
    if (!save(target, error)) return state.SkipWithError(("the package could not be saved: " + error).c_str());
    const auto files = filesOf(target);
    const int rounds = qb::bench::fullSizes() ? 7 : 3;
    std::vector<double> mine, peer;
    for (auto _ : state)
        for (int r = 0; r < rounds; ++r) {
            double t = wallSeconds();
            // Over the previous copy, as every save after the first.
            if (!save(target, error)) return state.SkipWithError(error.c_str());
            mine.push_back(wallSeconds() - t);
            t = wallSeconds();
            if (!plainWrite(root / "plain", files)) return state.SkipWithError("the plain write failed");
            peer.push_back(wallSeconds() - t);
        }
    state.counters["files"] = double(files.size());
    report(state, "save", mine, "plain_write_fsync", peer);
    fs::remove_all(root);
}

void registerAll()
{
    benchmark::RegisterBenchmark("BM_OpenAgainstPlainParse", BM_OpenAgainstPlainParse)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_SaveAgainstPlainWrite", BM_SaveAgainstPlainWrite)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
}

const int registered = qb::bench::registerForMode(registerAll);

}  // namespace
