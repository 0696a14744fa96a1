// Full screen, the viewers' keys, the overlays and the floating panels of the project window,
// offscreen: the key and panel tables alone, then the window's widgets moved into full screen
// and back, the overlay fade on a clock the test moves, and the import page's viewer commands.
#include "app/document/tests/support/DocumentFixture.h"
#include "app/document/tests/support/GreyMovie.h"

#include "app/document/ZQSController.h"
#include "app/document/edit/FullScreenKeys.h"
#include "app/import/ZQSConvertItem.h"
#include "app/import/ZQSImportItem.h"
#include "app/uikit/QBMovieView.h"
#include "app/uikit/ZVQSWindow.h"

#include "ui_ZQSProjectDocument.h"

#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <string_view>

namespace {

using qb::document::ViewerKey;
using qb::document::ViewerKeyAction;

// Each row feeds one key press and one page number through viewerKeyAction. The rows show the
// rule: letters count only in lower case with no modifier and caps lock off, so "i" with the caps
// lock flag set still gives None. Escape with Control held also gives None, while the arrows
// ignore both modifiers and caps lock.
TEST(FullScreenKeys, ViewerKeyTable)
{
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    struct Case {
        // Braced as key code, typed text, modifiers and caps lock. Rows that leave out the fourth
        // value have caps lock off.
        ViewerKey key;
        // Cast to Page in the loop. By the arrow rows, 0 drives the source bin, 1 the edit bin and
        // 2 neither.
        int page;
        ViewerKeyAction action;
    } cases[] = {
        {{Qt::Key_Escape, QString(QChar(27)), none}, 1, ViewerKeyAction::LeaveFullScreen},
        {{Qt::Key_Escape, QString(QChar(27)), none}, 0, ViewerKeyAction::LeaveFullScreen},
        {{Qt::Key_Escape, QString(QChar(27)), Qt::ControlModifier}, 1, ViewerKeyAction::None},
        {{Qt::Key_I, "i", none}, 0, ViewerKeyAction::SetInPoint},
        {{Qt::Key_O, "o", none}, 0, ViewerKeyAction::SetOutPoint},
        {{Qt::Key_A, "a", none}, 0, ViewerKeyAction::AddToConvert},
        // Upper case, shifted, caps lock, other modifiers: nothing.
        {{Qt::Key_I, "I", Qt::ShiftModifier}, 0, ViewerKeyAction::None},
        {{Qt::Key_I, "I", none, true}, 0, ViewerKeyAction::None},
        {{Qt::Key_I, "i", none, true}, 0, ViewerKeyAction::None},
        {{Qt::Key_O, "o", Qt::AltModifier}, 0, ViewerKeyAction::None},
        {{Qt::Key_A, "a", Qt::ControlModifier}, 0, ViewerKeyAction::None},
        {{Qt::Key_B, "b", none}, 0, ViewerKeyAction::None},
        // A keypad flag is no held key.
        {{Qt::Key_A, "a", Qt::KeypadModifier}, 0, ViewerKeyAction::AddToConvert},
        // Arrows go to the page's bin whatever is held.
        {{Qt::Key_Down, {}, none}, 0, ViewerKeyAction::SourceBinKey},
        {{Qt::Key_Up, {}, Qt::KeypadModifier}, 0, ViewerKeyAction::SourceBinKey},
        {{Qt::Key_Down, {}, Qt::ShiftModifier}, 1, ViewerKeyAction::EditBinKey},
        {{Qt::Key_Up, {}, none, true}, 1, ViewerKeyAction::EditBinKey},
        {{Qt::Key_Down, {}, none}, 2, ViewerKeyAction::None},
        {{Qt::Key_Left, {}, none}, 1, ViewerKeyAction::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qb::document::viewerKeyAction(c.key, Page(c.page)), c.action)
            << c.key.key << " \"" << c.key.text.toStdString() << "\" mods " << c.key.modifiers.toInt() << " caps "
            << c.key.capsLock << " page " << c.page;
}

// Several action names share one index, which is how two menu actions can toggle the same floating
// panel: image controls and tools both give 1, framing and workspace both give 2.
TEST(FullScreenKeys, PanelActionsAndTheirIndexes)
{
    const std::pair<const char*, int> expected[] = {
        {"showHide3D", 0},          {"showHideImageControls", 1},     {"showHideTools", 1},
        {"showHideFramingControls", 2}, {"showHideWorkspaceControls", 2}, {"showHidePrimaryControls", 5},
        {"showHideLookControls", 6}, {"showHideDebayerControls", 7}};
    for (const auto& [name, index] : expected) EXPECT_EQ(qb::document::floatingPanelIndex(name), index) << name;
    // The names are matched whole: the common prefix alone finds no panel and gives an empty
    // optional, so callers must check before dereferencing when the name is not known to be in the
    // table.
    EXPECT_EQ(qb::document::floatingPanelIndex("showHide"), std::nullopt);
}

// Pins the rest period at 2500 ms, counted from the latest push. The second push comes at 3000, so
// at 5000 the rest is 2000 ms and 500 remain; at 5500 the fade is due. Had the first push at 1000
// still counted, the fade would already be due at 5000.
TEST(FullScreenKeys, OverlaysFadeOnlyAfterARest)
{
    std::int64_t now = 1000;
    // The clock is a callable that captures now by reference, so adding to now moves time for the
    // fade without any waiting.
    qb::document::OverlayFade fade([&] { return now; });
    EXPECT_FALSE(fade.due()) << "nothing to fade before full screen starts";
    fade.push();
    now += 2000;
    fade.push();  // a move 2 s in
    now += 2000;
    EXPECT_FALSE(fade.due());
    EXPECT_EQ(fade.remainingMs(), 500);
    now += 500;
    EXPECT_TRUE(fade.due());
}

// The overlays keep the sizes they had in the window, within the screen, clear of each other.
TEST(FullScreenKeys, OverlayFramesKeepTheirOwnSizes)
{
    using qb::document::kOverlayMargin;
    // Sizes go in, placed frames come out. In the first row the timeline is centred at (1366 -
    // 750) / 2 = 308 and its top is 768 - 12 - 260 = 496. In the 1024 wide row centring would give
    // 132, but the bin ends at 12 + 200 = 212, so the timeline starts one margin further right, at
    // 224. In the 800 x 600 row the timeline gets half the screen height, 300, and the width left
    // between 282 and the right margin, 506.
    const struct Case {
        QRect screen;
        QSize bin, timeline;
        QRect wantBin, wantTimeline;
    } cases[] = {
        // Room for both: the bin in the corner, the timeline centred at the bottom.
        {{0, 0, 1366, 768}, {160, 650}, {750, 260}, {12, 12, 160, 650}, {308, 496, 750, 260}},
        {{0, 0, 1920, 1080}, {160, 950}, {1100, 300}, {12, 12, 160, 950}, {410, 768, 1100, 300}},
        // A second screen right of the first.
        {{1920, 0, 1366, 768}, {160, 650}, {750, 260}, {1932, 12, 160, 650}, {2228, 496, 750, 260}},
        // Centring would cover the bin: the timeline moves right of it.
        {{0, 0, 1024, 768}, {200, 650}, {760, 260}, {12, 12, 200, 650}, {224, 496, 760, 260}},
        // Too wide and too tall: cut to what the screen leaves.
        {{0, 0, 800, 600}, {400, 900}, {2000, 500}, {12, 12, 258, 576}, {282, 288, 506, 300}},
        // No bin: the timeline alone.
        {{0, 0, 1366, 768}, {0, 0}, {750, 260}, {12, 12, 0, 0}, {308, 496, 750, 260}},
    };
    for (const Case& c : cases) {
        const qb::document::OverlayFrames f = qb::document::overlayFrames(c.screen, c.bin, c.timeline);
        EXPECT_EQ(f.bin, c.wantBin) << c.screen.x() << "," << c.screen.width() << "x" << c.screen.height();
        EXPECT_EQ(f.timeline, c.wantTimeline) << c.screen.x() << "," << c.screen.width() << "x" << c.screen.height();
        EXPECT_TRUE(c.screen.contains(f.timeline));
        // This holds for the row without a bin too, since QRect::intersects is false when either
        // rectangle is null.
        EXPECT_FALSE(f.bin.intersects(f.timeline));
        // QRect::bottom() is top + height - 1 on both sides, so the two off-by-ones cancel: 496 +
        // 260 - 1 = 755 and 767 - 12 = 755.
        EXPECT_EQ(f.timeline.bottom(), c.screen.bottom() - kOverlayMargin);
    }
}

// A clip of the import bin: 300 frames of 1920x1080.
std::shared_ptr<qb::ZQSImportItem> clip()
{
    auto c = std::make_shared<qb::ZQSImportItem>();
    c->setGroup(qb::group::kMono, qb::kSourceMovieFile, {"/media/CARD/DCIM/100ZORVI/ZORV0001.MP4"});
    // The rate is the fraction 30000 / 1001, about 29.97 frames per second, and the clip's one
    // movie is described by an empty dictionary.
    c->setMovies({}, {}, std::nullopt, {qb::Value(qb::Dictionary{})}, 300, 1920, 1080, 30000.0 / 1001.0, false, 1001,
                 2);
    return c;
}

// Where a widget sits: a child's geometry is relative to its parent, so the frame means something
// only together with the parent it was read under.
struct Place {
    QWidget* parent;
    QRect frame;
};
Place placeOf(QWidget* w) { return {w->parentWidget(), w->geometry()}; }

// Hands the key straight to the project window's keyDown, past Qt's event delivery, so neither
// focus nor an active window matters. Tests about which widget has the keyboard use
// QTest::keyClick or sendEvent instead.
void sendKey(ZQSController& d, int key, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, mods, text);
    d.projectWindow().keyDown(&event);
}

// Gives each test a fresh project document in a shown window of fixed size. The tests compare real
// geometries from before and after full screen, so the window has to be laid out before they read
// anything.
class FullScreenTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        document = std::make_unique<ZQSController>();
        // Borrowed from the controller and not owned here: it must not be used once document is
        // reset.
        ui = document->ui();
        document->window()->resize(1200, 800);
        document->window()->show();
        // Lets the show and resize events run, so layouts have given the widgets their sizes
        // before a test records them.
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the controller goes while what the base fixture set up is still
        // there.
        document.reset();
        DocumentFixture::TearDown();
    }
    // Opens the edit page and runs the pending events, so that the geometries read next are the
    // page's settled ones.
    void editRoom()
    {
        document->projectWindow().openPage(Page::EditRoom);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<ZQSController> document;
    Ui::ZQSProjectDocument* ui = nullptr;
};

