// The storyboard entry panels: the video panel's buttons inside one undo step, speed steps,
// the speed keyframe flag and navigation; the audio panel's resets and its first narrowing.
#include "PanelTestSupport.h"

#include "app/corrections/panels/StoryboardEntryPanels.h"
#include "facade/StoryboardNotificationNames.h"
#include "platform/notify/NotificationCenter.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace qb::panels {
namespace {

using test::RecordingContent;
using test::RecordingOwner;

// The notifications the panel posts about itself, in order.
class PostedNotifications {
public:
    // Each observer is registered for this one panel, so posts by other senders are not recorded.
    // The callbacks capture this, so the object has to stay where it was built.
    explicit PostedNotifications(const void* panel)
    {
        for (const char* name : {kZV_Notification_SuspendAutoPushingUndoState, kZV_Notification_ResumeAutoPushingUndoState,
                                 facade::kScanPlayListAndUpdatePlayListPropertiesAsNeededNotification}) {
            observers_.emplace_back(platform::NotificationCenter::defaultCenter(), name, panel,
                                    [this](const platform::Notification& n) { names.push_back(short_(n.name)); });
        }
    }
    // Declared before observers_ and so destroyed after them: the callbacks are gone before the
    // vector they write to.
    std::vector<std::string> names;

private:
    static std::string short_(const std::string& n)
    {
        if (n == kZV_Notification_SuspendAutoPushingUndoState) return "suspend";
        if (n == kZV_Notification_ResumeAutoPushingUndoState) return "resume";
        // Only three names are subscribed, so whatever is neither suspend nor resume must be the
        // scan.
        return "scan";
    }
    std::vector<platform::ScopedObserver> observers_;
};

std::unique_ptr<expandableVideo> videoPanel()
{
    return expandablePanel::expandablePanelWithNib<expandableVideo>(QStringLiteral("StudioVideoExpandable"), true, 0);
}

TEST(VideoPanel, ButtonsMakeOneUndoStep)
{
    // Each row is a button index and the exact writes it causes, in order. The order counts:
    // button 1 sends _keyframesExist last, button 2 sends it first.
    struct Case {
        int index;
        std::vector<std::pair<std::string, Value>> sent;
    } cases[] = {
        {0, {{"_opacityFadeInDurationSeconds", Value(0)}, {"_opacityFadeOutDurationSeconds", Value(0)},
             {"_unsignedSpeed", Value(1)}, {"_reverseUnsignedSpeed", Value(false)}}},
        {1, {{"_speedMultiplier", Value(1)}, {"_playbackBeginsInForwardDirection", Value(true)}, {"_keyframesExist", Value(true)}}},
        {2, {{"_keyframesExist", Value(true)}, {"_speedMultiplier", Value(1)}, {"_playbackBeginsInForwardDirection", Value(true)}}},
        {3, {{"_opacityFadeInDurationSeconds", Value(0)}}},
        {4, {{"_opacityFadeOutDurationSeconds", Value(0)}}},
        {9, {{"_unsignedSpeed", Value(1)}, {"_reverseUnsignedSpeed", Value(false)}, {"_keyframesExist", Value(true)}}},
        {7, {}},
        {12, {}},
    };
    for (const auto& c : cases) {
        auto video = videoPanel();
        RecordingContent content;
        // Two is the lowest node count at which keyframes are taken to exist, in keeping with the
        // true expected in rows 1, 2 and 9.
        content.values["_rampedSpeedNodeCount"] = Value(2);
        video->setContent(&content);
        // setContent() itself sends _keyframesExist, so the record is emptied to leave the
        // button's writes alone.
        content.sent.clear();
        PostedNotifications posted(video.get());
        test::press(*video, makeTag(11, c.index));
        EXPECT_EQ(content.sent, c.sent) << c.index;
        // The scan has to fall between suspend and resume to belong to the same undo step. Buttons
        // 7 and 12 write nothing and still post all three.
        EXPECT_EQ(posted.names, (std::vector<std::string>{"suspend", "scan", "resume"})) << c.index;
    }

    // Another group's tag passes up without a notification.
    auto video = videoPanel();
    PostedNotifications posted(video.get());
    // Group 9 is the one the audio panel answers to.
    test::press(*video, makeTag(9, 0));
    EXPECT_TRUE(posted.names.empty());
}

TEST(VideoPanel, KeyframesNeedTwoSpeedNodes)
{
    // The counts 1 and 2 sit on either side of the limit; 0 and 5 show that it holds further out.
    for (const auto& [nodes, exist] : {std::pair{0, false}, {1, false}, {2, true}, {5, true}}) {
        auto video = videoPanel();
        RecordingContent content;
        content.values["_rampedSpeedNodeCount"] = Value(nodes);
        video->setContent(&content);
        // Fatal, because back() on an empty vector is undefined.
        ASSERT_FALSE(content.sent.empty());
        EXPECT_EQ(content.sent.back(), std::make_pair(std::string("_keyframesExist"), Value(exist))) << nodes;
    }
}

TEST(VideoPanel, SpeedStepsStayInsideTheLimits)
{
    // Doubling 80 would give 160 and stops at 100; halving 0.0001 stays at 0.0001. The other rows
    // lie inside the limits and simply double or halve, as 0.01 becomes 0.005.
    struct Case {
        double speed;
        bool doubled;
        float expected;
    } cases[] = {{80, true, 100}, {1, true, 2}, {0.01, false, 0.005f}, {0.0001, false, 0.0001f}, {2, false, 1}};
    for (const auto& c : cases) {
        auto video = videoPanel();
        RecordingContent content;
        content.values["_speedMultiplier"] = Value(c.speed);
        video->setContent(&content);
        content.sent.clear();
        PostedNotifications posted(video.get());
        if (c.doubled)
            video->doubleClipSpeedClicked();
        else
            video->halfClipSpeedClicked();
        ASSERT_EQ(content.sent.size(), 1u) << c.speed;
        EXPECT_EQ(content.sent[0].first, "_speedMultiplier");
        // Compared as floats because expected is one: 0.005f is not the same number as the double
        // 0.005.
        EXPECT_FLOAT_EQ(float(*content.sent[0].second.toDouble()), c.expected) << c.speed;
        // Unlike the tagged buttons, a speed step posts no scan between the two.
        EXPECT_EQ(posted.names, (std::vector<std::string>{"suspend", "resume"}));
    }
    // The field shows the factor as a percentage.
    auto video = videoPanel();
    RecordingContent content;
    content.values["_speedMultiplier"] = Value(80.0);
    video->setContent(&content);
    // 80.0 times 100, shown without decimals.
    EXPECT_EQ(video->outlet<QLineEdit>("_videoSpeedMultiplierText")->text(), QStringLiteral("8000%"));
}

TEST(VideoPanel, SpeedNodeNavigation)
{
    auto video = videoPanel();
    RecordingContent content;
    RecordingOwner owner;
    // The owner is set first, so the single refresh counted further down also shows that
    // setContent() asks for none.
    video->setDelegate(&owner);
    video->setContent(&content);

    // Not a video item: only the notifications.
    content.sent.clear();
    test::press(*video, makeTag(11, 5));
    EXPECT_TRUE(content.directions.empty());
    EXPECT_TRUE(content.sent.empty());

    content.video = true;
    content.nextNode = 0.25;
    // Button 6 looks forward and is recorded as 1, button 5 looks back as -1. The position the
    // content answers with is where the play head is sent, and the owner is then asked to redraw.
    test::press(*video, makeTag(11, 6));
    EXPECT_EQ(content.directions, std::vector<int>{1});
    EXPECT_EQ(content.playHeadMoves, std::vector<double>{0.25});
    EXPECT_EQ(owner.refreshes.size(), 1u);

    // No node that way: the play head stays and nothing is redrawn.
    content.nextNode.reset();
    test::press(*video, makeTag(11, 5));
    // The content is still asked for a node; only the move and the redraw depend on its answer.
    EXPECT_EQ(content.directions, (std::vector<int>{1, -1}));
    EXPECT_EQ(content.playHeadMoves.size(), 1u);
    EXPECT_EQ(owner.refreshes.size(), 1u);

    content.onSpeedKeyframe = true;
    // With the content reporting a speed keyframe, this call alone asks the owner for a redraw,
    // with no button pressed.
    video->updateExpandableVideoKeysForKVO();
    EXPECT_EQ(owner.refreshes.size(), 2u);
}

TEST(AudioPanel, ResetsAndFirstNarrowing)
{
    struct Case {
        int index;
        std::vector<std::pair<std::string, Value>> sent;
    } cases[] = {
        {0, {{"_gainFadeInDurationSeconds", Value(0)}, {"_gainFadeOutDurationSeconds", Value(0)},
             {"_normalizedMasterGain", Value(1)}}},
        {1, {{"_gainFadeInDurationSeconds", Value(0)}}},
        {3, {{"_normalizedMasterGain", Value(1)}}},
        {4, {}},
    };
    for (const auto& c : cases) {
        auto audio = expandablePanel::expandablePanelWithNib<expandableAudio>(QStringLiteral("audioExpandable"), true, 0);
        RecordingContent content;
        // The record is not emptied after this, so the comparison below also proves that the audio
        // panel writes nothing when it receives its content.
        audio->setContent(&content);
        test::press(*audio, makeTag(9, c.index));
        EXPECT_EQ(content.sent, c.sent) << c.index;
    }

    // The two panels differ only in the second argument. With false, each slider gives up 16
    // pixels of width.
    auto overlay = expandablePanel::expandablePanelWithNib<expandableAudio>(QStringLiteral("audioExpandable"), true, 0);
    auto legacy = expandablePanel::expandablePanelWithNib<expandableAudio>(QStringLiteral("audioExpandable"), false, 0);
    for (const char* row : {"_fadeInSlider", "_fadeOutSlider", "_audioGainSlider"})
        EXPECT_EQ(legacy->outlet<QWidget>(row)->width(), overlay->outlet<QWidget>(row)->width() - 16) << row;
    // The stepper keeps its place in the row by moving left by the same 16 pixels.
    EXPECT_EQ(legacy->outlet<QWidget>("_audioGainStepper")->x(), overlay->outlet<QWidget>("_audioGainStepper")->x() - 16);
}

}  // namespace
}  // namespace qb::panels
