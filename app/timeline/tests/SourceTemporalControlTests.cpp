// The trim bar on real editing playlists extracted from a storyboard: its geometry, what a drag
// writes into the item, the quick click that seeks, and the play-head callbacks from engine
// threads, which must reach the widget only through the main-thread executor.
#include "app/timeline/SourceTemporalControl.h"

#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "platform/executor/ManualExecutor.h"

#include <QDir>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace storyboard_test;
using namespace std::chrono_literals;
using Board = QBObjCMediaPlayerPlayListStoryboard;
using VideoEditor = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;
using SolidEditor = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor;

namespace {

// A clip of 40 frames and a grey item of 50 with its silence, at 25 frames per second.
struct Project {
    Board::Wrapper board;
    Storyboard* s = nullptr;

    Project()
    {
        std::unique_ptr<Storyboard> engine(Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
        appendPair(*engine, 40, "/clips/A.mov");
        std::unique_ptr<QBMediaPlayerPlayListEntryVisualSolidColor> grey(
            QBMediaPlayerPlayListEntryVisualSolidColor::Create(0.5, 0.5, 0.5, 1, 50, 1, 25));
        std::unique_ptr<QBMediaPlayerPlayListEntryAudibleSilence> quiet(
            QBMediaPlayerPlayListEntryAudibleSilence::CreateUsingNumberOfVideoFrames(1, 25, 50, 48000));
        EXPECT_EQ(engine->SetPlayListEntryVisualAndAudible(grey.get(), quiet.get(), 0, 1, 0, nullptr, nullptr), 0u);
        s = engine.get();
        board = Board::CreateWithCPPObject(engine.release());
    }
    template <class W>
    std::shared_ptr<W> extract(unsigned type, unsigned index)
    {
        auto editor = std::make_shared<W>();
        EXPECT_EQ(board->extractAssetEditingPlayList(editor.get(), type, visualAt(*s, 0, index)), 0) << type;
        return editor;
    }
};

struct Delegate : SourceTemporalControlAppDelegate, QBMediaPlayerUndoDelegate {
    std::vector<int> monitorStates;
    int sourceUpdates = 0, undoPushes = 0;
    bool autoPushing = true;
    void updateMonitorState_SourceTemporalControlAppDelegate(int state) override { monitorStates.push_back(state); }
    void sourcePropertiesUpdated_SourceTemporalControlAppDelegate() override { ++sourceUpdates; }
    void setAutoPushingUndoState(bool on) override { autoPushing = on; }
    void pushUndoState() override { ++undoPushes; }
};

// A 1000 × 20 bar with the default metrics: overreach 2.5, margin 10, so x(u) = 5 + 990 u and
// the bar band runs from y 12.5 to 17.5 upward (2.5 to 7.5 down from the widget's top).
struct Bar {
    qb::platform::ManualExecutor main;
    qb::platform::FakeClock clock;
    Delegate delegate;
    SourceTemporalControl bar;

    Bar()
    {
        bar.resize(1000, 20);
        bar.setDenormalizationSize({1000, 20});
        bar.setMainThreadExecutor(&main);
        bar.setClock(&clock);
        bar.setAppDelegate(&delegate);
    }
    static QPoint at(double u, double yDown = 5) { return QPoint(int(std::lround(5 + 990 * u)), int(yDown)); }
    // A press, moves through `xs`, and a release at the last, held long enough not to seek.
    void drag(QPoint from, std::initializer_list<int> xs)
    {
        QTest::mousePress(&bar, Qt::LeftButton, {}, from);
        QPoint p = from;
        for (int x : xs) {
            p = QPoint(x, from.y());
            QMouseEvent move(QEvent::MouseMove, p, bar.mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(&bar, &move);
        }
        clock.advance(1s);
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, p);
    }
};

// A clip editor that checks, each time the bar asks its type, that the bar's lock is free: another
// thread must be able to read the bar meanwhile. The engine calls the bar back holding the item's
// editing mutex, and the item takes that mutex when called, so the bar's lock held across a call
// into the item is a lock-order inversion that deadlocks once the two meet.
struct ProbedVideoEditor : VideoEditor {
    std::atomic<SourceTemporalControl*> watched{nullptr};
    std::atomic<int> calls{0}, callsUnderTheBarsLock{0};
    std::mutex readersLock;
    std::vector<std::thread> readers;

