// The project road: a person's project from the first window to the saved package and back,
// through the program built as main() builds it, on a real X screen. New windows open whole and
// numbered, file dialogs open where the person's files are, the import page holds still under
// the mouse, unsaved changes are asked about on close and quit (Save, Don't Save, Cancel), a
// signal loses nothing saved, File > Open opens a saved package by its folder or its main file,
// and the export dialog keeps one layout for every preset.
// Converted movies moved between sessions are asked for once and stay in the edit bin. A
// storyboard the program cannot read is told with its cause and kept in the file by saving. A
// project saved as another lands beside it, never inside its package, and a save from the quit
// question retitles its window. A relink and a queued conversion stay changes when the edit page
// opens, and a Kelvin typed but not entered when the window closes is the one saved. Edit > Undo
// names its step on every page; a window closed while it exports says why it stays until the
// export is cancelled; the relink dialog says that the media moved, with the clip's stored rate
// and size.
#include "RoadFixture.h"
#include "RoadSupport.h"

#include "app/corrections/panels/expandablePanel.h"
#include "app/document/ZQSController.h"
#include "app/document/export/ExportOptions.h"
#include "app/document/export/ExportOptionsView.h"
#include "app/document/export/ExportPage.h"
#include "app/shell/DocumentController.h"
#include "app/shell/StudioStartup.h"
#include "app/uikit/RelinkAccessory.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/storyboard/QBMediaPlayerUndo.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

#include "ui_ZQSProjectDocument.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QAbstractButton>
#include <QApplication>
#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QButtonGroup>
#include <QDialog>
#include <QPointer>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <functional>
#include <map>
#include <optional>

namespace {

// Runs `handle` once on the next file dialog the program shows (from inside its modal loop).
class OnFileDialog {
public:
    explicit OnFileDialog(std::function<void(QFileDialog&)> handle) : handle_(std::move(handle))
    {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QFileDialog* dialog = road::shownDialog<QFileDialog>(); dialog && dialog->isVisible()) {
                timer_.stop();
                seen_ = true;
                handle_(*dialog);
            }
        });
        timer_.start();
    }
    bool seen() const { return seen_; }

private:
    std::function<void(QFileDialog&)> handle_;
    QTimer timer_;
    bool seen_ = false;
};

constexpr const char* kUnsavedQuestion = "Do you want to save the changes";

class ProjectRoad : public road::StudioRoad {
protected:
    // Two camera movies of 2 s shot ten minutes apart: one at 30 fps, one at 29.97.
    static void SetUpTestSuite()
    {
        road::makeCard(card(), {{.file = "ZORV0001.MP4", .colour = "0xC83228", .rate = "30"},
                                {.file = "ZORV0002.MP4", .colour = "0x2846C8", .minutes = 10}});
    }

    // The program reopens the project saved last and offers the export preset chosen last: each
    // step starts as a person with neither does.
    void SetUp() override
    {
        QSettings().remove(QLatin1String(ZQSController::kLastProjectKey));
        QSettings().remove(QLatin1String(qb::document::ExportOptions::kPresetKey));
    }

    static QString card() { return root() + "/project card/ZORVI CARD"; }

    void focus(ZQSController* document)
    {
        doc_ = document;
        ASSERT_NO_FATAL_FAILURE(road::focusWindow(doc_));
    }
    std::vector<ZQSController*> documents() const { return studio_->delegate().documents().documents(); }
    bool ended() const { return studio_->delegate().hasTerminated(); }
    // After the program ended: its objects go as main() lets them go.
    void restart()
    {
        studio_.reset();
        doc_ = nullptr;
        QCoreApplication::processEvents();
        ASSERT_NO_FATAL_FAILURE(start());
    }

    // The window as the screen shows it, whole on its screen.
    void expectWholeOnScreen(QWidget* w, const char* what)
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w, road::kWaitMs));
        const QRect screen = w->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(w->frameGeometry()))
            << what << " at " << w->frameGeometry().x() << "," << w->frameGeometry().y() << " "
            << w->frameGeometry().width() << "x" << w->frameGeometry().height() << " on a " << screen.width() << "x"
            << screen.height() << " screen";
    }

    void importCard()
    {
        QString startedIn;
        ASSERT_NO_FATAL_FAILURE(importPath(card(), [&](QFileDialog& d) { startedIn = d.directory().absolutePath(); }));
        // A new user's first import: their Videos folder, else their home; never where the
        // program was started from. An earlier road in this program may have left the dialog in
        // a card's folder of the road's home, where the next import rightly starts (the dialog
        // walks into it while the path is typed, or not, as the machine's load has it).
        const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        EXPECT_TRUE(startedIn == videos || startedIn == root() || startedIn.startsWith(root() + "/"))
            << "the import dialog opened in " << startedIn.toStdString();
        EXPECT_NE(startedIn, QDir::currentPath()) << "the import dialog opened where the program was started";
        ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 2; }))
            << ui()._sourceClipTable->rowCount() << " clips listed";
    }

    // The card imported and converted, and the export page opened with the 30 fps clip chosen in
    // the edit bin.
    void openExportPageWithTheThirtyFpsClip()
    {
        ASSERT_NO_FATAL_FAILURE(importCard());
        ASSERT_NO_FATAL_FAILURE(convertAll(2));
        // Every clip converted: Convert has become Next, and Next leads on to the edit room.
        ASSERT_TRUE(road::waitFor([&] { return ui()._doStep2->isVisible() && ui()._doStep2->isEnabled(); }))
            << "Next does not come once every clip is converted";
        EXPECT_FALSE(ui()._doConversions->isVisible());
        ASSERT_NO_FATAL_FAILURE(openEditPageWithBlankTemplate(ui()._doStep2));
        EXPECT_FALSE(ui()._doStep2->isVisible());
        ASSERT_NO_FATAL_FAILURE(exportTheThirtyFpsClip());
    }
    // The edit bin's 30 fps clip chosen with a click, and the export page opened for it.
    void exportTheThirtyFpsClip()
    {
        int row = -1;
        for (std::size_t i = 0; i < doc_->bins().editBinItems().size(); ++i) {
            unsigned rate = 0, scale = 0;
            doc_->bins().editBinItems()[i]->getPlayRateAndPlayScale(&rate, &scale);
            if (rate && std::abs(double(scale) / rate - 30.0) < 0.001) row = int(i);
        }
        ASSERT_GE(row, 0) << "no 30 fps clip in the edit bin";
        QTableWidget* bin = ui()._qbMovClipTable;
        QTest::mouseClick(bin->viewport(), Qt::LeftButton, {}, bin->visualRect(bin->model()->index(row, 0)).center());
        ASSERT_TRUE(road::waitFor([&] { return ui()._step3->isEnabled(); }))
            << "export stays greyed with a clip chosen";
        ASSERT_NO_FATAL_FAILURE(click(ui()._step3));
    }

    // The edit page, and the edit bin's first clip dropped on its storyboard eight times: a
    // storyboard long enough that its export can be interrupted.
    void dropTheFirstClipEightTimes()
    {
        ASSERT_NO_FATAL_FAILURE(click(ui()._step2));
        ASSERT_TRUE(timelineShown()) << "no storyboard on the edit page";
        const std::optional<QPoint> track = findOnTimeline(isVideoRow);
        ASSERT_TRUE(track) << "no picture track on the storyboard";
        for (int drop = 0; drop < 8; ++drop)
            ASSERT_TRUE(dropBinRow(0, *track + QPoint(0, 8))) << "the storyboard refused the clip";
    }
    // The storyboard (not a clip of the edit bin) exported to `movie`: custom, at 1080 lines in the
    // intermediate codec, an export that runs long enough for a person to interrupt it; `sheet` its
    // progress sheet, on screen.
    void startLongExport(const QString& movie, QDialog*& sheet)
    {
        ui()._qbMovClipTable->clearSelection();
        ASSERT_NO_FATAL_FAILURE(click(ui()._step3));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(movie).path()));
        QFile::remove(movie);
        road::FileDialogAnswer answer(movie, [&](QFileDialog&) {
            auto& options = *doc_->projectWindow().exportPage().exportOptionsView();
            qb::document::selectTag(options.presetOptions, 7);
            qb::document::selectTag(options.sizeOptions, 3);
            options.encodeOption->button(qb::document::ExportOptions::kIntermediate)->setChecked(true);
        });
        ASSERT_NO_FATAL_FAILURE(click(ui()._exportMovieButton));
        ASSERT_TRUE(answer.answered()) << "no export dialog";
        sheet = doc_->projectWindow().exportPage().exportProgressSheet();
        ASSERT_TRUE(road::waitFor([&] { return sheet->isVisible(); })) << "no progress sheet";
    }

    // The main file of a saved project, byte for byte.
    static QByteArray mainFile(const QString& package)
    {
        QFile file(package + "/" + QFileInfo(package).completeBaseName() + ".zqs");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

};

