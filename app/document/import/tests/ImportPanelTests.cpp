// The import panel: its sizes, rates and texts without a window; then, in the window offscreen,
// the conversion destination it falls back to, a job filled into the panel and written back, a
// moved source relinked while its preview opens, destination names that skip the movies already
// on disk, and the preview's flip, play button and time display.
#include "app/document/tests/support/DocumentFixture.h"
#include "app/document/tests/support/GreyMovie.h"

#include "app/document/ImportSettings.h"
#include "app/document/Volumes.h"
#include "app/document/ZQSController.h"
#include "app/import/ImportChooser.h"
#include "app/import/ZQSConvertItem.h"
#include "app/import/ZQSImportItem.h"
#include "app/uikit/QBMovieView.h"
#include "app/uikit/ReelTimelineSlider.h"
#include "app/uikit/ZQSWorkQueueThumbnail.h"
#include "libs/common/testing/TempDir.h"
#include "libs/sources/testing/CameraFixtures.h"
#include "libs/common/ConversionParameterKeys.h"

#include "ui_ZQSProjectDocument.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTextDocumentFragment>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

using qb::ImportSettings;
using qb::OutputSize;

namespace {

// --- without a window

TEST(ImportSettings, OutputSizesByTagAndSourceShape)
{
    // The four inputs of outputSize and the size it should give. `force` is the 16:9 choice, as
    // the failure text below shows.
    struct Row {
        int tag, width, height;
        bool force;
        OutputSize expected;
    };
    // Tags 1 to 4 take their width from the source's shape: 1920x1080 at 1440 high gives 1920 *
    // 1440 / 1080 = 2560. Not every width is a plain rounding, though: tag 2 works out at 1706.67
    // and expects 1696, and tag 5 with 16:9 expects 1018 where 576 * 16 / 9 is 1024. Tag 6 needs
    // no source shape, so 0x0 still gives 848x480. The unknown tags 7 and -1, and a zero or
    // negative side under tags 1, 3 and 4, give 0x0.
    const Row rows[] = {
        {0, 1920, 1080, false, {1920, 1080}},
        {1, 1920, 1080, false, {2560, 1440}},
        {1, 4096, 2160, false, {2704, 1440}},  // 2730 wide is written 2704
        {1, 1440, 1080, false, {1920, 1440}},
        {1, 1280, 960, true, {1920, 1440}},    // a 4:3 source stays 4:3 at 1440
        {1, 2704, 2028, false, {1920, 1440}},
        {1, 1000, 800, true, {2560, 1440}},
        {1, 1000, 800, false, {1808, 1440}},   // 1800 rounded up to a multiple of 16
        {2, 1920, 1080, false, {1696, 960}},
        {3, 1920, 1080, false, {1920, 1080}},
        {3, 1440, 1080, false, {1440, 1080}},
        {3, 1440, 1080, true, {1920, 1080}},
        {4, 1920, 1080, false, {1280, 720}},
        {4, 1440, 1080, false, {960, 720}},
        {4, 1440, 1080, true, {1280, 720}},
        {5, 1920, 1080, false, {768, 576}},
        {5, 1920, 1080, true, {1018, 576}},
        {6, 0, 0, true, {848, 480}},
        {6, 1920, 1080, false, {640, 480}},
        {7, 1920, 1080, false, {0, 0}},
        {-1, 1920, 1080, false, {0, 0}},
        // A source without a shape cannot be divided by.
        {1, 0, 1080, false, {0, 0}},
        {3, 1920, 0, false, {0, 0}},
        {4, -4, 720, false, {0, 0}},
    };
    // The expectation does not stop the loop, so a change to the size rules shows every row it
    // breaks, and the message names the tag, the source and the 16:9 choice.
    for (const Row& r : rows)
        EXPECT_EQ(ImportSettings::outputSize(r.tag, r.width, r.height, r.force), r.expected)
            << "tag " << r.tag << " " << r.width << "x" << r.height << (r.force ? " 16:9" : "");
}

TEST(ImportSettings, RatesByTagAndTheirText)
{
    // Tag 0 stands for the source's own rate, here the 59.94 passed in below. Tags 4, 5 and 18
    // share the rate 30000/1001. The NTSC rates are exact fractions, so tag 7 is 59.94006 and not
    // the same double as 59.94.
    const std::pair<int, double> rates[] = {
        {0, 59.94},      {1, 24000.0 / 1001}, {2, 24},  {3, 25},   {4, 30000.0 / 1001}, {5, 30000.0 / 1001},
        {6, 50},         {7, 60000.0 / 1001}, {8, 15},  {9, 12},   {10, 10},            {11, 1},
        {12, 0.5},       {13, 0.2},           {14, 48}, {15, 120}, {16, 5},             {17, 2},
        {18, 30000.0 / 1001}};
    for (const auto& [tag, rate] : rates) {
        EXPECT_DOUBLE_EQ(ImportSettings::outputFrameRate(tag, 59.94), rate) << tag;
        // The job names every rate but the source's by the same tag, so a job's rate reads back.
        if (tag != 0 && tag != 5 && tag != 18) {
            // The way back from a rate to its tag. It can work only where one tag owns the rate:
            // 30000/1001 reads back as 4, so 5 and 18 are left out above, and tag 0 has no fixed
            // rate at all.
            EXPECT_EQ(qb::ZQSConvertItem::frameRateTagFor(rate), tag) << tag;
        }
    }

    // The text is not simply the number: 30 is shown as 29.97p and 60 as 59.94p, while 24 and
    // 23.976 stay apart. Of the whole rates here, 15, 24, 25, 48 and 50 lose their decimals, but
    // 12 and 120 keep two. Zero, negative, infinite and NaN rates give an empty text.
    const std::pair<double, const char*> texts[] = {
        {12, "12.00p"},        {14.99, "14.99p"},   {15, "15p"},    {23.976, "23.98p"}, {24, "24p"},
        {25, "25p"},           {29.97, "29.97p"},   {30, "29.97p"}, {47.95, "47.95p"},  {48, "48p"},
        {50, "50p"},           {59.94, "59.94p"},   {60, "59.94p"}, {120, "120.00p"},   {0.5, "0.50p"},
        {0, ""},               {-24, ""},           {std::numeric_limits<double>::infinity(), ""},
        {std::nan(""), ""}};
    for (const auto& [rate, text] : texts) EXPECT_EQ(ImportSettings::stringRate(rate), text) << rate;
}

TEST(ImportSettings, FrameTimeRefusesAClipWithoutFrames)
{
    // The arguments are a duration, its time scale and the number of frames, and the result is the
    // length of one frame in that scale: 24024 / 24 = 1001.
    EXPECT_EQ(ImportSettings::frameTime(24024, 30000, 24), 1001u);
    EXPECT_EQ(ImportSettings::frameTime(6300, 600, 300), 20u) << "21 in a 600 scale is 29.97's 20.02";
    // The same division, 6300 / 300 = 21, is kept in a scale of 2997. The correction in the line
    // above depends on the scale of 600, where a 29.97 frame lasts 600 * 1001 / 30000 = 20.02
    // units.
    EXPECT_EQ(ImportSettings::frameTime(6300, 2997, 300), 21u);
    // A count of zero or less gives no value instead of a division.
    EXPECT_EQ(ImportSettings::frameTime(6006, 600, 0), std::nullopt);
    EXPECT_EQ(ImportSettings::frameTime(6006, 600, -5), std::nullopt);
    // One frame of 2^40 units does not fit in 32 bits, and that too gives no value rather than a
    // cut-off number.
    EXPECT_EQ(ImportSettings::frameTime(std::int64_t(1) << 40, 600, 1), std::nullopt);
}

TEST(ImportSettings, TimeCodeTextDropsFramesOnlyAtTheNtscRatesOfThirty)
{
    struct Row {
        std::int64_t frame;
        double rate;
        const char* text;
    };
    // A semicolon before the frames marks drop-frame counting. At 29.97 each minute except every
    // tenth skips two numbers, so ten minutes hold 10 * 1800 - 9 * 2 = 17982 frames and that frame
    // reads 00:10:00;00. At 59.94 four numbers are skipped, so frame 3600 reads ;04. A rate of
    // exactly 30 skips none and keeps the colon. A rate of zero or NaN, or a negative frame, gives
    // an empty text.
    const Row rows[] = {
        {0, 24000.0 / 1001, "00:00:00:00"},
        {24 * 60, 24000.0 / 1001, "00:01:00:00"},     // no drop-frame at 23.976
        {1799, 30000.0 / 1001, "00:00:59;29"},
        {1800, 30000.0 / 1001, "00:01:00;02"},        // two numbers skipped at the minute
        {17982, 30000.0 / 1001, "00:10:00;00"},       // but not at the tenth
        {1800, 30, "00:01:00:00"},
        {3600, 60000.0 / 1001, "00:01:00;04"},
        {3599, 60000.0 / 1001, "00:00:59;59"},
        {2 * 48 + 3, 48, "00:00:02:03"},
        {25 * 3600 * 24, 25, "00:00:00:00"},          // a day wraps
        {10, 0, ""},
        {10, std::numeric_limits<double>::quiet_NaN(), ""},
        {-1, 25, ""},
    };
    for (const Row& r : rows) EXPECT_EQ(ImportSettings::timeCodeText(r.frame, r.rate), r.text) << r.frame << " @ " << r.rate;
}

TEST(ImportSettings, UniqueDestinationSkipsQueuedNamesAndFilesOnDisk)
{
    const qb::test::TempDir dir("import_unique");
    const std::string folder = dir.path.string();
    // The disk check is handed in as a function, so the naming rule can be asked about any set of
    // existing files. Here it looks at the real temporary folder, which must stay empty until the
    // movies are written further down.
    const auto onDisk = [](const std::string& p) { return fs::exists(p); };
    const std::string first = folder + "/ZORV0001.mov";

    EXPECT_EQ(ImportSettings::uniqueDestination(first, "ZORV0001", {}, onDisk), first);
    EXPECT_EQ(ImportSettings::uniqueDestination(first, "ZORV0001", {folder + "/zorv0001.MOV"}, onDisk),
              folder + "/ZORV0001_1.mov") << "names compare without case";
    // The number goes on rising until a name is free: the plain name and _1 are both queued, so
    // the result is _2.
    EXPECT_EQ(ImportSettings::uniqueDestination(first, "ZORV0001", {first, folder + "/ZORV0001_1.mov"}, onDisk),
              folder + "/ZORV0001_2.mov");

    // A movie converted before is never the new one's name.
    std::ofstream(first) << "converted";
    std::ofstream(folder + "/ZORV0001_1.mov") << "converted";
    // Queue and disk are checked together for each candidate: the plain name and _1 exist as
    // files, _2 is queued, and _3 is the first that is free in both.
    EXPECT_EQ(ImportSettings::uniqueDestination(first, "ZORV0001", {folder + "/ZORV0001_2.mov"}, onDisk),
              folder + "/ZORV0001_3.mov");
}

TEST(ImportSettings, RelinkPathShowsStoredWindowsPathsWithSlashes)
{
    // The drive's colon and the backslash after it each become a slash, which is why two slashes
    // follow the C.
    EXPECT_EQ(ImportSettings::relinkPath("C:\\Users\\me\\ZORV0001.MP4"), "C//Users/me/ZORV0001.MP4");
    EXPECT_EQ(ImportSettings::relinkPath("\\\\server\\clips\\a.mov"), "//server/clips/a.mov");
    // Without a backslash the path is left alone, so a colon in an ordinary file name survives,
    // and so does a bare "C:".
    EXPECT_EQ(ImportSettings::relinkPath("/media/card/a:b.mov"), "/media/card/a:b.mov");
    EXPECT_EQ(ImportSettings::relinkPath("C:"), "C:");
}

// --- in the window

// A mono camera clip of `frames` frames; its file need not exist.
std::shared_ptr<qb::ZQSImportItem> clip(const std::string& path, int width, int height, double rate, int frames = 300)
{
    auto c = std::make_shared<qb::ZQSImportItem>();
    c->setGroup(qb::group::kMono, qb::kSourceMovieFile, {path});
    // The frame count, shape and rate are given directly instead of being read from the file, so a
    // clip can describe a movie that does not exist.
    c->setMovies({}, {}, std::nullopt, {qb::Value(qb::Dictionary{})}, frames, width, height, rate, false, 1001, 2);
    // Marks the clip as the camera's own. The fisheye choices below are kept only for such a clip;
    // a test for another maker sets this to false.
    c->setIsZorvi(true, false);
    // The trim is fixed at 10..250 whatever `frames` is. A test with a shorter clip must set its
    // own out point if it needs one inside the movie.
    c->setInPoint(10);
    c->setOutPoint(250);
    return c;
}

// Gives each test a fresh controller with its window, and a file chooser that finds nothing unless
// the test installs another. The camera movie is costly to make, so the tests of the suite share
// one and copy it or read it in place.
class ImportPanelTest : public DocumentFixture {
protected:
    // One small camera movie for the tests that need a real preview.
    static void SetUpTestSuite()
    {
        model = new qb::test::TempDir("import_panel_model");
        // The outcome is kept rather than asserted here, so that the tests that need no real movie
        // still run where it cannot be made. The others begin by asserting `made`.
        made = cameratest::makeCameraMovie((model->path / "ZORV0001.MP4").string(), movie);
    }
    static void TearDownTestSuite()
    {
        // The folder is held by pointer so that it ends here, with the suite, and not at program
        // exit. Clearing the pointer lets a repeated run of the suite set it up again.
        delete model;
        model = nullptr;
    }
    static inline qb::test::TempDir* model = nullptr;
    static inline bool made = false;
    static inline cameratest::CameraMovie movie;
    // Valid only between the suite's set-up and tear-down, because it reads through `model`.
    static fs::path modelMovie() { return model->path / "ZORV0001.MP4"; }

