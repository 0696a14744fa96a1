// The project window on a real X screen with real OpenGL: the edit room's player, picture view,
// audio output, storyboard timeline and trim bar as the document builds them, the storyboard
// handed between player and timeline, and what the window looks like.
#include "app/document/tests/support/EditRoomChoices.h"
#include "app/document/tests/support/DocumentGLFixture.h"

#include "app/document/ZQSController.h"
#include "app/timeline/QBMediaPlayerUILayerEnabledImageAccessFulfillment.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/timeline/TimelineHostViews.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerAudiblizer.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor.h"
#include "facade/QBObjCMediaPlayerPlayListEntryAudible.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualSolidColor.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"
#include "app/uikit/StudioApplication.h"
#include "app/utilities/MainBundle.h"
#include "platform/gl/qt/QtGLBackend.h"

#include "ui_ZQSProjectDocument.h"

#include "app/document/bins/EditBinClipboard.h"
#include "app/timeline/TimelineHostViews.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "engine/timeline/testing/TimelineTestSupport.h"
#include "facade/QBObjCMediaPlayerClipboardRepresentation.h"
#include "facade/QBObjCMediaPlayerPasteboardArray.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"

#include <QClipboard>
#include <QMimeData>

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QImage>
#include <QPixmap>
#include <QStackedWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// A storyboard of `clips` solid colour cells of 25 frames at 25 frames a second, each with its
// silence attached, as the timeline lays out storyboard clips.
std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> greys(int clips)
{
    std::vector<std::array<double, 3>> colours;
    for (int i = 0; i < clips; ++i) colours.push_back({0.2 + 0.1 * i, 0.5, 0.5});
    return solidStoryboard(640, 360, colours, 25);
}

class DocumentGLTest : public ShownDocumentGLFixture {
protected:
    // The edit room built as showing it does.
    void buildEditRoom()
    {
        document->ui()->_pages->setCurrentWidget(document->ui()->_editPage);
        document->projectWindow().player().initializeTimeline();
        pump();
    }
    // How wide the timeline lays its storyboard out: it grows with the cells it holds.
    unsigned timelineWidth()
    {
        unsigned width = 0, height = 0;
        EXPECT_EQ(document->projectWindow().player().timeline()->getFullPlayListVisualizationWidth(&width, &height), 0);
        return width;
    }
};

}  // namespace

TEST_F(DocumentGLTest, EditRoomBuildsPlayerViewAudioTimelineAndTrimBarOnce)
{
    ASSERT_TRUE(audio) << "OpenAL's null device";
    buildEditRoom();
    QBObjCMediaPlayer* player = document->projectWindow().player().mediaPlayer();
    ASSERT_TRUE(player);
    ASSERT_TRUE(document->projectWindow().player().visualizer()) << "the picture view drawing into the window";
    EXPECT_EQ(player->audiblizer(), audio);
    double volume = 0;
    EXPECT_EQ(audio->getNormalizedVolume(&volume), 0);
    EXPECT_DOUBLE_EQ(volume, 1.0);
    EXPECT_EQ(document->ui()->_decodeResolution->currentData().toInt(), 2);

    QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL* timeline = document->projectWindow().player().timeline();
    ASSERT_TRUE(timeline);
    ASSERT_TRUE(timeline->control());
    EXPECT_EQ(document->projectWindow().player().storyboardScrollView()->UIControl().get(), timeline);
    SourceTemporalControl* trim = document->projectWindow().player().sourceTemporalControl();
    EXPECT_EQ(trim->getGrabWidgetFillGradient(), SourceTemporalControl::Gradient(std::pair(QColor(Qt::yellow),
                                                                                             QColor(Qt::yellow))));

    // A second call (showing the edit room again) makes nothing new.
    document->initializeMediaPlayer();
    document->projectWindow().player().initializeTimeline();
    EXPECT_EQ(document->projectWindow().player().mediaPlayer(), player);
    EXPECT_EQ(document->projectWindow().player().timeline(), timeline);
}

// The edit room's page switch builds the player and timeline, and the storyboard monitor
// state reaches the timeline control; a repeated request only stops playback.
TEST_F(DocumentGLTest, EditRoomPageHandsTheMonitorStateToTheTimeline)
{
    document->step2Click();
    pump();
    ASSERT_TRUE(document->projectWindow().player().mediaPlayer());
    QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL* timeline = document->projectWindow().player().timeline();
    ASSERT_TRUE(timeline);
    EXPECT_EQ(document->currentMonitorState(), MonitorState::Nothing);
    ASSERT_EQ(document->adoptPlayList(greys(3), ZQSController::TimelineTakes::SelectingUnderPlayHead), 0);

    document->projectWindow().editRoom().updateMonitorState(MonitorState::Storyboard);
    int state = 0;
    ASSERT_EQ(timeline->getMonitorState(&state), 0);
    EXPECT_EQ(state, 3);
    EXPECT_EQ(document->currentMonitorState(), MonitorState::Storyboard);

    document->projectWindow().player().mediaPlayer()->setPlaySpeed(1);
    document->projectWindow().editRoom().updateMonitorState(MonitorState::Storyboard);
    int speed = -1;
    document->projectWindow().player().mediaPlayer()->getPlaySpeed(&speed);
    EXPECT_EQ(speed, 0);
    // Without a clip in hand, the clip states are refused.
    document->projectWindow().editRoom().updateMonitorState(MonitorState::EditedItem);
    document->projectWindow().editRoom().updateMonitorState(MonitorState::EditBinClip);
    ASSERT_EQ(timeline->getMonitorState(&state), 0);
    EXPECT_EQ(state, 3);
    pump();
}

