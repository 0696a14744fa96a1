// The viewers, the open panel, the timeline slider and the window that may leave the screen.
#include "app/uikit/QBMovieView.h"
#include "app/uikit/QBOpenGLView.h"
#include "app/uikit/DialogFolders.h"
#include "app/uikit/QBOpenSavePanel.h"
#include "app/uikit/ReelTimelineSlider.h"
#include "app/uikit/ZVQSWindow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <QDir>

#include <gtest/gtest.h>

#include <climits>

namespace qb {
namespace {

// Keeps whatever a view hands on, so an event that should have stayed with the view shows up as an
// extra entry. Keys without text, such as arrows, are kept by number.
struct RecordingDelegate : ViewerDelegate {
    QStringList keys;
    QList<QPoint> clicks;
    int moves = 0;
    void mouseSingleClick(QMouseEvent* e) override { clicks << e->position().toPoint(); }
    void keyDown(QKeyEvent* e) override { keys << (e->text().isEmpty() ? QString::number(e->key()) : e->text()); }
    void mouseMoved(QMouseEvent*) override { ++moves; }
};

// Frame n is a solid grey of level 10 * n.
struct GreyMovie : MovieFrameSource {
    std::int64_t frameCount() const override { return 5; }
    double frameRate() const override { return 25; }
    QImage frameAtTime(double seconds) override
    {
        QImage image(32, 18, QImage::Format_RGB32);
        // Rounds instead of truncating: frame 3 starts at 0.12 s, and a product a hair below 3
        // would otherwise give the grey of frame 2.
        const int n = int(std::lround(seconds * 25));
        image.fill(QColor(10 * n, 10 * n, 10 * n));
        return image;
    }
};

TEST(MovieView, PaintsFramesStepsAndHandsKeysToItsDelegate)
{
    QBMovieView view;
    view.resize(64, 64);
    view.setFillColor(Qt::blue);
    view.setMovie(std::make_shared<GreyMovie>());
    view.setCurrentFrame(3);
    QImage img = view.grab().toImage();
    // Fitted to the width of 64, a 32 by 18 frame is 36 high and leaves 14 rows above and below,
    // so row 32 shows the picture, grey 30 for frame 3, and row 2 the fill colour.
    EXPECT_EQ(img.pixelColor(32, 32), QColor(30, 30, 30));
    EXPECT_EQ(img.pixelColor(32, 2), QColor(Qt::blue));  // letterbox

    // No delegate: a click does nothing, arrows step within the movie.
    QTest::mouseClick(&view, Qt::LeftButton);
    QTest::keyClick(&view, Qt::Key_Right);
    // Already on frame 4, the last of five, so this second step must change nothing.
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(view.currentFrame(), 4);
    QTest::keyClick(&view, Qt::Key_I);  // the view's own handling: nothing

    RecordingDelegate delegate;
    view.setDelegate(&delegate);
    QTest::keyClick(&view, Qt::Key_I);
    QTest::keyClick(&view, 'I', Qt::ShiftModifier);  // "I" stays with the view
    QTest::keyClick(&view, Qt::Key_O);
    QTest::keyClick(&view, Qt::Key_A);
    QTest::keyClick(&view, Qt::Key_Escape);
    QTest::keyClick(&view, Qt::Key_Up);
    QTest::keyClick(&view, Qt::Key_X);
    QTest::keyClick(&view, Qt::Key_Left);
    // Five of the eight keys arrive, Up by number because it has no text. The shifted I, X and
    // Left do not; Left still steps the movie from 4 back to 3.
    EXPECT_EQ(delegate.keys, (QStringList{"i", "o", "a", "\x1b", QString::number(Qt::Key_Up)}));
    EXPECT_EQ(view.currentFrame(), 3);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(5, 7));
    // One click only: the earlier one came before the delegate was set.
    EXPECT_EQ(delegate.clicks, (QList<QPoint>{QPoint(5, 7)}));
}

TEST(OpenGLView, EventsReachTheDelegateInViewCoordinates)
{
    QWidget host;
    host.resize(200, 150);
    auto* view = new QBOpenGLView;
    QWidget* container = view->createContainer(&host);
    // The container sits away from the host's corner, so a click at (12, 34) reported in host
    // coordinates would come out as (32, 44) and fail the test.
    container->setGeometry(20, 10, 160, 120);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    RecordingDelegate delegate;
    view->setDelegate(&delegate);
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(12, 34));
    EXPECT_EQ(delegate.clicks, (QList<QPoint>{QPoint(12, 34)}));
    QTest::keyClick(view, Qt::Key_A);
    QTest::keyClick(view, Qt::Key_B);
    EXPECT_EQ(delegate.keys, QStringList{"a"});
    EXPECT_EQ(view->cursor().shape(), Qt::CrossCursor);
}

TEST(OpenSavePanel, OurOwnDialogWithARetitledButton)
{
    auto panel = QBOpenSavePanel::openPanel();
    EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
    panel->setOKButtonTitle("Save");
    EXPECT_EQ(panel->okButtonTitle(), "Save");
    // Told nothing, it opens in the user's folders, not where the program was started.
    EXPECT_NE(panel->directory().absolutePath(), QDir::currentPath());
    EXPECT_EQ(panel->directory().absolutePath(), QDir(qb::dialogStartFolder(QString())).absolutePath());
}

