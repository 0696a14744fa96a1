// The import panel's commands in the window offscreen: its scrub slider, in and out buttons,
// rotate/flip, volume, the conversion destination and the advanced sheet's 16:9 offer, on real
// jobs in the window's own tables.
#include "app/document/tests/support/DocumentFixture.h"

#include "app/document/ControlText.h"
#include "app/document/ZQSController.h"
#include "app/import/ZQSConvertItem.h"
#include "app/import/ZQSImportItem.h"
#include "app/uikit/QBMovieView.h"
#include "app/uikit/ReelTimelineSlider.h"
#include "app/uikit/ZQSProgressIndicator.h"
#include "app/uikit/ZQSWorkQueueThumbnail.h"

#include "ui_ZQSProjectDocument.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QSettings>
#include <QSlider>
#include <QTableWidget>

namespace {

// A 300-frame clip at 29.97 frames a second, trimmed to 10..250.
std::shared_ptr<qb::ZQSImportItem> clip(int width = 1920, int height = 1080)
{
    auto c = std::make_shared<qb::ZQSImportItem>();
    c->setGroup(qb::group::kMono, qb::kSourceMovieFile, {"/media/CARD/DCIM/100ZORVI/ZORV0001.MP4"});
    c->setMovies({}, {}, std::nullopt, {qb::Value(qb::Dictionary{})}, 300, width, height, 30000.0 / 1001.0, false,
                 1001, 2);
    c->setIsZorvi(true, false);
    c->setInPoint(10);
    c->setOutPoint(250);
    return c;
}

// A silent movie of `frames` grey frames.
struct GreyMovie : qb::MovieFrameSource {
    std::int64_t frames = 300;
    std::int64_t frameCount() const override { return frames; }
    double frameRate() const override { return 30000.0 / 1001.0; }
    QImage frameAtTime(double) override
    {
        QImage image(16, 9, QImage::Format_RGB32);
        image.fill(Qt::gray);
        return image;
    }
};

void selectOnly(QTableWidget* table, std::initializer_list<int> rows)
{
    table->clearSelection();
    table->setSelectionMode(QAbstractItemView::MultiSelection);
    for (int row : rows) table->selectRow(row);
}

// The import page with one clip in the import bin and its job in the settings panel, the
// timeline slider over the clip's frames with the clip's trim as marks; optionally the job also
// queued as the only conversion row.
class ImportPanelCommandsTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        document = std::make_unique<ZQSController>();
        ui = document->ui();
        item = clip();
        document->bins().sourceItems().push_back(item);
        job = std::make_shared<qb::ZQSConvertItem>(*item);
        job->setDestinationFolder(QDir::homePath().toStdString());
        ui->_sourceClipTable->setColumnCount(1);
        ui->_sourceClipTable->setRowCount(1);
        selectOnly(ui->_sourceClipTable, {0});
        // After the selection, which gives the settings panel a job of its own.
        document->projectWindow().importPanel().setCurrentSourceItem(job);
        ui->_conversionTable->setColumnCount(1);
        slider = ui->_timeline;
        slider->setMaximum(299);
        slider->setOutValue(250);
        slider->setInValue(10);
        ui->_movieView->setMovie(std::make_shared<GreyMovie>());
    }
    void queue(std::shared_ptr<qb::ZQSConvertItem> queued)
    {
        document->projectWindow().conversion().conversionList().push_back(queued);
        document->projectWindow().conversion().conversionCells().push_back(qb::ZQSWorkQueueThumbnail::controller());
        ui->_conversionTable->setRowCount(int(document->projectWindow().conversion().conversionList().size()));
    }
    void at(int frame)
    {
        const QSignalBlocker quiet(slider);
        slider->setValue(frame);
    }

    std::unique_ptr<ZQSController> document;
    Ui::ZQSProjectDocument* ui = nullptr;
    std::shared_ptr<qb::ZQSImportItem> item;
    std::shared_ptr<qb::ZQSConvertItem> job;
    qb::ReelTimelineSlider* slider = nullptr;
};

}  // namespace

TEST(ImportPanelCommands, VolumeStepsLandOnTheEnds)
{
    struct Case {
        double from, down, up;
    } cases[] = {{0.5, 0.45, 0.55}, {0.97, 0.92, 1.0}, {0.03, 0.0, 0.08}, {0.0, 0.0, 0.05}, {1.0, 0.95, 1.0}};
    for (const Case& c : cases) {
        EXPECT_NEAR(qb::document::volumeStepDown(c.from), c.down, 1e-12) << c.from;
        EXPECT_NEAR(qb::document::volumeStepUp(c.from), c.up, 1e-12) << c.from;
    }
}