TEST_F(DocumentGLTest, AdoptedStoryboardReachesPlayerAndTimelineAndThePreviousLivesUntilThen)
{
    buildEditRoom();
    QBObjCMediaPlayer* player = document->projectWindow().player().mediaPlayer();
    ASSERT_TRUE(player);
    std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> first = greys(3);
    ASSERT_EQ(document->adoptPlayList(first), 0);
    EXPECT_EQ(document->playList(), first);
    const unsigned threeCells = timelineWidth();

    // Playing: the player refuses a new storyboard, so the document stops it first.
    ASSERT_EQ(player->setPlaySpeed(1), 0);
    int speed = 0;
    player->getPlaySpeed(&speed);
    ASSERT_EQ(speed, 1);
    std::weak_ptr<QBObjCMediaPlayerPlayListStoryboard> previous = first;
    first.reset();
    std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> second = greys(2);
    EXPECT_EQ(document->adoptPlayList(second), 0);
    player->getPlaySpeed(&speed);
    EXPECT_EQ(speed, 0);
    EXPECT_FALSE(document->ui()->_nlePlayPauseButton->isChecked());
    EXPECT_TRUE(previous.expired()) << "let go once both hold the next";
    EXPECT_LT(timelineWidth(), threeCells) << "the timeline shows the two cells of the second";
    unsigned rate = 0, scale = 0;
    EXPECT_EQ(player->getPlayListRate(&rate, &scale), 0) << "the player has the second storyboard";

    // The player still shows the adopted storyboard after a redraw.
    EXPECT_EQ(player->setNormalizedPlayHeadLocation(0.75), 0);
    EXPECT_EQ(player->refreshVideo(), 0);
}

// Undo swaps the storyboard as adopting one does: a playing player is stopped, player and timeline
// take the restored storyboard, and the undone one is let go.
TEST_F(DocumentGLTest, UndoHandsTheRestoredStoryboardToPlayerAndTimeline)
{
    buildEditRoom();
    QBObjCMediaPlayer* player = document->projectWindow().player().mediaPlayer();
    ASSERT_TRUE(player);
    ASSERT_EQ(document->adoptPlayList(greys(3)), 0);
    const unsigned threeCells = timelineWidth();
    document->pushUndoStateForcingPush(true);
    ASSERT_EQ(document->adoptPlayList(QBObjCMediaPlayerPlayListStoryboard::CreateWithStoryboard(
                  document->playList().get(), 640, 360, 1, 50, 48000, 1.0)),
              0);
    document->pushUndoStateForcingPush(true);
    std::weak_ptr<QBObjCMediaPlayerPlayListStoryboard> undone = document->playList();
    ASSERT_EQ(player->setPlaySpeed(1), 0);

    document->undo(nullptr);
    pump();
    int speed = -1;
    player->getPlaySpeed(&speed);
    EXPECT_EQ(speed, 0);
    EXPECT_TRUE(undone.expired()) << "nothing holds the undone storyboard";
    unsigned rate = 0, scale = 0;
    ASSERT_EQ(player->getPlayListRate(&rate, &scale), 0);
    EXPECT_EQ(scale / rate, 25u) << "the player has the restored storyboard";
    EXPECT_EQ(timelineWidth(), threeCells);
    document->redo(nullptr);
    pump();
    ASSERT_EQ(player->getPlayListRate(&rate, &scale), 0);
    EXPECT_EQ(scale / rate, 50u);
}

// Only one window plays: another that starts pauses this one, this one's own start does not.
TEST_F(DocumentGLTest, AnotherWindowStartingToPlayPausesThisOne)
{
    document->windowControllerDidLoadNib();
    buildEditRoom();
    ASSERT_EQ(document->adoptPlayList(greys(2)), 0);
    QBObjCMediaPlayer* player = document->projectWindow().player().mediaPlayer();
    ASSERT_TRUE(player);
    document->projectWindow().player().setMediaSpeedAndNotify(1);
    int speed = 0;
    player->getPlaySpeed(&speed);
    EXPECT_EQ(speed, 1);

    ZQSController other;
    other.projectWindow().player().setMediaSpeedAndNotify(1);
    player->getPlaySpeed(&speed);
    EXPECT_EQ(speed, 0);
    EXPECT_FALSE(document->ui()->_nlePlayPauseButton->isChecked());
}

TEST_F(DocumentGLTest, EditRoomVolumeSetsTheAudioOutput)
{
    buildEditRoom();
    QSlider* slider = document->ui()->_timelineVolumeSlider;
    slider->setValue(970);
    document->projectWindow().player().timelineVolumeUpClick();
    double volume = 0;
    audio->getNormalizedVolume(&volume);
    EXPECT_DOUBLE_EQ(volume, 1.0);
    for (int i = 0; i < 3; ++i) document->projectWindow().player().timelineVolumeDownClick();
    audio->getNormalizedVolume(&volume);
    EXPECT_NEAR(volume, 0.85, 1e-9);
}

TEST_F(DocumentGLTest, ClosingTheDocumentEndsTimelineBeforeItsWindow)
{
    buildEditRoom();
    ASSERT_EQ(document->adoptPlayList(greys(4)), 0);
    ASSERT_EQ(document->projectWindow().player().mediaPlayer()->setPlaySpeed(1), 0);
    std::weak_ptr<QBObjCMediaPlayerPlayListStoryboard> board = document->playList();
    document.reset();
    EXPECT_TRUE(board.expired());
    // What the views queued before the window went finds nothing to touch.
    pump();
}

