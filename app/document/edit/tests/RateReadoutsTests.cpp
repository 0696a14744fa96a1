// What the edit room reads out while the storyboard plays at another rate than its clips: a clip's
// In and Out in its own frames, a dissolve's length that its rate does not change, the time box
// counting frames within the storyboard's rate, and the rate line after Undo and Redo.
#include "app/document/tests/support/DocumentFixture.h"

#include "app/document/ZQSController.h"
#include "app/document/edit/EditRoomNotices.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

#include "ui_ZQSProjectDocument.h"

#include <QLabel>

#include <cmath>

namespace {

using namespace storyboard_test;
using Board = QBObjCMediaPlayerPlayListStoryboard;

// A clip of `frames` frames at `scale`/`rate`, with its sound, appended; In and Out set on source
// frames when `out` is not 0.
void appendClip(Storyboard& s, const std::string& name, unsigned frames, unsigned rate, unsigned scale, unsigned in = 0,
                unsigned out = 0)
{
    QBMediaPlayerFileInfoVideoEx info = movie(frames);
    info.rate = rate;
    info.scale = scale;
    std::unique_ptr<Video> v(Video::CreateFromFileInfo(name, info, true, nullptr));
    const auto samples = unsigned(std::llround(double(frames) * rate * 48000 / scale));
    std::unique_ptr<Clip> a(Clip::CreateFromFileInfo(name, {{48000, samples, 1}}, info, 0));
    ASSERT_TRUE(v && a);
    if (out) {
        ASSERT_EQ(v->SetFrameIndexPointIn(in), 0u);
        ASSERT_EQ(v->SetFrameIndexPointOut(out), 0u);
        ASSERT_EQ(a->SetFrameIndexPointIn(in), 0u);
        ASSERT_EQ(a->SetFrameIndexPointOut(out), 0u);
    }
    unsigned n = 0;
    s.GetNumVisualTrackEntries(0, &n);
    ASSERT_EQ(s.SetPlayListEntryVisualAndAudible(v.get(), a.get(), 0, n, 0, nullptr, nullptr), 0u);
}

class RateReadoutsTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        document = std::make_unique<ZQSController>();
        document->setMainThreadExecutor(&mainThread);
        document->initializeMediaPlayer();
        ASSERT_TRUE(document->projectWindow().player().mediaPlayer());
    }
    void TearDown() override
    {
        document->projectWindow().editRoom().handBackEditedItem();
        document.reset();
        pump();
        DocumentFixture::TearDown();
    }
    std::string box(QLabel* label) { return label->text().remove(' ').toStdString(); }
    // Takes cell `index` out as an item of `type` and shows its boxes as the trim bar's update does.
    void choose(unsigned index, int type)
    {
        auto& room = document->projectWindow().editRoom();
        room.handBackEditedItem();
        room.extractAssetEditingFulfillment(visualAt(*engine, 0, index), type);
        ASSERT_TRUE(room.editedItem()) << "cell " << index;
        room.updateMonitorState(MonitorState::EditedItem);
        room.sourcePropertiesUpdated();
        pump();
    }

    std::unique_ptr<ZQSController> document;
    Storyboard* engine = nullptr;
};

