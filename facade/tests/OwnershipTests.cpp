// Wrappers own what they are given: they take it over once, lend it, and delete it when they go.

#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListEntryAudibleAudio.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualSolidColor.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualTitle.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

// Callers reach the editors through these bases.
template <class Derived, class Base>
constexpr bool kIsA = std::is_base_of_v<Base, Derived>;
// Checked at compile time, so a wrapper moved to another base stops the build instead of failing a
// test run. The trait follows the whole inheritance chain, so a class added between the two names
// still passes.
static_assert(kIsA<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo,
                   QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength>);
static_assert(kIsA<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle,
                   QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength>);
static_assert(kIsA<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio,
                   QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength>);
// The visual and audible branches meet again at this base. Together with the assertions below,
// this chains a title or video editor up to QBObjCMediaPlayerPlayList, the base whose pointer type
// the last part of the playlist test uses.
static_assert(kIsA<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual,
                   QBObjCMediaPlayerPlayListAssetEditingStoryboard>);
static_assert(kIsA<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible,
                   QBObjCMediaPlayerPlayListAssetEditingStoryboard>);
static_assert(kIsA<QBObjCMediaPlayerPlayListAssetEditingStoryboard, QBObjCMediaPlayerPlayListAssetEditing>);
static_assert(kIsA<QBObjCMediaPlayerPlayListAssetEditing, QBObjCMediaPlayerPlayList>);
static_assert(kIsA<QBObjCMediaPlayerPlayListStoryboard, QBObjCMediaPlayerPlayList>);
// The one negative check: the storyboard wrapper is a playlist wrapper but stays outside the
// editing branch, so it must not convert to an editing pointer.
static_assert(!kIsA<QBObjCMediaPlayerPlayListStoryboard, QBObjCMediaPlayerPlayListAssetEditing>);
static_assert(kIsA<QBObjCMediaPlayerPlayListEntryAudibleAudio, QBObjCMediaPlayerPlayListEntryAudible>);
static_assert(kIsA<QBObjCMediaPlayerPlayListEntryVisualVideo, QBObjCMediaPlayerPlayListEntryVisual>);
static_assert(kIsA<QBObjCMediaPlayerPlayListEntryVisualTitle, QBObjCMediaPlayerPlayListEntryVisual>);
static_assert(kIsA<QBObjCMediaPlayerPlayListEntryVisualSolidColor, QBObjCMediaPlayerPlayListEntryVisual>);

// Engine objects that say when they are deleted.
class WatchedStoryboard : public QBMediaPlayerPlayListStoryboard {
public:
    // The flag belongs to the test and must outlive this object, because the destructor writes
    // through the pointer.
    explicit WatchedStoryboard(bool* deleted) : deleted_(deleted) {}
    // The override compiles only while the base destructor is virtual, which a delete through a
    // base pointer needs in order to reach this body.
    ~WatchedStoryboard() override { *deleted_ = true; }

private:
    bool* deleted_;
};

class WatchedSilence : public QBMediaPlayerPlayListEntryAudibleSilence {
public:
    explicit WatchedSilence(bool* deleted) : deleted_(deleted) {}
    ~WatchedSilence() override { *deleted_ = true; }

private:
    bool* deleted_;
};

class WatchedSolidColor : public QBMediaPlayerPlayListEntryVisualSolidColor {
public:
    explicit WatchedSolidColor(bool* deleted) : deleted_(deleted) {}
    ~WatchedSolidColor() override { *deleted_ = true; }

private:
    bool* deleted_;
};

}  // namespace

