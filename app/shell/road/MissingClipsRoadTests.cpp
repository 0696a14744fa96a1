// The missing clips road: a project whose storyboard clips cannot be found keeps them in their
// places as missing clips, names them, and saves them back; a longer movie of another clip chosen
// for a missing one is asked about, and only Yes puts it in the clip's place.
#include "ProjectRoadFixture.h"

namespace {

using namespace project_road;

// Tells one long story in stages: with the program ended, the main file is rewritten or a movie is
// moved, then restart() brings the project back and the storyboard's list of files is compared.
// RelinkAnswers stands in for the person at the panels that look for a missing file, and alerts_
// answers and collects the questions and messages; both must be ready before restart(), because
// the asking happens while the project opens. The bytes kept in `saved` are the common baseline
// that later stages write back, so that one stage's save does not leak into the next.
class MissingClipsRoad : public ProjectRoad {
protected:
    static QString clipCard() { return root() + "/missing card/ZORVI CARD"; }
    static QString project() { return root() + "/Documents/Missing Clips.zqs"; }
    static QString mainFilePath() { return project() + "/Missing Clips.zqs"; }

    // The movie file of each clip in the edit bin, in row order.
    QStringList editBinFiles() const
    {
        QStringList out;
        // A clip of another type still adds an empty name, so an index in this list is also the
        // clip's row in the bin, as appendBinRow needs it.
        for (const auto& clip : doc_->bins().editBinItems()) {
            std::string name;
            if (auto* codec = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD*>(clip.get()))
                codec->getFileName(&name);
            out << QString::fromStdString(name);
        }
        return out;
    }
    // The main file with every name in its storyboard that is a key of `names` replaced by its
    // value, as a hand or another program changes it; the edit bin, written before the storyboard,
    // stays as it was.
    static void renameInStoryboard(const std::map<QString, QString>& names)
    {
        // Lets Qt write the text as JSON and cuts off the array's brackets: ["a"] is 5 bytes, and
        // the 3 from index 1 are "a" with its quotes. Special characters come out escaped as in a
        // Qt-written file, and the quotes make only whole strings match.
        const auto quoted = [](const QString& text) {
            const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
            return array.mid(1, array.size() - 2);
        };
        QFile file(mainFilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        const qsizetype storyboard = text.indexOf("\"Playlist\"");
        ASSERT_GT(storyboard, 0) << "the project holds no storyboard";
        QByteArray after = text.mid(storyboard);
        for (const auto& [from, to] : names) {
            // Checked before the file is opened for writing, so a name that is absent leaves the
            // project on disk as it was. The replacements run one after another in key order, so a
            // new name must not equal a key still to come.
            ASSERT_TRUE(after.contains(quoted(from))) << from.toStdString() << " is not on the storyboard";
            after.replace(quoted(from), quoted(to));
        }
        text = text.left(storyboard) + after;
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // Whether the saved storyboard holds `name` (a clip's picture and its sound each name it).
    static bool savedOnStoryboard(const QString& name)
    {
        QFile file(mainFilePath());
        if (!file.open(QIODevice::ReadOnly)) return false;
        bool found = false;
        // Goes down through nested arrays and compares whole strings, so a full path ending in
        // ZORV0041.mov does not count as the bare name. A file that does not parse, or has no
        // Playlist, gives false.
        const std::function<void(const QJsonValue&)> walk = [&](const QJsonValue& v) {
            if (v.isString() && v.toString() == name) found = true;
            if (v.isArray())
                for (const QJsonValue& e : v.toArray()) walk(e);
        };
        walk(QJsonDocument::fromJson(file.readAll()).object().value("Playlist"));
        return found;
    }
    // The alert that names the storyboard's missing clips, once shown.
    QString storyboardAlert()
    {
        QString found;
        // The result of the wait is not looked at: on a timeout the text stays empty and the
        // caller's check on its wording fails. Other alerts taken meanwhile are dropped.
        road::waitFor([&] {
            for (const QString& text : alerts_.take())
                if (text.contains("on the storyboard of \"Missing Clips.zqs\"")) found = text;
            return !found.isEmpty();
        });
        return found;
    }
    // Edit-bin row `row` dropped at the storyboard's end.
    void appendBinRow(int row)
    {
        const int before = storyboardFiles().size();
        // Nine tenths across, 900 of 1000 pixels for example, to land behind the clips already
        // placed. Only the number of clips is checked below; callers compare the order.
        const int x = timelineWindow()->width() * 9 / 10;
        const auto track = findOnTimeline(isVideoRow, x, x + 1);
        ASSERT_TRUE(track && dropBinRow(row, *track + QPoint(0, 12))) << "the storyboard refused edit-bin row " << row;
        ASSERT_TRUE(road::waitFor([&] { return storyboardFiles().size() == before + 1; }))
            << storyboardFiles().size() << " clips on the storyboard after dropping row " << row;
    }
    void quit()
    {
        // If the project has unsaved changes, the answer to that question must be lined up before
        // this call.
        menuItem("terminate")->trigger();
        ASSERT_TRUE(road::waitFor([&] { return ended(); })) << "the program did not quit; told: "
                                                             << alerts_.take().join(" | ").toStdString();
    }
    void saveWithCtrlS()
    {
        ASSERT_NO_FATAL_FAILURE(focus(doc_));
        QTest::keyClick(window(), Qt::Key_S, Qt::ControlModifier);
        // Means something only if the project was changed beforehand, since an unmodified window
        // passes at once. Both uses append a clip first.
        ASSERT_TRUE(road::waitFor([&] { return !window()->isWindowModified(); }))
            << "Ctrl+S did not save; told: " << alerts_.take().join(" | ").toStdString();
    }
};

TEST_F(MissingClipsRoad, ClipsNotFoundStayAsMissingAndAnotherClipsMovieIsAskedAbout)
{
    ASSERT_TRUE(QDir().mkpath(root() + "/Documents"));
    // Three clips of one rate and size shot apart; the second is twice as long as the first.
    road::makeCard(clipCard(), {{.file = "ZORV0041.MP4", .colour = "0xC83228", .rate = "30", .toneHz = 440},
                                {.file = "ZORV0043.MP4", .colour = "0x28C850", .rate = "30", .toneHz = 660, .minutes = 20}});
    ASSERT_NO_FATAL_FAILURE(road::shootMovie(clipCard() + "/DCIM/100ZORVI/ZORV0042.MP4",
                                             "color=c=0x2846C8:rate=30", 4, 550, 10));

    step("three clips converted, each on the storyboard, saved");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    ASSERT_NO_FATAL_FAILURE(importPath(clipCard()));
    ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 3; }))
        << ui()._sourceClipTable->rowCount() << " clips listed";
    ASSERT_NO_FATAL_FAILURE(convertAll(3));
    QStringList movies = editBinFiles();
    // The bin's order is not relied on: sorting by path puts 0041, 0042 and 0043 into first,
    // second and third, and each row is looked up again by name when it is dropped.
    movies.sort();
    ASSERT_EQ(movies.size(), 3);
    const QString first = movies[0], second = movies[1], third = movies[2];
    ASSERT_TRUE(first.endsWith("ZORV0041.mov") && second.endsWith("ZORV0042.mov")) << movies.join(", ").toStdString();
    ASSERT_NO_FATAL_FAILURE(openEditPageWithBlankTemplate());
    ASSERT_TRUE(timelineShown()) << "no storyboard on the edit page";
    for (const QString& movie : movies) ASSERT_NO_FATAL_FAILURE(appendBinRow(int(editBinFiles().indexOf(movie))));
    ASSERT_EQ(storyboardFiles(), movies);
    {
        road::FileDialogAnswer answer(project());
        menuItem("saveDocument")->trigger();
        ASSERT_TRUE(road::waitFor([&] { return answer.answered(); })) << "Save asked for no name";
    }
    ASSERT_TRUE(road::waitFor([&] { return !mainFile(project()).isEmpty() && !window()->isWindowModified(); }));
    const QByteArray saved = mainFile(project());
    ASSERT_NO_FATAL_FAILURE(quit());