    void SetUp() override
    {
        // The base fixture comes first so that the controller is built in the surroundings it
        // prepares; TearDown undoes the two in the opposite order.
        DocumentFixture::SetUp();
        document = std::make_unique<ZQSController>();
        ui = document->ui();
        ui->_step1->setChecked(true);
        sheet = document->projectWindow().importPanel().advancedSettingsPanel();
        // Clips of made-up files ask where their file went: nobody knows.
        qb::setFileChooser([](const qb::FileChoice&) { return std::optional<std::string>(); });
    }
    void TearDown() override
    {
        // The chooser is global, and a test may have installed one that captures its own locals,
        // which are gone by now. It is cleared before the document is destroyed so that nothing
        // can call it on the way down.
        qb::setFileChooser({});
        // `ui` and `sheet` are plain pointers obtained from the document and must not be used
        // after this.
        document.reset();
        DocumentFixture::TearDown();
    }
    template <class T>
    T* control(const char* name)
    {
        // Searches the sheet's children at any depth. Both the object name and the type T must
        // match, otherwise the result is null, and the tests use it unchecked.
        return sheet->findChild<T*>(name);
    }
    std::shared_ptr<qb::ZQSConvertItem> jobFor(const std::shared_ptr<qb::ZQSImportItem>& c)
    {
        // Each call builds a new job from the clip, so two jobs of one clip can be compared
        // without sharing what was set on the first. The output goes to this test's own folder;
        // the file name comes from the clip, ZORV0001.mov for ZORV0001.MP4.
        auto job = std::make_shared<qb::ZQSConvertItem>(*c);
        job->setDestinationFolder(dir.path.string());
        return job;
    }

