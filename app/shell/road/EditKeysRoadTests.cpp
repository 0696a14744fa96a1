// The edit room's keys, as a person meets them: every press of an arrow after a click on a
// storyboard cell moves the play head; Redo of a title drop followed by the transport's Next leaves
// the picture and the transport alive; and a clip of the edit bin reaches the storyboard by keys
// alone, the bin and the storyboard showing which of them has the keys. A clip played to its end
// shows its last frame stopped; after a click on a "+" or a cell the arrows choose cells; a clip
// at twice its speed steps with a picture and plays full screen from Space. The mouse and the keys
// are the X server's own (xdotool), so that the window system moves the keyboard as it does for a
// person.
#include "RoadFixture.h"
#include "RoadSupport.h"

#include "app/corrections/panels/expandablePanel.h"
#include "app/document/MenuState.h"
#include "app/document/ZQSController.h"
#include "app/document/edit/FullScreenController.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/timeline/TimelineHostViews.h"
#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

#include "ui_ZQSProjectDocument.h"

#include <QLabel>
#include <QLineEdit>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QToolButton>

#include <cmath>

namespace {

using Layout = PlayListTrackVisualizationLayout;

class EditKeysRoad : public road::StudioRoad {
protected:
    static void SetUpTestSuite() { road::makeCard(card(), road::redAndBlueClips("30")); }
    static QString card() { return root() + "/edit keys card/ZORVI CARD"; }

