// Importing a camera card's clips and a long still run: the wall time to describe each clip and
// make its imported clip (the card clips' and the still run's movies built, thumbnails made)
// beside `cp -r` of the same folder, in the same run, rounds alternated; the best and median of
// each and how many times the copy's median ours is (the aim: at most 1).
//
// Inputs, made once into the cache folder: a Panasonic card of 20 OP-Atom clips (AVC-Intra 100
// 720p with one sound channel; 30 frames a clip, 150 with --full) and a run of 2,000 camera
// stills (320x240; 1920x1080 with --full). Both sides read warm files.
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/import/ZQSImportItem.h"
#include "libs/sources/StillSequenceSource.h"
#include "libs/sources/mxf/PanasonicMxfSource.h"

namespace {

namespace fs = std::filesystem;

// Used both to make the card and to check the import, so a card made with another count fails
// importCard until its cache folder is removed.
constexpr int kCardClips = 20;
constexpr int kStills = 2000;

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Blocks until the shell command ends, so a wall time taken around it covers the whole command.
// Any non-zero exit status counts as failure.
bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Single quotes keep spaces in a path, and ffmpeg's % pattern, literal in the shell. The path
// itself must hold no single quote.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Only the name and the duration differ between clips. Duration counts edit units of 1001/60000 s,
// so 30 frames last 0.5005 s.
std::string clipXml(const std::string& name, int frames) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<P2Main xmlns=\"urn:schemas-Professional-Plug-in:P2:ClipMetadata:v3.1\"><ClipContent>"
           "<ClipName>" + name + "</ClipName>"
           "<GlobalClipID>060A2B340101010501010D4313000000AB12CD34EF56789001234567890ABCDE</GlobalClipID>"
           "<Duration>" + std::to_string(frames) + "</Duration><EditUnit>1001/60000</EditUnit>"
           "<EssenceList><Video><Codec Class=\"100\">AVC-I_720/59.94p</Codec>"
           "<FrameRate DropFrameFlag=\"true\">59.94p</FrameRate><StartTimecode>01:00:00:00</StartTimecode></Video>"
           "<Audio><SamplingRate>48000</SamplingRate><BitsPerSample>16</BitsPerSample></Audio></EssenceList>"
           "<ClipMetadata><Device><Manufacturer>MakerX</Manufacturer><ModelName>CAM-1</ModelName></Device>"
           "</ClipMetadata></ClipContent></P2Main>\n";
}

// CARD/CONTENTS/{CLIP,VIDEO,AUDIO}: one clip's essence made by ffmpeg, copied for the others
// (each clip file names its own essence files).
fs::path card(int frames) {
    // The frame count is part of the folder name, so the quick and the full card are cached side
    // by side.
    const fs::path root = qb::bench::cacheDir() / ("import-card-" + std::to_string(frames)) / "CARD";
    const fs::path contents = root / "CONTENTS";
    // The marker sits beside CARD, not in it, so cp never copies it. It is written last: a run
    // stopped halfway leaves no marker, and the next one starts over.
    const fs::path done = root.parent_path() / "made";
    if (fs::exists(done)) return root;
    // Leftovers of an unfinished run must go, as copy_file throws when its target already exists.
    fs::remove_all(root);
    for (const char* f : {"CLIP", "VIDEO", "AUDIO"}) fs::create_directories(contents / f);
    char length[32];
    // The sound is cut to the length of the picture: 30 frames give 0.50050 s, 150 give 2.50250 s.
    std::snprintf(length, sizeof length, "%.5f", frames * 1001.0 / 60000.0);
    const fs::path video = contents / "VIDEO" / "0000AA.MXF", audio = contents / "AUDIO" / "0000AA00.MXF";
    if (!run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=1280x720:rate=60000/1001 -frames:v " +
             std::to_string(frames) + " -c:v libx264 -avcintra-class 100 -pix_fmt yuv422p10le -colorspace bt709 "
             "-color_primaries bt709 -color_trc bt709 -f mxf_opatom " + quoted(video)) ||
        !run("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=" +
             std::string(length) + " -c:a pcm_s16le -f mxf_opatom " + quoted(audio)))
        return {};
    // The first clip becomes 0001AB.XML, 0001AB.MXF and 0001AB00.MXF. Numbering starts at 1, so no
    // clip collides with the 0000AA templates.
    for (int i = 1; i <= kCardClips; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%04dAB", i);
        std::ofstream(contents / "CLIP" / (std::string(name) + ".XML")) << clipXml(name, frames);
        fs::copy_file(video, contents / "VIDEO" / (std::string(name) + ".MXF"));
        fs::copy_file(audio, contents / "AUDIO" / (std::string(name) + "00.MXF"));
    }
    // The templates have no clip XML. Left in place, they would give cp a 21st clip's essence to
    // copy that the import never reads.
    fs::remove(video);
    fs::remove(audio);
    std::ofstream{done};
    return root;
}