// A look at the edit room as a person sees it; the picture goes to $QB_TEST_PICTURES.
TEST_F(DocumentGLTest, EditRoomScreenshot)
{
    buildEditRoom();
    ASSERT_EQ(document->adoptPlayList(greys(5), ZQSController::TimelineTakes::SelectingUnderPlayHead), 0);
    document->projectWindow().player().mediaPlayer()->setNormalizedPlayHeadLocation(0.3);
    document->projectWindow().player().mediaPlayer()->refreshVideo();
    document->projectWindow().player().timeline()->visualizeSyncWithBackPlateRefresh();
    for (int i = 0; i < 20; ++i) {
        pump();
        QTest::qWait(20);
    }
    const QString folder = qEnvironmentVariable("QB_TEST_PICTURES");
    if (folder.isEmpty()) GTEST_SKIP() << "no picture folder";
    QDir().mkpath(folder);
    QScreen* screen = document->window()->screen();
    const QPixmap shot = screen->grabWindow(0);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(folder + "/edit-room.png"));
}

namespace {

// A test pattern of four flat quadrants, in the order top left, top right, bottom left, bottom
// right, as red, green, blue.
const QColor kQuadrants[4] = {QColor(220, 40, 40), QColor(40, 200, 60), QColor(50, 60, 210), QColor(230, 230, 230)};

// A real movie of the intermediate codec at 1920x1080, every frame the pattern, with its sound.
std::string patternMovie(const QString& folder, unsigned frames)
{
    qbfixture::MovieSpec spec;
    spec.width = 1920;
    spec.height = 1080;
    spec.frames = frames;
    spec.audioRate = 48000;
    spec.audioFrames = frames * 1920;
    spec.picture.resize(std::size_t(spec.width) * spec.height * 4);
    for (int y = 0; y < spec.height; ++y)
        for (int x = 0; x < spec.width; ++x) {
            const QColor c = kQuadrants[(y < spec.height / 2 ? 0 : 2) + (x < spec.width / 2 ? 0 : 1)];
            uint8_t* p = &spec.picture[(std::size_t(y) * spec.width + x) * 4];
            p[0] = uint8_t(c.blue()), p[1] = uint8_t(c.green()), p[2] = uint8_t(c.red()), p[3] = 255;
        }
    const std::string path = (folder + "/Pattern.mov").toStdString();
    EXPECT_TRUE(qbfixture::writeMovie(path, spec));
    return path;
}

// A storyboard of one clip of the movie at `path`.
std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> storyboardOf(const std::string& path, unsigned frames)
{
    std::unique_ptr<QBMediaPlayerPlayListStoryboard> s(
        QBMediaPlayerPlayListStoryboard::Create(1920, 1080, 1, 25, 48000, 1.0));
    QBMediaPlayerFileInfoVideoEx info = storyboard_test::movie(frames);
    std::unique_ptr<storyboard_test::Video> video(storyboard_test::Video::CreateFromFileInfo(path, info, true, nullptr));
    std::unique_ptr<storyboard_test::Clip> sound(
        storyboard_test::Clip::CreateFromFileInfo(path, {{48000, frames * 48000 / 25, 1}}, info, 0));
    EXPECT_TRUE(s && video && sound);
    if (!s || !video || !sound) return nullptr;
    EXPECT_EQ(s->SetPlayListEntryVisualAndAudible(video.get(), sound.get(), 0, 0, 0, nullptr, nullptr), 0u);
    return QBObjCMediaPlayerPlayListStoryboard::CreateWithCPPObject(s.release());
}

QColor meanColour(const QImage& image, const QRect& area)
{
    double r = 0, g = 0, b = 0;
    const QRect a = area.intersected(image.rect());
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            r += qRed(p), g += qGreen(p), b += qBlue(p);
        }
    const double n = std::max<double>(1, double(a.width()) * a.height());
    return QColor(int(std::lround(r / n)), int(std::lround(g / n)), int(std::lround(b / n)));
}

int colourDistance(const QColor& a, const QColor& b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

}  // namespace