TEST_F(ProjectRoad, UnsavedChangesAreAskedAboutAndSavedProjectsOpenAgain)
{
    const QString project = root() + "/Documents/Surf Day.zqs";
    ASSERT_TRUE(QDir().mkpath(root() + "/Documents"));

    // ---- new windows: whole on the screen, and numbered as desktop editors number them
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    ZQSController* first = doc_;
    expectWholeOnScreen(window(), "the first project window");
    EXPECT_TRUE(window()->windowTitle().startsWith("Untitled[*]")) << window()->windowTitle().toStdString();

    // ---- Help > Import Tutorial on the import page shows the tutorial again, and leaves the
    // window whole when skipped
    menuItem("showImportTutorial")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return ui()._tutorialSkip->isVisible(); })) << "Help > Import Tutorial showed nothing";
    ASSERT_NO_FATAL_FAILURE(road::skipShownTutorial(ui()._tutorialSkip));
    expectWholeOnScreen(window(), "the project window after the tutorial");

    // ---- Window > Manage Devices: the Devices window opens whole, and Ctrl+W closes it
    menuItem("manageDevices")->trigger();
    QWidget* devices = nullptr;
    ASSERT_TRUE(road::waitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == "Devices") devices = w;
        return devices != nullptr;
    })) << "Window > Manage Devices showed no Devices window";
    expectWholeOnScreen(devices, "the Devices window");
    ASSERT_TRUE(QTest::qWaitForWindowActive(devices, road::kWaitMs));
    QTest::keyClick(devices->windowHandle(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(road::waitFor([&] { return !devices->isVisible(); })) << "Ctrl+W left the Devices window open";
    ASSERT_NO_FATAL_FAILURE(focus(first));
    menuItem("newDocument")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return documents().size() == 2; }));
    ASSERT_NO_FATAL_FAILURE(focus(documents().back()));
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    expectWholeOnScreen(window(), "a new project window");
    EXPECT_TRUE(window()->windowTitle().startsWith("Untitled 2[*]")) << window()->windowTitle().toStdString();
    // Nothing changed in it: it closes without a question.
    menuItem("performClose")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return documents().size() == 1; })) << "the unchanged window stays";
    ASSERT_NO_FATAL_FAILURE(focus(first));

    // ---- the import page holds still under the mouse
    ASSERT_NO_FATAL_FAILURE(importCard());
    const auto sides = [&] {
        return std::pair(ui()._SourceScrollView->geometry(), ui()._conversionListPanel->geometry());
    };
    QTest::qWait(200);  // the list's first layout after the rows came
    const auto before = sides();
    for (int row : {0, 1, 0}) {
        SCOPED_TRACE(row);
        const QRect removeAt = ui()._removeFromList->geometry();
        QTableWidget* table = ui()._sourceClipTable;
        const QPoint at = table->visualRect(table->model()->index(row, 0)).center();
        QTest::mousePress(table->viewport(), Qt::LeftButton, {}, at);
        QTest::qWait(100);
        EXPECT_EQ(ui()._removeFromList->geometry(), removeAt) << "Remove moved between press and release";
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, at);
        QTest::qWait(100);
        EXPECT_EQ(sides(), before) << "selecting a row changed the side lists' width";
    }
    ASSERT_TRUE(road::waitFor([&] { return window()->isWindowModified(); })) << "the import left no unsaved mark";

    // ---- Close: Cancel keeps the window and its change
    alerts_.answerNext(kUnsavedQuestion, "Cancel");
    menuItem("performClose")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return alerts_.answered(); })) << "closing with a change asked nothing";
    QTest::qWait(200);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(window()->isWindowModified());
    EXPECT_FALSE(ended());

    // ---- Close: Save names the project, writes it and closes the last window, which ends the program
    {
        alerts_.answerNext(kUnsavedQuestion, "Save");
        QString proposed;
        road::FileDialogAnswer answer(project, [&](QFileDialog& d) { proposed = d.directory().absolutePath(); });
        menuItem("performClose")->trigger();
        ASSERT_TRUE(road::waitFor([&] { return alerts_.answered(); }));
        ASSERT_TRUE(road::waitFor([&] { return answer.answered(); })) << "Save asked for no name";
        EXPECT_TRUE(proposed.startsWith(root() + "/Documents")) << "the save dialog opened in " << proposed.toStdString();
    }
    // The last window's close ends the program from the event loop, which an in-process road
    // does not run (Qt tells of the last window only there); the window going is what shows here.
    ASSERT_TRUE(road::waitFor([&] { return documents().empty(); })) << "Save did not close the window";
    const QByteArray saved = mainFile(project);
    ASSERT_FALSE(saved.isEmpty()) << "no project package at " << project.toStdString();

    // ---- Quit: Don't Save ends the program and leaves the saved project as it was
    ASSERT_NO_FATAL_FAILURE(restart());
    EXPECT_TRUE(window()->windowTitle().startsWith("Surf Day")) << "the last project reopens";
    ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 2; })) << "the saved clips";
    // The window opened at its saved frame: the step arrows still stand under the bar's first and
    // last sixths, not where the bar's width was before its layout came.
    EXPECT_TRUE(road::waitFor([&] {
        const int sixth = ui()._arrowPanel->width() / 6;
        return std::abs(ui()._step1Arrow->geometry().center().x() - sixth) <= 1 &&
               std::abs(ui()._step3Arrow->geometry().center().x() - 5 * sixth) <= 1;
    })) << "the step arrows are at " << ui()._step1Arrow->x() << " and " << ui()._step3Arrow->x()
        << " under a bar " << ui()._arrowPanel->width() << " wide";
    ASSERT_NO_FATAL_FAILURE(click(ui()._step1));
    ui()._sourceClipTable->selectRow(0);
    menuItem("delete")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 1 && window()->isWindowModified(); }));
    alerts_.answerNext(kUnsavedQuestion, "Don't Save");
    menuItem("terminate")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return alerts_.answered(); })) << "quitting with a change asked nothing";
    ASSERT_TRUE(road::waitFor([&] { return ended(); })) << "Don't Save did not end the program";
    EXPECT_EQ(mainFile(project), saved) << "Don't Save wrote the project";

    // ---- a signal to quit: nobody asked, nothing written half, the saved project whole
    ASSERT_NO_FATAL_FAILURE(restart());
    ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 2; })) << "the change was not saved";
    ui()._sourceClipTable->selectRow(1);
    menuItem("delete")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return window()->isWindowModified(); }));
    std::raise(SIGTERM);
    ASSERT_TRUE(road::waitFor([&] { return ended(); })) << "the program did not end on SIGTERM";
    EXPECT_EQ(mainFile(project), saved);
    // Beside the project only the projects folder the save dialog offered; no temporary of a write.
    EXPECT_EQ(QDir(QFileInfo(project).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"Surf Day.zqs", "Zorvi Projects"}))
        << "something half-written beside the project";

    // ---- File > Open: the package by its main file, then by its folder
    ASSERT_NO_FATAL_FAILURE(restart());
    ZQSController* reopened = doc_;
    menuItem("newDocument")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return documents().size() == 2; }));
    ASSERT_NO_FATAL_FAILURE(focus(documents().back()));
    ZQSController* untitled = doc_;
    // The project's window goes, so that Open reads the package again.
    ASSERT_TRUE(reopened->window()->close());
    ASSERT_TRUE(road::waitFor([&] { return documents().size() == 1; }));
    for (const QString& chosen : {project + "/Surf Day.zqs", project}) {
        SCOPED_TRACE(chosen.toStdString());
        ASSERT_NO_FATAL_FAILURE(focus(untitled));
        QString startedIn;
        road::FileDialogAnswer answer(chosen, [&](QFileDialog& d) { startedIn = d.directory().absolutePath(); });
        menuItem("openDocument")->trigger();
        ASSERT_TRUE(answer.answered()) << "no open dialog";
        EXPECT_EQ(startedIn, root() + "/Documents") << "Open starts where the project was saved";
        ASSERT_TRUE(road::waitFor([&] { return documents().size() == 2; }))
            << "the package did not open; told: " << alerts_.take().join(" | ").toStdString();
        ZQSController* opened = documents().back();
        EXPECT_EQ(QFileInfo(opened->fileURL().toLocalFile()).canonicalFilePath(),
                  QFileInfo(project).canonicalFilePath());
        ASSERT_NO_FATAL_FAILURE(focus(opened));
        EXPECT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 2; })) << "the saved clips";
        expectWholeOnScreen(window(), "an opened project window");
        ASSERT_TRUE(window()->close());
        ASSERT_TRUE(road::waitFor([&] { return documents().size() == 1; }));
    }
    EXPECT_TRUE(alerts_.take().isEmpty());
}

