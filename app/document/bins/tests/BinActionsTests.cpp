// The commands on the selected rows of the import list and the edit bin: delete, clear, pairing
// two single-eye items and splitting a stereo one, and the edit room's reset when the clip
// being edited goes.
#include "app/document/tests/support/EditRoomChoices.h"
#include "app/document/tests/support/DocumentFixture.h"
#include "app/document/testing/FolderOpener.h"

#include "app/import/ImportChooser.h"
#include "app/import/ZQSClipMatcher.h"
#include "app/import/ZQSConvertItem.h"
#include "app/import/ZQSImportItem.h"
#include "app/uikit/ZQSSourceThumbnail.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "libs/sources/MovieSource.h"
#include "ui_ZQSProjectDocument.h"
#include <QPushButton>

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

using VideoClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;

namespace {

// Fills both bins with made-up items, chooses rows in the tables and reads each bin back as one
// string, so that a test states the whole expected list after every step. Names are file stems,
// each followed by a space: a bin of A and C reads "A C " and an empty one "". Reading a bin also
// checks that its table agrees with the items behind it. Pairing opens a window in the middle of a
// command, so its answer has to be arranged before the command is called.
class BinActionsTest : public DocumentFixture {
protected:
    // The items name files that do not exist: the pairing window's relink asks, nobody answers.
    void SetUp() override
    {
        DocumentFixture::SetUp();
        qb::setFileChooser([](const qb::FileChoice&) { return std::optional<std::string>(); });
    }
    void TearDown() override
    {
        // The chooser is set through a free function and not held by the fixture. Without this
        // reset it would stay in place for later tests of the same run.
        qb::setFileChooser({});
        DocumentFixture::TearDown();
    }

