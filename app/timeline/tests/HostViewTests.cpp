// The storyboard's scroll view and clip window around a real control drawing on an EGL surface
// (the clip window is only where the events arrive), and the player picture's forwarder.
#include "app/timeline/TimelineHostViews.h"

#include "app/timeline/QBTimelineScreenDensity.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "engine/timeline/testing/TimelineTestSupport.h"
#include "facade/QBObjCMediaPlayerClipboardRepresentation.h"
#include "facade/QBObjCMediaPlayerPasteboardArray.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"
#include "platform/executor/ManualExecutor.h"

#include <QAction>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using Facade = QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL;
using Pickable = QBMediaPlayerPlayListUIControlOpenGLPickable;

namespace {

struct Recorder : NSScrollViewPlayListUIControlOpenGLDelegate, QBMediaPlayerEventsHandlerDelegate {
    std::vector<std::string> seen;
    std::vector<int> monitorStates;
    QObject* lastRecipient = nullptr;
    std::function<void()> onFrameChange;
    void refreshMediaPlayerVideo_NSScrollViewPlayListUIControlOpenGLDelegate() override { seen.push_back("refresh"); }
    void storyboardDropWillBegin_NSScrollViewPlayListUIControlOpenGLDelegate() override { seen.push_back("drop begins"); }
    void storyboardDropDidEnd_NSScrollViewPlayListUIControlOpenGLDelegate() override { seen.push_back("drop ends"); }
    void updateMonitorState_NSScrollViewPlayListUIControlOpenGLDelegate(int state) override
    {
        monitorStates.push_back(state);
    }
    void keyDownEvent(QKeyEvent* e, QObject* r) override
    {
        seen.push_back("key " + e->text().toStdString());
        lastRecipient = r;
    }
    void mouseDownEvent(QMouseEvent*, QObject* r) override
    {
        seen.push_back("down");
        lastRecipient = r;
    }
    void mouseUpEvent(QMouseEvent*, QObject* r) override
    {
        seen.push_back("up");
        lastRecipient = r;
    }
    void mouseMovedEvent(QMouseEvent*, QObject*) override { seen.push_back("moved"); }
    void frameDidChangeForRecpient(QObject* r) override
    {
        lastRecipient = r;
        if (onFrameChange) onFrameChange();
    }
};

// Three clips of 100 frames in 160-point cells from x 40 of a 640 × 200 control (the video row
// spans y 19 to 109 from the top; the control counts from the bottom), hosted by a
// scroll view whose viewport is exactly that size. The control draws into the window's device
// pixels (`r` a point), as on the screen: run with QT_SCALE_FACTOR=2, its surface is 1280 × 400
// and every point above stands where it stood.
template <class View = NSScrollViewPlayListUIControlOpenGL>
struct HostedIn {
    timeline_test::IconAccess icons;
    qb::platform::GLOffscreenView view;
    qb::platform::ManualExecutor main;
    Recorder delegate;
    View scroll{&main};
    QBObjCMediaPlayerOpenGLInitArgs_InSuppliedWindow args;
    std::shared_ptr<Facade> facade;
    QBObjCMediaPlayerPlayListStoryboard::Wrapper board;

    const qreal r = scroll.clipView()->devicePixelRatio();