// A project whose storyboard this version cannot read (its frame rate is 0): opening it says so
// and why, the project opens unchanged without the storyboard, and saving keeps the storyboard
// in the file as it was.
TEST_F(ProjectRoad, AStoryboardThatCannotBeReadIsToldAndKeptBySaving)
{
    const QString project = root() + "/Documents/Broken Rate.zqs";
    ASSERT_TRUE(QDir().mkpath(project));
    const QByteArray storyboard =
        R"([1, "QBMediaPlayerPlayListStoryboard", 2, 0, 10, 1, [1, "QBMediaPlayerPlayList", 2, 0, 10,)"
        R"( 1025, [6, 1920], 1026, [6, 1080], 1027, [6, 48000], 1028, [8, 1.0], 1029, [6, 1001], 1030, [6, 0],)"
        R"( 1031, [6, 0], 1032, [8, 0.0], 1033, [8, 1.0], 1034, [8, 0.0], 1035, [8, 0.0], 1036, [8, 0.0],)"
        R"( 1037, [8, 1.0], 1038, [10], 1039, [10], 1041, [10], 1044, [3, 0]]])";
    {
        QFile main(project + "/Broken Rate.zqs");
        ASSERT_TRUE(main.open(QIODevice::WriteOnly));
        main.write(R"({"fileversion": 1, "platform": 0, "activepage": 0, "Playlist": )" + storyboard + "}");
    }
    const QJsonArray stored = QJsonDocument::fromJson(storyboard).array();
    ASSERT_FALSE(stored.isEmpty());
    QSettings().remove(QLatin1String(ZQSController::kLastProjectKey));

    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    ZQSController* untitled = doc_;
    alerts_.answerNext("cannot be read: its frame rate is 0", "OK");
    {
        road::FileDialogAnswer answer(project);
        menuItem("openDocument")->trigger();
        ASSERT_TRUE(answer.answered()) << "no open dialog";
    }
    ASSERT_TRUE(road::waitFor([&] { return alerts_.answered(); }))
        << "opening told nothing of the storyboard; told: " << alerts_.take().join(" | ").toStdString();
    ZQSController* opened = nullptr;
    ASSERT_TRUE(road::waitFor([&] {
        for (ZQSController* d : documents())
            if (d != untitled && QFileInfo(d->fileURL().toLocalFile()).fileName() == "Broken Rate.zqs") opened = d;
        return opened != nullptr;
    })) << "the project did not open";
    ASSERT_NO_FATAL_FAILURE(focus(opened));
    EXPECT_FALSE(doc_->storyboard());
    EXPECT_FALSE(window()->isWindowModified()) << "the project opened as changed";

    // ---- saved: the storyboard is still in the file, as it was
    const QByteArray before = mainFile(project);
    menuItem("saveDocument")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return mainFile(project) != before; })) << "Save wrote nothing";
    const QJsonObject saved = QJsonDocument::fromJson(mainFile(project)).object();
    EXPECT_EQ(saved.value("Playlist").toArray(), stored) << "the save lost the storyboard";
    EXPECT_TRUE(alerts_.take().isEmpty());
}

// A saved project opened again and a storyboard cell clicked: choosing what to edit is no change,
// so quitting asks nothing and ends the program.
TEST_F(ProjectRoad, ChoosingAStoryboardCellIsNoChangeToAskAboutOnQuit)
{
    const QString project = root() + "/Documents/Cells.zqs";
    ASSERT_TRUE(QDir().mkpath(root() + "/Documents"));
    QSettings().remove(QLatin1String(ZQSController::kLastProjectKey));

    // ---- a project with a clip on its storyboard, saved
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    ASSERT_NO_FATAL_FAILURE(importCard());
    ASSERT_NO_FATAL_FAILURE(convertAll(2));
    ASSERT_NO_FATAL_FAILURE(openEditPageWithBlankTemplate());
    ASSERT_TRUE(timelineShown()) << "no timeline";
    {
        const auto row = findOnTimeline(isVideoRow);
        ASSERT_TRUE(row) << "no video row on the timeline";
        ASSERT_TRUE(dropBinRow(0, *row)) << "the timeline refused the clip";
    }
    ASSERT_TRUE(road::waitFor([&] { return findOnTimeline(isClipCell).has_value(); })) << "no cell for the dropped clip";
    {
        road::FileDialogAnswer answer(project);
        menuItem("saveDocument")->trigger();
        ASSERT_TRUE(answer.answered()) << "Save asked for no name";
    }
    ASSERT_TRUE(road::waitFor([&] { return !window()->isWindowModified(); })) << "the save left the unsaved mark";
    menuItem("terminate")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return ended(); })) << "a saved project did not quit";

    // ---- opened again: a click on the storyboard's cell, then Quit
    // (The template browser asked whether to save the imported clips first; that was answered.)
    alerts_.take();
    ASSERT_NO_FATAL_FAILURE(restart());
    EXPECT_TRUE(window()->windowTitle().startsWith("Cells")) << "the last project reopens";
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    if (!ui()._editPage->isVisible()) {
        ASSERT_NO_FATAL_FAILURE(openEditPageWithBlankTemplate());
    }
    ASSERT_TRUE(timelineShown()) << "no timeline";
    std::optional<QPoint> cell;
    ASSERT_TRUE(road::waitFor([&] { return (cell = findOnTimeline(isClipCell)).has_value(); }))
        << "the saved clip is not on the storyboard";
    ASSERT_FALSE(window()->isWindowModified()) << "the project opened as changed";
    QTest::mouseClick(timelineWindow(), Qt::LeftButton, {}, *cell);
    ASSERT_TRUE(road::waitFor([&] { return doc_->editsStoryboardItem(); })) << "the click chose nothing to edit";
    QTest::qWait(500);  // what the choice queued has run
    EXPECT_FALSE(window()->isWindowModified()) << "choosing a cell marked the project changed";
    menuItem("terminate")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return ended(); }, 10000))
        << "the quit did not end the program; told: " << alerts_.take().join(" | ").toStdString();
    const QStringList told = alerts_.take();
    EXPECT_TRUE(told.isEmpty()) << "told: " << told.join(" | ").toStdString();
}

