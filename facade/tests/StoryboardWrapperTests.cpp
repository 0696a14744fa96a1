// The storyboard wrapper: copies, extraction and release of one item's editing playlist, the
// properties-changed flag and its notices, templates, and undo states.

#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual.h"
#include "engine/storyboard/QBMediaPlayerUndo.h"
#include "engine/storyboard/testing/RenderSignature.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualSolidColor.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

#include <gtest/gtest.h>

using namespace storyboard_test;
using Wrapper = QBObjCMediaPlayerPlayListStoryboard;
using VideoEditor = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;

namespace {

// Counts what the engine tells it.
struct Listener : GlobalCallerCallTarget, GlobalCallerPropertiesChangedDelegate, GlobalCallerFrameIndexLocationDelegate {
    // A plain count, so that a test can tell one notice from several.
    int propertiesChanged = 0;
    // Keeps the reported frames in order, so that an unwanted notice shows up as an extra element.
    std::vector<unsigned> frames;
    void playListPropertiesChangedNotification() override { ++propertiesChanged; }
    void frameIndexPlayListLocationUpdated(unsigned frame) override { frames.push_back(frame); }
};

// A wrapped storyboard of three clips.
Wrapper::Wrapper threeClips()
{
    // The clips fill frames 0 to 39, 40 to 59 and 60 to 89, 90 frames in all at 25 a second. The
    // frame numbers in the tests below rest on these ranges.
    std::unique_ptr<Storyboard> s(Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
    appendPair(*s, 40, "/clips/A.mov");
    appendPair(*s, 20, "/clips/B.mov");
    appendPair(*s, 30, "/clips/C.mov");
    // Tests must start with the flag down, or a later check that an edit raised it would prove
    // nothing.
    s->ClearPlayListPropertiesHaveChanged();
    // After release() the unique_ptr no longer deletes the storyboard; from here it is in the
    // wrapper's hands.
    return Wrapper::CreateWithCPPObject(s.release());
}

// Lends the engine object behind a wrapper; callers must not delete it and must ask again once the
// wrapper is replaced. The cast gives null for a playlist that is not a storyboard.
Storyboard* engineOf(QBObjCMediaPlayerPlayList& w)
{
    QBMediaPlayerPlayList* p = nullptr;
    EXPECT_EQ(w.getCPPObject(&p), 0);
    return dynamic_cast<Storyboard*>(p);
}

}  // namespace

TEST(StoryboardWrapper, FactoriesRefuseBadGridsAndCopiesKeepTheFlag)
{
    // Each call spoils one value of an otherwise good grid: the last argument is negative here,
    // and the next line has 0 where threeClips passes 25.
    EXPECT_FALSE(Wrapper::CreateWithWidth(1920, 1080, 1, 25, 48000, -1.0));
    EXPECT_FALSE(Wrapper::CreateWithWidth(1920, 1080, 1, 0, 48000, 1.0));
    EXPECT_FALSE(Wrapper::CreateWithCPPObject(nullptr));
    EXPECT_FALSE(Wrapper::CreateWithStoryboard(nullptr));
    // A wrapper that exists but holds no storyboard, which is a different case from the null
    // pointer above.
    Wrapper empty;
    EXPECT_FALSE(Wrapper::CreateWithStoryboard(&empty));

    auto w = threeClips();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->getType(), 2u);
    // threeClips leaves the flag down, so it is raised by hand before copying; otherwise the
    // copy's flag would say nothing about being carried over.
    w->setPropertiesHaveChanged(true);
    // Going from 25 to 50 frames a second keeps the duration and doubles the count: 90 frames
    // become 180.
    auto retimed = Wrapper::CreateWithStoryboard(w.get(), 1280, 720, 1, 50, 48000, 1.0);
    ASSERT_TRUE(retimed);
    EXPECT_TRUE(retimed->propertiesHaveChanged());
    EXPECT_EQ(retimed->_frameWidth(), 1280u);
    EXPECT_EQ(retimed->_totalNumPlayableFrames(), 180u);
    EXPECT_FALSE(Wrapper::CreateWithStoryboard(w.get(), 1280, 720, 1, 50, 48000, -2.0));
    auto copy = Wrapper::CreateWithStoryboard(w.get());
    ASSERT_TRUE(copy);
    // The comparison is by rendered content, since the copy is a different engine object.
    EXPECT_EQ(renderSignature(*engineOf(*copy)), renderSignature(*engineOf(*w)));