// Enters and leaves twice on the same document, once by the command and once by Escape. The second
// round also shows that the first exit left everything fit to enter again.
TEST_F(FullScreenTest, EditRoomFullScreenPutsTheViewsBackBothWays)
{
    editRoom();
    // The picture, the bin, the transport and the timeline: the four views that full screen takes
    // out of the edit page.
    QWidget* moved[] = {ui->_mediaPlayerView, ui->_qbMovScrollView, ui->_nleGradientWindow, ui->_qtScrollView};
    // Read once before both rounds, so a splitter that drifts a little on each exit would fail in
    // the second round.
    const QList<int> splitterSizes = ui->_editSplitPanels->sizes();
    for (const bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "Escape" : "button");
        std::vector<Place> before;
        for (QWidget* w : moved) before.push_back(placeOf(w));
        // The slot in the layout is kept apart from the parent and frame, because a view put back
        // at the end of its layout would have the right parent but the wrong order.
        const int playerSlot = ui->_editControlViewLayout->indexOf(ui->_mediaPlayerView);

        // fullScreenMode is a toggle: this call enters, and the same call in the button round
        // below leaves.
        document->projectWindow().fullScreen().fullScreenMode();
        ASSERT_TRUE(document->projectWindow().fullScreen().isFullScreen());
        QWidget* fullscreen = document->projectWindow().fullScreen().fullScreenWindow();
        ASSERT_NE(fullscreen, nullptr);
        // window() walks up to the top-level widget, so this checks which window the view now
        // lives in, however deep it is nested there.
        EXPECT_EQ(ui->_mediaPlayerView->window(), fullscreen);
        EXPECT_EQ(ui->_qtScrollView->window(), document->projectWindow().fullScreen().hudTimeline());
        EXPECT_NE(ui->_qbMovScrollView->window(), fullscreen) << "the bin floats in a window of its own";
        EXPECT_NE(ui->_qbMovScrollView->window(), document->projectWindow().fullScreen().hudTimeline());
        EXPECT_EQ(document->fullScreenMenuItem()->text(), "Exit Full Screen");

        if (byEscape)
            sendKey(*document, Qt::Key_Escape, QString(QChar(27)));
        else
            document->projectWindow().fullScreen().fullScreenMode();
        QCoreApplication::processEvents();
        EXPECT_FALSE(document->projectWindow().fullScreen().isFullScreen());
        // Asked for again, since the pointer taken on entering may no longer be used after the
        // window is gone.
        EXPECT_EQ(document->projectWindow().fullScreen().fullScreenWindow(), nullptr);
        for (std::size_t i = 0; i < std::size(moved); ++i) {
            EXPECT_EQ(moved[i]->parentWidget(), before[i].parent) << moved[i]->objectName().toStdString();
            EXPECT_EQ(moved[i]->geometry(), before[i].frame) << moved[i]->objectName().toStdString();
            EXPECT_TRUE(moved[i]->isVisible()) << moved[i]->objectName().toStdString();
        }
        EXPECT_EQ(ui->_editControlViewLayout->indexOf(ui->_mediaPlayerView), playerSlot);
        EXPECT_EQ(ui->_editSplitPanels->indexOf(ui->_qbMovScrollView), 0);
        EXPECT_EQ(ui->_editSplitPanels->sizes(), splitterSizes);
        EXPECT_EQ(document->fullScreenMenuItem()->text(), "Enter Full Screen");
        // Changing the item's text back and forth must not cost it its shortcut.
        EXPECT_EQ(document->fullScreenMenuItem()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
        EXPECT_FALSE(document->window()->isWindowModified()) << "full screen is no change to the project";
    }
    // Escape outside full screen moves nothing.
    sendKey(*document, Qt::Key_Escape, QString(QChar(27)));
    EXPECT_EQ(ui->_mediaPlayerView->window(), document->window());
}

