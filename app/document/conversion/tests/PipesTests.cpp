// The conversion pipes seen from the document: jobs started within the limits, progress from the
// pipe's own thread reaching the rows on the main thread, and the end of each job (converted,
// stopped, disk full, failed) with the next jobs it starts, for list and template jobs alike.
// The pipes are scripted stand-ins that report from a thread of their own, as the real ones do.
#include "app/document/tests/support/DocumentFixture.h"

#include "app/document/conversion/ConversionQueueRules.h"
#include "app/document/Volumes.h"
#include "app/document/ZQSController.h"
#include "app/import/ZQSConvertItem.h"
#include "app/import/ZQSImportItem.h"
#include "app/uikit/ReelTimelineSlider.h"
#include "app/uikit/ZQSSourceThumbnail.h"
#include "app/uikit/ZQSWorkQueueThumbnail.h"
#include "codec/testing/MovieFixtures.h"
#include "libs/runtime/PipeMessage.h"
#include "libs/runtime/videoFrame.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/ConversionParameters.h"
#include "libs/transcode/QBPipeStatusBuffer.h"
#include "libs/transcode/QBPluginLoader.h"
#include "libs/sources/testing/CameraFixtures.h"
#include "libs/transcode/testing/Fixtures.h"
#include "ui_ZQSProjectDocument.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"

#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstdlib>

namespace {

namespace fs = std::filesystem;
using qb::transcode::QBConversionPipe;

// How a scripted pipe ends.
enum class End { Movie, NotACodecMovie, NoMovie, DiskFull, Fails };

class ScriptedPlugin;

// Refuses a second start, as the plug-ins' pipes do; frames and ends come from `report`, on the
// caller's thread, through the base's status relays.
class ScriptedPipe : public QBConversionPipe {
public:
    explicit ScriptedPipe(ScriptedPlugin& plugin);
    ~ScriptedPipe() override;
    bool startRender(int mode, const qb::Value& parameters) override;
    bool stopRender() override;
    void cleanup() override;
    std::optional<qb::Value> conversionResult() const override { return result_; }
    std::optional<std::string> createdPath() const override {
        if (!result_) return std::nullopt;
        const std::string* path = qb::transcode::textEntry(*result_, qb::transcode::kConversionFilePathCreated);
        return path && !path->empty() ? std::optional(*path) : std::nullopt;
    }
    std::string conversionError() const override { return error_; }
    // A 2 × 1 picture whose first byte counts the frames.
    std::optional<qb::runtime::RgbaImage> lastEncodedThumbnail() override {
        qb::runtime::RgbaImage image;
        image.width = 2;
        image.height = 1;
        image.pixels.assign(8, 255);
        image.pixels[0] = std::uint8_t(framesDone());
        return image;
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) renderPipeDidInputFrame(status_);
    }
    // `n` encoded frames, then the end of the stream and of the pipe.
    void report(int n, End end) {
        frames(n);
        const std::string* named = qb::transcode::textEntry(parameters, qb::transcode::kDestinationFolder);
        std::string path = named ? *named : std::string();
        if (end == End::Movie) {
            qbfixture::MovieSpec movie;
            movie.frames = 2;
            EXPECT_TRUE(qbfixture::writeMovie(path, movie)) << path;
        }
        if (end == End::NotACodecMovie) std::ofstream(path) << "not a movie";
        if (end == End::DiskFull || end == End::Fails) path.clear();
        if (end == End::Fails) error_ = "the decoder stopped";
        result_ = qb::transcode::makeConversionResult(path, end == End::DiskFull);
        renderPipeDidInputEndStream(status_);
        renderPipeDidInputEndPipe(status_);
    }
    void reportOnStatusThread(int frames, End end) {
        std::thread thread([&] { report(frames, end); });
        thread.join();
    }

    int starts = 0, stops = 0, cleanups = 0;
    qb::Value parameters;

private:
    ScriptedPlugin& plugin_;
    qb::runtime::PipeChannel channel_;
    qb::transcode::QBPipeStatusBuffer status_{channel_.reader(), this};
    std::optional<qb::Value> result_;
    std::string error_;
};

class ScriptedPlugin : public qb::transcode::ConversionPluginClass {
public:
    bool startsPipes = true;
    int pipesMade = 0;
    int pipesAlive = 0;
    int stops = 0, cleanups = 0;  // of all its pipes

    std::string className() const override { return "ScriptedTranscode"; }
    bool initializeClass(const fs::path&) override { return true; }
    void terminateClass() override {}
    int version() const override { return 1; }
    std::unique_ptr<QBConversionPipe> conversionPipeFor(const QBConversionPipe::MediaSources&) override {
        ++pipesMade;
        return std::make_unique<ScriptedPipe>(*this);
    }
    std::unique_ptr<QBConversionPipe> pluginFor(const qb::Value&) override { return nullptr; }
    std::unique_ptr<QBConversionPipe> fileFilter() override { return nullptr; }
    qb::Value descriptionFor(const fs::path&) override { return {}; }
    qb::Value allowableInputFileTypes() override { return {}; }
    std::string menuItemName() override { return "Scripted"; }
};

