// The storyboard replaced by the real timeline control: the document takes the control's new
// storyboard as its own, lets the old one and the item edited from it go, and gives the player
// a look-ahead for the new rate.
#include "app/document/tests/support/DocumentFixture.h"
#include "app/document/tests/support/NoticesAccess.h"

#include "app/timeline/TimelineHostViews.h"
#include "engine/storyboard/tests/StoryboardFixtures.h"
#include "engine/timeline/tests/TimelineTestSupport.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"

#include "ui_ZQSProjectDocument.h"

#include <QLabel>

namespace {

using Access = NoticesTestAccess;
using Board = QBObjCMediaPlayerPlayListStoryboard;
using Facade = QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL;

// The timeline control drawing offscreen, holding a storyboard at 29.97 frames a second whose
// three clips are at 25: a scan of the storyboard makes the control replace it.
class GLNoticesTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        document = std::make_unique<ZQSController>();
        document->setMainThreadExecutor(&mainThread);
        document->initializeMediaPlayer();
        scroll.resize(640, 200);
        view.rect = {0, 0, 640, 200};
        args.setExternalNSView(&view);
        facade = Facade::Create(&args, "/res/icons", &scroll, &mainThread);
        ASSERT_TRUE(facade);
        scroll.clipView()->setUIControl(facade);
        std::unique_ptr<storyboard_test::Storyboard> s(
            storyboard_test::Storyboard::Create(1920, 1080, 1001, 30000, 48000, 1.0));
        for (int i = 0; i < 3; ++i) storyboard_test::appendPair(*s, 100, "/clips/C" + std::to_string(i) + ".mov");
        engine = s.get();
        std::shared_ptr<Board> board = Board::CreateWithCPPObject(s.release());
        Access::timeline(*document) = facade;
        Access::storyboardView(*document) = &scroll;
        ASSERT_EQ(document->adoptPlayList(board), 0);
        ASSERT_EQ(facade->addPlayListChangedNotificationRequest(Access::target(*document)), 0);
        Access::monitorState(*document) = MonitorState::Storyboard;
        original = board;
        pump();
    }
    void TearDown() override
    {
        facade->removeAllPlayListChangedNotificationRequests();
        Access::timeline(*document).reset();
        facade->setPlayList(nullptr);
        facade->prepareForTermination();
        document.reset();
        pump();
        DocumentFixture::TearDown();
    }

    timeline_test::IconAccess icons;
    qb::platform::GLOffscreenView view;
    ZV_StudioNSScrollViewPlayListUIControlOpenGL scroll{&mainThread};
    QBObjCMediaPlayerOpenGLInitArgs_InSuppliedWindow args;
    std::shared_ptr<Facade> facade;
    std::unique_ptr<ZQSController> document;
    storyboard_test::Storyboard* engine = nullptr;
    std::weak_ptr<Board> original;
};

TEST_F(GLNoticesTest, StoryboardReplacedByTheTimelineBecomesTheDocumentsOneAndTheEditedItemGoes)
{
    std::weak_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> edited;
    {
        auto item = std::make_shared<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo>();
        ASSERT_EQ(original.lock()->extractAssetEditingPlayList(item.get(), 10, storyboard_test::visualAt(*engine, 0, 1)),
                  0);
        Access::editItem(*document) = item;
        edited = item;
    }
    // Its status also counts a selection it could not carry over; the outcome is checked below.
    facade->scanPlayListAndUpdatePlayListPropertiesAsNeeded();
    pump();

    const std::shared_ptr<Board> now = document->playList();
    ASSERT_TRUE(now);
    EXPECT_TRUE(original.expired()) << "one storyboard: the old one is gone";
    EXPECT_TRUE(edited.expired()) << "no item is kept from a storyboard that went";
    EXPECT_FALSE(Access::editItem(*document));
    unsigned rate = 0, scale = 0;
    ASSERT_EQ(now->getPlayRateAndPlayScale(&rate, &scale), 0);
    EXPECT_EQ(scale / rate, 25u) << "the clips' rate";
    unsigned frames = 0;
    EXPECT_EQ(now->getTotalNumPlayableFrames(&frames), 0);
    EXPECT_GT(frames, 250u) << "the three clips, re-timed";
    EXPECT_EQ(facade->visualize(), 0) << "the control draws the storyboard it made";

    // The new storyboard's play head reaches the document's time box.
    QLabel* box = document->ui()->_nleCurrentPlayHeadTextBox;
    box->setText("old");
    ASSERT_EQ(now->setFrameIndexPlayHeadLocation(30, true), 0);
    pump();
    std::string at;
    ASSERT_EQ(now->getPlayHeadLocation(&at, 1), 0);
    EXPECT_EQ(box->text().toStdString(), at);
}

}  // namespace
