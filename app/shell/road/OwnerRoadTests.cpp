// The owner road: one project, one owner, as a person meets it with two windows, another program
// and links. Save As onto a project another window holds is refused and says which window; a
// save into a folder link that leads into a package is refused; a project another program saved
// since it was opened is asked about before a save replaces it. A project from elsewhere that
// names its media by a path that is not whole never plays the person's own files: it asks, and
// keeps the clip as missing. A template whose media its clips cannot use (another clip's movie of
// the same rate and size among them) names them and loads without them, is a change to save, and
// leaves the template chooser on offer.
#include "RoadFixture.h"
#include "RoadSupport.h"

#include "app/document/ZQSController.h"
#include "app/uikit/TemplateBrowserWindowController.h"
#include "app/uikit/TemplateInfoWindowController.h"
#include "app/uikit/TemplateListModel.h"
#include "app/uikit/TemplatePaths.h"
#include "app/uikit/ZorviStudioTemplate.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"

#include "ui_ZQSProjectDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QSettings>
#include <QTableWidget>

#include <filesystem>

namespace {

// Helpers for driving a project window by clicks and keys, shared by the tests below. They act on
// the window of doc_, so a test that changes window calls focus() first. Their ASSERTs return only
// from the helper itself, which is why each call to them is wrapped in ASSERT_NO_FATAL_FAILURE:
// without it the test would run on after a failed step.
class OwnerRoad : public road::StudioRoad {
protected:
    // A 30 fps clip and a 29.97 fps one, shot apart.
    static void SetUpTestSuite()
    {
        // Runs once for the suite, so the tests share this card and must leave its files as they
        // are; a test that needs other clips makes a card of its own under another folder.
        road::makeCard(card(), {{.file = "ZORV0031.MP4", .colour = "0xC83228", .rate = "30"},
                                {.file = "ZORV0032.MP4", .colour = "0x2846C8", .minutes = 10}});
    }
    // QSettings outlive a single test, so the last project one test leaves behind is cleared
    // before the next test starts the studio.
    void SetUp() override { QSettings().remove(QLatin1String(ZQSController::kLastProjectKey)); }

    static QString card() { return root() + "/owner card/ZORVI CARD"; }
    static QString projects() { return root() + "/Documents/Owned"; }

    void focus(ZQSController* document)
    {
        // Set before the window is focused: window() and ui() follow doc_, so everything after
        // this call reads and types into the new document.
        doc_ = document;
        ASSERT_NO_FATAL_FAILURE(road::focusWindow(doc_));
    }
    std::vector<ZQSController*> documents() const { return studio_->delegate().documents().documents(); }