TEST_F(ImportPanelCommandsTest, ImportVolumeButtonsMoveTheSliderAndApplyToTheMovie)
{
    ui->_volumeSlider->setValue(970);
    document->projectWindow().importPanel().volumeUpClick();
    EXPECT_EQ(ui->_volumeSlider->value(), 1000);
    document->projectWindow().importPanel().volumeUpClick();
    EXPECT_EQ(ui->_volumeSlider->value(), 1000) << "at the top the slider stays";
    EXPECT_DOUBLE_EQ(document->projectWindow().importPanel().movieVolume(), 1.0);
    ui->_volumeSlider->setValue(30);
    document->projectWindow().importPanel().volumeDownClick();
    EXPECT_EQ(ui->_volumeSlider->value(), 0);
    EXPECT_DOUBLE_EQ(document->projectWindow().importPanel().movieVolume(), 0.0);
}

TEST_F(ImportPanelCommandsTest, ScrubbingTheImportSliderShowsThatFrameAndItsTimeCode)
{
    // The user drags the knob.
    slider->setSliderDown(true);
    slider->setValue(50);
    EXPECT_EQ(ui->_movieView->currentFrame(), 50);
    EXPECT_EQ(ui->_currentFrameTime->text(), "00:00:01;20");
    EXPECT_TRUE(document->projectWindow().player().isScrubbing());
    EXPECT_TRUE(ui->_setInPoint->isEnabled());
    EXPECT_TRUE(ui->_setOutPoint->isEnabled());
    slider->setSliderDown(false);
    EXPECT_FALSE(document->projectWindow().player().isScrubbing()) << "released";

    // Without a job in the panel the movie stays where it was.
    document->projectWindow().importPanel().setCurrentSourceItem(nullptr);
    slider->setSliderDown(true);
    slider->setValue(80);
    slider->setSliderDown(false);
    EXPECT_EQ(ui->_movieView->currentFrame(), 50);
    // Nor does the document's own setting of the slider scrub.
    document->projectWindow().importPanel().setCurrentSourceItem(job);
    slider->setValue(90);
    EXPECT_EQ(ui->_movieView->currentFrame(), 50);
}

TEST_F(ImportPanelCommandsTest, InPointTrimsImportItemAndJob)
{
    at(50);
    document->projectWindow().importPanel().setInPointClick();
    EXPECT_EQ(slider->inValue(), 50);
    EXPECT_EQ(item->inPoint(), 50);
    EXPECT_EQ(job->inPoint(), 50);
    EXPECT_EQ(ui->_inPointTC->text(), "00:00:01;20");

    // At or after the out mark: the out mark goes to the end first.
    at(260);
    document->projectWindow().importPanel().setInPointClick();
    EXPECT_EQ(slider->outValue(), 299);
    EXPECT_EQ(job->outPoint(), 299);
    EXPECT_EQ(slider->inValue(), 260);
    EXPECT_EQ(job->inPoint(), 260);

    // At the end nothing moves.
    at(299);
    document->projectWindow().importPanel().setInPointClick();
    EXPECT_EQ(slider->inValue(), 260);
}

TEST_F(ImportPanelCommandsTest, OutPointGivesTheItemOnePastTheMarkAndTheJobTheMark)
{
    at(0);
    document->projectWindow().importPanel().setOutPointClick();
    EXPECT_EQ(slider->outValue(), 250) << "at 0 nothing moves";
    EXPECT_EQ(job->outPoint(), 250);

    at(200);
    document->projectWindow().importPanel().setOutPointClick();
    EXPECT_EQ(slider->outValue(), 200);
    EXPECT_EQ(item->outPoint(), 201);
    EXPECT_EQ(job->outPoint(), 200);

    // At or before the in mark: the in mark goes to 0 first.
    at(5);
    document->projectWindow().importPanel().setOutPointClick();
    EXPECT_EQ(slider->inValue(), 0);
    EXPECT_EQ(job->inPoint(), 0);
    EXPECT_EQ(job->outPoint(), 5);
}

TEST_F(ImportPanelCommandsTest, TrimLeavesStartedJobsAndTheEditRoomAlone)
{
    job->setStatus(qb::jobstatus::kConverting);
    at(40);
    document->projectWindow().importPanel().setInPointClick();
    EXPECT_EQ(item->inPoint(), 40) << "the import item still takes it";
    EXPECT_EQ(job->inPoint(), 10) << "a converting job keeps its trim";

    job->setStatus(qb::jobstatus::kNew);
    document->step2Click();
    ASSERT_EQ(document->activePage(), Page::EditRoom);
    at(70);
    document->projectWindow().importPanel().setInPointClick();
    document->projectWindow().importPanel().setOutPointClick();
    EXPECT_EQ(job->inPoint(), 10);
    EXPECT_EQ(job->outPoint(), 250);
    EXPECT_EQ(item->inPoint(), 40);
}