    // A single-eye item of `path`; camera files are the maker's.
    static std::shared_ptr<qb::ZQSImportItem> eye(const std::string& path, bool camera = true)
    {
        auto item = std::make_shared<qb::ZQSImportItem>();
        item->setGroup(qb::group::kMono, qb::kSourceMovieFile, {path});
        // Paths, movies and sources are parallel lists with one entry for each eye, so a
        // single-eye item has one of each.
        item->setMovies({std::make_shared<const qb::ImportMovie>(qb::ImportMovie{path, {}})},
                        {std::make_shared<qb::sources::MovieSource>()}, std::nullopt, {}, 12, 64, 48, 25, false, 1, 0);
        // This flag decides whether pairing accepts the item: with false the command raises an
        // alert and does not offer the file.
        item->setIsZorvi(camera, false);
        return item;
    }
    // The right eye comes first in the paths, the movies and the sources alike. importList
    // therefore shows such an item as "3D_R0001+3D_L0001 ", and code that swapped one of the lists
    // would mix up the eyes.
    static std::shared_ptr<qb::ZQSImportItem> stereo(const std::string& right, const std::string& left)
    {
        auto item = std::make_shared<qb::ZQSImportItem>();
        item->setGroup(qb::group::kStereoPair, qb::kSourceMovieFile, {right, left});
        item->setMovies({std::make_shared<const qb::ImportMovie>(qb::ImportMovie{right, {}}),
                         std::make_shared<const qb::ImportMovie>(qb::ImportMovie{left, {}})},
                        {std::make_shared<qb::sources::MovieSource>(), std::make_shared<qb::sources::MovieSource>()},
                        std::nullopt, {}, 12, 64, 48, 25, false, 1, 0);
        item->setIsZorvi(true, false);
        return item;
    }
    static void importRows(ZQSController& d, const std::vector<std::shared_ptr<qb::ZQSImportItem>>& items,
                           const std::vector<int>& selected)
    {
        // Items are appended to what the list already holds, so the selected numbers count from
        // the top of the whole list and not from the first new item. Choosing comes last because
        // the rows must exist by then.
        for (const auto& item : items) d.bins().addSourceClip(item);
        bintest::selectRows(d.ui()->_sourceClipTable, selected);
    }
    static void editBinRows(ZQSController& d, const std::vector<std::string>& names, const std::vector<int>& selected)
    {
        // The name becomes the stem of the clip's path, which editBin takes apart again: "A" is
        // stored as /clips/A.mov and read back as "A ".
        for (const auto& name : names) d.bins().addClip(bintest::plainClip("/clips/" + name + ".mov"));
        // With the edit room open, choosing a row also makes its clip the one being edited. Tests
        // that need an edited clip open that page before they call this.
        bintest::selectRows(d.ui()->_qbMovClipTable, selected);
    }
    // The import list by the file names of its items' paths; "+" joins a pair's eyes.
    static std::string importList(ZQSController& d)
    {
        std::string all;
        for (const auto& item : d.bins().sourceItems()) {
            std::string names;
            for (const auto& p : item->paths()) names += (names.empty() ? "" : "+") + std::filesystem::path(p).stem().string();
            all += names + " ";
        }
        // Checked on each reading, so a command that changes the items but forgets the table fails
        // even where a test compares only the names.
        EXPECT_EQ(d.ui()->_sourceClipTable->rowCount(), int(d.bins().sourceItems().size()));
        return all;
    }
    static std::string editBin(ZQSController& d)
    {
        std::string all;
        for (const auto& item : d.bins().editBinItems()) {
            std::string file;
            // The cast is not checked at run time. It holds only while the bin contains nothing
            // but video clips, as editBinRows fills it; a sound in the bin would need another way
            // to its name.
            static_cast<VideoClip*>(item.get())->getFileName(&file);
            all += std::filesystem::path(file).stem().string() + " ";
        }
        // The cells stay beside their items.
        const auto& cells = d.bins().editBinCells();
        // These are EXPECT checks because the ASSERT macros return without a value and cannot be
        // used in a function that returns a string.
        EXPECT_EQ(cells.size(), d.bins().editBinItems().size());
        EXPECT_EQ(d.ui()->_qbMovClipTable->rowCount(), int(cells.size()));
        // The table's cell widget is the parent of the cell's view, not the view itself, hence the
        // comparison through parentWidget().
        for (std::size_t row = 0; row < cells.size(); ++row)
            EXPECT_EQ(d.ui()->_qbMovClipTable->cellWidget(int(row), 0), cells[row]->view()->parentWidget()) << row;
        return all;
    }
    // Answers the pairing window once it shows.
    static void whenPairing(std::function<void(qb::ZQSClipMatcher&)> answer)
    {
        // A timer is needed because the pairing command returns only after its window has been
        // answered: code after the call would come too late. The timer has no parent and disposes
        // of itself once it has answered.
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [poll, answer] {
            // The command does not hand its window out, so it is looked up among the application's
            // top-level widgets. Only a visible one counts, since a window may be in that list
            // before it is shown or after it has closed.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* matcher = qobject_cast<qb::ZQSClipMatcher*>(w); matcher && matcher->isVisible()) {
                    // Stopped before the answer is given, because the answer may let events run,
                    // and another tick would then answer a second time.
                    poll->stop();
                    // Deleted later and not at once: this code runs inside the timer's own signal.
                    poll->deleteLater();
                    answer(*matcher);
                    return;
                }
        });
        poll->start(1);
    }
    static void answerPairing(int button)
    {
        // Passes the button's code straight to the window's handler, so no mouse click or button
        // lookup is involved.
        whenPairing([button](qb::ZQSClipMatcher& matcher) { matcher.matchwindowButtonClick(button); });
    }

    // Built with the fixture, before SetUp runs, and destroyed after TearDown. Tests that loop
    // over cases make a controller of their own for each round instead, so that no rows carry
    // over.
    ZQSController document;
};

}  // namespace

