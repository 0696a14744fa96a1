// The full-screen road: a person watching a stereo clip full screen in the edit room and coming
// back with Escape, through the program built as main() builds it, on a real X screen. Full
// screen shows the picture over the whole screen with the edit bin and the timeline floating
// over it at their own sizes, and Space plays at once; the floating controls stay while the
// pointer rests on them and answer the first click; one Escape (or the floating full-screen
// button) brings the window back as it was: the edit bin in its column, the same picture in the
// same view mode, the keys where they were.
#include "RoadFixture.h"
#include "RoadSupport.h"

#include "app/document/ZQSController.h"
#include "app/document/edit/FullScreenKeys.h"
#include "app/shell/DocumentController.h"
#include "app/shell/StudioStartup.h"
#include "app/timeline/TimelineHostViews.h"
#include "app/uikit/ZQSGradientButton.h"
#include "facade/QBObjCMediaPlayer.h"

#include "ui_ZQSProjectDocument.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

class FullScreenRoad : public road::StudioRoad {
protected:
    // A stereo pair of 2 s as the rig writes it: the left eye red, the right eye blue, shot at
    // the same moment (so the import pairs them).
    static void SetUpTestSuite()
    {
        road::makeCard(card(), {{.file = "DCIM/100_3D_L/3D_L0001.MP4", .colour = "0xC83228"},
                                {.file = "DCIM/100_3D_R/3D_R0001.MP4", .colour = "0x2846C8"}});
    }
    static QString card() { return root() + "/full screen card/ZORVI CARD"; }

    // The red left eye beside the blue right one, letterboxed or not.
    static bool sideBySideShown(const QImage& picture)
    {
        if (picture.isNull()) return false;
        const int w = picture.width(), h = picture.height();
        const QColor left = road::meanColour(picture.copy(w / 2 - w / 8, h / 3, w / 16, h / 3));
        const QColor right = road::meanColour(picture.copy(w / 2 + w / 16, h / 3, w / 16, h / 3));
        return left.red() > 150 && left.blue() < 100 && right.blue() > 150 && right.red() < 100;
    }

    int speed() const
    {
        int s = 0;
        if (doc_->projectWindow().player().mediaPlayer()) doc_->projectWindow().player().mediaPlayer()->getPlaySpeed(&s);
        return s;
    }
    // Who has the keys: the picture's or the storyboard's own window, or a widget.
    QString keyOwner() const
    {
        QWindow* focus = QGuiApplication::focusWindow();
        if (!focus) return QStringLiteral("nothing");
        if (focus == picture()) return QStringLiteral("picture");
        if (auto* view = doc_->projectWindow().player().storyboardScrollView(); view && focus == view->clipView()) return QStringLiteral("storyboard");
        QWidget* w = QApplication::focusWidget();
        return w ? w->objectName() : QStringLiteral("nothing");
    }
    // Space as a person types it: the picture plays, and stops at the next.
    void spacePlaysAndStops(const char* where)
    {
        xdotool({"key", "space"});
        EXPECT_TRUE(road::waitFor([&] { return speed() != 0; }, 10000))
            << "Space " << where << " does not play; " << keyOwner().toStdString() << " has the keys";
        xdotool({"key", "space"});
        EXPECT_TRUE(road::waitFor([&] { return speed() == 0; }, 10000)) << "Space " << where << " does not stop";
    }

    // The player view's picture, as the screen shows it.
    QWindow* picture() const
    {
        for (QWindow* w : QGuiApplication::allWindows())
            if (w->objectName() == QLatin1String("_mediaPlayerView")) return w;
        return nullptr;
    }
    static QWidget* topLevel(const char* name)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
        return nullptr;
    }

    // Where the edit page's parts sit in the window.
    std::map<std::string, QRect> places() const
    {
        std::map<std::string, QRect> out;
        for (QWidget* w : std::initializer_list<QWidget*>{
                 ui()._qbMovScrollView, ui()._qbMovClipTable, ui()._importConvertedFile, ui()._addTitle,
                 ui()._mediaPlayerView, ui()._mainStereoMode, ui()._nleGradientWindow, ui()._qtScrollView,
                 ui()._clipSettingsPanel})
            out[w->objectName().toStdString()] =
                w->isVisible() && w->window() == window() ? QRect(w->mapTo(window(), QPoint(0, 0)), w->size()) : QRect();
        return out;
    }

};

