// The storyboard's scroll view and clip window around a real control drawing on an EGL surface
// (the clip window is only where the events arrive), and the player picture's forwarder.
#include "app/timeline/TimelineHostViews.h"

#include "engine/storyboard/tests/StoryboardFixtures.h"
#include "engine/timeline/tests/TimelineTestSupport.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"
#include "platform/executor/ManualExecutor.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

using Facade = QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL;

namespace {

struct Recorder : NSScrollViewPlayListUIControlOpenGLDelegate, QBMediaPlayerEventsHandlerDelegate {
    std::vector<std::string> seen;
    std::vector<int> monitorStates;
    QObject* lastRecipient = nullptr;
    std::function<void()> onFrameChange;
    void refreshMediaPlayerVideo_NSScrollViewPlayListUIControlOpenGLDelegate() override { seen.push_back("refresh"); }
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

// Three clips of 100 frames in 160-point cells from x 40 of a 640 × 200 control, hosted by a
// scroll view whose viewport is exactly that size.
struct Hosted {
    timeline_test::IconAccess icons;
    qb::platform::GLOffscreenView view;
    qb::platform::ManualExecutor main;
    Recorder delegate;
    NSScrollViewPlayListUIControlOpenGL scroll{&main};
    QBObjCMediaPlayerOpenGLInitArgs_InSuppliedWindow args;
    std::shared_ptr<Facade> facade;
    QBObjCMediaPlayerPlayListStoryboard::Wrapper board;

    explicit Hosted(int pairs = 3)
    {
        scroll.setFrameShape(QFrame::NoFrame);
        scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll.resize(640, 200);
        scroll.setDelegate(&delegate);
        view.rect = {0, 0, 640, 200};
        args.setExternalNSView(&view);
        facade = Facade::Create(&args, "/res/icons", &scroll, &main);
        EXPECT_TRUE(facade);
        scroll.clipView()->setUIControl(facade);
        std::unique_ptr<storyboard_test::Storyboard> s = timeline_test::storyboard();
        for (int i = 0; i < pairs; ++i) storyboard_test::appendPair(*s, 100);
        board = QBObjCMediaPlayerPlayListStoryboard::CreateWithCPPObject(s.release());
        EXPECT_EQ(facade->setPlayListWithoutNewEntrySelection(board.get()), 0);
        scroll.show();
        main.runUntilIdle();
    }
    ~Hosted()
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
};

}  // namespace

TEST(TimelineHostViews, EventsReachTheControlAndTheDocument)
{
    Hosted h;
    QTest::mousePress(h.clip(), Qt::LeftButton, {}, QPoint(40 + 160 + 60, 150));
    QBMediaPlayerPlayList* engine = nullptr;
    ASSERT_EQ(h.board->getCPPObject(&engine), 0);
    EXPECT_EQ(h.selected(), storyboard_test::visualAt(*engine, 0, 1));
    EXPECT_EQ(h.delegate.monitorStates, std::vector<int>{3}) << "the player shows the storyboard";
    QTest::mouseRelease(h.clip(), Qt::LeftButton, {}, QPoint(40 + 160 + 60, 150));
    EXPECT_EQ(h.delegate.lastRecipient, &h.scroll);

    // A bare modifier has no text and is not forwarded.
    QTest::keyClick(h.clip(), Qt::Key_Shift);
    QTest::keyClick(h.clip(), Qt::Key_I);
    EXPECT_EQ(h.delegate.seen, (std::vector<std::string>{"down", "up", "key i"}));

    // After termination the views still report to the document, and the wrapper answers 1.
    h.facade->prepareForTermination();
    h.main.runUntilIdle();
    EXPECT_EQ(h.facade->visualize(), 1);
    QTest::mousePress(h.clip(), Qt::LeftButton, {}, QPoint(100, 150));
    QTest::mouseRelease(h.clip(), Qt::LeftButton, {}, QPoint(100, 150));
    EXPECT_EQ(h.delegate.seen.back(), "up");
}

TEST(TimelineHostViews, DeletablesDraggedOffTheStoryboardShowTheDeletionCursor)
{
    Hosted h;
    QTest::mousePress(h.clip(), Qt::LeftButton, {}, QPoint(100, 150));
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
}

TEST(TimelineHostViews, ScrollRangesFollowTheDocumentBothWays)
{
    Hosted h(12);
    h.scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    unsigned w = 0, hgt = 0;
    ASSERT_EQ(h.facade->getFullPlayListVisualizationForScrollWidth(&w, &hgt), 0);
    ASSERT_EQ(h.facade->parsePlayListBoundingBox(), 0);
    EXPECT_EQ(h.main.runUntilIdle(), 1u) << "the size is applied on the main thread";
    QScrollBar* bar = h.scroll.horizontalScrollBar();
    EXPECT_EQ(bar->maximum(), int(40 + w) - h.scroll.viewport()->width());
    ASSERT_GT(bar->maximum(), 300);

    // The user scrolls: the control takes the position.
    bar->setValue(300);
    int x = 0, y = 0;
    h.facade->control()->GetScroll(&x, &y);
    EXPECT_EQ(x, 300);

    // The control scrolls from its own thread: the bar follows once the main thread runs.
    std::thread([&] { h.facade->control()->SetScroll(120, 0, true); }).join();
    EXPECT_EQ(bar->value(), 300);
    h.main.runUntilIdle();
    EXPECT_EQ(bar->value(), 120);
    h.facade->control()->GetScroll(&x, &y);
    EXPECT_EQ(x, 120);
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