ScriptedPipe::ScriptedPipe(ScriptedPlugin& plugin) : plugin_(plugin) { ++plugin_.pipesAlive; }

ScriptedPipe::~ScriptedPipe() { --plugin_.pipesAlive; }

bool ScriptedPipe::stopRender() {
    ++stops;
    ++plugin_.stops;
    return true;
}

void ScriptedPipe::cleanup() {
    ++cleanups;
    ++plugin_.cleanups;
    QBConversionPipe::cleanup();
}

bool ScriptedPipe::startRender(int mode, const qb::Value& p) {
    QBConversionPipe::startRender(mode, p);
    if (starts++ > 0 || !plugin_.startsPipes) return false;
    parameters = p;
    return true;
}

class RoomyVolume : public qb::VolumeProvider {
public:
    std::optional<qb::VolumeInfo> volumeForFolder(const std::string&, std::string*) const override {
        qb::VolumeInfo v;
        v.mountPoint = "/media/card";
        v.name = "card";
        v.availableCapacity = 100'000'000'000;
        v.totalCapacity = 200'000'000'000;
        return v;
    }
};

class Pipes : public DocumentFixture {
protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        controller = std::make_unique<ZQSController>();
        queue().setVolumeProvider(std::make_shared<RoomyVolume>());
        controller->setPipeMainThreadExecutor(&mainThread);
        queue().setConversionLimits(2, 5'000'000);
        destination = root.path().toStdString() + "/out";
        fs::create_directories(destination);
    }
    void TearDown() override {
        controller.reset();
        DocumentFixture::TearDown();
    }

    std::shared_ptr<qb::ZQSConvertItem> makeJob(const std::string& name, int width, int height) {
        const std::string source = root.path().toStdString() + "/" + name + ".MP4";
        std::ofstream(source) << "clip";
        qb::ZQSImportItem clip;
        clip.setGroup(qb::group::kMono, qb::kSourceMovieFile, {source});
        clip.setMovies({}, {}, std::nullopt, {qb::Value(qb::Dictionary{})}, 300, 1920, 1080, 30, false, 1001, 2);
        clip.setPluginClass(&plugin);
        clip.setInPoint(0);
        clip.setOutPoint(300);
        auto job = std::make_shared<qb::ZQSConvertItem>(clip);
        job->setWidth(width);
        job->setHeight(height);
        job->setDestinationFolder(destination);
        job->setDestination(name);
        return job;
    }
    std::shared_ptr<qb::ZQSConvertItem> addJob(const std::string& name, int width = 1920, int height = 1080) {
        auto job = makeJob(name, width, height);
        job->setStatus(qb::jobstatus::kWaiting);
        queue().appendConversionRow(job);
        return job;
    }

    // The running pipe of the job, or null.
    ScriptedPipe* pipeOf(const qb::ZQSConvertItem& job) const {
        for (const auto& record : queue().converting())
            if (record->source() == job.sourceItem()) return dynamic_cast<ScriptedPipe*>(record->converter());
        return nullptr;
    }
    void end(std::size_t row, End how, int frames = 3) {
        ScriptedPipe* pipe = pipeOf(*queue().conversionList().at(row));
        ASSERT_TRUE(pipe);
        pipe->reportOnStatusThread(frames, how);
        pump();
    }
    void stop(int row) {
        QTableWidget* table = controller->ui()->_conversionTable;
        table->clearSelection();
        table->selectRow(row);
        queue().stopConversion();
    }
    std::vector<int> statuses() const {
        std::vector<int> s;
        for (const auto& job : queue().conversionList()) s.push_back(job->status());
        return s;
    }
    static QString plain(const QLabel* label) { return QTextDocumentFragment::fromHtml(label->text()).toPlainText(); }
    QString rowStatus(std::size_t row) const { return plain(queue().conversionCell(row)->statusLabel()); }
    int rowValue(std::size_t row) const;
    bool convertShown() const {
        return !controller->ui()->_doConversions->isHidden() && controller->ui()->_doConversions->isEnabled();
    }
    bool editPageShown() const {
        return !controller->ui()->_doStep2->isHidden() && controller->ui()->_doStep2->isEnabled();
    }

    ScriptedPlugin plugin;
    std::unique_ptr<ZQSController> controller;
    qb::document::ConversionQueue& queue() const { return controller->projectWindow().conversion(); }
    std::string destination;
};

}  // namespace

#include "app/uikit/ZQSProgressIndicator.h"

int Pipes::rowValue(std::size_t row) const { return queue().conversionCell(row)->progressBar()->value(); }