// Both bins get the same four names in each case, and rows are chosen only in the bin of the page
// shown. A delete that reached for the wrong list would therefore show up in the second
// comparison.
TEST_F(BinActionsTest, DeleteRemovesTheSelectedRowsOfThePageWithTheirCells)
{
    struct Case {
        Page page;
        std::vector<int> selected;
        const char* left;
    };
    constexpr Page edit = Page::EditRoom, import = Page::ImportAndConversion;
    // Taking rows 1 and 3 from A B C D must leave "A C ". The numbers refer to the list before the
    // delete: once B is gone D sits in row 2, so removing row by row from the top without allowing
    // for the shift would miss it. The empty selections show that nothing is deleted by default.
    const Case cases[] = {
        {edit, {1, 3}, "A C "}, {edit, {0, 1, 2, 3}, ""}, {edit, {3}, "A B C "}, {edit, {}, "A B C D "},
        {import, {0, 2}, "B D "}, {import, {}, "A B C D "},
    };
    for (const Case& c : cases) {
        ZQSController d;
        d.projectWindow().openPage(c.page);
        editBinRows(d, {"A", "B", "C", "D"}, c.page == edit ? c.selected : std::vector<int>{});
        importRows(d, {eye("/cam/A.MP4"), eye("/cam/B.MP4"), eye("/cam/C.MP4"), eye("/cam/D.MP4")},
                   c.page == import ? c.selected : std::vector<int>{});
        // Filling the bins may itself mark the document as edited. Clearing the mark right before
        // the command lets the later checks speak of the delete alone.
        d.setDocumentModified(false);
        d.delete_(nullptr);
        EXPECT_EQ(c.page == edit ? editBin(d) : importList(d), c.left) << int(c.page) << " " << c.selected.size();
        EXPECT_EQ(c.page == edit ? importList(d) : editBin(d), "A B C D ") << "the other list stays";
        // A delete with nothing chosen must not leave the document asking to be saved. The
        // window's own mark is checked beside the controller's because the two are kept
        // separately.
        EXPECT_EQ(d.isDocumentEdited(), !c.selected.empty());
        EXPECT_EQ(d.window()->isWindowModified(), !c.selected.empty());
    }
}

// The import page's own buttons and the Delete key of its lists: Remove takes the selected clip
// out of the source bin (one already converted too: its job keeps its own copy), the Delete key
// does the same, Clear empties the list, and the conversion list's Clear takes the jobs that
// are not running.
TEST_F(BinActionsTest, TheImportPagesRemoveClearAndDeleteKeyActOnTheirLists)
{
    ZQSController& d = document;
    importRows(d, {eye("/cam/A.MP4"), eye("/cam/B.MP4"), eye("/cam/C.MP4"), eye("/cam/D.MP4")}, {});
    auto converted = std::make_shared<qb::ZQSConvertItem>(*d.bins().sourceItems()[0]);
    // The finished status makes this a job that is not running, which is what the conversion
    // list's Clear takes at the end of the test.
    converted->setStatus(qb::jobstatus::kConverted);
    d.projectWindow().conversion().appendConversionRow(converted);

    bintest::selectRows(d.ui()->_sourceClipTable, {0});
    ASSERT_TRUE(d.ui()->_removeFromList->isEnabled());
    d.ui()->_removeFromList->click();
    EXPECT_EQ(importList(d), "B C D ");
    // The job still names A although the list no longer has it, so it does not depend on the item
    // that was removed.
    EXPECT_EQ(converted->sourceItem()->paths().front(), "/cam/A.MP4");

    // Rows have moved up after the first removal: row 1 of B C D is C.
    bintest::selectRows(d.ui()->_sourceClipTable, {1});
    QTest::keyClick(d.ui()->_sourceClipTable, Qt::Key_Delete);
    EXPECT_EQ(importList(d), "B D ");

    ASSERT_TRUE(d.ui()->_clearList->isEnabled());
    // No row needs to be chosen for Clear. The button then goes off by itself, as there is nothing
    // left to clear.
    d.ui()->_clearList->click();
    EXPECT_EQ(importList(d), "");
    EXPECT_FALSE(d.ui()->_clearList->isEnabled());

    ASSERT_TRUE(d.ui()->_clearWorkList->isEnabled());
    d.ui()->_clearWorkList->click();
    EXPECT_EQ(d.ui()->_conversionTable->rowCount(), 0);
    EXPECT_TRUE(d.projectWindow().conversion().conversionList().empty());
}