// A conversion queued is a change whatever page is shown next: after 2 Edit the mark stays and
// Ctrl+Q asks. A Kelvin typed into a clip's white balance without Enter, then Ctrl+W and Save: the
// project opened again shows the Kelvin typed.
TEST_F(ProjectRoad, AQueuedConversionAndAKelvinTypedAreNotLostAtClose)
{
    const QString project = root() + "/Documents/Kelvin.zqs";
    ASSERT_TRUE(QDir().mkpath(root() + "/Documents"));
    QSettings().remove(QLatin1String(ZQSController::kLastProjectKey));
    const auto whiteBalance = [&]() -> qb::panels::expandablePanel* {
        for (const auto* list : {&doc_->projectWindow().editRoom().audioVideoPanels(), &doc_->projectWindow().editRoom().videoPanels()})
            for (const auto& p : *list)
                if (p && p->nibName() == QLatin1String("StudioWBExpandable") && p->isVisible()) return p.get();
        return nullptr;
    };
    const auto kelvinField = [&]() -> QLineEdit* {
        auto* panel = whiteBalance();
        return panel ? panel->outlet<QLineEdit>("_kelvinText") : nullptr;
    };
    // The edit bin's first clip clicked, and its white balance opened.
    const auto pickFirstClip = [&] {
        QTableWidget* bin = ui()._qbMovClipTable;
        ASSERT_TRUE(road::waitFor([&] { return bin->rowCount() > 0 && bin->isVisible(); })) << "no clip in the edit bin";
        QTest::mouseClick(bin->viewport(), Qt::LeftButton, {}, bin->visualRect(bin->model()->index(0, 0)).center());
        ASSERT_TRUE(road::waitFor([&] { return kelvinField() != nullptr; }, 10000)) << "no white balance for the clip";
        if (!whiteBalance()->expanded()) QTest::mouseClick(whiteBalance()->showDetailButton(), Qt::LeftButton);
        ASSERT_TRUE(road::waitFor([&] { return kelvinField()->isVisible() && !kelvinField()->text().isEmpty(); }, 10000))
            << "the white-balance section does not open";
        // The section takes typing once it holds the clip's corrections, not while it still shows none.
        ASSERT_TRUE(road::waitFor([&] { return whiteBalance()->content() != nullptr; }, 10000))
            << "the white-balance section holds no clip";
    };

    // ---- a new project's storyboard, then a clip queued on the import page
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    ASSERT_NO_FATAL_FAILURE(openEditPageWithBlankTemplate());
    ASSERT_NO_FATAL_FAILURE(importCard());
    ui()._sourceClipTable->selectRow(0);
    ASSERT_NO_FATAL_FAILURE(click(ui()._addToConvert));
    ASSERT_TRUE(road::waitFor([&] { return ui()._conversionTable->rowCount() == 1 && window()->isWindowModified(); }))
        << "the queued conversion left no unsaved mark";

    // ---- 2 Edit: still a change, and Ctrl+Q asks
    ASSERT_NO_FATAL_FAILURE(click(ui()._step2));
    ASSERT_TRUE(road::waitFor([&] { return ui()._editPage->isVisible(); }));
    QTest::qWait(300);  // what the page queued has run
    EXPECT_TRUE(window()->isWindowModified()) << "2 Edit cleared the queued conversion's unsaved mark";
    // The keys go to the project window, as a person's do once it is in front.
    ASSERT_NO_FATAL_FAILURE(focus(doc_));
    alerts_.answerNext(kUnsavedQuestion, "Cancel");
    QTest::keyClick(window()->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(road::waitFor([&] { return alerts_.answered(); }, 10000)) << "Ctrl+Q would lose the queued conversion unasked";
    ASSERT_FALSE(ended());
    EXPECT_TRUE(window()->isWindowModified());

    // ---- converted; a Kelvin typed without Enter, Ctrl+W, Save
    ASSERT_NO_FATAL_FAILURE(click(ui()._step1));
    ASSERT_NO_FATAL_FAILURE(click(ui()._doConversions));
    ASSERT_TRUE(road::waitFor([&] { return doc_->bins().editBinItems().size() == 1; }, road::kWaitMs * 3))
        << doc_->bins().editBinItems().size() << " clips converted";
    ASSERT_NO_FATAL_FAILURE(click(ui()._step2));
    ASSERT_NO_FATAL_FAILURE(pickFirstClip());
    ASSERT_NE(kelvinField()->text(), "3200");
    ASSERT_NO_FATAL_FAILURE(focus(doc_));
    QTest::mouseClick(kelvinField(), Qt::LeftButton);
    // The click gives the field the keyboard, as typing needs.
    kelvinField()->setFocus();
    ASSERT_TRUE(road::waitFor([&] { return kelvinField()->hasFocus(); }, 10000)) << "the Kelvin field has not the keyboard";
    kelvinField()->selectAll();
    QTest::keyClicks(kelvinField(), "3200");
    ASSERT_EQ(kelvinField()->text(), "3200");
    ASSERT_NE(whiteBalance()->content(), nullptr) << "the typed Kelvin has no clip to go to";
    // A person's pause before the close, while the clip reports what it does.
    QTest::qWait(500);
    ASSERT_EQ(kelvinField()->text(), "3200") << "the typed Kelvin was taken back before the close";
    {
        alerts_.answerNext(kUnsavedQuestion, "Save");
        road::FileDialogAnswer answer(project);
        QTest::keyClick(window()->windowHandle(), Qt::Key_W, Qt::ControlModifier);
        ASSERT_TRUE(road::waitFor([&] { return alerts_.answered(); }, 10000)) << "Ctrl+W asked nothing";
        ASSERT_TRUE(road::waitFor([&] { return answer.answered(); })) << "Save asked for no name";
    }
    ASSERT_TRUE(road::waitFor([&] { return documents().empty(); })) << "Save did not close the window";

    // ---- opened again, unchanged: the Kelvin typed
    ASSERT_NO_FATAL_FAILURE(restart());
    EXPECT_TRUE(window()->windowTitle().startsWith("Kelvin")) << "the last project reopens";
    if (!ui()._editPage->isVisible()) {
        ASSERT_NO_FATAL_FAILURE(click(ui()._step2));
    }
    ASSERT_NO_FATAL_FAILURE(pickFirstClip());
    EXPECT_TRUE(road::waitFor([&] { return kelvinField()->text() == "3200"; }, 10000))
        << "the clip shows " << kelvinField()->text().toStdString() << " K, not the 3200 K typed before Ctrl+W";
    EXPECT_FALSE(window()->isWindowModified()) << "the saved project opened as changed";
    menuItem("terminate")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return ended(); })) << "a saved project did not quit";
}

// Two windows, one converting: Quit is refused before either closes, and nobody is asked about
// saving for a quit that cannot happen. Once the conversion is stopped, Quit asks and ends.
TEST_F(ProjectRoad, AQuitRefusedByAConvertingWindowClosesNeither)
{
    const QString longCard = root() + "/long card/ZORVI CARD/DCIM/100ZORVI";
    ASSERT_TRUE(QDir().mkpath(longCard));
    ASSERT_TRUE(road::run("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=size=320x180:rate=30000/1001:duration=60", "-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=48000:duration=60", "-c:v", "libx264", "-preset",
                                     "ultrafast", "-pix_fmt", "yuv420p", "-threads", "1", "-metadata:s:v:0",
                                     "handler_name=Zorvi Video Media Handler", "-c:a", "aac", "-ac", "2", "-shortest",
                                     longCard + "/ZORV0001.MP4"}));
    const QString project = root() + "/Documents/Quiet.zqs";
    ASSERT_TRUE(QDir().mkpath(root() + "/Documents"));
    QSettings().remove(QLatin1String(ZQSController::kLastProjectKey));

    // ---- a saved project in the first window
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    ZQSController* saved = doc_;
    {
        road::FileDialogAnswer answer(project);
        menuItem("saveDocument")->trigger();
        ASSERT_TRUE(answer.answered()) << "Save asked for no name";
    }
    ASSERT_TRUE(road::waitFor([&] { return QFileInfo(project).isDir() && !window()->isWindowModified(); }));

    // ---- a long clip converting in a second
    menuItem("newDocument")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return documents().size() == 2; }));
    ASSERT_NO_FATAL_FAILURE(focus(documents().back()));
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    ZQSController* converting = doc_;
    ASSERT_NO_FATAL_FAILURE(importPath(QFileInfo(longCard + "/../..").absoluteFilePath()));
    ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 1; })) << "the long clip is not listed";
    ui()._sourceClipTable->selectAll();
    ASSERT_NO_FATAL_FAILURE(click(ui()._addToConvert));
    ASSERT_NO_FATAL_FAILURE(click(ui()._doConversions));
    ASSERT_TRUE(road::waitFor([&] { return !converting->projectWindow().conversion().converting().empty(); }))
        << "the conversion did not start";

    // ---- Quit from the saved project's window: refused, both stay
    ASSERT_NO_FATAL_FAILURE(focus(saved));
    menuItem("terminate")->trigger();
    QStringList told;
    ASSERT_TRUE(road::waitFor([&] {
        told << alerts_.take();
        return !told.isEmpty();
    })) << "the refused quit said nothing";
    QTest::qWait(300);
    told << alerts_.take();
    EXPECT_EQ(road::headlines(told), QStringList{"Stop all conversions before closing project"}) << told.join(" | ").toStdString();
    EXPECT_EQ(documents(), (std::vector<ZQSController*>{saved, converting})) << "a window closed for a refused quit";
    EXPECT_TRUE(saved->window()->isVisible());
    EXPECT_TRUE(converting->window()->isVisible());
    EXPECT_FALSE(ended());
    EXPECT_FALSE(converting->projectWindow().conversion().converting().empty()) << "the refused quit stopped the conversion";

    // ---- the conversion stopped: Quit asks about the new window's import, and Don't Save ends
    ASSERT_NO_FATAL_FAILURE(focus(converting));
    {
        QTableWidget* queue = ui()._conversionTable;
        QTest::mouseClick(queue->viewport(), Qt::LeftButton, {}, queue->visualRect(queue->model()->index(0, 0)).center());
    }
    ASSERT_NO_FATAL_FAILURE(click(ui()._removeFromWorkList));
    ASSERT_TRUE(road::waitFor([&] { return converting->projectWindow().conversion().converting().empty(); }))
        << "the conversion goes on";
    alerts_.answerNext(kUnsavedQuestion, "Don't Save");
    menuItem("terminate")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return alerts_.answered(); })) << "quitting with a change asked nothing";
    ASSERT_TRUE(road::waitFor([&] { return ended(); })) << "Don't Save did not end the program";
    EXPECT_TRUE(alerts_.take().isEmpty());
}

