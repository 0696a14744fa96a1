// The storyboard replaced by the real timeline control: the document takes the control's new
// storyboard as its own, lets the old one and the item edited from it go, and gives the player
// a look-ahead for the new rate.
#include "app/document/tests/support/DocumentGLFixture.h"

#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include "ui_ZQSProjectDocument.h"

#include <QLabel>

namespace {

using Board = QBObjCMediaPlayerPlayListStoryboard;

// The edit room's timeline on a shown window, holding a storyboard at 29.97 frames a second
// whose three clips are at 25: a scan of the storyboard makes the control replace it.
class GLNoticesTest : public ShownDocumentGLFixture {
protected:
    void SetUp() override
    {
        ShownDocumentGLFixture::SetUp();
        if (HasFatalFailure()) return;
        document->projectWindow().openPage(Page::EditRoom);
        document->projectWindow().player().initializeTimeline();
        ASSERT_TRUE(document->projectWindow().player().timeline());
        std::unique_ptr<storyboard_test::Storyboard> s(
            storyboard_test::Storyboard::Create(1920, 1080, 1001, 30000, 48000, 1.0));
        for (int i = 0; i < 3; ++i) storyboard_test::appendPair(*s, 100, "/clips/C" + std::to_string(i) + ".mov");
        engine = s.get();
        std::shared_ptr<Board> board = Board::CreateWithCPPObject(s.release());
        ASSERT_EQ(document->adoptPlayList(board), 0);
        document->projectWindow().editRoom().updateMonitorState(MonitorState::Storyboard);
        original = board;
        pump();
    }

    storyboard_test::Storyboard* engine = nullptr;
    std::weak_ptr<Board> original;
};

TEST_F(GLNoticesTest, StoryboardReplacedByTheTimelineBecomesTheDocumentsOneAndTheEditedItemGoes)
{
    document->projectWindow().editRoom().extractAssetEditingFulfillment(storyboard_test::visualAt(*engine, 0, 1), 10);
    const std::weak_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> edited = document->projectWindow().editRoom().editedItem();
    ASSERT_FALSE(edited.expired());
    QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL* timeline = document->projectWindow().player().timeline();
    // Its status also counts a selection it could not carry over; the outcome is checked below.
    timeline->scanPlayListAndUpdatePlayListPropertiesAsNeeded();
    pump();

    const std::shared_ptr<Board> now = document->playList();
    ASSERT_TRUE(now);
    EXPECT_TRUE(original.expired()) << "one storyboard: the old one is gone";
    EXPECT_TRUE(edited.expired()) << "no item is kept from a storyboard that went";
    EXPECT_FALSE(document->projectWindow().editRoom().editedItem());
    unsigned rate = 0, scale = 0;
    ASSERT_EQ(now->getPlayRateAndPlayScale(&rate, &scale), 0);
    EXPECT_EQ(scale / rate, 25u) << "the clips' rate";
    unsigned frames = 0;
    EXPECT_EQ(now->getTotalNumPlayableFrames(&frames), 0);
    EXPECT_GT(frames, 250u) << "the three clips, re-timed";
    EXPECT_EQ(timeline->visualize(), 0) << "the control draws the storyboard it made";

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