TEST_F(FullScreenTest, OverlaysStayWhileTheMouseMovesAndGoAfterARest)
{
    editRoom();
    std::int64_t now = 0;
    // Set before entering, so the fade that full screen consults runs on the test's clock from the
    // start.
    document->projectWindow().fullScreen().setOverlayFade(std::make_shared<qb::document::OverlayFade>([&] { return now; }));
    document->projectWindow().fullScreen().fullScreenMode();
    QTimer* timer = document->projectWindow().fullScreen().fadeTimer();
    ASSERT_TRUE(timer && timer->isActive());
    QWidget* hud = document->projectWindow().fullScreen().hudTimeline();
    // Emits the timer's timeout signal by name, so its handler runs at once instead of after a
    // real interval. Whether the overlays go then depends only on now.
    const auto fire = [&] { QMetaObject::invokeMethod(timer, "timeout"); };

    // Each round moves the mouse at the very time the timer fires, so the rest is 0 ms at each
    // fire although up to 5 s have passed in all.
    for (int second = 1; second <= 5; ++second) {
        now = second * 1000;
        document->projectWindow().fullScreen().mouseMoved(nullptr);
        fire();  // a fire while the pointer keeps moving
        EXPECT_TRUE(hud->isVisible()) << second;
        EXPECT_TRUE(ui->_qbMovScrollView->isVisible()) << second;
    }
    // The last move was at 5000, so 7500 is exactly the 2500 ms rest, the first moment at which
    // the overlays may go.
    now += 2500;
    fire();
    EXPECT_FALSE(hud->isVisible());
    EXPECT_FALSE(ui->_qbMovScrollView->isVisible());
    // Must stop the test when null, because the next line dereferences it.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);

    // The wheel brings them back, with the pointer.
    document->projectWindow().fullScreen().scrollWheel(nullptr);
    EXPECT_TRUE(hud->isVisible());
    EXPECT_TRUE(ui->_qbMovScrollView->isVisible());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Lets the overlays and the pointer hide once more, so that full screen is left in the hidden
    // state and the exit itself has to bring both back.
    now += 2500;
    fire();
    document->projectWindow().fullScreen().fullScreenMode();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "leaving full screen gives the pointer back";
    EXPECT_TRUE(ui->_qbMovScrollView->isVisible());
    document->projectWindow().fullScreen().hideOverlays();  // a late fire after leaving
    EXPECT_TRUE(ui->_qbMovScrollView->isVisible());
}

