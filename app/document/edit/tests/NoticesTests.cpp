// The edit room's engine notices without a screen: the play head reaching the time box from a
// player thread, the player stopping at the end with and without loop, the trim boxes by item
// type, and the look-ahead and restart rules behind them. The main thread is the test's.
#include "app/document/tests/support/DocumentFixture.h"

#include "app/document/edit/EditRoomNotices.h"
#include "app/document/ZQSController.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

#include "ui_ZQSProjectDocument.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <thread>
#include <type_traits>


namespace {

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

// The rate the edit room tells: as people write it, and a change from the rate before; the same
// rate under another pair (2/50 and 1/25) is no change.
TEST(EditRoomNotices, StoryboardRateText)
{
    using qb::document::storyboardRateText;
    EXPECT_EQ(storyboardRateText(1, 24), "24 fps");
    EXPECT_EQ(storyboardRateText(1001, 24000), "23.976 fps");
    EXPECT_EQ(storyboardRateText(1001, 60000, 1, 24), "Now 59.94 fps");
    EXPECT_EQ(qb::document::storyboardRateTip(1001, 60000, 1, 24).rfind("The storyboard now plays at 59.94 fps (was 24)", 0), 0u);
    EXPECT_EQ(storyboardRateText(2, 50, 1, 25), "25 fps");
    EXPECT_EQ(storyboardRateText(0, 25), "");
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
        ASSERT_TRUE(document->projectWindow().player().mediaPlayer());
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
        document->projectWindow().editRoom().updateMonitorState(MonitorState::Storyboard);
        pump();
    }
    void TearDown() override
    {
        if (document->projectWindow().player().mediaPlayer()) document->projectWindow().player().mediaPlayer()->setPlaySpeed(0);
        document->projectWindow().editRoom().handBackEditedItem();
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
    EXPECT_EQ(mainThread.pendingCount(), 1u);

    pump();
    EXPECT_EQ(text(box).toStdString(), playHeadText(*board));
    QTimer* refresh = document->projectWindow().player().presetRefreshTimer();
    ASSERT_TRUE(refresh);
    EXPECT_TRUE(refresh->isActive()) << "the presets follow once the play head rests";

    // A move after the hand-off ran is handed off again, and shown.
    std::thread later([this] { board->setFrameIndexPlayHeadLocation(7, true); });
    later.join();
    EXPECT_EQ(mainThread.pendingCount(), 1u);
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
    document->projectWindow().editRoom().extractAssetEditingFulfillment(visualAt(*s, 0, 1), 10);
    const std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> item = document->projectWindow().editRoom().editedItem();
    ASSERT_TRUE(item);
    pump();
    QLabel* box = document->ui()->_nleCurrentPlayHeadTextBox;
    for (MonitorState state : {MonitorState::EditedItem, MonitorState::EditBinClip}) {
        document->projectWindow().editRoom().updateMonitorState(state);
        ASSERT_EQ(document->currentMonitorState(), state);
        ASSERT_EQ(item->setFrameIndexPlayHeadLocation(12), 0);
        box->setText("old");
        document->projectWindow().editRoom().nleCurrentPlayHeadTextBoxUpdateValueFromCurrentEditItem();
        EXPECT_EQ(text(box).toStdString(), playHeadText(*item)) << int(state);
    }
    EXPECT_NE(playHeadText(*item), playHeadText(*board)) << "the item's own play head is shown";
    document->projectWindow().editRoom().updateMonitorState(MonitorState::Nothing);
    box->setText("old");
    document->projectWindow().editRoom().nleCurrentPlayHeadTextBoxUpdateValueFromCurrentEditItem();
    EXPECT_EQ(text(box), "old") << "no monitor state: nothing to show";
}

// The engine stops its player on the frame it reached, the last (the first, backwards): looping
// plays on from the other end; otherwise the play head stays there, as the picture does, and the
// transport shows it stopped: Play on the button, that frame's time in the box.
TEST_F(NoticesTest, PlayerStoppedAtTheEndStaysThereOrLoops)
{
    QBObjCMediaPlayer* player = document->projectWindow().player().mediaPlayer();
    QPushButton* play = document->ui()->_nlePlayPauseButton;
    QPushButton* loop = document->ui()->_loopButton;
    QLabel* box = document->ui()->_nleCurrentPlayHeadTextBox;
    bool looping = false;
    const struct {
        bool loop;
        int speed;
        int playerSpeed;  // after the notice
        bool atEnd;       // play head at the end rather than the start
        bool playing;
    } cases[] = {
        {false, 1, 0, true, false},
        {false, 2, 0, true, false},
        {false, -1, 0, false, false},
        {true, 1, 1, false, true},
        {true, 0, 1, false, true},  // stopped by a key while looping: forwards again
        {true, -1, -1, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.loop ? "looping" : "once") << " at speed " << c.speed);
        if (looping != c.loop) {
            document->projectWindow().player().toggleLoop();
            looping = c.loop;
        }
        EXPECT_EQ(loop->isChecked(), c.loop);
        // Played at the case's speed, then stopped by the engine itself where it reached the end.
        document->projectWindow().player().setMediaSpeed(c.speed);
        ASSERT_EQ(document->projectWindow().player().playbackSpeed(), c.speed);
        player->setPlaySpeed(0);
        ASSERT_EQ(board->setNormalizedPlayHeadLocation(c.speed < 0 ? 0.0 : 1.0), 0);
        pump();
        play->setChecked(true);
        box->setText("old");
        document->projectWindow().editRoom().mediaPlayerPlaybackStoppedInternallyFulfillment();
        int speed = 99;
        ASSERT_EQ(player->getPlaySpeed(&speed), 0);
        EXPECT_EQ(speed, c.playerSpeed);
        player->setPlaySpeed(0);
        double at = -1;
        ASSERT_EQ(board->getNormalizedPlayHeadLocation(&at), 0);
        if (c.atEnd) {
            EXPECT_GT(at, 0.9);
        } else {
            EXPECT_LT(at, 0.1);
        }
        if (c.loop) {
            EXPECT_EQ(document->projectWindow().player().playbackSpeed(), c.playerSpeed);
        } else {
            EXPECT_FALSE(play->isChecked()) << "the button shows play";
            EXPECT_EQ(play->text(), "Play");
            EXPECT_EQ(text(box).toStdString(), playHeadText(*board)) << "the box shows the frame stopped at";
        }
    }
}

