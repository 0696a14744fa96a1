// The edit room's transport without a picture: the preview's rate steps, speed and frame steps,
// the edit menu's tags, play and pause on a real storyboard in the engine's player, and one
// project playing at a time.
#include "app/document/tests/support/DocumentFixture.h"
#include "app/document/tests/support/SolidStoryboards.h"

#include "app/document/TransportRules.h"
#include "app/document/ZQSController.h"
#include "app/uikit/QBMovieView.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListEntryAudible.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualSolidColor.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "platform/notify/NotificationCenter.h"

#include "ui_ZQSProjectDocument.h"

#include <QAction>
#include <QIcon>
#include <QKeyEvent>
#include <QPushButton>

#include <limits>
#include <map>

namespace {

using qb::document::EditMenuCommand;

TEST(TransportRules, PreviewRateDoublesOneWayAndHalvesTheOther)
{
    struct Case {
        double rate;
        bool faster;
        double next;
    };
    const Case cases[] = {
        {0, true, 0.5},   {0, false, -0.5},  {0.5, true, 1},   {4, true, 8},      {8, true, 0},
        {1, false, 0.5},  {0.5, false, 0.25}, {-0.5, false, -1}, {-4, false, -8}, {-8, false, 0},
        {-1, true, -0.5}, {16, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(qb::document::nextPreviewRate(c.rate, c.faster), c.next)
            << c.rate << (c.faster ? " faster" : " slower");
}

TEST(TransportRules, PlaySpeedStepsThroughZeroAndHoldsAtTheEnds)
{
    EXPECT_EQ(qb::document::nextPlaySpeed(0, true), 1);
    EXPECT_EQ(qb::document::nextPlaySpeed(0, false), -1);
    EXPECT_EQ(qb::document::nextPlaySpeed(2, false), 1);
    EXPECT_EQ(qb::document::nextPlaySpeed(-1, true), 0);
    constexpr int top = std::numeric_limits<int>::max(), bottom = std::numeric_limits<int>::min();
    EXPECT_EQ(qb::document::nextPlaySpeed(top, true), top);
    EXPECT_EQ(qb::document::nextPlaySpeed(bottom, false), bottom);
}

TEST(TransportRules, FrameStepsReachTheTotalAndStopAtBothEnds)
{
    struct Case {
        unsigned frame, total;
        bool forward;
        std::optional<unsigned> next;
    };
    const Case cases[] = {
        {99, 100, true, 100},         {100, 100, true, std::nullopt}, {0, 100, false, std::nullopt},
        {1, 100, false, 0},           {0, 0, true, std::nullopt},     {100, 100, false, 99},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qb::document::steppedFrame(c.frame, c.total, c.forward), c.next)
            << c.frame << " of " << c.total << (c.forward ? " forwards" : " backwards");
}

TEST(TransportRules, EditMenuTagsByPage)
{
    using C = EditMenuCommand;
    struct Case {
        int tag;
        C import, edit, exportPage;
    };
    const Case cases[] = {
        {0, C::PlayPause, C::PlayPause, C::PlayPause},
        {1, C::StopPreview, C::StopPlayer, C::StopPreview},
        {2, C::SlowerPreview, C::SlowerPlayer, C::SlowerPlayer},
        {3, C::FasterPreview, C::FasterPlayer, C::FasterPlayer},
        {4, C::ImportInPoint, C::InPoint, C::InPoint},
        {5, C::ImportOutPoint, C::OutPoint, C::OutPoint},
        {6, C::StepBackward, C::StepBackward, C::StepBackward},
        {7, C::StepForward, C::StepForward, C::StepForward},
        {8, C::Nothing, C::Split, C::Nothing},
        {9, C::Nothing, C::AddDissolve, C::Nothing},
        {10, C::Nothing, C::Nothing, C::Nothing},
        {-1, C::Nothing, C::Nothing, C::Nothing},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qb::document::editMenuCommand(c.tag, Page::ImportAndConversion), c.import) << "tag " << c.tag;
        EXPECT_EQ(qb::document::editMenuCommand(c.tag, Page::EditRoom), c.edit) << "tag " << c.tag;
        EXPECT_EQ(qb::document::editMenuCommand(c.tag, Page::Export), c.exportPage) << "tag " << c.tag;
    }
}

// A silent grey movie for the import page's preview.
struct GreyMovie : qb::MovieFrameSource {
    std::int64_t frameCount() const override { return 300; }
    double frameRate() const override { return 25; }
    QImage frameAtTime(double) override
    {
        QImage image(16, 9, QImage::Format_RGB32);
        image.fill(Qt::gray);
        return image;
    }
};

// A loaded project window with its engine player (no picture offscreen) on a solid storyboard,
// the edit room shown; the play and pause pictures are the window's own, told apart by key.
class TransportTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        document = openDocument();
        ui = document->ui();
        player = document->projectWindow().player().mediaPlayer();
        ASSERT_TRUE(player);
        ASSERT_TRUE(document->playPausePicture(true) && document->playPausePicture(false));
        ASSERT_NE(document->playPausePicture(true)->cacheKey(), document->playPausePicture(false)->cacheKey());
    }
    void TearDown() override
    {
        document->projectWindow().editRoom().handBackEditedItem();
        document.reset();
        pump();
        DocumentFixture::TearDown();
    }