// An overlay under the resting pointer stays: the person is about to click it, and the click
// would land on the picture once it had gone.
TEST_F(FullScreenTest, AnOverlayUnderThePointerStays)
{
    editRoom();
    std::int64_t now = 0;
    document->projectWindow().fullScreen().setOverlayFade(std::make_shared<qb::document::OverlayFade>([&] { return now; }));
    document->projectWindow().fullScreen().fullScreenMode();
    QTimer* timer = document->projectWindow().fullScreen().fadeTimer();
    ASSERT_TRUE(timer);
    QWidget* hud = document->projectWindow().fullScreen().hudTimeline();
    // Read after entering: before that, window() would give the project window and not the
    // floating one.
    QWidget* bin = ui->_qbMovScrollView->window();
    // Puts the pointer at a global position and lets 3000 ms pass, more than the 2500 ms rest,
    // before firing the timer. Only the pointer's place can then keep the overlays.
    const auto restAt = [&](QPoint pointer) {
        QCursor::setPos(hud->screen(), pointer);
        now += 3000;
        QMetaObject::invokeMethod(timer, "timeout");
    };
    for (QWidget* overlay : {hud, bin}) {
        restAt(overlay->geometry().center());
        // The pointer over either overlay keeps both, not just the one beneath it.
        EXPECT_TRUE(hud->isVisible() && bin->isVisible()) << overlay->objectName().toStdString();
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the pointer is hidden over the overlay";
    }
    // A point 20 pixels above the middle of the timeline, over neither overlay, so the same rest
    // now hides them.
    restAt(QPoint(hud->geometry().center().x(), hud->geometry().top() - 20));
    EXPECT_FALSE(hud->isVisible()) << "the overlays stay with the pointer over the picture";
    EXPECT_FALSE(bin->isVisible());
    document->projectWindow().fullScreen().fullScreenMode();
}