TEST_F(ImportPanelCommandsTest, SelectedQueueRowShowsTheNewTrimInItsCell)
{
    queue(job);
    selectOnly(ui->_conversionTable, {0});
    at(100);
    document->projectWindow().importPanel().setOutPointClick();
    qb::ZQSWorkQueueThumbnail* cell = document->projectWindow().conversion().conversionCells()[0].get();
    EXPECT_EQ(cell->progressBar()->maximum(), 90);
    EXPECT_NE(cell->timeLabel()->text().indexOf("00:00:03:00"), -1) << cell->timeLabel()->text().toStdString();
}

TEST_F(ImportPanelCommandsTest, RotateFlipTurnsSelectedJobsThatHaveNotStarted)
{
    auto converting = std::make_shared<qb::ZQSConvertItem>(*item);
    converting->setStatus(qb::jobstatus::kConverting);
    queue(job);
    queue(converting);
    QImage picture(16, 9, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    for (auto& cell : document->projectWindow().conversion().conversionCells()) cell->setThumbnail(picture);
    pump();
    selectOnly(ui->_conversionTable, {0, 1});
    // Selecting a job opens its own preview, which its missing file leaves empty: show one.
    ui->_movieView->setMovie(std::make_shared<GreyMovie>());
    ui->_rotateFlip->setChecked(true);
    document->projectWindow().importPanel().rotateFlipClick();
    EXPECT_TRUE(ui->_movieView->flipped());
    // Selecting jobs let go of the import row: its clip is not turned.
    EXPECT_TRUE(ui->_sourceClipTable->selectionModel()->selectedRows().isEmpty());
    EXPECT_FALSE(item->flipView());
    EXPECT_TRUE(job->flipThumbnail());
    EXPECT_EQ(document->projectWindow().conversion().conversionCells()[0]->shownRotation(), 180);
    EXPECT_FALSE(converting->flipThumbnail());
    EXPECT_EQ(document->projectWindow().conversion().conversionCells()[1]->shownRotation(), 0);

    // No queue row selected: the job in the panel takes it.
    selectOnly(ui->_conversionTable, {});
    document->projectWindow().importPanel().setCurrentSourceItem(job);
    ui->_movieView->setMovie(std::make_shared<GreyMovie>());
    ui->_rotateFlip->setChecked(false);
    document->projectWindow().importPanel().rotateFlipClick();
    EXPECT_FALSE(job->flipThumbnail());
    EXPECT_FALSE(ui->_movieView->flipped());
}

TEST(ImportPanelCommands, ChosenFolderIsALocalPathNeverURLText)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/Clips with space";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QUrl inFolder = QUrl::fromLocalFile(folder);
    struct Case {
        QUrl chosen, directory;
        QString expected;
    } cases[] = {
        {inFolder, QUrl::fromLocalFile(dir.path()), folder},
        // A name typed in the panel that is no folder: the folder the panel was in.
        {QUrl::fromLocalFile(folder + "/new name"), inFolder, folder},
        {QUrl::fromLocalFile(folder + "/"), QUrl(), folder},
        {QUrl("https://example.com/x"), QUrl(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qb::document::ImportPanel::chosenFolder(c.chosen, c.directory), c.expected)
            << c.chosen.toString().toStdString();
}

TEST_F(ImportPanelCommandsTest, DestinationFolderGoesToTheSettingAndJobsThatHaveNotStarted)
{
    const QString chosen = home() + "/Converted clips";
    ASSERT_TRUE(QDir().mkpath(chosen));
    auto converting = std::make_shared<qb::ZQSConvertItem>(*item);
    converting->setDestinationFolder("/kept");
    converting->setStatus(qb::jobstatus::kConverting);
    queue(converting);
    selectOnly(ui->_conversionTable, {0});
    EXPECT_EQ(document->projectWindow().importPanel().currentSourceItem(), converting) << "the selected job is in the panel";
    document->projectWindow().importPanel().setCurrentSourceItem(job);
    int asked = 0;
    qb::document::ImportPanel::setFolderPanelHook([&](QWidget*, QUrl* directory) -> std::optional<QUrl> {
        ++asked;
        *directory = QUrl::fromLocalFile(home());
        return QUrl::fromLocalFile(chosen + "/not a folder");
    });
    document->projectWindow().importPanel().browseDestinationClick();
    EXPECT_EQ(asked, 1);
    // The panel was in the home folder: that is the choice, as a path.
    EXPECT_EQ(document->projectWindow().importPanel().convertDestinationFolder(), home());
    EXPECT_EQ(QSettings().value(qb::document::ImportPanel::kLastConvertDestinationKey).toString(), home());
    EXPECT_EQ(job->destinationPath(), (home() + "/ZORV0001.mov").toStdString());
    EXPECT_EQ(converting->destinationPath(), "/kept/ZORV0001.mov");

    // The same folder again changes nothing, not even the setting.
    QSettings().setValue(qb::document::ImportPanel::kLastConvertDestinationKey, "untouched");
    qb::document::ImportPanel::setFolderPanelHook([&](QWidget*, QUrl*) -> std::optional<QUrl> {
        return QUrl::fromLocalFile(home());
    });
    document->projectWindow().importPanel().browseDestinationClick();
    EXPECT_EQ(QSettings().value(qb::document::ImportPanel::kLastConvertDestinationKey).toString(), "untouched");

    // Cancelled.
    qb::document::ImportPanel::setFolderPanelHook([&](QWidget*, QUrl*) -> std::optional<QUrl> { return std::nullopt; });
    document->projectWindow().importPanel().browseDestinationClick();
    EXPECT_EQ(document->projectWindow().importPanel().convertDestinationFolder(), home());

    // A running job in the panel keeps the movie it is writing.
    document->projectWindow().importPanel().setCurrentSourceItem(converting);
    qb::document::ImportPanel::setFolderPanelHook([&](QWidget*, QUrl*) -> std::optional<QUrl> {
        return QUrl::fromLocalFile(chosen);
    });
    document->projectWindow().importPanel().browseDestinationClick();
    EXPECT_EQ(document->projectWindow().importPanel().convertDestinationFolder(), chosen);
    EXPECT_EQ(converting->destinationPath(), "/kept/ZORV0001.mov");
    qb::document::ImportPanel::setFolderPanelHook({});
}

TEST(ImportPanelCommands, SixteenByNineIsOfferedOnlyWhereALetterboxingSizeMeetsAnotherShape)
{
    for (int tag = 0; tag <= 7; ++tag) {
        EXPECT_FALSE(qb::document::ImportPanel::offersSixteenByNine(tag, 1920, 1080)) << tag;
        EXPECT_EQ(qb::document::ImportPanel::offersSixteenByNine(tag, 1440, 1080), tag == 1 || (tag >= 3 && tag <= 6))
            << tag;
    }
    EXPECT_FALSE(qb::document::ImportPanel::offersSixteenByNine(1, 0, 0));
}

TEST_F(ImportPanelCommandsTest, AdvancedSheetOffersItsChecksByClipAndAppliesToJobsNotStarted)
{
    document->projectWindow().importPanel().advancedSettingsClick();
    auto* sheet = document->projectWindow().importPanel().advancedSettingsPanel();
    auto box = [&](const char* name) { return sheet->findChild<QCheckBox*>(name); };
    EXPECT_FALSE(box("_removeFisheye")->isHidden()) << "a camera clip may lose its fisheye";
    for (const char* hidden : {"_force16_9", "_canon601Source", "_filter420To422", "_deInterlace", "_preserveHorizontalFov"})
        EXPECT_TRUE(box(hidden)->isHidden()) << hidden;

    // A 4:3 clip is offered 16:9 for a letterboxing size only.
    document->projectWindow().importPanel().setCurrentSourceItem(job = std::make_shared<qb::ZQSConvertItem>(*clip(1440, 1080)));
    auto* size = sheet->findChild<QComboBox*>("_imageResize");
    size->setCurrentIndex(size->findData(3));
    EXPECT_FALSE(box("_force16_9")->isHidden());
    size->setCurrentIndex(size->findData(2));
    EXPECT_TRUE(box("_force16_9")->isHidden());

    // OK with no queue row selected: the job in the panel takes the sheet.
    box("_removeFisheye")->setChecked(true);
    document->projectWindow().importPanel().advancedSettingsDone(1);
    EXPECT_TRUE(job->removeFisheye());
    EXPECT_TRUE(sheet->isHidden());

    // With no job either, the settings wait for the next imported group; Cancel changes nothing.
    document->projectWindow().importPanel().setCurrentSourceItem(nullptr);
    auto queued = std::make_shared<qb::ZQSConvertItem>(*item);
    queued->setStatus(qb::jobstatus::kConverting);
    queue(queued);
    selectOnly(ui->_conversionTable, {0});
    document->projectWindow().importPanel().advancedSettingsDone(0);
    document->projectWindow().importPanel().advancedSettingsDone(1);
    EXPECT_FALSE(queued->removeFisheye()) << "a converting job keeps its settings";
}
