// The edit room worked from the keyboard on a real X screen (real player picture and storyboard,
// each a native window that takes the keys itself): Tab walks the room's controls as its columns
// read and gets out of the OpenGL views again, stops at nothing a person cannot see, and each
// view shows a frame while it has the keys, which stay the room's own there (Space plays).
#include "app/document/tests/support/DocumentGLFixture.h"
#include "app/document/tests/support/OutsideProgram.h"

#include "app/corrections/panels/expandablePanel.h"
#include "app/document/MenuState.h"
#include "app/document/ZQSController.h"
#include "app/timeline/TimelineHostViews.h"
#include "app/uikit/KeyboardFocus.h"
#include "app/uikit/StudioApplication.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "ui_ZQSProjectDocument.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTest>

#include <cmath>

namespace {

// How long a key or a click may take to reach its window: the window system hands the keys round
// on its own time, which a loaded machine stretches well past a second.
constexpr int kWaitMs = 20000;

using qb::panels::expandablePanel;

class FocusGLTest : public ShownDocumentGLFixture {
protected:
    void SetUp() override
    {
        ShownDocumentGLFixture::SetUp();
        if (HasFatalFailure()) return;
        auto& ui = *document->ui();
        document->loadSettingPanelArrays();
        document->projectWindow().openPage(Page::EditRoom);
        document->projectWindow().player().initializeTimeline();
        ASSERT_TRUE(document->projectWindow().player().timeline());
        // One clip of the intermediate codec: its panels are the correction panels.
        std::unique_ptr<storyboard_test::Storyboard> s(storyboard_test::Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
        ASSERT_TRUE(s);
        storyboard_test::appendPair(*s, 100, "/clips/Codec.mov");
        ASSERT_EQ(document->adoptPlayList(QBObjCMediaPlayerPlayListStoryboard::CreateWithCPPObject(s.release())), 0);
        pump();
        ASSERT_EQ(document->projectWindow().player().timeline()->selectEntryOfType(10, 0, 0, true), 0);
        pump();
        ASSERT_TRUE(document->editsStoryboardItem());
        // White balance open, every other section closed.
        kelvin = ui._avSettingsTable->findChild<QLineEdit*>(QStringLiteral("_kelvinText"));
        ASSERT_TRUE(kelvin) << "no white balance panel for the clip";
        for (auto* panel : ui._avSettingsTable->findChildren<expandablePanel*>())
            panel->setExpanded(panel->isAncestorOf(kelvin));
        document->showHideChange();
        pump();
        // The window laid out again as a shown window is by the window manager's first frame: the
        // storyboard's native window takes its place in the layout made above.
        const QRect frame = document->window()->geometry();
        document->window()->setGeometry(frame.adjusted(0, 0, 0, -1));
        pump();
        document->window()->setGeometry(frame);
        pump();
        // The pointer away from the storyboard, which takes the keys when the pointer enters it.
        QCursor::setPos(document->window()->screen(), document->window()->geometry().topRight() + QPoint(100, 100));
        document->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(document->window()));
    }

    QWindow* timeline() { return document->projectWindow().player().storyboardScrollView()->clipView(); }
    // The picture's native window, by the name the player gives it.
    QWindow* picture()
    {
        for (QWindow* w : QGuiApplication::allWindows())
            if (w->objectName() == QLatin1String("_mediaPlayerView")) return w;
        return nullptr;
    }

