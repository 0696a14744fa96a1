/*
 * Tests for the clipboard representations of entries, transitions and codec metadata: one is
 * built, written to a serialization node, rebuilt and compared with its source. Rebuilding goes
 * through Create, which returns null for a node it refuses, or through Deserialize, which reports
 * a code on an existing object. paste() sends a node through a nested array, chooses the class to
 * rebuild from the stored class name and hands the result to a collection. checkGolden() ties the
 * stored forms to files, and erase() takes keys out of a node to make it incomplete.
 */
#include "engine/foundation/QBMediaPlayerSerializationArray.h"
#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/testing/Baseline.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationCollection.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace storyboard_test;
using Representation = QBMediaPlayerClipboardRepresentationPlayListEntry;
using Node = QBMediaPlayerSerializationObject;

namespace {

// Works on a local copy of the map, so the node changes only at SetMap. Pointers to the removed
// child must not be used afterwards. A key that is not there changes nothing.
void erase(Node* parent, unsigned long long key)
{
    Node::NumericMapType m;
    parent->GetMap(&m);
    m.erase(key);  // the node frees the children it is not given back
    parent->SetMap(m);
}

}  // namespace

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
    // The name is spelled out instead of using kClassName, so that a change of the constant, which
    // would change the stored form, fails here.
    EXPECT_EQ(node.GetSerializedClassName(), "QBMediaPlayerClipboardRepresentationPlayListEntry");
    Node::NumericMapType map;
    ASSERT_EQ(node.GetMap(&map), 0u);
    // Two keys in total, and both of them known: nothing else is written for a pair.
    EXPECT_EQ(map.size(), 2u);
    EXPECT_TRUE(map.count(1026) && map.count(1027));

    std::unique_ptr<Representation> back(Representation::Create(&node));
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->GetVisualEntry() && back->GetAudibleEntry());
    EXPECT_EQ(back->GetVisualEntry()->GetGUID(), v->GetGUID());
    EXPECT_EQ(back->GetAudibleEntry()->GetGUID(), a->GetGUID());
    // The entries come back as their own kinds, not just as some visual and some audible entry.
    EXPECT_EQ(back->GetVisualEntry()->GetType(), QBMediaPlayerPlayListEntry::TypeVideo);
    EXPECT_EQ(back->GetAudibleEntry()->GetType(), QBMediaPlayerPlayListEntry::TypeClipAudio);
}

TEST(ClipboardRepresentation, NodesWithoutEntriesOrOfAnotherKindDoNotRebuild)
{
    auto a = clip(20);
    // The overload with one entry leaves the other side null, and that must survive the round trip
    // without being taken for a damaged node.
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
    // The node gets a real but empty map and the right class name, so the refusal can come only
    // from the missing entries.
    Node::NumericMapType none;
    empty.SetMap(none);
    empty.SetSerializedClassName(Representation::kClassName);
    EXPECT_FALSE(Representation::Create(&empty));
    // Create reports failure as null, so a bare object is used to see the code. After the failed
    // read it is invalid and refuses to be written.
    Representation r;
    EXPECT_EQ(r.Deserialize(&empty), 5u);
    EXPECT_FALSE(r.IsValid());
    Node out;
    EXPECT_EQ(r.Serialize(&out), 1u);

    // Another class, another version, a null node or entry.
    node.SetSerializedClassName("QBMediaPlayerClipboardRepresentationPlayListEntryTransition");
    EXPECT_FALSE(Representation::Create(&node));
    // The right class name is put back first, so that the version is the one thing wrong with the
    // node.
    node.SetSerializedClassName(Representation::kClassName);
    node.SetVersion(1);
    EXPECT_FALSE(Representation::Create(&node));
    // The casts choose the overload, as a bare nullptr would fit several of them.
    EXPECT_FALSE(Representation::Create(static_cast<Node*>(nullptr)));
    EXPECT_FALSE(Representation::Create(static_cast<QBMediaPlayerPlayListEntryAudible*>(nullptr)));
    // The overload for a pair needs both entries. A representation with one side is made through
    // the overload that takes one entry.
    EXPECT_FALSE(Representation::Create(video(10).get(), nullptr));
}