TEST(ReelTimelineSlider, InAndOutPointsAreClamped)
{
    ReelTimelineSlider slider;
    slider.setRange(0, 100);
    slider.setInValue(0);
    slider.setOutValue(100);
    // Each row starts from the values the row before left behind, so their order matters. With out
    // at 60, an in of 80 stops at 60; with in at 20, an out of 10 is raised to 20. The out point
    // may pass the maximum by at most 1, so 105 becomes 101 while 100.5 stays.
    const struct {
        bool in;
        double set, expectIn, expectOut;
    } steps[] = {
        {false, 60, 0, 60}, {true, 80, 60, 60},  {true, -5, 0, 60}, {true, 20, 20, 60},
        {false, 10, 20, 20}, {false, 105, 20, 101}, {false, 100.5, 20, 100.5},
    };
    for (const auto& s : steps) {
        s.in ? slider.setInValue(s.set) : slider.setOutValue(s.set);
        EXPECT_EQ(slider.inValue(), s.expectIn) << s.set;
        EXPECT_EQ(slider.outValue(), s.expectOut) << s.set;
    }
}

TEST(ReelTimelineSlider, BarWidths)
{
    ReelTimelineSlider slider;
    slider.resize(218, 18);  // 200 points of usable bar
    slider.setRange(0, 100);
    slider.setOutValue(75);
    slider.setInValue(25);
    // The bar runs from 9 to 209, 2 points for each step of the range: the in point 25 lies at 9 +
    // 50 = 59, the out point 75 at 9 + 150 = 159.
    auto parts = slider.barParts();
    EXPECT_EQ(parts.left, QRectF(9, 6, 50, 6));
    EXPECT_EQ(parts.middle, QRectF(59, 6, 100, 6));
    EXPECT_EQ(parts.right, QRectF(159, 6, 50, 6));

    slider.setOutValue(101);  // beyond the maximum: no right part
    parts = slider.barParts();
    EXPECT_TRUE(parts.right.isEmpty());
    // From 25 to 101 are 76 steps of 2 points, so the middle part runs 2 points past the usable
    // end of the bar.
    EXPECT_DOUBLE_EQ(parts.middle.width(), 152);

    slider.setRange(50, 50);  // an empty range is all selected
    parts = slider.barParts();
    EXPECT_TRUE(parts.left.isEmpty());
    EXPECT_EQ(parts.middle, QRectF(9, 6, 200, 6));
    EXPECT_TRUE(parts.right.isEmpty());
    const QImage img = slider.grab().toImage();
    EXPECT_EQ(img.pixelColor(12, 8), QColor(245, 40, 0));  // the selected picture

    // The span here is 4294967295, more than a 32-bit int holds, so the widths come out right only
    // if it is worked out in a wider type.
    slider.setRange(INT_MIN, INT_MAX);  // wider than an int can tell
    slider.setInValue(INT_MIN);
    slider.setOutValue(INT_MAX);
    parts = slider.barParts();
    EXPECT_NEAR(parts.middle.width(), 200, 1e-6);
}

TEST(ReelTimelineSlider, TellsWhenADragStartsAndEnds)
{
    ReelTimelineSlider slider;
    slider.resize(218, 18);
    slider.setRange(0, 100);
    slider.setValue(0);
    slider.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider));
    QStringList seen;
    QObject::connect(&slider, &ReelTimelineSlider::mouseDownAction, [&](ReelTimelineSlider* s) {
        // The slots run while the signal is being sent, so each entry keeps the tracking state of
        // that moment: already on at the press, already off at the release.
        seen << QStringLiteral("down %1").arg(s->isTracking());
    });
    QObject::connect(&slider, &ReelTimelineSlider::mouseUpAction, [&](ReelTimelineSlider* s) {
        seen << QStringLiteral("up %1").arg(s->isTracking());
    });
    // Press on the knob at the start of the bar and release it.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(9, 9));
    EXPECT_TRUE(slider.isTracking());
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(40, 9));
    EXPECT_EQ(seen, (QStringList{"down 1", "up 0"}));
}

TEST(ZVQSWindow, MayBePlacedOffScreenOnlyWhileSuspended)
{
    ZVQSWindow w;
    const QRect screen(0, 0, 1024, 768), frame(900, -50, 300, 200);
    // The right edge at 1200 is over by 176, so x becomes 1024 - 300 = 724; y rises from -50 to 0
    // and the size is kept.
    EXPECT_EQ(w.constrainFrameRect(frame, screen), QRect(724, 0, 300, 200));
    w.setConstrainingToScreenSuspended(true);
    EXPECT_EQ(w.constrainFrameRect(frame, screen), frame);
    ZVQSSettingPanel panel;
    panel.setSourcePanel(4);
    EXPECT_EQ(panel.sourcePanel(), 4);
}

}  // namespace
}  // namespace qb