    explicit HostedIn(int pairs = 3)
    {
        scroll.setFrameShape(QFrame::NoFrame);
        scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll.resize(640, 200);
        scroll.setDelegate(&delegate);
        view.rect = {0, 0, 640 * r, 200 * r};
        args.setExternalNSView(&view);
        facade = Facade::Create(&args, "/res/icons", &scroll, &main);
        EXPECT_TRUE(facade);
        scroll.clipView()->setUIControl(facade);
        std::unique_ptr<storyboard_test::Storyboard> s = timeline_test::storyboard();
        for (int i = 0; i < pairs; ++i)
            storyboard_test::appendPair(*s, 100, "/clips/C" + std::to_string(i) + ".mov");
        board = QBObjCMediaPlayerPlayListStoryboard::CreateWithCPPObject(s.release());
        EXPECT_EQ(facade->setPlayListWithoutNewEntrySelection(board.get()), 0);
        scroll.show();
        main.runUntilIdle();
    }
    ~HostedIn()
    {
        facade->setPlayList(nullptr);
        facade->prepareForTermination();
        main.runUntilIdle();
    }
    QBMediaPlayerPlayListEntry* selected()
    {
        const auto picked = facade->control()->PickedObjects();
        return picked.empty() ? nullptr : picked.front().entry;
    }
    QWindow* clip() { return scroll.clipView(); }
    QBMediaPlayerPlayList* engine()
    {
        QBMediaPlayerPlayList* p = nullptr;
        EXPECT_EQ(board->getCPPObject(&p), 0);
        return p;
    }
    unsigned clips()
    {
        unsigned n = 0;
        engine()->GetNumVisualTrackEntries(0, &n);
        return n;
    }
    // The clips' file names in storyboard order.
    std::string names()
    {
        std::string all;
        for (unsigned i = 0; i < clips(); ++i) {
            std::string file;
            static_cast<storyboard_test::Video*>(storyboard_test::visualAt(*engine(), 0, i))->GetFileName(&file);
            all += std::filesystem::path(file).stem().string() + " ";
        }
        return all;
    }
};
using Hosted = HostedIn<>;
using Studio = HostedIn<ZV_StudioNSScrollViewPlayListUIControlOpenGL>;

// The edit bin's drop object for clips named `names`, as MIME data (row numbers first).
QMimeData* editBinDrop(const std::vector<std::string>& names, int items = 2)
{
    qb::Array clips;
    for (const auto& name : names) {
        auto v = storyboard_test::video(100, name);
        auto a = storyboard_test::clip(100, name);
        auto* r = QBMediaPlayerClipboardRepresentationPlayListEntry::Create(v.get(), a.get());
        QBObjCMediaPlayerClipboardRepresentationPlayListEntry w(&r);
        clips.push_back(qb::Value(*w.serialize()->array()));
    }
    qb::Array pair{qb::Value(qb::Array{qb::Value(0)}), qb::Value(clips)};
    pair.resize(std::size_t(items));
    const std::string data = qb::facade::pasteboardData(pair, qb::facade::kEditBinDropObjectType).value();
    auto* mime = new QMimeData;
    mime->setData(qb::facade::kEditBinDropObjectMimeType, QByteArray(data.data(), qsizetype(data.size())));
    return mime;
}

// Two points into the first cell: within its first 10 pixels at either density, where a drop
// goes in front of it.
const QPoint kFrontOfFirstCell(42, 50);

// A drag entering at `at` and dropped there; answers whether entry and drop were accepted.
std::pair<bool, bool> dropOn(QWidget* viewport, QMimeData* mime, QPoint at, Qt::KeyboardModifiers mods = {})
{
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, mods);
    QApplication::sendEvent(viewport, &enter);
    QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, mods);
    QApplication::sendEvent(viewport, &drop);
    return {enter.isAccepted(), drop.isAccepted()};
}

}  // namespace