    qb::test::TempDir dir{"import_panel"};
    std::unique_ptr<ZQSController> document;
    Ui::ZQSProjectDocument* ui = nullptr;
    QDialog* sheet = nullptr;
};

TEST_F(ImportPanelTest, ConversionDestinationFallsBackToTheMoviesFolder)
{
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // Several levels deep, so the panel has to create the parents as well as the last folder.
    const QString missing = root.path() + "/made/on/open";
    const QString file = root.path() + "/a file";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const struct {
        const char* name;
        QVariant stored;
        QString used;
    } cases[] = {{"nothing stored", QVariant(), movies},
                 {"missing folder is made", missing, missing},
                 {"a file is no folder", file, movies}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored before the controller is built, because the panel takes its folder while the
        // window loads. The controller in this loop is a new one that hides the fixture's.
        QSettings().setValue(qb::document::ImportPanel::kLastConvertDestinationKey, c.stored);
        ZQSController document;
        document.windowControllerDidLoadNib();
        EXPECT_EQ(document.projectWindow().importPanel().convertDestinationFolder(), c.used);
        EXPECT_TRUE(QFileInfo(c.used).isDir());
        // The setting is rewritten too: after a fallback it holds the folder really in use, not
        // the unusable one that was stored.
        EXPECT_EQ(QSettings().value(qb::document::ImportPanel::kLastConvertDestinationKey).toString(), c.used);
    }
    // Falling back must leave the file that stood at the stored path as it was.
    EXPECT_TRUE(QFileInfo(file).isFile());

    // A folder chosen on a card that is out now: a new window neither makes it again on the
    // volume under it nor keeps it, and the next choice remembers its own volume.
    const QString onCard = root.path() + "/CARD/Movies";
    QSettings().setValue(qb::document::ImportPanel::kLastConvertDestinationKey, onCard);
    // The volume remembered with the folder differs from the one that now holds the path. That
    // mismatch is what tells a card taken out from a folder that was simply deleted.
    QSettings().setValue(qb::document::ImportPanel::kLastConvertDestinationVolumeKey, "/media/user/CARD");
    {
        ZQSController document;
        document.windowControllerDidLoadNib();
        EXPECT_EQ(document.projectWindow().importPanel().convertDestinationFolder(), movies);
        EXPECT_FALSE(QFileInfo::exists(onCard)) << "made on the volume the card was mounted over";
        EXPECT_EQ(QSettings().value(qb::document::ImportPanel::kLastConvertDestinationKey).toString(), movies);
    }
    // Missing on the volume it was chosen on (a folder removed): made again, as before.
    std::string error;
    // Asks which volume really holds the test's root, so that the stored volume can match this
    // time. It is asserted because the mount point is read from it next.
    const auto here = qb::SystemVolumeProvider().volumeForFolder(root.path().toStdString(), &error);
    ASSERT_TRUE(here) << error;
    // The folder has to be stored again, since the window above replaced it with the movies
    // folder.
    QSettings().setValue(qb::document::ImportPanel::kLastConvertDestinationKey, onCard);
    QSettings().setValue(qb::document::ImportPanel::kLastConvertDestinationVolumeKey, QString::fromStdString(here->mountPoint));
    ZQSController document;
    document.windowControllerDidLoadNib();
    EXPECT_EQ(document.projectWindow().importPanel().convertDestinationFolder(), onCard);
    EXPECT_TRUE(QFileInfo(onCard).isDir());
}

TEST_F(ImportPanelTest, PanelRoundTripKeepsEveryChoiceOfTheJob)
{
    // One job's choices. `skip` counts the frames dropped after each one kept, so 4 means one
    // frame in five.
    struct Row {
        const char* what;
        int sourceWidth, sourceHeight;
        double sourceRate;
        int width, height;
        double rate;
        int quality, deinterlace, skip;
        bool blend;
    };
    // The 4:3 row depends on the 16:9 box: 1440x1080 at 720 high would be 960x720, so 1280x720
    // comes back only if filling the panel ticked the box as well as choosing the size.
    const Row rows[] = {
        {"the source as it is", 1920, 1080, 29.97, 1920, 1080, 29.97, 2, 0, 0, false},
        {"4K made 1080p at 23.976", 3840, 2160, 59.94, 1920, 1080, 24000.0 / 1001, 4, 0, 0, false},
        {"720p, deinterlaced, best quality", 1920, 1080, 25, 1280, 720, 25, 5, 1, 0, false},
        {"a 4:3 clip made 16:9 at 120", 1440, 1080, 120, 1280, 720, 120, 3, 0, 0, false},
        {"one frame in five, blended", 1920, 1080, 29.97, 1920, 1080, 29.97, 1, 0, 4, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const auto c = clip("/nowhere/ZORV0001.MP4", r.sourceWidth, r.sourceHeight, r.sourceRate);
        const auto job = jobFor(c);
        job->setWidth(r.width);
        job->setHeight(r.height);
        job->setFrameRate(r.rate);
        job->setEncodeQuality(r.quality);
        job->setDeInterlace(r.deinterlace);
        job->setSkipFrames(std::uint32_t(r.skip));
        job->setBlendFrames(r.blend);
        job->setRemoveFisheye(true);
        // The panel's controls are the only link between the two jobs: this fills them from `job`,
        // and setAdvancedSettingsFor then writes them into `back`, which starts out with the
        // clip's own values.
        document->projectWindow().importPanel().fillImportPanel(job);

        const auto back = jobFor(c);
        document->projectWindow().importPanel().setAdvancedSettingsFor(*back, nullptr);
        EXPECT_EQ(back->width(), job->width());
        EXPECT_EQ(back->height(), job->height());
        // A rate equal to the source's must come back through tag 0. Tag 4 would give 30000/1001 =
        // 29.97003, which is not the 29.97 of the job and would fail this comparison.
        EXPECT_DOUBLE_EQ(back->frameRate(), job->frameRate());
        EXPECT_EQ(back->encodeQuality(), r.quality);
        EXPECT_EQ(back->deInterlace(), r.deinterlace);
        EXPECT_EQ(back->skipFrames(), std::uint32_t(r.skip));
        EXPECT_EQ(back->blendFrames(), r.blend);
        EXPECT_TRUE(back->removeFisheye());
    }
}

TEST_F(ImportPanelTest, SavedClipChoicesFillThePanelAndOnlyCameraClipsLoseFisheye)
{
    const auto c = clip("/nowhere/ZORV0001.MP4", 1920, 1080, 29.97);
    document->projectWindow().importPanel().fillImportPanel(jobFor(c));
    // The boxes are searched by the tag stored as item data, so the tests do not depend on the
    // order of the entries.
    auto* size = control<QComboBox>("_imageResize");
    auto* rate = control<QComboBox>("_frameRateChange");
    EXPECT_EQ(size->itemText(size->findData(0)), "Source (1920x1080)");
    EXPECT_EQ(rate->itemText(rate->findData(0)), "Source (29.97p)");

    // Written without a cell, the choices stay with the clip and come back with its next job.
    size->setCurrentIndex(size->findData(4));
    rate->setCurrentIndex(rate->findData(2));
    control<QSlider>("_encodeQuality")->setValue(5);
    control<QCheckBox>("_removeFisheye")->setChecked(true);
    control<QCheckBox>("_preserveHorizontalFov")->setChecked(true);
    const auto job = jobFor(c);
    document->projectWindow().importPanel().setAdvancedSettingsFor(*job, nullptr);
    // A reference into the job's source item, so `job` must stay alive while it is read.
    const qb::Value& saved = job->sourceItem()->advancedSettings();
    ASSERT_TRUE(saved.isDictionary());
    // The stored number is the tag of the menu entry, not a height in pixels: 4 is the 720 size,
    // and the rate's 2 is 24 frames a second.
    EXPECT_EQ(saved.find(qb::transcode::kRDCResizedHeight)->toInt64(), 4);
    EXPECT_EQ(saved.find(qb::transcode::kRDCSpeedChangeRate)->toInt64(), 2);
    EXPECT_EQ(saved.find(qb::transcode::kEncodeQuality)->toInt64(), 5);
    EXPECT_TRUE(job->removeFisheye() && job->preserveHorizontalFov());

    // Moves the size away first, so the 4 read below must have been put back by the fill and is
    // not just left over.
    size->setCurrentIndex(size->findData(0));
    document->projectWindow().importPanel().fillImportPanel(job);
    EXPECT_EQ(size->currentData().toInt(), 4);
    EXPECT_EQ(rate->currentData().toInt(), 2);
    EXPECT_EQ(control<QSlider>("_encodeQuality")->value(), 5);

    // Another maker's clip has no fisheye to remove; keeping one frame in one keeps them all.
    const auto other = clip("/nowhere/OTHER.MP4", 1920, 1080, 29.97);
    // Both fisheye boxes are still ticked from the first clip, so it is the kind of clip that
    // keeps the choices out of this job.
    other->setIsZorvi(false, false);
    control<QCheckBox>("skipFramesOnConversion")->setChecked(true);
    // The text says one frame in how many is kept, and the job holds one less: 5 is stored as 4,
    // and 1 as 0.
    control<QLineEdit>("_frameSkipText")->setText("1");
    const auto otherJob = jobFor(other);
    document->projectWindow().importPanel().setAdvancedSettingsFor(*otherJob, nullptr);
    EXPECT_FALSE(otherJob->removeFisheye() || otherJob->preserveHorizontalFov());
    EXPECT_EQ(otherJob->skipFrames(), 0u);
}

TEST_F(ImportPanelTest, QueueCellDescribesTheJobItWasAppliedTo)
{
    const auto job = jobFor(clip("/nowhere/ZORV0001.MP4", 1920, 1080, 25));
    document->projectWindow().importPanel().fillImportPanel(job);
    control<QComboBox>("_imageResize")->setCurrentIndex(control<QComboBox>("_imageResize")->findData(4));
    auto cell = qb::ZQSWorkQueueThumbnail::controller();
    // Passing a cell is what makes this a queued job: the cell's labels are rewritten and nothing
    // is saved with the clip, unlike the calls with a null cell.
    document->projectWindow().importPanel().setAdvancedSettingsFor(*job, cell.get());
    EXPECT_EQ(job->width(), 1280);
    EXPECT_EQ(job->sourceItem()->advancedSettings(), qb::Value()) << "a queued job keeps its choices itself";
    // The cell's labels hold styled text.
    const auto plain = [](const QLabel* label) { return QTextDocumentFragment::fromHtml(label->text()).toPlainText(); };
    EXPECT_EQ(plain(cell->fileNameLabel()), "ZORV0001");
    // The time is the trimmed length: 250 - 10 = 240 frames at 25 a second are 9 seconds and 15
    // frames. The label's text ends in a space.
    EXPECT_EQ(plain(cell->timeLabel()), "00:00:09:15 ");
    EXPECT_EQ(plain(cell->descriptionLabel()), "1280 x 720\n25.00 fps");
}

TEST_F(ImportPanelTest, UniqueFileSkipsQueuedDestinationsAndMoviesOnDisk)
{
    const auto c = clip("/nowhere/ZORV0001.MP4", 1920, 1080, 29.97);
    auto queued = jobFor(c);
    // The queued job already claims ZORV0001.mov without any file on disk, and the file written
    // next claims _1, so the new job must pass over both.
    document->projectWindow().conversion().conversionList().push_back(queued);
    std::ofstream(dir.path / "ZORV0001_1.mov") << "an earlier conversion";

    const auto job = jobFor(c);
    // The second argument asks for a free name; the job's destination is changed as well as the
    // text in the panel.
    document->projectWindow().importPanel().fillImportPanel(job, true);
    EXPECT_EQ(job->destinationPath(), (dir.path / "ZORV0001_2.mov").string());
    EXPECT_EQ(ui->_fileName->text(), "ZORV0001_2");
    // The full path is taken from the tooltip when there is one, and from the label's text
    // otherwise.
    EXPECT_EQ(ui->_destinationPath->toolTip().isEmpty() ? ui->_destinationPath->text() : ui->_destinationPath->toolTip(),
              QString::fromStdString(dir.path.string()));

    // Without asking, the name stays.
    const auto same = jobFor(c);
    // By default the job keeps its destination even though the queued one has the same.
    document->projectWindow().importPanel().fillImportPanel(same);
    EXPECT_EQ(same->destinationPath(), (dir.path / "ZORV0001.mov").string());
}

TEST_F(ImportPanelTest, MovedSourceIsRelinkedWhileItsPreviewOpens)
{
    ASSERT_TRUE(made) << "ffmpeg could not make the movie";
    const cameratest::CameraMovie& m = movie;
    const fs::path moved = dir.path / "moved" / "ZORV0001.MP4";
    fs::create_directories(moved.parent_path());
    fs::copy_file(modelMovie(), moved);

    // The "card" folder is never created, so the clip's stored path leads nowhere and the panel
    // has to ask.
    const std::string stored = (dir.path / "card" / "ZORV0001.MP4").string();
    const auto c = clip(stored, m.width, m.height, 30000.0 / 1001.0, m.frames);
    // The movie is far shorter than the 250 frames of the clip's usual out point.
    c->setOutPoint(20);
    // Placed in the bin so that the relink can reach the import row as well as the job's own
    // source item.
    document->bins().sourceItems().push_back(c);
    std::vector<qb::FileChoice> asked;
    qb::setFileChooser([&](const qb::FileChoice& choice) {
        asked.push_back(choice);
        return std::optional<std::string>(moved.string());
    });

    const auto job = jobFor(c);
    document->projectWindow().importPanel().fillImportPanel(job);
    // One question must be enough for both. It is asserted because the next lines read the first
    // entry.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message, "Find " + stored);
    EXPECT_EQ(asked[0].prompt, "Relink");
    EXPECT_EQ(asked[0].extensions, std::vector<std::string>{"MP4"});
    ASSERT_TRUE(document->projectWindow().importPanel().currentMovie());
    EXPECT_EQ(document->projectWindow().importPanel().currentMovie()->frameCount(), m.frames);
    EXPECT_EQ(document->projectWindow().importPanel().movieFrameTime(), 1001u) << "30000 units a second, 1001 a frame";
    EXPECT_EQ(ui->_movieView->currentFrame(), 10) << "the preview starts at the in point";
    EXPECT_EQ(job->sourceItem()->rightPathAtIndex(0), moved.string());
    EXPECT_EQ(c->rightPathAtIndex(0), moved.string()) << "the import row is relinked too, and not asked again";
    // Frames count from 0, so the slider ends one below the frame count.
    EXPECT_EQ(ui->_timeline->maximum(), m.frames - 1);
    EXPECT_EQ(ui->_inPointTC->text(), "00:00:00;10");
    EXPECT_EQ(ui->_outPointTC->text(), "00:00:00;20");
    for (QLabel* trim : {ui->_inPointTC, ui->_outPointTC})
        EXPECT_GT(trim->palette().color(QPalette::WindowText).lightnessF(), 0.7) << "the trim points read on the dark page";

    // The panel as a person sees it, for a look; the picture goes to $QB_TEST_PICTURES.
    if (const QString folder = qEnvironmentVariable("QB_TEST_PICTURES"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        document->window()->resize(1280, 800);
        document->window()->show();
        EXPECT_TRUE(document->window()->grab().save(folder + "/import-panel.png"));
        document->window()->hide();
    }

    // Cancelled: no movie, but the slider and time codes still follow the job.
    const auto lost = clip((dir.path / "gone" / "ZORV0002.MP4").string(), 96, 64, 25, 50);
    qb::setFileChooser([](const qb::FileChoice&) { return std::optional<std::string>(); });
    document->projectWindow().importPanel().fillImportPanel(jobFor(lost));
    EXPECT_FALSE(document->projectWindow().importPanel().currentMovie());
    // With no movie open the frame time is 0, not the value of the movie shown before.
    EXPECT_EQ(document->projectWindow().importPanel().movieFrameTime(), 0u);
    EXPECT_EQ(ui->_timeline->maximum(), 49);
    // The out point is shown as the job holds it, not held to the clip's 50 frames: 250 / 25 = 10
    // seconds, although the slider stops at 49.
    EXPECT_EQ(ui->_outPointTC->text(), "00:00:10:00");
}

TEST_F(ImportPanelTest, FlipFollowsTheBoxForTheNextMovieAndTheCallWithoutTouchingTheBox)
{
    ui->_rotateFlip->setChecked(true);
    // The box is read when a movie is set, so it has to be ticked before this call.
    // setFlipCurrentMovie afterwards turns only the picture.
    document->projectWindow().importPanel().setCurrentMovie(std::make_shared<GreyMovie>());
    EXPECT_TRUE(ui->_movieView->flipped());
    document->projectWindow().importPanel().setFlipCurrentMovie(false);
    EXPECT_FALSE(ui->_movieView->flipped());
    EXPECT_TRUE(ui->_rotateFlip->isChecked());

    // A flipped job shows its movie upside down.
    const auto job = jobFor(clip("/nowhere/ZORV0001.MP4", 1920, 1080, 29.97));
    job->setRotation(true);
    document->projectWindow().importPanel().fillImportPanel(job);
    EXPECT_TRUE(ui->_rotateFlip->isChecked());
    // The job's file does not exist and the chooser offers none, so a grey movie is set by hand to
    // have something to flip.
    document->projectWindow().importPanel().setCurrentMovie(std::make_shared<GreyMovie>());
    EXPECT_TRUE(ui->_movieView->flipped());
}

TEST_F(ImportPanelTest, MoviePlayAndTicksDriveThePlayButtonAndTheTimeDisplay)
{
    ASSERT_TRUE(made) << "ffmpeg could not make the movie";
    const auto job = jobFor(clip(modelMovie().string(), movie.width, movie.height, 30000.0 / 1001.0, movie.frames));
    document->projectWindow().importPanel().fillImportPanel(job);
    const auto shown = document->projectWindow().importPanel().currentMovie();
    ASSERT_TRUE(shown);
    qb::QBMovieView* view = ui->_movieView;

    view->setRate(1);
    EXPECT_TRUE(ui->_playPause->isChecked()) << "playing shows the pause picture";
    view->setRate(0);
    EXPECT_FALSE(ui->_playPause->isChecked());

    // Set again, the movie keeps one filter: a play changes the button once, from the same place.
    document->projectWindow().importPanel().setCurrentMovie(shown);
    int changes = 0;
    QObject::connect(ui->_playPause, &QPushButton::toggled, [&] { ++changes; });
    view->setRate(1);
    view->setRate(0);
    // One change on for the play and one off for the stop.
    EXPECT_EQ(changes, 2);

    // In the edit room the edit room's button is the one.
    document->projectWindow().openPage(qb::document::Page::EditRoom);
    view->setRate(1);
    EXPECT_TRUE(ui->_nlePlayPauseButton->isChecked());
    document->projectWindow().openPage(qb::document::Page::ImportAndConversion);
    view->setRate(0);

    // Far past the end of the short movie, so the slider and the time display must stop at its
    // last frame.
    view->setCurrentFrame(1800);
    // Sent by hand, so the test does not wait for a timer.
    emit view->tick();
    EXPECT_EQ(ui->_timeline->value(), movie.frames - 1) << "the slider follows the movie's time";
    EXPECT_EQ(ui->_currentFrameTime->text(), "00:00:00;23");
    // An idle tick at the same time writes nothing.
    ui->_currentFrameTime->setText("unchanged");
    emit view->tick();
    EXPECT_EQ(ui->_currentFrameTime->text(), "unchanged");

    // A movie that is let go stops driving the page.
    document->projectWindow().importPanel().setCurrentMovie(nullptr);
    // The same movie is given straight to the view, past the panel. The view plays it, but the
    // panel has let it go, so the button must not move.
    view->setMovie(shown);
    view->setRate(1);
    EXPECT_FALSE(ui->_playPause->isChecked());
    view->setRate(0);
}

}  // namespace
