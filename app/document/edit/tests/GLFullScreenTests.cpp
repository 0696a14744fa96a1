// Edit-room full screen on a real X screen: the player's picture fills the screen from the
// frameless window and comes back into the project window, both read back from the X server.
#include "app/document/tests/support/DocumentGLFixture.h"

#include "app/document/ZQSController.h"
#include "app/document/edit/FullScreenKeys.h"
#include "app/timeline/QBMediaPlayerUILayerEnabledImageAccessFulfillment.h"
#include "app/utilities/MainBundle.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerAudiblizer.h"
#include "facade/QBObjCMediaPlayerPlayListEntryAudible.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualSolidColor.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "platform/gl/qt/QtGLBackend.h"

#include "ui_ZQSProjectDocument.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cstdlib>

namespace {

// Pixels of `area` further than `tolerance` from `colour` in any channel.
int pixelsOff(const QImage& image, const QRect& area, const QColor& colour, int tolerance)
{
    int off = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - colour.red()) > tolerance || std::abs(p.green() - colour.green()) > tolerance ||
                std::abs(p.blue() - colour.blue()) > tolerance)
                ++off;
        }
    return off;
}

class FullScreenGLTest : public ShownDocumentGLFixture {
protected:
    QImage screenShot(const char* name)
    {
        QScreen* screen = document->window()->screen();
        const QImage shot = screen->grabWindow(0).toImage();
        const QString folder = qEnvironmentVariable("QB_TEST_PICTURES");
        if (!folder.isEmpty() && QDir().mkpath(folder)) shot.save(folder + QString("/full-screen-%1.png").arg(name));
        return shot;
    }
    // Lets the player draw and the X server show it.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            pump();
            ASSERT_EQ(document->projectWindow().player().mediaPlayer()->refreshVideo(), 0);
            QTest::qWait(50);
        }
    }
};

}  // namespace

TEST_F(FullScreenGLTest, PlayerFillsTheScreenAndComesBackWithEscape)
{
    auto& ui = *document->ui();
    // The panes as the program lays them out when its window loads.
    document->loadSettingPanelArrays();
    document->projectWindow().openPage(Page::EditRoom);
    document->projectWindow().player().initializeTimeline();
    ASSERT_TRUE(document->projectWindow().player().mediaPlayer());
    ASSERT_EQ(document->adoptPlayList(solidStoryboard(640, 360, {{0.6, 0.3, 0.7}}, 25)), 0);
    settle();

    // The picture in the window: one colour over the whole 16:9 area of the view.
    QWidget* view = ui._mediaPlayerView;
    const QRect windowed(view->mapToGlobal(QPoint(0, 0)), view->size());
    const QImage before = screenShot("before");
    const QSize fitted = QSize(16, 9).scaled(windowed.size(), Qt::KeepAspectRatio);
    const QRect picture(windowed.center() - QPoint(fitted.width() / 2, fitted.height() / 2), fitted);
    const QColor colour = before.pixelColor(picture.center());
    ASSERT_GT(std::min(colour.red(), colour.blue()) - colour.green(), 40) << "the purple picture, not the view's black";
    EXPECT_EQ(pixelsOff(before, picture.adjusted(2, 2, -2, -2), colour, 3), 0);

    document->projectWindow().fullScreen().fullScreenMode();
    QWidget* fullscreen = document->projectWindow().fullScreen().fullScreenWindow();
    ASSERT_TRUE(fullscreen);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fullscreen));
    document->projectWindow().fullScreen().hideOverlays();
    settle();
    const QImage whole = screenShot("on");
    const QRect screenRect = document->window()->screen()->geometry();
    EXPECT_EQ(fullscreen->geometry(), screenRect);
    // The storyboard is 16:9 like the screen: every pixel of the screen is the picture (its
    // outermost row and column blend with the edge as the scaler samples it, as in the window).
    EXPECT_EQ(pixelsOff(whole, screenRect.adjusted(1, 1, -1, -1), colour, 3), 0);

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
    document->projectWindow().keyDown(&escape);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(document->window()));
    settle();
    EXPECT_EQ(view->window(), document->window());
    EXPECT_EQ(QRect(view->mapToGlobal(QPoint(0, 0)), view->size()), windowed);
    const QImage after = screenShot("off");
    EXPECT_EQ(pixelsOff(after, picture.adjusted(2, 2, -2, -2), colour, 3), 0);
}
