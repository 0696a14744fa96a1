// What an open project holds, as the program holds it: the resident size (VmRSS) of the program
// as main() starts it with no file, then with a project of 150 converted clips of the
// intermediate codec (640x360, 2 to 3 s each, with their sound, in the edit bin and on the
// storyboard; then again with stereo clips of two such eyes, and with 1080p clips) opened from
// disk as File > Open opens it and shown on its edit page, then after malloc_trim(0), and once
// its window is closed and the event loop has let the document go, before and after
// malloc_trim(0) (what the allocator keeps, told from what we keep). The goals: at most 1 MB a clip over the empty program, and idle within 50 MB of the
// empty program after closing.
// The project is made once in the cache folder, by the program's own document in a child
// process, so that making it is not counted. Needs an X display (xvfb-run); skipped without one.
// Quick mode and --full are the same: the size is the one asked for.
#include "BenchMain.h"
#include "ProgramBench.h"

#include "app/document/ZQSController.h"
#include "app/document/bins/ProjectBins.h"
#include "app/shell/DocumentController.h"
#include "app/shell/StudioStartup.h"
#include "app/uikit/ZQSSourceThumbnail.h"
#include "codec/testing/MovieFixtures.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QUrl>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using qb::bench::heapInUseMegabytes;
using qb::bench::programHome;
using qb::bench::residentMegabytes;
using qb::bench::runEventsFor;
using qb::bench::seenTutorials;
using CodecClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;

constexpr unsigned kClips = 150;

// The projects measured: their clips' kind and size.
struct ProjectKind {
    const char* name;
    const char* folder;  // in the cache
    bool stereo;
    unsigned width, height;
};
constexpr ProjectKind kMono{"mono", "project-memory", false, 640, 360};
constexpr ProjectKind kStereo{"stereo", "project-memory-stereo", true, 640, 360};
constexpr ProjectKind kMono1080{"1080p mono", "project-memory-1080p", false, 1920, 1080};
constexpr const ProjectKind* kKinds[] = {&kMono, &kStereo, &kMono1080};

// Clip i's movie: at the kind's size, 25 frames a second, 50 to 75 frames, with 48 kHz stereo
// sound; of two eyes (each of that size) when stereo.
bool writeClip(const fs::path& path, unsigned i, const ProjectKind& kind)
{
    const bool stereo = kind.stereo;
    qbfixture::MovieSpec m;
    if (stereo) {
        m.leftColour = {40, 50, 200, 255};
        m.rightColour = {200, 70, 40, 255};
    }
    m.width = kind.width;
    m.height = kind.height;
    m.frames = 50 + (i * 7) % 26;
    m.frameDuration = 1;
    m.timeScale = 25;
    m.sameFrames = true;
    m.audioRate = 48000;
    m.audioFrames = m.frames * 48000 / 25;
    return qbfixture::writeMovie(path.string(), m);
}