// Each step acts on the queue, then the statuses of the list are as given: admission within
// the limits on each end, and no refill after a stop or a full disk.
TEST_F(Pipes, JobsStartWithinTheLimitsAsOthersEnd) {
    struct Step {
        enum { Convert, EndMovie, EndDiskFull, Stop } action;
        int row;
        std::vector<int> statuses;
        // The line under the list: jobs that wait for Convert, since nothing else starts them.
        const char* queueStatus = "";
    };
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> sizes;
        std::vector<Step> steps;
        bool convertShownAtEnd, editPageShownAtEnd;
    };
    const Case cases[] = {
        {"3840x2160 starts alone, over the pixel limit, and the next waits for its end",
         {{3840, 2160}, {3840, 2160}},
         {{Step::Convert, 0, {1, 0}}, {Step::EndMovie, 0, {2, 1}}, {Step::EndMovie, 1, {2, 2}}},
         false, true},
        {"two 1080p run at limit 2; a third starts on the first end",
         {{1920, 1080}, {1920, 1080}, {1920, 1080}},
         {{Step::Convert, 0, {1, 1, 0}}, {Step::EndMovie, 1, {1, 2, 1}}, {Step::EndMovie, 0, {2, 2, 1}},
          {Step::EndMovie, 2, {2, 2, 2}}},
         false, true},
        {"a stopped job waits again, nothing new starts, and Convert comes back after the last end",
         {{1920, 1080}, {1920, 1080}, {1920, 1080}},
         {{Step::Convert, 0, {1, 1, 0}},
          {Step::Stop, 0, {1, 1, 0}, "1 clip waits: click Convert to start it."},
          {Step::EndMovie, 0, {0, 1, 0}, "2 clips wait: click Convert to start them."},
          {Step::EndMovie, 1, {0, 2, 0}, "2 clips wait: click Convert to start them."},
          {Step::Convert, 0, {1, 2, 1}}},
         false, false},
        {"a full disk sends the job back and starts nothing; Convert stays to try again",
         {{1920, 1080}, {1920, 1080}, {1920, 1080}},
         {{Step::Convert, 0, {1, 1, 0}}, {Step::EndDiskFull, 0, {0, 1, 0}, "2 clips wait: click Convert to start them."},
          {Step::EndMovie, 1, {0, 2, 0}, "2 clips wait: click Convert to start them."}},
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        int n = 0;
        for (auto [w, h] : c.sizes) addJob("job" + std::to_string(n++), w, h);
        for (const Step& step : c.steps) {
            switch (step.action) {
            case Step::Convert: queue().doConversionClick(true); break;
            case Step::EndMovie: end(std::size_t(step.row), End::Movie); break;
            case Step::EndDiskFull: end(std::size_t(step.row), End::DiskFull); break;
            case Step::Stop: stop(step.row); break;
            }
            EXPECT_EQ(statuses(), step.statuses) << "after step on row " << step.row;
            QLabel* queueStatus = controller->ui()->_queueStatus;
            EXPECT_EQ(queueStatus->text().toStdString(), step.queueStatus) << "after step on row " << step.row;
            EXPECT_EQ(queueStatus->isHidden(), !*step.queueStatus);
            const auto running = std::size_t(std::count(step.statuses.begin(), step.statuses.end(), 1));
            EXPECT_EQ(queue().converting().size(), running);
        }
        EXPECT_EQ(convertShown(), c.convertShownAtEnd);
        EXPECT_EQ(editPageShown(), c.editPageShownAtEnd);
        TearDown();
    }
    SetUp();
}

