// The clipboard road: a person copies a clip on the storyboard and pastes it, by the Edit menu
// and by the keys, cuts and deletes a clip and a title through the Edit menu, and gives one clip
// of the edit bin the corrections of another with Copy and Paste. The mouse and the keys are the
// X server's own (xdotool), so that the window system moves the keyboard between the storyboard's
// window, the menu bar and the edit bin as it does for a person.
#include "RoadFixture.h"
#include "RoadSupport.h"

#include "app/corrections/panels/expandablePanel.h"
#include "app/document/ZQSController.h"
#include "app/timeline/TimelineHostViews.h"
#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "facade/QBObjCMediaPlayerPasteboardArray.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

#include "ui_ZQSProjectDocument.h"

#include <QClipboard>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QTableWidget>
#include <QToolButton>

namespace {

using Layout = PlayListTrackVisualizationLayout;

class ClipboardRoad : public road::StudioRoad {
protected:
    // Two clips of 2 s, red and blue, shot ten minutes apart so that the card keeps them apart.
    static void SetUpTestSuite() { road::makeCard(card(), road::redAndBlueClips()); }
    static QString card() { return root() + "/clipboard card/ZORVI CARD"; }

    // ---- the storyboard

    // The storyboard's clips by file name, in order ("ZORV0001 ZORV0001 ZORV0002").
    QString clips()
    {
        QStringList names;
        for (const QString& file : storyboardFiles()) names << QFileInfo(file).completeBaseName();
        return names.join(' ');
    }
    bool clipsBecome(const QString& wanted)
    {
        const bool ok = road::waitFor([&] { return clips() == wanted; }, 10000);
        if (!ok) std::fprintf(stderr, "[road] the storyboard holds \"%s\", not \"%s\"\n", qPrintable(clips()), qPrintable(wanted));
        return ok;
    }
    std::size_t titles()
    {
        const Layout l = layout();
        std::size_t n = 0;
        for (unsigned track : {Layout::kTitleTrack0, Layout::kTitleTrack1})
            if (const auto t = l.tracks.find(track); t != l.tracks.end())
                for (const auto& [x, list] : t->second)
                    for (const auto& e : list) n += !e.systemOwnedPlaceholder;
        return n;
    }
    // Item `index` of track `track` chosen with the pointer: the storyboard has the keys and the
    // item is taken for editing.
    void pick(unsigned track, unsigned index)
    {
        const auto at = itemAt(track, index);
        ASSERT_TRUE(at) << "no item " << index << " on timeline track " << track;
        ASSERT_NO_FATAL_FAILURE(xclickTimeline(*at));
        ASSERT_TRUE(road::waitFor([&] { return QGuiApplication::focusWindow() == timelineWindow(); }, 10000))
            << "the storyboard does not take the keys";
        const unsigned start = starts(track).at(index);
        ASSERT_TRUE(road::waitFor([&] {
            const auto picked = control()->PickedObjects();
            return doc_->editsStoryboardItem() && picked.size() == 1 && picked.front().x == start;
        }, 10000)) << "the clicked item is not selected";
        // The item is taken for editing on a later pass of the event loop.
        QTest::qWait(200);
    }

    // ---- the Edit menu, opened with the pointer

    QMenu* editMenu()
    {
        QAction* copy = menuItem("copy");
        return copy ? qobject_cast<QMenu*>(copy->parent()) : nullptr;
    }
    // The Edit menu opened from the menu bar; what each of `names` shows there, "name" when
    // offered and "(name)" when greyed, the menu left open.
    QString openEditMenu(const QStringList& names)
    {
        QMenu* menu = editMenu();
        if (!menu) return "no Edit menu";
        QMenuBar* bar = window()->menuBar();
        const QRect title = bar->actionGeometry(menu->menuAction());
        xclick(bar, title.center());
        if (!road::waitFor([&] { return menu->isVisible(); }, 5000)) return "the Edit menu does not open";
        // Shown is not yet on the screen: a click before the server maps the menu closes it unused.
        if (!QTest::qWaitForWindowExposed(menu, 5000)) return "the Edit menu is not drawn";
        QStringList shown;
        for (const QString& name : names) {
            QAction* action = menuItem(name.toLatin1().constData());
            shown << (action && action->isEnabled() ? name : "(" + name + ")");
        }
        return shown.join(' ');
    }
    // Edit > `name`, as a person opens the menu and clicks the item.
    void choose(const char* name)
    {
        const QString offered = openEditMenu({name});
        ASSERT_EQ(offered, QString(name)) << "Edit > " << name;
        QMenu* menu = editMenu();
        QAction* action = menuItem(name);
        ASSERT_NO_FATAL_FAILURE(xclick(menu, menu->actionGeometry(action).center()));
        ASSERT_TRUE(road::waitFor([&] { return !menu->isVisible(); }, 5000)) << "the Edit menu stays open";
        QCoreApplication::processEvents();
    }
    void closeMenu()
    {
        xkey("Escape");
        road::waitFor([&] { return !editMenu()->isVisible(); }, 5000);
    }
    static bool storyboardObjectsOnClipboard()
    {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        return mime && mime->hasFormat(QString::fromLatin1(qb::facade::kPasteboardArrayMimeType));
    }