    // An empty wrapper answers the defaults.
    EXPECT_EQ(empty.getType(), 0u);
    EXPECT_FALSE(empty.isValid());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty.isTemplateLocked());
    EXPECT_TRUE(empty.allRequirementsSatisfiedForExportability());
    EXPECT_FALSE(empty.serialize());
    EXPECT_FALSE(empty.serializeAsTemplate());
    unsigned n = 0;
    // The out pointer is good here, so the 1 comes from the missing storyboard; bad arguments are
    // answered with 2 in the tests below.
    EXPECT_EQ(empty.getNumberOfEntriesMarkedAsReplacementRequired(&n), 1);
    EXPECT_EQ(empty.getTotalNumPlayableFrames(&n), 1);
    EXPECT_EQ(empty.setTemplateLockState(1), 1);
    EXPECT_EQ(empty.fullDump(), 1);
}

TEST(StoryboardWrapper, ExtractsEditsAndReleasesOneItemWithItsNotices)
{
    auto w = threeClips();
    // One object serves both kinds of notice, and it is registered separately for each.
    auto listener = std::make_shared<Listener>();
    ASSERT_EQ(w->addPlayListPropertiesChangedNotificationRequest(listener), 0);
    ASSERT_EQ(w->addFrameIndexPlayHeadLocationNotificationRequest(listener), 0);
    EXPECT_EQ(w->addFrameIndexPlayHeadLocationNotificationRequest(nullptr), 2);
    Storyboard* s = engineOf(*w);

    VideoEditor editor;
    // Entry 1 of track 0 is clip B. It stays extracted until the release further down, and the
    // refusals in between depend on that.
    ASSERT_EQ(w->extractAssetEditingPlayList(&editor, 10, visualAt(*s, 0, 1)), 0);
    ASSERT_TRUE(editor.isValid());
    EXPECT_EQ(editor.getType(), 10u);

    // One item at a time; a wrapper already holding one, a null target or entry is refused.
    VideoEditor second;
    EXPECT_NE(w->extractAssetEditingPlayList(&second, 10, visualAt(*s, 0, 2)), 0);
    EXPECT_FALSE(second.isValid());
    // The next three calls are each wrong in their own arguments and get 2: a target already in
    // use, no target, no entry.
    EXPECT_EQ(w->extractAssetEditingPlayList(&editor, 10, visualAt(*s, 0, 0)), 2);
    EXPECT_EQ(w->extractAssetEditingPlayList(nullptr, 10, visualAt(*s, 0, 0)), 2);
    EXPECT_EQ(w->extractAssetEditingPlayList(&second, 10, nullptr), 2);

    // An edit through the editor lands in the storyboard and raises one notice.
    QBMediaPlayerPlayList* lent = nullptr;
    ASSERT_EQ(editor.getCPPObject(&lent), 0);
    auto* visualEditor = dynamic_cast<QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual*>(lent);
    ASSERT_TRUE(visualEditor);
    // Two edits are made on purpose. The flag was down before the first and is already up at the
    // second, so the listener counts 1, not 2.
    EXPECT_EQ(visualEditor->SetOpacity(0.5), 0u);
    EXPECT_EQ(visualEditor->SetOpacity(0.25), 0u);
    EXPECT_TRUE(w->propertiesHaveChanged());
    EXPECT_EQ(listener->propertiesChanged, 1);
    double opacity = 0;
    // Read from the storyboard's own entry and not from the editor, which shows that the edit
    // reached the storyboard. The last value set, 0.25, must win.
    visualAt(*s, 0, 1)->GetOpacity(&opacity);
    EXPECT_EQ(opacity, 0.25);

    // Play-head moves notify only when asked to.
    EXPECT_EQ(w->setFrameIndexPlayHeadLocation(50), 0);
    EXPECT_EQ(w->setFrameIndexPlayHeadLocation(45, true), 0);
    EXPECT_EQ(listener->frames, std::vector<unsigned>{45});

    EXPECT_EQ(w->releaseAssetEditingPlayList(&editor), 0);
    EXPECT_TRUE(editor.isValid());  // the wrapper keeps its playlist
    // Releasing an empty wrapper or null counts as success, so callers may release without
    // checking first. Only a wrapper holding some other playlist is refused.
    VideoEditor nothing;
    EXPECT_EQ(w->releaseAssetEditingPlayList(&nothing), 0);
    EXPECT_EQ(w->releaseAssetEditingPlayList(nullptr), 0);
    EXPECT_EQ(w->releaseAssetEditingPlayList(&editor), 2);  // no longer the one extracted
    // The refused calls above left this wrapper empty, so it can be a target now that the first
    // extraction has been released.
    ASSERT_EQ(w->extractAssetEditingPlayList(&second, 10, visualAt(*s, 0, 2)), 0);
    EXPECT_EQ(w->releaseAssetEditingPlayList(&second), 0);

    // The flag must be down before it is set again. If it were still up, setting it would raise no
    // notice anyway, and the unchanged count would not show that the listener was removed.
    w->clearPropertiesHaveChanged();
    EXPECT_EQ(w->removePlayListPropertiesChangedNotificationRequest(listener), 0);
    w->setPropertiesHaveChanged(true);
    EXPECT_EQ(listener->propertiesChanged, 1);
}