// A project saved, then saved as another: the save panel starts beside the first package, never
// inside it, and the second lands beside it. File > Open starts there too. The first opened,
// changed and saved again keeps the second, and keeps one that an older version had saved
// inside its package.
TEST_F(ProjectRoad, AProjectSavedAsAnotherLandsBesideItAndBothStay)
{
    const QString folder = root() + "/Documents/Packages";
    const QString a = folder + "/A.zqs", b = folder + "/B.zqs";
    ASSERT_TRUE(QDir().mkpath(folder));
    QSettings().remove(QLatin1String(ZQSController::kLastProjectKey));

    // ---- A: the card imported, Ctrl+S, its name typed
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    ASSERT_NO_FATAL_FAILURE(importCard());
    {
        road::FileDialogAnswer answer(a);
        ASSERT_NO_FATAL_FAILURE(focus(doc_));
        QTest::keyClick(window(), Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(road::waitFor([&] { return answer.answered(); })) << "Ctrl+S asked for no name";
    }
    ASSERT_TRUE(road::waitFor([&] { return QFileInfo(a).isDir() && !window()->isWindowModified(); }))
        << "A was not saved";

    // ---- Save As: the panel shows A's folder with A offered by name; B typed goes beside A
    {
        QString startedIn, offered;
        road::FileDialogAnswer answer("B.zqs", [&](QFileDialog& d) {
            startedIn = d.directory().absolutePath();
            if (auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) offered = name->text();
        });
        ASSERT_NO_FATAL_FAILURE(focus(doc_));
        QTest::keyClick(window(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(road::waitFor([&] { return answer.answered(); })) << "Ctrl+Shift+S asked for no name";
        EXPECT_EQ(startedIn, folder) << "the save panel started in " << startedIn.toStdString();
        EXPECT_EQ(offered, "A.zqs");
    }
    ASSERT_TRUE(road::waitFor([&] { return QFileInfo(b).isDir() && !window()->isWindowModified(); }))
        << "B is not beside A; told: " << alerts_.take().join(" | ").toStdString();
    EXPECT_FALSE(QFileInfo::exists(a + "/B.zqs")) << "B was saved inside A's package";
    EXPECT_TRUE(window()->windowTitle().startsWith("B[*]")) << window()->windowTitle().toStdString();
    ZQSController* windowOfB = doc_;

    // ---- an older version's B left inside A's package
    ASSERT_TRUE(road::run("cp", {"-a", b, a + "/B.zqs"}));
    const QByteArray savedB = mainFile(b);
    ASSERT_FALSE(savedB.isEmpty());

    // ---- File > Open starts beside the packages; A typed opens in its own window
    {
        QString startedIn;
        road::FileDialogAnswer answer(a, [&](QFileDialog& d) { startedIn = d.directory().absolutePath(); });
        menuItem("openDocument")->trigger();
        ASSERT_TRUE(answer.answered()) << "no open dialog";
        EXPECT_EQ(startedIn, folder) << "the open panel started in " << startedIn.toStdString();
    }
    ASSERT_TRUE(road::waitFor([&] { return documents().size() == 2; }))
        << "A did not open; told: " << alerts_.take().join(" | ").toStdString();
    ASSERT_NO_FATAL_FAILURE(focus(documents().back()));
    ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 2; })) << "A's clips";

    // ---- A changed and saved with Ctrl+S: both Bs stay whole
    if (!ui()._sourceClipTable->isVisible()) {
        ASSERT_NO_FATAL_FAILURE(click(ui()._step1));
    }
    ui()._sourceClipTable->selectRow(0);
    menuItem("delete")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 1 && window()->isWindowModified(); }));
    ASSERT_NO_FATAL_FAILURE(focus(doc_));
    QTest::keyClick(window(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(road::waitFor([&] { return !window()->isWindowModified(); })) << "Ctrl+S did not save A";
    EXPECT_EQ(mainFile(b), savedB);
    EXPECT_EQ(mainFile(a + "/B.zqs"), savedB) << "A's save removed the project inside its package";
    EXPECT_TRUE(windowOfB->window()->isVisible());
    EXPECT_TRUE(alerts_.take().isEmpty());
}

// Quit with two changed windows: Save in the first names and writes it, Cancel in the second keeps
// the program open. The first window is titled by its new file at once, not at the next save.
TEST_F(ProjectRoad, SavedInTheQuitQuestionTheWindowIsTitledByItsFile)
{
    const QString project = root() + "/Documents/Packages/Quit Saved.zqs";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(project).path()));
    QSettings().remove(QLatin1String(ZQSController::kLastProjectKey));

    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    ZQSController* first = doc_;
    ASSERT_NO_FATAL_FAILURE(importCard());
    menuItem("newDocument")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return documents().size() == 2; }));
    ASSERT_NO_FATAL_FAILURE(focus(documents().back()));
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    ASSERT_NO_FATAL_FAILURE(importCard());
    ZQSController* second = doc_;
    ASSERT_NO_FATAL_FAILURE(focus(first));
    ASSERT_TRUE(window()->windowTitle().startsWith("Untitled[*]")) << window()->windowTitle().toStdString();

    // The first window's question is answered Save; once it is, the second's will be Cancel.
    alerts_.answerNext("\"Untitled\"?", "Save");
    bool savedAnswered = false;
    QTimer armCancel;
    armCancel.setInterval(20);
    QObject::connect(&armCancel, &QTimer::timeout, [&] {
        if (!savedAnswered && alerts_.answered()) {
            savedAnswered = true;
            alerts_.answerNext("\"Untitled 2\"?", "Cancel");
        }
    });
    armCancel.start();
    road::FileDialogAnswer answer(project);
    QTest::keyClick(window(), Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(road::waitFor([&] { return savedAnswered && alerts_.answered(); })) << "the quit asked less than twice";
    ASSERT_TRUE(answer.answered()) << "Save asked for no name";
    armCancel.stop();
    QTest::qWait(200);
    EXPECT_FALSE(ended());
    EXPECT_EQ(documents(), (std::vector<ZQSController*>{first, second})) << "a window closed for a cancelled quit";
    EXPECT_TRUE(QFileInfo(project).isDir()) << "Save wrote no project";
    EXPECT_TRUE(first->window()->windowTitle().startsWith("Quit Saved[*]"))
        << "the saved window is titled " << first->window()->windowTitle().toStdString();
    EXPECT_FALSE(first->window()->isWindowModified());
    EXPECT_TRUE(alerts_.take().isEmpty());
}

TEST_F(ProjectRoad, TheExportDialogKeepsOneLayoutForEveryPreset)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    ASSERT_NO_FATAL_FAILURE(importCard());
    ASSERT_NO_FATAL_FAILURE(convertAll(2));
    ASSERT_NO_FATAL_FAILURE(openEditPageWithBlankTemplate());
    // The 30 fps clip alone is exported.
    ASSERT_NO_FATAL_FAILURE(exportTheThirtyFpsClip());

    std::map<QString, QRect> first;
    QStringList changes, overlaps, notes;
    OnFileDialog onDialog([&](QFileDialog& dialog) {
        auto* options = dialog.findChild<qb::document::ExportOptionsView*>();
        if (!options) {
            ADD_FAILURE() << "the export dialog has no options";
            dialog.reject();
            return;
        }
        // Where every control of the dialog and of its options sits, in the dialog.
        const auto places = [&] {
            std::map<QString, QRect> at;
            for (QWidget* w : dialog.findChildren<QWidget*>()) {
                if (w->objectName().isEmpty() && w->parentWidget() != options) continue;
                // The dialog's own hidden parts (a scroll bar not needed) are nowhere a person looks.
                if (!w->isVisible() && w->parentWidget() != options) continue;
                const QString name = w->objectName().isEmpty()
                                         ? QStringLiteral("options.") + w->metaObject()->className() +
                                               QString::number(options->children().indexOf(w))
                                         : w->objectName();
                at[name] = QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size());
            }
            return at;
        };
        const auto look = [&](const QString& what) {
            QCoreApplication::processEvents();
            const auto now = places();
            if (first.empty()) first = now;
            for (const auto& [name, rect] : now)
                if (first.count(name) && first[name] != rect) changes << what + ": " + name;
            // Shown labels of the options never lie over one another.
            QList<QLabel*> labels;
            for (QLabel* l : options->findChildren<QLabel*>())
                if (l->isVisible() && !l->text().isEmpty()) labels << l;
            for (int i = 0; i < labels.size(); ++i)
                for (int j = i + 1; j < labels.size(); ++j)
                    if (labels[i]->geometry().intersects(labels[j]->geometry()))
                        overlaps << what + ": " + labels[i]->text() + " / " + labels[j]->text();
            // The preset box whole inside the options.
            QComboBox* preset = options->presetOptions;
            if (!options->rect().contains(preset->geometry()) || preset->height() < preset->minimumSizeHint().height())
                overlaps << what + ": the preset box is clipped";
            if (options->rateChange->isVisible()) notes << what + ": " + options->rateChange->text();
        };
        for (int i = 0; i < options->presetOptions->count(); ++i) {
            options->presetOptions->setCurrentIndex(i);
            look(options->presetOptions->itemText(i));
        }
        for (QRadioButton* codec : {options->encodeIntermediate, options->encodeH264}) {
            QTest::mouseClick(codec, Qt::LeftButton);
            look("Custom, " + codec->text());
        }
        // Preset 2 on the 30 fps clip writes 29.97: the dialog says so.
        options->presetOptions->setCurrentIndex(options->presetOptions->findData(2));
        QCoreApplication::processEvents();
        EXPECT_TRUE(options->rateChange->isVisible() && options->rateChange->text().contains("30") &&
                    options->rateChange->text().contains("29.97"))
            << "the rate change is not told: " << options->rateChange->text().toStdString();
        dialog.reject();
    });
    ASSERT_NO_FATAL_FAILURE(click(ui()._exportMovieButton));
    ASSERT_TRUE(road::waitFor([&] { return onDialog.seen(); })) << "no export dialog";
    EXPECT_TRUE(changes.isEmpty()) << "moved or resized with the preset: " << changes.join("; ").toStdString();
    EXPECT_TRUE(overlaps.isEmpty()) << overlaps.join("; ").toStdString();
    EXPECT_FALSE(first.empty());
    EXPECT_FALSE(doc_->projectWindow().exportPage().isExportingMovie()) << "a cancelled dialog exports nothing";
}

