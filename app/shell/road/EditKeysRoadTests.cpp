// The edit room's keys, as a person meets them: every press of an arrow after a click on a
// storyboard cell moves the play head; Redo of a title drop followed by the transport's Next leaves
// the picture and the transport alive; and a clip of the edit bin reaches the storyboard by keys
// alone, the bin and the storyboard showing which of them has the keys. The mouse and the keys are
// the X server's own (xdotool), so that the window system moves the keyboard as it does for a person.
#include "RoadFixture.h"
#include "RoadSupport.h"

#include "app/document/MenuState.h"
#include "app/document/ZQSController.h"
#include "app/timeline/TimelineHostViews.h"
#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

#include "ui_ZQSProjectDocument.h"

#include <QLabel>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>

namespace {

using Layout = PlayListTrackVisualizationLayout;

class EditKeysRoad : public road::StudioRoad {
protected:
    static void SetUpTestSuite() { road::makeCard(card(), road::redAndBlueClips("30")); }
    static QString card() { return root() + "/edit keys card/ZORVI CARD"; }

    // The edit room of a new project with the card's two clips converted into its edit bin.
    void editRoomWithTwoClips()
    {
        ASSERT_NO_FATAL_FAILURE(road::startStudio(studio_, doc_));
        ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
        ASSERT_NO_FATAL_FAILURE(importPath(card()));
        ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 2; }));
        ASSERT_NO_FATAL_FAILURE(convertAll(2));
        ASSERT_NO_FATAL_FAILURE(openEditPageWithBlankTemplate());
        ASSERT_TRUE(road::waitFor([&] { return control() && timelineWindow() && timelineWindow()->isExposed(); }));
        ASSERT_TRUE(road::waitFor([&] { return road::greyLevels(road::grab(timelineWindow())) >= 3; }, 20000))
            << "the storyboard is not drawn";
    }

    // The bin's two clips dropped on the storyboard one after the other.
    void dropBothClips()
    {
        step("two clips dropped on the storyboard");
        const auto row = findOnTimeline([](const Pickable& p) {
            return p.objectType == Pickable::Track && p.subPart == Pickable::VisualTrack && p.trackIndex == 0;
        });
        ASSERT_TRUE(row);
        ASSERT_TRUE(dropBinRow(0, *row + QPoint(40, 0)));
        ASSERT_TRUE(road::waitFor([&] { return entries() == 1; }, 10000));
        const auto end = itemAt(0, 0, 1.0);
        ASSERT_TRUE(end);
        ASSERT_TRUE(dropBinRow(1, *end + QPoint(30, 0)));
        ASSERT_TRUE(road::waitFor([&] { return entries() == 2; }, 10000));
    }


    // A point of the storyboard's row at `x` of its window.
    std::optional<QPoint> rowAt(int x)
    {
        const auto header = findOnTimeline([](const Pickable& p) {
            return p.objectType == Pickable::Track && p.subPart == Pickable::VisualTrack && p.trackIndex == 0;
        });
        if (!header) return std::nullopt;
        return QPoint(x, header->y() + 20);
    }

    // ---- the storyboard

    unsigned entries(unsigned track = 0)
    {
        QBMediaPlayerPlayList* list = nullptr;
        unsigned n = 0;
        if (!doc_->playList() || doc_->playList()->getCPPObject(&list) != 0 || !list) return 0;
        list->GetNumVisualTrackEntries(track, &n);
        return n;
    }
    unsigned playHead()
    {
        unsigned frame = 0;
        if (doc_->playList()) doc_->playList()->getFrameIndexPlayHeadLocation(&frame);
        return frame;
    }
    std::vector<QPushButton*> transport()
    {
        auto& u = ui();
        return {u._nleFastReverseButton, u._nleReverseSingleStepFrameButton, u._nlePlayPauseButton,
                u._nleForwardSingleStepFrameButton, u._nleFastForwardButton, u._nlePreviousButton,
                u._nleNextButton, u._nleSplitEntryButton};
    }
    QString greyedTransport()
    {
        QStringList greyed;
        for (QPushButton* b : transport())
            if (!b->isEnabled()) greyed << b->objectName();
        return greyed.join(' ');
    }
    int speed()
    {
        int s = 0;
        if (doc_->projectWindow().player().mediaPlayer()) doc_->projectWindow().player().mediaPlayer()->getPlaySpeed(&s);
        return s;
    }
};

