// What the program's own work holds, as a person does it: the resident size (VmRSS) of the
// program as main() starts it, then before, at the peak of (ResidentPeak) and a few seconds
// after each of these, each beside the empty program's from the same run:
//   - a card of six 1080p29.97 camera clips (3.3 s each, with their sound) imported and
//     converted by the document's conversion queue, two at a time as its limits admit;
//   - the converted clips, laid on a 20 s storyboard and saved, opened from disk as File > Open
//     opens them and played on the edit page by its player for 6 s;
//   - that storyboard exported by the export page with its 1080p H.264 preset, then with its
//     intermediate-codec preset at the source size.
// After the conversion and after the project's window is closed the allocator's kept pages are
// also told (malloc_trim(0)), as is the heap in use. The card is made once in the cache folder.
// Needs an X display (xvfb-run); skipped without one. Quick mode and --full are the same.
#include "BenchMain.h"
#include "ProgramBench.h"

#include "app/document/ZQSController.h"
#include "app/document/bins/ProjectBins.h"
#include "app/document/conversion/ConversionQueue.h"
#include "app/document/export/ExportOptionsView.h"
#include "app/document/export/ExportPage.h"
#include "app/document/import/ImportFlow.h"
#include "app/import/ZQSConvertItem.h"
#include "app/shell/DocumentController.h"
#include "app/shell/StudioStartup.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

#include "ui_ZQSProjectDocument.h"

#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QUrl>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qb::bench::residentMegabytes;
using qb::bench::runEventsFor;

constexpr int kClips = 6;
constexpr int kClipFrames = 100;  // 3.3 s at 29.97: 20 s in all
constexpr int kPlayMs = 6000;
constexpr int kLongWaitMs = 15 * 60 * 1000;

// The camera card: the same movie under each clip's name, made once.
std::optional<QList<QUrl>> cameraCard()
{
    const std::string movie = qb::bench::cameraMovie1080p(kClipFrames);
    if (movie.empty()) return std::nullopt;
    const fs::path folder = qb::bench::programBenchCache() / "program-paths-card" / "DCIM" / "100ZORVI";
    std::error_code ec;
    fs::create_directories(folder, ec);
    QList<QUrl> urls;
    for (int i = 1; i <= kClips; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "ZORV%04d.MOV", i);
        const fs::path clip = folder / name;
        if (!fs::exists(clip) && !fs::copy_file(movie, clip, ec)) return std::nullopt;
        urls << QUrl::fromLocalFile(QString::fromStdString(clip.string()));
    }
    return urls;
}


class Run {
public:
    Run(benchmark::State& state, double empty) : state_(state), empty_(empty) {}

    // `work` runs with the peak watched, then the program idles `settleMs`; false when the work
    // failed (the run is then skipped with `why`). Printed as `name`, counted as `key`.
    bool phase(const char* name, const char* key, const std::function<bool(std::string& why)>& work, int settleMs = 3000)
    {
        struct {
            double before = 0, peak = 0, after = 0;
        } p;
        p.before = residentMegabytes();
        std::string why;
        {
            qb::bench::ResidentPeak peak;
            if (!work(why)) {
                state_.SkipWithError((std::string(name) + ": " + why).c_str());
                return false;
            }
            runEventsFor(settleMs);
            p.peak = peak.megabytes();
        }
        p.after = residentMegabytes();
        std::printf("project_memory_bench: %-26s before %7.1f MB (+%6.1f), peak %7.1f MB (+%6.1f), after %7.1f MB (+%6.1f)\n",
                    name, p.before, p.before - empty_, p.peak, p.peak - empty_, p.after, p.after - empty_);
        std::fflush(stdout);
        state_.counters[std::string(key) + "_before_MB"] = p.before;
        state_.counters[std::string(key) + "_peak_MB"] = p.peak;
        state_.counters[std::string(key) + "_after_MB"] = p.after;
        return true;
    }
    void note(const char* what, const char* key)
    {
        const double now = residentMegabytes(), heap = qb::bench::heapInUseMegabytes();
        malloc_trim(0);
        const double trimmed = residentMegabytes();
        std::printf("project_memory_bench: %-26s %7.1f MB (+%6.1f), after malloc_trim %7.1f MB (+%6.1f), heap in use %.1f MB\n",
                    what, now, now - empty_, trimmed, trimmed - empty_, heap);
        std::fflush(stdout);
        state_.counters[std::string(key) + "_MB"] = now;
        state_.counters[std::string(key) + "_trimmed_MB"] = trimmed;
    }

private:
    benchmark::State& state_;
    double empty_;
};

