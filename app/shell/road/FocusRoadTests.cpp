// The keyboard road: the edit room worked from the keyboard alone. On the storyboard Escape has no
// full screen to leave and leaves the window as it is; the arrows, J, K and L drive the player,
// and the transport's buttons clicked with the pointer leave the keys there. From the storyboard, Tab walks
// the page's controls in the order they are laid out, each one marked as it takes the keys, and
// reaches the play button, which Space then presses; back on the storyboard the room's own keys
// (Space, the arrows) still drive the player, and a command of the edit bin's row menu taken
// while the storyboard's clip is picked leaves the storyboard whole.
#include "RoadFixture.h"
#include "RoadSupport.h"

#include "app/document/MenuState.h"
#include "app/document/ZQSController.h"
#include "app/document/testing/FolderOpener.h"
#include "app/timeline/TimelineHostViews.h"
#include "app/uikit/ZQSGradientButton.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGLMac.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include "ui_ZQSProjectDocument.h"

#include <QDBusConnection>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>

#include <cmath>

namespace {


class FocusRoad : public road::StudioRoad {
protected:
    static void SetUpTestSuite() { road::makeCard(card(), {{.file = "ZORV0001.MP4", .colour = "0xC83228", .rate = "30"}}); }
    static QString card() { return root() + "/keyboard card/ZORVI CARD"; }