    // Who has the keys once the window system has caught up: a native view, or a widget.
    std::string owner()
    {
        QWindow* focus = QGuiApplication::focusWindow();
        if (focus == timeline()) return "storyboard";
        if (focus == picture()) return "picture";
        QWidget* w = QApplication::focusWidget();
        return w ? w->objectName().toStdString() : "nothing";
    }
    bool settled()
    {
        QWidget* w = QApplication::focusWidget();
        QWindow* focus = QGuiApplication::focusWindow();
        // A native view's container hands the keys to its window, which then takes them.
        if (w && (w == document->projectWindow().player().storyboardScrollView()->viewport() || w == document->projectWindow().player().pictureContainer()))
            return false;
        return focus == timeline() || focus == picture() || (w && focus == document->window()->windowHandle());
    }
    // The keys to a widget, once the window system has given its window them back.
    void give(QWidget* w)
    {
        w->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == document->window()->windowHandle(); }, kWaitMs));
        ASSERT_TRUE(w->hasFocus());
    }
    // A key as a person types it: to whatever has the keys.
    void type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWindow* target = QGuiApplication::focusWindow();
        ASSERT_TRUE(target) << "nothing has the keys";
        QTest::keyClick(target, key, modifiers);
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled(); }, kWaitMs)) << "the keys went nowhere after a key";
    }
    // Tab (or Shift+Tab) until `wanted` has the keys; what had them on the way, `wanted` last.
    std::vector<std::string> tabTo(const std::string& wanted, bool forward = true, int most = 120)
    {
        std::vector<std::string> walk;
        for (int i = 0; i < most && (walk.empty() || walk.back() != wanted); ++i) {
            type(forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
            if (HasFatalFailure()) return walk;
            walk.push_back(owner());
            // Never a control that cannot be seen: hidden, or cut off by a closed section.
            if (QWidget* w = QApplication::focusWidget(); w && QGuiApplication::focusWindow() == w->window()->windowHandle()) {
                EXPECT_FALSE(w->visibleRegion().isEmpty()) << "Tab stopped at " << walk.back() << ", out of sight";
            }
        }
        return walk;
    }
    static std::string show(const std::vector<std::string>& walk)
    {
        std::string s;
        for (const auto& w : walk) s += (s.empty() ? "" : " > ") + w;
        return s;
    }
    int speed()
    {
        int s = 0;
        document->projectWindow().player().mediaPlayer()->getPlaySpeed(&s);
        return s;
    }
    // The window the X server gives the keys to.
    static WId xFocus()
    {
        const auto focus = outside_program::run({"xdotool", "getwindowfocus"}, 5000);
        return focus ? WId(QByteArray::fromStdString(*focus).trimmed().toULongLong()) : 0;
    }
    // A click as the window system gives it: the window clicked is given the keys first.
    static void xclick(QWidget* w)
    {
        const QPoint at = w->mapToGlobal(w->rect().center());
        ASSERT_TRUE(outside_program::run(
            {"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"}));
    }

    QLineEdit* kelvin = nullptr;
};

}  // namespace

TEST_F(FocusGLTest, TabWalksTheRoomAsItReadsAndOutOfTheViews)
{
    auto& ui = *document->ui();
    ASSERT_NO_FATAL_FAILURE(give(ui._qbMovClipTable));

    // Forward from the edit bin to the last setting under the panels.
    const std::vector<std::string> walk = tabTo("_decodeResolution");
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<std::string> landmarks = {"_importConvertedFile", "_addTitle",         "picture",
                                                "_nleViewSizeButton",   "_mainStereoMode",   "_nlePlayPauseButton",
                                                "_outButton",           "_timelineVolumeUp", "storyboard",
                                                "_kelvinText",          "_decodeResolution"};
    auto at = walk.begin();
    for (const std::string& landmark : landmarks) {
        at = std::find(at, walk.end(), landmark);
        ASSERT_NE(at, walk.end()) << landmark << " not reached in order: " << show(walk);
    }
    // Out of the storyboard at once, into the first open panel.
    const auto storyboard = std::find(walk.begin(), walk.end(), "storyboard");
    EXPECT_EQ(std::count(walk.begin(), walk.end(), "storyboard"), 1) << show(walk);
    EXPECT_NE(*(storyboard + 1), "storyboard");

    // Round the page to the start again.
    const std::vector<std::string> round = tabTo("_qbMovClipTable", true, 40);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(round.back(), "_qbMovClipTable") << show(round);
    EXPECT_EQ(std::count(round.begin(), round.end(), "storyboard"), 0) << show(round);

    // And back: Shift+Tab from the field through the storyboard to the volume.
    ASSERT_NO_FATAL_FAILURE(give(kelvin));
    const std::vector<std::string> back = tabTo("_timelineVolumeUp", false, 40);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(back.back(), "_timelineVolumeUp") << show(back);
    ASSERT_GE(back.size(), 2u);
    EXPECT_EQ(back[back.size() - 2], "storyboard") << show(back);
}