// The edit bin worked from the keyboard: Tab reaches it and leaves it, the arrows choose a clip,
// and Return puts it on the storyboard.
TEST_F(EditKeysRoad, TheEditBinsClipsGoOnTheStoryboardByKeys)
{
    ASSERT_NO_FATAL_FAILURE(editRoomWithTwoClips());
    QTableWidget* bin = ui()._qbMovClipTable;
    // Tab until `done`, at most a round of the page.
    const auto tabUntil = [&](const std::function<bool()>& done, const char* key = "Tab") {
        for (int i = 0; i < 80 && !done(); ++i) {
            xkey(key);
            road::waitFor(done, 300);
        }
        return done();
    };
    step("Tab to the edit bin, Down, Return");
    ASSERT_NO_FATAL_FAILURE(road::focusWindow(doc_));
    ASSERT_TRUE(tabUntil([&] { return bin->hasFocus(); })) << "Tab never reaches the edit bin";
    shot("bin-keys");
    xkey("Down");
    ASSERT_TRUE(road::waitFor([&] { return bin->selectionModel()->selectedRows().size() == 1; }, 5000))
        << "Down in the edit bin chooses no clip";
    xkey("Return");
    ASSERT_TRUE(road::waitFor([&] { return entries() == 1; }, 10000)) << "Return on the bin's clip puts nothing on the storyboard";
    EXPECT_EQ(doc_->currentMonitorState(), qb::document::MonitorState::Storyboard);

    step("Tab leaves the bin, Shift+Tab comes back");
    ASSERT_TRUE(tabUntil([&] { return !bin->hasFocus(); })) << "Tab stays in the edit bin";
    ASSERT_TRUE(tabUntil([&] { return bin->hasFocus(); }, "shift+Tab")) << "Shift+Tab never comes back to the edit bin";
}