// What each end leaves in the list, the row and the edit bin.
TEST_F(Pipes, EachEndLeavesItsJobRowAndEditBin) {
    struct Case {
        End end;
        bool stopped;
        int status;
        const char* rowText;
        int editBinRows;
        const char* alert;  // part of the alert shown, or none
    };
    const Case cases[] = {
        {End::Movie, false, 2, "COMPLETED", 1, nullptr},
        {End::NotACodecMovie, false, 2, "COMPLETED", 0, nullptr},  // converted, but no clip for the edit bin
        {End::NoMovie, true, 0, "WAITING", 0, nullptr},  // stopped: no movie, and nothing to tell
        {End::DiskFull, false, 0, "WAITING", 0, "The disk is full."},
        {End::Fails, false, 3, "OFFLINE", 0, "could not be converted.\nThe decoder stopped"},
        {End::NoMovie, false, 3, "OFFLINE", 0, "is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "end " << int(c.end) << ", stopped " << c.stopped);
        SetUp();
        alerts.clear();
        // Names of its own: the folders stay from case to case.
        const std::string name = "job" + std::to_string(&c - cases);
        auto job = addJob(name);
        const int cleanups = plugin.cleanups;
        queue().doConversionClick(true);
        ASSERT_TRUE(pipeOf(*job));
        if (c.stopped) stop(0);
        end(0, c.end, 5);
        EXPECT_EQ(job->status(), c.status);
        EXPECT_EQ(rowStatus(0), c.rowText);
        EXPECT_EQ(rowValue(0), c.status == 2 ? 5 : 0);
        // The row shows the clip's own picture again, not the last frame converted.
        EXPECT_EQ(queue().conversionCell(0)->shownThumbnail(), queue().conversionCell(0)->thumbnail());
        EXPECT_EQ(controller->ui()->_qbMovClipTable->rowCount(), c.editBinRows);
        EXPECT_EQ(int(controller->bins().editBinItems().size()), c.editBinRows);
        if (c.alert) {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_NE(alerts[0].find(c.alert), std::string::npos) << alerts[0];
        } else {
            EXPECT_TRUE(alerts.empty()) << alerts[0];
        }
        EXPECT_TRUE(queue().converting().empty());
        EXPECT_EQ(plugin.cleanups, cleanups + 1);
        // An ended pipe still holds its decoders and buffers: nothing keeps it.
        EXPECT_EQ(plugin.pipesAlive, 0);
        if (c.status == 2) {
            EXPECT_EQ(job->actualPath(), destination + "/" + name + ".mov");
        }
        TearDown();
    }
    SetUp();
}

// Conversions two at a time that end out of order: the list keeps the order the jobs were
// queued in, row by row as the window shows it, and the edit bin takes each movie as it ends.
TEST_F(Pipes, TheListKeepsTheQueuedOrderWhileTheEditBinTakesMoviesAsTheyEnd) {
    const std::vector<std::string> queued{"ZORV0009", "ZORV0010", "ZORV0011", "ZORV0012"};
    for (const auto& name : queued) addJob(name);
    queue().doConversionClick(true);
    for (std::size_t row : {1, 2, 0, 3}) ASSERT_NO_FATAL_FAILURE(end(row, End::Movie));
    ASSERT_EQ(statuses(), (std::vector<int>{2, 2, 2, 2}));
    QTableWidget* table = controller->ui()->_conversionTable;
    ASSERT_EQ(table->rowCount(), int(queued.size()));
    for (std::size_t row = 0; row < queued.size(); ++row) {
        EXPECT_EQ(fs::path(queue().conversionList()[row]->destinationPath()).stem(), queued[row]);
        EXPECT_EQ(table->cellWidget(int(row), 0), queue().conversionCell(row)->view()->parentWidget()) << row;
        EXPECT_EQ(plain(queue().conversionCell(row)->fileNameLabel()).toStdString(), queued[row]);
    }
    std::vector<std::string> editBin;
    for (const auto& clip : controller->bins().editBinItems())
        if (auto* video = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo*>(clip.get()))
            editBin.push_back(fs::path(video->_fileName()).stem().string());
    EXPECT_EQ(editBin, (std::vector<std::string>{"ZORV0010", "ZORV0011", "ZORV0009", "ZORV0012"}));
}

// The list's button, titled STOP CONVERSION over a running job, and the Delete key stop the
// selected running job: it waits again once its pipe has ended, nothing else starts, and Convert
// comes back. Over a job that is not running the button removes it.
// Once the last running conversion has ended, the frame buffers kept for frames to come go, and
// the allocator's free pages with them; while a conversion runs they are kept for it.
TEST_F(Pipes, TheLastEndLetsTheKeptFrameBuffersGo) {
    using qb::runtime::videoFrame;
    const std::uint64_t size = std::uint64_t{1920} * 2 * 1080;
    const auto offer = [&] {
        videoFrame frame;
        frame.addFieldNoCopy(std::vector<std::uint8_t>(size, 0x5A), qb::runtime::k2vuy, true);
    };
    const auto kept = [&] { return videoFrame::takeBuffer(size).front() == 0x5A; };
    addJob("first");
    addJob("second");
    queue().doConversionClick(true);
    ASSERT_EQ(statuses(), (std::vector<int>{1, 1}));
    offer();
    end(0, End::Movie);
    EXPECT_TRUE(kept()) << "a conversion still runs: its frames to come take the kept buffers";
    offer();
    end(1, End::Movie);
    ASSERT_EQ(statuses(), (std::vector<int>{2, 2}));
    EXPECT_FALSE(kept()) << "nothing converts any more, yet a frame buffer is still kept";
}

TEST_F(Pipes, TheListsButtonAndDeleteKeyStopARunningJob) {
    queue().setConversionLimits(1, 5'000'000);
    auto first = addJob("first");
    addJob("second");
    QTableWidget* table = controller->ui()->_conversionTable;
    QPushButton* button = controller->ui()->_removeFromWorkList;
    const std::function<void()> ways[] = {
        [&] { button->click(); },
        [&] { QTest::keyClick(table, Qt::Key_Delete); },
    };
    for (const auto& stopIt : ways) {
        SCOPED_TRACE(&stopIt == &ways[0] ? "button" : "Delete key");
        queue().doConversionClick(true);
        ASSERT_EQ(statuses(), (std::vector<int>{1, 0}));
        ScriptedPipe* pipe = pipeOf(*first);
        ASSERT_TRUE(pipe);
        table->selectRow(0);
        stopIt();
        EXPECT_EQ(pipe->stops, 1);
        ASSERT_EQ(queue().converting().size(), 1u);
        EXPECT_TRUE(queue().converting().front()->terminated());
        EXPECT_EQ(queue().conversionList().size(), 2u) << "a running job is stopped, not removed";
        end(0, End::NoMovie);
        EXPECT_EQ(statuses(), (std::vector<int>{0, 0}));
        EXPECT_EQ(rowStatus(0), "WAITING");
        EXPECT_TRUE(convertShown());
        EXPECT_TRUE(alerts.empty()) << alerts.front();
    }
    table->selectRow(1);
    button->click();
    EXPECT_EQ(queue().conversionList().size(), 1u);
}

// A quit nobody can answer (a termination signal) stops the running job and closes the window
// once its pipe has ended; a quit by the user is refused while a job runs.
TEST_F(Pipes, AQuitOnASignalStopsTheRunningJobsAndClosesWhenTheyEnd) {
    auto job = addJob("running");
    queue().doConversionClick(true);
    ScriptedPipe* pipe = pipeOf(*job);
    ASSERT_TRUE(pipe);
    EXPECT_FALSE(controller->projectWindow().windowShouldClose(controller->window())) << "the user is told to stop the conversions first";
    EXPECT_EQ(pipe->stops, 0);
    alerts.clear();

    ZQSController::setClosingWithoutQuestions(true);
    // The pipe ends as a stopped pipe does, while the quit waits for it.
    QTimer::singleShot(0, [&] {
        pipe->reportOnStatusThread(1, End::NoMovie);
        mainThread.runUntilIdle();
    });
    const bool closes = controller->projectWindow().windowShouldClose(controller->window());
    ZQSController::setClosingWithoutQuestions(false);
    EXPECT_TRUE(closes);
    EXPECT_GT(plugin.stops, 0) << "the job was stopped";
    EXPECT_TRUE(queue().converting().empty());
    EXPECT_EQ(job->status(), 0) << "the stopped job waits again";
    EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// A job that fails names its clip; the source bin marks the clip whose file went, and clears the
// mark once the file is back.
TEST_F(Pipes, AFailedJobNamesItsClipAndTheSourceBinMarksItsFileMissing) {
    auto job = addJob("gone");
    const std::string source = root.path().toStdString() + "/gone.MP4";
    auto clip = std::make_shared<qb::ZQSImportItem>();
    clip->setGroup(qb::group::kMono, qb::kSourceMovieFile, {source});
    controller->bins().addSourceClip(clip);
    controller->bins().refreshSourceAvailability();
    ASSERT_EQ(controller->bins().sourceCells().size(), 1u);
    EXPECT_FALSE(controller->bins().sourceCells()[0]->missing());

    queue().doConversionClick(true);
    fs::remove(source);
    end(0, End::Fails);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].rfind("“gone.MP4” could not be converted.\nThe decoder stopped.", 0), 0u) << alerts[0];
    EXPECT_TRUE(controller->bins().sourceCells()[0]->missing());
    EXPECT_TRUE(controller->bins().sourceCells()[0]->missingLabel()->toolTip().contains("gone.MP4"));

    std::ofstream(source) << "back";
    controller->bins().refreshSourceAvailability();
    EXPECT_FALSE(controller->bins().sourceCells()[0]->missing());
}