// The edit room's player shows a codec clip's picture on the screen itself (read back from the X
// server, not from any buffer of ours): the pattern's quadrants where the letterboxed picture
// lies, and the widgets around the player left as they paint themselves.
TEST_F(DocumentGLTest, EditRoomPlayerShowsACodecClipOnTheScreen)
{
    constexpr unsigned kFrames = 25;
    buildEditRoom();
    ASSERT_TRUE(document->projectWindow().player().visualizer());
    ASSERT_EQ(document->adoptPlayList(storyboardOf(patternMovie(root.path(), kFrames), kFrames)), 0);
    ASSERT_EQ(document->projectWindow().player().mediaPlayer()->setNormalizedPlayHeadLocation(0.5), 0);
    ASSERT_EQ(document->projectWindow().player().mediaPlayer()->refreshVideo(), 0);
    pump();

    // What the screen shows in and beside the player, against the pattern and the widgets.
    const auto expectPatternOnScreen = [&](const char* when) {
        SCOPED_TRACE(when);
        QWidget* view = document->ui()->_mediaPlayerView;
        const QRect onScreen(view->mapToGlobal(QPoint(0, 0)), view->size());
        ASSERT_GT(onScreen.width(), 100);
        ASSERT_GT(onScreen.height(), 100);
        QScreen* screen = document->window()->screen();
        ASSERT_EQ(screen->devicePixelRatio(), 1.0);
        const QImage shot = screen->grabWindow(0).toImage();
        const QImage player = shot.copy(onScreen);
        const QString folder = qEnvironmentVariable("QB_TEST_PICTURES");
        if (!folder.isEmpty() && QDir().mkpath(folder))
            shot.save(folder + QString("/edit-room-codec-clip-%1.png").arg(when));

        // Where the 16:9 picture lies in the view: as large as fits, centred.
        const double scale = std::min(player.width() / 1920.0, player.height() / 1080.0);
        const QSizeF picture(1920 * scale, 1080 * scale);
        const QPointF origin((player.width() - picture.width()) / 2, (player.height() - picture.height()) / 2);
        const int patch = int(std::min(picture.width(), picture.height()) / 8);
        for (int q = 0; q < 4; ++q) {
            const QPointF centre = origin + QPointF(picture.width() * ((q % 2) * 2 + 1) / 4,
                                                    picture.height() * ((q / 2) * 2 + 1) / 4);
            const QRect area(int(centre.x()) - patch / 2, int(centre.y()) - patch / 2, patch, patch);
            const QColor seen = meanColour(player, area);
            EXPECT_LE(colourDistance(seen, kQuadrants[q]), 8)
                << "quadrant " << q << " seen as " << seen.name().toStdString() << ", drawn as "
                << kQuadrants[q].name().toStdString();
        }
        // Just inside the picture's corners: the picture is as large as the view allows.
        const QRectF inner = QRectF(origin, picture).adjusted(3, 3, -3, -3);
        for (int q = 0; q < 4; ++q) {
            const QPointF corner(q % 2 ? inner.right() : inner.left(), q / 2 ? inner.bottom() : inner.top());
            const QColor seen = meanColour(player, QRect(corner.toPoint() - QPoint(1, 1), QSize(3, 3)));
            EXPECT_LE(colourDistance(seen, kQuadrants[q]), 8)
                << "corner " << q << " seen as " << seen.name().toStdString();
        }

        // Rows through both halves, every pixel across the picture: no stale strip anywhere (the
        // quadrants' seam aside, where the codec rings).
        for (int half = 0; half < 2; ++half) {
            const int y = int(origin.y() + picture.height() * (half * 2 + 1) / 4);
            const int seam = int(origin.x() + picture.width() / 2);
            int stale = 0, first = -1;
            for (int x = int(origin.x()) + 3; x < int(origin.x() + picture.width()) - 3; ++x) {
                if (std::abs(x - seam) <= 3) continue;
                if (colourDistance(player.pixelColor(x, y), kQuadrants[half * 2 + (x < seam ? 0 : 1)]) > 24) {
                    ++stale;
                    if (first < 0) first = x;
                }
            }
            EXPECT_EQ(stale, 0) << "row " << y << ", from x " << first;
        }

        // Beside the player, the screen shows what the window's widgets paint there: the
        // picture's window keeps to its place.
        const QImage painted = document->window()->grab().toImage();
        ASSERT_EQ(painted.devicePixelRatio(), 1.0);
        const QPoint windowOrigin = document->window()->mapToGlobal(QPoint(0, 0));
        for (const QRect& beside : {QRect(onScreen.right() + 4, onScreen.top() + 10, 40, onScreen.height() - 20),
                                    QRect(onScreen.left() + 10, onScreen.bottom() + 30, onScreen.width() - 20, 10)}) {
            const QColor seen = meanColour(shot, beside);
            const QColor expected = meanColour(painted, beside.translated(-windowOrigin));
            EXPECT_LE(colourDistance(seen, expected), 4)
                << "at " << beside.x() << "," << beside.y() << " seen " << seen.name().toStdString()
                << ", painted " << expected.name().toStdString();
        }
    };
    expectPatternOnScreen("shown");

    // Another size (the layout keeps the window at least as wide as its controls): the picture
    // follows the view's new size.
    const QSize before = document->ui()->_mediaPlayerView->size();
    document->window()->resize(1100, 760);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(document->window()));
    pump();
    ASSERT_NE(document->ui()->_mediaPlayerView->size(), before);
    expectPatternOnScreen("resized");
}