// End and Home go to the last and the first row of the edit bin, not along the row.
TEST_F(BinActionsTest, EndAndHomeGoToTheBinsLastAndFirstRow)
{
    ZQSController& d = document;
    // Starts on row 1, which is neither the first nor the last, so that each key has to move the
    // choice.
    editBinRows(d, {"A", "B", "C", "D"}, {1});
    QTableWidget* bin = d.ui()->_qbMovClipTable;
    const auto chosen = [&] {
        std::vector<int> rows;
        for (const QModelIndex& index : bin->selectionModel()->selectedRows()) rows.push_back(index.row());
        return rows;
    };
    QTest::keyClick(bin, Qt::Key_End);
    EXPECT_EQ(chosen(), std::vector<int>{3});
    // Qt keeps the current row apart from the selection, and the arrow keys go on from the current
    // row, so both must have moved.
    EXPECT_EQ(bin->currentRow(), 3);
    QTest::keyClick(bin, Qt::Key_Home);
    EXPECT_EQ(chosen(), std::vector<int>{0});
}

// The edited clip is followed by identity and not by row number: removing another row leaves it
// and its fields alone, while removing its own row clears them.
TEST_F(BinActionsTest, RemovingTheClipBeingEditedResetsTheEditRoomAndOnlyThen)
{
    document.projectWindow().openPage(Page::EditRoom);
    editBinRows(document, {"A", "B", "C"}, {1});
    ASSERT_EQ(document.projectWindow().editRoom().editedItem(), document.bins().editBinItems()[1]);
    // These values differ from the ones a reset leaves, so the checks below can tell a reset from
    // fields that were never touched.
    document.ui()->_currentFrameTime->setText("00:00:01:05");
    document.ui()->_inPointTC->setText("00 : 00 : 00 : 07");
    document.ui()->_timeline->setValue(40);

    // Takes C, the row below the edited one. B stays in row 1 and its time code must survive.
    document.bins().removeEditBinClip(2);
    EXPECT_EQ(editBin(document), "A B ");
    EXPECT_EQ(document.projectWindow().editRoom().editedItem(), document.bins().editBinItems()[1]);
    EXPECT_EQ(document.ui()->_currentFrameTime->text(), "00:00:01:05");

    // Now the edited clip itself goes, so the room lets go of it and its time codes and slider
    // return to zero.
    document.bins().removeEditBinClip(1);
    EXPECT_EQ(editBin(document), "A ");
    EXPECT_FALSE(document.projectWindow().editRoom().editedItem());
    EXPECT_EQ(document.ui()->_currentFrameTime->text(), "00:00:00:00");
    EXPECT_EQ(document.ui()->_inPointTC->text(), "00 : 00 : 00 : 00");
    EXPECT_EQ(document.ui()->_outPointTC->text(), "00 : 00 : 00 : 00");
    EXPECT_EQ(document.ui()->_timeline->value(), 0);

    // The bin has one row left, row 0, so 5 lies past its end and -1 before its start.
    document.bins().removeEditBinClip(5);
    document.bins().removeEditBinClip(-1);
    EXPECT_EQ(editBin(document), "A ") << "rows the bin lacks are ignored";
}

// Runs once for each page with both bins filled, so that each round shows one list emptied and the
// other one kept.
TEST_F(BinActionsTest, ClearEmptiesTheListOfThePageAndDisablesTheButton)
{
    for (Page page : {Page::ImportAndConversion, Page::EditRoom}) {
        ZQSController d;
        // A chosen in the edit room, then the page shown.
        d.projectWindow().openPage(Page::EditRoom);
        editBinRows(d, {"A", "B"}, {0});
        ASSERT_EQ(d.projectWindow().editRoom().editedItem(), d.bins().editBinItems()[0]);
        d.projectWindow().openPage(page);
        importRows(d, {eye("/cam/A.MP4"), eye("/cam/B.MP4")}, {1});
        // Turned on by hand, so that finding it off at the end can only come from clearAll.
        d.ui()->_clearList->setEnabled(true);
        d.bins().clearAll(d.ui()->_clearList);
        EXPECT_EQ(importList(d), page == Page::ImportAndConversion ? "" : "A B ") << int(page);
        EXPECT_EQ(editBin(d), page == Page::EditRoom ? "" : "A B ") << int(page);
        // The edited clip belongs to the edit bin: it survives clearing the import list and goes
        // when the edit bin is cleared, even though the command names only the list.
        EXPECT_EQ(bool(d.projectWindow().editRoom().editedItem()), page == Page::ImportAndConversion);
        EXPECT_FALSE(d.ui()->_clearList->isEnabled());
    }
}