    static QByteArray mainFile(const QString& package)
    {
        // A project is a folder that holds a file of its own name: ".../A.zqs" is read from
        // ".../A.zqs/A.zqs". completeBaseName drops only the last suffix, so "A.b.zqs" would give
        // "A.b".
        QFile file(package + "/" + QFileInfo(package).completeBaseName() + ".zqs");
        // A file that cannot be opened and an empty one both come back as an empty array, so
        // callers can poll for a save with !mainFile(path).isEmpty().
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void importCard()
    {
        ASSERT_NO_FATAL_FAILURE(importPath(card()));
        // The suite's card has two clips and the list fills after importPath returns, so the row
        // count is waited for, not read once.
        ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 2; }))
            << ui()._sourceClipTable->rowCount() << " clips listed";
    }
    // Saved with Ctrl+S under `path`, a name the project has not had.
    void saveAs(const QString& path)
    {
        // Made before the key press, so that it is already waiting when the panel opens.
        road::FileDialogAnswer answer(path);
        ASSERT_NO_FATAL_FAILURE(focus(doc_));
        // The chord sent is Ctrl+Shift+S, which asks for a name even when the project already has
        // one.
        QTest::keyClick(window(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        // This says only that the panel got its answer. Whether the save went through or was
        // refused is for the caller to wait for, by the file, the modified mark or the alerts.
        ASSERT_TRUE(road::waitFor([&] { return answer.answered(); })) << "Ctrl+Shift+S asked for no name";
    }
    // Ctrl+Shift+S with `typed` in the panel and Return: the panel's own refusal is caught by the
    // alerts, and the panel, which stays open after one, is closed.
    void saveAsRefusedByThePanel(const QString& typed)
    {
        // The timer's lambda captures these by reference. They are declared before the timer, so
        // the timer is destroyed first and cannot fire into dead variables.
        bool typedIn = false, stayedOpen = false;
        QTimer poll;
        poll.setInterval(50);
        // The panel may hold the key press below in an event loop of its own, so the typing is
        // done from a timer that goes on ticking inside that loop.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QFileDialog* dialog = road::shownDialog<QFileDialog>();
            // "fileNameEdit" is the object name Qt gives the name field of its own file dialog; a
            // native panel has no such child, and the wait below would then run out.
            auto* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
            if (!name || typedIn) return;
            // Set before Return is sent, so that no later tick types a second time.
            typedIn = true;
            name->setFocus();
            name->setText(typed);
            QTest::keyClick(name, Qt::Key_Return);
            // Read between Return and reject(): a panel that accepted the name has closed by now,
            // and after reject() it is closed either way.
            stayedOpen = dialog->isVisible();
            dialog->reject();
        });
        poll.start();
        ASSERT_NO_FATAL_FAILURE(focus(doc_));
        QTest::keyClick(window(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        // Both halves are needed: without typedIn the wait would pass at once, before the panel
        // had opened.
        ASSERT_TRUE(road::waitFor([&] { return typedIn && !road::shownDialog<QFileDialog>(); })) << "no save panel";
        EXPECT_TRUE(stayedOpen) << "the panel took " << typed.toStdString();
    }
    // Row `row` of the import page's clips chosen with a click and removed with Edit > Delete.
    void deleteSourceRow(int row)
    {
        QTableWidget* bin = ui()._sourceClipTable;
        // visualRect is in viewport coordinates, so the click goes to the viewport and not to the
        // table. The row has to be laid out on a visible page for this to hit it.
        QTest::mouseClick(bin->viewport(), Qt::LeftButton, {}, bin->visualRect(bin->model()->index(row, 1)).center());
        // selectedRows counts only rows selected across all their columns. Exactly one is
        // required, so that Delete removes the clip meant and no more.
        ASSERT_EQ(bin->selectionModel()->selectedRows().size(), 1) << "the click chose no row";
        menuItem("delete")->trigger();
    }
    // The template browser of the edit page, with `name` chosen and Create pressed.
    void createFromTemplate(const QString& name)
    {
        qb::TemplateBrowserWindowController* browser = nullptr;
        // openEditPage hands the chooser back through its argument. A null one means the edit page
        // came without it, and the alerts taken in the message below say what was told instead.
        ASSERT_NO_FATAL_FAILURE(openEditPage(browser));
        ASSERT_TRUE(browser) << "no template browser; told: " << alerts_.take().join(" | ").toStdString();
        QModelIndex tile;
        // The whole list is walked without stopping, so if two templates carried the same name the
        // later one would be chosen.
        for (int i = 0; i < browser->model()->rowCount(); ++i)
            if (browser->model()->templateAt(i)->templateKeyName() == name) tile = browser->model()->index(i);
        ASSERT_TRUE(tile.isValid()) << name.toStdString() << " is not listed";
        QListView* tiles = browser->collectionView();
        // Scrolled first, because visualRect depends on the scroll position and a click on a tile
        // outside the viewport would miss.
        tiles->scrollTo(tile);
        QTest::mouseClick(tiles->viewport(), Qt::LeftButton, {}, tiles->visualRect(tile).center());
        // Doubles as the check that the click chose a tile, since a click on a greyed Create would
        // do nothing and fail only later.
        ASSERT_TRUE(browser->createButton()->isEnabled()) << "Create stays greyed with " << name.toStdString();
        QTest::mouseClick(browser->createButton(), Qt::LeftButton);
        ASSERT_NO_FATAL_FAILURE(skipEditTutorial());
        // Waits only for the chooser to go. The storyboard and any alerts may come later, so each
        // caller waits for those itself.
        ASSERT_TRUE(road::waitFor([&] { return !road::shownDialog<qb::TemplateBrowserWindowController>(); }))
            << "the template browser stays";
    }
};

TEST_F(OwnerRoad, NoSaveReplacesWhatAnotherWindowOrProgramHolds)
{
    const QString a = projects() + "/A.zqs";
    ASSERT_TRUE(QDir().mkpath(projects()));

    step("A saved in the first window");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    // Kept because doc_ moves to the second window below, and this one is needed again for the
    // save after the other program's.
    ZQSController* first = doc_;
    ASSERT_NO_FATAL_FAILURE(importCard());
    ASSERT_NO_FATAL_FAILURE(saveAs(a));
    // The main file can be there before the save has ended, so the cleared modified mark is waited
    // for as well; only then are the bytes a fair baseline.
    ASSERT_TRUE(road::waitFor([&] { return !mainFile(a).isEmpty() && !window()->isWindowModified(); }))
        << "A was not saved; told: " << alerts_.take().join(" | ").toStdString();
    const QByteArray savedA = mainFile(a);

    step("a second window's Save As onto A: refused, naming A's window");
    menuItem("newDocument")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return documents().size() == 2; }));
    // A new document is expected at the end of the list, so back() is the window just opened.
    ASSERT_NO_FATAL_FAILURE(focus(documents().back()));
    ZQSController* second = doc_;
    ASSERT_NO_FATAL_FAILURE(importPath(card()));
    ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 2; }));
    // Leaves this project with one clip where A has two, so their files differ and the comparison
    // with savedA would show a replacement.
    ASSERT_NO_FATAL_FAILURE(deleteSourceRow(0));
    ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 1; }));
    // Empties the alerts so far, so that what is collected after the save can only be about the
    // refusal.
    alerts_.take();
    // Queued before the save, as the question comes up during it. With Yes given, the panel lets
    // the name through, and the refusal has to come from the save itself.
    alerts_.answerNext("already exists", "Yes");
    ASSERT_NO_FATAL_FAILURE(saveAs(a));
    ASSERT_TRUE(road::waitFor([&] { return alerts_.answered(); })) << "the replace question was not asked";
    QStringList told;
    // take() empties the list, so the condition must store what it takes; testing alerts_.take()
    // alone would lose the text that is compared next.
    ASSERT_TRUE(road::waitFor([&] { return !(told << alerts_.take()).isEmpty(); })) << "the refusal was not told";
    EXPECT_TRUE(told.join("\n").contains("\"A.zqs\" is open in the window \"A\"")) << told.join(" | ").toStdString();
    EXPECT_EQ(mainFile(a), savedA) << "A was replaced by the second window's project";
    // A refused Save As must leave the window as it was: still without a name and still with
    // changes to save.
    EXPECT_TRUE(window()->windowTitle().startsWith("Untitled")) << window()->windowTitle().toStdString();
    EXPECT_TRUE(window()->isWindowModified());
    EXPECT_FALSE(first->window()->isWindowModified());

    step("Save As through a folder link into A's package: refused by the panel");
    // The typed path ".../shortcut/New.zqs" shows no package among its folders. Only following the
    // link leads to A.zqs/reference_movies, so a check of the path's text alone would let it
    // through.
    ASSERT_TRUE(QFile::link(a + "/reference_movies", projects() + "/shortcut"));
    ASSERT_NO_FATAL_FAILURE(saveAsRefusedByThePanel(projects() + "/shortcut/New.zqs"));
    told = alerts_.take();
    EXPECT_TRUE(told.join("\n").contains("cannot be saved inside the project \"A.zqs\"")) << told.join(" | ").toStdString();
    // Looked for at the real place and not through the link, so the answer does not depend on the
    // link.
    EXPECT_FALSE(QFileInfo::exists(a + "/reference_movies/New.zqs"));
    EXPECT_TRUE(window()->windowTitle().startsWith("Untitled")) << window()->windowTitle().toStdString();

    step("another program saves A; the first window's save asks, Cancel keeps it, Save Anyway replaces it");
    {
        // As another instance saves: a whole new package put in A's place.
        const QString other = projects() + "/.A by another program";
        // Copied to a neighbour in the same folder, so that the rename below can put the whole
        // package in place in one move.
        ASSERT_TRUE(road::run("cp", {"-a", a, other}));
        QFile main(other + "/A.zqs");
        ASSERT_TRUE(main.open(QIODevice::Append));
        // One more newline is enough to make the bytes differ from savedA.
        main.write("\n");
        main.close();
        // The old package goes first, as a rename onto a folder that still has files in it fails.
        ASSERT_TRUE(road::run("rm", {"-r", a}));
        ASSERT_TRUE(QDir().rename(other, a));
    }
    const QByteArray byAnother = mainFile(a);
    // Without a real difference here, the comparisons with byAnother below would prove nothing.
    ASSERT_NE(byAnother, savedA);
    ASSERT_NO_FATAL_FAILURE(focus(first));
    // The clips are removed by clicks, so the import page has to be showing; the first window may
    // stand on another page.
    if (!ui()._sourceClipTable->isVisible()) {
        ASSERT_NO_FATAL_FAILURE(click(ui()._step1));
    }
    // Gives the window a change to save. Of its two clips row 1 goes now and row 0 before the last
    // save, so each save has different content.
    ASSERT_NO_FATAL_FAILURE(deleteSourceRow(1));
    ASSERT_TRUE(road::waitFor([&] { return window()->isWindowModified(); }));
    alerts_.answerNext("changed by another program", "Cancel");
    ASSERT_NO_FATAL_FAILURE(focus(doc_));
    QTest::keyClick(window(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(road::waitFor([&] { return alerts_.answered(); })) << "Ctrl+S replaced A unasked";
    // A save that should not happen gives nothing to wait for, so a wrong one gets 200 ms to reach
    // the disk before the file is compared.
    QTest::qWait(200);
    EXPECT_EQ(mainFile(a), byAnother) << "Cancel replaced the other program's save";
    // Cancel must keep the change marked as unsaved, otherwise the second Ctrl+S would have
    // nothing to ask about.
    EXPECT_TRUE(window()->isWindowModified());
    alerts_.answerNext("changed by another program", "Save Anyway");
    ASSERT_NO_FATAL_FAILURE(focus(doc_));
    QTest::keyClick(window(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(road::waitFor([&] { return alerts_.answered(); })) << "the second Ctrl+S did not ask";
    ASSERT_TRUE(road::waitFor([&] { return !window()->isWindowModified(); })) << "Save Anyway did not save";
    EXPECT_NE(mainFile(a), byAnother);
    // Its own save is no change by another.
    ASSERT_NO_FATAL_FAILURE(deleteSourceRow(0));
    ASSERT_TRUE(road::waitFor([&] { return window()->isWindowModified(); }));
    ASSERT_NO_FATAL_FAILURE(focus(doc_));
    QTest::keyClick(window(), Qt::Key_S, Qt::ControlModifier);
    // No answer is queued for this save: a question here would mean the window had not taken note
    // of the state its own Save Anyway left on disk.
    ASSERT_TRUE(road::waitFor([&] { return !window()->isWindowModified(); })) << "the next Ctrl+S did not save; told: " << alerts_.take().join(" | ").toStdString();
    EXPECT_TRUE(alerts_.take().isEmpty());
    EXPECT_TRUE(second->window()->isVisible());
}

TEST_F(OwnerRoad, MediaFromElsewhereAreAskedForAndATemplatesUnusableMediaAreNamed)
{
    const QString folder = projects() + "/From a friend";
    const QString project = folder + "/Trip.zqs";
    ASSERT_TRUE(QDir().mkpath(folder));

    step("two clips converted, the 30 fps one on the storyboard, saved");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    ASSERT_NO_FATAL_FAILURE(importCard());
    ASSERT_NO_FATAL_FAILURE(convertAll(2));
    QString thirty, other;
    for (const auto& clip : doc_->bins().editBinItems()) {
        // The clip is at 30 fps when scale is 30 times rate: 1 and 30 pass, while 1001 and 30000
        // do not, as 30 * 1001 is 30030. Multiplying avoids the rounding of a division, and the
        // test for a non-zero rate keeps an unset pair, where 0 == 0, from counting as 30 fps.
        unsigned rate = 0, scale = 0;
        clip->getPlayRateAndPlayScale(&rate, &scale);
        std::string name;
        if (auto* codec = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD*>(clip.get()))
            codec->getFileName(&name);
        (rate && scale == 30 * rate ? thirty : other) = QString::fromStdString(name);
    }
    // Also catches two clips falling on the same side, since the other name would then stay empty.
    ASSERT_FALSE(thirty.isEmpty() || other.isEmpty()) << "the 30 fps and 29.97 fps movies";
    ASSERT_NO_FATAL_FAILURE(openEditPageWithBlankTemplate());
    ASSERT_TRUE(timelineShown()) << "no storyboard on the edit page";
    {
        // The drop takes a row of the bin, so the movie's path is turned back into its index in
        // editBinItems. If none matches, row stays -1.
        int row = -1;
        for (int i = 0; i < int(doc_->bins().editBinItems().size()); ++i) {
            std::string name;
            if (auto* codec = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD*>(
                    doc_->bins().editBinItems()[std::size_t(i)].get()))
                codec->getFileName(&name);
            if (QString::fromStdString(name) == thirty) row = i;
        }
        // One pixel column at the middle of the timeline is searched for a video row, and the clip
        // is dropped 12 pixels below the point found, inside the row and off its edge.
        const int x = timelineWindow()->width() / 2;
        const auto track = findOnTimeline(isVideoRow, x, x + 1);
        ASSERT_TRUE(track && dropBinRow(row, *track + QPoint(0, 12))) << "the storyboard refused the clip";
        ASSERT_TRUE(road::waitFor([&] { return storyboardFiles() == QStringList{thirty}; }));
    }

    step("made a template of the storyboard");
    // Written into the templates folder under this name, which is the name the chooser is later
    // asked for.
    const QString templatePackage = qb::templatesPath() + "/Owner Road Cuts.zvt";
    {
        road::FileDialogAnswer answer(templatePackage);
        QTimer poll;
        poll.setInterval(50);
        // Making the template brings up an info dialog as well as the file panel. Both come during
        // the click on the export button, so this timer must be running before it and presses OK
        // whenever the dialog shows.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* info = road::shownDialog<qb::TemplateInfoWindowController>())
                QTest::mouseClick(info->okButton(), Qt::LeftButton);
        });
        poll.start();
        ASSERT_TRUE(road::waitFor([&] { return ui()._step3->isEnabled(); })) << "3 Share stays greyed";
        ASSERT_NO_FATAL_FAILURE(click(ui()._step3));
        ASSERT_NO_FATAL_FAILURE(click(ui()._exportTemplateButton));
        ASSERT_TRUE(answer.answered()) << "no template dialog";
        ASSERT_TRUE(road::waitFor([&] { return QFileInfo(templatePackage).isDir(); })) << "no template written";
    }
    // Gives late alerts from making the template time to arrive, so that the take() after it
    // clears them too.
    QTest::qWait(300);
    alerts_.take();
    {
        road::FileDialogAnswer answer(project);
        ASSERT_NO_FATAL_FAILURE(focus(doc_));
        QTest::keyClick(window(), Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(road::waitFor([&] { return answer.answered(); }));
    }
    ASSERT_TRUE(road::waitFor([&] { return !mainFile(project).isEmpty() && !window()->isWindowModified(); }));
    // The studio has to be gone before the project file is edited by hand, so that nothing open
    // still holds the old content.
    menuItem("terminate")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return studio_->delegate().hasTerminated(); })) << "the saved project did not quit";

    step("the project as it comes from elsewhere: its movie named by a path from its folder");
    const QString name = QFileInfo(thirty).fileName();
    ASSERT_TRUE(QDir().mkpath(projects() + "/victim"));
    // A real copy of the movie is put where the path will lead. If the project were allowed to
    // follow it, the clip would play, so the test cannot pass merely because the file is absent.
    ASSERT_TRUE(QFile::copy(thirty, projects() + "/victim/" + name));
    {
        QByteArray text = mainFile(project);
        // The quotes are part of what is searched for, so only a value that is the whole path is
        // replaced, not a longer one that contains it.
        const QByteArray whole = "\"" + thirty.toUtf8() + "\"";
        ASSERT_TRUE(text.contains(whole)) << "the project does not name its movie by its path";
        text.replace(whole, "\"../victim/" + name.toUtf8() + "\"");
        QFile main(project + "/Trip.zqs");
        ASSERT_TRUE(main.open(QIODevice::WriteOnly | QIODevice::Truncate));
        main.write(text);
    }
    // Opened with the program started in the project's folder, where "../victim" leads somewhere.
    const std::filesystem::path started = std::filesystem::current_path();
    std::filesystem::current_path(folder.toStdString());
    // The current folder belongs to the whole process, and a failed ASSERT returns at once. The
    // destructor puts it back on every way out, so later tests do not start in this folder.
    struct Back {
        std::filesystem::path to;
        ~Back() { std::filesystem::current_path(to); }
    } back{started};
    {
        // No file is offered for any question, so the movie stays unfound and the clip has to be
        // kept as missing.
        road::RelinkAnswers relink({});
        // The old studio is destroyed before start() makes the next one, and the events it left
        // are handled in between.
        studio_.reset();
        QCoreApplication::processEvents();
        ASSERT_NO_FATAL_FAILURE(start({project}));
        EXPECT_TRUE(road::waitFor([&] { return !relink.asked().isEmpty(); })) << "the movie was not asked for";
        EXPECT_TRUE(relink.asked().contains("Find Missing File: " + name)) << relink.asked().join(", ").toStdString();
        // Kept by the name it was stored under, as a missing clip: never opened from "../victim".
        EXPECT_EQ(storyboardFiles(), QStringList{"../victim/" + name}) << storyboardFiles().join(", ").toStdString();
    }
    // Put back by hand as soon as the reopening is checked, since the rest of the test should not
    // run from the project's folder; the destructor later sets the same folder again.
    std::filesystem::current_path(started);
    alerts_.take();

    step("the template's movie replaced by the other clip's: named, the storyboard loads without it");
    // QFile::copy does not overwrite, so the template's movie is removed first. The 29.97 fps
    // movie then takes the 30 fps one's name, so the file is found and only its content is wrong.
    ASSERT_TRUE(QFile::remove(templatePackage + "/Media/" + name));
    ASSERT_TRUE(QFile::copy(other, templatePackage + "/Media/" + name));
    menuItem("newDocument")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return documents().size() == 2; }));
    ASSERT_NO_FATAL_FAILURE(focus(documents().back()));
    ASSERT_NO_FATAL_FAILURE(createFromTemplate("Owner Road Cuts"));
    QStringList told;
    // What was told is kept across polls, so the alert and the storyboard may come in either order
    // of time without the text being lost.
    ASSERT_TRUE(road::waitFor([&] { return !(told << alerts_.take()).isEmpty() && doc_->storyboard(); }))
        << "nothing told";
    EXPECT_TRUE(told.join("\n").contains("\"" + name + "\": its frame rate is not the clip's"))
        << told.join(" | ").toStdString();
    // The storyboard is there but names no movie: the template was loaded and only the unusable
    // medium left out.
    EXPECT_TRUE(storyboardFiles().isEmpty()) << storyboardFiles().join(", ").toStdString();
    EXPECT_TRUE(window()->isWindowModified()) << "a project made from a template reads as unchanged";

    step("2 Edit offers the template chooser again");
    // Leaves the edit page first, so that going to 2 Edit is a fresh visit with the storyboard
    // still empty of movies.
    ASSERT_NO_FATAL_FAILURE(click(ui()._step1));
    qb::TemplateBrowserWindowController* browser = nullptr;
    ASSERT_NO_FATAL_FAILURE(openEditPage(browser));
    ASSERT_TRUE(browser) << "the chooser is not offered again";
    // Closed without choosing, so the chooser does not stand in the way of the next step.
    browser->reject();

    step("a project made from the shipped starter: a change to save, and one to export");
    menuItem("newDocument")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return documents().size() == 3; }));
    ASSERT_NO_FATAL_FAILURE(focus(documents().back()));
    ASSERT_NO_FATAL_FAILURE(createFromTemplate("Starter"));
    // Unlike the template above, the starter must bring a storyboard with something in it, so
    // isEmpty() is checked as well as the pointer.
    ASSERT_TRUE(road::waitFor([&] { return doc_->storyboard() && !doc_->storyboard()->isEmpty(); }))
        << "the starter brought no storyboard; told: " << alerts_.take().join(" | ").toStdString();
    EXPECT_TRUE(window()->isWindowModified()) << "a project made from the starter reads as unchanged";
    EXPECT_TRUE(road::waitFor([&] { return ui()._step3->isEnabled(); })) << "3 Share stays greyed";
    EXPECT_TRUE(alerts_.take().isEmpty());
}


