// The repair window as a person uses it once it is up: movies dropped on it are repaired and the
// program finishes; dropped contents that are no files change nothing.
#include "MovieFixture.h"
#include "tools/FrameTagRepair/FrameTagRepairAppDelegate.h"

#include "libs/movie/testing/TestTools.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using namespace qbtest;

// Made once and kept to the end: the other tests of this program need none, and Qt's devices
// must not outlive it at exit.
QApplication& application()
{
    static int argc = 1;
    static char name[] = "framerepair_tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Drags `data` over the window and drops it, as the window system delivers a drop: whether
// the window took the drag and the drop.
std::pair<bool, bool> dropOn(QWidget* window, const QMimeData& data)
{
    const QPointF at(window->width() / 2.0, window->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    return {enter.isAccepted(), drop.isAccepted()};
}

TEST(FrameTagRepairWindow, MoviesDroppedOnTheWindowAreRepairedAndOtherContentsAreNot)
{
    application();
    ScratchDir dir;
    const std::string a = dir.file("a.mov"), b = dir.file("b.mov");
    ASSERT_TRUE(writeWithMovieWriter64(a, encodeFrames({guidOf(1), guidOf(2), guidOf(2)}, 1, false)));
    ASSERT_TRUE(writeWithMovieWriter64(b, encodeFrames({guidOf(3), guidOf(3)}, 1, true)));
    const Bytes aBefore = readFile(a), bBefore = readFile(b);

    FrameTagRepairAppDelegate delegate;
    int finished = -1;
    QObject::connect(&delegate, &FrameTagRepairAppDelegate::finished, [&](int code) { finished = code; });
    delegate.window()->show();

    QMimeData text;
    text.setText(QString::fromStdString(a));
    QMimeData remote;
    remote.setUrls({QUrl("https://example.com/a.mov")});
    for (const QMimeData* notFiles : {&text, &remote}) {
        EXPECT_EQ(dropOn(delegate.window(), *notFiles), std::pair(false, false));
    }
    QApplication::processEvents();
    EXPECT_EQ(finished, -1) << "a drop with no file ended the program";
    EXPECT_EQ(readFile(a), aBefore);

    QMimeData movies;
    movies.setUrls({QUrl::fromLocalFile(QString::fromStdString(a)), QUrl::fromLocalFile(QString::fromStdString(b))});
    EXPECT_EQ(dropOn(delegate.window(), movies), std::pair(true, true));
    const QDeadlineTimer deadline(30000);
    while (finished < 0 && !deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 50);

    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(delegate.allRepaired());
    EXPECT_NE(readFile(a), aBefore);
    EXPECT_NE(readFile(b), bBefore);
    EXPECT_EQ(delegate.label()->text(), "Repairing: b.mov");
}

}  // namespace