// A destination folder that cannot be made (a file in its way) gives the movie to the Movies folder.
TEST_F(Pipes, AnUnusableDestinationFolderWritesToTheMoviesFolder) {
    auto job = makeJob("moved", 1920, 1080);
    std::ofstream(destination + "/blocked") << "a file";
    job->setDestinationFolder(destination + "/blocked/deeper");
    std::string error;
    const std::unique_ptr<QBConversionPipe> pipe = queue().convertPipeFrom(*job, nullptr, &error);
    ASSERT_TRUE(pipe) << error;
    const std::string movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation).toStdString();
    EXPECT_EQ(job->destinationPath(), movies + "/moved.mov");
    const std::string* written = qb::transcode::textEntry(dynamic_cast<ScriptedPipe&>(*pipe).parameters, qb::transcode::kDestinationFolder);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, movies + "/moved.mov");
    EXPECT_TRUE(fs::is_directory(movies));
}

// The plug-ins' pipes run once: a job that was stopped, failed or ran into a full disk converts
// again on a new pipe when the user starts it again.
TEST_F(Pipes, AJobStartsAgainOnAFreshPipe) {
    auto job = addJob("again");
    const int pipesBefore = plugin.pipesMade;
    queue().doConversionClick(true);
    ASSERT_TRUE(pipeOf(*job));
    stop(0);
    end(0, End::NoMovie);
    ASSERT_EQ(job->status(), qb::jobstatus::kWaiting);
    EXPECT_EQ(plugin.stops, 2);  // the user's stop, then the end of its input
    queue().doConversionClick(true);
    EXPECT_EQ(job->status(), qb::jobstatus::kConverting);
    ScriptedPipe* second = pipeOf(*job);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->starts, 1);
    EXPECT_EQ(plugin.pipesMade, pipesBefore + 2);  // the stopped run's and this one
    end(0, End::Movie);
    EXPECT_EQ(job->status(), qb::jobstatus::kConverted);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(Pipes, ProgressReachesTheRowOnlyOnTheMainThread) {
    addJob("progress");
    queue().doConversionClick(true);
    ScriptedPipe* pipe = pipeOf(*queue().conversionList()[0]);
    const auto framesOnStatusThread = [pipe](int n) { std::thread([pipe, n] { pipe->frames(n); }).join(); };
    const auto& record = *queue().converting().at(0);

    framesOnStatusThread(4);
    EXPECT_EQ(rowValue(0), 0);
    EXPECT_EQ(record.framesDone(), 0u);
    pump();
    EXPECT_EQ(record.framesDone(), 4u);
    EXPECT_EQ(rowValue(0), 4);
    EXPECT_EQ(queue().conversionCell(0)->shownThumbnail().pixelColor(0, 0).red(), 4);

    // While the scrub slider is held only the record follows; the row catches up after.
    qb::ReelTimelineSlider* slider = controller->ui()->_timeline;
    slider->setSliderDown(true);
    framesOnStatusThread(2);
    pump();
    EXPECT_EQ(record.framesDone(), 6u);
    EXPECT_EQ(rowValue(0), 4);
    EXPECT_EQ(queue().conversionCell(0)->shownThumbnail().pixelColor(0, 0).red(), 4);
    slider->setSliderDown(false);
    framesOnStatusThread(1);
    pump();
    EXPECT_EQ(rowValue(0), 7);
    EXPECT_EQ(queue().conversionCell(0)->shownThumbnail().pixelColor(0, 0).red(), 7);
}

