/*
 * Checks the sized byte blob behind importer user data: its allocation rules, its serialized form,
 * its metadata tuples and the comparison that decides on a new undo state. Bytes go from a Codec
 * through Serialize into a node, on to JSON or a stored baseline, and back through Create or
 * SelectiveDeserialize, which go by the class name in the node. The helpers build tuple runs by
 * hand, so a test controls every tag, size and padding byte. Objects from Create belong to the
 * caller and are held in unique_ptr.
 */
#include "engine/foundation/testing/Baseline.h"

#include "engine/foundation/QBMediaPlayerData.h"
#include "engine/foundation/QBMediaPlayerSerializationArray.h"
#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBMediaPlayerStatus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace QBMediaPlayerStatus;
using Codec = QBMediaPlayerImporterUserDataQBHD;
using NodePtr = std::unique_ptr<QBMediaPlayerSerializationObject>;

namespace {

// One metadata tuple: tag characters, 24-bit little-endian size, type, padded payload.
void addTuple(std::vector<unsigned char>& run, const char tag[4], std::vector<unsigned char> payload, char type = 'c')
{
    run.insert(run.end(), tag, tag + 4);
    // The size field holds the payload length without padding. A payload of 3 is stored as 3, yet
    // the tuple takes 8 + 3 + 1 = 12 bytes, so a reader must round up to reach the next tag.
    const auto n = payload.size();
    run.push_back(static_cast<unsigned char>(n));
    run.push_back(static_cast<unsigned char>(n >> 8));
    run.push_back(static_cast<unsigned char>(n >> 16));
    run.push_back(static_cast<unsigned char>(type));
    // Padding goes by the length of the whole run, which is right for this tuple only because the
    // run was a multiple of 4 before it was added.
    run.insert(run.end(), payload.begin(), payload.end());
    while (run.size() % 4) run.push_back(0);
}

// Packs the first character into the lowest byte, so "GUID" becomes 0x44495547, the value its four
// bytes have when read as a little-endian integer. The casts to unsigned char prevent sign
// extension, and the last one to unsigned keeps the shift by 24 out of the sign bit of an int.
unsigned tagOf(const char t[4])
{
    return static_cast<unsigned char>(t[0]) | static_cast<unsigned char>(t[1]) << 8 |
           static_cast<unsigned char>(t[2]) << 16 | static_cast<unsigned>(static_cast<unsigned char>(t[3])) << 24;
}

std::unique_ptr<Codec> codecOf(const std::vector<unsigned char>& bytes)
{
    return std::unique_ptr<Codec>(Codec::Create(bytes.data(), bytes.size()));
}

}  // namespace

TEST(Data, AllocKeepsCapacity)
{
    std::unique_ptr<Codec> d(Codec::Create());
    ASSERT_EQ(d->Alloc(200), Success);
    std::memset(d->Buffer(), 0xAB, 200);
    void* block = d->Buffer();
    ASSERT_EQ(d->Alloc(100), Success);
    EXPECT_EQ(d->Buffer(), block);
    EXPECT_EQ(d->Size(), 100u);
    // Byte 150 lies past the new size but inside the kept block, and shrinking leaves it
    // untouched.
    EXPECT_EQ(static_cast<unsigned char*>(d->Buffer())[150], 0xAB);
    NodePtr node(QBMediaPlayerSerializationObject::Create());
    ASSERT_EQ(d->Serialize(node.get()), Success);
    std::unique_ptr<QBMediaPlayerData> back(QBMediaPlayerData::Create(node.get()));
    ASSERT_TRUE(back);
    // Only the 100 bytes in use are written, not the capacity of 200.
    EXPECT_EQ(back->Size(), 100u);

    // A null source empties the object whatever size is given, and still succeeds.
    EXPECT_EQ(d->Alloc(nullptr, 50), Success);
    EXPECT_EQ(d->Size(), 0u);
    EXPECT_EQ(d->Buffer(), nullptr);
    // An empty blob cannot be written, and leaves the node cleared.
    EXPECT_EQ(d->Serialize(node.get()), BadArgument);
    EXPECT_EQ(node->GetLowLevelRepresentationType(), QBMediaPlayerSerializationObject::Empty);

    // Copying from its own bytes is safe.
    ASSERT_EQ(d->Alloc("0123456789", 10), Success);
    // The source lies inside the block being resized, so its bytes must be taken before that block
    // is released or overwritten.
    ASSERT_EQ(d->AllocToDefinitiveSize(static_cast<char*>(d->Buffer()) + 2, 4), Success);
    EXPECT_EQ(std::memcmp(d->Buffer(), "2345", 4), 0);
}