// Clicks on the storyboard's cells, on another cell and on the one already chosen, each followed
// by a press of an arrow as a person types it: every press moves the play head.
TEST_F(EditKeysRoad, EveryArrowAfterAClickOnACellMovesThePlayHead)
{
    ASSERT_NO_FATAL_FAILURE(editRoomWithTwoClips());
    ASSERT_NO_FATAL_FAILURE(dropBothClips());
    struct Click {
        unsigned cell;
        double along;
        const char* key;
    };
    const Click clicks[] = {{0, 0.3, "Right"}, {0, 0.3, "Right"}, {1, 0.5, "Left"}, {1, 0.5, "Right"}, {0, 0.7, "Left"},
                            {1, 0.2, "Right"}, {1, 0.8, "Right"}, {0, 0.5, "Right"}, {0, 0.5, "Left"}, {1, 0.4, "Left"},
                            {0, 0.2, "Right"}, {1, 0.6, "Right"}, {1, 0.6, "Left"}, {0, 0.9, "Right"}, {0, 0.1, "Right"},
                            {1, 0.3, "Right"}};
    QStringList lost;
    int round = 0;
    for (const Click& c : clicks) {
        ++round;
        const auto at = itemAt(0, c.cell, c.along);
        ASSERT_TRUE(at) << "no cell " << c.cell;
        const unsigned start = starts(0).at(c.cell);
        ASSERT_NO_FATAL_FAILURE(xclickTimeline(*at));
        ASSERT_TRUE(road::waitFor([&] { return QGuiApplication::focusWindow() == timelineWindow(); }, 10000))
            << "the storyboard does not take the keys";
        ASSERT_TRUE(road::waitFor([&] {
            const auto picked = control()->PickedObjects();
            return doc_->editsStoryboardItem() && picked.size() == 1 && picked.front().x == start;
        }, 10000)) << "the clicked cell is not chosen";
        // A person's press follows the click at once.
        const unsigned head = playHead();
        const bool right = QByteArray(c.key) == "Right" || head == 0;
        xkey(right ? "Right" : "Left");
        const unsigned want = right ? head + 1 : head - 1;
        if (!road::waitFor([&] { return playHead() == want; }, 3000))
            lost << QString("%1 (%2 after a click on cell %3: frame %4, not %5)").arg(round).arg(c.key).arg(c.cell).arg(playHead()).arg(want);
    }
    EXPECT_TRUE(lost.isEmpty()) << lost.size() << " of " << round << " presses lost: " << qPrintable(lost.join("; "));


    // A window manager focuses the window clicked, here after the storyboard took the keys; and a
    // person may type in the same breath as the click. The press still moves the play head from
    // where the click put it: the cell's start, unless the play head was in the cell already.
    lost.clear();
    round = 0;
    for (const Click& c : clicks) {
        const bool windowManager = ++round % 2 == 0;
        const auto at = itemAt(0, c.cell, c.along);
        ASSERT_TRUE(at);
        unsigned start = 0, frames = 0;
        QBMediaPlayerPlayList* list = nullptr;
        ASSERT_EQ(doc_->playList()->getCPPObject(&list), 0);
        ASSERT_EQ(list->GetEntryStartAndDurationVisual(0, c.cell, &start, &frames, true), 0u);
        const unsigned head = playHead();
        const unsigned want = (head >= start && head < start + frames ? head : start) + 1;
        QStringList input = QStringList{"mousemove"} + xpoint(timelineWindow()->mapToGlobal(*at), timelineWindow()->devicePixelRatio()) +
                            QStringList{"click", "1"};
        if (windowManager) {
            xdotool(input);
            road::waitFor([&] { return QGuiApplication::focusWindow() == timelineWindow(); }, 2000);
            xdotool({"windowfocus", QString::number(window()->winId())});
            input = QStringList{"sleep", "0.2", "key", "Right"};
        } else {
            input << "key" << "Right";
        }
        xdotool(input);
        if (!road::waitFor([&] { return playHead() == want; }, 3000))
            lost << QString("%1 (%2 cell %3: frame %4, not %5)")
                        .arg(round)
                        .arg(windowManager ? "the window focused after a click on" : "typed with a click on")
                        .arg(c.cell)
                        .arg(playHead())
                        .arg(want);
    }
    EXPECT_TRUE(lost.isEmpty()) << lost.size() << " of " << round << " presses lost: " << qPrintable(lost.join("; "));
}

