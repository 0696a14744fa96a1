// The progress windows, the conversion details panel, the missing-source question and the
// relink chooser.
#include "app/uikit/ProgressDialogs.h"
#include "app/uikit/QBOpenSavePanel.h"
#include "app/uikit/RelinkAccessory.h"
#include "app/uikit/SourceMissingController.h"
#include "app/uikit/WorkQueHUDController.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace qb {
namespace {

// Drives the kit's small dialogs through their accessors and simulated clicks, then checks label
// texts, visibility and the tags that come back. The build progress window and the missing-source
// dialog are shared instances, so whatever a test leaves in them outlives that test; the other
// windows are built on the stack for one test. Recorder stands in as a delegate and keeps the tags
// in the order they arrive, so a test can check both which button was reported and how often.
struct Recorder : StatusOKCancelDelegate {
    QList<int> tags;
    void statusOKCancel(int tag) override { tags << tag; }
};

TEST(MovieBuildProgress, ShowsResetsAndReportsItsButton)
{
    MovieBuildProgressController& w = MovieBuildProgressController::sharedInstance();
    EXPECT_EQ(&w, &MovieBuildProgressController::sharedInstance());
    w.showStatus(false);  // never shown: only the flag
    EXPECT_FALSE(w.showing());
    // Set while hidden so that the reset shows: showStatus(true) has to bring this 40 back to 0.
    w.setProgress(40);
    w.showStatus(true);
    EXPECT_TRUE(w.showing());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.progress(), 0.0);
    w.setProgress(42.5);
    EXPECT_EQ(w.progress(), 42.5);
    w.setProgress(std::nan(""));  // a share of nothing, 0 / 0
    EXPECT_EQ(w.progress(), 0.0);
    QTest::mouseClick(w.cancelButton(), Qt::LeftButton);  // no delegate: nothing
    Recorder r;
    w.setDelegate(&r);
    QTest::mouseClick(w.cancelButton(), Qt::LeftButton);
    // Comparing the whole list also proves that the click made without a delegate was not kept and
    // delivered later.
    EXPECT_EQ(r.tags, QList<int>{MovieBuildProgressController::kCancelTag});
    // The shared controller outlives r, which is on this stack, so it must let go of it before the
    // test returns.
    w.setDelegate(nullptr);
    w.showStatus(false);
    EXPECT_FALSE(w.isVisible());
}

TEST(FilesReadSheet, CountsFilesAndCancels)
{
    ZVFilesReadSheetDisplay sheet(0, 30);
    // isHidden() rather than isVisible(): a child of a sheet not yet shown is never visible,
    // whatever its own state.
    EXPECT_FALSE(sheet.progressBar()->isHidden());
    EXPECT_EQ(sheet.progressMaximumValue(), 30.0);
    sheet.updateFileProgress("ZORV0001.MP4");
    sheet.updateFileProgress("ZORV0002.MP4");
    // Each name passed in counts as one file, so two calls give 2 of 30.
    EXPECT_EQ(sheet.progressValue(), 2.0);
    EXPECT_EQ(sheet.fileLabel()->text(), "ZORV0002.MP4");
    sheet.show();
    QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet.cancelled());
    EXPECT_FALSE(sheet.isVisible());

    // With a total of 0 there is no share to show, and the bar is hidden.
    ZVFilesReadSheetDisplay empty(0, 0);
    EXPECT_TRUE(empty.progressBar()->isHidden());
}

TEST(WorkQueHUD, FillsAndEmptiesTheDetails)
{
    WorkQueHUDController hud;
    ConvertItemDetails job;
    job.inTC = "00:00:01:00";
    job.outTC = "00:00:09:00";
    job.sourceRightPath = "/cards/R/ZORV0001.MP4";
    job.sourceLeftPath = "/cards/L/ZORV0001.MP4";
    job.sourceFrameRate = 59.94;
    job.sourceWidth = 1920, job.sourceHeight = 1080;
    job.destinationPath = "/out/clip.mov";
    job.width = 1280, job.height = 720;
    job.frameRate = 29.97;
    job.flipThumbnail = true;
    job.encodeQuality = 4;
    hud.setConvertItem(job);
    EXPECT_EQ(hud.sourceFile->text(), "ZORV0001.MP4");
    // The left path is already filled in; the second name waits for sourceIs3D, set below.
    EXPECT_TRUE(hud.sourceFile2->isHidden());
    EXPECT_EQ(hud.sourceSize->text(), "1920x1080");
    EXPECT_EQ(hud.sourceRate->text(), "59.94");
    EXPECT_EQ(hud.destinationFile->text(), "clip.mov");
    EXPECT_EQ(hud.destSize->text(), "1280x720");
    EXPECT_EQ(hud.destFlipped->text(), "YES");
    EXPECT_EQ(hud.destQuality->text(), "FS1");
    job.sourceIs3D = true;
    hud.setConvertItem(job);
    EXPECT_FALSE(hud.sourceFile2->isHidden());
    EXPECT_EQ(hud.sourceFile2->text(), "ZORV0001.MP4");
    job.sourceRightPath = "/cards/R/<b>ZORV0002</b>.MP4";
    hud.setConvertItem(job);
    EXPECT_EQ(hud.sourceFile->textFormat(), Qt::PlainText);  // a name is never read as markup
    // Clearing straight after a 3D job shows that the second name is hidden again too.
    hud.setConvertItem(std::nullopt);
    EXPECT_EQ(hud.inTC->text(), "");
    EXPECT_EQ(hud.destQuality->text(), "");
    EXPECT_TRUE(hud.sourceFile2->isHidden());
    for (int q : {0, 2, 6}) EXPECT_EQ(encodeQualityName(q), "Medium");

    hud.setHidden(false);
    EXPECT_TRUE(hud.isPanelVisible());
    hud.setHidden(true);
    EXPECT_FALSE(hud.isPanelVisible());
}

TEST(SourceMissing, AnswersThePressedButtonsTag)
{
    SourceMissingController& dialog = SourceMissingController::sharedInstance();
    dialog.setMissingFileName("ZORV0042.MP4");
    EXPECT_EQ(dialog.fileNameField()->text().contains("ZORV0042.MP4"), true);
    for (auto [button, tag] : {std::pair{dialog.removeFileButton(), SourceMissingController::kRemoveFileTag},
                               std::pair{dialog.okIgnoreButton(), SourceMissingController::kOKIgnoreTag}}) {
        // runModal() blocks until a button answers, so the click is queued first and runs inside
        // its event loop.
        QTimer::singleShot(0, button, [button = button] { button->click(); });
        EXPECT_EQ(dialog.runModal(), tag);
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST(RelinkAccessory, EmbedsOurOwnPanelWithSkipAll)
{
    RelinkAccessory accessory;
    EXPECT_TRUE(accessory.panel()->testOption(QFileDialog::DontUseNativeDialog));
    // A child widget and not a window of its own, which a native dialog could not be.
    EXPECT_FALSE(accessory.panel()->isWindow());
    EXPECT_FALSE(accessory.skipAll());
    accessory.clipRelinkSkipAll()->setChecked(true);
    EXPECT_TRUE(accessory.skipAll());
}

}  // namespace
}  // namespace qb
