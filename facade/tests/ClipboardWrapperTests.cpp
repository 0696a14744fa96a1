// The clipboard representation wrappers: ownership and the round trip through a tree.

#include "engine/playlist/QBMediaPlayerPlayListEntryTransition.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "facade/QBObjCMediaPlayerClipboardRepresentation.h"

#include <gtest/gtest.h>

using namespace storyboard_test;
using EntryWrapper = QBObjCMediaPlayerClipboardRepresentationPlayListEntry;
using TransitionWrapper = QBObjCMediaPlayerClipboardRepresentationPlayListEntryTransition;

TEST(ClipboardWrappers, RepresentationsGoThroughTreesAndStayTheWrappers)
{
    // A wrapper around nothing answers 1 and yields no tree, and a null tree yields no wrapper.
    EntryWrapper empty;
    QBMediaPlayerClipboardRepresentationPlayListEntry* lent = nullptr;
    EXPECT_EQ(empty.getCPPObject(&lent), 1);
    EXPECT_FALSE(empty.serialize());
    EXPECT_FALSE(EntryWrapper::CreateWithSerializationObject(nullptr));

    auto v = video(40);
    auto a = clip(40);
    auto* r = QBMediaPlayerClipboardRepresentationPlayListEntry::Create(v.get(), a.get());
    // The constructor takes the pointer's address, takes the representation over and sets r to
    // null, so the caller has nothing left to delete.
    EntryWrapper w(&r);
    EXPECT_FALSE(r);
    // The wrapper is filled now, so 2 is about the missing output and not about an empty wrapper.
    EXPECT_EQ(w.getCPPObject(nullptr), 2);
    auto tree = w.serialize();
    ASSERT_TRUE(tree);
    auto back = EntryWrapper::CreateWithSerializationObject(tree.get());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->getCPPObject(&lent), 0);
    // The identifier survives the trip through the tree: the rebuilt entry carries the same GUID
    // as the clip it was made from.
    EXPECT_EQ(lent->GetVisualEntry()->GetGUID(), v->GetGUID());
    // A tree of another kind does not rebuild as a transition.
    EXPECT_FALSE(TransitionWrapper::CreateWithSerializationObject(tree.get()));

    QBMediaPlayerPlayListEntryTransitionVisualDissolve d;
    auto* t = QBMediaPlayerClipboardRepresentationPlayListEntryTransition::Create(&d, 12);
    TransitionWrapper tw(&t);
    auto ttree = tw.serialize();
    auto tback = TransitionWrapper::CreateWithSerializationObject(ttree.get());
    ASSERT_TRUE(tback);
    QBMediaPlayerClipboardRepresentationPlayListEntryTransition* tl = nullptr;
    ASSERT_EQ(tback->getCPPObject(&tl), 0);
    // The 12 given at creation is stored in the tree beside the transition and comes back with it.
    EXPECT_EQ(tl->GetDuration(), 12u);
}