TEST_F(FullScreenRoad, EscapeBringsTheWindowBackAsItWas)
{
    step("start");
    ASSERT_NO_FATAL_FAILURE(road::startStudio(studio_, doc_));
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());

    step("import and convert the stereo pair");
    ASSERT_NO_FATAL_FAILURE(importPath(card()));
    ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 1; }))
        << ui()._sourceClipTable->rowCount() << " clips listed for one stereo pair";
    ASSERT_NO_FATAL_FAILURE(convertAll(1));

    step("the edit page");
    ASSERT_NO_FATAL_FAILURE(openEditPageWithBlankTemplate());
    ASSERT_TRUE(road::waitFor([&] { return !ui()._tutorialSkip->isVisible(); }));
    shot("1-edit-page");

    step("the pair shown side by side");
    {
        QTableWidget* bin = ui()._qbMovClipTable;
        xclick(bin->viewport(), bin->visualRect(bin->model()->index(0, 0)).center());
        ASSERT_TRUE(road::waitFor([&] { return doc_->editsStoryboardItem(); })) << "the bin's clip is not shown";
        ASSERT_TRUE(road::waitFor([&] { return keyOwner() == bin->objectName(); }, 10000))
            << "the clicked bin has no keys; " << keyOwner().toStdString() << " has";
        QComboBox* modes = ui()._mainStereoMode;
        const int sideBySide = modes->findText("Side by Side");
        ASSERT_GE(sideBySide, 0);
        modes->setCurrentIndex(sideBySide);
        emit modes->activated(sideBySide);
    }
    ASSERT_TRUE(road::waitFor([&] { return sideBySideShown(road::grab(picture())); }))
        << "the picture does not show the left eye beside the right";
    // The window settles first (the edit page's first visit animates it to its size).
    std::map<std::string, QRect> before = places();
    {
        QElapsedTimer still;
        still.start();
        ASSERT_TRUE(road::waitFor([&] {
            if (const auto now = places(); now != before) before = now, still.restart();
            return still.elapsed() > 1000;
        })) << "the edit page keeps moving";
    }
    const QImage pictureBefore = road::grab(picture());
    const bool modifiedBefore = window()->isWindowModified();
    shot("2-side-by-side");

    // Twice: entered with the button, a clip clicked in the floating bin (which then has the
    // keyboard), left with Escape; entered with Ctrl+F, played and paused with the floating Play
    // button, left with the floating full-screen button. Each time Space plays at once.
    for (const bool byKeys : {false, true}) {
        SCOPED_TRACE(byKeys ? "Ctrl+F, Play, full-screen button" : "button, bin, Escape");
        const QString keysBefore = keyOwner();
        step(byKeys ? "full screen with Ctrl+F" : "full screen with the button");
        if (byKeys)
            xdotool({"key", "ctrl+f"});
        else
            xclick(ui()._timelineFullScreenButton, ui()._timelineFullScreenButton->rect().center());
        QWidget* fullscreen = nullptr;
        ASSERT_TRUE(road::waitFor([&] { return (fullscreen = topLevel("_fullscreenWindow")) && fullscreen->isActiveWindow(); }))
            << "no full-screen window";
        step("Space at once");
        ASSERT_NO_FATAL_FAILURE(spacePlaysAndStops("in full screen"));
        const QRect screen = fullscreen->screen()->geometry();
        EXPECT_EQ(fullscreen->geometry(), screen) << "the picture's window covers the screen";
        ASSERT_TRUE(road::waitFor([&] {
            const QImage now = road::grab(picture());
            return now.width() > pictureBefore.width() && sideBySideShown(now);
        })) << "the full-screen picture is not the side-by-side pair, larger";

        // The overlays float at the sizes they had in the window, clear of each other.
        QWidget* bin = ui()._qbMovScrollView->window();
        QWidget* timeline = ui()._qtScrollView->window();
        ASSERT_TRUE(bin != fullscreen && timeline != fullscreen && bin != timeline) << "the overlays are not floating";
        EXPECT_TRUE(screen.contains(bin->geometry()) && screen.contains(timeline->geometry()));
        EXPECT_FALSE(bin->geometry().intersects(timeline->geometry())) << "the bin and the timeline overlap";
        EXPECT_LE(timeline->height(), screen.height() / 2) << "the timeline takes the lower half";
        EXPECT_EQ(ui()._importConvertedFile->size(), before.at("_importConvertedFile").size())
            << "the bin's Import button is " << ui()._importConvertedFile->width() << " px wide";
        EXPECT_EQ(ui()._qtScrollView->width(), before.at("_qtScrollView").width());
        shot(byKeys ? "4-full-screen" : "3-full-screen");

        // A person moves the mouse over the picture: the overlays show (they fade while it rests).
        xmove(fullscreen, QPoint(fullscreen->width() / 2, fullscreen->height() / 4));
        xmove(fullscreen, QPoint(fullscreen->width() / 2 + 20, fullscreen->height() / 4));
        EXPECT_TRUE(road::waitFor([&] { return bin->isVisible() && timeline->isVisible(); }, 5000))
            << "the overlays do not come with the mouse";
        if (!byKeys) {
            step("a clip clicked in the floating bin");
            // The overlays fade after a rest; on a slow machine that may come between the move
            // and the click, which then lands on the picture: the person moves and clicks again.
            QTableWidget* table = ui()._qbMovClipTable;
            EXPECT_TRUE(road::waitFor([&] {
                xmove(fullscreen, QPoint(fullscreen->width() / 2, fullscreen->height() / 4 + 20));
                if (bin->isVisible())
                    xclick(table->viewport(), table->visualRect(table->model()->index(0, 0)).center());
                return road::waitFor([&] { return bin->isActiveWindow(); }, 1000);
            }, 20000)) << "the floating bin has no keyboard; "
                       << (QGuiApplication::focusWindow() ? qPrintable(QGuiApplication::focusWindow()->objectName())
                                                          : "no window")
                       << " has";
        } else {
            // The pointer rests on the floating Play button longer than the overlays take to
            // fade, as a person's does while they aim; one click plays and the next pauses.
            step("the floating Play button after a rest");
            QPushButton* play = ui()._nlePlayPauseButton;
            ASSERT_EQ(play->window(), timeline);
            xmove(play, play->rect().center());
            QTest::qWait(int(qb::document::OverlayFade::kRestMs) + 1000);
            EXPECT_TRUE(timeline->isVisible()) << "the controls faded under the pointer";
            xclick(play, play->rect().center());
            EXPECT_TRUE(road::waitFor([&] { return speed() != 0; }, 10000)) << "the first click on Play does not play";
            EXPECT_TRUE(road::waitFor([&] { return !bin->isVisible(); }, 5000)) << "the floating bin stays while playing";
            // Each click hands the keys back to the picture, as the next one needs them there.
            EXPECT_TRUE(road::waitFor([&] { return keyOwner() == "picture"; }, 10000))
                << "Play took the keys from the picture: " << keyOwner().toStdString() << " has them";
            xclick(play, play->rect().center());
            EXPECT_TRUE(road::waitFor([&] { return speed() == 0; }, 10000)) << "the next click does not pause";
            EXPECT_TRUE(road::waitFor([&] { return keyOwner() == "picture"; }, 10000))
                << "Play took the keys from the picture: " << keyOwner().toStdString() << " has them";
        }

        if (byKeys) {
            step("the floating full-screen button");
            QPushButton* leave = ui()._timelineFullScreenButton;
            xmove(leave, leave->rect().center());
            QTest::qWait(int(qb::document::OverlayFade::kRestMs) + 1000);
            xclick(leave, leave->rect().center());
        } else {
            step("Escape");
            xdotool({"key", "Escape"});
        }
        ASSERT_TRUE(road::waitFor([&] { return !doc_->projectWindow().fullScreen().isFullScreen() && !topLevel("_fullscreenWindow"); }, 10000))
            << (byKeys ? "one click on the full-screen button" : "one Escape") << " leaves full screen";
        EXPECT_TRUE(road::waitFor([&] { return keyOwner() == keysBefore; }, 10000))
            << keyOwner().toStdString() << " has the keys, not " << keysBefore.toStdString();
        // What a second Escape would have found: nothing comes back full screen.
        QTest::qWait(300);
        EXPECT_FALSE(doc_->projectWindow().fullScreen().isFullScreen());
        EXPECT_FALSE(topLevel("_fullscreenWindow"));
        if (!road::waitFor([&] { return places() == before; }, 10000)) {
            shot(byKeys ? "6-after" : "5-after");
            for (const auto& [name, was] : before) {
                const QRect now = places().at(name);
                EXPECT_EQ(now, was) << name << " at " << now.x() << "," << now.y() << " " << now.width() << "x"
                                    << now.height() << ", was at " << was.x() << "," << was.y() << " " << was.width()
                                    << "x" << was.height();
            }
        }
        EXPECT_EQ(ui()._mainStereoMode->currentText(), "Side by Side");
        EXPECT_TRUE(ui()._qbMovClipTable->isVisible()) << "the edit bin's list is gone";
        if (!road::waitFor([&] { return road::grab(picture()) == pictureBefore; }, 10000)) {
            const QImage now = road::grab(picture());
            ADD_FAILURE() << "the picture is not the one shown before full screen: now " << now.width() << "x"
                          << now.height() << " of mean " << qPrintable(road::meanColour(now).name()) << ", before "
                          << pictureBefore.width() << "x" << pictureBefore.height() << " of mean "
                          << qPrintable(road::meanColour(pictureBefore).name());
            shot(byKeys ? "6-picture" : "5-picture");
        }
        EXPECT_EQ(window()->isWindowModified(), modifiedBefore) << "full screen changed whether the project is saved";
        shot(byKeys ? "6-after" : "5-after");
    }
}

}  // namespace