TEST_F(BinActionsTest, SplittingAStereoItemAppendsTheRightThenTheLeftEye)
{
    importRows(document, {eye("/cam/A.MP4"), stereo("/cam/3D_R0001.MP4", "/cam/3D_L0001.MP4"), eye("/cam/C.MP4")}, {1});
    document.bins().split3DSource(nullptr);
    // The stereo item leaves row 1 and its halves go to the end of the list, not into its old
    // place: A, pair, C becomes A, C, right, left.
    EXPECT_EQ(importList(document), "A C 3D_R0001 3D_L0001 ");
    for (const auto& item : document.bins().sourceItems()) EXPECT_FALSE(item->is3D());

    // A single-eye item has nothing to split off.
    bintest::selectRows(document.ui()->_sourceClipTable, {0});
    document.bins().split3DSource(nullptr);
    EXPECT_EQ(importList(document), "A C 3D_R0001 3D_L0001 ");
}

TEST_F(BinActionsTest, PairingTwoCameraEyesReplacesThemWithOneStereoItem)
{
    // The left eye stands above the right one here, yet the pair must come out right eye first.
    // The order of the rows does not decide the order of the eyes.
    importRows(document, {eye("/cam/3D_L0001.MP4"), eye("/cam/B.MP4"), eye("/cam/3D_R0001.MP4")}, {0, 2});
    // Arranged before the command, which opens the window and waits for the answer.
    answerPairing(qb::ZQSClipMatcher::kOK);
    document.bins().matchStereoPair(nullptr);
    // Both single items are gone and the pair stands at the end, behind B, which was not chosen.
    EXPECT_EQ(importList(document), "B 3D_R0001+3D_L0001 ");
    EXPECT_TRUE(document.bins().sourceItems().back()->is3D());
    EXPECT_TRUE(alerts.empty());

    // Cancelled: nothing changes. Two rows through findSourcePair pair the same way.
    importRows(document, {eye("/cam/3D_L0002.MP4"), eye("/cam/3D_R0002.MP4")}, {2, 3});
    // The list now holds B, the first pair and the two new eyes in rows 2 and 3. The cancelled
    // round leaves both the rows and their selection as they were, so the second call works on the
    // same two without choosing them again.
    answerPairing(qb::ZQSClipMatcher::kCancel);
    document.bins().findSourcePair(nullptr);
    EXPECT_EQ(importList(document), "B 3D_R0001+3D_L0001 3D_L0002 3D_R0002 ");
    answerPairing(qb::ZQSClipMatcher::kOK);
    document.bins().findSourcePair(nullptr);
    EXPECT_EQ(importList(document), "B 3D_R0001+3D_L0001 3D_R0002+3D_L0002 ");
}

TEST_F(BinActionsTest, OnlyTheMakersFilesAreOfferedForPairing)
{
    importRows(document, {eye("/cam/3D_L0001.MP4"), eye("/other/clip.mp4", false)}, {0, 1});
    // The items are copied out of the window while it is open, as it need not exist any more once
    // the command has returned.
    std::shared_ptr<qb::ZQSImportItem> offeredLeft, offeredRight;
    whenPairing([&](qb::ZQSClipMatcher& matcher) {
        offeredLeft = matcher.leftItem();
        offeredRight = matcher.rightItem();
        matcher.matchwindowButtonClick(qb::ZQSClipMatcher::kCancel);
    });
    // The window opens although one of the two files is refused: the accepted item is offered on
    // the left and the right side stays empty.
    document.bins().matchStereoPair(nullptr);
    EXPECT_EQ(offeredLeft, document.bins().sourceItems()[0]);
    EXPECT_FALSE(offeredRight);
    // An ASSERT, because the next check reads the first alert and must not run on an empty list.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "File /other/clip.mp4 is not a Zorvi 3D file\nOnly Zorvi 3D files may be paired");
    EXPECT_EQ(importList(document), "3D_L0001 clip ");
}