// A 30 fps clip trimmed to its frames 0 to 57, a 59.94 fps clip and a 25 fps one with a dissolve of
// a second (25 frames at 25 fps) into it, re-timed to each rate: the boxes read the same at every
// one of them (the last frame 25 or 24 fps lands on is 56, and a second at 29.97 fps spans 29.97
// frames), and the time box counts frames within the storyboard's rate.
TEST_F(RateReadoutsTest, FieldsReadInTheirOwnUnitsAtEveryStoryboardRate)
{
    std::unique_ptr<Storyboard> made(Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
    ASSERT_NO_FATAL_FAILURE(appendClip(*made, "/clips/R30.mov", 90, 1, 30, 0, 57));
    ASSERT_NO_FATAL_FAILURE(appendClip(*made, "/clips/R5994.mov", 600, 1001, 60000));
    ASSERT_NO_FATAL_FAILURE(appendClip(*made, "/clips/R25.mov", 101, 1, 25));
    ASSERT_EQ(made->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 1), 0u);
    ASSERT_EQ(made->SetStoryboardStyleTransitionDurationOnEntryVisualAndAttachedEntry(0, 1, 25, false), 0u);

    const struct Case {
        unsigned rate, scale;
        const char* playHead;  // the 59.94 fps clip at its frame 454, 7 s and 34 of its 60 frames
    } cases[] = {
        {1001, 30000, "00:00:07:17"}, {1, 30, "00:00:07:17"}, {1, 25, "00:00:07:14"},
        {1, 24, "00:00:07:13"},       {1, 12, "00:00:07:06"}, {1001, 60000, "00:00:07:34"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << "/" << c.rate);
        std::unique_ptr<Storyboard> retimed(Storyboard::Create(made.get(), 1920, 1080, c.rate, c.scale, 48000, 1.0));
        ASSERT_TRUE(retimed);
        engine = retimed.get();
        ASSERT_EQ(document->adoptPlayList(Board::CreateWithCPPObject(retimed.release())), 0);
        pump();
        Ui::ZQSProjectDocument& ui = *document->ui();

        ASSERT_NO_FATAL_FAILURE(choose(0, 10));
        EXPECT_EQ(box(ui._inTextBox), "00:00:00:00") << "the 30 fps clip's In";
        EXPECT_EQ(box(ui._outTextBox), "00:00:01:27") << "the 30 fps clip's Out";

        ASSERT_NO_FATAL_FAILURE(choose(1, 17));
        EXPECT_EQ(box(ui._outTextBox), "00:00:01:00") << "the dissolve's length";

        ASSERT_NO_FATAL_FAILURE(choose(1, 10));
        const auto item = document->projectWindow().editRoom().editedItem();
        ASSERT_EQ(item->setFrameIndexPlayHeadLocation(454), 0);
        document->projectWindow().editRoom().nleCurrentPlayHeadTextBoxUpdateValueFromCurrentEditItem();
        EXPECT_EQ(ui._nleCurrentPlayHeadTextBox->text().toStdString(), c.playHead) << "the time box";
    }
}

// Undo and Redo take the storyboard back and forth between rates: the rate line follows.
TEST_F(RateReadoutsTest, RateLineFollowsUndoAndRedo)
{
    std::unique_ptr<Storyboard> made(Storyboard::Create(1920, 1080, 1001, 30000, 48000, 1.0));
    ASSERT_NO_FATAL_FAILURE(appendClip(*made, "/clips/R2997.mov", 90, 1001, 30000));
    std::shared_ptr<Board> first = Board::CreateWithCPPObject(made.release());
    QLabel* line = document->ui()->_storyboardRateLabel;
    auto& room = document->projectWindow().editRoom();
    document->setStoryboard(first);
    room.showStoryboardRate();
    document->pushUndoStateForcingPush(true);
    // The storyboard follows a slowed clip to 24 fps, as the timeline hands over a re-timed copy.
    document->setStoryboard(Board::CreateWithStoryboard(first.get(), 1920, 1080, 1, 24, 48000, 1.0));
    room.showStoryboardRate(1001, 30000);
    document->pushUndoStateForcingPush(true);
    ASSERT_EQ(line->text(), "Now 24 fps");

    document->undo(nullptr);
    pump();
    EXPECT_EQ(line->text().toStdString(), "Now 29.97 fps") << "after Undo";
    EXPECT_TRUE(line->toolTip().contains("(was 24)")) << line->toolTip().toStdString();
    document->redo(nullptr);
    pump();
    EXPECT_EQ(line->text().toStdString(), "Now 24 fps") << "after Redo";
}

}  // namespace
