// The project window on a real X screen with real OpenGL: the edit room's player, picture view,
// audio output, storyboard timeline and trim bar as the document builds them, the storyboard
// handed between player and timeline, and what the window looks like.
#include "DocumentFixture.h"

#include "app/document/ZQSController.h"
#include "app/timeline/QBMediaPlayerUILayerEnabledImageAccessFulfillment.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/timeline/TimelineHostViews.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerAudiblizer.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"
#include "app/utilities/MainBundle.h"
#include "platform/gl/qt/QtGLBackend.h"

#include "ui_ZQSProjectDocument.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include "app/uikit/StudioApplication.h"

#include <QImage>
#include <QPixmap>
#include <QStackedWidget>

#include <cstdlib>

namespace {

// Real-time output on OpenAL Soft's null back end: no sound card needed.
const int kNullBackEnd = setenv("ALSOFT_DRIVERS", "null", 1);

// A storyboard of `clips` solid grey cells of 25 frames at 25 frames a second.
std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> greys(int clips)
{
    std::unique_ptr<QBMediaPlayerPlayListStoryboard> s(
        QBMediaPlayerPlayListStoryboard::Create(640, 360, 1, 25, 48000, 1.0));
    EXPECT_TRUE(s);
    for (int i = 0; i < clips; ++i) {
        std::unique_ptr<QBMediaPlayerPlayListEntryVisualSolidColor> c(
            QBMediaPlayerPlayListEntryVisualSolidColor::Create(0.2 + 0.1 * i, 0.5, 0.5, 1.0, 25, 1, 25));
        EXPECT_EQ(s->SetPlayListEntryVisual(c.get(), 0, unsigned(i), true, nullptr), 0u);
    }
    return QBObjCMediaPlayerPlayListStoryboard::CreateWithCPPObject(s.release());
}

class DocumentGLTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        // The application's bundle carries the timeline's icons, which the image access reads.
        const QString bundle = root.path() + "/Studio";
        ASSERT_TRUE(QDir().mkpath(bundle + "/Contents"));
        ASSERT_TRUE(QFile::link(QDir("../../timeline/resources").absolutePath(), bundle + "/Contents/Resources"));
        qb::setMainBundlePath(bundle);
        images = std::make_unique<QBMediaPlayerUILayerEnabledImageAccessFulfillment>();
        qb::platform::installGLBackend(&backend);
        ZQSController::setGlobalAudibilizer([this] { return audio; });
        document = std::make_unique<ZQSController>();
        document->setMainThreadExecutor(&mainThread);
        document->window()->resize(1400, 900);
        document->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(document->window()));
    }
    void TearDown() override
    {
        document.reset();
        pump();
        ZQSController::setGlobalAudibilizer({});
        qb::platform::installGLBackend(nullptr);
        images.reset();
        qb::setMainBundlePath({});
        DocumentFixture::TearDown();
    }
    // The edit room built as showing it does.
    void buildEditRoom()
    {
        document->ui()->_pages->setCurrentWidget(document->ui()->_editPage);
        document->initializePlayListUIControlAndSourceTemporalControl();
        pump();
    }
    // How wide the timeline lays its storyboard out: it grows with the cells it holds.
    unsigned timelineWidth()
    {
        unsigned width = 0, height = 0;
        EXPECT_EQ(document->playListUIControl()->getFullPlayListVisualizationWidth(&width, &height), 0);
        return width;
    }

    std::unique_ptr<QBMediaPlayerUILayerEnabledImageAccessFulfillment> images;
    qb::platform::QtGLBackend backend;
    std::shared_ptr<QBObjCMediaPlayerAudiblizer> audio = QBObjCMediaPlayerAudiblizer::CreateOpenAL();
    std::unique_ptr<ZQSController> document;
};

}  // namespace

