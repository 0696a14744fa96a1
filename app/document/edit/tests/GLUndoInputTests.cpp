// Clicks on the edit room's player picture with a real player and its real point mapping: the
// white-balance pick, a click beside the picture, and the undo step a mouse up makes.
#include "app/document/tests/support/EditRoomChoices.h"
#include "app/document/tests/support/DocumentFixture.h"

#include "app/document/ZQSController.h"
#include "app/timeline/TimelineHostViews.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "platform/gl/qt/QtGLBackend.h"
#include "ui_ZQSProjectDocument.h"

#include <QMainWindow>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>

#include <cmath>

namespace {

using VisualClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;
using Engine = qb::document::PlayerEngine;

class PlayerInputGLTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        qb::platform::installGLBackend(&backend);
        ZQSController::setGlobalAudibilizer({});
        document = std::make_unique<ZQSController>();
        document->setMainThreadExecutor(&mainThread);
        document->window()->resize(1400, 900);
        document->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(document->window()));
        document->projectWindow().openPage(Page::EditRoom);
        document->initializeMediaPlayer();
        pump();
        ASSERT_TRUE(document->projectWindow().player().mediaPlayer());
        view = document->projectWindow().player().engine().pictureView.data();
        ASSERT_TRUE(view);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    }
    void TearDown() override
    {
        document.reset();
        pump();
        qb::platform::installGLBackend(nullptr);
        DocumentFixture::TearDown();
    }
    // The clip chosen in the edit bin, edited alone in the player, its picture drawn.
    void edit(std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> clip)
    {
        document->setStoryboard(QBObjCMediaPlayerPlayListStoryboard::CreateWithWidth(1920, 1080, 1, 25, 48000, 1.0));
        bintest::chooseInEditBin(*document, std::move(clip));
        ASSERT_EQ(document->currentMonitorState(), MonitorState::EditBinClip);
        ASSERT_EQ(document->projectWindow().player().mediaPlayer()->refreshVideo(), 0);
        pump();
    }
    // A left press at a point of the view (its own coordinates, top left origin).
    void press(QPointF at)
    {
        QMouseEvent e(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        document->projectWindow().player().mouseDownEvent(&e, view);
    }
    void release(QPointF at)
    {
        QMouseEvent e(QEvent::MouseButtonRelease, at, view->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
        document->projectWindow().player().mouseUpEvent(&e, view);
    }
    QPointF centre() const { return QPointF(view->width() / 2.0, view->height() / 2.0); }
    static std::optional<double> factor(VisualClip& clip, const char* key)
    {
        const auto* codec = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD*>(&clip);
        const auto v = codec ? codec->valueForKey(key) : std::nullopt;
        return v ? v->toDouble() : std::nullopt;
    }

    qb::platform::QtGLBackend backend;
    std::unique_ptr<ZQSController> document;
    QWindow* view = nullptr;
};

}  // namespace

TEST_F(PlayerInputGLTest, WhiteBalancePickStoresTheFactorsOnACodecClipOnlyAndEnds)
{
    const auto codec = bintest::codecClip((root.path() + "/A.mov").toStdString(), 1, mainThread);
    ASSERT_TRUE(codec);
    edit(codec);
    // What the player samples at the centre, and the factors that make it grey.
    double r = 0, g = 0, b = 0, wr = 0, wg = 0, wb = 0;
    ASSERT_EQ(document->projectWindow().player().mediaPlayer()->getNormalizedR(&r, &g, &b, 0.5, 0.5, 3, 1, true), 0);
    ASSERT_EQ(QBObjCMediaPlayer::normalizedR(r, g, b, &wr, &wg, &wb), 0);

    document->projectWindow().player().pickWhiteBalanceWithNextClick();
    press(centre());
    release(centre());
    EXPECT_EQ(document->projectWindow().player().engine().mouseAction, Engine::kMoveTitles);
    EXPECT_NEAR(factor(*codec, "red").value_or(-1), wr, 0.02);
    EXPECT_NEAR(factor(*codec, "green").value_or(-1), wg, 0.02);
    EXPECT_NEAR(factor(*codec, "blue").value_or(-1), wb, 0.02);

    // A plain video: sampled, nothing stored, the pick ends all the same.
    const auto plain = bintest::plainClip("/clips/C0.mov");
    ASSERT_TRUE(plain);
    edit(plain);
    document->projectWindow().player().pickWhiteBalanceWithNextClick();
    press(centre());
    release(centre());
    EXPECT_EQ(document->projectWindow().player().engine().mouseAction, Engine::kMoveTitles);
}

TEST_F(PlayerInputGLTest, AClickBesideThePictureChangesNothing)
{
    const auto codec = bintest::codecClip((root.path() + "/A.mov").toStdString(), 1, mainThread);
    ASSERT_TRUE(codec);
    edit(codec);
    // The 4:3 movie stands in the middle of a view of another shape: its corner is letterbox.
    ASSERT_GT(std::abs(double(view->width()) / view->height() - 4.0 / 3.0), 0.05);
    const QPointF corner(2, 2);
    const auto before = codec->metadataStateParser()->currentMetadata();
    // Titles moved, as a new player has it, then the pick armed.
    ASSERT_EQ(document->projectWindow().player().engine().mouseAction, Engine::kMoveTitles);
    for (int mode : {Engine::kMoveTitles, Engine::kPickWhiteBalance}) {
        if (mode == Engine::kPickWhiteBalance) document->projectWindow().player().pickWhiteBalanceWithNextClick();
        press(corner);
        EXPECT_EQ(document->projectWindow().player().engine().mouseAction, mode) << "the pick stays armed";
        EXPECT_TRUE(document->getAutoPushingUndoState()) << mode;
        release(corner);
        EXPECT_EQ(codec->metadataStateParser()->currentMetadata(), before) << mode;
    }
    EXPECT_FALSE(document->undoStack()->canUndo());
}

TEST_F(PlayerInputGLTest, AMouseUpPushesOnlyWhatTheGestureChanged)
{
    const auto codec = bintest::codecClip((root.path() + "/A.mov").toStdString(), 1, mainThread);
    ASSERT_TRUE(codec);
    edit(codec);
    bintest::showOnMonitor(*document, MonitorState::Storyboard);
    document->setAutoPushingUndoState(true);
    ASSERT_EQ(document->projectWindow().player().engine().mouseAction, Engine::kMoveTitles);

    // Nothing changed during the gesture: no state.
    press(centre());
    release(centre());
    EXPECT_FALSE(document->undoStack()->canUndo());
    EXPECT_TRUE(document->getAutoPushingUndoState());

    // Changes during the gesture wait for the mouse up, which makes them one state.
    press(centre());
    for (int change = 0; change < 3; ++change) {
        document->playList()->setPropertiesHaveChanged(true);
        document->playListPropertiesChangedNotification();
    }
    EXPECT_FALSE(document->undoStack()->canUndo());
    release(centre());
    EXPECT_TRUE(document->undoStack()->canUndo());
    document->undoStack()->retrieveUndoState();
    EXPECT_FALSE(document->undoStack()->canUndo()) << "one state";
}