TEST_F(FocusGLTest, TheViewsKeepTheRoomsKeysAndShowThatTheyHaveThem)
{
    auto& ui = *document->ui();
    // The frames in the studio's style, as the program draws them.
    std::unique_ptr<QStyle> style(qb::createStudioStyle());
    const auto frames = document->window()->findChildren<qb::WindowFocusFrame*>();
    ASSERT_EQ(frames.size(), 2) << "the picture and the storyboard each need a frame";
    for (auto* frame : frames) frame->setStyle(style.get());
    const auto grabColumn = [&] { return ui._editControlView->grab().toImage().convertToFormat(QImage::Format_RGB32); };

    ASSERT_NO_FATAL_FAILURE(give(ui._timelineVolumeUp));
    const QImage before = grabColumn();
    ASSERT_NO_FATAL_FAILURE(type(Qt::Key_Tab));
    ASSERT_EQ(owner(), "storyboard");
    // A frame of the focus colour around the storyboard, in the room beside it.
    const QImage after = grabColumn();
    int framed = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            framed += before.pixel(x, y) != after.pixel(x, y) && after.pixel(x, y) == qb::StudioColors::focus.rgb();
    const QRect around = ui._qtScrollView->geometry();
    EXPECT_GE(framed, 2 * (around.width() + around.height())) << "no frame shows that the storyboard has the keys";

    // The storyboard's own keys: Space plays and stops.
    ASSERT_NO_FATAL_FAILURE(type(Qt::Key_Space));
    EXPECT_TRUE(QTest::qWaitFor([&] { return speed() != 0; }, kWaitMs)) << "Space on the storyboard does not play";
    ASSERT_NO_FATAL_FAILURE(type(Qt::Key_Space));
    EXPECT_TRUE(QTest::qWaitFor([&] { return speed() == 0; }, kWaitMs));
    EXPECT_EQ(owner(), "storyboard") << "Space moved the keys";

    // The picture likewise, reached from the buttons before it, Shift+Tab from the one after it.
    ASSERT_NO_FATAL_FAILURE(give(ui._nleViewSizeButton));
    ASSERT_NO_FATAL_FAILURE(type(Qt::Key_Backtab, Qt::ShiftModifier));
    ASSERT_EQ(owner(), "picture");
    EXPECT_TRUE(QTest::qWaitFor([&] { return frames[0]->shown() || frames[1]->shown(); }, kWaitMs));
    ASSERT_NO_FATAL_FAILURE(type(Qt::Key_Space));
    EXPECT_TRUE(QTest::qWaitFor([&] { return speed() != 0; }, kWaitMs)) << "Space on the picture does not play";
    ASSERT_NO_FATAL_FAILURE(type(Qt::Key_K));
    EXPECT_TRUE(QTest::qWaitFor([&] { return speed() == 0; }, kWaitMs)) << "K does not stop";
}

// Reveal in the file manager shows the edit bin's files; with the storyboard's keys and an entry
// picked there it must not take Delete's way and remove the entry.
TEST_F(FocusGLTest, RevealWithTheStoryboardsKeysLeavesTheStoryboardWhole)
{
    const auto entries = [&] {
        QBMediaPlayerPlayList* p = nullptr;
        unsigned n = 0;
        EXPECT_EQ(document->playList()->getCPPObject(&p), 0);
        EXPECT_EQ(p->GetNumVisualTrackEntries(0, &n), 0u);
        return n;
    };
    ASSERT_NO_FATAL_FAILURE(give(document->ui()->_timelineVolumeUp));
    ASSERT_NO_FATAL_FAILURE(type(Qt::Key_Tab));
    ASSERT_EQ(owner(), "storyboard");
    ASSERT_TRUE(document->projectWindow().menuState().storyboardDeletable()) << "no entry picked in the storyboard with its keys";
    const unsigned before = entries();
    ASSERT_GT(before, 0u);

    document->bins().revealSourceInFinder(nullptr);
    pump();
    EXPECT_EQ(entries(), before);
    EXPECT_TRUE(document->projectWindow().menuState().storyboardDeletable()) << "the storyboard's pick is gone";
}

