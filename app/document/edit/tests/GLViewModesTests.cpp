// The player view's picture remade for a view mode on a real X screen: after a switch between
// the plain player and stereo players the screen still shows the storyboard's frame.
#include "app/document/tests/support/DocumentGLFixture.h"

#include "app/document/ZQSController.h"
#include "app/document/edit/MonitorOutputs.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListEntryAudible.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualSolidColor.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"
#include "platform/gl/qt/QtGLBackend.h"

#include "ui_ZQSProjectDocument.h"

#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

// One solid colour clip of 25 frames with its silence.
int colourDistance(const QColor& a, const QColor& b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

class ViewModesGLTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        qb::platform::installGLBackend(&backend);
        document = std::make_unique<ZQSController>();
        document->setMainThreadExecutor(&mainThread);
        document->window()->resize(1200, 800);
        document->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(document->window()));
        document->ui()->_pages->setCurrentWidget(document->ui()->_editPage);
        document->initializeMediaPlayer();
        pump();
    }
    void TearDown() override
    {
        document.reset();
        pump();
        qb::platform::installGLBackend(nullptr);
        DocumentFixture::TearDown();
    }
    // The screen itself, read back from the X server: the player view's image.
    QImage viewShot(const char* when)
    {
        QWidget* view = document->ui()->_mediaPlayerView;
        const QRect onScreen(view->mapToGlobal(QPoint(0, 0)), view->size());
        const QImage shot = document->window()->screen()->grabWindow(0).toImage().copy(onScreen);
        const QString folder = qEnvironmentVariable("QB_TEST_PICTURES");
        if (!folder.isEmpty() && QDir().mkpath(folder)) shot.save(folder + QString("/view-mode-%1.png").arg(when));
        return shot;
    }
    // A patch at the middle of the player view.
    QColor middleOfPicture(const char* when)
    {
        const QImage shot = viewShot(when);
        const QRect patch(shot.width() / 2 - 8, shot.height() / 2 - 8, 16, 16);
        double r = 0, g = 0, b = 0;
        for (int y = patch.top(); y <= patch.bottom(); ++y)
            for (int x = patch.left(); x <= patch.right(); ++x) {
                const QRgb p = shot.pixel(x, y);
                r += qRed(p), g += qGreen(p), b += qBlue(p);
            }
        const double n = double(patch.width()) * patch.height();
        return QColor(int(std::lround(r / n)), int(std::lround(g / n)), int(std::lround(b / n)));
    }
    // Draws the frame again and waits (for the drawing thread, not for a time) until the screen
    // shows `expected`; answers what it shows last.
    QColor shownAfterRefresh(const char* when, const QColor& expected)
    {
        QColor seen;
        // The caller judges what was seen last; a screen that never matches fails there.
        [[maybe_unused]] const bool matched = QTest::qWaitFor(
            [&] {
                document->projectWindow().player().mediaPlayer()->refreshVideo();
                pump();
                seen = middleOfPicture(when);
                return expected.isValid() && colourDistance(seen, expected) <= 6;
            },
            10000);
        return seen;
    }

    qb::platform::QtGLBackend backend;
    std::unique_ptr<ZQSController> document;
};

}  // namespace