// A template whose Media folder holds, under a clip's name, a longer movie of another clip of the
// same rate and size: nothing but the camera time code tells it apart. It is named with why, and
// the template loads without that clip instead of showing the other clip's frames in its cell.
TEST_F(OwnerRoad, ATemplatesMovieOfAnotherClipAtTheClipsRateAndSizeIsNamed)
{
    const QString sameRateCard = root() + "/same rate card/ZORVI CARD";
    // A card in a folder of its own, as the suite's card has clips of two different rates. The
    // second clip is shot separately into the same DCIM folder, and the import must list both.
    road::makeCard(sameRateCard, {{.file = "ZORV0051.MP4", .colour = "0xC83228", .rate = "30"}});
    ASSERT_NO_FATAL_FAILURE(road::shootMovie(sameRateCard + "/DCIM/100ZORVI/ZORV0052.MP4", "color=c=0x2846C8:rate=30", 4,
                                             880, 10));

    step("two clips of one rate and size converted, the shorter on the storyboard");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    ASSERT_NO_FATAL_FAILURE(importPath(sameRateCard));
    ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 2; }))
        << ui()._sourceClipTable->rowCount() << " clips listed";
    ASSERT_NO_FATAL_FAILURE(convertAll(2));
    QString shorter, longer;
    int shorterRow = -1;
    for (int i = 0; i < int(doc_->bins().editBinItems().size()); ++i) {
        std::string name;
        if (auto* codec = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD*>(
                doc_->bins().editBinItems()[std::size_t(i)].get()))
            codec->getFileName(&name);
        // Both clips run at 30 fps, so the rate cannot tell them apart as it does in the test
        // above. The name does: ZORV0051.MP4 is converted to a movie ending in ZORV0051.mov, and
        // with two items the other is the longer.
        if (QString::fromStdString(name).endsWith("ZORV0051.mov")) {
            shorter = QString::fromStdString(name);
            shorterRow = i;
        } else {
            longer = QString::fromStdString(name);
        }
    }
    // A non-empty shorter also means shorterRow was set in the same branch, so the drop below does
    // not get -1.
    ASSERT_FALSE(shorter.isEmpty() || longer.isEmpty()) << "the two converted movies";
    ASSERT_NO_FATAL_FAILURE(openEditPageWithBlankTemplate());
    ASSERT_TRUE(timelineShown()) << "no storyboard on the edit page";
    {
        const int x = timelineWindow()->width() / 2;
        const auto track = findOnTimeline(isVideoRow, x, x + 1);
        ASSERT_TRUE(track && dropBinRow(shorterRow, *track + QPoint(0, 12))) << "the storyboard refused the clip";
        ASSERT_TRUE(road::waitFor([&] { return storyboardFiles() == QStringList{shorter}; }));
    }

    step("made a template of the storyboard");
    const QString templatePackage = qb::templatesPath() + "/Same Rate Cuts.zvt";
    {
        road::FileDialogAnswer answer(templatePackage);
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* info = road::shownDialog<qb::TemplateInfoWindowController>())
                QTest::mouseClick(info->okButton(), Qt::LeftButton);
        });
        poll.start();
        // A click on a greyed button does nothing, so the step is waited for before it is pressed.
        ASSERT_TRUE(road::waitFor([&] { return ui()._step3->isEnabled(); })) << "3 Share stays greyed";
        ASSERT_NO_FATAL_FAILURE(click(ui()._step3));
        ASSERT_NO_FATAL_FAILURE(click(ui()._exportTemplateButton));
        ASSERT_TRUE(answer.answered()) << "no template dialog";
        ASSERT_TRUE(road::waitFor([&] { return QFileInfo(templatePackage).isDir(); })) << "no template written";
    }
    QTest::qWait(300);
    alerts_.take();

    step("the template's movie replaced by the longer clip's: named, the storyboard loads without it");
    const QString name = QFileInfo(shorter).fileName();
    ASSERT_TRUE(QFile::remove(templatePackage + "/Media/" + name));
    // The longer movie has frames enough for the shorter clip's cell, and its rate and size match,
    // so none of these gives it away and the time code has to.
    ASSERT_TRUE(QFile::copy(longer, templatePackage + "/Media/" + name));
    menuItem("newDocument")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return documents().size() == 2; }));
    ASSERT_NO_FATAL_FAILURE(focus(documents().back()));
    ASSERT_NO_FATAL_FAILURE(createFromTemplate("Same Rate Cuts"));
    QStringList told;
    ASSERT_TRUE(road::waitFor([&] { return !(told << alerts_.take()).isEmpty() && doc_->storyboard(); }))
        << "nothing told";
    // The reason is matched in full, so being turned down on other grounds, such as the frame
    // rate, does not pass.
    EXPECT_TRUE(told.join("\n").contains("\"" + name +
                                         "\": it is not the movie this clip was made from: it starts at another "
                                         "time code."))
        << told.join(" | ").toStdString();
    EXPECT_TRUE(storyboardFiles().isEmpty()) << "the cell plays " << storyboardFiles().join(", ").toStdString();
}

}  // namespace
