// The conversion queue: its limits and volume checks on made-up volumes, and the controller's
// list commands over jobs whose conversion pipes are stand-ins.
#include "app/document/tests/support/DocumentFixture.h"
#include "app/document/testing/FolderOpener.h"

#include "app/document/conversion/ConversionQueueRules.h"
#include "app/document/import/ImportPanel.h"
#include "app/document/MovieRoom.h"
#include "app/document/Volumes.h"
#include "app/document/ZQSController.h"
#include "app/import/ZQSConvertItem.h"
#include "app/import/ZQSImportItem.h"
#include "app/uikit/ReelTimelineSlider.h"
#include "app/uikit/WorkQueHUDController.h"
#include "app/uikit/ZQSWorkQueueThumbnail.h"
#include "libs/transcode/QBPluginLoader.h"
#include "platform/ProcessorInfo.h"
#include "ui_ZQSProjectDocument.h"

#include <QDesktopServices>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTextDocumentFragment>
#include <QUrl>
#include <QTest>
#include <QApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {


using qb::ConversionAdmission;
using qb::JobSpaceFacts;
using qb::VolumeInfo;

constexpr std::uint64_t GB = 1'000'000'000;

VolumeInfo volume(std::string mount, std::uint64_t available, std::uint64_t total, bool startup,
                  std::optional<std::uint64_t> largestFile = std::nullopt) {
    VolumeInfo v;
    v.mountPoint = mount;
    v.name = mount == "/" ? "/" : std::filesystem::path(mount).filename().string();
    v.availableCapacity = available;
    v.totalCapacity = total;
    v.maximumFileSize = largestFile;
    v.startupVolume = startup;
    return v;
}

JobSpaceFacts job(std::int32_t status, std::int64_t size, std::optional<VolumeInfo> v) {
    return JobSpaceFacts{status, size, std::move(v), QStringLiteral("clip.mov")};
}

TEST(ConversionLimits, AdmissionTable) {
    struct Case {
        int maxConversions;
        std::vector<std::int64_t> runningAreas;
        std::int64_t area;
        bool admitted;
    };
    const Case cases[] = {
        {2, {}, 5'000'000, true},               // nothing runs: any size starts
        {2, {}, 40'000'000, true},
        {2, {2'000'000}, 2'999'999, true},      // total just below the limit
        {2, {2'000'000}, 3'000'000, false},     // total exactly at the limit waits
        {2, {2'000'000, 1}, 1, false},          // two already run
        {1, {1}, 1, false},
        {0, {}, 1, false},                      // no conversions allowed at all
    };
    for (const Case& c : cases) {
        ConversionAdmission admission(c.maxConversions, qb::kDefaultMaxConversionPixels);
        for (std::int64_t a : c.runningAreas) admission.countRunning(a, 1);
        EXPECT_EQ(admission.admits(c.area, 1), c.admitted)
            << "max " << c.maxConversions << ", running " << c.runningAreas.size() << ", area " << c.area;
    }
}