TEST_F(EditKeysRoad, RedoOfATitleDropThenNextKeepsThePictureAndTheTransport)
{
    ASSERT_NO_FATAL_FAILURE(editRoomWithTwoClips());
    ASSERT_NO_FATAL_FAILURE(dropBothClips());
    step("a title dropped on the title row");
    {
        ASSERT_NO_FATAL_FAILURE(click(ui()._addTitle));
        ASSERT_TRUE(road::waitFor([&] { return doc_->bins().editBinItems().size() == 3; }));
        const auto titleRow = findOnTimeline([](const Pickable& p) {
            return p.objectType == Pickable::Track && p.subPart == Pickable::VisualTrack && p.trackIndex == 1;
        });
        ASSERT_TRUE(titleRow);
        // Pressed in the bin as a drag starts: the bin has the keys.
        QTableWidget* bin = ui()._qbMovClipTable;
        ASSERT_NO_FATAL_FAILURE(xclick(bin->viewport(), bin->visualRect(bin->model()->index(2, 0)).center()));
        ASSERT_TRUE(road::waitFor([&] { return bin->hasFocus(); }, 10000));
        ASSERT_TRUE(dropBinRow(2, *titleRow + QPoint(40, 0)));
        ASSERT_TRUE(road::waitFor([&] { return entries(1) == 1; }, 10000)) << "the title row refused the title";
    }
    step("Undo, the title taken up in the bin, Redo, then Next");
    {
        xkey("ctrl+z");
        ASSERT_TRUE(road::waitFor([&] { return entries(1) == 0; }, 10000)) << "Ctrl+Z left the title";
        QTableWidget* bin = ui()._qbMovClipTable;
        ASSERT_NO_FATAL_FAILURE(xclick(bin->viewport(), bin->visualRect(bin->model()->index(2, 0)).center()));
        ASSERT_TRUE(road::waitFor([&] { return doc_->currentMonitorState() == qb::document::MonitorState::EditBinClip; }, 10000));
        xkey("ctrl+shift+z");
        ASSERT_TRUE(road::waitFor([&] { return entries(1) == 1; }, 10000)) << "Ctrl+Shift+Z did not bring the title back";
        EXPECT_TRUE(road::waitFor([&] { return doc_->currentMonitorState() == qb::document::MonitorState::Storyboard; }, 5000))
            << "after Redo the player does not show the storyboard";
        EXPECT_TRUE(road::waitFor([&] { return greyedTransport().isEmpty(); }, 5000))
            << "after Redo the transport is greyed: " << qPrintable(greyedTransport());
        const unsigned before = playHead();
        // Next visits the items starting on one frame in turn (the clip, then the title over it)
        // before it moves on; the transport stays alive at each.
        for (int press = 0; press < 3 && playHead() == before; ++press) {
            ASSERT_NO_FATAL_FAILURE(xclick(ui()._nleNextButton, ui()._nleNextButton->rect().center()));
            road::waitFor([&] { return playHead() > before; }, 2000);
            EXPECT_TRUE(road::waitFor([&] { return greyedTransport().isEmpty(); }, 5000))
                << "after Redo and Next the transport is greyed: " << qPrintable(greyedTransport());
        }
        EXPECT_GT(playHead(), before) << "Next after Redo does not move the play head";
        shot("redo-next");
        EXPECT_TRUE(road::waitFor([&] { return ui()._nleCurrentPlayHeadTextBox->text() != "00:00:00:00"; }, 5000))
            << "the time reads " << qPrintable(ui()._nleCurrentPlayHeadTextBox->text()) << " at frame " << playHead();
        QWindow* picture = doc_->projectWindow().player().pictureView();
        ASSERT_TRUE(picture);
        const auto lit = [&] {
            const QColor c = road::meanColour(road::grab(picture));
            return std::max({c.red(), c.green(), c.blue()}) > 50;
        };
        EXPECT_TRUE(road::waitFor(lit, 5000))
            << "the picture is black after Redo and Next";
        // Space plays from the storyboard's keys.
        const auto cell = itemAt(0, 1, 0.5);
        ASSERT_TRUE(cell);
        ASSERT_NO_FATAL_FAILURE(xclickTimeline(*cell));
        ASSERT_TRUE(road::waitFor([&] { return QGuiApplication::focusWindow() == timelineWindow(); }, 10000));
        xkey("space");
        EXPECT_TRUE(road::waitFor([&] { return speed() != 0; }, 5000)) << "Space does not play after Redo and Next";
        xkey("k");
        EXPECT_TRUE(road::waitFor([&] { return speed() == 0; }, 5000));
    }
}

// A clip of the edit bin copied, then Ctrl+V on the empty storyboard clicked where it asks for
// clips: the clip is pasted.
TEST_F(EditKeysRoad, CtrlVOnAnEmptyStoryboardPastesTheCopiedClip)
{
    ASSERT_NO_FATAL_FAILURE(editRoomWithTwoClips());
    QTableWidget* bin = ui()._qbMovClipTable;
    step("a clip of the bin copied");
    ASSERT_NO_FATAL_FAILURE(xclick(bin->viewport(), bin->visualRect(bin->model()->index(0, 0)).center()));
    ASSERT_TRUE(road::waitFor([&] { return bin->hasFocus(); }, 10000));
    xkey("ctrl+c");
    step("the empty storyboard clicked over its right half, Ctrl+V");
    const auto at = rowAt(timelineWindow()->width() * 3 / 4);
    ASSERT_TRUE(at) << "no storyboard row";
    ASSERT_NO_FATAL_FAILURE(xclickTimeline(*at));
    ASSERT_TRUE(road::waitFor([&] { return QGuiApplication::focusWindow() == timelineWindow(); }, 10000))
        << "a click on the empty storyboard does not give it the keys";
    xkey("ctrl+v");
    EXPECT_TRUE(road::waitFor([&] { return entries() == 1; }, 10000)) << "Ctrl+V on the empty storyboard pasted nothing";
    shot("paste-empty");
}

}  // namespace