    unsigned getType() override
    {
        if (SourceTemporalControl* bar = watched.load()) {
            ++calls;
            auto read = std::make_shared<std::promise<void>>();
            std::future<void> done = read->get_future();
            {
                std::lock_guard lock(readersLock);
                readers.emplace_back([bar, read] {
                    bar->playheadNormed();
                    read->set_value();
                });
            }
            // Not joined here: with the lock held by our caller the reader finishes only after we return.
            if (done.wait_for(5s) != std::future_status::ready) ++callsUnderTheBarsLock;
        }
        return VideoEditor::getType();
    }
    void stopWatching()
    {
        watched = nullptr;
        std::lock_guard lock(readersLock);
        for (auto& t : readers) t.join();
        readers.clear();
    }
};

// Pictures go to $QB_TEST_PICTURES when set, so that a person can look at them.
void savePicture(QWidget& widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("QB_TEST_PICTURES");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    widget.grab().toImage().save(QDir(folder).filePath(name + ".png"));
}

// The focused look's grab widgets.
bool isGrabOrange(const QColor& c) { return c.red() > 200 && c.green() > 100 && c.green() < 160 && c.blue() < 60; }

}  // namespace

TEST(TrimBar, GeometryFollowsTheMetricsAndVanishesWhenTooNarrow)
{
    SourceTemporalControl bar;
    bar.setDenormalizationSize({1000, 20});
    bar.setupPointIn(0.25, 0.75, 0.5);
    EXPECT_DOUBLE_EQ(bar.playHeadOverreach(), 2.5);
    EXPECT_DOUBLE_EQ(bar.adjustedDenormalizationWidth(), 990);
    EXPECT_EQ(bar.getBackgroundBarPath().boundingRect(), QRectF(5, 12.5, 990, 5));
    EXPECT_EQ(bar.getSelectionBarPath().boundingRect(), QRectF(252.5, 12.5, 495, 5));
    // A 5-wide block hanging under the bar with its stem through it.
    EXPECT_EQ(bar.getTerminalPointPath(0).boundingRect(), QRectF(250, 7.5, 5, 10));
    EXPECT_EQ(bar.getTerminalPointPath(1).boundingRect(), QRectF(745, 7.5, 5, 10));
    EXPECT_TRUE(bar.getTerminalPointPath(2).isEmpty());
    EXPECT_EQ(bar.getPlayHeadPath().boundingRect(), QRectF(500 - 5, 10, 10, 10));
    EXPECT_EQ(bar.getTemplateTransposeBarPath().boundingRect(), QRectF(250, 7.5, 500, 10));

    // A wide grab widget sets the margin; a view no wider than the margin draws nothing but keeps
    // its values, and metrics with a zero are ignored.
    bar.setupBarHeight(4, 30, 5, 0);
    EXPECT_DOUBLE_EQ(bar.adjustedDenormalizationWidth(), 990);
    bar.setupBarHeight(4, 30, 5, 2);
    EXPECT_DOUBLE_EQ(bar.adjustedDenormalizationWidth(), 970);
    bar.setDenormalizationSize({30, 20});
    EXPECT_DOUBLE_EQ(bar.adjustedDenormalizationWidth(), 0);
    EXPECT_TRUE(bar.getBackgroundBarPath().isEmpty());
    EXPECT_TRUE(bar.getPlayHeadPath().isEmpty());
    EXPECT_DOUBLE_EQ(bar.pointInNormed(), 0.25);

    // Setups out of range are ignored whole.
    bar.setupPointIn(0.1, 1.5, 0.2);
    bar.setupDuration(-0.1, 0.2);
    EXPECT_DOUBLE_EQ(bar.pointOutNormed(), 0.75);
    EXPECT_EQ(bar.visualizationType(), 0);
}

// The window gives the bar its size when it lays the page out, after the bar was set up: the bar
// then spans the width it was given, and a click takes the place under the pointer.
TEST(TrimBar, SpansTheWidthItIsLaidOutTo)
{
    Project p;
    auto clip = p.extract<VideoEditor>(10, 0);
    qb::platform::ManualExecutor main;
    qb::platform::FakeClock clock;
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new SourceTemporalControl;
    bar->setFixedHeight(20);
    bar->setMainThreadExecutor(&main);
    bar->setClock(&clock);
    bar->setDenormalizationSize(bar->size());  // taken before layout, as set-up does
    layout->addWidget(bar);
    bar->setPlayListAssetEditing(clip);
    page.resize(1000, 20);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    ASSERT_EQ(bar->width(), 1000);
    EXPECT_EQ(bar->getBackgroundBarPath().boundingRect(), QRectF(5, 12.5, 990, 5));
    QTest::mouseClick(bar, Qt::LeftButton, {}, Bar::at(0.8, 19));
    double head = -1;
    clip->getNormalizedPlayHeadLocation(&head);
    EXPECT_NEAR(head, 0.8, 1.0 / 40);
    // And again when the window is made narrower.
    page.resize(500, 20);
    QTest::qWait(1);
    EXPECT_EQ(bar->getBackgroundBarPath().boundingRect(), QRectF(5, 12.5, 490, 5));
    bar->setPlayListAssetEditing(nullptr);
    p.board->releaseAssetEditingPlayList(clip.get());
}

TEST(TrimBar, InGrabDragWritesTheClipAndPinsAtTheViewEdges)
{
    Project p;
    auto clip = p.extract<VideoEditor>(10, 0);
    Bar b;
    b.bar.setPlayListAssetEditing(clip);
    b.bar.setupMonitorState(1);
    ASSERT_EQ(b.bar.visualizationState(), 0);
    b.bar.setupPointIn(0.2, 0.7, 0.45);
    savePicture(b.bar, "trim_bar_focused");
    b.bar.sync();
    EXPECT_TRUE(isGrabOrange(b.bar.grab().toImage().pixelColor(Bar::at(0).x(), 11)));
    ASSERT_DOUBLE_EQ(b.bar.pointInNormed(), 0);
    ASSERT_EQ(b.delegate.sourceUpdates, 1);

    auto playListIn = [&] {
        double in = -1;
        clip->getNormalizedPointIn(&in);
        return in;
    };
    // The block of the in grab hangs below the bar: 12 down from the top.
    QTest::mousePress(&b.bar, Qt::LeftButton, {}, Bar::at(0, 11));
    EXPECT_EQ(b.bar.selectedObject(), SourceTemporalControl::SelectedPointIn);
    EXPECT_FALSE(b.delegate.autoPushing);
    ASSERT_EQ(b.delegate.monitorStates, std::vector<int>{1});
    auto move = [&](int x) {
        const QPoint pt(x, 11);
        QMouseEvent e(QEvent::MouseMove, pt, b.bar.mapToGlobal(pt), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&b.bar, &e);
    };

    // 100 points of a 1000-point view move the value by 0.1 though the bar is only 990 wide;
    // the bar shows what the clip accepted.
    move(Bar::at(0).x() + 100);
    EXPECT_NEAR(playListIn(), 0.1, 1.0 / 40);
    EXPECT_DOUBLE_EQ(b.bar.pointInNormed(), playListIn());
    double head = -1;
    clip->getNormalizedPlayHeadLocation(&head);
    EXPECT_NEAR(head, playListIn(), 1.0 / 40) << "the player follows the grab";

    // Past the left edge pins 0 without moving the drag's origin: the next step inside the view
    // counts from the last accepted position.
    move(-20);
    EXPECT_DOUBLE_EQ(playListIn(), 0);
    move(Bar::at(0).x() + 150);
    EXPECT_NEAR(playListIn(), 0.05, 1.0 / 40);
    EXPECT_EQ(b.delegate.sourceUpdates, 4);

    b.clock.advance(1s);
    QTest::mouseRelease(&b.bar, Qt::LeftButton, {}, QPoint(Bar::at(0).x() + 150, 11));
    EXPECT_EQ(b.delegate.undoPushes, 1) << "the trim changed the storyboard";
    EXPECT_TRUE(b.delegate.autoPushing);
    EXPECT_EQ(b.delegate.monitorStates, (std::vector<int>{1, 1}));
    EXPECT_EQ(b.bar.selectedObject(), 0);
    b.bar.setPlayListAssetEditing(nullptr);
    EXPECT_EQ(p.board->releaseAssetEditingPlayList(clip.get()), 0);
}

TEST(TrimBar, DurationsUseACubeRootScaleOfTheLongestAllowed)
{
    Project p;
    auto grey = p.extract<SolidEditor>(13, 1);
    const double longest = grey->_maximumDurationSeconds();
    ASSERT_GT(longest, 0);
    Bar b;
    b.bar.setPlayListAssetEditing(grey);
    EXPECT_EQ(b.bar.visualizationType(), 1);
    EXPECT_NEAR(b.bar.pointOutNormed(), std::cbrt(2.0 / longest), 1e-9) << "50 frames are 2 s";

    // The out grab at 0.5 asks for an eighth of the longest duration (within the press's
    // rounding to a whole point), to the frame.
    const double from = b.bar.pointOutNormed();
    b.drag(Bar::at(from, 11), {int(std::lround(Bar::at(from).x() + 1000 * (0.5 - from)))});
    const double v = b.bar.pointOutNormed();
    EXPECT_NEAR(v, 0.5, 1e-3);
    EXPECT_NEAR(grey->_durationSeconds(), longest * v * v * v, 0.04);

    // The player's play head 0.125 shows at 0.5.
    b.bar.normalizedPlayListLocationUpdated(0.125);
    EXPECT_DOUBLE_EQ(b.bar.playheadNormed(), 0.5);
    b.bar.setPlayListAssetEditing(nullptr);
    EXPECT_EQ(p.board->releaseAssetEditingPlayList(grey.get()), 0);
}

TEST(TrimBar, OnlyAQuickClickSeeks)
{
    const struct {
        std::chrono::milliseconds held;
        bool seeks;
    } table[] = {{0ms, true}, {249ms, true}, {250ms, false}, {2s, false}};
    for (const auto& row : table) {
        Project p;
        auto clip = p.extract<VideoEditor>(10, 0);
        Bar b;
        b.bar.setPlayListAssetEditing(clip);
        double before = -1;
        clip->getNormalizedPlayHeadLocation(&before);
        // Below the bar and away from the grabs: the press grabs nothing.
        QTest::mousePress(&b.bar, Qt::LeftButton, {}, Bar::at(0.8, 19));
        b.clock.advance(row.held);
        QTest::mouseRelease(&b.bar, Qt::LeftButton, {}, Bar::at(0.8, 19));
        double after = -1;
        clip->getNormalizedPlayHeadLocation(&after);
        if (row.seeks) {
            EXPECT_NEAR(after, 0.8, 1.0 / 40) << row.held.count();
            EXPECT_NEAR(b.bar.playheadNormed(), 0.8, 1e-3) << row.held.count();
        } else {
            EXPECT_DOUBLE_EQ(after, before) << row.held.count();
        }
        EXPECT_EQ(b.delegate.undoPushes, 0) << "a seek is no edit";
        b.bar.setPlayListAssetEditing(nullptr);
        p.board->releaseAssetEditingPlayList(clip.get());
    }
}

// The redraws a release sets off take their time on a busy machine; the click is as quick as the
// person made it.
TEST(TrimBar, AQuickClickSeeksHoweverLongTheRedrawsAfterItTake)
{
    struct SlowDelegate : Delegate {
        qb::platform::FakeClock* clock = nullptr;
        void updateMonitorState_SourceTemporalControlAppDelegate(int state) override
        {
            Delegate::updateMonitorState_SourceTemporalControlAppDelegate(state);
            clock->advance(1s);
        }
    };
    Project p;
    auto clip = p.extract<VideoEditor>(10, 0);
    SlowDelegate slow;  // outlives the bar, which tells it of its end
    Bar b;
    slow.clock = &b.clock;
    b.bar.setAppDelegate(&slow);
    b.bar.setPlayListAssetEditing(clip);
    QTest::mouseClick(&b.bar, Qt::LeftButton, {}, Bar::at(0.8, 19));
    double head = -1;
    clip->getNormalizedPlayHeadLocation(&head);
    EXPECT_NEAR(head, 0.8, 1.0 / 40);
    b.bar.setPlayListAssetEditing(nullptr);
    p.board->releaseAssetEditingPlayList(clip.get());
}

TEST(TrimBar, AnUnboundBarIgnoresPressesButStillReportsTheRelease)
{
    Bar b;
    b.bar.setupMonitorState(3);
    EXPECT_EQ(b.bar.monitorState(), 0) << "forgotten while nothing is bound";
    QTest::mousePress(&b.bar, Qt::LeftButton, {}, Bar::at(0.5, 11));
    EXPECT_EQ(b.bar.selectedObject(), 0);
    EXPECT_TRUE(b.delegate.autoPushing);
    QTest::mouseRelease(&b.bar, Qt::LeftButton, {}, Bar::at(0.5, 11));
    EXPECT_EQ(b.delegate.monitorStates, std::vector<int>{0});

    // Only the background bar is drawn: the selection's colours appear nowhere.
    const QImage shot = b.bar.grab().toImage();
    EXPECT_NE(shot.pixelColor(500, 5).alpha(), 0);
    EXPECT_EQ(shot.pixelColor(500, 5), shot.pixelColor(100, 5));
}

TEST(TrimBar, EngineThreadCallbacksStoreAndRepaintOnlyThroughTheMainThread)
{
    Project p;
    auto clip = p.extract<VideoEditor>(10, 0);
    int paints = 0;
    struct PaintCounter : QObject {
        int* paints;
        explicit PaintCounter(int* n) : paints(n) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint) ++*paints;
            return false;
        }
    } counter(&paints);
    qb::platform::ManualExecutor main;
    {
        Bar b;
        b.bar.setMainThreadExecutor(&main);
        b.bar.setPlayListAssetEditing(clip);
        b.bar.show();
        b.bar.installEventFilter(&counter);
        QApplication::processEvents();
        paints = 0;

        std::thread engine([&] { clip->setNormalizedPlayHeadLocation(0.5, true); });
        engine.join();
        EXPECT_NEAR(b.bar.playheadNormed(), 0.5, 1.0 / 40) << "stored at once";
        EXPECT_EQ(main.pendingCount(), 1u);
        QApplication::processEvents();
        EXPECT_EQ(paints, 0) << "nothing reached the widget from the engine thread";
        main.runPending();
        QApplication::processEvents();
        EXPECT_GE(paints, 1);

        // A repaint still queued when the bar goes does nothing.
        std::thread again([&] { clip->setNormalizedPlayHeadLocation(0.25, true); });
        again.join();
        b.bar.setPlayListAssetEditing(nullptr);
        EXPECT_EQ(main.pendingCount(), 1u);
    }
    EXPECT_EQ(main.runPending(), 1u);
    // After unbinding the bar is no longer called.
    clip->setNormalizedPlayHeadLocation(0.75, true);
    EXPECT_EQ(main.pendingCount(), 0u);
    p.board->releaseAssetEditingPlayList(clip.get());
}