// The export's end is told: the person exports the 30 fps clip from the export page, watches the
// progress and is told that the movie was exported, by its name.
namespace {

// The close button of `window`'s frame pressed, as the window manager tells the program of it: a
// WM_PROTOCOLS message carrying WM_DELETE_WINDOW.
bool pressFrameCloseButton(QWidget* window)
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || !window) return false;
    const auto atom = [&](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return found;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window->winId());
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    return xcb_flush(connection) > 0;
}

}  // namespace

// The Edit menu names what Undo would take back, on the page of the edit and on the import page
// alike; and a window asked to close while it exports says why it stays, and closes once its
// export is cancelled.
TEST_F(ProjectRoad, UndoNamesItsStepAndAnExportingWindowSaysWhyItStays)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    ASSERT_NO_FATAL_FAILURE(openExportPageWithTheThirtyFpsClip());
    alerts_.take();

    // The Edit menu opened from the menu bar with the pointer; the Undo item's text as it shows.
    const auto undoAsShown = [&]() -> QString {
        QAction* undo = menuItem("undo");
        auto* edit = undo ? qobject_cast<QMenu*>(undo->parent()) : nullptr;
        if (!edit) return "no Edit menu";
        QMenuBar* bar = window()->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(edit->menuAction()).center());
        if (!road::waitFor([&] { return edit->isVisible(); })) return "the Edit menu did not open";
        const QString text = undo->text();
        QTest::keyClick(edit, Qt::Key_Escape);
        road::waitFor([&] { return !edit->isVisible(); });
        return text;
    };

    // ---- a clip dropped on the storyboard: Undo says so, on the import page too
    ASSERT_NO_FATAL_FAILURE(dropTheFirstClipEightTimes());
    ASSERT_TRUE(road::waitFor([&] { return doc_->undoStack()->canUndo(); })) << "the drop left nothing to undo";
    EXPECT_EQ(undoAsShown(), "&Undo Add Clip");
    ASSERT_NO_FATAL_FAILURE(click(ui()._step1));
    EXPECT_EQ(undoAsShown(), "&Undo Add Clip") << "the import page hides what Ctrl+Z takes back";

    // ---- saved, then exported; Ctrl+W while the export runs
    {
        road::FileDialogAnswer answer(root() + "/Documents/Exporting.zqs");
        ASSERT_TRUE(QDir().mkpath(root() + "/Documents"));
        menuItem("saveDocument")->trigger();
        ASSERT_TRUE(road::waitFor([&] { return answer.answered() && !window()->isWindowModified(); }))
            << "the project was not saved; " << road::shownWindows();
    }
    ASSERT_NO_FATAL_FAILURE(click(ui()._step2));
    const QString movie = root() + "/Videos/Never Kept.mov";
    QDialog* sheet = nullptr;
    ASSERT_NO_FATAL_FAILURE(startLongExport(movie, sheet));
    ASSERT_TRUE(doc_->projectWindow().exportPage().isExportingMovie()) << "the export ended before the road could close its window";

    const QPointer<QMainWindow> closing = window();
    // The frame's close button: the window says why it stays, and Keep Exporting keeps both.
    alerts_.answerNext(QStringLiteral("cannot close while"), QLatin1String(qb::document::ExportPage::kKeepExportingText));
    ASSERT_TRUE(pressFrameCloseButton(window()));
    EXPECT_TRUE(road::waitFor([&] { return alerts_.answered(); })) << "the close button under the export said nothing";
    EXPECT_TRUE(closing && closing->isVisible());
    ASSERT_TRUE(doc_->projectWindow().exportPage().isExportingMovie()) << "the export ended before the road could close its window";
    // Ctrl+W where the keyboard is, on the sheet: Cancel Export ends the export and the window.
    alerts_.answerNext(QStringLiteral("cannot close while"), QLatin1String(qb::document::ExportPage::kCancelExportText));
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    QTest::keyClick(sheet, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(road::waitFor([&] { return alerts_.answered(); })) << "Ctrl+W under the export said nothing";
    EXPECT_TRUE(road::waitFor([&] { return !closing || !closing->isVisible(); }))
        << "the window stayed after its export was cancelled";
    EXPECT_FALSE(QFileInfo::exists(movie)) << "the cancelled export kept its movie";
    const QString told = alerts_.take().join(" | ");
    EXPECT_FALSE(told.contains("exported")) << "the cancelled export was told as done: " << told.toStdString();
    if (!told.isEmpty()) std::fprintf(stderr, "[road] also told: %s\n", qPrintable(told));
}

// An export is the window's own business: another project window stays usable (its Window menu
// opens, its pages turn) while one exports, and a stray key does not end the export: Return does
// nothing on the progress sheet, Escape asks and Keep Exporting goes on; Cancel Export ends it.
TEST_F(ProjectRoad, AnExportLeavesOtherWindowsUsableAndAStrayKeyDoesNotEndIt)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    ZQSController* exporting = doc_;
    step("another project window");
    menuItem("newDocument")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return documents().size() == 2; }));
    ZQSController* other = documents().back();
    ASSERT_NO_FATAL_FAILURE(focus(other));
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    ASSERT_NO_FATAL_FAILURE(focus(exporting));

    step("an export long enough to be interrupted");
    ASSERT_NO_FATAL_FAILURE(openExportPageWithTheThirtyFpsClip());
    alerts_.take();
    ASSERT_NO_FATAL_FAILURE(dropTheFirstClipEightTimes());
    const QString movie = root() + "/Videos/Interrupted.mov";
    QDialog* sheet = nullptr;
    ASSERT_NO_FATAL_FAILURE(startLongExport(movie, sheet));
    qb::document::ExportPage& page = doc_->projectWindow().exportPage();
    // The screen has no window manager to hand the new window the keyboard: given as one would.
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet, road::kWaitMs)) << "the progress sheet has not the keyboard";
    shot("export-sheet");

    step("Return on the progress sheet");
    // What the steps before told (the template's save question) is not Return's.
    alerts_.take();
    ASSERT_NO_FATAL_FAILURE(xkey("Return"));
    QTest::qWait(500);
    ASSERT_TRUE(page.isExportingMovie()) << "Return ended the export";
    EXPECT_TRUE(sheet->isVisible());
    const QStringList told = alerts_.take();
    EXPECT_TRUE(told.isEmpty()) << "Return asked: " << told.join(" | ").toStdString();

    step("Escape asks; Keep Exporting goes on");
    alerts_.answerNext(QStringLiteral("Cancel the export of Interrupted.mov?"),
                       QLatin1String(qb::document::ExportPage::kKeepExportingText));
    ASSERT_NO_FATAL_FAILURE(xkey("Escape"));
    ASSERT_TRUE(road::waitFor([&] { return alerts_.answered(); })) << "Escape asked nothing: " << road::shownWindows();
    QTest::qWait(300);
    ASSERT_TRUE(page.isExportingMovie()) << "Keep Exporting ended the export";
    EXPECT_TRUE(sheet->isVisible()) << "Keep Exporting took the progress sheet away";

    step("the other project window meanwhile");
    ASSERT_NO_FATAL_FAILURE(road::focusWindow(other));
    QMenuBar* bar = other->window()->menuBar();
    QMenu* windowMenu = nullptr;
    for (QAction* title : bar->actions())
        if (title->menu() && title->text().remove('&') == QLatin1String("Window")) windowMenu = title->menu();
    ASSERT_TRUE(windowMenu);
    ASSERT_NO_FATAL_FAILURE(xclick(bar, bar->actionGeometry(windowMenu->menuAction()).center()));
    ASSERT_TRUE(road::waitFor([&] { return windowMenu->isVisible(); })) << "the other window's Window menu does not open";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(windowMenu, road::kWaitMs));
    shot("export-other-window-menu");
    // Through it, back to the window that exports: its sheet still up, the export still running.
    QAction* back = nullptr;
    for (QAction* action : windowMenu->actions())
        if (action->isCheckable() && action->isVisible() && !action->isChecked()) back = action;
    ASSERT_TRUE(back) << "the Window menu lists no other window";
    ASSERT_NO_FATAL_FAILURE(xclick(windowMenu, windowMenu->actionGeometry(back).center()));
    ASSERT_TRUE(road::waitFor([&] { return !windowMenu->isVisible(); }));
    EXPECT_TRUE(road::waitFor([&] {
        QWidget* active = QApplication::activeWindow();
        return active == exporting->window() || active == sheet;
    })) << "the Window menu did not bring the exporting window forward";
    ASSERT_TRUE(page.isExportingMovie()) << "the export ended while the other window was used";

    step("Cancel Export ends it");
    ASSERT_NO_FATAL_FAILURE(road::focusWindow(exporting));
    // Above its window, as a window manager keeps a window's dialog.
    sheet->raise();
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet, road::kWaitMs));
    shot("export-cancel");
    alerts_.answerNext(QStringLiteral("Cancel the export of Interrupted.mov?"),
                       QLatin1String(qb::document::ExportPage::kCancelExportText));
    auto* cancel = sheet->findChild<QPushButton*>();
    ASSERT_TRUE(cancel);
    ASSERT_NO_FATAL_FAILURE(xclick(cancel, cancel->rect().center()));
    ASSERT_TRUE(road::waitFor([&] { return alerts_.answered(); }))
        << "Cancel asked nothing; told: " << alerts_.take().join(" | ").toStdString() << "; " << road::shownWindows();
    EXPECT_TRUE(road::waitFor([&] { return !page.isExportingMovie() && !sheet->isVisible(); }, road::kWaitMs * 2))
        << "Cancel Export did not end the export";
    EXPECT_FALSE(QFileInfo::exists(movie)) << "the cancelled export kept its movie";
}