TEST_F(FullScreenTest, FloatingPanelsToggleTheirCorrectionPanels)
{
    document->loadSettingPanelArrays();
    editRoom();
    document->projectWindow().fullScreen().fullScreenMode();
    // Framing and workspace toggle the same panel, as do image controls and tools.
    document->projectWindow().fullScreen().showHidePanel(*qb::document::floatingPanelIndex("showHideFramingControls"));
    // Looks the panel up at each use, so each check sees the panel full screen holds at that
    // moment.
    const auto floating = [&](std::size_t i) { return document->projectWindow().fullScreen().floatingPanel(i); };
    ASSERT_TRUE(floating(2));
    // A floating panel names its correction panel by an index of its own, sourcePanel(), which
    // goes to floatingPanelSource to get the panel whose controls it borrows.
    qb::panels::expandablePanel* framing = document->projectWindow().fullScreen().floatingPanelSource(floating(2)->sourcePanel());
    ASSERT_NE(framing, nullptr);
    EXPECT_EQ(framing->nibName(), "StudioFramingExpandable");
    EXPECT_TRUE(floating(2)->isVisible());
    EXPECT_TRUE(framing->expanded());
    EXPECT_EQ(framing->panel()->window(), floating(2)) << "the panel's controls float";
    // Another name for index 2, so this second call closes what the framing action opened, and the
    // correction panel collapses with it.
    document->projectWindow().fullScreen().showHidePanel(*qb::document::floatingPanelIndex("showHideWorkspaceControls"));
    EXPECT_FALSE(floating(2)->isVisible());
    EXPECT_FALSE(framing->expanded());

    document->projectWindow().fullScreen().showHidePanel(*qb::document::floatingPanelIndex("showHideImageControls"));
    ASSERT_TRUE(floating(1));
    EXPECT_TRUE(floating(1)->isVisible());
    document->projectWindow().fullScreen().showHidePanel(*qb::document::floatingPanelIndex("showHideTools"));
    EXPECT_FALSE(floating(1)->isVisible());
    document->projectWindow().fullScreen().showHidePanel(*qb::document::floatingPanelIndex("showHideDebayerControls"));  // no such panel: nothing

    document->projectWindow().fullScreen().showHidePanel(*qb::document::floatingPanelIndex("showHide3D"));
    ASSERT_TRUE(floating(0));
    qb::panels::expandablePanel* threeD = document->projectWindow().fullScreen().floatingPanelSource(0);
    EXPECT_EQ(threeD->panel()->window(), floating(0));
    // Leaves with the 3D panel still open, so the exit has to hide it and return its controls. The
    // framing panel was closed by hand earlier, and its controls must be home as well.
    document->projectWindow().fullScreen().fullScreenMode();
    EXPECT_FALSE(floating(0)->isVisible());
    EXPECT_EQ(threeD->panel()->parentWidget(), threeD) << "the controls go back to their panel";
    EXPECT_EQ(framing->panel()->parentWidget(), framing);
}

