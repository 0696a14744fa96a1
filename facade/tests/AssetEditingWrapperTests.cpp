// The asset-editing wrappers: delegate refreshes and batches, play-head state requests and the
// bookkeeping of the edited storyboard item.

#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

#include <gtest/gtest.h>

using namespace storyboard_test;
using VideoEditor = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;

namespace {

// Keeps the keys in the order they arrive, so a test can compare the whole list and notice a
// missing, extra or late refresh.
struct Refreshes : QBObjCMediaPlayerPlayListAssetEditingDelegate {
    std::vector<std::string> keys;
    void refreshMedia(QBObjCMediaPlayerPlayListAssetEditing*, const std::string& key) override { keys.push_back(key); }
};

// Held in a shared_ptr by the tests, because registration and removal both take one. The full
// history is kept so that repeated states show up as equal neighbours.
struct TrimBar : GlobalCallerCallTarget, QBObjCMediaPlayerAssetEditingPlayListPlayheadStateChangedNotificationDelegate {
    std::vector<uint32_t> states;
    void assetEditingPlayListPlayHeadStateChanged(uint32_t state) override { states.push_back(state); }
};

// Three clips end to end on track 0: A fills frames 0..39, B 40..59 and C 60..89. B, the middle
// one, is extracted into the editor, so the play head can be put inside the item or beyond it.
struct Extracted {
    QBObjCMediaPlayerPlayListStoryboard::Wrapper storyboard;
    VideoEditor editor;
    Storyboard* engine = nullptr;
    explicit Extracted(bool locked = false)
    {
        std::unique_ptr<Storyboard> s(Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
        appendPair(*s, 40, "/clips/A.mov");
        appendPair(*s, 20, "/clips/B.mov");
        appendPair(*s, 30, "/clips/C.mov");
        // The lock is set before the extraction below, so with locked true the editor's item comes
        // from a playlist that is already locked.
        if (locked) s->SetTemplateLockState(QBMediaPlayerPlayList::TemplateLocked);
        // Kept as a plain pointer because s gives the storyboard up on the next line. It is for
        // looking up entries and must not be deleted here.
        engine = s.get();
        storyboard = QBObjCMediaPlayerPlayListStoryboard::CreateWithCPPObject(s.release());
        // Type 10 asks for a video editor, and entry 1 of track 0 is B. A failure is only
        // recorded: the fatal assertions need a function returning void, which a constructor is
        // not.
        EXPECT_EQ(storyboard->extractAssetEditingPlayList(&editor, 10, visualAt(*engine, 0, 1)), 0);
    }
    // The editor goes back to the storyboard while both members are still alive; the members
    // themselves are destroyed after this body.
    ~Extracted() { storyboard->releaseAssetEditingPlayList(&editor); }
};

}  // namespace

TEST(AssetEditingWrapper, BatchesSilenceTheDelegateUntilTheyEnd)
{
    Extracted f;
    Refreshes delegate;
    f.editor.setDelegate(&delegate);
    int stored = 0;
    f.editor.setIsBatchUpdating(true);
    // The setter passed in runs during the call even inside a batch: only the notice to the
    // delegate is held back, not the change.
    f.editor.setValueForKey("_opacity", [&] { stored = 1; });
    EXPECT_EQ(stored, 1);
    EXPECT_TRUE(delegate.keys.empty());
    f.editor.setIsBatchUpdating(false);
    f.editor.setValueForKey("_opacity", [&] { stored = 2; });
    // Exactly one key: the change made during the batch is not announced afterwards, when the
    // batch ends, and the one made after it is.
    EXPECT_EQ(delegate.keys, std::vector<std::string>{"_opacity"});
    // The editor was given a plain pointer, and f is destroyed after delegate, so the pointer is
    // cleared while delegate still exists. Setting a value must also work with nobody listening.
    f.editor.setDelegate(nullptr);
    f.editor.setValueForKey("_opacity", [&] { stored = 3; });
    EXPECT_EQ(stored, 3);
}

TEST(AssetEditingWrapper, PlayHeadStateReachesRegisteredTargetsOnChange)
{
    Extracted f;
    auto bar = std::make_shared<TrimBar>();
    ASSERT_EQ(f.editor.addPlayHeadStateChangedNotificationRequest(bar), 0);
    // A null target is answered with 2, while an editor without a playlist answers 1 to a good
    // target (see the empty editor in the next test).
    EXPECT_EQ(f.editor.addPlayHeadStateChangedNotificationRequest(nullptr), 2);
    // Into the item (frames 40..59), out of it, and out again (no change).
    EXPECT_EQ(f.storyboard->setFrameIndexPlayHeadLocation(50, true), 0);
    EXPECT_EQ(f.storyboard->setFrameIndexPlayHeadLocation(80, true), 0);
    EXPECT_EQ(f.storyboard->setFrameIndexPlayHeadLocation(85, true), 0);
    ASSERT_FALSE(bar->states.empty());
    // 1 is the state heard with the play head outside the item: frames 80 and 85 both lie in C.
    EXPECT_EQ(bar->states.back(), 1u);
    // The move from 80 to 85 changes nothing and so must not be reported. The number of reports is
    // left open; only equal neighbours are ruled out.
    for (size_t i = 1; i < bar->states.size(); ++i) EXPECT_NE(bar->states[i], bar->states[i - 1]);
    const size_t heard = bar->states.size();
    EXPECT_EQ(f.editor.removePlayHeadStateChangedNotificationRequest(bar), 0);
    // Going back into the item changes the state again, so an unchanged count shows that the
    // removal took effect.
    EXPECT_EQ(f.storyboard->setFrameIndexPlayHeadLocation(50, true), 0);
    EXPECT_EQ(bar->states.size(), heard);

    std::string text;
    EXPECT_EQ(f.editor.getPlayHeadLocation(&text, 1), 0);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(f.editor.getPlayHeadLocation(nullptr, 1), 2);
}

TEST(AssetEditingWrapper, SelectionIdentifiersTemplateLockAndDefaults)
{
    Extracted f(true);
    // Both start at 9, which is neither expected answer, so 0 and 1 can only have been written by
    // the call.
    unsigned track = 9, entry = 9;
    // Each output may be null when the caller does not want it. B is the second entry of the first
    // track, hence track 0, entry 1.
    EXPECT_EQ(f.editor.getSelectionIdentifyingType(nullptr, &track, &entry, true), 0);
    EXPECT_EQ(track, 0u);
    EXPECT_EQ(entry, 1u);
    int type = 0;
    EXPECT_EQ(f.editor.getSelectionIdentifyingType(&type, nullptr, nullptr, true), 0);
    EXPECT_EQ(type, 10);
    EXPECT_TRUE(f.editor.isEditingEntryExtractedFromTemplateLockedPlayList());
    EXPECT_FALSE(f.editor.representsSourceBinAsset());

    // The video editor answers the template keys with its clip's flags; the restriction of a
    // locked template's item is not changed.
    f.editor.set_templateSourcePropertiesBakedIn(true);
    EXPECT_TRUE(f.editor._templateSourcePropertiesBakedIn());
    EXPECT_FALSE(f.editor._templateSourceHidePropertiesBakedIn());
    EXPECT_EQ(f.editor.setTemplateRestriction(3), 4);

    // An editor that was never given a playlist: the calls returning a status give 1, and the
    // yes-or-no questions are answered with false.
    VideoEditor empty;
    EXPECT_EQ(empty.getSelectionIdentifyingType(&type, &track, &entry, true), 1);
    EXPECT_FALSE(empty.isEditingEntryExtractedFromTemplateLockedPlayList());
    EXPECT_FALSE(empty.extractablePlayListBeingEditedPropertiesHaveChanged());
    EXPECT_EQ(empty.addPlayHeadStateChangedNotificationRequest(std::make_shared<TrimBar>()), 1);
}

TEST(AssetEditingWrapper, OnALockedTemplateASpeedSetsOnlyTheMultiplier)
{
    Extracted f(true);
    double speedBefore = 0;
    QBMediaPlayerPlayList* lent = nullptr;
    ASSERT_EQ(f.editor.getCPPObject(&lent), 0);
    // The engine's editor is reached through the lent pointer, so the speed is read beneath the
    // wrapper as well as from it. It still belongs to f.editor.
    auto* engineEditor = dynamic_cast<QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo*>(lent);
    ASSERT_TRUE(engineEditor);
    ASSERT_EQ(engineEditor->GetSpeed(&speedBefore), 0u);
    // The sign is dropped: -0.5 is stored as a multiplier of 0.5, and _speed() reads back the same
    // 0.5.
    ASSERT_EQ(f.editor.setSpeed(-0.5), 0);
    EXPECT_EQ(f.editor._speedMultiplier(), 0.5);
    EXPECT_EQ(f.editor._speed(), 0.5);
    double speedAfter = 0;
    ASSERT_EQ(engineEditor->GetSpeed(&speedAfter), 0u);
    // The engine's own speed stays exactly as it was; on a locked template the request goes into
    // the multiplier alone.
    EXPECT_EQ(speedAfter, speedBefore);
}