// ---- Transitions, codec metadata and the paste collection ----

namespace {

using TransitionRep = QBMediaPlayerClipboardRepresentationPlayListEntryTransition;
using MetadataRep = QBMediaPlayerClipboardRepresentationQuorbeamMetadata;
using Collection = QBMediaPlayerClipboardRepresentationCollection;

// One well-formed tuple: tag "GAMA", a 4-byte integer payload.
const std::vector<unsigned char> kTuple = {'G', 'A', 'M', 'A', 4, 0, 0, 'L', 1, 2, 3, 4};

std::unique_ptr<QBMediaPlayerImporterUserDataQBHD> metadata(const std::vector<unsigned char>& bytes)
{
    return std::unique_ptr<QBMediaPlayerImporterUserDataQBHD>(
        QBMediaPlayerImporterUserDataQBHD::Create(bytes.data(), bytes.size()));
}

std::unique_ptr<TransitionRep> sampleTransition()
{
    // Both transitions are locals that end with this function, so the representation has to hold
    // copies of its own.
    QBMediaPlayerPlayListEntryTransitionVisualDissolve d;
    d.SetFrontEntryNormalizedTransitionStart(0.8);
    d.SetBackEntryNormalizedTransitionEnd(0.2);
    QBMediaPlayerPlayListEntryTransitionAudibleOverlap o;
    return std::unique_ptr<TransitionRep>(TransitionRep::Create(&d, &o, 45));
}

std::unique_ptr<Representation> sampleEntry()
{
    // Colour and silence both last 50 frames at 25 per second, but the two factories take the
    // frame count in different positions.
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualSolidColor> solid(
        QBMediaPlayerPlayListEntryVisualSolidColor::Create(0.1, 0.2, 0.3, 1.0, 50, 1, 25));
    std::unique_ptr<QBMediaPlayerPlayListEntryAudibleSilence> silence(
        QBMediaPlayerPlayListEntryAudibleSilence::CreateUsingNumberOfVideoFrames(1, 25, 50, 48000));
    // The paste test reads this value back to see that an entry's settings travel with it.
    solid->SetOpacity(0.75);
    return std::unique_ptr<Representation>(Representation::Create(solid.get(), silence.get()));
}

// What the timeline control does: the node goes to the pasteboard as a nested array, comes
// back and is rebuilt by its class name into the paste collection.
unsigned paste(Node* copied, Collection& into)
{
    // Returns 5 when a conversion yields no array or a class cannot be rebuilt, 4 for a class name
    // that is not known here, and otherwise the code of the step that ended the paste.
    auto array = SerializationObjectToNSArray(copied);
    if (!array) return 5;
    Node pasted;
    if (unsigned s = NSArrayToSerializationObject(&*array, &pasted)) return s;
    const std::string name = pasted.GetSerializedClassName();
    if (name == Representation::kClassName) {
        // The new representation is handed to the collection and is not deleted here.
        auto* r = Representation::Create(&pasted);
        return r ? into.AddPlayListEntry(r) : 5;
    }
    if (name == TransitionRep::kClassName) {
        auto* r = TransitionRep::Create(&pasted);
        return r ? into.AddPlayListEntryTransition(r) : 5;
    }
    if (name == MetadataRep::kClassName) {
        auto* r = MetadataRep::Create(&pasted);
        return r ? into.AddQuorbeamMetadata(r) : 5;
    }
    return 4;
}

// The stored form of each representation is fixed by a golden file that is read, rebuilt and
// written again. QB_UPDATE_BASELINES=1 writes the files afresh from the samples.
template <class R>
void checkGolden(const std::string& name, const std::function<std::unique_ptr<R>()>& sample)
{
    // After writing the file the function goes on to the normal check, so a fresh file is also
    // read and rebuilt once.
    if (std::getenv("QB_UPDATE_BASELINES")) {
        Node n;
        ASSERT_EQ(sample()->Serialize(&n), 0u);
        ASSERT_EQ(compareWithBaseline(&n, name), "");
    }
    Node stored;
    // ASSERT leaves this function alone, not the test that called it, so a bad file does not keep
    // the next ones from being checked.
    ASSERT_EQ(JsonToSerializationObject(readBaseline(name), &stored), 0u) << name;
    // The comparison starts from the stored file and not from a new sample, so it shows that data
    // already written can still be read and is written back unchanged.
    std::unique_ptr<R> r(R::Create(&stored));
    ASSERT_TRUE(r) << name;
    Node again;
    ASSERT_EQ(r->Serialize(&again), 0u);
    EXPECT_EQ(compareWithBaseline(&again, name), "");
}

}  // namespace