    std::unique_ptr<ZQSController> openDocument()
    {
        auto d = std::make_unique<ZQSController>();
        d->setMainThreadExecutor(&mainThread);
        d->windowControllerDidLoadNib();
        d->initializeMediaPlayer();
        // Long enough that nothing a test does reaches its end by playing.
        EXPECT_EQ(d->adoptPlayList(solidStoryboard(640, 360, {{0.3, 0.5, 0.5}}, 1500)), 0);
        d->projectWindow().openPage(Page::EditRoom);
        d->projectWindow().player().setMediaPlayerControlsEnabled(true, false);
        pump();
        return d;
    }

    // The storyboard's first cell taken out for editing, shown alone (monitor state 1).
    void editFirstCell()
    {
        QBMediaPlayerPlayList* engine = nullptr;
        ASSERT_EQ(document->playList()->getCPPObject(&engine), 0);
        document->projectWindow().editRoom().extractAssetEditingFulfillment(engine->GetPlayListEntryVisual(0, 0), 13);
        ASSERT_TRUE(document->editsStoryboardItem());
        document->projectWindow().editRoom().updateMonitorState(MonitorState::EditedItem);
        ASSERT_EQ(document->currentMonitorState(), MonitorState::EditedItem);
    }

    int speed()
    {
        int s = -99;
        EXPECT_EQ(player->getPlaySpeed(&s), 0);
        return s;
    }
    bool showsPicture(const QPushButton* button, bool playing) const
    {
        const QIcon* image = document->playPausePicture(playing);
        return image && button->icon().cacheKey() == image->cacheKey();
    }
    QAction* playPauseItem() const { return document->transportMenuItems().front(); }
    void menu(int tag)
    {
        QAction item;
        item.setProperty("tag", tag);
        document->projectWindow().player().menuEditSelected(&item);
    }

    std::unique_ptr<ZQSController> document;
    Ui::ZQSProjectDocument* ui = nullptr;
    QBObjCMediaPlayer* player = nullptr;
};

// The Playback menu shows the keys of the picture and the storyboard beside its items. They stay
// those views' keys, not the window's: Space on a focused check box or text field keeps its use.
TEST_F(TransportTest, PlaybackMenuShowsTheRoomsKeys)
{
    const std::map<QString, QKeySequence> keys = {
        {"Play", QKeySequence(Qt::Key_Space)},          {"Stop", QKeySequence(Qt::Key_K)},
        {"Fast Reverse", QKeySequence(Qt::Key_J)},      {"Fast Forward", QKeySequence(Qt::Key_L)},
        {"Set In Point", QKeySequence(Qt::Key_I)},      {"Set Out Point", QKeySequence(Qt::Key_O)},
        {"Previous Frame", QKeySequence(Qt::Key_Left)}, {"Next Frame", QKeySequence(Qt::Key_Right)},
        {"Split", QKeySequence(Qt::Key_X)},             {"Add Dissolve", QKeySequence(Qt::Key_D)},
        {"Loop Playback", QKeySequence()},
    };
    ASSERT_EQ(document->transportMenuItems().size(), keys.size());
    for (QAction* item : document->transportMenuItems()) {
        SCOPED_TRACE(item->text().toStdString());
        ASSERT_TRUE(keys.count(item->text()));
        EXPECT_EQ(item->shortcut(), keys.at(item->text()));
        EXPECT_EQ(item->shortcutContext(), Qt::WidgetShortcut);
    }
}