TEST_F(DocumentGLTest, EditRoomBuildsPlayerViewAudioTimelineAndTrimBarOnce)
{
    ASSERT_TRUE(audio) << "OpenAL's null device";
    buildEditRoom();
    QBObjCMediaPlayer* player = document->mediaPlayer();
    ASSERT_TRUE(player);
    ASSERT_TRUE(document->playerVisualizer()) << "the picture view drawing into the window";
    EXPECT_EQ(player->audiblizer(), audio);
    double volume = 0;
    EXPECT_EQ(audio->getNormalizedVolume(&volume), 0);
    EXPECT_DOUBLE_EQ(volume, 1.0);
    EXPECT_EQ(document->ui()->_decodeResolution->currentData().toInt(), 2);

    QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL* timeline = document->playListUIControl();
    ASSERT_TRUE(timeline);
    ASSERT_TRUE(timeline->control());
    EXPECT_EQ(document->storyboardScrollView()->UIControl().get(), timeline);
    SourceTemporalControl* trim = document->sourceTemporalControl();
    EXPECT_EQ(trim->getGrabWidgetFillGradient(), SourceTemporalControl::Gradient(std::pair(QColor(Qt::yellow),
                                                                                             QColor(Qt::yellow))));

    // A second call (showing the edit room again) makes nothing new.
    document->initializeMediaPlayer();
    document->initializePlayListUIControlAndSourceTemporalControl();
    EXPECT_EQ(document->mediaPlayer(), player);
    EXPECT_EQ(document->playListUIControl(), timeline);
}

// The edit room's page switch builds the player and timeline, and the storyboard monitor
// state reaches the timeline control; a repeated request only stops playback.
TEST_F(DocumentGLTest, EditRoomPageHandsTheMonitorStateToTheTimeline)
{
    document->step2Click();
    pump();
    ASSERT_TRUE(document->mediaPlayer());
    QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL* timeline = document->playListUIControl();
    ASSERT_TRUE(timeline);
    EXPECT_EQ(document->currentMonitorState(), 0);
    ASSERT_EQ(document->adoptPlayList(greys(3), ZQSController::TimelineTakes::SelectingUnderPlayHead), 0);

    document->updateMonitorState(3);
    int state = 0;
    ASSERT_EQ(timeline->getMonitorState(&state), 0);
    EXPECT_EQ(state, 3);
    EXPECT_EQ(document->currentMonitorState(), 3);

    document->mediaPlayer()->setPlaySpeed(1);
    document->updateMonitorState(3);
    int speed = -1;
    document->mediaPlayer()->getPlaySpeed(&speed);
    EXPECT_EQ(speed, 0);
    // Without a clip in hand, the clip states are refused.
    document->updateMonitorState(1);
    document->updateMonitorState(2);
    ASSERT_EQ(timeline->getMonitorState(&state), 0);
    EXPECT_EQ(state, 3);
    pump();
}

TEST_F(DocumentGLTest, AdoptedStoryboardReachesPlayerAndTimelineAndThePreviousLivesUntilThen)
{
    buildEditRoom();
    QBObjCMediaPlayer* player = document->mediaPlayer();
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

TEST_F(DocumentGLTest, EditRoomVolumeSetsTheAudioOutput)
{
    buildEditRoom();
    QSlider* slider = document->ui()->_timelineVolumeSlider;
    slider->setValue(970);
    document->timelineVolumeUpClick();
    double volume = 0;
    audio->getNormalizedVolume(&volume);
    EXPECT_DOUBLE_EQ(volume, 1.0);
    for (int i = 0; i < 3; ++i) document->timelineVolumeDownClick();
    audio->getNormalizedVolume(&volume);
    EXPECT_NEAR(volume, 0.85, 1e-9);
}

TEST_F(DocumentGLTest, ClosingTheDocumentEndsTimelineBeforeItsWindow)
{
    buildEditRoom();
    ASSERT_EQ(document->adoptPlayList(greys(4)), 0);
    ASSERT_EQ(document->mediaPlayer()->setPlaySpeed(1), 0);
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
    document->mediaPlayer()->setNormalizedPlayHeadLocation(0.3);
    document->mediaPlayer()->refreshVideo();
    document->playListUIControl()->visualizeSyncWithBackPlateRefresh();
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