    // ---- corrections

    qb::panels::expandablePanel* whiteBalancePanel()
    {
        for (const auto* list : {&doc_->projectWindow().editRoom().audioVideoPanels(), &doc_->projectWindow().editRoom().videoPanels()})
            for (const auto& p : *list)
                if (p && p->nibName() == QLatin1String("StudioWBExpandable") && p->isVisible()) return p.get();
        return nullptr;
    }
    QLineEdit* kelvinField()
    {
        auto* panel = whiteBalancePanel();
        return panel ? panel->outlet<QLineEdit>("_kelvinText") : nullptr;
    }
    QString kelvinShown()
    {
        QLineEdit* field = kelvinField();
        return field && field->isVisible() ? field->text() : QString();
    }
    // Row `row` of the edit bin clicked with the pointer: it is taken for editing.
    void pickInBin(int row)
    {
        QTableWidget* bin = ui()._qbMovClipTable;
        const QRect rect = bin->visualRect(bin->model()->index(row, 0));
        ASSERT_NO_FATAL_FAILURE(xclick(bin->viewport(), rect.center()));
        ASSERT_TRUE(road::waitFor([&] {
            const auto rows = bin->selectionModel()->selectedRows();
            return rows.size() == 1 && rows.front().row() == row && doc_->editsStoryboardItem() && kelvinField();
        }, 10000)) << "edit-bin row " << row << " is not taken for editing";
        // The white-balance section opened, as the person opens it to read it.
        if (!whiteBalancePanel()->expanded())
            ASSERT_NO_FATAL_FAILURE(xclick(whiteBalancePanel()->showDetailButton(),
                                           whiteBalancePanel()->showDetailButton()->rect().center()));
        ASSERT_TRUE(road::waitFor([&] { return kelvinField()->isVisible() && !kelvinShown().isEmpty(); }, 10000))
            << "the white-balance section does not open";
    }
};

TEST_F(ClipboardRoad, ClipsCopiedCutAndPastedAndCorrectionsGivenToAnotherClip)
{
    step("start, import and convert the card");
    ASSERT_NO_FATAL_FAILURE(road::startStudio(studio_, doc_));
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    ASSERT_NO_FATAL_FAILURE(importPath(card()));
    ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 2; }));
    ASSERT_NO_FATAL_FAILURE(convertAll(2));

    step("both clips on the storyboard");
    ASSERT_NO_FATAL_FAILURE(openEditPageWithBlankTemplate());
    ASSERT_TRUE(road::waitFor([&] { return control() && timelineWindow() && timelineWindow()->isExposed(); }));
    ASSERT_TRUE(road::waitFor([&] { return road::greyLevels(road::grab(timelineWindow())) >= 3; }, 20000))
        << "the storyboard is not drawn";
    for (int row = 0; row < 2; ++row) {
        // Past the right end of the cells there are: appended.
        int from = 0;
        Layout l = layout();
        for (const auto& [x, list] : l.tracks[Layout::kVideoTrack])
            for (const auto& e : list)
                if (!e.systemOwnedPlaceholder)
                    from = std::max(from, int((e.x + e.width) / timelineWindow()->devicePixelRatio()) + 20);
        const auto at = findOnTimeline(
            [](const Pickable& p) {
                return p.objectType == Pickable::Track && p.subPart == Pickable::VisualTrack && p.trackIndex == 0;
            },
            from);
        ASSERT_TRUE(at) << "no free stretch of the storyboard";
        // The person presses on the row to drag it: the edit bin has the keys.
        ASSERT_NO_FATAL_FAILURE(pickInBin(row));
        ASSERT_TRUE(dropBinRow(row, *at)) << "the storyboard refused clip " << row;
        ASSERT_TRUE(road::waitFor([&] { return clips().count(' ') == row; }));
    }
    // The two clips in the order they lie on the storyboard.
    const QStringList two = clips().split(' ');
    ASSERT_EQ(two.size(), 2) << clips().toStdString();
    const auto board = [&](std::initializer_list<int> which) {
        QStringList names;
        for (int i : which) names << two[i];
        return names.join(' ');
    };

    step("the first clip copied and pasted with the Edit menu");
    ASSERT_NO_FATAL_FAILURE(pick(0, 0));
    EXPECT_EQ(openEditMenu({"cut", "copy", "delete"}), "cut copy delete") << "with a storyboard clip selected";
    shot("edit-menu-clip");
    ASSERT_NO_FATAL_FAILURE(closeMenu());
    ASSERT_NO_FATAL_FAILURE(choose("copy"));
    ASSERT_TRUE(storyboardObjectsOnClipboard()) << "Edit > Copy put no storyboard clip on the clipboard";
    ASSERT_NO_FATAL_FAILURE(choose("paste"));
    ASSERT_TRUE(clipsBecome(board({0, 0, 1}))) << "after Edit > Paste";
    ASSERT_NO_FATAL_FAILURE(choose("undo"));
    ASSERT_TRUE(clipsBecome(board({0, 1}))) << "one Undo takes the pasted clip away";
    ASSERT_NO_FATAL_FAILURE(choose("redo"));
    ASSERT_TRUE(clipsBecome(board({0, 0, 1})));

    step("the second clip copied and pasted with Ctrl+C and Ctrl+V");
    ASSERT_NO_FATAL_FAILURE(pick(0, 2));
    ASSERT_NO_FATAL_FAILURE(xkey("ctrl+c"));
    ASSERT_NO_FATAL_FAILURE(xkey("ctrl+v"));
    ASSERT_TRUE(clipsBecome(board({0, 0, 1, 1}))) << "after Ctrl+C, Ctrl+V";
    ASSERT_NO_FATAL_FAILURE(xkey("ctrl+z"));
    ASSERT_TRUE(clipsBecome(board({0, 0, 1}))) << "one Ctrl+Z takes the pasted clip away";

    step("a clip cut with the Edit menu and pasted back");
    ASSERT_NO_FATAL_FAILURE(pick(0, 0));
    ASSERT_NO_FATAL_FAILURE(choose("cut"));
    ASSERT_TRUE(clipsBecome(board({0, 1}))) << "after Edit > Cut";
    ASSERT_TRUE(storyboardObjectsOnClipboard()) << "Edit > Cut put nothing on the clipboard";
    // Pasted at the play head, which the click put on the second clip: after that clip.
    ASSERT_NO_FATAL_FAILURE(pick(0, 1));
    ASSERT_NO_FATAL_FAILURE(choose("paste"));
    ASSERT_TRUE(clipsBecome(board({0, 1, 0}))) << "after Edit > Paste of the cut clip";

    step("a title deleted with the Edit menu");
    {
        ASSERT_NO_FATAL_FAILURE(click(ui()._addTitle));
        ASSERT_TRUE(road::waitFor([&] { return doc_->bins().editBinItems().size() == 3; })) << "no title in the edit bin";
        const auto titleRow = findOnTimeline([](const Pickable& p) {
            return p.objectType == Pickable::Track && p.subPart == Pickable::VisualTrack && p.trackIndex == 1;
        });
        ASSERT_TRUE(titleRow) << "no title row";
        ASSERT_TRUE(dropBinRow(2, *titleRow)) << "the title row refused the title";
        ASSERT_TRUE(road::waitFor([&] { return titles() == 1; }, 10000)) << "no title on the title row";
        ASSERT_NO_FATAL_FAILURE(pick(1, 0));
        EXPECT_EQ(openEditMenu({"cut", "copy", "delete"}), "cut copy delete") << "with a title selected";
        shot("edit-menu-title");
        ASSERT_NO_FATAL_FAILURE(closeMenu());
        ASSERT_NO_FATAL_FAILURE(choose("delete"));
        ASSERT_TRUE(road::waitFor([&] { return titles() == 0; }, 10000)) << "Edit > Delete left the title";
        EXPECT_EQ(clips(), board({0, 1, 0})) << "Delete of the title took a clip too";
    }

    step("one clip's white balance given to the other with Copy and Paste");
    {
        ASSERT_NO_FATAL_FAILURE(pickInBin(0));
        QLineEdit* field = kelvinField();
        ASSERT_TRUE(field && field->isEnabled()) << "the Kelvin field cannot be typed into";
        ASSERT_NO_FATAL_FAILURE(xclick(field, field->rect().center()));
        ASSERT_NO_FATAL_FAILURE(xkey("ctrl+a"));
        ASSERT_NO_FATAL_FAILURE(xdotool({"type", "3200"}));
        ASSERT_NO_FATAL_FAILURE(xkey("Return"));
        ASSERT_TRUE(road::waitFor([&] { return kelvinShown() == "3200"; }, 10000)) << kelvinShown().toStdString();
        // The bin is where the person works: Copy takes its clip.
        ASSERT_NO_FATAL_FAILURE(pickInBin(0));
        ASSERT_NO_FATAL_FAILURE(choose("copy"));
        ASSERT_NO_FATAL_FAILURE(pickInBin(1));
        ASSERT_NE(kelvinShown(), "3200");
        ASSERT_NO_FATAL_FAILURE(choose("paste"));
        EXPECT_TRUE(road::waitFor([&] { return kelvinShown() == "3200"; }, 10000))
            << "the other clip shows " << kelvinShown().toStdString() << " K after Paste";
        EXPECT_EQ(clips(), board({0, 1, 0})) << "pasting corrections changed the storyboard";
        // Taken up again, the other clip keeps what it was given.
        ASSERT_NO_FATAL_FAILURE(pickInBin(0));
        ASSERT_NO_FATAL_FAILURE(pickInBin(1));
        EXPECT_EQ(kelvinShown(), "3200");
    }
}

}  // namespace