fs::path stills(int width, int height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const fs::path folder = qb::bench::cacheDir() / ("import-stills-" + size) / "100ZORVI";
    const fs::path done = folder.parent_path() / "made";
    if (fs::exists(done)) return folder;
    fs::remove_all(folder);
    fs::create_directories(folder);
    // ffmpeg fills in the number from 1, giving ZVAA0001.JPG to ZVAA2000.JPG; importStills opens
    // the first by that name.
    if (!run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=25 -frames:v " +
             std::to_string(kStills) + " -q:v 3 -pix_fmt yuvj420p -start_number 1 -f image2 " +
             quoted(folder / "ZVAA%04d.JPG")))
        return {};
    std::ofstream{done};
    return folder;
}

bool importCard(const fs::path& root) {
    std::vector<fs::path> clips;
    for (const auto& e : fs::directory_iterator(root / "CONTENTS" / "CLIP")) clips.push_back(e.path());
    // Directory order is unspecified; sorting gives each round the same order of clips.
    std::sort(clips.begin(), clips.end());
    for (const auto& xml : clips) {
        const qb::Value d = qb::sources::PanasonicMxfSource().descriptionFor(xml);
        auto item = qb::ZQSImportItem::fromDescriptions(d);
        // Asking for the movies and the thumbnail here keeps any work those calls do inside the
        // timed span.
        if (!item || item->movies().empty() || !item->movies()[0] || !item->thumbnail()) return false;
        benchmark::DoNotOptimize(item);
    }
    // A card with clips missing must not pass as a quick import of all 20.
    return clips.size() == kCardClips;
}

// Only the first still is handed over; the frame count of 2,000 proves that the whole run was
// found from it.
bool importStills(const fs::path& folder) {
    const qb::Value d = qb::sources::StillSequenceSource().descriptionFor(folder / "ZVAA0001.JPG");
    auto item = qb::ZQSImportItem::fromDescriptions(d);
    return item && item->movies().size() == 1 && item->frameCount() == kStills && item->thumbnail();
}

// Times one import and one copy per round. An empty folder path is how card and stills report that
// ffmpeg failed.
void compare(benchmark::State& state, const fs::path& folder, const std::function<bool()>& ours) {
    if (folder.empty()) {
        state.SkipWithError("ffmpeg could not make the input");
        return;
    }
    const fs::path copy = folder.parent_path() / "copy";
    // Each benchmark is registered with one iteration, so these rounds supply the repeats.
    const int rounds = qb::bench::fullSizes() ? 9 : 5;
    std::vector<double> mine, cp;
    for (auto _ : state)
        for (int r = 0; r < rounds; ++r) {
            double t = wallSeconds();
            if (!ours()) state.SkipWithError("the import failed");
            mine.push_back(wallSeconds() - t);
            // If the target existed, cp -r would copy into it as a subfolder. Deleting happens
            // outside both timed spans.
            fs::remove_all(copy);
            t = wallSeconds();
            if (!run("cp -r " + quoted(folder) + " " + quoted(copy))) state.SkipWithError("cp failed");
            cp.push_back(wallSeconds() - t);
            fs::remove_all(copy);
        }
    std::sort(mine.begin(), mine.end());
    std::sort(cp.begin(), cp.end());
    state.counters["ours_ms_best"] = mine.front() * 1e3;
    // With the times sorted, index size / 2 is the true median, as the rounds are odd: index 2 of
    // 5, or 4 of 9.
    state.counters["ours_ms_med"] = mine[mine.size() / 2] * 1e3;
    state.counters["cp_r_ms_best"] = cp.front() * 1e3;
    state.counters["cp_r_ms_med"] = cp[cp.size() / 2] * 1e3;
    // Below 1 the import beats the copy: medians of 200 ms against 400 ms give 0.5.
    state.counters["x_cp_r"] = mine[mine.size() / 2] / cp[cp.size() / 2];
}

void BM_ImportCard(benchmark::State& state) {
    // The input is made or found here, before compare starts its clock, so ffmpeg's time is never
    // counted.
    const fs::path root = card(int(state.range(0)));
    compare(state, root, [&] { return importCard(root); });
}

void BM_ImportStills(benchmark::State& state) {
    const fs::path folder = stills(int(state.range(0)), int(state.range(1)));
    compare(state, folder, [&] { return importStills(folder); });
}

void registerAll() {
    const bool full = qb::bench::fullSizes();
    benchmark::RegisterBenchmark("BM_ImportCard", BM_ImportCard)
        ->Arg(full ? 150 : 30)->Iterations(1)->Unit(benchmark::kMillisecond);
    auto* s = benchmark::RegisterBenchmark("BM_ImportStills", BM_ImportStills);
    s->Iterations(1)->Unit(benchmark::kMillisecond);
    // The two arguments are width and height, read back as range(0) and range(1).
    if (full) s->Args({1920, 1080});
    else s->Args({320, 240});
}

// Initialising this constant is what hands registerAll over, during static initialisation.
const int registered = qb::bench::registerForMode(registerAll);

}  // namespace