TEST(ClipboardRepresentation, StoredFormsMatchTheGoldenFiles)
{
    // The template argument has to be named, because it cannot be deduced from a plain function or
    // a lambda passed as std::function.
    checkGolden<Representation>("entry_representation.json", sampleEntry);
    checkGolden<TransitionRep>("transition_representation.json", sampleTransition);
    checkGolden<MetadataRep>("metadata_representation.json", [] {
        // The metadata object is a temporary that ends with this statement, so the representation
        // must keep its own bytes.
        return std::unique_ptr<MetadataRep>(MetadataRep::Create(metadata(kTuple).get()));
    });
}

TEST(ClipboardRepresentation, EveryKindIsCopiedAndPastedThroughTheNestedArray)
{
    auto entry = sampleEntry();
    auto transition = sampleTransition();
    std::unique_ptr<MetadataRep> meta(MetadataRep::Create(metadata(kTuple).get()));
    ASSERT_TRUE(entry && transition && meta);

    Collection c;
    // The entry is in the list twice. Four pastes therefore give two entries, one transition and
    // one metadata item, each kind counted from index 0 in its own list.
    for (QBMediaPlayerClipboardRepresentation* r : std::initializer_list<QBMediaPlayerClipboardRepresentation*>{
             entry.get(), transition.get(), meta.get(), entry.get()}) {
        Node copied;
        ASSERT_EQ(r->Serialize(&copied), 0u);
        EXPECT_EQ(paste(&copied, c), 0u);
    }
    ASSERT_EQ(c.NumPlayListEntries(), 2u);
    ASSERT_EQ(c.NumPlayListEntryTransitions(), 1u);
    ASSERT_EQ(c.NumQuorbeamMetadatas(), 1u);
    // An index past the end gives null; with two entries, 2 is the first such index.
    EXPECT_FALSE(c.PlayListEntry(2));

    // This is the second paste of the same entry. It still carries the source's GUIDs, so pasting
    // does not hand out new ones.
    auto* e = c.PlayListEntry(1);
    ASSERT_TRUE(e->GetVisualEntry() && e->GetAudibleEntry());
    EXPECT_EQ(e->GetVisualEntry()->GetGUID(), entry->GetVisualEntry()->GetGUID());
    EXPECT_EQ(e->GetAudibleEntry()->GetGUID(), entry->GetAudibleEntry()->GetGUID());
    double opacity = 0;
    e->GetVisualEntry()->GetOpacity(&opacity);
    EXPECT_DOUBLE_EQ(opacity, 0.75);

    auto* t = c.PlayListEntryTransition(0);
    EXPECT_EQ(t->GetDuration(), 45u);
    ASSERT_TRUE(t->GetVisualTransition() && t->GetAudibleTransition());
    EXPECT_EQ(t->GetAudibleTransition()->GetType(), QBMediaPlayerPlayListEntryTransitionAudible::TypeOverlap);

    const auto& m = c.QuorbeamMetadata(0)->GetMetadata();
    // The sizes must agree before memcmp, or it could read past the shorter buffer.
    ASSERT_EQ(m.Size(), kTuple.size());
    EXPECT_EQ(std::memcmp(m.Buffer(), kTuple.data(), kTuple.size()), 0);

    // Clear empties all three lists. The pointers and the reference taken from the collection
    // above are not used after it.
    EXPECT_EQ(c.Clear(), 0u);
    EXPECT_EQ(c.NumPlayListEntries() + c.NumPlayListEntryTransitions() + c.NumQuorbeamMetadatas(), 0u);
    EXPECT_FALSE(c.QuorbeamMetadata(0));
}