    step("names no file can have: kept as missing clips, named, and a save writes them back");
    // Three kinds of unusable name: none at all, one with a zero character inside, and a folder.
    // Cut at its zero, the second would read as the path of a movie that does exist.
    const QString empty, withZero = second + QChar(0) + ".txt", folder = QFileInfo(third).path() + "/";
    ASSERT_NO_FATAL_FAILURE(renameInStoryboard({{first, empty}, {second, withZero}, {third, folder}}));
    alerts_.take();
    {
        road::RelinkAnswers relink({});
        ASSERT_NO_FATAL_FAILURE(restart());
        ASSERT_TRUE(road::waitFor([&] { return doc_->storyboard() && ui()._qbMovClipTable->rowCount() == 3; }));
        // No search is offered for such names, so the empty list of answers must stay unused.
        EXPECT_TRUE(relink.asked().isEmpty()) << relink.asked().join(", ").toStdString();
    }
    EXPECT_EQ(storyboardFiles(), (QStringList{empty, withZero, folder})) << "the clips left the storyboard";
    {
        const QString told = storyboardAlert();
        EXPECT_TRUE(told.startsWith("3 clip(s) on the storyboard of \"Missing Clips.zqs\" cannot be played"))
            << told.toStdString();
        // The alert shows the name with the zero only up to that zero, while the storyboard list
        // compared above still holds it whole.
        EXPECT_TRUE(told.contains(": a clip naming no movie, " + second + ", " + folder + ".\n")) << told.toStdString();
    }
    EXPECT_FALSE(window()->isWindowModified()) << "clips kept as they were stored mark the project changed";
    ASSERT_NO_FATAL_FAILURE(click(ui()._step2));
    ASSERT_TRUE(road::waitFor([&] { return timelineShown(); }));
    // Gives the project a change to save; row 0 holds the first movie, which therefore comes
    // fourth in the list after the restart.
    ASSERT_NO_FATAL_FAILURE(appendBinRow(0));
    ASSERT_NO_FATAL_FAILURE(saveWithCtrlS());
    ASSERT_NO_FATAL_FAILURE(quit());
    {
        road::RelinkAnswers relink({});
        ASSERT_NO_FATAL_FAILURE(restart());
        ASSERT_TRUE(road::waitFor([&] { return doc_->storyboard() != nullptr; }));
    }
    EXPECT_EQ(storyboardFiles(), (QStringList{empty, withZero, folder, first})) << "the save dropped missing clips";
    ASSERT_NO_FATAL_FAILURE(quit());