// The converted movies laid on a storyboard in order, at the camera's size and rate.
std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> storyboardOf(const std::vector<std::string>& movies)
{
    std::unique_ptr<QBMediaPlayerPlayListStoryboard> s(QBMediaPlayerPlayListStoryboard::Create(1920, 1080, 1001, 30000, 48000, 1.0));
    if (!s) return nullptr;
    for (std::size_t i = 0; i < movies.size(); ++i) {
        std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> v(QBMediaPlayerPlayListEntryVisualVideo::Create(movies[i]));
        std::unique_ptr<QBMediaPlayerPlayListEntryAudibleClipAudio> a(QBMediaPlayerPlayListEntryAudibleClipAudio::Create(movies[i], 0));
        if (!v || !a || s->SetPlayListEntryVisualAndAudible(v.get(), a.get(), 0, unsigned(i), 0, nullptr, nullptr) != 0)
            return nullptr;
    }
    return QBObjCMediaPlayerPlayListStoryboard::CreateWithCPPObject(s.release());
}

// The export page's movie export to `path` with `preset` chosen in its panel, awaited.
bool exportMovie(ZQSController& doc, const QString& path, int preset, std::string& why)
{
    using qb::document::ExportPage;
    ExportPage::setExportPanel([&doc, path, preset](const qb::document::ExportPanelRequest&) {
        qb::document::selectTag(doc.projectWindow().exportPage().exportOptionsView()->presetOptions, preset);
        return path.toStdString();
    });
    ExportPage::setExportRoomQuestion([](const QString&, const QString&) { return true; });
    doc.projectWindow().step3Click(nullptr);
    doc.ui()->_exportMovieButton->click();
    const bool started = doc.projectWindow().exportPage().isExportingMovie();
    const bool ended = runEventsFor(kLongWaitMs, [&] { return !doc.projectWindow().exportPage().isExportingMovie(); });
    ExportPage::setExportPanel({});
    ExportPage::setExportRoomQuestion({});
    if (QMessageBox* told = doc.projectWindow().exportPage().exportEndNotice()) told->close();
    if (!started) why = "the export did not start";
    else if (!ended) why = "the export never ended";
    else if (!QFileInfo(path).size()) why = "no movie was written";
    return started && ended && QFileInfo(path).size() > 0;
}