// Run in the child: the clips written, taken into a new project's edit bin and laid on its
// storyboard in order, and the project saved at `package`.
int makeProject(const fs::path& clips, const fs::path& package, const ProjectKind& kind)
{
    // A home of the child's own: the parent's program, if one ran, keeps its home.
    QTemporaryDir home;
    qb::bench::usePrivateProgramHome(home.path());
    const auto app = qb::bench::programApplication("project_memory_bench");
    seenTutorials();
    qb::shell::StudioStartup studio(qb::shell::machineEnvironment(), {});
    ZQSController* doc = studio.delegate().documents().openUntitledDocumentAndDisplay(false);
    if (!doc) return 1;
    std::unique_ptr<QBMediaPlayerPlayListStoryboard> s(QBMediaPlayerPlayListStoryboard::Create(kind.width, kind.height, 1, 25, 48000, 1.0));
    if (!s) return 1;
    fs::create_directories(clips);
    for (unsigned i = 0; i < kClips; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "ZORV%04u.mov", i + 1);
        const fs::path path = clips / name;
        if (!writeClip(path, i, kind)) return 1;
        QString error;
        auto clip = doc->bins().createAeplFromFileName(QString::fromStdString(path.string()), false, int(CodecClip::kType), &error);
        if (!clip) {
            std::fprintf(stderr, "project_memory_bench: %s\n", qPrintable(error));
            return 1;
        }
        doc->bins().addClip(clip);
        std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> v(QBMediaPlayerPlayListEntryVisualVideo::Create(path.string()));
        std::unique_ptr<QBMediaPlayerPlayListEntryAudibleClipAudio> a(QBMediaPlayerPlayListEntryAudibleClipAudio::Create(path.string(), 0));
        if (!v || !a || s->SetPlayListEntryVisualAndAudible(v.get(), a.get(), 0, i, 0, nullptr, nullptr) != 0) return 1;
        runEventsFor(1);
    }
    runEventsFor(2000);
    doc->setStoryboard(QBObjCMediaPlayerPlayListStoryboard::CreateWithCPPObject(s.release()));
    QString error;
    if (!doc->saveToURL(QUrl::fromLocalFile(QString::fromStdString(package.string())), ZQSController::kProjectType, ZQSController::SaveOperation::SaveAs, &error)) {
        std::fprintf(stderr, "project_memory_bench: the project was not saved: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

// The cached project, made first when it is not there yet; empty when it could not be made.
fs::path project(const ProjectKind& kind)
{
    const fs::path root = qb::bench::programBenchCache() / kind.folder;
    const fs::path package = root / "Clips150.zqs";
    if (fs::exists(package / "done")) return package;
    fs::remove_all(root);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        _exit(makeProject(root / "Converted", package, kind));
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    std::ofstream(package / "done") << "made\n";
    return package;
}

void openProjectResidentSize(benchmark::State& state, const ProjectKind& project_)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return state.SkipWithError("needs an X display (run under xvfb-run)");
    const bool stereo = project_.stereo;
    const char* kind = project_.name;
    // Every kind is made before the first program of the run starts: a project made after one
    // ran did not open in the same run.
    for (const ProjectKind* other : kKinds) project(*other);
    const fs::path package = project(project_);
    if (package.empty()) return state.SkipWithError("the project could not be made");
    for (auto _ : state) {
        programHome();
        const auto app = qb::bench::programApplication("project_memory_bench");
        seenTutorials();
        auto studio = std::make_unique<qb::shell::StudioStartup>(qb::shell::machineEnvironment(), QStringList());
        auto& documents = studio->delegate().documents();
        runEventsFor(3000);
        const double empty = residentMegabytes(), emptyHeap = heapInUseMegabytes();

        const std::size_t before = documents.documents().size();
        if (!studio->delegate().openFiles({QString::fromStdString(package.string())}) ||
            documents.documents().size() != before + 1)
            return state.SkipWithError("the project did not open");
        ZQSController* doc = documents.documents().back();
        if (doc->bins().editBinItems().size() != kClips) return state.SkipWithError("the edit bin is not whole");
        if (doc->bins().editBinCells().front()->typeLabel()->text() != (stereo ? " 3D" : " 2D"))
            return state.SkipWithError("the clips are not of the kind asked for");
        // Shown on the edit page, where a person works with the clips, and left to settle.
        doc->step2Click(nullptr);
        runEventsFor(5000);
        const double open = residentMegabytes(), openHeap = heapInUseMegabytes();
        // What of that the allocator only keeps: the pages of what opening the project freed.
        malloc_trim(0);
        const double openTrimmed = residentMegabytes();

        QMainWindow* window = doc->window();
        window->close();
        if (!runEventsFor(10000, [&] { return documents.documents().size() == before; }))
            return state.SkipWithError("the project window did not close");
        runEventsFor(3000);
        const double closed = residentMegabytes(), closedHeap = heapInUseMegabytes();
        malloc_trim(0);
        const double trimmed = residentMegabytes();

        std::printf("project_memory_bench: empty %.1f MB, %u %s clips open %.1f MB (%.2f MB a clip over empty; goal <= 1), "
                    "closed %.1f MB (+%.1f; goal <= +50), after malloc_trim %.1f MB (+%.1f)\n",
                    empty, kClips, kind, open, (open - empty) / kClips, closed, closed - empty, trimmed, trimmed - empty);
        std::printf("project_memory_bench: heap in use (%s): empty %.1f MB, open %.1f MB (%.2f MB a clip), closed %.1f MB; "
                    "open after malloc_trim %.1f MB (%.2f MB a clip over empty)\n",
                    kind, emptyHeap, openHeap, (openHeap - emptyHeap) / kClips, closedHeap, openTrimmed,
                    (openTrimmed - empty) / kClips);
        state.counters["empty_MB"] = empty;
        state.counters["open_MB"] = open;
        state.counters["MB_per_clip"] = (open - empty) / kClips;
        state.counters["trimmed_MB_per_clip"] = (openTrimmed - empty) / kClips;
        state.counters["closed_MB"] = closed;
        state.counters["closed_over_empty_MB"] = closed - empty;
        state.counters["trimmed_MB"] = trimmed;
        state.counters["trimmed_over_empty_MB"] = trimmed - empty;
        state.counters["heap_MB_per_clip"] = (openHeap - emptyHeap) / kClips;
        state.counters["heap_closed_over_empty_MB"] = closedHeap - emptyHeap;
        studio.reset();
        runEventsFor(500);
    }
}

void registerAll()
{
    benchmark::RegisterBenchmark("BM_OpenProjectResidentSize", openProjectResidentSize, kMono)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_OpenStereoProjectResidentSize", openProjectResidentSize, kStereo)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Open1080pProjectResidentSize", openProjectResidentSize, kMono1080)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
}

const int registered = qb::bench::registerForMode(registerAll);

}  // namespace