TEST_F(ProjectRoad, AFinishedExportIsTold)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    ASSERT_NO_FATAL_FAILURE(openExportPageWithTheThirtyFpsClip());
    alerts_.take();

    const QString movie = root() + "/Videos/Surf Clip.mov";
    ASSERT_TRUE(QDir().mkpath(root() + "/Videos"));
    road::FileDialogAnswer answer(movie);
    ASSERT_NO_FATAL_FAILURE(click(ui()._exportMovieButton));
    ASSERT_TRUE(road::waitFor([&] { return answer.answered(); })) << "no export dialog";
    ASSERT_TRUE(road::waitFor([&] { return !doc_->projectWindow().exportPage().isExportingMovie() && QFileInfo::exists(movie); },
                              road::kWaitMs * 3))
        << "the export did not finish; told: " << alerts_.take().join(" | ").toStdString();
    // What the person is told once the bar is full: the movie's name, in a message of its own.
    QStringList told;
    ASSERT_TRUE(road::waitFor([&] {
        told << alerts_.take();
        return !told.isEmpty();
    })) << "the export's end passed unsaid";
    EXPECT_EQ(road::headlines(told), QStringList{"Surf Clip.mov was exported."});
    EXPECT_FALSE(doc_->projectWindow().exportPage().exportProgressSheet()->isVisible()) << "the progress sheet stayed up";
    const auto probe = road::run("ffprobe", {"-v", "error", "-select_streams", "v", "-count_frames", "-show_entries",
                                             "stream=nb_read_frames", "-of", "csv=p=0", movie});
    ASSERT_TRUE(probe) << "ffprobe could not read the movie";
    // Two seconds, at the 29.97 frames a second the preset writes.
    EXPECT_NEAR(probe->trimmed().toInt(), 60, 1) << probe->toStdString();
}

// ---- An export killed in its middle