// The transport's buttons take no keys when clicked: the storyboard keeps them, and Space goes on
// playing and stopping (the window system gives the keys to the window clicked; they come back).
TEST_F(FocusGLTest, ClickedTransportButtonsLeaveTheKeysWithTheStoryboard)
{
    auto& ui = *document->ui();
    ASSERT_NO_FATAL_FAILURE(give(ui._timelineVolumeUp));
    ASSERT_NO_FATAL_FAILURE(type(Qt::Key_Tab));
    ASSERT_EQ(owner(), "storyboard");
    // Once the window system has handed the keys round after the click.
    const auto keysStay = [&] {
        EXPECT_TRUE(QTest::qWaitFor([&] { return owner() == "storyboard" && xFocus() == timeline()->winId(); }, kWaitMs))
            << owner() << " has the keys";
    };
    // A step forward: Space then plays and K stops.
    const auto frame = [&] {
        unsigned f = 0;
        document->playList()->getFrameIndexPlayHeadLocation(&f);
        return f;
    };
    ASSERT_NO_FATAL_FAILURE(xclick(ui._nleForwardSingleStepFrameButton));
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame() == 1; }, kWaitMs));
    keysStay();
    ASSERT_NO_FATAL_FAILURE(type(Qt::Key_Space));
    EXPECT_TRUE(QTest::qWaitFor([&] { return speed() != 0; }, kWaitMs)) << "Space after a step does not play";
    ASSERT_NO_FATAL_FAILURE(type(Qt::Key_K));
    ASSERT_TRUE(QTest::qWaitFor([&] { return speed() == 0; }, kWaitMs));
    // Play: Space then stops.
    ASSERT_NO_FATAL_FAILURE(xclick(ui._nlePlayPauseButton));
    ASSERT_TRUE(QTest::qWaitFor([&] { return speed() != 0; }, kWaitMs));
    keysStay();
    ASSERT_NO_FATAL_FAILURE(type(Qt::Key_Space));
    EXPECT_TRUE(QTest::qWaitFor([&] { return speed() == 0; }, kWaitMs)) << "Space after Play does not stop";
    // On a loaded machine the window system may hand the window clicked the keys only after they
    // came back: they come back again.
    ASSERT_NO_FATAL_FAILURE(xclick(ui._nlePlayPauseButton));
    ASSERT_TRUE(QTest::qWaitFor([&] { return speed() != 0; }, kWaitMs));
    keysStay();
    QWindow* clicked = document->window()->windowHandle();
    clicked->requestActivate();
    // (The keys may be back before this sees them leave.)
    QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == clicked; }, 1000);
    keysStay();
    ASSERT_NO_FATAL_FAILURE(type(Qt::Key_Space));
    EXPECT_TRUE(QTest::qWaitFor([&] { return speed() == 0; }, kWaitMs)) << "Space after a late activation does not stop";
}

// A click on the storyboard gives it the keys; a window manager that then focuses the window's
// top level (as one does on a click, after the storyboard took them) must not leave the next
// arrow going nowhere. The same for the picture.
TEST_F(FocusGLTest, AWindowManagerFocusingTheWindowAfterAClickOnAViewLeavesTheKeysWithIt)
{
    const auto frame = [&] {
        unsigned f = 0;
        document->playList()->getFrameIndexPlayHeadLocation(&f);
        return f;
    };
    QWindow* top = document->window()->windowHandle();
    for (QWidget* view : {document->projectWindow().player().storyboardScrollView()->viewport(), document->projectWindow().player().pictureContainer()}) {
        const std::string name = view == document->projectWindow().player().pictureContainer() ? "picture" : "storyboard";
        ASSERT_NO_FATAL_FAILURE(xclick(view));
        ASSERT_TRUE(QTest::qWaitFor([&] { return owner() == name; }, kWaitMs)) << owner() << " has the keys, not the " << name;
        pump();
        top->requestActivate();
        QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == top; }, 1000);
        EXPECT_TRUE(QTest::qWaitFor([&] { return owner() == name && xFocus() == QGuiApplication::focusWindow()->winId(); }, kWaitMs))
            << "after the window's own activation " << owner() << " has the keys, not the " << name;
        document->projectWindow().editRoom().updateMonitorState(MonitorState::Storyboard);
        const unsigned before = frame();
        ASSERT_NO_FATAL_FAILURE(type(Qt::Key_Right));
        EXPECT_TRUE(QTest::qWaitFor([&] { return frame() == before + 1; }, kWaitMs)) << "the arrow after a click on the " << name << " went nowhere";
    }
}

// Full screen gives the picture the keys, so that Space plays at once; leaving gives them back
// to the control that had them, not to the window's first button.
TEST_F(FocusGLTest, FullScreenTakesTheKeysToThePictureAndGivesThemBack)
{
    auto& ui = *document->ui();
    ASSERT_NO_FATAL_FAILURE(give(ui._qbMovClipTable));
    document->projectWindow().fullScreen().fullScreenMode();
    ASSERT_TRUE(document->projectWindow().fullScreen().isFullScreen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return owner() == "picture"; }, kWaitMs)) << owner() << " has the keys";
    ASSERT_NO_FATAL_FAILURE(type(Qt::Key_Space));
    EXPECT_TRUE(QTest::qWaitFor([&] { return speed() != 0; }, kWaitMs)) << "Space in full screen does not play";
    ASSERT_NO_FATAL_FAILURE(type(Qt::Key_Space));
    EXPECT_TRUE(QTest::qWaitFor([&] { return speed() == 0; }, kWaitMs));

    ASSERT_NO_FATAL_FAILURE(type(Qt::Key_Escape));
    ASSERT_FALSE(document->projectWindow().fullScreen().isFullScreen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return owner() == "_qbMovClipTable"; }, kWaitMs)) << owner() << " has the keys";
}