// "l" three times, "j", "k": 1, 2, 3, 2, stopped, and the pictures and titles to match.
TEST_F(TransportTest, FasterThreeTimesSlowerOnceThenStop)
{
    QPushButton* button = ui->_nlePlayPauseButton;
    for (int expected : {1, 2, 3}) {
        ui->_nleFastForwardButton->click();
        EXPECT_EQ(speed(), expected);
        EXPECT_EQ(document->projectWindow().player().playbackSpeed(), expected);
    }
    EXPECT_TRUE(button->isChecked());
    EXPECT_TRUE(showsPicture(button, true));
    EXPECT_EQ(playPauseItem()->text(), "Pause");
    menu(2);
    EXPECT_EQ(speed(), 2);
    menu(1);
    EXPECT_EQ(speed(), 0);
    EXPECT_EQ(document->projectWindow().player().playbackSpeed(), 0);
    EXPECT_FALSE(button->isChecked());
    EXPECT_TRUE(showsPicture(button, false));
    EXPECT_EQ(playPauseItem()->text(), "Play");

    // From stopped, slower plays backwards; faster from there comes back through 0.
    ui->_nleFastReverseButton->click();
    EXPECT_EQ(speed(), -1);
    EXPECT_TRUE(button->isChecked());
    ui->_nleFastForwardButton->click();
    EXPECT_EQ(speed(), 0);
    EXPECT_FALSE(button->isChecked());

    // K stops as the menu's Stop does, and the menu's first item offers Play again.
    ui->_nleFastForwardButton->click();
    ASSERT_EQ(playPauseItem()->text(), "Pause");
    QKeyEvent k(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, QStringLiteral("k"));
    document->projectWindow().player().keyDownEvent(&k, nullptr);
    EXPECT_EQ(speed(), 0);
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(playPauseItem()->text(), "Play");
}

// The import page's preview: 0.5 up to 8, then a stop; the other way halves and leaves the title.
TEST_F(TransportTest, PreviewRateStepsAndTheTitleChangesOnlyAtAStop)
{
    document->projectWindow().openPage(Page::ImportAndConversion);
    document->projectWindow().importPanel().setCurrentMovie(std::make_shared<GreyMovie>());
    qb::QBMovieView* view = ui->_movieView;
    for (double expected : {0.5, 1.0, 2.0, 4.0, 8.0}) {
        menu(3);
        EXPECT_DOUBLE_EQ(view->rate(), expected);
        EXPECT_EQ(playPauseItem()->text(), "Pause");
    }
    menu(3);
    EXPECT_EQ(view->rate(), 0);
    EXPECT_EQ(playPauseItem()->text(), "Play");
    EXPECT_TRUE(showsPicture(ui->_playPause, false));

    ui->_playPause->click();
    EXPECT_EQ(view->rate(), 1.0);
    playPauseItem()->setText("as it was");
    menu(2);
    EXPECT_DOUBLE_EQ(view->rate(), 0.5);
    EXPECT_EQ(playPauseItem()->text(), "as it was");
    menu(1);
    EXPECT_EQ(view->rate(), 0);
    EXPECT_FALSE(ui->_playPause->isChecked());
    EXPECT_EQ(speed(), 0) << "the edit room's player is not the preview";
}

// Steps stop the player and move the play head one frame, up to the total and down to 0: on the
// edited item in monitor states 1 and 2, on the storyboard in state 3.
TEST_F(TransportTest, StepsStopThePlayerAndStopAtZeroAndAtTheTotal)
{
    const auto frameOf = [](QBObjCMediaPlayerPlayList& list) {
        unsigned frame = 0;
        EXPECT_EQ(list.getFrameIndexPlayHeadLocation(&frame), 0);
        return frame;
    };
    const auto totalOf = [](QBObjCMediaPlayerPlayList& list) {
        unsigned total = 0;
        EXPECT_EQ(list.getTotalNumPlayableFrames(&total), 0);
        return total;
    };
    for (int state : {1, 2, 3}) {
        SCOPED_TRACE(state);
        if (state == 1) editFirstCell();
        if (state == 2) document->projectWindow().editRoom().updateMonitorState(MonitorState::EditBinClip);
        if (state == 3) document->projectWindow().editRoom().updateMonitorState(MonitorState::Storyboard);
        ASSERT_EQ(document->currentMonitorState(), MonitorState(state));
        QBObjCMediaPlayerPlayList& list = state == 3 ? static_cast<QBObjCMediaPlayerPlayList&>(*document->playList())
                                                     : static_cast<QBObjCMediaPlayerPlayList&>(*document->projectWindow().editRoom().editedItem());
        const unsigned total = totalOf(list);
        ASSERT_GT(total, 1u);

        ASSERT_EQ(list.setFrameIndexPlayHeadLocation(0), 0);
        document->projectWindow().player().setMediaSpeedAndNotify(2);
        ui->_nleReverseSingleStepFrameButton->click();
        EXPECT_EQ(speed(), 0);
        EXPECT_FALSE(ui->_nlePlayPauseButton->isChecked());
        EXPECT_EQ(frameOf(list), 0u) << "no step below 0";
        ui->_nleForwardSingleStepFrameButton->click();
        EXPECT_EQ(frameOf(list), 1u);

        ASSERT_EQ(list.setFrameIndexPlayHeadLocation(total - 1), 0);
        menu(7);
        EXPECT_EQ(frameOf(list), total);
        menu(7);
        EXPECT_EQ(frameOf(list), total) << "no step past the total";
        menu(6);
        EXPECT_EQ(frameOf(list), total - 1);
    }
}