TEST_F(DocumentGLTest, ScrubbingInTheEditRoomMovesThePlayerThenPlaybackResumes)
{
    buildEditRoom();
    std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> board = greys(4);
    ASSERT_EQ(document->adoptPlayList(board), 0);
    QBMediaPlayerPlayList* engine = nullptr;
    ASSERT_EQ(board->getCPPObject(&engine), 0);
    document->projectWindow().openPage(Page::EditRoom);
    // The second entry clicked on the storyboard: the timeline has it taken out for editing.
    document->extractAssetEditingFulfillment(engine->GetPlayListEntryVisual(0, 1), 13);
    ASSERT_TRUE(dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor*>(
        document->projectWindow().editRoom().editedItem().get()));

    QSlider* slider = document->ui()->_timeline;
    slider->setMaximum(100);
    document->projectWindow().player().timeLineStartedMoving();
    slider->setSliderDown(true);
    slider->setValue(50);
    EXPECT_TRUE(document->projectWindow().player().isScrubbing());
    unsigned frame = 0;
    ASSERT_EQ(board->getFrameIndexPlayHeadLocation(&frame), 0);
    EXPECT_EQ(frame, 50u) << "half of the 100 frames";
    EXPECT_FALSE(document->ui()->_nleCurrentPlayHeadTextBox->text().isEmpty());

    // Released while the play button is on: playback resumes shortly after.
    document->ui()->_nlePlayPauseButton->setCheckable(true);
    document->ui()->_nlePlayPauseButton->setChecked(true);
    document->projectWindow().player().timeLineDoneMoving();
    int speed = 0;
    for (int i = 0; i < 1000 && speed == 0; ++i) {
        QTest::qWait(10);
        document->projectWindow().player().mediaPlayer()->getPlaySpeed(&speed);
    }
    EXPECT_EQ(speed, 1);
    EXPECT_FALSE(document->projectWindow().player().isScrubbing());

    // Released while paused: the player stays stopped.
    document->ui()->_nlePlayPauseButton->setChecked(false);
    document->projectWindow().player().timeLineDoneMoving();
    document->projectWindow().player().mediaPlayer()->getPlaySpeed(&speed);
    EXPECT_EQ(speed, 0);
    document->releaseAssetEditingPlayListFulfillment();
    EXPECT_FALSE(document->projectWindow().editRoom().editedItem());
}

// Two project windows: the one started by its button pauses the other; closing the other leaves
// this one's player, timeline and transport working.
TEST_F(DocumentGLTest, ClosingAnotherPlayingWindowLeavesThisOnesPlayerAndTimelineWorking)
{
    const auto openEditRoom = [this](ZQSController& d, int cells) {
        d.setMainThreadExecutor(&mainThread);
        d.windowControllerDidLoadNib();
        d.ui()->_pages->setCurrentWidget(d.ui()->_editPage);
        d.projectWindow().player().initializeTimeline();
        ASSERT_TRUE(d.projectWindow().player().timeline());
        ASSERT_EQ(d.adoptPlayList(greys(cells), ZQSController::TimelineTakes::SelectingUnderPlayHead), 0);
        d.projectWindow().openPage(Page::EditRoom);
        d.projectWindow().editRoom().updateMonitorState(MonitorState::Storyboard);
        // As when a storyboard entry is selected.
        d.projectWindow().player().setMediaPlayerControlsEnabled(true, false);
        pump();
    };
    openEditRoom(*document, 3);
    auto other = std::make_unique<ZQSController>();
    openEditRoom(*other, 2);
    QBObjCMediaPlayer* player = document->projectWindow().player().mediaPlayer();
    int speed = -1, otherSpeed = -1;

    other->ui()->_nlePlayPauseButton->click();
    other->projectWindow().player().mediaPlayer()->getPlaySpeed(&otherSpeed);
    ASSERT_EQ(otherSpeed, 1);
    document->ui()->_nlePlayPauseButton->click();
    other->projectWindow().player().mediaPlayer()->getPlaySpeed(&otherSpeed);
    EXPECT_EQ(otherSpeed, 0);
    EXPECT_FALSE(other->ui()->_nlePlayPauseButton->isChecked());
    player->getPlaySpeed(&speed);
    EXPECT_EQ(speed, 1);

    other->ui()->_nlePlayPauseButton->click();
    player->getPlaySpeed(&speed);
    EXPECT_EQ(speed, 0) << "and back";
    other.reset();
    pump();

    // This window's transport, player and timeline after the other has gone.
    unsigned frame = 99;
    ASSERT_EQ(document->playList()->setFrameIndexPlayHeadLocation(0), 0);
    document->ui()->_nleNextButton->click();
    ASSERT_EQ(document->playList()->getFrameIndexPlayHeadLocation(&frame), 0);
    EXPECT_EQ(frame, 25u) << "the next edit point, the second cell's start";
    document->ui()->_nleForwardSingleStepFrameButton->click();
    ASSERT_EQ(document->playList()->getFrameIndexPlayHeadLocation(&frame), 0);
    EXPECT_EQ(frame, 26u);
    EXPECT_EQ(document->projectWindow().player().timeline()->visualizeSyncWithBackPlateRefresh(), 0);
    EXPECT_EQ(player->refreshVideo(), 0);
    document->ui()->_nlePlayPauseButton->click();
    player->getPlaySpeed(&speed);
    EXPECT_EQ(speed, 1);
    document->ui()->_nlePlayPauseButton->click();
    player->getPlaySpeed(&speed);
    EXPECT_EQ(speed, 0);
    pump();
}