// A target whose playlist is not usable refuses the extracted one; the storyboard must not go
// on pointing at the playlist that is then deleted.
TEST(StoryboardWrapper, ARefusedHandOverReleasesBeforeDeleting)
{
    auto w = threeClips();
    Storyboard* s = engineOf(*w);
    VideoEditor target;
    // A storyboard that did not read is not valid.
    auto* unread = new Storyboard;
    QBMediaPlayerSerializationObject node;
    QBMediaPlayerSerializationObject::NumericMapType none;
    node.SetMap(none);
    // The class name is the right one but the map is empty, so reading has the expected class and
    // no values to work with.
    node.SetSerializedClassName(Storyboard::kClassName);
    EXPECT_NE(unread->Deserialize(&node), 0u);
    // setCPPObject takes the address of a base class pointer, and a pointer to a Storyboard
    // pointer does not convert to that.
    QBMediaPlayerPlayList* unusable = unread;
    ASSERT_FALSE(unusable->IsValid());
    // The wrapper accepts a playlist that is not valid; the refusal comes only at extraction.
    ASSERT_EQ(target.setCPPObject(&unusable), 0);

    EXPECT_EQ(w->extractAssetEditingPlayList(&target, 10, visualAt(*s, 0, 1)), 8);
    // The storyboard moves its play head into an extracted playlist: none must be left.
    EXPECT_EQ(w->setFrameIndexPlayHeadLocation(50, true), 0);
    VideoEditor fresh;
    // Extracting the same entry again succeeds only if the refused attempt no longer counts as the
    // one item that is out.
    EXPECT_EQ(w->extractAssetEditingPlayList(&fresh, 10, visualAt(*s, 0, 1)), 0);
    EXPECT_EQ(w->releaseAssetEditingPlayList(&fresh), 0);
}

TEST(StoryboardWrapper, TemplateLockExportabilityAndTemplateSerialization)
{
    auto w = threeClips();
    Storyboard* s = engineOf(*w);
    visualAt(*s, 0, 1)->SetTemplateRestriction(QBMediaPlayerPlayListEntry::ReplacementRequired);
    EXPECT_TRUE(w->allRequirementsSatisfiedForExportability());  // unlocked
    EXPECT_FALSE(w->isTemplateLocked());

    // Cleared before each of the two setters, so that the flag shows the effect of that setter
    // alone: the first raises it, the second leaves it down.
    w->clearPropertiesHaveChanged();
    EXPECT_EQ(w->setTemplateLockState(1), 0);
    EXPECT_TRUE(w->propertiesHaveChanged());
    w->clearPropertiesHaveChanged();
    w->set_templateLockState(1);
    EXPECT_FALSE(w->propertiesHaveChanged());
    EXPECT_EQ(w->_templateLockState(), 1);
    // Once locked, the single entry marked as ReplacementRequired blocks export; with the same
    // mark and no lock, export was allowed above.
    EXPECT_FALSE(w->allRequirementsSatisfiedForExportability());
    EXPECT_EQ(w->get_numberOfEntriesMarkedAsReplacementRequired(), 1u);
    EXPECT_EQ(w->getNumberOfEntriesMarkedAsReplacementRequired(nullptr), 2);

    // Unlocked first, so that the lock found on the playlist read back can only come from
    // serializeAsTemplate.
    w->setTemplateLockState(0);
    auto stored = w->serializeAsTemplate();
    ASSERT_TRUE(stored);
    EXPECT_FALSE(w->isTemplateLocked());  // the storyboard itself is not changed
    QBMediaPlayerSerializationObject* node = nullptr;
    ASSERT_EQ(stored->getCPPObject(&node), 0u);
    // The playlist built from the node is a new object that this test must delete, hence the
    // unique_ptr.
    std::unique_ptr<QBMediaPlayerPlayList> back(QBMediaPlayerPlayList::Create(node, nullptr, nullptr));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->IsTemplateLocked());

    std::string text;
    EXPECT_EQ(w->getTotalNumPlayableFrames(&text, 1), 0);
    // 90 frames at 25 a second are 3 whole seconds, 75 frames, with 15 frames left over.
    EXPECT_EQ(text, "00:00:03:15");
    // A refused format also empties the text, so the earlier time code does not survive in it.
    EXPECT_EQ(w->getTotalNumPlayableFrames(&text, 0), 2);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(w->getPointIn(nullptr, 0), 2);
}