    // The edit room of a new project with the card's two clips converted into its edit bin.
    void editRoomWithTwoClips()
    {
        ASSERT_NO_FATAL_FAILURE(editRoomWithTheTwoClipsOf(card()));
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


    // Cell `index` clicked and chosen. The clip dropped last is taken up already; the sections show
    // another cell's clip a little after it is chosen.
    void chooseCell(unsigned index)
    {
        const auto at = itemAt(0, index, 0.5);
        ASSERT_TRUE(at) << "no cell " << index;
        const unsigned start = starts(0).at(index);
        ASSERT_NO_FATAL_FAILURE(xclickTimeline(*at));
        ASSERT_TRUE(road::waitFor([&] {
            const auto picked = control()->PickedObjects();
            return doc_->editsStoryboardItem() && picked.size() == 1 && picked.front().x == start;
        }, 10000)) << "the clicked cell " << index << " is not chosen";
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

// A clip chosen on the storyboard and played to its end: the player stops there by itself, and
// the transport says what the picture shows: Play on the button, the last frame's time in the box,
// the trim bar's knob at the end.
TEST_F(EditKeysRoad, PlayedToItsEndAClipShowsItsLastFrameStopped)
{
    ASSERT_NO_FATAL_FAILURE(editRoomWithTwoClips());
    ASSERT_NO_FATAL_FAILURE(dropBothClips());
    ASSERT_NO_FATAL_FAILURE(chooseCell(1));
    auto& room = doc_->projectWindow().editRoom();
    QPushButton* play = ui()._nlePlayPauseButton;
    step("Play, to the clip's end");
    ASSERT_NO_FATAL_FAILURE(xclick(play, play->rect().center()));
    ASSERT_TRUE(road::waitFor([&] { return speed() != 0; }, 10000)) << "Play does not play";
    ASSERT_TRUE(road::waitFor([&] { return speed() == 0; }, 30000)) << "the clip plays on past its end";
    const auto item = room.editedItem();
    ASSERT_TRUE(item);
    unsigned total = 0;
    ASSERT_EQ(item->getTotalNumPlayableFrames(&total), 0);
    // The time box shows the play head of what the picture shows: the storyboard or the clip.
    const auto timeShown = [&] {
        std::string time;
        if (doc_->currentMonitorState() == qb::document::MonitorState::Storyboard)
            doc_->playList()->getPlayHeadLocation(&time, 1);
        else
            item->getPlayHeadLocation(&time, 1);
        return QString::fromStdString(time);
    };
    const auto atEnd = [&] {
        unsigned frame = 0;
        return play->text() == "Play" && !play->isChecked() && item->getFrameIndexPlayHeadLocation(&frame) == 0 &&
               frame + 1 == total && ui()._nleCurrentPlayHeadTextBox->text() == timeShown() &&
               doc_->projectWindow().player().trimBar()->playheadNormed() >= double(total - 1) / total - 1e-9;
    };
    const bool stopped = road::waitFor(atEnd, 10000);
    shot("played-to-the-end");
    unsigned frame = 0;
    item->getFrameIndexPlayHeadLocation(&frame);
    EXPECT_TRUE(stopped) << "after the end the button reads " << play->text().toStdString()
                         << (play->isChecked() ? " (checked)" : "") << ", the time box "
                         << ui()._nleCurrentPlayHeadTextBox->text().toStdString() << " (not "
                         << timeShown().toStdString() << "), the play head is on frame "
                         << frame << " of " << total << ", the trim knob at "
                         << doc_->projectWindow().player().trimBar()->playheadNormed();
    step("Play again starts from the top");
    ASSERT_NO_FATAL_FAILURE(xclick(play, play->rect().center()));
    EXPECT_TRUE(road::waitFor([&] { return speed() != 0; }, 10000)) << "Play at the end does not play again";
    xkey("k");
    EXPECT_TRUE(road::waitFor([&] { return speed() == 0; }, 10000));
}

// A click on the "+" between two cells (which adds a dissolve there), on the dissolve's mark, or
// on a cell leaves the keys with the storyboard: each press of an arrow after it works as the
// storyboard's keys do: Down and Up choose the next and the previous cell, Right and Left step the
// play head.
TEST_F(EditKeysRoad, AfterAClickOnAPlusOrACellTheArrowsChooseCells)
{
    ASSERT_NO_FATAL_FAILURE(editRoomWithTwoClips());
    ASSERT_NO_FATAL_FAILURE(dropBothClips());
    const auto mark = [&](unsigned part) {
        return findOnTimeline([part](const Pickable& p) { return p.objectType == Pickable::Transition && p.subPart == part; });
    };
    ASSERT_TRUE(mark(Pickable::AddTransition)) << "no + between the cells";
    enum Target { Plus, Dissolve, Cell };
    const char* names[] = {"+", "dissolve's mark", "cell"};
    QStringList lost;
    int round = 0;
    for (const Target target : {Plus, Dissolve, Cell, Dissolve, Cell, Dissolve}) {
        ++round;
        const std::optional<QPoint> at = target == Plus       ? mark(Pickable::AddTransition)
                                         : target == Dissolve ? mark(Pickable::ExistingTransition)
                                                              : itemAt(0, round % 2, 0.5);
        ASSERT_TRUE(at) << "round " << round << ": no " << names[target] << " to click";
        ASSERT_NO_FATAL_FAILURE(xclickTimeline(*at));
        QTest::qWait(300);
        for (const char* key : {"Down", "Up", "Right", "Left"}) {
            const bool on = QByteArray(key) == "Down" || QByteArray(key) == "Right";
            const unsigned from = playHead();
            xkey(key);
            if (!road::waitFor([&] { return on ? playHead() > from : playHead() < from || from == 0; }, 3000))
                lost << QString("%1 (%2 after a click on the %3: frame %4, from %5; the keys with %6)")
                            .arg(round)
                            .arg(key)
                            .arg(names[target])
                            .arg(playHead())
                            .arg(from)
                            .arg(QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->objectName() : "nothing");
        }
    }
    shot("arrows-after-plus");
    EXPECT_TRUE(lost.isEmpty()) << lost.size() << " presses lost: " << qPrintable(lost.join("; "));
}

// A clip set to play at twice its speed in the Video section: each single step with the step
// button shows a picture, not black; and full screen, Space plays it at once and stops it.
TEST_F(EditKeysRoad, AClipAtTwiceItsSpeedStepsWithAPictureAndPlaysFullScreen)
{
    ASSERT_NO_FATAL_FAILURE(editRoomWithTwoClips());
    ASSERT_NO_FATAL_FAILURE(dropBothClips());
    ASSERT_NO_FATAL_FAILURE(chooseCell(1));
    auto& room = doc_->projectWindow().editRoom();

    step("2x in the Video section");
    qb::panels::expandablePanel* video = nullptr;
    ASSERT_TRUE(road::waitFor([&] {
        for (const auto* list : {&room.audioVideoPanels(), &room.videoPanels()})
            for (const auto& p : *list)
                if (p && p->nibName() == QLatin1String("StudioVideoExpandable") && p->isVisible()) video = p.get();
        return video != nullptr;
    }, 10000)) << "no Video section";
    if (!video->expanded()) QTest::mouseClick(video->showDetailButton(), Qt::LeftButton);
    QPushButton* twice = video->outlet<QPushButton>("_doubleClipSpeed");
    ASSERT_TRUE(twice);
    ASSERT_TRUE(road::waitFor([&] { return twice->isVisible(); }, 10000)) << "the 2x button is not shown";
    // The section list may hold the button below its fold on a small screen: pressed where it is.
    ASSERT_NO_FATAL_FAILURE(click(twice));
    ASSERT_TRUE(road::waitFor([&] {
        auto* shown = video->outlet<QLineEdit>("_videoSpeedMultiplierText");
        return shown && shown->text() == "200%";
    }, 10000)) << "the Video section does not read 200%";
    // The speed change may hand the clip back and take it up again: the item is asked anew each time.
    const auto item = [&] {
        return std::dynamic_pointer_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo>(room.editedItem());
    };
    double clipSpeed = 0;
    ASSERT_TRUE(road::waitFor([&] {
        const auto clip = item();
        return clip && clip->getSpeed(&clipSpeed) == 0 && std::abs(clipSpeed - 2) < 0.01;
    }, 10000)) << "the clip plays at " << clipSpeed << " times its speed";
    const auto playHead = [&] {
        unsigned frame = ~0u;
        if (const auto clip = item()) clip->getFrameIndexPlayHeadLocation(&frame);
        return frame;
    };

    // The Framing section beside it, its rows' numbers read whole (kept for a look).
    for (const auto* list : {&room.audioVideoPanels(), &room.videoPanels()})
        for (const auto& p : *list)
            if (p && p->nibName() == QLatin1String("StudioFramingExpandable") && p->isVisible()) {
                if (!p->expanded()) QTest::mouseClick(p->showDetailButton(), Qt::LeftButton);
                QTest::qWait(300);
                p->grab().save(root() + "/framing-section.png");
            }

    step("single steps with the step button");
    QWindow* picture = doc_->projectWindow().player().pictureView();
    ASSERT_TRUE(picture);
    const auto brightest = [&] {
        const QColor c = road::meanColour(road::grab(picture));
        return std::max({c.red(), c.green(), c.blue()});
    };
    QPushButton* stepButton = ui()._nleForwardSingleStepFrameButton;
    QStringList black;
    for (int press = 1; press <= 4; ++press) {
        const unsigned before = playHead();
        ASSERT_NO_FATAL_FAILURE(xclick(stepButton, stepButton->rect().center()));
        road::waitFor([&] { return playHead() != before; }, 3000);
        if (!road::waitFor([&] { return brightest() > 50; }, 5000))
            black << QString("step %1 (frame %2)").arg(press).arg(playHead());
    }
    shot("twice-the-speed-stepped");
    EXPECT_TRUE(black.isEmpty()) << "the picture is black after " << qPrintable(black.join(", "));

    step("full screen, Space");
    xkey("ctrl+f");
    ASSERT_TRUE(road::waitFor([&] { return doc_->projectWindow().fullScreen().isFullScreen(); }, 10000)) << "no full screen";
    QTest::qWait(500);
    xkey("space");
    EXPECT_TRUE(road::waitFor([&] { return speed() != 0; }, 10000))
        << "Space in full screen does not play the clip at twice its speed; "
        << (QGuiApplication::focusWindow() ? qPrintable(QGuiApplication::focusWindow()->objectName()) : "nothing")
        << " has the keys";
    xkey("space");
    EXPECT_TRUE(road::waitFor([&] { return speed() == 0; }, 10000)) << "Space in full screen does not stop";
    xkey("Escape");
    EXPECT_TRUE(road::waitFor([&] { return !doc_->projectWindow().fullScreen().isFullScreen(); }, 10000));
}

}  // namespace
