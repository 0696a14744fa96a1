// The changed mark of a project opened again, on a real X screen with the edit room's player and
// timeline: a clip put on the storyboard from the edit bin is a change, as its undo step says.
#include "app/document/tests/support/DocumentGLFixture.h"
#include "app/document/tests/support/EditRoomChoices.h"

#include "app/document/ZQSController.h"
#include "engine/storyboard/QBMediaPlayerUndo.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "ui_ZQSProjectDocument.h"

#include <QMainWindow>
#include <QTableWidget>
#include <QTest>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

class ChangedMarkGLTest : public ShownDocumentGLFixture {
protected:
    void SetUp() override
    {
        ShownDocumentGLFixture::SetUp();
        ZQSController::setUnsavedChangesQuestion([this](ZQSController&) {
            ++asked;
            return -1;  // Cancel
        });
    }
    void TearDown() override
    {
        ZQSController::setUnsavedChangesQuestion({});
        ShownDocumentGLFixture::TearDown();
    }

    unsigned storyboardFrames(ZQSController& d)
    {
        unsigned frames = 0;
        if (!d.playList() || d.playList()->getTotalNumPlayableFrames(&frames) != 0) return 0;
        return frames;
    }

    int asked = 0;
};

}  // namespace

// A saved project opened as File > Open opens it, its edit room shown; a clip of the edit bin
// clicked and Return pressed, as a person adds the first clip: the project is marked changed and
// the close asks before the clip is lost.
TEST_F(ChangedMarkGLTest, TheFirstClipAddedToAnOpenedProjectIsAChangeTheCloseAsksAbout)
{
    const fs::path dir(root.path().toStdString());
    const QUrl project = QUrl::fromLocalFile(QString::fromStdString((dir / "Trip.zqs").string()));
    {
        // A converted clip in the edit bin, two cells on the storyboard.
        ZQSController writer;
        writer.setPackageMainThread(&mainThread);
        writer.bins().addClip(bintest::codecClip((dir / "Grey.mov").string(), 9, mainThread));
        writer.bins().addClip(bintest::codecClip((dir / "Blue.mov").string(), 10, mainThread));
        writer.setStoryboard(solidStoryboard(640, 360, {{0.2, 0.5, 0.5}, {0.3, 0.5, 0.5}}, 25));
        QString error;
        ASSERT_TRUE(writer.saveToURL(project, ZQSController::kProjectType, ZQSController::SaveOperation::SaveAs, &error))
            << error.toStdString();
    }

    ZQSController opened;
    opened.setMainThreadExecutor(&mainThread);
    opened.setPackageMainThread(&mainThread);
    ASSERT_TRUE(opened.readFromURL(project, ZQSController::kProjectType));
    opened.windowControllerDidLoadNib();
    opened.window()->resize(1400, 900);
    opened.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(opened.window()));
    opened.step2Click();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        pump();
        return opened.editsStoryboardItem();
    })) << "the storyboard is not laid out";
    ASSERT_FALSE(opened.isDocumentEdited()) << "the project opened as changed";
    const unsigned before = storyboardFrames(opened);
    ASSERT_GT(before, 0u);

    QTableWidget* bin = opened.ui()->_qbMovClipTable;
    ASSERT_EQ(bin->rowCount(), 2);
    opened.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(opened.window()));
    QTest::mouseClick(bin->viewport(), Qt::LeftButton, {}, bin->visualRect(bin->model()->index(0, 0)).center());
    pump();
    ASSERT_FALSE(opened.isDocumentEdited()) << "choosing a clip marked the project";
    QTest::keyClick(bin, Qt::Key_Return);
    pump();
    ASSERT_GT(storyboardFrames(opened), before) << "Return put no clip on the storyboard";
    ASSERT_TRUE(opened.undoStack()->canUndo());
    EXPECT_EQ(opened.undoStack()->currentState()->name(), "Add Clip");

    EXPECT_TRUE(opened.isDocumentEdited()) << "the added clip is no change";
    EXPECT_TRUE(opened.window()->isWindowModified()) << "the title shows no unsaved mark";
    EXPECT_FALSE(opened.window()->close()) << "the window closed, and the clip with it";
    EXPECT_EQ(asked, 1) << "the close asked nothing";

    // Saved with the clip, then Undo and Redo: each leaves the project other than its file.
    QString error;
    ASSERT_TRUE(opened.saveDocument(&error)) << error.toStdString();
    ASSERT_FALSE(opened.isDocumentEdited());
    for (const bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "Undo" : "Redo");
        undo ? opened.undo(nullptr) : opened.redo(nullptr);
        pump();
        EXPECT_EQ(storyboardFrames(opened) > before, !undo);
        EXPECT_TRUE(opened.isDocumentEdited());
        opened.setDocumentModified(false);
    }
}