namespace {

constexpr const char* kKilledExportName = "Kept Clip.mov";

// The part-movies beside `movie` in its folder: what an export writes until the movie is whole.
QStringList partMovies(const QString& movie)
{
    const QFileInfo info(movie);
    return info.dir().entryList({"." + info.fileName() + ".qbexport-*"}, QDir::Files | QDir::Hidden | QDir::System);
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether process `pid` is stopped (by a signal), as the kernel tells.
bool isStopped(qint64 pid)
{
    const QByteArray stat = bytesOf(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype end = stat.lastIndexOf(')');
    return end >= 0 && end + 2 < stat.size() && stat[end + 2] == 'T';
}

}  // namespace

// The person exports the 30 fps clip over a movie of theirs, and the program is killed (SIGKILL)
// while it writes. Their movie stays byte for byte, the part-movie is hidden beside it, and it is
// gone as soon as the program starts again; the export made then is whole.
TEST_F(ProjectRoad, AnExportKilledMidwayLeavesNothingOnceTheProgramStartsAgain)
{
    const QString movie = root() + "/Videos/" + kKilledExportName;
    const QString records = root() + "/.local/share/com.zorvi.quorbeamStudio/Running Jobs";
    ASSERT_TRUE(QDir().mkpath(root() + "/Videos"));
    const QByteArray earlier = "the person's earlier movie";
    {
        QFile file(movie);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size());
    }

    // The program exporting, in a process of its own in this home: it stops itself once part of
    // the movie is written, and is killed there.
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QB_ROAD_HOME", root());
    program.setProcessEnvironment(environment);
    program.start(QCoreApplication::applicationFilePath(),
                  {"--gtest_also_run_disabled_tests", "--gtest_filter=ProjectRoad.DISABLED_ExportStoppedMidway"});
    ASSERT_TRUE(program.waitForStarted(road::kWaitMs));
    const qint64 pid = program.processId();
    ASSERT_TRUE(road::waitFor([&] { return isStopped(pid) || program.state() == QProcess::NotRunning; },
                              road::kWaitMs * 4))
        << "the program neither exported nor ended";
    ASSERT_TRUE(isStopped(pid)) << "the program ended before its export could be killed";
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(program.waitForFinished(road::kWaitMs));
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
    const QStringList left = partMovies(movie);
    ASSERT_EQ(left.size(), 1) << "the killed export left: " << left.join(", ").toStdString();
    EXPECT_GT(QFileInfo(QFileInfo(movie).dir().filePath(left.front())).size(), 0);
    EXPECT_EQ(bytesOf(movie), earlier) << "the chosen name was taken before the movie was whole";
    EXPECT_EQ(QDir(records).entryList(QDir::Files).size(), 1) << "the killed export's folder is not recorded";

    // Started again, the program cleans the folder before anything is written into it.
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_TRUE(partMovies(movie).isEmpty())
        << "the killed export's part-movie stays after the start: " << partMovies(movie).join(", ").toStdString();
    EXPECT_TRUE(QDir(records).entryList(QDir::Files).isEmpty())
        << "records left: " << QDir(records).entryList(QDir::Files).join(", ").toStdString();
    EXPECT_EQ(bytesOf(movie), earlier);

    // The export made now replaces the earlier movie, whole.
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    ASSERT_NO_FATAL_FAILURE(openExportPageWithTheThirtyFpsClip());
    alerts_.take();
    alerts_.answerNext(QStringLiteral("already exists"), QStringLiteral("Yes"));
    road::FileDialogAnswer answer(movie);
    ASSERT_NO_FATAL_FAILURE(click(ui()._exportMovieButton));
    ASSERT_TRUE(road::waitFor([&] { return answer.answered(); })) << "no export dialog";
    EXPECT_TRUE(alerts_.answered()) << "replacing the earlier movie was not asked";
    ASSERT_TRUE(road::waitFor([&] { return !doc_->projectWindow().exportPage().isExportingMovie() && bytesOf(movie) != earlier; },
                              road::kWaitMs * 3))
        << "the export did not finish; told: " << alerts_.take().join(" | ").toStdString();
    EXPECT_TRUE(partMovies(movie).isEmpty()) << partMovies(movie).join(", ").toStdString();
    const auto frames = road::run("ffprobe", {"-v", "error", "-select_streams", "v", "-count_frames", "-show_entries",
                                              "stream=nb_read_frames", "-of", "csv=p=0", movie});
    ASSERT_TRUE(frames) << "ffprobe could not read the movie";
    EXPECT_NEAR(frames->trimmed().toInt(), 60, 1) << frames->toStdString();
    EXPECT_EQ(road::run("ffmpeg", {"-nostdin", "-v", "error", "-i", movie, "-f", "null", "-"}, true), QByteArray())
        << "the movie does not decode cleanly";
}

// The program whose export the road above kills, run by it as a process of its own (never alone):
// it exports the 30 fps clip over the person's movie and stops itself once part of the new movie
// is written.
TEST_F(ProjectRoad, DISABLED_ExportStoppedMidway)
{
    const QString movie = root() + "/Videos/" + kKilledExportName;
    const QByteArray earlier = bytesOf(movie);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    ASSERT_NO_FATAL_FAILURE(openExportPageWithTheThirtyFpsClip());
    alerts_.answerNext(QStringLiteral("already exists"), QStringLiteral("Yes"));
    road::FileDialogAnswer answer(movie);
    // The panel is modal: once the click returns, the export has been started.
    ASSERT_NO_FATAL_FAILURE(click(ui()._exportMovieButton));
    ASSERT_TRUE(answer.answered()) << "no export dialog";
    ASSERT_TRUE(doc_->projectWindow().exportPage().isExportingMovie()) << "the export did not start";
    // Watched without the event loop: the engine writes on threads of its own.
    QElapsedTimer watching;
    watching.start();
    while (watching.elapsed() < road::kWaitMs && bytesOf(movie) == earlier) {
        for (const QString& part : partMovies(movie))
            if (QFileInfo(QFileInfo(movie).dir().filePath(part)).size() > 0) std::raise(SIGSTOP);
        QThread::msleep(1);
    }
    ADD_FAILURE() << "the export ended before it could be stopped";
}

// ---- Converted movies moved between sessions

// The movie file of each clip in the edit bin, in row order.
QStringList editBinFiles(const ZQSController& document)
{
    QStringList out;
    for (const auto& clip : document.bins().editBinItems()) {
        std::string name;
        if (auto* codec = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD*>(clip.get()))
            codec->getFileName(&name);
        out << QString::fromStdString(name);
    }
    return out;
}

// The movies named by the main file's edit-bin records.
QStringList savedEditBinMovies(const QByteArray& mainFile)
{
    QStringList out;
    for (const QJsonValue& record : QJsonDocument::fromJson(mainFile).object().value("EditBin").toArray())
        out << QUrl(record.toObject().value("moviepath").toString()).toLocalFile();
    return out;
}

TEST_F(ProjectRoad, ConvertedMoviesMovedAreFoundOnceAndStayInTheEditBin)
{
    const QString relinkCard = root() + "/relink card/ZORVI CARD";
    const QString project = root() + "/Documents/Moved Clips.zqs";
    const QString moved = root() + "/Moved movies";
    ASSERT_TRUE(QDir().mkpath(root() + "/Documents"));
    ASSERT_TRUE(QDir().mkpath(moved));
    {
        // Three camera movies shot apart, named apart from the other roads' conversions.
        const QString folder = relinkCard + "/DCIM/100ZORVI";
        ASSERT_TRUE(QDir().mkpath(folder));
        const char* colours[] = {"0xC83228", "0x2846C8", "0x28C846"};
        for (int i = 0; i < 3; ++i)
            ASSERT_NO_FATAL_FAILURE(road::makeCameraMovie(folder + QStringLiteral("/ZORV%1.MP4").arg(21 + i, 4, 10, QChar('0')),
                                                          colours[i], "30", 440 + 220 * i, 10 * i));
    }

    // ---- three clips converted into the edit bin and dropped on the storyboard, then saved
    // A new project, whatever the roads before left to reopen.
    QSettings().remove(QLatin1String(ZQSController::kLastProjectKey));
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_TRUE(window()->windowTitle().startsWith("Untitled")) << window()->windowTitle().toStdString();
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    ASSERT_NO_FATAL_FAILURE(importPath(relinkCard));
    ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 3; }))
        << ui()._sourceClipTable->rowCount() << " clips listed";
    ASSERT_NO_FATAL_FAILURE(convertAll(3));
    const QStringList converted = editBinFiles(*doc_);

    ASSERT_NO_FATAL_FAILURE(openEditPageWithBlankTemplate());
    {
        ASSERT_TRUE(timelineShown()) << "no storyboard on the edit page";
        for (int row = 0; row < 3; ++row) {
            // Each near the track's right end, after the clips dropped before it.
            const int x = timelineWindow()->width() * 4 / 5;
            const auto track = findOnTimeline(isVideoRow, x, x + 1);
            ASSERT_TRUE(track && dropBinRow(row, *track + QPoint(0, 12))) << "the storyboard refused edit-bin row " << row;
            ASSERT_TRUE(road::waitFor([&] { return storyboardFiles().size() == row + 1; }))
                << storyboardFiles().size() << " clips on the storyboard after dropping row " << row;
        }
        QStringList used = storyboardFiles();
        used.sort();
        QStringList bin = converted;
        bin.sort();
        EXPECT_EQ(used, bin) << "the storyboard uses the edit bin's movies";
    }
    // Saved from the import page, where the project then opens again.
    ASSERT_NO_FATAL_FAILURE(click(ui()._step1));
    {
        road::FileDialogAnswer answer(project);
        menuItem("saveDocument")->trigger();
        ASSERT_TRUE(road::waitFor([&] { return answer.answered(); })) << "Save asked for no name";
    }
    ASSERT_TRUE(road::waitFor([&] { return !mainFile(project).isEmpty() && !window()->isWindowModified(); }))
        << "no project saved at " << project.toStdString();
    ASSERT_EQ(savedEditBinMovies(mainFile(project)), converted);

    // ---- quit, move the converted movies to another folder, start again
    menuItem("terminate")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return ended(); })) << "the saved project did not quit";
    QStringList movedFiles;
    for (const QString& movie : converted) {
        const QString to = moved + "/" + QFileInfo(movie).fileName();
        ASSERT_TRUE(QFile::rename(movie, to)) << movie.toStdString();
        movedFiles << to;
    }
    // A note kept under the first movie's name, which a person may pick by mistake.
    const QString note = root() + "/Notes/" + QFileInfo(movedFiles.front()).fileName();
    ASSERT_TRUE(QDir().mkpath(root() + "/Notes"));
    {
        QFile text(note);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("The first surf of the day, to cut short.\n");
    }
    alerts_.take();
    {
        // The program asks for the first movie: the note is refused with the reason and the
        // question comes again; the others are found beside the movie then chosen.
        road::RelinkAnswers relink({note, movedFiles.front()});
        ASSERT_NO_FATAL_FAILURE(restart());
        EXPECT_TRUE(window()->windowTitle().startsWith("Moved Clips")) << "the last project reopens";
        ASSERT_TRUE(road::waitFor([&] { return ui()._qbMovClipTable->rowCount() == 3; }))
            << "the edit bin shows " << ui()._qbMovClipTable->rowCount() << " clips after the relink";
        const QString title = "Find Missing File: " + QFileInfo(movedFiles.front()).fileName();
        EXPECT_EQ(relink.asked(), (QStringList{title, title}));
        // Each time: that the project's media moved, and the rate and size it stored for the clip.
        const QString said = "The project's media moved or were not found: “" + QFileInfo(movedFiles.front()).fileName() +
                             "” is no longer where the project last saw it. Choose the file where it is now, or "
                             "Cancel to leave the clip missing. | 30.00 fps | 320 x 180";
        EXPECT_EQ(relink.shown(), (QStringList{said, said}));
        EXPECT_EQ(road::headlines(alerts_.take()),
                  QStringList{"“" + note + "” cannot replace “" + QFileInfo(movedFiles.front()).fileName() +
                              "”: it cannot be read as a movie: it is cut short, damaged or not a movie at all."});
        EXPECT_EQ(editBinFiles(*doc_), movedFiles);
        QStringList used = storyboardFiles();
        used.sort();
        QStringList expected = movedFiles;
        expected.sort();
        EXPECT_EQ(used, expected) << "the storyboard's clips";
        EXPECT_TRUE(window()->isWindowModified()) << "the relinked project reads as unchanged";
        // The edit page is no save: the relink is still to be saved, and Quit asks.
        ASSERT_NO_FATAL_FAILURE(click(ui()._step2));
        ASSERT_TRUE(road::waitFor([&] { return ui()._editPage->isVisible(); }));
        QTest::qWait(300);  // what the page queued has run
        EXPECT_TRUE(window()->isWindowModified()) << "2 Edit cleared the relink's unsaved mark";
        alerts_.answerNext(kUnsavedQuestion, "Cancel");
        QTest::keyClick(window(), Qt::Key_Q, Qt::ControlModifier);
        EXPECT_TRUE(road::waitFor([&] { return alerts_.answered(); }, 10000)) << "Ctrl+Q would lose the relink unasked";
        ASSERT_FALSE(ended());
    }

    // ---- the next save writes the edit bin at the new paths
    menuItem("saveDocument")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return !window()->isWindowModified(); })) << "Save left the window changed";
    EXPECT_EQ(savedEditBinMovies(mainFile(project)), movedFiles);

    // ---- and the project opens again without asking
    menuItem("terminate")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return ended(); }));
    {
        road::RelinkAnswers relink({});
        ASSERT_NO_FATAL_FAILURE(restart());
        ASSERT_TRUE(road::waitFor([&] { return ui()._qbMovClipTable->rowCount() == 3; }))
            << "the edit bin shows " << ui()._qbMovClipTable->rowCount() << " clips";
        EXPECT_EQ(editBinFiles(*doc_), movedFiles);
        EXPECT_EQ(storyboardFiles().size(), 3);
        EXPECT_TRUE(relink.asked().isEmpty()) << relink.asked().join(", ").toStdString();
        EXPECT_FALSE(window()->isWindowModified());
    }
}

}  // namespace