// Template media run head first beside the list; each camera file goes only once its movie is
// there, and a bad end closes the queue (and its sheet) with the user told.
TEST_F(Pipes, TemplateMediaEnds) {
    using TemplateEnd = qb::document::ConversionQueue::TemplateMediaEnd;
    struct Case {
        const char* what;
        bool pipesStart;
        std::vector<End> ends;  // of the first job, then the second
        std::optional<TemplateEnd> ended;
        std::vector<bool> sourcesLeft;
        const char* alert;
    };
    const Case cases[] = {
        {"both converted", true, {End::Movie, End::Movie}, TemplateEnd::Converted, {false, false}, nullptr},
        {"a full disk", true, {End::DiskFull}, TemplateEnd::DiskFull, {true, true}, "The disk is full"},
        {"the second fails", true, {End::Movie, End::Fails}, TemplateEnd::Failed, {false, true}, "the decoder stopped"},
        {"no movie", true, {End::NoMovie}, TemplateEnd::Failed, {true, true}, "is missing"},
        {"the first does not start", false, {}, TemplateEnd::Failed, {true, true}, "did not start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        alerts.clear();
        plugin.startsPipes = c.pipesStart;
        const std::string n = std::to_string(&c - cases);
        const std::vector<std::shared_ptr<qb::ZQSConvertItem>> jobs{makeJob("t1_" + n, 1920, 1080),
                                                                    makeJob("t2_" + n, 1920, 1080)};
        auto waiting = addJob("list");
        int frames = 0, endings = 0;
        std::optional<TemplateEnd> ended;
        qb::document::ConversionQueue::TemplateMediaHooks hooks;
        hooks.frameEncoded = [&frames] { ++frames; };
        hooks.ended = [&](TemplateEnd how, const QString&) {
            ++endings;
            ended = how;
            EXPECT_TRUE(alerts.empty()) << "the sheet closes before the user is told";
        };
        ASSERT_TRUE(queue().startTemplateConversions(jobs, hooks));
        if (c.pipesStart) {
            EXPECT_FALSE(queue().startTemplateConversions({makeJob("t3", 16, 16)}, {}));
        }
        for (std::size_t i = 0; i < c.ends.size(); ++i) {
            ASSERT_EQ(queue().converting().size(), 1u);
            ScriptedPipe* pipe = pipeOf(*jobs[i]);
            ASSERT_TRUE(pipe);
            ASSERT_EQ(pipe->starts, 1);
            pipe->reportOnStatusThread(3, c.ends[i]);
            pump();
        }
        EXPECT_EQ(frames, 3 * int(c.ends.size()));
        EXPECT_EQ(endings, 1);
        EXPECT_EQ(ended, c.ended);
        EXPECT_TRUE(queue().templateConversionQueue().empty());
        EXPECT_TRUE(queue().converting().empty());
        EXPECT_EQ(plugin.pipesAlive, 0);
        for (std::size_t i = 0; i < jobs.size(); ++i)
            EXPECT_EQ(fs::exists(*jobs[i]->sourceItem()->rightPathAtIndex(0)), c.sourcesLeft[i]) << i;
        // Template ends start no list job.
        EXPECT_EQ(waiting->status(), qb::jobstatus::kWaiting);
        if (c.alert) {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_NE(alerts[0].find(c.alert), std::string::npos) << alerts[0];
        } else {
            EXPECT_TRUE(alerts.empty());
        }
        TearDown();
    }
    SetUp();
}

// Template jobs beside list jobs: the head waits for the limits and starts on a list job's end;
// a full disk ends the template jobs still waiting; a list job started by hand (which holds the
// list) does not hold the template jobs.
TEST_F(Pipes, TemplateJobsBesideListJobs) {
    using TemplateEnd = qb::document::ConversionQueue::TemplateMediaEnd;
    std::optional<TemplateEnd> ended;
    std::vector<std::shared_ptr<qb::ZQSConvertItem>> jobs;
    const auto queueTemplate = [&](const std::string& n) {
        ended.reset();
        jobs = {makeJob("ta" + n, 1920, 1080), makeJob("tb" + n, 1920, 1080)};
        qb::document::ConversionQueue::TemplateMediaHooks hooks;
        hooks.ended = [&ended](TemplateEnd how, const QString&) { ended = how; };
        ASSERT_TRUE(queue().startTemplateConversions(jobs, hooks));
    };

    for (const End listEnd : {End::Movie, End::DiskFull}) {
        SCOPED_TRACE(int(listEnd));
        SetUp();
        alerts.clear();
        queue().setConversionLimits(1, 5'000'000);
        addJob("list" + std::to_string(int(listEnd)));
        queue().doConversionClick(true);
        queueTemplate(std::to_string(int(listEnd)));
        EXPECT_FALSE(pipeOf(*jobs[0]));  // no room beside the list job
        end(0, listEnd);
        if (listEnd == End::Movie) {
            ASSERT_TRUE(pipeOf(*jobs[0]));
            EXPECT_EQ(pipeOf(*jobs[0])->starts, 1);
            EXPECT_FALSE(ended);
        } else {
            EXPECT_FALSE(pipeOf(*jobs[0]));
            EXPECT_EQ(ended, TemplateEnd::DiskFull);
            EXPECT_TRUE(queue().templateConversionQueue().empty());
            EXPECT_EQ(alerts.size(), 2u);  // the list job's disk, the template's media
        }
        TearDown();
    }
    SetUp();
    alerts.clear();

    queueTemplate("hand");
    addJob("byHand");
    controller->ui()->_conversionTable->selectRow(0);
    queue().startConversion();
    ASSERT_EQ(queue().conversionList()[0]->status(), qb::jobstatus::kConverting);
    pipeOf(*jobs[0])->reportOnStatusThread(2, End::Movie);
    pump();
    ASSERT_TRUE(pipeOf(*jobs[1]));
    EXPECT_EQ(pipeOf(*jobs[1])->starts, 1);
    end(0, End::Movie);
    pipeOf(*jobs[1])->reportOnStatusThread(2, End::Movie);
    pump();
    EXPECT_EQ(ended, TemplateEnd::Converted);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(Pipes, ClosingTheDocumentStopsAndJoinsRunningPipes) {
    addJob("a");
    addJob("b");
    queue().doConversionClick(true);
    ASSERT_EQ(queue().converting().size(), 2u);
    ScriptedPipe* pipe = pipeOf(*queue().conversionList()[0]);
    std::thread([pipe] { pipe->frames(2); }).join();
    controller.reset();
    EXPECT_EQ(plugin.stops, 2);
    EXPECT_EQ(plugin.cleanups, 2);
    // The frames posted before the close find no document.
    EXPECT_EQ(mainThread.pendingCount(), 2u);
    pump();
}

// ---- The real plug-in, end to end

namespace {

// The main thread's queue, with a wake-up for the test that waits on a real pipe's thread.
class WaitableExecutor : public qb::platform::Executor {
public:
    void post(Task task) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        posted_.notify_all();
    }
    // Runs what is queued, first waiting (within a generous bound) for something to come.
    bool runNext() {
        std::deque<Task> tasks;
        {
            std::unique_lock lock(mutex_);
            if (!posted_.wait_for(lock, std::chrono::seconds(120), [&] { return !tasks_.empty(); })) return false;
            tasks.swap(tasks_);
        }
        for (auto& task : tasks) task();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Task> tasks_;
};

// A real camera movie on a card, imported and converted through the document as a person does it.
class CameraPipes : public Pipes {
protected:
    // A camera movie of `frames` frames written on the card and imported: its source row is the
    // bin's first.
    void importCameraMovie(int frames) {
        movie = root.path().toStdString() + "/CARD/DCIM/100ZORVI/ZORV0001.MP4";
        fs::create_directories(fs::path(movie).parent_path());
        made.frames = frames;
        made.container = "mp4";
        made.audioCodec = "aac";
        made.timecode = "";
        ASSERT_TRUE(cameratest::makeCameraMovie(movie, made));
        controller->setImportMainThreadExecutor(&mainThread);
        controller->projectWindow().importFlow().parseAndLoadFile(
            QString(), QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(movie))}, false);
        controller->projectWindow().importFlow().waitForImportBlocks();
        pump();
        ASSERT_EQ(controller->bins().sourceItems().size(), 1u);
    }
    // The source row's conversion into `name`.mov, queued and started with its pipe on `pipeThread`.
    void startConversion(const std::string& name) {
        controller->setPipeMainThreadExecutor(&pipeThread);
        job = std::make_shared<qb::ZQSConvertItem>(*controller->bins().sourceItems()[0]);
        job->setDestinationFolder(destination);
        job->setDestination(name);
        job->setStatus(qb::jobstatus::kWaiting);
        queue().appendConversionRow(job);
        queue().doConversionClick(true);
    }

    std::string movie;
    cameratest::CameraMovie made;
    WaitableExecutor pipeThread;
    std::shared_ptr<qb::ZQSConvertItem> job;
};

}  // namespace