    // The edit bin's clip dragged onto the storyboard's row.
    bool dropClip()
    {
        const auto row = findOnTimeline([](const Pickable& p) {
            return p.objectType == Pickable::Track && p.subPart == Pickable::VisualTrack && p.trackIndex == 0;
        });
        if (!row) return false;
        QTableWidget* bin = ui()._qbMovClipTable;
        bin->selectRow(0);
        std::unique_ptr<QMimeData> mime(doc_->bins().writeRowsWithIndexes(bin, {0}));
        if (!mime) return false;
        QWidget* target = timelineView()->viewport();
        const QPoint p = target->mapFrom(window(), timelineView()->viewport()->mapTo(window(), QPoint(0, 0)) +
                                                       timelineWindow()->position() + QPoint(row->x() + 40, row->y()));
        QDragEnterEvent enter(p, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(p, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return enter.isAccepted() && drop.isAccepted();
    }

    // Who has the keys: the storyboard's or the picture's own window, or a widget.
    QString keyboardOwner()
    {
        if (QGuiApplication::focusWindow() == timelineWindow()) return QStringLiteral("storyboard");
        QWidget* w = QApplication::focusWidget();
        if (!w) return QStringLiteral("nothing");
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    }
    // The window system has caught up with a move of the keys (a native view's container hands
    // them on to its window, which takes them a moment later).
    bool settled()
    {
        QWidget* w = QApplication::focusWidget();
        QWindow* focus = QGuiApplication::focusWindow();
        if (w && w->metaObject()->className() == QByteArray("QWindowContainer")) return false;
        // A plain control has the keys once its own window has them back from a native view.
        if (w) return focus == w->window()->windowHandle();
        return focus && focus != window()->windowHandle();
    }
    // A key as a person types it: to whatever has the keyboard now.
    void type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWindow* target = QGuiApplication::focusWindow();
        ASSERT_TRUE(target) << "nothing has the keyboard";
        QTest::keyClick(target, key, modifiers);
        ASSERT_TRUE(road::waitFor([&] { return settled(); }, 10000)) << "the keys went nowhere";
    }
    // What the screen shows of a widget.
    QImage onScreen(QWidget* w)
    {
        const QPoint at = w->mapToGlobal(QPoint(0, 0));
        return w->screen()->grabWindow(0, at.x(), at.y(), w->width(), w->height()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    unsigned storyboardEntries()
    {
        QBMediaPlayerPlayList* list = nullptr;
        unsigned n = 0;
        if (!doc_->playList() || doc_->playList()->getCPPObject(&list) != 0 || !list) return 0;
        list->GetNumVisualTrackEntries(0, &n);
        return n;
    }
    unsigned playHeadFrame()
    {
        unsigned frame = 0;
        if (doc_->playList()) doc_->playList()->getFrameIndexPlayHeadLocation(&frame);
        return frame;
    }
    int speed()
    {
        int s = 0;
        if (doc_->projectWindow().player().mediaPlayer()) doc_->projectWindow().player().mediaPlayer()->getPlaySpeed(&s);
        return s;
    }

};

// Relative luminance contrast of two colours (WCAG).
double contrast(QRgb a, QRgb b)
{
    const auto lum = [](QRgb c) {
        const auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(qRed(c) / 255.0) + 0.7152 * lin(qGreen(c) / 255.0) + 0.0722 * lin(qBlue(c) / 255.0);
    };
    const double la = lum(a), lb = lum(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(FocusRoad, FromTheStoryboardTabReachesThePlayButtonAndSpacePlays)
{
    ASSERT_NO_FATAL_FAILURE(road::startStudio(studio_, doc_));
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());

    // A clip on the storyboard, as a person gets one there.
    ASSERT_NO_FATAL_FAILURE(importPath(card()));
    ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 1; }));
    ASSERT_NO_FATAL_FAILURE(convertAll(1));
    ASSERT_NO_FATAL_FAILURE(openEditPageWithBlankTemplate());
    ASSERT_TRUE(road::waitFor([&] { return control() && timelineWindow() && timelineWindow()->isExposed(); }));
    ASSERT_TRUE(road::waitFor([&] { return road::greyLevels(road::grab(timelineWindow())) >= 3; }, 20000))
        << "the storyboard is not drawn";
    ASSERT_TRUE(dropClip()) << "the storyboard refused the clip";
    ASSERT_TRUE(road::waitFor([&] { return doc_->editsStoryboardItem(); }, 10000));

    // A click on the clip with the X server's own pointer: the storyboard has the keys.
    const auto cell = findOnTimeline([](const Pickable& p) {
        return p.objectType == Pickable::Entry && p.trackIndex == 0 && p.subPart == Pickable::Body;
    });
    ASSERT_TRUE(cell);
    const QPoint at = timelineWindow()->mapToGlobal(*cell);
    ASSERT_TRUE(road::run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"}));
    ASSERT_TRUE(road::waitFor([&] { return QGuiApplication::focusWindow() == timelineWindow(); }, 10000))
        << "the storyboard does not take the keys";

    // Escape there has no full screen to leave: the window stays as it is. The arrow typed after
    // it tells when both keys have been handled.
    const unsigned frameBefore = playHeadFrame();
    ASSERT_TRUE(road::run("xdotool", {"key", "Escape", "Right"}));
    ASSERT_TRUE(road::waitFor([&] { return playHeadFrame() == frameBefore + 1; }, 10000))
        << "the right arrow on the storyboard does not step";
    EXPECT_FALSE(doc_->projectWindow().fullScreen().isFullScreen()) << "Escape on the storyboard went full screen";
    EXPECT_EQ(ui()._mediaPlayerView->window(), window());

    // The clip's correction panels, listed once the click has chosen it for editing.
    const auto panelsShown = [&] {
        for (QWidget* box : window()->findChildren<QWidget*>(QStringLiteral("_sectionEnable")))
            if (box->isVisible()) return true;
        return false;
    };
    const bool panels = road::waitFor(panelsShown, 10000);
    if (!panels) std::fprintf(stderr, "[road] the clip's panels are not listed: Tab is not checked through them\n");

    // Tab, and Tab again, round the page to the play button.
    QPushButton* play = ui()._nlePlayPauseButton;
    QStringList walk;
    QImage unfocused;
    for (int i = 0; i < 150 && !play->hasFocus(); ++i) {
        if (i > 0 && walk.back() == ui()._nleReverseSingleStepFrameButton->objectName()) unfocused = onScreen(play);
        ASSERT_NO_FATAL_FAILURE(type(Qt::Key_Tab));
        walk << keyboardOwner();
    }
    ASSERT_TRUE(play->hasFocus()) << "Tab from the storyboard never reaches the play button: "
                                  << qPrintable(walk.join(" > "));
    EXPECT_NE(walk.front(), "storyboard") << "the first Tab stays in the storyboard";
    EXPECT_TRUE(!panels || walk.contains("_sectionEnable")) << "the correction panels are passed by: " << qPrintable(walk.join(" > "));
    std::fprintf(stderr, "[road] Tab: %s\n", qPrintable(walk.join(" > ")));

    // The button shows it has the keys: a frame that stands out from the button as it was.
    ASSERT_FALSE(unfocused.isNull()) << "the button before the play button was not passed";
    QImage focused;
    int standingOut = 0;
    road::waitFor([&] {
        focused = onScreen(play);
        standingOut = 0;
        for (int y = 0; y < focused.height(); ++y)
            for (int x = 0; x < focused.width(); ++x) standingOut += contrast(unfocused.pixel(x, y), focused.pixel(x, y)) >= 3.0;
        return standingOut >= play->width();
    }, 5000);
    EXPECT_GE(standingOut, play->width()) << "the play button with the keys looks as it did without";

    // Space presses it: the player plays, the button offers Pause; Space again stops.
    ASSERT_NO_FATAL_FAILURE(type(Qt::Key_Space));
    EXPECT_TRUE(road::waitFor([&] { return speed() != 0 && play->isChecked(); }, 10000)) << "Space on the play button does not play";
    EXPECT_EQ(play->text().toStdString(), "Pause");
    ASSERT_NO_FATAL_FAILURE(type(Qt::Key_Space));
    EXPECT_TRUE(road::waitFor([&] { return speed() == 0 && !play->isChecked(); }, 10000)) << "Space again does not stop";
    EXPECT_TRUE(play->hasFocus());

    // On to the storyboard again: there Space is the room's own key and plays.
    for (int i = 0; i < 40 && QGuiApplication::focusWindow() != timelineWindow(); ++i)
        ASSERT_NO_FATAL_FAILURE(type(Qt::Key_Tab));
    ASSERT_EQ(QGuiApplication::focusWindow(), timelineWindow()) << "Tab does not reach the storyboard from the play button";
    ASSERT_NO_FATAL_FAILURE(type(Qt::Key_Space));
    EXPECT_TRUE(road::waitFor([&] { return speed() != 0; }, 10000)) << "Space on the storyboard does not play";
    ASSERT_NO_FATAL_FAILURE(type(Qt::Key_K));
    EXPECT_TRUE(road::waitFor([&] { return speed() == 0; }, 10000)) << "K on the storyboard does not stop";

    // The room's keys typed on the real keyboard: the arrows step, L plays on, J plays back and K
    // stops, each judged by the play head.
    const auto press = [](const char* key) { ASSERT_TRUE(road::run("xdotool", {"key", key})); };
    {
        unsigned at = playHeadFrame();
        ASSERT_NO_FATAL_FAILURE(press("Right"));
        EXPECT_TRUE(road::waitFor([&] { return playHeadFrame() == at + 1; }, 10000)) << "Right does not step";
        ASSERT_NO_FATAL_FAILURE(press("Right"));
        ASSERT_NO_FATAL_FAILURE(press("Left"));
        EXPECT_TRUE(road::waitFor([&] { return playHeadFrame() == at + 1; }, 10000)) << "Left does not step back";
        at = playHeadFrame();
        ASSERT_NO_FATAL_FAILURE(press("l"));
        EXPECT_TRUE(road::waitFor([&] { return playHeadFrame() > at + 2; }, 10000)) << "L does not play";
        ASSERT_NO_FATAL_FAILURE(press("k"));
        EXPECT_TRUE(road::waitFor([&] { return speed() == 0; }, 10000)) << "K does not stop";
        at = playHeadFrame();
        ASSERT_NO_FATAL_FAILURE(press("j"));
        EXPECT_TRUE(road::waitFor([&] { return playHeadFrame() < at; }, 10000)) << "J does not play back";
        ASSERT_NO_FATAL_FAILURE(press("k"));
        EXPECT_TRUE(road::waitFor([&] { return speed() == 0; }, 10000)) << "K does not stop";
    }

    // The transport's buttons clicked with the pointer leave the keys with the storyboard: after a
    // click on Play Space stops, after a click on Pause Space plays. From the start, so that the
    // clip does not end on its own meanwhile.
    const auto clickButton = [](QPushButton* button) {
        const QPoint c = button->mapToGlobal(button->rect().center());
        ASSERT_TRUE(road::run("xdotool", {"mousemove", QString::number(c.x()), QString::number(c.y()), "click", "1"}));
    };
    // The keys back on the storyboard once the window system has caught up with the click (which
    // gives them to the window clicked first).
    const auto keysOnStoryboard = [&] {
        return road::waitFor(
            [&] {
                const auto focus = road::run("xdotool", {"getwindowfocus"});
                return keyboardOwner() == "storyboard" && focus && focus->trimmed().toULongLong() == timelineWindow()->winId();
            },
            10000);
    };
    const auto clickPlay = [&] { clickButton(play); };
    {
        const unsigned at = playHeadFrame();
        ASSERT_NO_FATAL_FAILURE(press("Right"));
        ASSERT_TRUE(road::waitFor([&] { return playHeadFrame() == at + 1; }, 10000));
        ASSERT_NO_FATAL_FAILURE(clickButton(ui()._nlePreviousButton));
        ASSERT_TRUE(road::waitFor([&] { return playHeadFrame() == 0; }, 10000)) << "Previous does not go to the start";
        EXPECT_TRUE(road::waitFor([&] { return keysOnStoryboard(); }, 10000)) << "a click on Previous took the keys: " << qPrintable(keyboardOwner()) << " has them";
    }
    ASSERT_NO_FATAL_FAILURE(clickPlay());
    ASSERT_TRUE(road::waitFor([&] { return speed() != 0; }, 10000)) << "a click on Play does not play";
    EXPECT_TRUE(road::waitFor([&] { return keysOnStoryboard(); }, 10000)) << "a click on Play took the keys: " << qPrintable(keyboardOwner()) << " has them";
    ASSERT_NO_FATAL_FAILURE(press("space"));
    EXPECT_TRUE(road::waitFor([&] { return speed() == 0; }, 10000))
        << "Space after a click on Play does not stop; " << qPrintable(keyboardOwner()) << " has the keys";
    ASSERT_NO_FATAL_FAILURE(press("space"));
    ASSERT_TRUE(road::waitFor([&] { return speed() != 0; }, 10000));
    ASSERT_NO_FATAL_FAILURE(clickPlay());
    ASSERT_TRUE(road::waitFor([&] { return speed() == 0; }, 10000)) << "a click on Pause does not stop";
    EXPECT_TRUE(road::waitFor([&] { return keysOnStoryboard(); }, 10000)) << "a click on Pause took the keys: " << qPrintable(keyboardOwner()) << " has them";
    ASSERT_NO_FATAL_FAILURE(press("space"));
    EXPECT_TRUE(road::waitFor([&] { return speed() != 0; }, 10000))
        << "Space after a click on Pause does not play; " << qPrintable(keyboardOwner()) << " has the keys";
    ASSERT_NO_FATAL_FAILURE(press("k"));
    EXPECT_TRUE(road::waitFor([&] { return speed() == 0; }, 10000));
    EXPECT_EQ(QGuiApplication::focusWindow(), timelineWindow()) << "the storyboard lost the keys";

    // The Playback menu shows those keys beside its items.
    {
        QMenuBar* bar = window()->menuBar();
        QAction* playback = nullptr;
        for (QAction* a : bar->actions())
            if (a->text().remove('&') == "Playback") playback = a;
        ASSERT_TRUE(playback && playback->menu());
        const QPoint title = bar->mapToGlobal(bar->actionGeometry(playback).center());
        ASSERT_TRUE(road::run("xdotool", {"mousemove", QString::number(title.x()), QString::number(title.y()), "click", "1"}));
        ASSERT_TRUE(road::waitFor([&] { return QApplication::activePopupWidget() == playback->menu(); }, 10000))
            << "the Playback menu does not open";
        QStringList shown;
        for (QAction* item : playback->menu()->actions())
            if (item->isVisible() && !item->isSeparator())
                shown << item->text() + " " + item->shortcut().toString(QKeySequence::NativeText);
        for (const char* want : {"Space", "Stop K", "Fast Reverse J", "Fast Forward L", "Set In Point I",
                                 "Set Out Point O", "Previous Frame Left", "Next Frame Right", "Split X"})
            EXPECT_TRUE(shown.contains(want) || shown.contains(QStringLiteral("Play ") + want) ||
                        shown.contains(QStringLiteral("Pause ") + want))
                << want << " is not shown: " << qPrintable(shown.join(", "));
        ASSERT_NO_FATAL_FAILURE(press("Escape"));
        ASSERT_TRUE(road::waitFor([&] { return !QApplication::activePopupWidget(); }, 10000));
    }

    // With the storyboard's clip picked, Show in File Manager from the edit bin's row menu shows
    // the bin's file and leaves the storyboard whole.
    ASSERT_TRUE(road::waitFor([&] { return doc_->projectWindow().menuState().storyboardDeletable(); }, 10000)) << "the storyboard's clip is not picked with its keys";
    const unsigned entries = storyboardEntries();
    ASSERT_EQ(entries, 1u);
    FolderOpener opener;
    QTableWidget* bin = ui()._qbMovClipTable;
    const QPoint row = bin->viewport()->mapToGlobal(bin->visualRect(bin->model()->index(0, 0)).center());
    ASSERT_TRUE(road::run("xdotool", {"mousemove", QString::number(row.x()), QString::number(row.y()), "click", "3"}));
    QMenu* menu = nullptr;
    ASSERT_TRUE(road::waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 10000))
        << "a right click on the edit bin's clip opens no menu";
    QAction* reveal = nullptr;
    for (QAction* action : menu->actions())
        if (action->objectName() == "revealSourceInFinder") reveal = action;
    ASSERT_TRUE(reveal && reveal->isVisible() && reveal->isEnabled()) << "the row menu offers no Show in File Manager";
    const QPoint item = menu->mapToGlobal(menu->actionGeometry(reveal).center());
    ASSERT_TRUE(road::run("xdotool", {"mousemove", QString::number(item.x()), QString::number(item.y()), "click", "1"}));
    ASSERT_TRUE(road::waitFor([&] { return !QApplication::activePopupWidget(); }, 10000));
    EXPECT_EQ(storyboardEntries(), entries) << "Show in File Manager took the clip off the storyboard";
    // Without a file manager on the session bus the clip's folder is opened, here by the road.
    if (!QDBusConnection::sessionBus().isConnected()) {
        EXPECT_TRUE(road::waitFor([&] { return !opener.opened.isEmpty(); }, 10000)) << "no folder was shown";
    }
}

}  // namespace