// Undo puts a copy of the state's storyboard in place; editing that copy must leave the state
// as it was, so that undoing and redoing over it again gives the same storyboard.
TEST(StoryboardWrapper, UndoRestoresAFreshCopyNeverTheStateItself)
{
    auto current = threeClips();
    auto history = QBMediaPlayerUndo::CreateWithMaxDepth(50);
    std::vector<std::vector<std::string>> pushed;
    // Records the signature and pushes a copy at the same moment. The state holds its own copy, so
    // later edits to the current storyboard do not reach it.
    auto push = [&] {
        pushed.push_back(renderSignature(*engineOf(*current)));
        history->pushState(QBMediaPlayerUndoState::CreateWithState(
            std::shared_ptr<Wrapper>(Wrapper::CreateWithStoryboard(current.get())), nullptr));
    };
    push();
    // Removes clip A with its sound, so pushed[0] stands for A, B, C and pushed[1] for B, C.
    ASSERT_EQ(engineOf(*current)->RemovePlayListEntryVisualAndAttachedAudible(0, 0), 0u);
    push();

    // One round is not enough. If undo handed out the state's own storyboard, the first round
    // would still pass, but its edit would spoil the state and the second round would no longer
    // match pushed[0].
    for (int round = 0; round < 2; ++round) {
        auto state = history->retrieveUndoState();
        ASSERT_TRUE(state);
        current = Wrapper::CreateWithUndoState(state.get());
        ASSERT_TRUE(current);
        EXPECT_EQ(renderSignature(*engineOf(*current)), pushed[0]) << round;
        // The user goes on editing the restored storyboard.
        ASSERT_EQ(engineOf(*current)->RemovePlayListEntryVisualAndAttachedAudible(0, 1), 0u);
        state = history->retrieveRedoState();
        ASSERT_TRUE(state);
        current = Wrapper::CreateWithUndoState(state.get());
        EXPECT_EQ(renderSignature(*engineOf(*current)), pushed[1]) << round;
    }
    EXPECT_FALSE(Wrapper::CreateWithUndoState(nullptr));
    // A state may carry an object of another type; an int in place of a storyboard must give no
    // wrapper. The temporary state lives until the end of the full expression, so the raw pointer
    // stays good during the call.
    EXPECT_FALSE(Wrapper::CreateWithUndoState(QBMediaPlayerUndoState::CreateWithState(std::make_shared<int>(1), nullptr).get()));
}