// A project read from its package is followed as an adopted storyboard is: its play head moves
// the time box while it plays, its changes reach the undo history, and a revert in the edit room
// hands the player the storyboard read again before the old one goes.
TEST_F(DocumentGLTest, StoryboardReadFromAPackageIsFollowedWhilePlayingEditedAndReverted)
{
    const QUrl package = QUrl::fromLocalFile(root.path() + "/Trip.zqs");
    {
        ZQSController writer;
        writer.setStoryboard(greys(3));
        QString error;
        ASSERT_TRUE(writer.saveToURL(package, ZQSController::kProjectType, ZQSController::SaveOperation::SaveAs, &error)) << error.toStdString();
    }
    ASSERT_TRUE(document->readFromURL(package, ZQSController::kProjectType));
    const std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> board = document->playList();
    ASSERT_TRUE(board);
    document->step2Click();
    // The item under the play head is chosen once the timeline has laid the storyboard out.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        pump();
        return document->editsStoryboardItem();
    }));
    ASSERT_TRUE(document->projectWindow().player().mediaPlayer());
    ASSERT_EQ(document->currentMonitorState(), MonitorState::Storyboard);

    QLabel* box = document->ui()->_nleCurrentPlayHeadTextBox;
    box->setText("before");
    ASSERT_EQ(document->projectWindow().player().mediaPlayer()->setPlaySpeed(1), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        pump();
        return box->text() != "before";
    }));
    document->projectWindow().player().mediaPlayer()->setPlaySpeed(0);

    // A read storyboard counts as changed until the first gesture pushes; the next change of the
    // storyboard reaches the document by itself.
    document->pushUndoState();
    ASSERT_FALSE(board->propertiesHaveChanged());
    document->setAutoPushingUndoState(true);
    board->setPropertiesHaveChanged(true);
    pump();
    EXPECT_FALSE(board->propertiesHaveChanged()) << "the document pushed the change, which clears it";
    document->setAutoPushingUndoState(false);

    // Read again in the edit room: the player and the timeline hold the new storyboard, and the
    // old one, let go, no longer reaches the document.
    ASSERT_TRUE(document->revertToContentsOfURL(package, ZQSController::kProjectType));
    pump();
    const std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> reread = document->playList();
    ASSERT_TRUE(reread);
    ASSERT_NE(reread, board);
    ASSERT_EQ(document->projectWindow().player().mediaPlayer()->setPlaySpeed(1), 0);
    box->setText("before");
    EXPECT_TRUE(QTest::qWaitFor([&] {
        pump();
        return box->text() != "before";
    }));
    document->projectWindow().player().mediaPlayer()->setPlaySpeed(0);
    board->clearPropertiesHaveChanged();
    document->setAutoPushingUndoState(true);
    board->setPropertiesHaveChanged(true);
    pump();
    EXPECT_TRUE(board->propertiesHaveChanged()) << "the storyboard let go is not followed";
}

// A project opening goes to its edit page before its window is shown: its time shows at once, and
// once the window shows and the timeline is laid out, the item under the play head is chosen and
// the transport works on it, the play head still where it was saved.
TEST_F(DocumentGLTest, AStoryboardOpenedBeforeItsWindowShowsHasItsItemChosenAndItsTransportOn)
{
    const QUrl package = QUrl::fromLocalFile(root.path() + "/Trip.zqs");
    {
        ZQSController writer;
        const auto board = greys(3);
        ASSERT_EQ(board->setFrameIndexPlayHeadLocation(45), 0);
        writer.setStoryboard(board);
        QString error;
        ASSERT_TRUE(writer.saveToURL(package, ZQSController::kProjectType, ZQSController::SaveOperation::SaveAs, &error)) << error.toStdString();
    }
    ZQSController opening;
    opening.setMainThreadExecutor(&mainThread);
    ASSERT_TRUE(opening.readFromURL(package, ZQSController::kProjectType));
    opening.step2Click();
    pump();
    ASSERT_FALSE(opening.window()->isVisible());
    std::string head;
    ASSERT_EQ(opening.playList()->getPlayHeadLocation(&head, 1), 0);
    EXPECT_NE(head, "00:00:00:00") << "the play head was saved away from the start";
    EXPECT_EQ(opening.ui()->_nleCurrentPlayHeadTextBox->text().toStdString(), head);

    opening.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(opening.window()));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        pump();
        return opening.editsStoryboardItem();
    })) << "no item under the play head is chosen";
    EXPECT_TRUE(opening.ui()->_nlePlayPauseButton->isEnabled());
    std::string after;
    ASSERT_EQ(opening.playList()->getPlayHeadLocation(&after, 1), 0);
    EXPECT_EQ(after, head);
}

// A project opens on the page it was saved on, set up whole: saved on the Share page it opens there
// over a built edit room (its storyboard drawn when the person goes back to it); a page number no
// version writes opens the import page, never a window with no page set up.
TEST_F(DocumentGLTest, AProjectOpensWholeOnThePageItWasSavedOn)
{
    const QString package = root.path() + "/Trip.zqs";
    {
        ZQSController writer;
        writer.setStoryboard(greys(3));
        QString error;
        ASSERT_TRUE(writer.saveToURL(QUrl::fromLocalFile(package), ZQSController::kProjectType, ZQSController::SaveOperation::SaveAs, &error))
            << error.toStdString();
    }
    QFile main(package + "/Trip.zqs");
    ASSERT_TRUE(main.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(main.readAll());
    main.close();
    const QRegularExpression page(QStringLiteral("\"activepage\"\\s*:\\s*-?\\d+"));
    ASSERT_TRUE(written.contains(page)) << written.toStdString();

    const struct {
        int saved;
        Page opens;
    } rows[] = {{0, Page::ImportAndConversion}, {1, Page::EditRoom}, {2, Page::Export}, {7, Page::ImportAndConversion},
                {-1, Page::ImportAndConversion}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.saved);
        QString text = written;
        text.replace(page, QStringLiteral("\"activepage\": %1").arg(row.saved));
        ASSERT_TRUE(main.open(QIODevice::WriteOnly | QIODevice::Truncate));
        main.write(text.toUtf8());
        main.close();

        ZQSController opening;
        opening.setMainThreadExecutor(&mainThread);
        ASSERT_TRUE(opening.readFromURL(QUrl::fromLocalFile(package), ZQSController::kProjectType));
        opening.windowControllerDidLoadNib();
        pump();
        auto& ui = *opening.ui();
        EXPECT_EQ(opening.activePage(), row.opens);
        EXPECT_EQ(ui._pages->currentIndex(), int(row.opens));
        const QWidget* arrows[] = {ui._arrow1, ui._arrow2, ui._arrow3};
        for (int i = 0; i < 3; ++i) EXPECT_EQ(!arrows[i]->isHidden(), i == int(row.opens)) << "arrow " << i + 1;
        EXPECT_EQ(ui._step3->isEnabled(), row.opens != Page::ImportAndConversion) << "3 Share with three clips";
        if (row.opens == Page::Export) {
            ASSERT_TRUE(opening.projectWindow().player().timeline()) << "the Share page opened over no edit room";
            opening.step2Click();
            pump();
            EXPECT_EQ(opening.activePage(), Page::EditRoom);
            EXPECT_FALSE(ui._editControlView->isHidden());
        }
        opening.window()->close();
        pump();
    }
}