TEST_F(BinActionsTest, RevealShowsTheSelectedItemsFilesBottomUpLeftEyeFirst)
{
    // No session bus: the folders are opened, here by the test's own handler.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    // Must exist before the command, as it catches the folders that would otherwise be opened on
    // the desktop.
    FolderOpener opener;
    importRows(document, {stereo("/right/3D_R0001.MP4", "/left/3D_L0001.MP4"), eye("/mono/A.MP4"), eye("/other/B.MP4")},
               {0, 1});
    document.bins().revealSourceInFinder(nullptr);
    // Each file lies in a folder of its own, so the list of folders shows the order: row 1 gives
    // /mono, then row 0 gives /left and /right. Nothing is opened for /other, whose row is not
    // chosen.
    EXPECT_EQ(opener.opened,
              QList<QUrl>({QUrl::fromLocalFile("/mono"), QUrl::fromLocalFile("/left"), QUrl::fromLocalFile("/right")}));

    // Plain video clips of the edit bin are not revealed.
    opener.opened.clear();
    document.projectWindow().openPage(Page::EditRoom);
    editBinRows(document, {"A"}, {0});
    document.bins().revealSourceInFinder(nullptr);
    EXPECT_TRUE(opener.opened.isEmpty());
}

// The bins' row menu, as a right click opens it: its items act on the selected rows of the bin
// shown. In the edit room Delete lets the clip being edited go first, and the source bin's
// pairing, split and play-all-frames items are left out.
TEST_F(BinActionsTest, TheRowMenuActsOnTheSelectedRowsOfTheBinShown)
{
    // Emitting aboutToShow makes the menu bring its items up to date without popping up, which
    // would need someone to close it. The result lists the visible items in menu order and marks
    // the disabled ones with "(off)".
    const auto offered = [](QMenu* menu) {
        emit menu->aboutToShow();
        std::string names;
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && action->isVisible())
                names += action->objectName().toStdString() + (action->isEnabled() ? " " : "(off) ");
        return names;
    };
    const auto item = [](QMenu* menu, const char* name) {
        for (QAction* action : menu->actions())
            if (action->objectName() == QLatin1String(name)) return action;
        ADD_FAILURE() << name;
        // The cast gives both return statements the type QAction*, which a lambda without a stated
        // return type needs.
        return static_cast<QAction*>(nullptr);
    };

    ZQSController& d = document;
    importRows(d, {eye("/cam/A.MP4"), stereo("/cam/3D_R0001.MP4", "/cam/3D_L0001.MP4"), eye("/cam/C.MP4")}, {1});
    QMenu* menu = d.bins().tableMenu(d.ui()->_sourceClipTable);
    ASSERT_TRUE(menu);
    // With a single stereo row chosen, splitting is possible and both pairing commands are shown
    // but disabled.
    EXPECT_EQ(offered(menu), "revealSourceInFinder deleteSource playAllFrames findSourcePair(off) matchStereoPair(off) "
                             "split3DSource ");
    item(menu, "split3DSource")->trigger();
    EXPECT_EQ(importList(d), "A C 3D_R0001 3D_L0001 ");
    // The split has changed the rows, so the selection is set anew: row 0 is A.
    bintest::selectRows(d.ui()->_sourceClipTable, {0});
    item(menu, "deleteSource")->trigger();
    EXPECT_EQ(importList(d), "C 3D_R0001 3D_L0001 ");

    d.projectWindow().openPage(Page::EditRoom);
    editBinRows(d, {"A", "B", "C"}, {1});
    ASSERT_EQ(d.projectWindow().editRoom().editedItem(), d.bins().editBinItems()[1]);
    d.ui()->_currentFrameTime->setText("00:00:01:05");
    // Both bins share one menu object, so what it offers depends on the page shown when it is
    // about to open. It has to be asked again after each change of page.
    ASSERT_EQ(d.bins().tableMenu(d.ui()->_qbMovClipTable), menu);
    EXPECT_EQ(offered(menu), "revealSourceInFinder deleteSource ");
    // B is both chosen and being edited. The player has to release it before the bin drops it,
    // which the next checks read from the room's edited item and its time code.
    item(menu, "deleteSource")->trigger();
    EXPECT_EQ(editBin(d), "A C ");
    EXPECT_FALSE(d.projectWindow().editRoom().editedItem()) << "the player still holds the clip that is gone";
    EXPECT_EQ(d.ui()->_currentFrameTime->text(), "00:00:00:00");
    EXPECT_EQ(importList(d), "C 3D_R0001 3D_L0001 ") << "the source bin stays";
}