TEST(PlayListWrapperOwnership, TakesOverOnceLendsAndDeletes)
{
    // Declared outside the block so they can still be read after the wrapper is destroyed at its
    // closing brace.
    bool firstDeleted = false, secondDeleted = false;
    {
        // A subclass wrapper answers with the ownership it inherits.
        QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle wrapper;
        QBMediaPlayerPlayList* lent = nullptr;
        EXPECT_EQ(wrapper.getCPPObject(&lent), 1);
        // Two kinds of null are refused with the same status 2: no pointer at all, and below, a
        // pointer to a null playlist.
        EXPECT_EQ(wrapper.setCPPObject(nullptr), 2);
        QBMediaPlayerPlayList* none = nullptr;
        EXPECT_EQ(wrapper.setCPPObject(&none), 2);
        // Still 1, the status of an empty wrapper: a refused null does not use up the single
        // takeover, so the set that follows can succeed.
        EXPECT_EQ(wrapper.getCPPObject(&lent), 1);

        // Typed as the base because the setter takes the address of the caller's pointer, and a
        // WatchedStoryboard** does not convert to QBMediaPlayerPlayList**.
        QBMediaPlayerPlayList* first = new WatchedStoryboard(&firstDeleted);
        // Kept separately because a successful takeover nulls the caller's pointer, leaving
        // nothing to compare the lent address with.
        QBMediaPlayerPlayList* const firstAddress = first;
        ASSERT_EQ(wrapper.setCPPObject(&first), 0);
        EXPECT_EQ(first, nullptr);

        // A filled wrapper refuses another and leaves it to the caller.
        QBMediaPlayerPlayList* second = new WatchedStoryboard(&secondDeleted);
        QBMediaPlayerPlayList* const secondAddress = second;
        // Status 8 means already filled, as distinct from 2 for a null argument. The caller's
        // pointer is nulled only on success, so it shows who has to delete.
        EXPECT_EQ(wrapper.setCPPObject(&second), 8);
        EXPECT_EQ(second, secondAddress);
        delete second;
        EXPECT_TRUE(secondDeleted);

        EXPECT_EQ(wrapper.getCPPObject(nullptr), 2);
        ASSERT_EQ(wrapper.getCPPObject(&lent), 0);
        EXPECT_EQ(lent, firstAddress);
        // Lending twice lends the same playlist; nothing is given away.
        ASSERT_EQ(wrapper.getCPPObject(&lent), 0);
        EXPECT_EQ(lent, firstAddress);
        // Checked just before the block ends, so the deletion seen after it can only come from the
        // wrapper's destruction.
        EXPECT_FALSE(firstDeleted);
    }
    EXPECT_TRUE(firstDeleted);

    // Through the root's pointer as well.
    bool deleted = false;
    std::unique_ptr<QBObjCMediaPlayerPlayList> root = std::make_unique<QBObjCMediaPlayerPlayListStoryboard>();
    QBMediaPlayerPlayList* p = new WatchedStoryboard(&deleted);
    ASSERT_EQ(root->setCPPObject(&p), 0);
    // Destroys a storyboard wrapper through its base type, so the flag shows that the playlist
    // goes too when only the root type is known.
    root.reset();
    EXPECT_TRUE(deleted);
}

// Entries are handed over in the constructor, which returns no status. A null input therefore
// shows up afterwards as an empty wrapper, with getCPPObject answering 1.
TEST(EntryWrapperOwnership, TakenOverAtConstructionLentAndDeleted)
{
    // Audible entries.
    {
        QBObjCMediaPlayerPlayListEntryAudibleAudio empty;
        QBMediaPlayerPlayListEntryAudible* lent = nullptr;
        EXPECT_EQ(empty.getCPPObject(&lent), 1);
        QBObjCMediaPlayerPlayListEntryAudibleAudio fromNullPointer(nullptr);
        EXPECT_EQ(fromNullPointer.getCPPObject(&lent), 1);
        QBMediaPlayerPlayListEntryAudible* none = nullptr;
        QBObjCMediaPlayerPlayListEntryAudibleAudio fromNullEntry(&none);
        EXPECT_EQ(fromNullEntry.getCPPObject(&lent), 1);
    }
    bool silenceDeleted = false;
    {
        QBMediaPlayerPlayListEntryAudible* entry = new WatchedSilence(&silenceDeleted);
        QBMediaPlayerPlayListEntryAudible* const address = entry;
        // Uses the audible base wrapper directly, so taking over, lending and deleting are shown
        // to work without a subclass.
        QBObjCMediaPlayerPlayListEntryAudible wrapper(&entry);
        EXPECT_EQ(entry, nullptr);
        EXPECT_EQ(wrapper.getCPPObject(nullptr), 2);
        QBMediaPlayerPlayListEntryAudible* lent = nullptr;
        ASSERT_EQ(wrapper.getCPPObject(&lent), 0);
        EXPECT_EQ(lent, address);
        EXPECT_FALSE(silenceDeleted);
    }
    EXPECT_TRUE(silenceDeleted);

    // Visual entries.
    {
        QBObjCMediaPlayerPlayListEntryVisualTitle empty;
        QBMediaPlayerPlayListEntryVisual* lent = nullptr;
        EXPECT_EQ(empty.getCPPObject(&lent), 1);
        QBMediaPlayerPlayListEntryVisual* none = nullptr;
        QBObjCMediaPlayerPlayListEntryVisualVideo fromNullEntry(&none);
        EXPECT_EQ(fromNullEntry.getCPPObject(&lent), 1);
    }
    bool colourDeleted = false;
    {
        QBMediaPlayerPlayListEntryVisual* entry = new WatchedSolidColor(&colourDeleted);
        QBMediaPlayerPlayListEntryVisual* const address = entry;
        // Held by its base type, so leaving the block deletes the solid colour wrapper through a
        // base pointer and must still delete the entry.
        std::unique_ptr<QBObjCMediaPlayerPlayListEntryVisual> wrapper =
            std::make_unique<QBObjCMediaPlayerPlayListEntryVisualSolidColor>(&entry);
        EXPECT_EQ(entry, nullptr);
        EXPECT_EQ(wrapper->getCPPObject(nullptr), 2);
        QBMediaPlayerPlayListEntryVisual* lent = nullptr;
        ASSERT_EQ(wrapper->getCPPObject(&lent), 0);
        EXPECT_EQ(lent, address);
        EXPECT_FALSE(colourDeleted);
    }
    EXPECT_TRUE(colourDeleted);
}