// The set-up window on a real X screen; the picture goes to the build tree for a person to look at.
TEST_F(DocumentGLTest, WindowShowsOnAnXScreen)
{
    qb::applyStudioLook();
    ZQSController document;
    document.setSavedWindowRect(QRect(40, 40, 1400, 860));
    document.windowControllerDidLoadNib();
    EXPECT_TRUE(document.window()->isVisible());
    const QString folder = qEnvironmentVariable("QB_TEST_PICTURES");
    for (int page = 0; page < 3; ++page) {
        document.ui()->_pages->setCurrentIndex(page);
        const QImage picture = document.window()->grab().toImage();
        ASSERT_FALSE(picture.isNull());
        if (!folder.isEmpty() && QDir().mkpath(folder))
            picture.save(folder + QString("/document-window-page%1.png").arg(page));
    }
}

namespace {

using Facade = QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL;

// The document's edit room around a real timeline control drawing on an EGL surface: a
// storyboard of three clips of 100 frames, the storyboard shown.
class DocumentTimelineTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        scroll.resize(640, 200);
        view.rect = {0, 0, 640, 200};
        args.setExternalNSView(&view);
        facade = Facade::Create(&args, "/res/icons", &scroll, &mainThread);
        ASSERT_TRUE(facade);
        scroll.clipView()->setUIControl(facade);
        std::unique_ptr<storyboard_test::Storyboard> s = timeline_test::storyboard();
        for (int i = 0; i < 3; ++i) storyboard_test::appendPair(*s, 100, "/clips/C" + std::to_string(i) + ".mov");
        // The real timeline control in the player's place; the storyboard lent to it as the
        // document lends one, the storyboard shown.
        document.projectWindow().player().engine().timeline = facade;
        document.projectWindow().player().engine().storyboardView = &scroll;
        ASSERT_EQ(document.adoptPlayList(QBObjCMediaPlayerPlayListStoryboard::CreateWithCPPObject(s.release())), 0);
        bintest::showOnMonitor(document, MonitorState::Storyboard);
        document.pushUndoStateForcingPush(true);
        pump();
    }
    void TearDown() override
    {
        document.projectWindow().player().engine().timeline.reset();
        facade->setPlayList(nullptr);
        facade->prepareForTermination();
        pump();
        DocumentFixture::TearDown();
    }

    // The storyboard's clips by file name, in order.
    std::string names()
    {
        QBMediaPlayerPlayList* p = nullptr;
        EXPECT_EQ(document.playList()->getCPPObject(&p), 0);
        unsigned n = 0;
        p->GetNumVisualTrackEntries(0, &n);
        std::string all;
        for (unsigned i = 0; i < n; ++i) {
            std::string file;
            static_cast<storyboard_test::Video*>(storyboard_test::visualAt(*p, 0, i))->GetFileName(&file);
            all += std::filesystem::path(file).stem().string() + " ";
        }
        return all;
    }
    // The edit bin's clipboard item for clips named `names`.
    static std::string editBinData(const std::vector<std::string>& names)
    {
        qb::document::EditBinClipboardItem item;
        for (const auto& name : names) {
            auto v = storyboard_test::video(100, name);
            auto a = storyboard_test::clip(100, name);
            auto* r = QBMediaPlayerClipboardRepresentationPlayListEntry::Create(v.get(), a.get());
            QBObjCMediaPlayerClipboardRepresentationPlayListEntry w(&r);
            item.primaryArray.push_back(qb::Value(*w.serialize()->array()));
        }
        return qb::document::editBinClipboardData(item).value();
    }
    // Edit-bin clips of those names on the clipboard, as a copy in the edit bin puts them.
    static void copyEditBinClips(const std::vector<std::string>& names)
    {
        const std::string data = editBinData(names);
        auto* mime = new QMimeData;
        mime->setData(qb::document::kEditBinDropDataMimeType, QByteArray(data.data(), qsizetype(data.size())));
        QGuiApplication::clipboard()->setMimeData(mime);
    }

    timeline_test::IconAccess icons;
    qb::platform::GLOffscreenView view;
    ZV_StudioNSScrollViewPlayListUIControlOpenGL scroll{&mainThread};
    QBObjCMediaPlayerOpenGLInitArgs_InSuppliedWindow args;
    std::shared_ptr<Facade> facade;
    ZQSController document;
};

}  // namespace

