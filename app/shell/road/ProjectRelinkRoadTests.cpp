// The project road, relinking: converted movies moved between sessions are asked for once, the
// relink dialog says that the media moved with the clip's stored rate and size, the relink stays a
// change when the edit page opens, and the clips stay in the edit bin.
#include "ProjectRoadFixture.h"

namespace {

using namespace project_road;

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