TEST(ConversionLimits, ConversionsRunAtOnceByProcessorCount) {
    const struct {
        unsigned processors;
        int conversions;
    } cases[] = {{0, 1}, {1, 1}, {3, 1}, {4, 1}, {7, 1}, {8, 2}, {16, 2}, {64, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(qb::document::ConversionQueue::maxConversionsForProcessorCount(c.processors), c.conversions)
            << c.processors;
}

TEST(ConversionVolumes, ReserveMatchesTheWriter) {
    struct Case {
        bool startup;
        std::uint64_t total;
        std::int64_t kept;
    };
    const Case cases[] = {
        {false, 8 * GB, 800'000'000},
        {false, 20 * GB, 1'000'000'000},
        {false, 10 * GB, 1'000'000'000},
        {false, 0, 0},
        {true, 8 * GB, 5'000'000'000},
        {true, 2'000 * GB, 5'000'000'000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qb::spaceKeptFree(volume("/v", 0, c.total, c.startup)), c.kept) << c.startup << " " << c.total;
}

TEST(ConversionVolumes, UsableRoomGoesBelowZeroOnAFullVolume) {
    // 3 GB free on the start-up volume, which keeps 5 GB: the room is negative, so even the
    // smallest job is refused rather than the difference wrapping round to a huge figure.
    const VolumeInfo full = volume("/", 3 * GB, 500 * GB, true);
    EXPECT_EQ(qb::usableRoom(full), -2'000'000'000);
    const auto alerts = qb::checkRoomForStart({job(0, 1, full)});
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Not enough room for converted files.");
    EXPECT_EQ(alerts[0].informative, "0 available on \"/\", conversions need 1");
    EXPECT_TRUE(qb::checkRoomForSingleStart(job(0, 1, full)).has_value());
}

TEST(ConversionVolumes, StartNeedsRoomForEveryUnfinishedJobPerVolume) {
    // A full 8 GB card that is not the start-up volume keeps 0.8 GB: 7.2 GB are usable.
    const VolumeInfo card = volume("/media/card", 8 * GB, 8 * GB, false);
    const VolumeInfo disk = volume("/", 100 * GB, 500 * GB, true);
    EXPECT_TRUE(qb::checkRoomForStart({job(0, 4 * GB, card), job(1, 3'200'000'000, card)}).empty());
    // One byte more on the card is refused, once for the card, not for the disk.
    const auto alerts = qb::checkRoomForStart({job(0, 4 * GB, card), job(0, 3'200'000'001, card), job(0, GB, disk)});
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].informative, "7.20GB available on \"card\", conversions need 7.20GB");
    // Completed jobs and jobs without volume information are not counted.
    EXPECT_TRUE(qb::checkRoomForStart({job(0, 7 * GB, card), job(2, 50 * GB, card), job(0, 50 * GB, std::nullopt)}).empty());
}

TEST(ConversionVolumes, LargestFileAndCapacity) {
    const VolumeInfo fat = volume("/media/FAT", 30 * GB, 32 * GB, false, 4'294'967'295ull);
    // Adding: the largest file and the total capacity are tested, the free space is not.
    EXPECT_FALSE(qb::checkJobFitsVolume(job(-1, 4 * GB, fat)));
    const auto tooBig = qb::checkJobFitsVolume(job(-1, 5 * GB, fat));
    ASSERT_TRUE(tooBig);
    EXPECT_EQ(tooBig->message, "File too large for destination volume.");
    EXPECT_EQ(tooBig->informative,
              "Volume \"FAT\" is 32.00GB with a maximum file size of 4.29GB, clip.mov requires 5.00GB");
    const auto overTotal = qb::checkJobFitsVolume(job(-1, 40 * GB, volume("/media/x", GB, 32 * GB, false)));
    ASSERT_TRUE(overTotal);
    EXPECT_EQ(overTotal->informative, "Volume \"x\" is 32.00GB, clip.mov requires 40.00GB");
    // Values a volume does not report are not tested.
    VolumeInfo silent;
    silent.mountPoint = "/net";
    EXPECT_FALSE(qb::checkJobFitsVolume(job(-1, 400 * GB, silent)));
    EXPECT_TRUE(qb::checkRoomForStart({job(0, 400 * GB, silent)}).empty());
    // Starting: the largest file refuses the start, as the writer would fail at it.
    const auto start = qb::checkRoomForStart({job(0, 5 * GB, fat)});
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].informative, "Maximum file size on volume \"FAT\" is 4.29GB, clip.mov requires 5.00GB");
    EXPECT_TRUE(qb::checkRoomForSingleStart(job(0, 5 * GB, fat)).has_value());
}

TEST(ConversionVolumes, MountPointOfAPath) {
    const std::string table =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 8:17 / /media/my\\040card rw - vfat /dev/sdb1 rw\n"
        "41 22 8:33 / /media/my rw - ext4 /dev/sdc1 rw\n"
        "42 22 8:49 / /media/my rw - ext4 /dev/sdd1 rw\n"   // mounted over the line before
        "garbage\n";
    const std::map<std::string, std::string> expected{
        {"/home/u/Movies", "/"},
        {"/media/my card/DCIM", "/media/my card"},
        {"/media/my", "/media/my"},
        {"/media/mycard", "/"},
        {"/media/my/x", "/media/my"},
    };
    for (const auto& [path, mount] : expected) EXPECT_EQ(qb::mountPointFor(table, path), mount) << path;
}

TEST(ConversionVolumes, SystemVolumeOfAFolderNotMadeYet) {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    qb::SystemVolumeProvider provider;
    std::string error;
    const auto here = provider.volumeForFolder(base.string(), &error);
    ASSERT_TRUE(here) << error;
    const auto later = provider.volumeForFolder((base / "not" / "yet").string(), &error);
    ASSERT_TRUE(later) << error;
    EXPECT_EQ(later->mountPoint, here->mountPoint);
    EXPECT_TRUE(here->totalCapacity.value_or(0) > 0);
    EXPECT_LE(here->availableCapacity.value_or(0), here->totalCapacity.value_or(0));
    const auto root = provider.volumeForFolder("/", &error);
    ASSERT_TRUE(root) << error;
    EXPECT_TRUE(root->startupVolume);
    EXPECT_FALSE(provider.volumeForFolder("", &error));
}

// Only the file systems whose files have a size limit a movie reaches report one: a RAM disk or
// an overlay has none, though the C library's file-size bits answer 32 for them.
TEST(ConversionVolumes, LargestFileIsTheFileSystemsOwn) {
    EXPECT_EQ(qb::largestFileOn(0x4d44), 4'294'967'295u) << "FAT";
    EXPECT_EQ(qb::largestFileOn(0x4244), 2'147'483'647u) << "HFS";
    for (std::int64_t unlimited : {0xEF53, 0x01021994, 0x794c7630, 0x2011BAB0, 0x65735546, 0x58465342})
        EXPECT_FALSE(qb::largestFileOn(unlimited)) << std::hex << unlimited;

    qb::SystemVolumeProvider provider;
    std::string error;
    for (const char* folder : {"/dev/shm", "/tmp", "/"}) {
        if (!std::filesystem::is_directory(folder)) continue;
        const auto v = provider.volumeForFolder(folder, &error);
        ASSERT_TRUE(v) << folder << ": " << error;
        EXPECT_FALSE(v->maximumFileSize) << folder << " reports " << *v->maximumFileSize;
    }
}


// ---- The controller's queue

// A conversion plug-in whose pipes start or refuse as told and count their stops.
class FakePluginClass : public qb::transcode::ConversionPluginClass {
public:
    explicit FakePluginClass(bool starts) : starts_(starts) {}
    bool starts_;
    int stops = 0;

    std::string className() const override { return "FakeTranscode"; }
    bool initializeClass(const std::filesystem::path&) override { return true; }
    void terminateClass() override {}
    int version() const override { return 1; }
    std::unique_ptr<qb::transcode::QBConversionPipe> conversionPipeFor(const qb::transcode::QBConversionPipe::MediaSources&) override;
    std::unique_ptr<qb::transcode::QBConversionPipe> pluginFor(const qb::Value&) override { return nullptr; }
    std::unique_ptr<qb::transcode::QBConversionPipe> fileFilter() override { return nullptr; }
    qb::Value descriptionFor(const std::filesystem::path&) override { return {}; }
    qb::Value allowableInputFileTypes() override { return {}; }
    std::string menuItemName() override { return "Fake"; }
};

class FakePipe : public qb::transcode::QBConversionPipe {
public:
    explicit FakePipe(FakePluginClass& owner) : owner_(owner) {}
    bool startRender(int, const qb::Value& parameters) override {
        parameters_ = parameters;
        return owner_.starts_;
    }
    bool stopRender() override {
        ++owner_.stops;
        return true;
    }
    std::string conversionError() const override { return owner_.starts_ ? std::string() : "no decoder for the clip"; }
    qb::Value parameters_;

private:
    FakePluginClass& owner_;
};

std::unique_ptr<qb::transcode::QBConversionPipe> FakePluginClass::conversionPipeFor(
    const qb::transcode::QBConversionPipe::MediaSources&) {
    return std::make_unique<FakePipe>(*this);
}

// Every folder lies on the one volume the test describes.
class FakeVolumes : public qb::VolumeProvider {
public:
    std::optional<VolumeInfo> volume;
    std::optional<VolumeInfo> volumeForFolder(const std::string&, std::string* error) const override {
        if (!volume && error) *error = "unreadable";
        return volume;
    }
};

class ConversionQueue : public DocumentFixture {
protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        alerts.clear();
        clearQuestions.clear();
        clearAnswer = true;
        qb::document::ConversionQueue::setClearQuestion([this](const QString& message, const QString&) {
            clearQuestions.push_back(message.toStdString());
            return clearAnswer;
        });
        controller = std::make_unique<ZQSController>();
        volumes = std::make_shared<FakeVolumes>();
        volumes->volume = volume("/media/card", 100 * GB, 200 * GB, false);
        queue().setVolumeProvider(volumes);
        queue().setConversionLimits(2, 5'000'000);
        destination = root.path().toStdString() + "/out";
        std::filesystem::create_directories(destination);
    }
    void TearDown() override {
        qb::document::ConversionQueue::setClearQuestion(nullptr);
        controller.reset();
        DocumentFixture::TearDown();
    }

    // A clip over a file that exists (unless told otherwise), converted by `plugin`.
    std::shared_ptr<qb::ZQSImportItem> makeClip(const std::string& name, int width, int height,
                                                FakePluginClass* plugin = nullptr, bool sourceThere = true) {
        const std::string source = root.path().toStdString() + "/" + name + ".MP4";
        std::filesystem::create_directories(std::filesystem::path(source).parent_path());
        if (sourceThere) std::ofstream(source) << "clip";
        auto clip = std::make_shared<qb::ZQSImportItem>();
        clip->setGroup(qb::group::kMono, qb::kSourceMovieFile, {source});
        clip->setMovies({}, {}, std::nullopt, {qb::Value(qb::Dictionary{})}, 300, width, height, 30, false, 1001, 2);
        clip->setPluginClass(plugin ? plugin : &plugins);
        clip->setInPoint(0);
        clip->setOutPoint(300);
        return clip;
    }

    // A queued job of `width` × `height`.
    std::shared_ptr<qb::ZQSConvertItem> addJob(const std::string& name, int width, int height,
                                               FakePluginClass* plugin = nullptr, bool sourceThere = true) {
        auto job = std::make_shared<qb::ZQSConvertItem>(*makeClip(name, 1920, 1080, plugin, sourceThere));
        job->setWidth(width);
        job->setHeight(height);
        job->setDestinationFolder(destination);
        job->setDestination(name);
        job->setStatus(qb::jobstatus::kWaiting);
        queue().appendConversionRow(job);
        return job;
    }

    std::vector<int> statuses() const {
        std::vector<int> s;
        for (const auto& job : queue().conversionList()) s.push_back(job->status());
        return s;
    }
    static QString plain(const QLabel* label) { return QTextDocumentFragment::fromHtml(label->text()).toPlainText(); }
    QString cellStatus(std::size_t row) const { return plain(queue().conversionCell(row)->statusLabel()); }
    QTableWidget* table() const { return controller->ui()->_conversionTable; }
    void select(std::initializer_list<int> rows, QTableWidget* in = nullptr) {
        QTableWidget* t = in ? in : table();
        t->clearSelection();
        for (int row : rows)
            t->selectionModel()->select(t->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    std::vector<std::string> destinations() const {
        std::vector<std::string> names;
        for (const auto& job : queue().conversionList())
            names.push_back(std::filesystem::path(job->destinationPath()).filename().string());
        return names;
    }

    FakePluginClass plugins{true};
    std::unique_ptr<ZQSController> controller;
    qb::document::ConversionQueue& queue() const { return controller->projectWindow().conversion(); }
    std::shared_ptr<FakeVolumes> volumes;
    std::string destination;
    std::vector<std::string> clearQuestions;
    bool clearAnswer = true;
};

TEST_F(ConversionQueue, ANewDocumentsQueueHasTheDefaultLimits) {
    ZQSController fresh;
    EXPECT_EQ(fresh.projectWindow().conversion().maxConversionPixels(), 5'000'000);
    // Counted by physical cores, not hyper-threads.
    EXPECT_EQ(fresh.projectWindow().conversion().maxConversions(),
              qb::document::ConversionQueue::maxConversionsForProcessorCount(qb::platform::physicalProcessorCount()));
}

TEST_F(ConversionQueue, StartsWaitingJobsWithinTheLimits) {
    struct Case {
        int maxConversions;
        std::vector<std::pair<int, int>> sizes;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {2, {{2000, 1250}, {2000, 1250}}, {1, 0}},            // together exactly 5,000,000: the second waits
        {2, {{2000, 1250}, {2000, 1249}}, {1, 1}},            // just below
        {2, {{3008, 2000}, {16, 16}, {16, 16}}, {1, 0, 0}},    // a big one alone, nothing beside it
        {1, {{16, 16}, {16, 16}}, {1, 0}},
        {2, {{16, 16}, {16, 16}, {16, 16}}, {1, 1, 0}},
        {0, {{16, 16}}, {0}},
    };
    for (const Case& c : cases) {
        SetUp();
        queue().setConversionLimits(c.maxConversions, 5'000'000);
        int n = 0;
        for (auto [w, h] : c.sizes) addJob("job" + std::to_string(n++), w, h);
        queue().doConversionClick(true);
        EXPECT_EQ(statuses(), c.expected) << "max " << c.maxConversions << ", first " << c.sizes[0].first;
        const auto running = std::size_t(std::count(c.expected.begin(), c.expected.end(), 1));
        EXPECT_EQ(queue().converting().size(), running);
        for (const auto& status : queue().converting())
            EXPECT_EQ(queue().conversionList()[status->tableIndex()]->status(), qb::jobstatus::kConverting);
        EXPECT_TRUE(alerts.empty());
        TearDown();
    }
    SetUp();
}

TEST_F(ConversionQueue, AJobArrivingAsConvertingWaits) {
    queue().setConversionLimits(1, 5'000'000);
    auto job = std::make_shared<qb::ZQSConvertItem>(*makeClip("saved", 16, 16));
    job->setDestinationFolder(destination);
    job->setStatus(qb::jobstatus::kConverting);
    queue().appendConversionRow(job);
    EXPECT_EQ(cellStatus(0), "WAITING");
    queue().doConversionClick(true);
    EXPECT_EQ(job->status(), qb::jobstatus::kConverting);
    EXPECT_EQ(queue().converting().size(), 1u);
}

TEST_F(ConversionQueue, ARunningJobBelowAWaitingOneCounts) {
    queue().setConversionLimits(1, 5'000'000);
    addJob("top", 16, 16);
    addJob("below", 16, 16);
    select({1});
    queue().startConversion();
    ASSERT_EQ(statuses(), (std::vector<int>{0, 1}));
    queue().doConversionClick(true);
    EXPECT_EQ(statuses(), (std::vector<int>{0, 1}));
    EXPECT_EQ(queue().converting().size(), 1u);
}

TEST_F(ConversionQueue, VolumeRoomDecidesTheStart) {
    // An 8 GB card keeps 0.8 GB free; the start-up volume keeps 5 GB, and less than that free
    // leaves a negative room that refuses every job.
    struct Case {
        const char* what;
        bool startup;
        std::int64_t availableOverNeed;  // available capacity − (reserve + estimated size)
        bool starts;
    };
    const Case cases[] = {
        {"card, room exactly", false, 0, true},
        {"card, one byte short", false, -1, false},
        {"start-up volume, room exactly", true, 0, true},
        {"start-up volume nearly full", true, -4'000'000'000, false},
    };
    for (const Case& c : cases) {
        SetUp();
        auto job = addJob("clip", 1920, 1080);
        const std::int64_t size = job->estimatedConvertedSize();
        ASSERT_GT(size, 0);
        ASSERT_LT(size, 1'000'000'000);
        const std::int64_t reserve = c.startup ? 5'000'000'000 : 800'000'000;
        volumes->volume = volume(c.startup ? "/" : "/media/card", std::uint64_t(reserve + size + c.availableOverNeed),
                                 c.startup ? 500 * GB : 8 * GB, c.startup);
        queue().doConversionClick(true);
        EXPECT_EQ(job->status(), c.starts ? 1 : 0) << c.what;
        EXPECT_EQ(alerts.size(), c.starts ? 0u : 1u) << c.what;
        if (!c.starts) {
            EXPECT_NE(alerts[0].find("Not enough room for converted files."), std::string::npos) << alerts[0];
            // The line under the list says to click Convert once there is room, and Convert is there.
            EXPECT_TRUE(controller->ui()->_queueStatus->text().contains("click Convert to start it")) << c.what;
            EXPECT_TRUE(!controller->ui()->_doConversions->isHidden() && controller->ui()->_doConversions->isEnabled())
                << c.what;
        }
        TearDown();
    }
    SetUp();
}

TEST_F(ConversionQueue, APipeThatCannotStartLeavesItsJobOfflineAndUncounted) {
    FakePluginClass broken(false);
    queue().setConversionLimits(1, 5'000'000);
    addJob("broken", 16, 16, &broken);
    addJob("fine", 16, 16);
    queue().doConversionClick(true);
    // The failed job does not hold the only place: the next one runs.
    EXPECT_EQ(statuses(), (std::vector<int>{3, 1}));
    ASSERT_EQ(queue().converting().size(), 1u);
    EXPECT_EQ(queue().converting()[0]->tableIndex(), 1u);
    EXPECT_EQ(cellStatus(0), "OFFLINE");
    EXPECT_EQ(plain(queue().conversionCell(0)->statusReasonLabel()), "No decoder for the clip");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("broken.mov: no decoder for the clip"), std::string::npos) << alerts[0];
    EXPECT_FALSE(controller->ui()->_doConversions->isEnabled());

    // Alone, a failed start leaves nothing running, and Convert can be clicked again.
    queue().setConversionLimits(1, 5'000'000);
    select({1});
    queue().stopConversion();
    EXPECT_EQ(plugins.stops, 1);
    SetUp();
    addJob("broken", 16, 16, &broken);
    queue().doConversionClick(true);
    EXPECT_EQ(statuses(), (std::vector<int>{3}));
    EXPECT_TRUE(queue().converting().empty());
    EXPECT_TRUE(controller->ui()->_doConversions->isEnabled());
}

// A job whose clip is gone cannot start: the user is told which and why, and its row keeps why
// until Convert, clicked with the job selected, finds the clip back. Convert clicked for other
// clips leaves it alone, and so does looking at it.
TEST_F(ConversionQueue, OfflineJobsTryAgainOnlyWhenTheUserAsks) {
    auto job = addJob("missing", 16, 16, nullptr, /*sourceThere=*/false);
    addJob("there", 16, 16);
    queue().doConversionClick(true);
    EXPECT_EQ(statuses(), (std::vector<int>{3, 1}));
    EXPECT_EQ(cellStatus(0), "OFFLINE");
    ASSERT_EQ(alerts.size(), 1u);
    for (const char* said : {"1 conversion cannot start.", "missing.mov: its clip \u201cmissing.MP4\u201d is no longer there",
                             "select them in the list and click Convert to try again"})
        EXPECT_NE(alerts[0].find(said), std::string::npos) << said << " not in: " << alerts[0];
    const QLabel* reason = queue().conversionCell(0)->statusReasonLabel();
    EXPECT_FALSE(reason->isHidden());
    EXPECT_EQ(plain(reason), "Its clip \u201cmissing.MP4\u201d is no longer there");
    EXPECT_TRUE(queue().conversionCell(1)->statusReasonLabel()->isHidden());

    alerts.clear();
    std::ofstream(root.path().toStdString() + "/missing.MP4") << "clip";
    queue().doConversionClick(false);
    EXPECT_EQ(job->status(), qb::jobstatus::kMissingFiles);
    // Convert pressed for another clip, with the offline one not selected.
    addJob("another", 16, 16);
    queue().doConversionClick(true);
    EXPECT_EQ(statuses(), (std::vector<int>{3, 1, 1}));
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    EXPECT_NE(controller->ui()->_queueStatus->text().indexOf(
                  "1 clip is OFFLINE: select it in the list and click Convert to try again."),
              -1)
        << controller->ui()->_queueStatus->text().toStdString();
    // Looked at: still offline.
    select({0});
    EXPECT_EQ(job->status(), qb::jobstatus::kMissingFiles);
    EXPECT_EQ(cellStatus(0), "OFFLINE");
    // Selected, then Convert: asked for.
    queue().setConversionLimits(3, 5'000'000);
    queue().doConversionClick(true);
    EXPECT_EQ(job->status(), qb::jobstatus::kConverting);
    EXPECT_TRUE(reason->isHidden());
    EXPECT_TRUE(alerts.empty()) << alerts.front();
}

TEST_F(ConversionQueue, RemovingRowsKeepsRunningJobsOnTheirRows) {
    // Shown, so that the table lays out its row widgets while rows go and at teardown.
    controller->window()->show();
    queue().setConversionLimits(2, 5'000'000);
    addJob("a", 16, 16);
    auto running = addJob("b", 16, 16);
    addJob("c", 16, 16);
    auto alsoRunning = addJob("d", 16, 16);
    addJob("e", 16, 16);
    select({1});
    queue().startConversion();
    select({3});
    queue().startConversion();
    ASSERT_EQ(statuses(), (std::vector<int>{0, 1, 0, 1, 0}));

    select({0, 1, 2, 3, 4});
    queue().deleteConversion();
    ASSERT_EQ(queue().conversionList().size(), 2u);
    EXPECT_EQ(queue().conversionList()[0], running);
    EXPECT_EQ(queue().conversionList()[1], alsoRunning);
    EXPECT_EQ(table()->rowCount(), 2);
    EXPECT_EQ(table()->cellWidget(1, 0), queue().conversionCell(1)->view()->parentWidget());
    ASSERT_EQ(queue().converting().size(), 2u);
    for (const auto& status : queue().converting()) {
        const auto& job = queue().conversionList()[status->tableIndex()];
        EXPECT_EQ(status->source(), job->sourceItem());
        EXPECT_TRUE(status->converter());
    }
    EXPECT_FALSE(queue().removeConversionRow(0));
    QCoreApplication::processEvents();

    // Stopping the second row stops its own pipe.
    select({1});
    queue().stopConversion();
    EXPECT_EQ(plugins.stops, 1);
    const auto& stopped = *std::find_if(queue().converting().begin(), queue().converting().end(),
                                        [](const auto& s) { return s->tableIndex() == 1; });
    EXPECT_TRUE(stopped->terminated());
    EXPECT_EQ(std::count_if(queue().converting().begin(), queue().converting().end(),
                            [](const auto& s) { return s->terminated(); }),
              1);
}

TEST_F(ConversionQueue, RenamingTheSelectedJobRenamesItsCellAndDetails) {
    addJob("first", 1920, 1080);
    auto job = addJob("second", 1920, 1080);
    job->setSkipFrames(1);
    EXPECT_EQ(plain(queue().conversionCell(1)->fileNameLabel()), "second");
    select({1});
    ASSERT_EQ(controller->projectWindow().importPanel().currentSourceItem(), job);
    queue().clipInfoClick();
    ASSERT_TRUE(queue().hudDisplay());
    EXPECT_TRUE(queue().hudDisplay()->isPanelVisible());
    EXPECT_TRUE(queue().hudDisplay()->destinationFile->text().endsWith("second.mov"));
    QLineEdit* field = controller->ui()->_fileName;
    field->setText("renamed");
    emit field->textEdited(field->text());
    EXPECT_EQ(job->destinationPath(), destination + "/renamed.mov");
    EXPECT_EQ(plain(queue().conversionCell(1)->fileNameLabel()), "renamed");
    EXPECT_TRUE(queue().hudDisplay()->destinationFile->text().endsWith("renamed.mov"));
    // The renaming cell shows the whole span, not the skipped output frames.
    EXPECT_EQ(plain(queue().conversionCell(1)->timeLabel()).trimmed(),
              QString::fromStdString(job->frameToTC(300).value()));
    EXPECT_EQ(plain(queue().conversionCell(0)->fileNameLabel()), "first");
    // The program's own setting of the field renames nothing.
    field->setText("other");
    EXPECT_EQ(job->destinationPath(), destination + "/renamed.mov");
}

TEST_F(ConversionQueue, AddingTheSettingsPanelJobKeepsNamesApart) {
    controller->windowControllerDidLoadNib();
    auto& ui = *controller->ui();
    controller->bins().addSourceClip(makeClip("GOPR0001", 1920, 1080));
    select({0}, ui._sourceClipTable);
    const auto first = controller->projectWindow().importPanel().currentSourceItem();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status(), qb::jobstatus::kNew);
    ui._timeline->setMaximum(300);
    ui._timeline->setOutValue(200.7);
    ui._timeline->setInValue(20.9);

    queue().addToConvertClick();
    ASSERT_EQ(queue().conversionList().size(), 1u);
    EXPECT_EQ(queue().conversionList()[0], first);
    EXPECT_EQ(first->status(), qb::jobstatus::kWaiting);
    EXPECT_EQ(cellStatus(0), "WAITING");
    EXPECT_TRUE(ui._doConversions->isEnabled());
    EXPECT_FALSE(ui._doStep2->isEnabled());
    EXPECT_TRUE(ui._clearWorkList->isEnabled());
    // The panel goes on with a new job for the clip, over the marks, under a free name.
    const auto next = controller->projectWindow().importPanel().currentSourceItem();
    ASSERT_TRUE(next);
    EXPECT_NE(next, first);
    EXPECT_EQ(next->status(), qb::jobstatus::kNew);
    EXPECT_EQ(next->inPoint(), 20);
    EXPECT_EQ(next->outPoint(), 200);
    // A movie an earlier conversion left is skipped as a queued name is.
    const auto folder = std::filesystem::path(first->destinationPath()).parent_path();
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "GOPR0001_2.mov") << "converted before";
    queue().addToConvertClick();
    EXPECT_EQ(destinations(), (std::vector<std::string>{"GOPR0001.mov", "GOPR0001_1.mov"}));
    EXPECT_EQ(std::filesystem::path(controller->projectWindow().importPanel().currentSourceItem()->destinationPath()).filename(),
              "GOPR0001_3.mov");

    // A movie larger than the volume takes stays the panel's job, with an alert.
    volumes->volume->maximumFileSize = 1000;
    const auto tooBig = controller->projectWindow().importPanel().currentSourceItem();
    queue().addToConvertClick();
    EXPECT_EQ(queue().conversionList().size(), 2u);
    EXPECT_EQ(controller->projectWindow().importPanel().currentSourceItem(), tooBig);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("File too large for destination volume."), std::string::npos);

    // With conversions starting on their own, a queued job starts at once.
    volumes->volume->maximumFileSize.reset();
    QSettings().setValue("com.zorvi.autoStartConversions", true);
    queue().addToConvertClick();
    EXPECT_EQ(statuses(), (std::vector<int>{1, 1, 0}));
}

TEST_F(ConversionQueue, AddingSelectedImportRowsAlertsPerClipThatDoesNotFit) {
    controller->windowControllerDidLoadNib();
    auto& ui = *controller->ui();
    controller->bins().addSourceClip(makeClip("A", 640, 480));
    controller->bins().addSourceClip(makeClip("B", 3840, 2160));
    controller->bins().addSourceClip(makeClip("C", 640, 480));
    controller->bins().addSourceClip(makeClip("D", 3840, 2160));
    const auto small = qb::ZQSConvertItem(*makeClip("probe", 640, 480)).estimatedConvertedSize();
    volumes->volume->maximumFileSize = std::uint64_t(small);
    select({0, 1, 2, 3}, ui._sourceClipTable);
    EXPECT_FALSE(controller->projectWindow().importPanel().currentSourceItem());
    queue().addToConvertClick();
    EXPECT_EQ(destinations(), (std::vector<std::string>{"A.mov", "C.mov"}));
    EXPECT_EQ(alerts.size(), 2u);
    EXPECT_TRUE(ui._sourceClipTable->selectionModel()->selectedIndexes().isEmpty());
    EXPECT_EQ(std::filesystem::path(queue().conversionList()[0]->destinationPath()).parent_path(),
              controller->projectWindow().importPanel().convertDestinationFolder().toStdString());
}

// A job's name is the name its movie will have: free of the other jobs' names and of the movies
// already in its folder when it is queued, however it is queued.
TEST_F(ConversionQueue, AQueuedJobIsNamedAsItsMovieWillBe) {
    struct Case {
        const char* what;
        std::vector<std::string> clips;     // under the root, without ".MP4"
        std::vector<std::string> inFolder;  // movies the destination folder holds already
        bool throughPanel;  // one clip, its job shown in the panel before the movie came, else all selected
        std::vector<std::string> queued;
    };
    const Case cases[] = {
        {"a movie of an earlier session, several clips queued at once",
         {"card/ZORV0001", "card/ZORV0002"}, {"ZORV0001.mov", "ZORV0001_1.mov"}, false,
         {"ZORV0001_2.mov", "ZORV0002.mov"}},
        {"two cards of the same clip names", {"a/ZORV0001", "b/ZORV0001"}, {}, false,
         {"ZORV0001.mov", "ZORV0001_1.mov"}},
        {"the movie came after the panel named the job", {"card/ZORV0003"}, {"ZORV0003.mov"}, true,
         {"ZORV0003_1.mov"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        controller->windowControllerDidLoadNib();
        auto& ui = *controller->ui();
        for (const auto& clip : c.clips) controller->bins().addSourceClip(makeClip(clip, 640, 480));
        const std::filesystem::path folder = controller->projectWindow().importPanel().convertDestinationFolder().toStdString();
        std::filesystem::create_directories(folder);
        if (c.throughPanel) {
            select({0}, ui._sourceClipTable);
            ASSERT_TRUE(controller->projectWindow().importPanel().currentSourceItem());
        }
        for (const auto& movie : c.inFolder) std::ofstream(folder / movie) << "converted before";
        if (!c.throughPanel) ui._sourceClipTable->selectAll();
        queue().addToConvertClick();
        EXPECT_EQ(destinations(), c.queued);
        // The row shows the job's name.
        for (std::size_t row = 0; row < c.queued.size() && row < queue().conversionList().size(); ++row)
            EXPECT_EQ(plain(queue().conversionCell(row)->fileNameLabel()).toStdString() + ".mov", c.queued[row]);
        for (const auto& movie : c.inFolder) std::filesystem::remove(folder / movie);
        TearDown();
    }
    SetUp();
}

// Add to Convert may convert a clip again, and says so: what the list holds of the selected
// clip and the name the new movie gets, on the line under the list and on the button.
TEST_F(ConversionQueue, AddingAClipTheListHoldsSaysSo) {
    controller->windowControllerDidLoadNib();
    auto& ui = *controller->ui();
    controller->bins().addSourceClip(makeClip("ZORV0006", 640, 480));
    controller->bins().addSourceClip(makeClip("ZORV0007", 640, 480));
    const auto note = [&] { return ui._queueStatus->isHidden() ? QString() : ui._queueStatus->text(); };

    select({0}, ui._sourceClipTable);
    EXPECT_EQ(note(), "");
    queue().addToConvertClick();
    EXPECT_TRUE(note().startsWith("ZORV0006.MP4 is in the list already, as ZORV0006.mov. Add to Convert converts it "
                                  "again, as ZORV0006_1.mov."))
        << note().toStdString();

    queue().conversionList()[0]->setStatus(qb::jobstatus::kConverted);
    select({1}, ui._sourceClipTable);
    EXPECT_EQ(note(), "") << "a clip the list does not hold";
    select({0}, ui._sourceClipTable);
    EXPECT_TRUE(ui._addToConvert->isEnabled());
    const QString again = "ZORV0006.MP4 is converted already, as ZORV0006.mov. Add to Convert converts it again, as "
                          "ZORV0006_1.mov.";
    EXPECT_TRUE(note().startsWith(again)) << note().toStdString();
    EXPECT_EQ(ui._addToConvert->toolTip(), again);
    select({0, 1}, ui._sourceClipTable);
    EXPECT_TRUE(note().startsWith("1 of the 2 selected clips is in the list already: Add to Convert converts it again, "
                                  "under new names."))
        << note().toStdString();
}

// The line names the movie Add to Convert will write, also after the clip's folder was changed
// to one that holds a movie of that name already.
TEST_F(ConversionQueue, TheLineNamesTheMovieAddToConvertWrites) {
    controller->windowControllerDidLoadNib();
    auto& ui = *controller->ui();
    controller->bins().addSourceClip(makeClip("ZORV0002", 640, 480));
    const auto note = [&] { return ui._queueStatus->isHidden() ? QString() : ui._queueStatus->text(); };
    select({0}, ui._sourceClipTable);
    queue().addToConvertClick();
    queue().conversionList()[0]->setStatus(qb::jobstatus::kConverted);
    select({0}, ui._sourceClipTable);
    ASSERT_TRUE(note().contains("converts it again, as ZORV0002_1.mov.")) << note().toStdString();

    // Another folder, where an earlier session left a movie of the name the line gave.
    const std::filesystem::path chosen = std::filesystem::path(destination) / "chosen";
    std::filesystem::create_directories(chosen);
    std::ofstream(chosen / "ZORV0002_1.mov") << "converted before";
    qb::document::ImportPanel::setFolderPanelHook([&](QWidget*, QUrl*) -> std::optional<QUrl> {
        return QUrl::fromLocalFile(QString::fromStdString(chosen.string()));
    });
    controller->projectWindow().importPanel().browseDestinationClick();
    qb::document::ImportPanel::setFolderPanelHook({});
    const QString said = note();
    queue().addToConvertClick();
    ASSERT_EQ(queue().conversionList().size(), 2u);
    const std::string queued = queue().conversionList()[1]->destinationPath();
    EXPECT_EQ(std::filesystem::path(queued).parent_path(), chosen);
    EXPECT_TRUE(said.contains(QStringLiteral("converts it again, as %1.")
                                  .arg(QString::fromStdString(std::filesystem::path(queued).filename().string()))))
        << "the line said \"" << said.toStdString() << "\"; Add to Convert queued " << queued;
}

TEST_F(ConversionQueue, RevealShowsOnlyConvertingOrCompletedJobs) {
    // No session bus: the test must never reach a real file manager.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    FolderOpener opener;
    addJob("waiting", 16, 16);
    auto done = addJob("done", 16, 16);
    done->setStatus(qb::jobstatus::kConverted);
    std::filesystem::create_directories(destination + "/elsewhere");
    done->setActualPath(destination + "/elsewhere/done_1.mov");
    select({0, 1});
    queue().revealInFinder();
    // Without a file-manager service the movie's folder is opened.
    EXPECT_EQ(opener.opened, QList<QUrl>({QUrl::fromLocalFile(QString::fromStdString(destination + "/elsewhere"))}));
}

// The import page's Delete and Clear commands on the queue: running jobs stay and are stopped.
TEST_F(ConversionQueue, DeleteStopsRunningJobsAndClearKeepsThem) {
    controller->window()->show();
    addJob("a", 16, 16);
    auto b = addJob("b", 16, 16);
    addJob("c", 16, 16);
    auto d = addJob("d", 16, 16);
    auto e = addJob("e", 16, 16);
    select({1});
    queue().startConversion();
    select({3});
    queue().startConversion();
    ASSERT_EQ(statuses(), (std::vector<int>{0, 1, 0, 1, 0}));

    select({0, 1, 2});
    controller->delete_(nullptr);
    EXPECT_EQ(queue().conversionList(), (std::vector<std::shared_ptr<qb::ZQSConvertItem>>{b, d, e}));
    EXPECT_EQ(plugins.stops, 1);
    for (const auto& status : queue().converting()) {
        EXPECT_EQ(status->terminated(), queue().conversionList()[status->tableIndex()] == b);
        EXPECT_EQ(queue().conversionList()[status->tableIndex()]->status(), qb::jobstatus::kConverting);
    }
    EXPECT_TRUE(controller->isDocumentEdited());
    EXPECT_TRUE(table()->selectionModel()->selectedRows().isEmpty());

    // Clear asks before the waiting job goes; kept, the list stays as it is.
    clearAnswer = false;
    controller->projectWindow().conversion().clearJobs();
    ASSERT_EQ(clearQuestions.size(), 1u);
    EXPECT_EQ(clearQuestions[0], "Remove the clip that waits to be converted?");
    EXPECT_EQ(queue().conversionList(), (std::vector<std::shared_ptr<qb::ZQSConvertItem>>{b, d, e}));
    clearAnswer = true;
    controller->projectWindow().conversion().clearJobs();
    EXPECT_EQ(queue().conversionList(), (std::vector<std::shared_ptr<qb::ZQSConvertItem>>{b, d}));
    EXPECT_FALSE(controller->ui()->_clearWorkList->isEnabled()) << "only running jobs are left";
    EXPECT_EQ(plugins.stops, 1);
    // Nothing waits: nothing to ask.
    controller->projectWindow().conversion().clearJobs();
    EXPECT_EQ(clearQuestions.size(), 2u);
}

// Convert pressed by keys greys itself while the list runs: the keys wait on the list, not on
// Clear, and go back to Convert when it can be pressed again.
TEST_F(ConversionQueue, KeysStayWithConvertNotClear) {
    auto& ui = *controller->ui();
    controller->window()->show();
    controller->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window()));
    controller->projectWindow().openPage(Page::ImportAndConversion);
    addJob("a", 16, 16);
    addJob("b", 16, 16);
    ui._clearWorkList->setEnabled(true);
    ui._doConversions->setEnabled(true);
    ui._doConversions->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(ui._doConversions->hasFocus());
    QTest::keyClick(ui._doConversions, Qt::Key_Space);
    QCoreApplication::processEvents();
    ASSERT_EQ(statuses(), (std::vector<int>{1, 1}));
    EXPECT_FALSE(ui._doConversions->isEnabled());
    EXPECT_NE(QApplication::focusWidget(), ui._clearWorkList);
    EXPECT_EQ(QApplication::focusWidget(), table());
    // A Return now reaches the list, which does nothing with it; Clear is not pressed.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(queue().conversionList().size(), 2u);
    EXPECT_TRUE(clearQuestions.empty());

    queue().stopEveryConversion();
    ui._doConversions->setEnabled(true);  // as the ended pipes leave it
    EXPECT_TRUE(ui._doConversions->hasFocus());
}

}  // namespace