TEST(TimelineHostViews, EventsReachTheControlAndTheDocument)
{
    Hosted h;
    QTest::mousePress(h.clip(), Qt::LeftButton, {}, QPoint(40 + 160 + 60, 50));
    EXPECT_EQ(h.selected(), storyboard_test::visualAt(*h.engine(), 0, 1));
    EXPECT_EQ(h.delegate.monitorStates, std::vector<int>{3}) << "the player shows the storyboard";
    QTest::mouseRelease(h.clip(), Qt::LeftButton, {}, QPoint(40 + 160 + 60, 50));
    EXPECT_EQ(h.delegate.lastRecipient, &h.scroll);

    // A bare modifier has no text and is not forwarded; the arrows type nothing but are the
    // document's (they step frames).
    QTest::keyClick(h.clip(), Qt::Key_Shift);
    QTest::keyClick(h.clip(), Qt::Key_I);
    QTest::keyClick(h.clip(), Qt::Key_Right);
    EXPECT_EQ(h.delegate.seen, (std::vector<std::string>{"down", "up", "key i", "key "}));

    // A combination that is a shortcut of the window's items runs that item, as it would with a
    // widget focused: a native window's keys never reach the window's shortcuts by themselves.
    QAction saveAs(&h.scroll);
    saveAs.setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    int saved = 0;
    QObject::connect(&saveAs, &QAction::triggered, [&] { ++saved; });
    QTest::keyClick(h.clip(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(saved, 1);
    saveAs.setEnabled(false);
    QTest::keyClick(h.clip(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(saved, 1) << "a greyed item does not run";
    EXPECT_EQ(h.delegate.seen.size(), 4u) << "the shortcut is not also typed into the document";

    // After termination the views still report to the document, and the wrapper answers 1.
    h.facade->prepareForTermination();
    h.main.runUntilIdle();
    EXPECT_EQ(h.facade->visualize(), 1);
    QTest::mousePress(h.clip(), Qt::LeftButton, {}, QPoint(100, 50));
    QTest::mouseRelease(h.clip(), Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_EQ(h.delegate.seen.back(), "up");
}

TEST(TimelineHostViews, TheAddTransitionButtonBetweenTwoClipsAddsTheStoryboardsTransition)
{
    Hosted h;
    auto* front = static_cast<QBMediaPlayerPlayListEntryVisual*>(storyboard_test::visualAt(*h.engine(), 0, 0));
    ASSERT_EQ(front->GetTransition(), nullptr);
    // The button sits on the seam between the first two cells, in the lower half of the video row.
    QTest::mousePress(h.clip(), Qt::LeftButton, {}, QPoint(40 + 160, 200 - 136));
    QTest::mouseRelease(h.clip(), Qt::LeftButton, {}, QPoint(40 + 160, 200 - 136));
    front->LockTransition();
    const bool added = front->GetTransition() != nullptr;
    front->UnlockTransition();
    EXPECT_TRUE(added);
    EXPECT_EQ(h.clips(), 3u);
}

TEST(TimelineHostViews, ClicksOnTheFirstAndLastPixelRowsOfTheAddTransitionButtonPressIt)
{
    // The button's rows as drawn: a point is picked at its centre, counted from the bottom.
    std::vector<int> rows;
    {
        Hosted h;
        for (int y = 0; y < 200; ++y) {
            Pickable p;
            const float r = float(h.r);
            h.facade->control()->MouseHitDetectPoint(0, 0, (40 + 160) * r, (float(200 - y) - 0.5f) * r, &p);
            if (p.objectType == Pickable::Transition && p.subPart == Pickable::AddTransition) rows.push_back(y);
        }
    }
    ASSERT_GE(rows.size(), 2u);
    for (const int y : {rows.front(), rows.back()}) {
        Hosted h;
        QTest::mouseClick(h.clip(), Qt::LeftButton, {}, QPoint(40 + 160, y));
        EXPECT_EQ(h.clips(), 3u);
        auto* front = static_cast<QBMediaPlayerPlayListEntryVisual*>(storyboard_test::visualAt(*h.engine(), 0, 0));
        front->LockTransition();
        EXPECT_NE(front->GetTransition(), nullptr) << "a click on row " << y << " of the button";
        front->UnlockTransition();
    }
}

TEST(TimelineHostViews, TheControlLaysOutAtTheWindowsDensityAndAClickPicksWhatIsUnderIt)
{
    Hosted h;
    QBMediaPlayerPlayListUIControlStoryboardOpenGL::ScreenPixelDensity density{};
    ASSERT_EQ(h.facade->control()->GetScreenPixelDensity(&density), 0u);
    EXPECT_EQ(density, QBTimelineScreenDensityForPixelRatio(h.r)) << "at " << h.r << " device pixels a point";
    // Each clip's middle, in points: the same at every density.
    for (int i = 0; i < 3; ++i) {
        const QPoint middle(40 + 160 * i + 80, 64);
        QTest::mouseClick(h.clip(), Qt::LeftButton, {}, middle);
        EXPECT_EQ(h.selected(), storyboard_test::visualAt(*h.engine(), 0, unsigned(i))) << "a click on clip " << i;
    }
}

TEST(TimelineHostViews, DeletablesDraggedOffTheStoryboardShowTheDeletionCursor)
{
    Hosted h;
    QTest::mousePress(h.clip(), Qt::LeftButton, {}, QPoint(100, 50));
    ASSERT_TRUE(h.facade->currentMouseDownSelectedDeletables());
    auto drag = [&](QPoint p) {
        QMouseEvent e(QEvent::MouseMove, p, h.clip()->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(h.clip(), &e);
    };
    drag(QPoint(100, -10));
    EXPECT_EQ(h.clip()->cursor().shape(), Qt::ForbiddenCursor);
    drag(QPoint(100, 120));
    EXPECT_EQ(h.clip()->cursor().shape(), Qt::ArrowCursor) << "back over the storyboard";
    QTest::mouseRelease(h.clip(), Qt::LeftButton, {}, QPoint(100, 120));
    EXPECT_EQ(h.clips(), 3u) << "released over the storyboard: nothing deleted";

    // Released off the storyboard, the picked clip goes.
    QTest::mousePress(h.clip(), Qt::LeftButton, {}, QPoint(100, 50));
    drag(QPoint(100, -10));
    QTest::mouseRelease(h.clip(), Qt::LeftButton, {}, QPoint(100, -10));
    EXPECT_EQ(h.names(), "C1 C2 ");
    EXPECT_EQ(h.clip()->cursor().shape(), Qt::ArrowCursor);
}

TEST(TimelineHostViews, StoryboardObjectsDropInAndOtherDragsAreRefused)
{
    Hosted h;
    ASSERT_EQ(h.facade->selectEntryOfType(10, 0, 2, true), 0);
    const std::string data = qb::facade::pasteboardData(h.facade->pasteboardArray().value()).value();
    QMimeData objects;
    objects.setData(qb::facade::kPasteboardArrayMimeType, QByteArray::fromStdString(data));
    EXPECT_EQ(dropOn(h.scroll.viewport(), &objects, kFrontOfFirstCell), (std::pair{true, true}));
    EXPECT_EQ(h.names(), "C2 C0 C1 C2 ");
    EXPECT_EQ(h.facade->control()->ModifierKeyFlags(), 0) << "cleared after the drop";

    // The edit bin's clips are the edit room's; text is nobody's.
    std::unique_ptr<QMimeData> editBin(editBinDrop({"/clips/New.mov"}));
    EXPECT_EQ(dropOn(h.scroll.viewport(), editBin.get(), kFrontOfFirstCell), (std::pair{false, false}));
    QMimeData text;
    text.setText("C3");
    EXPECT_EQ(dropOn(h.scroll.viewport(), &text, kFrontOfFirstCell), (std::pair{false, false}));
    EXPECT_EQ(h.clips(), 4u);
}

TEST(TimelineStudioView, AnEditBinDropInsertsItsClipsWhereTheyAreDropped)
{
    Studio h;
    // Within the first pixels of the first cell: the clip goes in before it.
    std::unique_ptr<QMimeData> mime(editBinDrop({"/clips/New.mov"}));
    const auto [entered, dropped] = dropOn(h.scroll.viewport(), mime.get(), kFrontOfFirstCell);
    EXPECT_TRUE(entered);
    EXPECT_TRUE(dropped);
    EXPECT_EQ(h.names(), "New C0 C1 C2 ");
    // The insertion is bracketed, so that the document records it as one undo step.
    EXPECT_EQ(h.delegate.seen, (std::vector<std::string>{"drop begins", "drop ends", "refresh"}));
    int monitor = 0;
    EXPECT_EQ(h.facade->getMonitorState(&monitor), 0);
    EXPECT_EQ(monitor, 3) << "the storyboard is shown while dragging";
    EXPECT_EQ(h.facade->control()->ModifierKeyFlags(), 0);

    // The Option key (Alt) is the control's flag 4, and stays set after the drop.
    std::unique_ptr<QMimeData> again(editBinDrop({"/clips/Alt.mov"}));
    EXPECT_EQ(dropOn(h.scroll.viewport(), again.get(), kFrontOfFirstCell, Qt::AltModifier).first, true);
    EXPECT_EQ(h.facade->control()->ModifierKeyFlags(), 4);
}

TEST(TimelineStudioView, DropsThatAreNotAnEditBinPairAreRefused)
{
    Studio h;
    auto* single = editBinDrop({"/clips/New.mov"}, 1);
    EXPECT_EQ(dropOn(h.scroll.viewport(), single, QPoint(210, 50)), (std::pair{false, false}));
    delete single;

    // Storyboard objects are not dropped here, and other programs' bytes are refused.
    auto* objects = new QMimeData;
    objects->setData(qb::facade::kPasteboardArrayMimeType,
                     QByteArray::fromStdString(qb::facade::pasteboardData(qb::Array{}).value()));
    EXPECT_EQ(dropOn(h.scroll.viewport(), objects, QPoint(210, 50)), (std::pair{false, false}));
    delete objects;
    auto* garbage = new QMimeData;
    garbage->setData(qb::facade::kEditBinDropObjectMimeType, "bplist00 and then nothing sensible");
    EXPECT_EQ(dropOn(h.scroll.viewport(), garbage, QPoint(210, 50)), (std::pair{false, false}));
    delete garbage;
    EXPECT_EQ(h.names(), "C0 C1 C2 ");
    EXPECT_TRUE(h.delegate.seen.empty());
}

TEST(TimelineStudioView, CopyCutAndPasteGoThroughTheClipboard)
{
    Studio h;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("kept");
    EXPECT_FALSE(h.scroll.copy()) << "nothing selected";
    EXPECT_EQ(clipboard->text(), "kept");

    ASSERT_EQ(h.facade->selectEntryOfType(10, 0, 0, true), 0);
    QTest::keyClick(h.clip(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(h.names(), "C1 C2 ");
    ASSERT_TRUE(clipboard->mimeData()->hasFormat(qb::facade::kPasteboardArrayMimeType));

    QTest::keyClick(h.clip(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(h.clips(), 3u);
    EXPECT_NE(h.names().find("C0"), std::string::npos) << h.names();

    // With both kinds on the clipboard the storyboard objects are pasted.
    QMimeData* both = editBinDrop({"/clips/New.mov"});
    both->setData(qb::facade::kPasteboardArrayMimeType, clipboard->mimeData()->data(qb::facade::kPasteboardArrayMimeType));
    clipboard->setMimeData(both);
    EXPECT_TRUE(h.scroll.paste());
    EXPECT_EQ(h.names().find("New"), std::string::npos) << h.names();
    EXPECT_EQ(h.clips(), 4u);

    // The edit bin's clips alone are pasted at the play head; a broken pair is only logged.
    clipboard->setMimeData(editBinDrop({"/clips/New.mov"}));
    EXPECT_TRUE(h.scroll.paste());
    EXPECT_EQ(h.clips(), 5u);
    clipboard->setMimeData(editBinDrop({"/clips/Other.mov"}, 1));
    EXPECT_TRUE(h.scroll.paste());
    EXPECT_EQ(h.clips(), 5u);
    clipboard->setText("plain text");
    EXPECT_FALSE(h.scroll.paste());

    // In a window whose items bear the keys, the keys run those items (the document's commands,
    // which make a paste one undo step), and the view does not paste a second time.
    ASSERT_EQ(h.facade->selectEntryOfType(10, 0, 0, true), 0);
    ASSERT_TRUE(h.scroll.copy());
    QAction paste(&h.scroll);
    paste.setShortcut(QKeySequence::Paste);
    int pasted = 0;
    QObject::connect(&paste, &QAction::triggered, [&] { ++pasted; });
    QTest::keyClick(h.clip(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(pasted, 1);
    EXPECT_EQ(h.clips(), 5u);
}

TEST(TimelineHostViews, TheStoryboardKeepsItsWindowsKeysUntilAControlTakesThem)
{
    qb::platform::ManualExecutor main;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* menuBar = new QMenuBar;
    menuBar->addMenu(QStringLiteral("Edit"));
    layout->setMenuBar(menuBar);
    auto* scroll = new NSScrollViewPlayListUIControlOpenGL(&main);
    auto* field = new QLineEdit;
    layout->addWidget(scroll);
    layout->addWidget(field);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A click in the field, as the window system gives it: the window activated, the field focused.
    const auto clickField = [&] {
        window.windowHandle()->requestActivate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == window.windowHandle(); }));
        field->setFocus(Qt::MouseFocusReason);
    };
    ASSERT_NO_FATAL_FAILURE(clickField());
    EXPECT_FALSE(scroll->holdsKeys());

    scroll->clipView()->requestActivate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == scroll->clipView(); }));
    EXPECT_TRUE(scroll->holdsKeys());
    // A click on the menu bar activates the window itself and gives no control the keys.
    window.windowHandle()->requestActivate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == window.windowHandle(); }));
    EXPECT_TRUE(scroll->holdsKeys()) << "the menu bar took the storyboard's keys";
    // Escape in a menu opened from the bar leaves the bar with the keys, to go on from there.
    menuBar->setFocus(Qt::MenuBarFocusReason);
    EXPECT_TRUE(scroll->holdsKeys()) << "the menu bar worked from the keys took the storyboard's keys";
    ASSERT_NO_FATAL_FAILURE(clickField());
    EXPECT_FALSE(scroll->holdsKeys());
}

TEST(TimelineHostViews, ScrollRangesFollowTheDocumentBothWays)
{
    Hosted h(12);
    h.scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    unsigned w = 0, hgt = 0, tray = 0;
    ASSERT_EQ(h.facade->getFullPlayListVisualizationForScrollWidth(&w, &hgt), 0);
    ASSERT_EQ(h.facade->control()->GetTrackHeaderTrayWidth(&tray), 0u);
    ASSERT_EQ(h.facade->parsePlayListBoundingBox(), 0);
    EXPECT_EQ(h.main.runUntilIdle(), 1u) << "the size is applied on the main thread";
    // The storyboard and the bars' reach, in the control's device pixels: the bars take it to
    // the storyboard's end, and no further.
    QScrollBar* bar = h.scroll.horizontalScrollBar();
    const int r = int(h.r), storyboard = int(tray + w), visible = h.scroll.viewport()->width() * r;
    EXPECT_EQ(bar->maximum() * r, storyboard - visible);
    EXPECT_EQ(bar->pageStep(), h.scroll.viewport()->width());
    ASSERT_GT(bar->maximum(), 300);

    // The user scrolls: the control takes the position.
    bar->setValue(300);
    int x = 0, y = 0;
    h.facade->control()->GetScroll(&x, &y);
    EXPECT_EQ(x, 300 * r);

    // The control scrolls from its own thread: the bar follows once the main thread runs.
    std::thread([&] { h.facade->control()->SetScroll(120 * r, 0, true); }).join();
    EXPECT_EQ(bar->value(), 300);
    h.main.runUntilIdle();
    EXPECT_EQ(bar->value(), 120);
    h.facade->control()->GetScroll(&x, &y);
    EXPECT_EQ(x, 120 * r);
}

TEST(TimelineHostViews, TheControlNeverStandsWhereTheBarsCannotReach)
{
    // Two cells of 160 after the 40-point tray, with room for a third: 520 of 640 points.
    Hosted h(2);
    int x = -1, y = -1;
    ASSERT_EQ(h.scroll.horizontalScrollBar()->maximum(), 0);
    // The control scrolled itself to its play head as if the storyboard were longer.
    ASSERT_EQ(h.facade->control()->SetScroll(320, 0, true), 0u);
    h.main.runUntilIdle();
    ASSERT_EQ(h.facade->control()->GetScroll(&x, &y), 0u);
    EXPECT_EQ(x, 0) << "both clips stay in view";
    EXPECT_EQ(h.scroll.horizontalScrollBar()->value(), 0);

    // A storyboard longer than the view: the bars reach its end and no further.
    Hosted longer(6);
    const int end = longer.scroll.horizontalScrollBar()->maximum() * int(longer.r);
    ASSERT_GT(end, 0);
    ASSERT_EQ(longer.facade->control()->SetScroll(end + 500, 0, true), 0u);
    longer.main.runUntilIdle();
    ASSERT_EQ(longer.facade->control()->GetScroll(&x, &y), 0u);
    EXPECT_EQ(x, end);

    // The wheel scrolls it back to its first item.
    QWheelEvent wheel(QPointF(100, 50), longer.clip()->mapToGlobal(QPointF(100, 50)), QPoint(), QPoint(0, 120 * 100),
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(longer.clip(), &wheel);
    ASSERT_EQ(longer.facade->control()->GetScroll(&x, &y), 0u);
    EXPECT_EQ(x, 0);
}

TEST(TimelineHostViews, PlayerViewReportsItsEventsAndASizeChangeBeforeItTakesEffect)
{
    Recorder delegate;
    QWidget window;
    NSViewResponderEventsHandler* view = new NSViewResponderEventsHandler;
    QWidget* container = view->createContainer(&window);
    view->setEventsDelegate(&delegate);
    container->resize(200, 100);
    window.show();
    QApplication::processEvents();
    QSize seenAtChange;
    delegate.onFrameChange = [&] { seenAtChange = view->size(); };
    container->resize(300, 150);
    QApplication::processEvents();
    EXPECT_EQ(seenAtChange, QSize(200, 100));
    EXPECT_EQ(view->size(), QSize(300, 150));
    EXPECT_EQ(delegate.lastRecipient, view);

    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(10, 10));
    std::erase(delegate.seen, "moved");  // the test's own pointer placement
    EXPECT_EQ(delegate.seen, (std::vector<std::string>{"down", "up"}));
}