// The overlays float at the sizes they had in the window: the bin's buttons as wide as there.
TEST_F(FullScreenTest, OverlaysKeepTheirSizesInFullScreen)
{
    editRoom();
    // Taken while the widgets are still in the project window, since these are the sizes full
    // screen has to keep.
    const QSize binSize = ui->_qbMovScrollView->size(), import = ui->_importConvertedFile->size(),
                transport = ui->_nleGradientWindow->size(), timeline = ui->_qtScrollView->size();
    document->projectWindow().fullScreen().fullScreenMode();
    QCoreApplication::processEvents();
    QWidget* fullscreen = document->projectWindow().fullScreen().fullScreenWindow();
    ASSERT_NE(fullscreen, nullptr);
    const QRect screen = document->window()->screen()->geometry();
    QWidget* bin = ui->_qbMovScrollView->window();
    QWidget* hud = document->projectWindow().fullScreen().hudTimeline();
    ASSERT_NE(bin, fullscreen);
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(ui->_nleGradientWindow->window(), hud) << "the transport floats with the timeline";
    // The transport sits above the timeline in one window, so that window asks for the wider of
    // the two widths and the sum of the heights. overlayFrames then applies the same limits as in
    // the table test.
    const qb::document::OverlayFrames want = qb::document::overlayFrames(
        screen, binSize, QSize(std::max(transport.width(), timeline.width()), transport.height() + timeline.height()));
    EXPECT_EQ(bin->geometry(), want.bin);
    EXPECT_EQ(hud->geometry(), want.timeline);
    EXPECT_EQ(ui->_importConvertedFile->size(), import) << "the bin's buttons are not stretched";
    EXPECT_LE(hud->height(), screen.height() / 2);
    document->projectWindow().fullScreen().fullScreenMode();
}

// Escape leaves full screen from whichever of its windows has the keyboard, once: the floating
// bin a person just clicked in, the timeline's, the picture's own window.
TEST_F(FullScreenTest, EscapeInAnyFullScreenWindowLeavesOnce)
{
    editRoom();
    const QRect binFrame = ui->_qbMovScrollView->geometry();
    for (const char* where : {"bin", "timeline", "fullscreen"}) {
        SCOPED_TRACE(where);
        document->projectWindow().fullScreen().fullScreenMode();
        ASSERT_TRUE(document->projectWindow().fullScreen().isFullScreen());
        // Picked after entering, when the widgets are already in their floating windows. The play
        // button stands for the timeline's window, as the transport travels with it.
        QWidget* target = std::string_view(where) == "bin"        ? ui->_qbMovClipTable
                          : std::string_view(where) == "timeline" ? ui->_nlePlayPauseButton
                                                                  : document->projectWindow().fullScreen().fullScreenWindow();
        // Key focus needs an active window, so the test activates the target's own window and
        // waits for it before giving the widget focus.
        target->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(target->window()));
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        QCoreApplication::processEvents();
        // Also catches an Escape handled twice: were each handling to toggle, the second would
        // enter full screen again.
        EXPECT_FALSE(document->projectWindow().fullScreen().isFullScreen());
        EXPECT_EQ(document->projectWindow().fullScreen().fullScreenWindow(), nullptr);
        EXPECT_EQ(ui->_qbMovScrollView->window(), document->window());
        EXPECT_EQ(ui->_qbMovScrollView->geometry(), binFrame);
    }
}