// What the application reads of entries where they stand, and a cut of a solid colour put in
// with a silence of its own length, as the shipped template is made.
TEST(StoryboardWrapper, EntriesReadInPlaceAndACutWithItsSilence)
{
    using Type = QBMediaPlayerPlayListEntry::Type;
    auto w = threeClips();
    auto solid = QBObjCMediaPlayerPlayListEntryVisualSolidColor::CreateWithNumFrames(10, 1, 25, 0.2, 0.4, 0.6, 1);
    ASSERT_TRUE(solid);
    EXPECT_EQ(w->setPlayListEntryVisualWithSilence(nullptr, 3), 2);
    // With three entries, index 3 is the end and appends, as the next call does, while 5 would
    // leave a gap.
    EXPECT_EQ(w->setPlayListEntryVisualWithSilence(solid.get(), 5), 2) << "past the end";
    EXPECT_EQ(w->setPlayListEntryVisualWithSilence(solid.get(), 3), 0);
    unsigned frames = 0, visual = 0, audible = 0;
    ASSERT_EQ(w->getTotalNumPlayableFrames(&frames), 0);
    // The 90 frames of the clips plus the 10 of the solid colour. Both tracks grow to four
    // entries, so picture and sound stay paired.
    EXPECT_EQ(frames, 100u);
    ASSERT_EQ(w->getPlayListTrackVisualNumEntries(0, &visual), 0);
    ASSERT_EQ(w->getPlayListTrackAudibleNumEntries(0, &audible), 0);
    EXPECT_EQ(visual, 4u);
    EXPECT_EQ(audible, 4u);
    unsigned silence = 0;
    ASSERT_EQ(audibleAt(*engineOf(*w), 0, 3)->GetTotalNumPlayListFrames(1, 25, &silence), 0u);
    EXPECT_EQ(silence, 10u);

    // The transition belongs to entry 0 alone, which is why the case for entry 1 expects none.
    ASSERT_EQ(w->addDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 0), 0);
    struct Case {
        unsigned index;
        Type visualType, audibleType;
        std::string file;
        bool transition;
    };
    for (const Case& c : {Case{0, Type::TypeVideo, Type::TypeClipAudio, onDisk("/clips/A.mov"), true},
                          Case{1, Type::TypeVideo, Type::TypeClipAudio, onDisk("/clips/B.mov"), false},
                          Case{3, Type::TypeSolidColor, Type::TypeSilence, "", false}}) {
        Type type = Type::TypeNone;
        // The starting values are deliberately wrong, so that a getter returning 0 without writing
        // its result is caught in the cases that expect something else.
        std::string name = "stale";
        bool flag = true;
        std::vector<std::uint8_t> metadata{1};
        EXPECT_EQ(w->getPlayListEntryVisualType(0, c.index, &type), 0);
        EXPECT_EQ(type, c.visualType) << c.index;
        EXPECT_EQ(w->getPlayListEntryAudibleType(0, c.index, &type), 0);
        EXPECT_EQ(type, c.audibleType) << c.index;
        EXPECT_EQ(w->getPlayListEntryVisualFileName(0, c.index, &name), 0);
        EXPECT_EQ(name, c.file);
        EXPECT_EQ(w->getPlayListEntryAudibleFileName(0, c.index, &name), 0);
        EXPECT_EQ(name, c.file);
        EXPECT_EQ(w->getPlayListEntryVisualHasTransition(0, c.index, &flag), 0);
        EXPECT_EQ(flag, c.transition) << c.index;
        EXPECT_EQ(w->getVisualEntryIsSystemOwnedPlaceholder(0, c.index, &flag), 0);
        EXPECT_FALSE(flag);
        EXPECT_EQ(w->getPlayListEntryVisualImporterUserData(0, c.index, &metadata), 0);
        EXPECT_TRUE(metadata.empty()) << "the fixtures' clips carry no codec metadata";
    }
    unsigned highest = 9;
    EXPECT_EQ(w->getHighestVisualTrackIndex(&highest), 0);
    EXPECT_EQ(highest, 0u);

    // No entry there, no out, or no storyboard at all.
    Type type = Type::TypeNone;
    std::string name;
    bool flag = false;
    // Entries run from 0 to 3, so 4 is the first index with nothing there; the next call names a
    // track that does not exist.
    EXPECT_EQ(w->getPlayListEntryVisualType(0, 4, &type), 2);
    EXPECT_EQ(w->getPlayListEntryAudibleFileName(7, 0, &name), 2);
    EXPECT_EQ(w->getPlayListEntryVisualHasTransition(0, 0, nullptr), 2);
    EXPECT_EQ(w->getVisualEntryIsSystemOwnedPlaceholder(0, 0, nullptr), 2);
    Wrapper empty;
    // These arguments would be in range for the filled storyboard, so the 1 is due to the empty
    // wrapper.
    EXPECT_EQ(empty.getPlayListEntryVisualType(0, 0, &type), 1);
    EXPECT_EQ(empty.getVisualEntryIsSystemOwnedPlaceholder(0, 0, &flag), 1);
    EXPECT_EQ(empty.getHighestAudibleTrackIndex(&highest), 1);
    EXPECT_EQ(empty.setPlayListEntryVisualWithSilence(solid.get(), 0), 1);
}