// Play with the play head at the end starts again from the top instead of stopping at once.
TEST_F(TransportTest, PlayAtTheEndOfTheStoryboardRestartsFromTheTop)
{
    document->projectWindow().editRoom().updateMonitorState(MonitorState::Storyboard);
    document->projectWindow().player().setMediaPlayerControlsEnabled(true, false);
    QBObjCMediaPlayerPlayListStoryboard& board = *document->playList();
    unsigned total = 0, frame = 0;
    ASSERT_EQ(board.getTotalNumPlayableFrames(&total), 0);
    ASSERT_EQ(board.setFrameIndexPlayHeadLocation(total - 1), 0);
    ui->_nlePlayPauseButton->click();
    EXPECT_EQ(speed(), 1);
    ASSERT_EQ(board.getFrameIndexPlayHeadLocation(&frame), 0);
    EXPECT_LT(frame, total / 2) << "the 60 seconds of the storyboard started over";
    EXPECT_TRUE(ui->_nlePlayPauseButton->isChecked());
    EXPECT_EQ(playPauseItem()->text(), "Pause");

    ui->_nlePlayPauseButton->click();
    EXPECT_EQ(speed(), 0);
    EXPECT_FALSE(ui->_nlePlayPauseButton->isChecked());
    EXPECT_EQ(playPauseItem()->text(), "Play");
}

// A play asked for by the document starts without telling the other windows; one by the button
// or the menu tells them first.
TEST_F(TransportTest, OnlyAPlayFromTheUserPausesOtherWindows)
{
    int posted = 0;
    const qb::platform::ScopedObserver count(qb::platform::NotificationCenter::defaultCenter(),
                                             "com.zorvi.stopBackgroundPlay", nullptr,
                                             [&](const qb::platform::Notification&) { ++posted; });
    document->projectWindow().playPausePressed(document.get());
    EXPECT_EQ(speed(), 1);
    EXPECT_EQ(posted, 0);
    document->projectWindow().playPausePressed(document.get());
    EXPECT_EQ(speed(), 0);

    ui->_nlePlayPauseButton->click();
    EXPECT_EQ(speed(), 1);
    EXPECT_EQ(posted, 1);
    menu(0);
    EXPECT_EQ(speed(), 0);
    EXPECT_EQ(posted, 1) << "a pause tells no one";
    menu(0);
    EXPECT_EQ(posted, 2);
}

// Two projects: the one that starts pauses the other, through the notification delivered before
// its own player starts.
TEST_F(TransportTest, StartingOneProjectPausesTheOther)
{
    std::unique_ptr<ZQSController> other = openDocument();
    QBObjCMediaPlayer* otherPlayer = other->projectWindow().player().mediaPlayer();
    ASSERT_TRUE(otherPlayer);
    int otherSpeed = -1;
    bool otherWasStoppedFirst = false;
    const qb::platform::ScopedObserver watch(qb::platform::NotificationCenter::defaultCenter(),
                                             "com.zorvi.stopBackgroundPlay", nullptr,
                                             [&](const qb::platform::Notification&) {
                                                 // Observers run in the order they came: the documents' first.
                                                 otherPlayer->getPlaySpeed(&otherSpeed);
                                                 otherWasStoppedFirst = otherSpeed == 0;
                                             });

    other->ui()->_nleFastForwardButton->click();
    otherPlayer->getPlaySpeed(&otherSpeed);
    ASSERT_EQ(otherSpeed, 1);
    ui->_nlePlayPauseButton->click();
    EXPECT_TRUE(otherWasStoppedFirst);
    EXPECT_EQ(speed(), 1);
    otherPlayer->getPlaySpeed(&otherSpeed);
    EXPECT_EQ(otherSpeed, 0);
    EXPECT_FALSE(other->ui()->_nlePlayPauseButton->isChecked());
    EXPECT_EQ(other->projectWindow().player().playbackSpeed(), 0);

    // And back: this one pauses when the other plays again.
    other->ui()->_nlePlayPauseButton->click();
    EXPECT_EQ(speed(), 0);
    EXPECT_FALSE(ui->_nlePlayPauseButton->isChecked());
    other.reset();
    pump();
}

// Loop toggles with the button and shows its state; split and edit points need the timeline.
TEST_F(TransportTest, LoopTogglesAndTimelineCommandsWaitForATimeline)
{
    ui->_loopButton->click();
    EXPECT_TRUE(ui->_loopButton->isChecked());
    ui->_loopButton->click();
    EXPECT_FALSE(ui->_loopButton->isChecked());

    document->projectWindow().player().setMediaSpeedAndNotify(1);
    ui->_nleSplitEntryButton->click();
    ui->_nleNextButton->click();
    menu(8);
    EXPECT_EQ(speed(), 1) << "without a timeline nothing stops";
}

}  // namespace