    step("the first clip's movie moved; the second clip's longer movie chosen for it: asked, No keeps it missing");
    {
        QFile main(mainFilePath());
        ASSERT_TRUE(main.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Puts the three-clip project back, undoing both the unusable names and the clip appended
        // to them.
        main.write(saved);
    }
    const QString away = root() + "/Away/" + QFileInfo(first).fileName();
    ASSERT_TRUE(QDir().mkpath(root() + "/Away"));
    // The movie still exists, but no longer at the path the project stores, so opening has to ask
    // for it.
    ASSERT_TRUE(QFile::rename(first, away));
    // The reason named is the start time code, although the lengths differ as well.
    const QString question = "'ZORV0042.mov' is not the movie this clip was made from (it starts at another time "
                             "code). Use it anyway?";
    {
        road::RelinkAnswers relink({second});
        alerts_.answerNext(question, "No");
        ASSERT_NO_FATAL_FAILURE(restart());
        ASSERT_TRUE(road::waitFor([&] { return doc_->storyboard() != nullptr; }));
        EXPECT_TRUE(alerts_.answered()) << "the other clip's movie was taken unasked";
        EXPECT_EQ(relink.asked(), QStringList{"Find Missing File: ZORV0041.mov"});
    }
    // The list gives stored names, not files found: the first path is still there although its
    // movie now lies in Away.
    EXPECT_EQ(storyboardFiles(), movies) << "No did not keep the clip missing in its place";
    // The colon before the name and the full stop and line break after it show that this is the
    // only clip named.
    EXPECT_TRUE(storyboardAlert().contains(": ZORV0041.mov.\n"));
    EXPECT_FALSE(window()->isWindowModified());
    ASSERT_NO_FATAL_FAILURE(quit());

    step("asked again: Yes puts the other clip's movie in its place");
    {
        road::RelinkAnswers relink({second});
        alerts_.answerNext(question, "Yes");
        ASSERT_NO_FATAL_FAILURE(restart());
        ASSERT_TRUE(road::waitFor([&] { return doc_->storyboard() != nullptr; }));
        EXPECT_TRUE(alerts_.answered()) << "no question";
        EXPECT_EQ(relink.asked(), QStringList{"Find Missing File: ZORV0041.mov"});
    }
    // The second movie now stands twice, once for the missing clip and once in its own place.
    EXPECT_EQ(storyboardFiles(), (QStringList{second, second, third}));
    EXPECT_TRUE(window()->isWindowModified()) << "the clip's new movie reads as no change";
    // Replacing the movie left the project modified, so quitting asks. Don't Save keeps the
    // replacement out of the main file.
    alerts_.answerNext(kUnsavedQuestion, "Don't Save");
    ASSERT_NO_FATAL_FAILURE(quit());

    step("names made bare by hand, the question cancelled: the clip stays on the storyboard, named");
    ASSERT_TRUE(QFile::rename(away, first));
    {
        QByteArray bare = saved;
        // Works on the whole file, so unlike renameInStoryboard it changes the edit bin's entry
        // too. The plain bytes match because this path needs no JSON escapes.
        bare.replace("\"" + first.toUtf8() + "\"", "\"ZORV0041.mov\"");
        QFile main(mainFilePath());
        ASSERT_TRUE(main.open(QIODevice::WriteOnly | QIODevice::Truncate));
        main.write(bare);
    }
    alerts_.take();
    {
        road::RelinkAnswers relink({});
        ASSERT_NO_FATAL_FAILURE(restart());
        ASSERT_TRUE(road::waitFor([&] { return doc_->storyboard() != nullptr; }));
        EXPECT_EQ(relink.asked(), QStringList{"Find Missing File: ZORV0041.mov"});
    }
    // The movie is back at its old path, yet the clip keeps the bare name it was stored under and
    // is not matched to that file by itself.
    EXPECT_EQ(storyboardFiles(), (QStringList{"ZORV0041.mov", second, third}));
    EXPECT_TRUE(storyboardAlert().contains(": ZORV0041.mov.\n"));
    ASSERT_NO_FATAL_FAILURE(click(ui()._step2));
    ASSERT_TRUE(road::waitFor([&] { return timelineShown(); }));
    ASSERT_NO_FATAL_FAILURE(appendBinRow(0));
    ASSERT_NO_FATAL_FAILURE(saveWithCtrlS());
    // Read from the file on disk, as the storyboard in memory would not show what the save left
    // out.
    EXPECT_TRUE(savedOnStoryboard("ZORV0041.mov")) << "the save dropped the clip";
}

}  // namespace
