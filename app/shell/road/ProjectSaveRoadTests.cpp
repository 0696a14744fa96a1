// The project road, saving and closing: a person's project from the first window to the saved
// package and back, through the program built as main() builds it, on a real X screen. New windows
// open whole and numbered, file dialogs open where the person's files are, unsaved changes are
// asked about on close and quit (Save, Don't Save, Cancel), a signal loses nothing saved, File >
// Open opens a saved package by its folder or its main file, a storyboard the program cannot read
// is told with its cause and kept in the file by saving, a project saved as another lands beside
// it, never inside its package, and a save from the quit question retitles its window. A queued
// conversion stays a change when the edit page opens, and a Kelvin typed but not entered when the
// window closes is the one saved.
#include "ProjectRoadFixture.h"

namespace {

using namespace project_road;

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

}  // namespace