TEST_F(DocumentTimelineTest, EditBinClipsPasteAtThePlayHeadAsOneUndoStepThatUndoRemoves)
{
    ASSERT_EQ(facade->selectEntryOfType(10, 0, 1, true), 0);
    copyEditBinClips({"/clips/New.mov", "/clips/Other.mov"});
    document.paste(nullptr);
    pump();
    const std::string pasted = names();
    EXPECT_NE(pasted.find("New Other"), std::string::npos) << pasted;
    EXPECT_EQ(std::count(pasted.begin(), pasted.end(), ' '), 5);

    // One state for the paste: one undo brings the three clips back, a second finds the start.
    auto& history = *document.undoStack();
    document.undo(nullptr);
    pump();
    EXPECT_EQ(names(), "C0 C1 C2 ");
    EXPECT_TRUE(history.canUndo()) << "the state before the paste, then the empty start";
    document.redo(nullptr);
    pump();
    EXPECT_EQ(names(), pasted);
    EXPECT_FALSE(history.canRedo());

    // While a clip is shown, the same data pastes no entries.
    bintest::chooseInEditBin(document, bintest::plainClip("/clips/Bin.mov"));
    bintest::showOnMonitor(document, MonitorState::EditedItem);
    document.paste(nullptr);
    pump();
    EXPECT_EQ(names(), pasted);
}

TEST_F(DocumentTimelineTest, StoryboardObjectsCopiedAndPastedAreOneUndoStep)
{
    ASSERT_EQ(facade->selectEntryOfType(10, 0, 0, true), 0);
    document.window()->show();
    scroll.setFocus();
    document.copy(nullptr);
    ASSERT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(qb::facade::kPasteboardArrayMimeType));
    document.paste(nullptr);
    pump();
    EXPECT_EQ(names().size(), std::string("C0 C0 C1 C2 ").size()) << names();
    document.undo(nullptr);
    pump();
    EXPECT_EQ(names(), "C0 C1 C2 ");
}

TEST_F(DocumentTimelineTest, PastesWhileAClickedClipIsOutForEditing)
{
    // A click on a clip selects it and takes it out of the storyboard for editing, and the
    // storyboard refuses insertions while an item is out: the paste must hand it back first.
    const auto takeOut = [&](unsigned index) {
        ASSERT_EQ(facade->selectEntryOfType(10, 0, index, true), 0);
        QBMediaPlayerPlayList* p = nullptr;
        ASSERT_EQ(document.playList()->getCPPObject(&p), 0);
        document.extractAssetEditingFulfillment(storyboard_test::visualAt(*p, 0, index), 10);
        ASSERT_TRUE(document.projectWindow().editRoom().editedItem());
    };
    document.window()->show();
    scroll.setFocus();

    ASSERT_NO_FATAL_FAILURE(takeOut(0));
    document.copy(nullptr);
    ASSERT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(qb::facade::kPasteboardArrayMimeType));
    document.paste(nullptr);
    pump();
    EXPECT_EQ(names(), "C0 C0 C1 C2 ") << "storyboard objects";

    ASSERT_NO_FATAL_FAILURE(takeOut(3));
    copyEditBinClips({"/clips/New.mov"});
    document.paste(nullptr);
    pump();
    const std::string after = names();
    EXPECT_NE(after.find("New"), std::string::npos) << "edit-bin clips: " << after;
    EXPECT_EQ(std::count(after.begin(), after.end(), ' '), 5) << "edit-bin clips: " << after;
}

TEST_F(DocumentTimelineTest, UndoSelectsTheEntryBeingEditedElseTheOneRecordedWithTheState)
{
    const auto& board = document.playList();
    const auto selectedIndex = [&]() -> int {
        const auto picked = facade->control()->PickedObjects();
        QBMediaPlayerPlayList* p = nullptr;
        board->getCPPObject(&p);
        for (int i = 0; i < 3 && !picked.empty(); ++i)
            if (picked.front().entry == storyboard_test::visualAt(*p, 0, unsigned(i))) return i;
        return -1;
    };
    // The clip at `index` of the current storyboard taken out for editing, as the timeline asks.
    const auto editClip = [&](unsigned index) {
        QBMediaPlayerPlayList* p = nullptr;
        ASSERT_EQ(board->getCPPObject(&p), 0);
        document.extractAssetEditingFulfillment(storyboard_test::visualAt(*p, 0, index), 10);
        ASSERT_TRUE(document.projectWindow().editRoom().editedItem());
    };

    // A state recorded while the third clip was edited, then a re-timing.
    editClip(2);
    document.pushUndoStateForcingPush(true);
    document.releaseAssetEditingPlayListFulfillment();
    ASSERT_EQ(document.adoptPlayList(QBObjCMediaPlayerPlayListStoryboard::CreateWithStoryboard(board.get(), 1920, 1080,
                                                                                              1, 50, 48000, 1.0)),
              0);
    document.pushUndoStateForcingPush(true);

    // Undo while the second clip is edited: that clip stays selected, and is no longer edited.
    editClip(1);
    document.undo(nullptr);
    pump();
    EXPECT_EQ(selectedIndex(), 1);
    EXPECT_FALSE(document.projectWindow().editRoom().editedItem());
    // Redo's state recorded nothing edited: the entry under the play head is taken up, as when
    // playback stops, so that the transport has an item in hand.
    document.redo(nullptr);
    pump();
    EXPECT_EQ(selectedIndex(), 1);
    // Undo with nothing edited: the clip recorded with the state.
    document.undo(nullptr);
    pump();
    EXPECT_EQ(selectedIndex(), 2);
}
