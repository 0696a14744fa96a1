#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationPlayListEntry.h"
#include "engine/storyboard/tests/StoryboardFixtures.h"

#include <memory>

using namespace storyboard_test;
using Representation = QBMediaPlayerClipboardRepresentationPlayListEntry;
using Node = QBMediaPlayerSerializationObject;

TEST(ClipboardRepresentation, PairRoundTripKeepsTheSourcesIdentities)
{
    auto v = video(40);
    auto a = clip(40);
    std::unique_ptr<Representation> r(Representation::Create(v.get(), a.get()));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetVisualEntry()->GetGUID(), v->GetGUID());
    EXPECT_EQ(r->GetAudibleEntry()->GetGUID(), a->GetGUID());

    Node node;
    ASSERT_EQ(r->Serialize(&node), 0u);
    EXPECT_EQ(node.GetSerializedClassName(), "QBMediaPlayerClipboardRepresentationPlayListEntry");
    Node::NumericMapType map;
    ASSERT_EQ(node.GetMap(&map), 0u);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_TRUE(map.count(1026) && map.count(1027));

    std::unique_ptr<Representation> back(Representation::Create(&node));
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->GetVisualEntry() && back->GetAudibleEntry());
    EXPECT_EQ(back->GetVisualEntry()->GetGUID(), v->GetGUID());
    EXPECT_EQ(back->GetAudibleEntry()->GetGUID(), a->GetGUID());
    EXPECT_EQ(back->GetVisualEntry()->GetType(), QBMediaPlayerPlayListEntry::TypeVideo);
    EXPECT_EQ(back->GetAudibleEntry()->GetType(), QBMediaPlayerPlayListEntry::TypeClipAudio);
}

TEST(ClipboardRepresentation, NodesWithoutEntriesOrOfAnotherKindDoNotRebuild)
{
    auto a = clip(20);
    std::unique_ptr<Representation> audibleOnly(Representation::Create(a.get()));
    ASSERT_TRUE(audibleOnly);
    Node node;
    ASSERT_EQ(audibleOnly->Serialize(&node), 0u);
    std::unique_ptr<Representation> back(Representation::Create(&node));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->GetVisualEntry());
    ASSERT_TRUE(back->GetAudibleEntry());
    EXPECT_EQ(back->GetAudibleEntry()->GetGUID(), a->GetGUID());

    // Neither key: nothing to paste.
    Node empty;
    Node::NumericMapType none;
    empty.SetMap(none);
    empty.SetSerializedClassName(Representation::kClassName);
    EXPECT_FALSE(Representation::Create(&empty));
    Representation r;
    EXPECT_EQ(r.Deserialize(&empty), 5u);
    EXPECT_FALSE(r.IsValid());
    Node out;
    EXPECT_EQ(r.Serialize(&out), 1u);

    // Another class, another version, a null node or entry.
    node.SetSerializedClassName("QBMediaPlayerClipboardRepresentationPlayListEntryTransition");
    EXPECT_FALSE(Representation::Create(&node));
    node.SetSerializedClassName(Representation::kClassName);
    node.SetVersion(1);
    EXPECT_FALSE(Representation::Create(&node));
    EXPECT_FALSE(Representation::Create(static_cast<Node*>(nullptr)));
    EXPECT_FALSE(Representation::Create(static_cast<QBMediaPlayerPlayListEntryAudible*>(nullptr)));
    EXPECT_FALSE(Representation::Create(video(10).get(), nullptr));
}