// A camera movie imported through the document converts in the camera plug-in's pipe into a
// movie whose every frame matches ffmpeg's decode of the source, and enters the edit bin.
TEST_F(CameraPipes, ACameraClipConvertsIntoAnEditBinClip) {
    ASSERT_NO_FATAL_FAILURE(importCameraMovie(12));
    const cameratest::CameraMovie& m = made;
    startConversion("Converted");
    ASSERT_EQ(job->status(), qb::jobstatus::kConverting) << (alerts.empty() ? "" : alerts[0]);
    while (job->status() == qb::jobstatus::kConverting) ASSERT_TRUE(pipeThread.runNext()) << "the pipe never ended";

    ASSERT_EQ(job->status(), qb::jobstatus::kConverted) << (alerts.empty() ? "" : alerts[0]);
    EXPECT_EQ(rowStatus(0), "COMPLETED");
    EXPECT_TRUE(editPageShown());
    ASSERT_EQ(controller->bins().editBinItems().size(), 1u);
    EXPECT_EQ(controller->bins().editBinItems()[0]->getType(), 1024);
    const std::string created = job->actualPath();
    EXPECT_EQ(created, destination + "/Converted.mov");

    int width = 0, height = 0;
    const auto frames = qbtest::decodedFrames(created, &width, &height);
    ASSERT_EQ(width, m.width);
    ASSERT_EQ(height, m.height);
    ASSERT_EQ(frames.size(), std::size_t(m.frames));
    const std::size_t frameBytes = std::size_t(width) * 2 * height;
    const auto reference = qbtest::ffmpegUYVY(movie, root.path().toStdString() + "/reference.uyvy");
    ASSERT_EQ(reference.size(), frameBytes * frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_GT(qbtest::psnr(frames[i].data(), &reference[i * frameBytes], frameBytes), 30.0) << "frame " << i;
    EXPECT_TRUE(alerts.empty());
}

// A camera clip stopped part-way converts again when the user clicks Convert: its next pipe
// reads the clip afresh (a source runs once), and the stop left no movie behind.
TEST_F(CameraPipes, AStoppedCameraClipConvertsAgain) {
    // A start that hangs fails here, not at the runner's time-out.
    std::jthread watchdog([](std::stop_token stop) {
        std::mutex m;
        std::condition_variable_any woken;
        std::unique_lock lock(m);
        if (!woken.wait_for(lock, stop, std::chrono::seconds(150), [] { return false; }) && !stop.stop_requested()) {
            std::fprintf(stderr, "AStoppedCameraClipConvertsAgain: the conversion hangs\n");
            std::_Exit(1);
        }
    });
    ASSERT_NO_FATAL_FAILURE(importCameraMovie(90));
    const cameratest::CameraMovie& m = made;
    startConversion("Again");
    ASSERT_EQ(job->status(), qb::jobstatus::kConverting);
    stop(0);
    while (job->status() == qb::jobstatus::kConverting) ASSERT_TRUE(pipeThread.runNext()) << "the pipe never ended";
    EXPECT_EQ(job->status(), qb::jobstatus::kWaiting);
    EXPECT_FALSE(fs::exists(destination + "/Again.mov")) << "the stopped conversion left its movie";

    queue().doConversionClick(true);
    ASSERT_EQ(job->status(), qb::jobstatus::kConverting);
    while (job->status() == qb::jobstatus::kConverting) ASSERT_TRUE(pipeThread.runNext()) << "the pipe never ended";
    ASSERT_EQ(job->status(), qb::jobstatus::kConverted) << (alerts.empty() ? "" : alerts[0]);
    int width = 0, height = 0;
    EXPECT_EQ(qbtest::decodedFrames(job->actualPath(), &width, &height).size(), std::size_t(m.frames));
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    watchdog.request_stop();
}