TEST(Data, CodecUserDataRoundTripsAndMatchesTheBaseline)
{
    const unsigned char bytes[] = {'W', 'B', 'A', 'L', 4, 0, 0, 'f', 0x00, 0x00, 0x80, 0xBF};
    std::unique_ptr<Codec> d(Codec::Create(bytes, sizeof bytes));
    EXPECT_EQ(d->GetType(), 1);
    // The subtype is the text QBHD with its first letter in the top byte, the reverse of the order
    // tagOf uses.
    EXPECT_EQ(d->GetSubtype(), static_cast<int>(0x51424844));
    NodePtr node(QBMediaPlayerSerializationObject::Create());
    ASSERT_EQ(d->Serialize(node.get()), Success);
    // Each class level wraps the node of its parent, and the innermost one carries the bytes. They
    // are written as signed values, so 0x80 appears as -128 and 0xBF as -65.
    EXPECT_EQ(*SerializationObjectToJson(node.get()),
              R"([1,"QBMediaPlayerImporterUserDataQBHD",2,0,10,1,[1,"QBMediaPlayerImporterUserData",2,0,10,1,)"
              R"([1,"QBMediaPlayerData",2,0,10,1025,[13,[87,66,65,76,4,0,0,102,0,0,-128,-65]]]]])");
    EXPECT_EQ(compareWithBaseline(node.get(), "importer_user_data_qbhd.json"), "");

    NodePtr back(QBMediaPlayerSerializationObject::Create());
    // Reads the stored baseline rather than the node just written, so data saved earlier has to
    // stay readable.
    ASSERT_EQ(JsonToSerializationObject(readBaseline("importer_user_data_qbhd.json"), back.get()), Success);
    std::unique_ptr<QBMediaPlayerData> read(QBMediaPlayerData::Create(back.get()));
    ASSERT_TRUE(read);
    EXPECT_TRUE(*read == *d);

    // The same node read by each level through the class-dispatching reader.
    Codec target;
    EXPECT_EQ(QBMediaPlayerData::SelectiveDeserialize(&target, back.get()), Success);
    EXPECT_TRUE(target == *d);
    EXPECT_EQ(QBMediaPlayerData::SelectiveDeserialize(nullptr, back.get()), BadArgument);
}

TEST(Data, ReadingIsTolerantButEmptyIsNone)
{
    NodePtr node(QBMediaPlayerSerializationObject::Create());
    // The inner byte node is missing: reads with 0 into an empty object, which counts as none.
    ASSERT_EQ(JsonToSerializationObject(R"([1,"QBMediaPlayerImporterUserDataQBHD",2,0,10,1,)"
                                        R"([1,"QBMediaPlayerImporterUserData",2,0,10,1,[1,"QBMediaPlayerData",2,0,10]]])",
                                        node.get()),
              Success);
    Codec c;
    EXPECT_EQ(c.Deserialize(node.get()), Success);
    EXPECT_EQ(c.Size(), 0u);
    EXPECT_EQ(QBMediaPlayerData::Create(node.get()), nullptr);

    ASSERT_EQ(JsonToSerializationObject(R"([1,"QBMediaPlayerData",2,0,10,1025,[13,[1,2]]])", node.get()), Success);
    // Deserialize insists on the object's own class name, and Create makes nothing from a plain
    // base node. SelectiveDeserialize goes by the name in the node and fills just the bytes of c.
    EXPECT_EQ(c.Deserialize(node.get()), BadArgument);  // another class name
    EXPECT_EQ(QBMediaPlayerData::Create(node.get()), nullptr);
    EXPECT_EQ(QBMediaPlayerData::SelectiveDeserialize(&c, node.get()), Success);
    EXPECT_EQ(c.Size(), 2u);

    // An unknown subtype yields null; kSubtype yields an object that is still empty.
    EXPECT_EQ(QBMediaPlayerImporterUserData::Create(0x41424344), nullptr);
    std::unique_ptr<QBMediaPlayerImporterUserData> made(QBMediaPlayerImporterUserData::Create(Codec::kSubtype));
    ASSERT_TRUE(made);
    EXPECT_EQ(QBMediaPlayerImporterUserData::Copy(made.get()), nullptr);  // nothing to copy
    std::unique_ptr<QBMediaPlayerImporterUserData> copy(QBMediaPlayerImporterUserData::Copy(&c));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(*copy == c);
}