TEST(ClipboardRepresentation, TransitionNodesNeedADurationAndATransition)
{
    auto t = sampleTransition();
    Node node;
    ASSERT_EQ(t->Serialize(&node), 0u);

    Node noDuration;
    ASSERT_EQ(t->Serialize(&noDuration), 0u);
    // 1028 is the key of the duration. Both transitions are still in the node.
    erase(&noDuration, 1028);
    EXPECT_FALSE(TransitionRep::Create(&noDuration));
    TransitionRep r;
    EXPECT_EQ(r.Deserialize(&noDuration), 5u);
    EXPECT_FALSE(r.IsValid());
    // The visual transition could have been read from this node, yet none is kept: a failed read
    // leaves nothing half loaded.
    EXPECT_FALSE(r.GetVisualTransition());

    Node durationOnly;
    ASSERT_EQ(t->Serialize(&durationOnly), 0u);
    // 1026 and 1027 hold the two transitions, so what remains is a duration with nothing to apply
    // it to.
    erase(&durationOnly, 1026);
    erase(&durationOnly, 1027);
    EXPECT_FALSE(TransitionRep::Create(&durationOnly));

    QBMediaPlayerPlayListEntryTransitionVisualDissolve d;
    EXPECT_FALSE(TransitionRep::Create(static_cast<QBMediaPlayerPlayListEntryTransitionVisual*>(nullptr), 3));
    // As with entries, the overload for a pair refuses a null half, while the one below accepts a
    // single transition.
    EXPECT_FALSE(TransitionRep::Create(&d, nullptr, 3));
    std::unique_ptr<TransitionRep> visualOnly(TransitionRep::Create(&d, 3));
    ASSERT_TRUE(visualOnly);
    EXPECT_EQ(visualOnly->Serialize(nullptr), 2u);
}

// A metadata node may come from outside (another program's drop): its size is capped and its
// bytes must be a tuple stream the codec can walk before anything is taken.
TEST(ClipboardRepresentation, MetadataFromOutsideIsCheckedBeforeItIsTaken)
{
    // Empty metadata can be held but not written: Serialize refuses it with 4.
    std::unique_ptr<MetadataRep> empty(MetadataRep::Create(metadata({}).get()));
    ASSERT_TRUE(empty);
    Node node;
    EXPECT_EQ(empty->Serialize(&node), 4u);

    std::unique_ptr<MetadataRep> good(MetadataRep::Create(metadata(kTuple).get()));
    ASSERT_EQ(good->Serialize(&node), 0u);
    node.SetVersion(1);  // the version is not tested
    EXPECT_TRUE(std::unique_ptr<MetadataRep>(MetadataRep::Create(&node)));

    auto overrun = kTuple;
    // Byte 4 is the low byte of the payload size. It now claims 100 bytes where 4 follow.
    overrun[4] = 100;  // the tuple claims more bytes than there are
    // Just over the cap by 4 bytes. The buffer begins with a well-formed tuple, so its start gives
    // no reason to refuse it.
    std::vector<unsigned char> huge(MetadataRep::kMaxBytes + 4, 0);
    std::copy(kTuple.begin(), kTuple.end(), huge.begin());
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
    } bad[] = {{"overrun", overrun}, {"truncated", {kTuple.begin(), kTuple.begin() + 6}}, {"too large", huge}};
    for (const auto& b : bad) {
        Node n;
        // The node itself accepts the bytes, so the refusals below come from the representation's
        // own checks.
        ASSERT_EQ(n.SetData(b.bytes.data(), b.bytes.size()), 0u);
        n.SetSerializedClassName(MetadataRep::kClassName);
        EXPECT_FALSE(MetadataRep::Create(&n)) << b.what;
        // A representation that holds metadata keeps it.
        EXPECT_EQ(good->Deserialize(&n), 2u) << b.what;
        EXPECT_EQ(good->GetMetadata().Size(), kTuple.size()) << b.what;
    }
    Node other;
    other.SetSerializedClassName(Representation::kClassName);
    // A node of another class gets the same code as bad bytes, and is refused even though good
    // already holds metadata.
    EXPECT_EQ(good->Deserialize(&other), 2u);
    EXPECT_FALSE(MetadataRep::Create(static_cast<Node*>(nullptr)));
}
