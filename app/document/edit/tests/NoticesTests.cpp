// The edit room's engine notices without a screen: the play head reaching the time box from a
// player thread, the player stopping at the end with and without loop, the trim boxes by item
// type, and the look-ahead and restart rules behind them. The main thread is the test's.
#include "app/document/tests/support/DocumentFixture.h"
#include "app/document/tests/support/NoticesAccess.h"

#include "app/document/edit/EditRoomNotices.h"
#include "app/document/ZQSController.h"
#include "app/document/ZQSControllerEngineTarget.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/storyboard/tests/StoryboardFixtures.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

#include "ui_ZQSProjectDocument.h"

#include <QLabel>
#include <QPushButton>

#include <thread>


namespace {

using Access = NoticesTestAccess;
using namespace storyboard_test;
using Board = QBObjCMediaPlayerPlayListStoryboard;

TEST(EditRoomNotices, LookAheadFollowsTheWholeFrameRate)
{
    using qb::document::RenderLookAhead;
    const struct {
        unsigned rate, scale;
        std::optional<RenderLookAhead> expected;
    } cases[] = {
        {1001, 30000, RenderLookAhead{14, 58, 5}},
        {1001, 24000, RenderLookAhead{11, 46, 5}},
        {1, 25, RenderLookAhead{12, 50, 5}},
        {1001, 60000, RenderLookAhead{29, 118, 5}},
        {0, 30000, std::nullopt},  // a zero rate leaves the player's settings
        {30000, 1001, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qb::document::renderLookAheadFor(c.rate, c.scale), c.expected) << c.rate << "/" << c.scale;
}

TEST(EditRoomNotices, PlayerAtTheEndRestartsOnlyWhenLooping)
{
    using qb::document::PlaybackRestart;
    const struct {
        bool loop;
        int speed;
        PlaybackRestart expected;
    } cases[] = {
        {false, 1, {false, 1, 0.0}}, {false, -2, {false, -2, 0.0}}, {true, 0, {true, 1, 0.0}},
        {true, 2, {true, 2, 0.0}},   {true, -1, {true, -1, 1.0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qb::document::playbackStoppedAction(c.loop, c.speed), c.expected) << c.loop << " " << c.speed;
}

TEST(EditRoomNotices, TrimBoxesByItemTypeAndTheirText)
{
    using qb::document::TrimBoxes;
    const std::pair<unsigned, TrimBoxes> types[] = {
        {10, TrimBoxes::InAndOut},      {1024, TrimBoxes::InAndOut},    {15, TrimBoxes::InAndOut},
        {11, TrimBoxes::DurationOnly},  {12, TrimBoxes::DurationOnly},  {13, TrimBoxes::DurationOnly},
        {14, TrimBoxes::DurationOnly},  {17, TrimBoxes::DurationOnly},  {16, TrimBoxes::None},
        {2, TrimBoxes::None},
    };
    for (const auto& [type, boxes] : types) EXPECT_EQ(qb::document::trimBoxesForItemType(type), boxes) << type;
    EXPECT_EQ(qb::document::trimBoxText("00:01:02:03"), "00 : 01 : 02 : 03");
    EXPECT_EQ(qb::document::trimBoxText(""), "");
}

// A storyboard at 25 frames a second: two clips, a red solid colour, a dissolve after the first
// clip and a song on the audio track, with the player of the edit room (no picture: offscreen).
class NoticesTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        document = std::make_unique<ZQSController>();
        document->setMainThreadExecutor(&mainThread);
        document->initializeMediaPlayer();
        ASSERT_TRUE(document->player().mediaPlayer());
        std::unique_ptr<Storyboard> engine(Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
        appendPair(*engine, 40, "/clips/A.mov");
        appendPair(*engine, 30, "/clips/B.mov");
        std::unique_ptr<QBMediaPlayerPlayListEntryVisualSolidColor> red(
            QBMediaPlayerPlayListEntryVisualSolidColor::Create(1, 0, 0, 1, 50, 1, 25));
        std::unique_ptr<QBMediaPlayerPlayListEntryAudibleSilence> quiet(
            QBMediaPlayerPlayListEntryAudibleSilence::CreateUsingNumberOfVideoFrames(1, 25, 50, 48000));
        ASSERT_EQ(engine->SetPlayListEntryVisualAndAudible(red.get(), quiet.get(), 0, 2, 0, nullptr, nullptr), 0u);
        std::unique_ptr<QBMediaPlayerPlayListEntryAudibleStandaloneAudio> song(
            QBMediaPlayerPlayListEntryAudibleStandaloneAudio::CreateFromFileInfo(onDisk("/music/Song.mov"),
                                                                               {{48000, 100 * 48000 / 25, 1}}, 0));
        song->SetVideoFrameRateAndScale(1, 25);
        ASSERT_EQ(engine->SetPlayListEntryAudible(song.get(), 1, 0, true, nullptr), 0u);
        s = engine.get();
        board = Board::CreateWithCPPObject(engine.release());
        ASSERT_EQ(board->addDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 0), 0);
        ASSERT_EQ(document->adoptPlayList(board), 0);
        Access::monitorState(*document) = MonitorState::Storyboard;
        pump();
    }
    void TearDown() override
    {
        if (document->player().mediaPlayer()) document->player().mediaPlayer()->setPlaySpeed(0);
        if (auto& item = Access::editItem(*document)) board->releaseAssetEditingPlayList(item.get());
        Access::editItem(*document).reset();
        document.reset();
        pump();
        DocumentFixture::TearDown();
    }
    QString text(QLabel* box) { return box->text(); }
    template <class List>
    std::string playHeadText(List& list)
    {
        std::string t;
        EXPECT_EQ(list.getPlayHeadLocation(&t, 1), 0);
        return t;
    }

    std::unique_ptr<ZQSController> document;
    std::shared_ptr<Board> board;
    Storyboard* s = nullptr;
};

TEST_F(NoticesTest, PlayHeadBurstFromAPlayerThreadLeavesOneHandOffAndTheBoxShowsTheLastPosition)
{
    QLabel* box = document->ui()->_nleCurrentPlayHeadTextBox;
    box->setText("old");
    std::thread player([this] {
        for (unsigned frame = 1; frame <= 90; ++frame) board->setFrameIndexPlayHeadLocation(frame, true);
    });
    player.join();
    EXPECT_EQ(text(box), "old") << "nothing is shown before the main thread runs";
    EXPECT_TRUE(Access::target(*document)->playHeadHandOffPending());
    EXPECT_EQ(mainThread.pendingCount(), 1u);

    pump();
    EXPECT_FALSE(Access::target(*document)->playHeadHandOffPending());
    EXPECT_EQ(text(box).toStdString(), playHeadText(*board));
    ASSERT_TRUE(Access::refreshTimer(*document));
    EXPECT_TRUE(Access::refreshTimer(*document)->isActive()) << "the presets follow once the play head rests";

    // A move after the hand-off ran is shown too.
    std::thread later([this] { board->setFrameIndexPlayHeadLocation(7, true); });
    later.join();
    pump();
    EXPECT_EQ(text(box).toStdString(), playHeadText(*board));

    // The storyboard let go is followed no more.
    std::shared_ptr<Board> old = board;
    ASSERT_EQ(document->adoptPlayList(Board::CreateWithStoryboard(old.get())), 0);
    box->setText("old");
    std::thread stale([&old] { old->setFrameIndexPlayHeadLocation(3, true); });
    stale.join();
    EXPECT_EQ(mainThread.pendingCount(), 0u);
    board = document->playList();
}

TEST_F(NoticesTest, PlayHeadOfTheEditedItemIsShownInItsMonitorStates)
{
    auto video = std::make_shared<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo>();
    ASSERT_EQ(board->extractAssetEditingPlayList(video.get(), 10, visualAt(*s, 0, 1)), 0);
    ASSERT_EQ(video->setFrameIndexPlayHeadLocation(12), 0);
    Access::editItem(*document) = video;
    QLabel* box = document->ui()->_nleCurrentPlayHeadTextBox;
    for (int state : {1, 2}) {
        box->setText("old");
        Access::monitorState(*document) = MonitorState(state);
        document->nleCurrentPlayHeadTextBoxUpdateValueFromCurrentEditItem();
        EXPECT_EQ(text(box).toStdString(), playHeadText(*video)) << state;
    }
    box->setText("old");
    Access::monitorState(*document) = MonitorState::Nothing;
    document->nleCurrentPlayHeadTextBoxUpdateValueFromCurrentEditItem();
    EXPECT_EQ(text(box), "old") << "no monitor state: nothing to show";
}

TEST_F(NoticesTest, PlayerStoppedAtTheEndRewindsOrLoops)
{
    QBObjCMediaPlayer* player = document->player().mediaPlayer();
    QPushButton* play = document->ui()->_nlePlayPauseButton;
    const struct {
        bool loop;
        int speed;
        int playerSpeed;  // after the notice
        bool atEnd;       // play head at the end rather than the start
        bool playing;
    } cases[] = {
        {false, 1, 0, false, false},
        {true, 1, 1, false, true},
        {true, 0, 1, false, true},  // stopped by a key while looping: forwards again
        {true, -1, -1, true, true},
    };
    for (const auto& c : cases) {
        player->setPlaySpeed(0);
        ASSERT_EQ(board->setNormalizedPlayHeadLocation(0.5), 0);
        play->setChecked(c.loop);
        Access::loop(*document) = c.loop;
        Access::speed(*document) = c.speed;
        document->mediaPlayerPlaybackStoppedInternallyFulfillment();
        int speed = 99;
        ASSERT_EQ(player->getPlaySpeed(&speed), 0);
        EXPECT_EQ(speed, c.playerSpeed) << c.loop << " " << c.speed;
        player->setPlaySpeed(0);
        double at = -1;
        ASSERT_EQ(board->getNormalizedPlayHeadLocation(&at), 0);
        if (c.atEnd) {
            EXPECT_GT(at, 0.9) << c.speed;
        } else {
            EXPECT_LT(at, 0.1) << c.loop << " " << c.speed;
        }
        if (c.loop) {
            EXPECT_EQ(Access::speed(*document), c.playerSpeed);
        } else {
            EXPECT_FALSE(play->isChecked()) << "the button shows play";
        }
    }
}

TEST_F(NoticesTest, TrimBoxesFollowTheEditedItemOnALaterPass)
{
    QLabel* in = document->ui()->_inTextBox;
    QLabel* out = document->ui()->_outTextBox;
    auto boxText = [](const std::string& t) { return QString::fromStdString(qb::document::trimBoxText(t)); };
    // Shows `item` as the edited item; answers the boxes and what the item itself reads while it
    // is out (`expected`: its in and out texts, empty for none).
    auto shown = [&](auto item, unsigned type, QBMediaPlayerPlayListEntry* entry, auto expected) {
        in->setText("old in");
        out->setText("old out");
        EXPECT_EQ(board->extractAssetEditingPlayList(item.get(), type, entry), 0) << type;
        Access::editItem(*document) = item;
        document->sourcePropertiesUpdated_SourceTemporalControlAppDelegate();
        EXPECT_EQ(text(in), "old in") << "queued, even on the main thread";
        pump();
        const auto [wantIn, wantOut] = expected(*item);
        EXPECT_EQ(text(in), wantIn.empty() ? QString("old in") : boxText(wantIn)) << type;
        EXPECT_EQ(text(out), boxText(wantOut)) << type;
        EXPECT_EQ(board->releaseAssetEditingPlayList(item.get()), 0);
        Access::editItem(*document).reset();
    };
    auto points = [](auto& editor) {
        std::string a, b;
        EXPECT_EQ(editor.getPointIn(&a, 1), 0);
        EXPECT_EQ(editor.getPointOut(&b, 1), 0);
        return std::pair(a, b);
    };
    // Items with a length of their own: the duration in the out box, the in box untouched.
    auto duration = [](auto& editor) {
        std::string d;
        EXPECT_EQ(editor.getDuration(&d, 1), 0);
        return std::pair(std::string(), d);
    };

    shown(std::make_shared<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo>(), 10,
          visualAt(*s, 0, 1), points);
    EXPECT_TRUE(text(in).contains(" : ")) << text(in).toStdString();
    shown(std::make_shared<QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual>(), 17, visualAt(*s, 0, 0),
          duration);
    shown(std::make_shared<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor>(), 13,
          visualAt(*s, 0, 2), duration);

    document->setDocumentModified(false);
    shown(std::make_shared<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio>(), 15,
          audibleAt(*s, 1, 0), points);
    EXPECT_TRUE(Access::modified(*document)) << "a sound's trim marks the document";

    // Without an edited item nothing changes.
    in->setText("old in");
    document->sourcePropertiesUpdated_SourceTemporalControlAppDelegate();
    pump();
    EXPECT_EQ(text(in), "old in");
}

}  // namespace
