// The project road, exporting: the export dialog keeps one layout for every preset, Edit > Undo
// names its step on every page, a window closed while it exports says why it stays until the
// export is cancelled, an export leaves other windows usable and a stray key does not end it, a
// finished export is told, and an export killed in its middle leaves nothing once the program
// starts again.
#include "ProjectRoadFixture.h"

namespace {

using namespace project_road;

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

// The export's end is told: the person exports the 30 fps clip from the export page, watches the
// progress and is told that the movie was exported, by its name.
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
    environment.insert("QB_ROAD_CHILD", "ProjectRoadChild.ExportStoppedMidway");
    program.setProcessEnvironment(environment);
    program.start(QCoreApplication::applicationFilePath(), QStringList());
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

// The program whose export the road above kills, run by it as a process of its own (a child road,
// which runs only when named): it exports the 30 fps clip over the person's movie and stops itself
// once part of the new movie is written.
class ProjectRoadChild : public ProjectRoad {};

TEST_F(ProjectRoadChild, ExportStoppedMidway)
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

}  // namespace