TEST_F(NoticesTest, TrimBoxesFollowTheEditedItemOnALaterPass)
{
    QLabel* in = document->ui()->_inTextBox;
    QLabel* out = document->ui()->_outTextBox;
    auto boxText = [](const std::string& t) { return QString::fromStdString(qb::document::trimBoxText(t)); };
    // Takes the storyboard's `entry` out for editing as an item of `type`, which the edit room
    // edits as an `Editor`, then shows it as the trim bar's update does; checks the boxes against
    // what the item itself reads while it is out (`expected`: its in and out texts, empty for
    // none). Answers whether the update marked the document.
    auto shown = [&](auto* kind, unsigned type, QBMediaPlayerPlayListEntry* entry, auto expected) {
        using Editor = std::remove_pointer_t<decltype(kind)>;
        document->projectWindow().editRoom().extractAssetEditingFulfillment(entry, int(type));
        auto* item = dynamic_cast<Editor*>(document->projectWindow().editRoom().editedItem().get());
        EXPECT_TRUE(item) << type;
        if (!item) return false;
        pump();
        in->setText("old in");
        out->setText("old out");
        document->setDocumentModified(false);
        document->projectWindow().editRoom().sourcePropertiesUpdated();
        EXPECT_EQ(text(in), "old in") << "queued, even on the main thread";
        pump();
        const auto [wantIn, wantOut] = expected(*item);
        EXPECT_EQ(text(in), wantIn.empty() ? QString("old in") : boxText(wantIn)) << type;
        EXPECT_EQ(text(out), boxText(wantOut)) << type;
        const bool marked = document->isDocumentEdited();
        document->projectWindow().editRoom().handBackEditedItem();
        EXPECT_FALSE(document->projectWindow().editRoom().editedItem()) << type;
        return marked;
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

    // The storyboard's movies are of our codec: their video is edited as a codec clip.
    shown(static_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD*>(nullptr), 10,
          visualAt(*s, 0, 1), points);
    EXPECT_TRUE(text(in).contains(" : ")) << text(in).toStdString();
    shown(static_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual*>(nullptr), 17,
          visualAt(*s, 0, 0), duration);
    shown(static_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor*>(nullptr), 13,
          visualAt(*s, 0, 2), duration);
    EXPECT_TRUE(shown(static_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio*>(nullptr), 15,
                      audibleAt(*s, 1, 0), points))
        << "a sound's trim marks the document";

    // Without an edited item nothing changes.
    in->setText("old in");
    document->projectWindow().editRoom().sourcePropertiesUpdated();
    pump();
    EXPECT_EQ(text(in), "old in");
}

}  // namespace