TEST(TrimBar, ALockedTemplateClipShowsNoGrabsAndOnlyItsPlayHeadMoves)
{
    Project p;
    visualAt(*p.s, 0, 0)->SetTemplateRestriction(QBMediaPlayerPlayListEntry::ReplacementInvalid);
    ASSERT_EQ(p.s->SetTemplateLockState(QBMediaPlayerPlayList::TemplateLocked), 0u);
    auto clip = p.extract<VideoEditor>(10, 0);
    Bar b;
    b.bar.setPlayListAssetEditing(clip);
    b.bar.setupMonitorState(1);
    ASSERT_EQ(b.bar.templateRestriction(), 1);
    const double in = b.bar.pointInNormed(), head = b.bar.playheadNormed();

    // Nothing orange where the in grab would hang.
    const QImage shot = b.bar.grab().toImage();
    EXPECT_FALSE(isGrabOrange(shot.pixelColor(Bar::at(in).x(), 11)));

    b.drag(Bar::at(in, 11), {Bar::at(in).x() + 100});
    EXPECT_DOUBLE_EQ(b.bar.pointInNormed(), in) << "the trim is locked";
    EXPECT_EQ(b.delegate.sourceUpdates, 1) << "only the binding";

    // The play head still follows a drag.
    b.drag(Bar::at(head, 2), {Bar::at(head).x() + 100});
    double moved = -1;
    clip->getNormalizedPlayHeadLocation(&moved);
    EXPECT_NEAR(moved, std::min(1.0, head + 0.1), 1.0 / 40);
    b.bar.setPlayListAssetEditing(nullptr);
    p.board->releaseAssetEditingPlayList(clip.get());
}

TEST(TrimBar, HoldsNoLockOfItsOwnWhileCallingIntoTheItem)
{
    Project p;
    auto clip = p.extract<ProbedVideoEditor>(10, 0);
    Bar b;
    clip->watched = &b.bar;
    b.bar.setPlayListAssetEditing(clip);
    const int afterBinding = clip->calls;
    b.bar.sync();
    const int afterSync = clip->calls;
    // The player moving the play head from an engine thread calls the bar back.
    std::thread engine([&] { clip->setNormalizedPlayHeadLocation(0.5, true); });
    engine.join();
    EXPECT_NEAR(b.bar.playheadNormed(), 0.5, 1.0 / 40);
    // A drag of the in grab writes into the item and syncs.
    b.drag(Bar::at(b.bar.pointInNormed(), 11), {Bar::at(b.bar.pointInNormed()).x() + 50});
    clip->stopWatching();

    EXPECT_GT(afterBinding, 0) << "the probe was reached";
    EXPECT_GT(afterSync, afterBinding);
    EXPECT_EQ(clip->callsUnderTheBarsLock, 0) << "of " << clip->calls << " calls";
    b.bar.setPlayListAssetEditing(nullptr);
    p.board->releaseAssetEditingPlayList(clip.get());
}