void programPathsResidentSize(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return state.SkipWithError("needs an X display (run under xvfb-run)");
    const std::optional<QList<QUrl>> card = cameraCard();
    if (!card) return state.SkipWithError("the camera card could not be made (ffmpeg)");
    for (auto _ : state) {
        const QString home = qb::bench::programHome().path();
        const auto app = qb::bench::programApplication("project_memory_bench");
        qb::bench::seenTutorials();
        auto studio = std::make_unique<qb::shell::StudioStartup>(qb::shell::machineEnvironment(), QStringList());
        auto& documents = studio->delegate().documents();
        runEventsFor(3000);
        const double empty = residentMegabytes();
        std::printf("project_memory_bench: %-26s %7.1f MB\n", "empty program", empty);
        Run run(state, empty);

        ZQSController* doc = !documents.documents().empty() ? documents.documents().back() : documents.openUntitledDocumentAndDisplay(true);
        if (!doc) return state.SkipWithError("no project window");
        const std::size_t withCard = documents.documents().size();

        if (!run.phase("import", "import", [&](std::string& why) {
                doc->projectWindow().importFlow().parseAndLoadFile(QString(), *card, false);
                if (runEventsFor(kLongWaitMs, [&] { return doc->bins().sourceItems().size() == std::size_t(kClips); }))
                    return true;
                why = std::to_string(doc->bins().sourceItems().size()) + " clips imported";
                return false;
            }))
            return;

        std::vector<std::string> movies;
        if (!run.phase("convert", "convert", [&](std::string& why) {
                doc->ui()->_sourceClipTable->selectAll();
                doc->ui()->_addToConvert->click();
                doc->ui()->_doConversions->click();
                const auto& jobs = doc->projectWindow().conversion().conversionList();
                const bool ended = runEventsFor(kLongWaitMs, [&] {
                    return jobs.size() == std::size_t(kClips) && doc->projectWindow().conversion().converting().empty() &&
                           std::all_of(jobs.begin(), jobs.end(), [](const auto& job) { return job->status() != qb::jobstatus::kWaiting; });
                });
                for (const auto& job : jobs)
                    if (job->status() == qb::jobstatus::kConverted) movies.push_back(job->actualPath());
                if (ended && movies.size() == std::size_t(kClips)) return true;
                why = std::to_string(movies.size()) + " of " + std::to_string(jobs.size()) + " clips converted";
                return false;
            }))
            return;
        run.note("converted, idle", "converted_idle");

        // Laid on a storyboard and saved; the window closed, and the project opened from disk.
        const QString package = home + "/Paths.zqs";
        {
            auto storyboard = storyboardOf(movies);
            if (!storyboard) return state.SkipWithError("the storyboard could not be made");
            doc->setStoryboard(storyboard);
            QString error;
            if (!doc->saveToURL(QUrl::fromLocalFile(package), ZQSController::kProjectType, ZQSController::SaveOperation::SaveAs, &error))
                return state.SkipWithError(("the project was not saved: " + error).toStdString().c_str());
            doc->window()->close();
            if (!runEventsFor(10000, [&] { return documents.documents().size() == withCard - 1; }))
                return state.SkipWithError("the card's window did not close");
            runEventsFor(3000);
        }
        run.note("card's window closed", "card_closed");

        const std::size_t open = documents.documents().size();
        if (!studio->delegate().openFiles({package}) || documents.documents().size() != open + 1)
            return state.SkipWithError("the project did not open");
        doc = documents.documents().back();
        doc->step2Click(nullptr);
        runEventsFor(5000);
        std::printf("project_memory_bench: %-26s %7.1f MB (+%6.1f)\n", "storyboard open, edit page", residentMegabytes(),
                    residentMegabytes() - empty);

        if (!run.phase("play 6 s", "play", [&](std::string& why) {
                QPushButton* play = doc->ui()->_nlePlayPauseButton;
                if (!play->isEnabled()) {
                    why = "the transport is greyed";
                    return false;
                }
                play->click();
                runEventsFor(kPlayMs);
                play->click();
                return true;
            }))
            return;

        const QString h264 = home + "/Paths H264.mov", intermediate = home + "/Paths QBHD.mov";
        if (!run.phase("export H.264 1080p", "export_h264", [&](std::string& why) { return exportMovie(*doc, h264, 3, why); })) return;
        if (!run.phase("export QBHD", "export_qbhd", [&](std::string& why) { return exportMovie(*doc, intermediate, 4, why); })) return;

        doc->window()->close();
        if (!runEventsFor(10000, [&] { return documents.documents().size() == open; }))
            return state.SkipWithError("the project window did not close");
        runEventsFor(3000);
        run.note("project closed", "project_closed");
        state.counters["empty_MB"] = empty;
        studio.reset();
        runEventsFor(500);
    }
}

void registerAll()
{
    benchmark::RegisterBenchmark("BM_ProgramPathsResidentSize", programPathsResidentSize)->Iterations(1)->Unit(benchmark::kMillisecond);
}

const int registered = qb::bench::registerForMode(registerAll);

}  // namespace