TEST_F(ViewModesGLTest, PictureSwitchedBetweenPlainAndStereoModesStillShowsTheFrame)
{
    ASSERT_TRUE(document->projectWindow().player().mediaPlayer());
    ASSERT_TRUE(document->projectWindow().player().visualizer());
    ASSERT_EQ(document->adoptPlayList(solidStoryboard(640, 360, {{0.8, 0.3, 0.1}}, 25), ZQSController::TimelineTakes::SelectingUnderPlayHead), 0);
    ASSERT_EQ(document->projectWindow().player().mediaPlayer()->setNormalizedPlayHeadLocation(0.5), 0);

    // The plain player's picture: the clip's colour, far from the empty view's black.
    document->projectWindow().monitorOutputs().setPrimaryViewModeTo(12);
    const QColor plain = shownAfterRefresh("plain", QColor());
    ASSERT_GT(colourDistance(plain, Qt::black), 60) << plain.name().toStdString();
    EXPECT_GT(plain.red(), plain.green());
    EXPECT_GT(plain.green(), plain.blue());

    struct Step {
        int tag;
        const char* name;
    };
    // Both eyes of a flat clip are the same picture: each stereo mode shows its colour too.
    for (const Step& step : {Step{6, "anaglyph"}, Step{3, "side-by-side"}, Step{5, "interlaced"}, Step{12, "plain-again"}}) {
        SCOPED_TRACE(step.name);
        document->projectWindow().monitorOutputs().setPrimaryViewModeTo(step.tag);
        ASSERT_TRUE(document->projectWindow().player().visualizer());
        EXPECT_EQ(document->projectWindow().monitorOutputs().primaryViewTag(), step.tag);
        // Only the explicit-render-type player takes one; the interlaced player lays out rows itself.
        if (qb::document::MonitorOutputs::playerTypeFromTag(step.tag) == 2) {
            const auto render = std::uint32_t(qb::document::MonitorOutputs::renderTypeFromTag(step.tag));
            EXPECT_EQ(document->projectWindow().player().visualizer()->renderType() & render, render);
        }
        const QColor seen = shownAfterRefresh(step.name, plain);
        EXPECT_LE(colourDistance(seen, plain), 6) << seen.name().toStdString() << " against " << plain.name().toStdString();
    }
}

namespace {

// Where a picture is drawn in a view shot: the pixels brighter than black.
QRect drawnRect(const QImage& shot)
{
    QRect drawn;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) > 24) drawn |= QRect(x, y, 1, 1);
    return drawn;
}

}  // namespace

// Free view draws both eyes at half their width and height side by side, in the middle half of
// the frame's height, with black above and below: the frame drawn at its plain place keeps its
// width and centre, and only its middle half holds the picture.
TEST_F(ViewModesGLTest, FreeViewShowsBothEyesHalvedInTheMiddleHalfOfTheFrame)
{
    ASSERT_EQ(document->adoptPlayList(solidStoryboard(640, 360, {{0.8, 0.3, 0.1}}, 25), ZQSController::TimelineTakes::SelectingUnderPlayHead), 0);
    ASSERT_EQ(document->projectWindow().player().mediaPlayer()->setNormalizedPlayHeadLocation(0.5), 0);

    document->projectWindow().monitorOutputs().setPrimaryViewModeTo(12);
    const QColor colour = shownAfterRefresh("plain-frame", QColor());
    ASSERT_GT(colourDistance(colour, Qt::black), 60) << colour.name().toStdString();
    const QRect frame = drawnRect(viewShot("plain-frame"));
    ASSERT_GT(frame.height(), 100) << "no frame drawn";

    document->projectWindow().monitorOutputs().setPrimaryViewModeTo(13);
    ASSERT_TRUE(document->projectWindow().player().visualizer());
    EXPECT_EQ(document->projectWindow().player().visualizer()->renderType(), 0x20000u) << "the plain player asks for the free view image";
    QImage shot;
    QRect band;
    const bool halved = QTest::qWaitFor(
        [&] {
            document->projectWindow().player().mediaPlayer()->refreshVideo();
            pump();
            shot = viewShot("free-view");
            band = drawnRect(shot);
            return std::abs(band.height() - frame.height() / 2) <= 2;
        },
        10000);
    EXPECT_TRUE(halved) << "the picture is " << band.width() << "x" << band.height() << " at " << band.y()
                        << ", the frame " << frame.width() << "x" << frame.height() << " at " << frame.y();
    EXPECT_LE(std::abs(band.left() - frame.left()), 2);
    EXPECT_LE(std::abs(band.right() - frame.right()), 2);
    EXPECT_LE(std::abs(band.center().y() - frame.center().y()), 2) << "black above and below alike";
    // Both halves show the clip: the left eye's and the right eye's picture.
    for (const int x : {band.left() + band.width() / 4, band.left() + band.width() * 3 / 4}) {
        const QColor seen = shot.pixelColor(x, band.center().y());
        EXPECT_LE(colourDistance(seen, colour), 6) << "at x " << x << ": " << seen.name().toStdString();
    }
}