TEST(Data, FindMetaDataTagMatch)
{
    std::vector<unsigned char> run;
    addTuple(run, "WBAL", {1, 2, 3});
    addTuple(run, "GUID", std::vector<unsigned char>(16, 7));
    const unsigned char* found = Codec::FindMetaDataTagMatch(tagOf("GUID"), run.data(), run.size());
    // The first tuple is 8 header bytes, 3 payload bytes and 1 padding byte, so the second starts
    // at 12.
    EXPECT_EQ(found, run.data() + 12);
    EXPECT_EQ(Codec::FindMetaDataTagMatch(tagOf("NONE"), run.data(), run.size()), nullptr);
    EXPECT_EQ(Codec::FindMetaDataTagMatch(tagOf("WBAL"), run.data(), 11), nullptr);  // 11 bytes: never searched
    EXPECT_EQ(Codec::FindMetaDataTagMatch(tagOf("WBAL"), nullptr, 100), nullptr);

    std::vector<unsigned char> lower;
    addTuple(lower, "wbal", {1});
    addTuple(lower, "GUID", {1});
    // The walk ends at the lowercase tag, so the GUID tuple behind it is not reached.
    EXPECT_EQ(Codec::FindMetaDataTagMatch(tagOf("GUID"), lower.data(), lower.size()), nullptr);

    // A size whose old 24-bit step would be 0 must not loop, and a tuple running past the end
    // is not returned.
    std::vector<unsigned char> hostile = {'W', 'B', 'A', 'L', 0xF5, 0xFF, 0xFF, 'c', 0, 0, 0, 0, 'G', 'U', 'I', 'D'};
    // The size bytes read 0xFFFFF5. With the 8-byte header that is 0xFFFFFD, which rounds up to
    // 0x1000000, and the low 24 bits of that are 0. The full step leaves the 16-byte run, so GUID
    // is not found behind it.
    EXPECT_EQ(Codec::FindMetaDataTagMatch(tagOf("GUID"), hostile.data(), hostile.size()), nullptr);
    EXPECT_EQ(Codec::FindMetaDataTagMatch(tagOf("WBAL"), hostile.data(), hostile.size()), nullptr);
}

TEST(Data, UndoDeltaNeedsTwoDifferentTuples)
{
    std::vector<unsigned char> a, oneOff, twoOff;
    addTuple(a, "WBAL", {1, 2, 3, 4});
    addTuple(a, "EXPO", {5});
    addTuple(a, "SATU", {9, 9});
    addTuple(oneOff, "WBAL", {1, 2, 3, 5});
    addTuple(oneOff, "EXPO", {5});
    addTuple(oneOff, "SATU", {9, 9});
    addTuple(twoOff, "WBAL", {1, 2, 3, 5});
    addTuple(twoOff, "EXPO", {6});
    addTuple(twoOff, "SATU", {9, 9});
    auto A = codecOf(a), B = codecOf(oneOff), C = codecOf(twoOff);
    // One changed tuple is not enough: B differs from A in WBAL alone, C in WBAL and EXPO.
    EXPECT_FALSE(A->DeltaSufficientForNewUndoState(*A));
    EXPECT_FALSE(A->DeltaSufficientForNewUndoState(*B));
    EXPECT_TRUE(A->DeltaSufficientForNewUndoState(*C));
    // A tuple only this object has does not count; one the other adds does.
    std::vector<unsigned char> extra = a;
    addTuple(extra, "LOOK", {1});
    addTuple(extra, "GAMA", {1});
    // The comparison is one-sided. Seen from A, the other object adds LOOK and GAMA, which makes
    // two differences; seen from the longer object, the same two count for nothing.
    EXPECT_TRUE(A->DeltaSufficientForNewUndoState(*codecOf(extra)));
    EXPECT_FALSE(codecOf(extra)->DeltaSufficientForNewUndoState(*A));
}