// Escape typed in the edit room's picture or storyboard only leaves full screen: outside it, it
// leaves the window as it is.
TEST_F(FullScreenTest, EscapeInTheEditRoomNeverEntersFullScreen)
{
    // Calls the player's own key handler directly, first outside and then inside full screen, with
    // the same event object. A handler that merely toggled would pass the second half and fail the
    // first.
    editRoom();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
    document->projectWindow().player().keyDownEvent(&escape, nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(document->projectWindow().fullScreen().isFullScreen()) << "Escape entered full screen";
    EXPECT_EQ(ui->_mediaPlayerView->window(), document->window());

    document->projectWindow().fullScreen().fullScreenMode();
    ASSERT_TRUE(document->projectWindow().fullScreen().isFullScreen());
    document->projectWindow().player().keyDownEvent(&escape, nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(document->projectWindow().fullScreen().isFullScreen()) << "Escape does not leave full screen";
    EXPECT_EQ(document->projectWindow().fullScreen().fullScreenWindow(), nullptr);
}

// Playing in full screen sends the floating bin away, not the bin's list: the edit page gets its
// whole bin back, and the overlays come back with the mouse.
TEST_F(FullScreenTest, PlayingInFullScreenKeepsTheBinWhole)
{
    document->setMainThreadExecutor(&mainThread);
    document->initializeMediaPlayer();
    ASSERT_TRUE(document->projectWindow().player().mediaPlayer());
    editRoom();
    // Frames of the list and the button in the edit page, taken before entering, so that a list
    // hidden or resized by playback shows up after leaving.
    const QRect table = ui->_qbMovClipTable->geometry(), import = ui->_importConvertedFile->geometry();
    document->projectWindow().fullScreen().fullScreenMode();
    QWidget* bin = ui->_qbMovScrollView->window();
    document->projectWindow().playPausePressed(document.get());
    EXPECT_FALSE(bin->isVisible()) << "the floating bin goes while the picture plays";
    document->projectWindow().fullScreen().mouseMoved(nullptr);
    EXPECT_TRUE(bin->isVisible()) << "and comes back with the mouse";
    document->projectWindow().playPausePressed(document.get());
    // Leaves with the overlays hidden on purpose: the bin has to be visible in the page again even
    // though its floating window was not.
    document->projectWindow().fullScreen().hideOverlays();
    sendKey(*document, Qt::Key_Escape, QString(QChar(27)));
    QCoreApplication::processEvents();
    ASSERT_FALSE(document->projectWindow().fullScreen().isFullScreen());
    EXPECT_TRUE(ui->_qbMovClipTable->isVisible());
    EXPECT_EQ(ui->_qbMovClipTable->geometry(), table);
    EXPECT_EQ(ui->_importConvertedFile->geometry(), import) << "Import stays under the list";
    pump();
}

TEST_F(FullScreenTest, ImportPageViewerCommands)
{
    document->projectWindow().openPage(Page::ImportAndConversion);
    auto item = clip();
    document->bins().sourceItems().push_back(item);
    // The panel works on a convert item built from the clip, while the bin holds the clip itself.
    document->projectWindow().importPanel().setCurrentSourceItem(std::make_shared<qb::ZQSConvertItem>(*item));
    qb::QBMovieView* movie = ui->_movieView;
    movie->setMovie(std::make_shared<GreyMovie>());

    // Two steps forward and one back from frame 0 end on frame 1, which shows that both directions
    // work.
    document->projectWindow().importPanel().fwdPressed();
    document->projectWindow().importPanel().fwdPressed();
    document->projectWindow().importPanel().revPressed();
    EXPECT_EQ(movie->currentFrame(), 1);
    document->projectWindow().openPage(Page::Export);
    // The movie is still set, so only the open page can be what stops this step.
    document->projectWindow().importPanel().fwdPressed();
    EXPECT_EQ(movie->currentFrame(), 1) << "the export page has no movie steps";
    document->projectWindow().openPage(Page::ImportAndConversion);

    QPushButton* size = ui->_viewSizeButton;
    EXPECT_EQ(size->text(), "1:1");
    // The button names the size a click would switch to: at 1:1 it reads "Fit" with tag 0, and
    // when fitted it reads "1:1" with kActualSizeTag. The 1:1 view is enforced by a minimum size
    // of the full 1920 x 1080 frame, and fitting drops that minimum to zero so the layout may
    // shrink the view.
    document->projectWindow().fullScreen().changeViewSize(size);
    EXPECT_EQ(size->text(), "Fit");
    EXPECT_EQ(qb::panels::buttonTag(size), 0);
    EXPECT_EQ(movie->minimumSize(), QSize(1920, 1080));
    document->projectWindow().fullScreen().changeViewSize(size);
    EXPECT_EQ(size->text(), "1:1");
    EXPECT_EQ(qb::panels::buttonTag(size), qb::document::kActualSizeTag);
    EXPECT_EQ(movie->minimumSize(), QSize(0, 0));

    // Full screen of the movie view itself, left with Escape in the view.
    QWidget* parent = movie->parentWidget();
    const int slot = ui->_timelinePanelLayout->indexOf(movie);
    document->projectWindow().fullScreen().fullScreenMode();
    // On this page the movie view itself becomes the top-level window, so the exit must give it
    // back its parent and its layout slot.
    EXPECT_TRUE(movie->isWindow());
    EXPECT_EQ(document->fullScreenMenuItem()->text(), "Exit Full Screen");
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
    QCoreApplication::sendEvent(movie, &escape);
    EXPECT_FALSE(document->projectWindow().fullScreen().isFullScreen());
    EXPECT_FALSE(movie->isWindow());
    EXPECT_EQ(movie->parentWidget(), parent);
    EXPECT_EQ(ui->_timelinePanelLayout->indexOf(movie), slot);

    document->projectWindow().importPanel().setPlayControlEnable(false);
    for (QWidget* w : std::initializer_list<QWidget*>{ui->_rotateFlip, ui->_timeline, ui->_playPause, ui->_previousFrame,
                                                      ui->_nextFrame, ui->_setInPoint, ui->_setOutPoint})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    document->projectWindow().importPanel().setPlayControlEnable(true);
    // The in and out point buttons are not in this list, so the test fixes their state only for
    // the disabled case.
    for (QWidget* w : std::initializer_list<QWidget*>{ui->_rotateFlip, ui->_timeline, ui->_playPause, ui->_previousFrame,
                                                      ui->_nextFrame})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
}

TEST_F(FullScreenTest, ArrowsInTheMovieViewMoveTheSourceBin)
{
    document->projectWindow().openPage(Page::ImportAndConversion);
    // Three clips to match the three table rows made below, so that a row number is also a valid
    // index into the source items.
    for (int i = 0; i < 3; ++i) document->bins().sourceItems().push_back(clip());
    QTableWidget* table = ui->_sourceClipTable;
    table->setColumnCount(1);
    table->setRowCount(3);
    table->setCurrentCell(0, 0);
    ui->_movieView->setFocus();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // Sent to the movie view and not to the table: the row can move only if the view passes the
    // key on to the document.
    QCoreApplication::sendEvent(ui->_movieView, &down);
    EXPECT_EQ(table->currentRow(), 1);
    // Keys the document does not take stay with the movie view.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    ui->_movieView->setMovie(std::make_shared<GreyMovie>());
    QCoreApplication::sendEvent(ui->_movieView, &right);
    EXPECT_EQ(table->currentRow(), 1);
    // The view used Right for itself and stepped from frame 0 to 1, while the bin's row stayed
    // where Down had left it.
    EXPECT_EQ(ui->_movieView->currentFrame(), 1);
}

}  // namespace
