/*
 * Tests a tree of typed nodes and its compact array form, which converts to and from JSON. A node
 * holds one value or a map of child nodes, plus an optional class name and version; in the array
 * form each value follows a number for its kind. Storing a map hands its children to the node,
 * which deletes them later, while reading a map only lends the pointers. Many tests build or read
 * a tree, write it back and compare the text, both directly and against stored baselines. The
 * refusal tests check that a bad tree or text gives an error and no partial result.
 */
#include "engine/foundation/testing/Baseline.h"

#include "engine/foundation/QBMediaPlayerSerializationArray.h"
#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/foundation/QBObjCMediaPlayerSerializationObject.h"
#include "libs/common/ValueJson.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>

using Node = QBMediaPlayerSerializationObject;
using NodePtr = std::unique_ptr<Node>;
using namespace QBMediaPlayerStatus;

namespace {

NodePtr makeNode() { return NodePtr(Node::Create()); }

// Reads JSON text into a fresh node; the status goes to `status`.
NodePtr read(const std::string& json, unsigned* status)
{
    // The node is returned even when reading fails, so that tests can check what a failed read
    // left in it.
    NodePtr n = makeNode();
    *status = JsonToSerializationObject(json, n.get());
    return n;
}

std::string write(const Node* n)
{
    // A tree that cannot be written becomes a text that is not JSON, so a comparison fails with a
    // readable message instead of dereferencing an empty result.
    const auto json = SerializationObjectToJson(n);
    return json ? *json : std::string("<null>");
}

// Returns the child so that a setter can be chained onto it. The map holds plain pointers and
// frees nothing: a child belongs to the test until SetMap accepts the map.
Node* child(Node::NumericMapType& m, unsigned long long key, Node* c)
{
    m[key] = c;
    return c;
}

// A tree that holds one node of every kind, under a class header.
NodePtr everyKind()
{
    NodePtr root = makeNode();
    Node::NumericMapType m;
    child(m, 1, Node::Create())->SetEnum(-3);
    // Written as a subtraction because 2147483648 does not fit in an int, so the lowest int has no
    // direct literal.
    child(m, 2, Node::Create())->SetInt32(-2147483647 - 1);
    child(m, 3, Node::Create())->SetInt64(-9000000000LL);
    child(m, 4, Node::Create())->SetUInt32(4294967295u);
    child(m, 5, Node::Create())->SetUInt64(18446744073709551615ull);
    child(m, 6, Node::Create())->SetDouble(1.0);
    child(m, 7, Node::Create())->SetGUID(QBMediaPlayerCrossPlatformGUID(std::string("01234567-89ab-4def-8123-456789abcdef")));
    child(m, 8, Node::Create())->SetString("caf\xc3\xa9");
    // The bytes lie on both sides of 0x7F because the array form writes them as signed numbers:
    // 0x80 becomes -128 and 0xFF becomes -1.
    const unsigned char bytes[] = {0, 1, 0x7F, 0x80, 0xFF};
    child(m, 9, Node::Create())->SetData(bytes, sizeof bytes);
    child(m, 10, Node::Create())->SetBOOL(true);
    Node::StringMapType sm;
    sm["b"] = Node::Create();
    sm["b"]->SetDouble(-0.25);
    sm["a"] = Node::Create();
    // An empty map has no child to show its kind, so the kind is set explicitly.
    sm["a"]->SetLowLevelRepresentationOfEmptyAggregateType(Node::NumericMap);
    Node* strings = child(m, 0xFFFFFFFFFFFFFFFFull, Node::Create());  // -1 in the 32-bit key form
    strings->SetMap(sm);
    root->SetMap(m);
    root->SetSerializedClassName("QBTestTree");
    return root;
}

}  // namespace

TEST(SerializationObject, ValueAccessorsAndKinds)
{
    NodePtr n = makeNode();
    EXPECT_EQ(n->GetLowLevelRepresentationType(), Node::Empty);
    EXPECT_EQ(n->SetUInt32(7), Success);
    unsigned u = 0;
    int i = 0;
    EXPECT_EQ(n->GetUInt32(&u), Success);
    EXPECT_EQ(u, 7u);
    // The kind must match exactly: 7 would fit in an int, but the node holds an unsigned one.
    EXPECT_EQ(n->GetInt32(&i), Refused);
    EXPECT_EQ(n->GetUInt32(nullptr), BadArgument);

    // GetBOOL is true only for exactly 1.
    EXPECT_EQ(n->SetBOOL(true), Success);
    bool b = false;
    EXPECT_EQ(n->GetBOOL(&b), Success);
    EXPECT_TRUE(b);

    // SetData refuses null or empty and keeps the previous value.
    EXPECT_EQ(n->SetData(nullptr, 4), BadArgument);
    EXPECT_EQ(n->SetData("x", 0), BadArgument);
    EXPECT_EQ(n->GetBOOL(&b), Success);
    EXPECT_EQ(n->GetData(nullptr, nullptr), BadArgument);
    EXPECT_EQ(n->SetData("abc", 3), Success);
    unsigned long long size = 0;
    // Either pointer may be null, but not both. A caller asks for the size first, then passes a
    // buffer of at least that many bytes, since the second call is given no length to check
    // against.
    EXPECT_EQ(n->GetData(nullptr, &size), Success);
    EXPECT_EQ(size, 3u);
    char buf[3];
    EXPECT_EQ(n->GetData(buf, nullptr), Success);
    EXPECT_EQ(std::memcmp(buf, "abc", 3), 0);
    EXPECT_EQ(n->ClearData(), Success);
    EXPECT_EQ(n->GetData(nullptr, &size), NotValid);

    // A string is not an aggregate, so the call is refused and the node stays empty.
    EXPECT_EQ(n->SetLowLevelRepresentationOfEmptyAggregateType(Node::String), BadArgument);
    EXPECT_EQ(n->GetLowLevelRepresentationType(), Node::Empty);
}

TEST(SerializationObject, SetMapKeepsChildrenHandedBackFromItsOwnMap)
{
    NodePtr n = makeNode();
    Node::NumericMapType m;
    child(m, 1, Node::Create())->SetDouble(0.5);
    child(m, 2, Node::Create())->SetDouble(0.75);
    ASSERT_EQ(n->SetMap(m), Success);
    // The map is emptied on success, which leaves the caller no second set of pointers to children
    // that the node now owns.
    EXPECT_TRUE(m.empty());

    // Take the children out, drop one, add one, store again: the kept child must survive and
    // the dropped one is freed by the node (still its owner).
    Node::NumericMapType again;
    ASSERT_EQ(n->GetMap(&again), Success);
    // This drops just the pointer from the local copy; the child lives until SetMap sees that it
    // is gone.
    again.erase(2);
    child(again, 3, Node::Create())->SetDouble(1.0);
    ASSERT_EQ(n->SetMap(again), Success);
    EXPECT_EQ(write(n.get()), "[10,1,[8,0.5],3,[8,1.0]]");

    // A map that contains the node itself, or one child twice, is refused and changes nothing.
    Node::NumericMapType cyclic{{5, n.get()}};
    // A node that owned itself would be reached again while it was being deleted, and a child
    // stored twice would be deleted twice.
    EXPECT_EQ(n->SetMap(cyclic), BadArgument);
    Node* twice = Node::Create();
    Node::NumericMapType dup{{5, twice}, {6, twice}};
    EXPECT_EQ(n->SetMap(dup), BadArgument);
    // A refused SetMap takes no ownership, so the test still has to free the child, once.
    delete twice;
    EXPECT_EQ(write(n.get()), "[10,1,[8,0.5],3,[8,1.0]]");
}

TEST(SerializationObject, AssumeIdentityMovesTheSubtree)
{
    NodePtr source = everyKind();
    NodePtr target = makeNode();
    EXPECT_EQ(target->AssumeIdentity(nullptr), BadArgument);
    const std::string before = write(source.get());
    ASSERT_EQ(target->AssumeIdentity(source.get()), Success);
    Node::NumericMapType left;
    // The source keeps its map kind but has no children left, so GetMap still succeeds.
    ASSERT_EQ(source->GetMap(&left), Success);
    EXPECT_TRUE(left.empty());
    source.reset();  // deleting the source must not touch the moved subtree
    EXPECT_EQ(write(target.get()), before);
    EXPECT_EQ(target->GetSerializedClassName(), "QBTestTree");
}

TEST(SerializationArray, EveryKindRoundTripsThroughJsonAndMatchesTheBaseline)
{
    NodePtr tree = everyKind();
    EXPECT_EQ(compareWithBaseline(tree.get(), "every_kind.json"), "");

    unsigned status = 99;
    // Reads the stored text and not the one just written, so a change made to both writer and
    // reader cannot hide a break with saved data.
    NodePtr back = read(readBaseline("every_kind.json"), &status);
    ASSERT_EQ(status, Success);
    EXPECT_EQ(write(back.get()), write(tree.get()));

    // Integers stay integers and reals stay reals in the text.
    const std::string text = write(tree.get());
    EXPECT_NE(text.find("[8,1.0]"), std::string::npos);
    EXPECT_NE(text.find("[6,4294967295]"), std::string::npos);
    EXPECT_NE(text.find("[7,18446744073709551615]"), std::string::npos);
    EXPECT_NE(text.find("[13,[0,1,127,-128,-1]]"), std::string::npos);
}

TEST(SerializationArray, WriterRefusals)
{
    // A header without a value cannot be written, though it reads back.
    NodePtr headerOnly = makeNode();
    headerOnly->SetSerializedClassName("X");
    headerOnly->SetVersion(3);
    EXPECT_FALSE(SerializationObjectToNSArray(headerOnly.get()));
    unsigned status = 99;
    NodePtr back = read(R"([1,"X",2,3])", &status);
    EXPECT_EQ(status, Success);
    EXPECT_EQ(back->GetSerializedClassName(), "X");
    EXPECT_EQ(back->GetVersion(), 3u);
    EXPECT_EQ(back->GetLowLevelRepresentationType(), Node::Empty);

    // Keys that the 32-bit key form cannot give back are refused, not written as another key.
    for (unsigned long long key : {(1ull << 32) + 5, 1ull << 31}) {
        NodePtr n = makeNode();
        Node::NumericMapType m;
        child(m, key, Node::Create())->SetInt32(1);
        n->SetMap(m);
        EXPECT_FALSE(SerializationObjectToNSArray(n.get())) << key;
    }

    // Trees nested deeper than the cap are not written.
    NodePtr deep = makeNode();
    Node* cur = deep.get();
    // The loop includes the cap itself, so it nests kSerializationMaxDepth + 1 maps around the
    // leaf. SetMap gives next to the tree before cur moves on to it, so deep ends up owning the
    // whole chain.
    for (unsigned d = 0; d <= kSerializationMaxDepth; ++d) {
        Node::NumericMapType m;
        Node* next = child(m, 0, Node::Create());
        cur->SetMap(m);
        cur = next;
    }
    cur->SetInt32(1);
    EXPECT_FALSE(SerializationObjectToNSArray(deep.get()));
    EXPECT_FALSE(SerializationObjectToNSArray(nullptr));

    // A non-finite double has no JSON spelling: the tree is not written rather than written
    // in a form that cannot be read back.
    NodePtr nan = makeNode();
    nan->SetDouble(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(SerializationObjectToNSArray(nan.get()));
}

TEST(SerializationArray, ReaderCasesTable)
{
    struct Case {
        const char* json;
        unsigned status;
        const char* rewritten;  // what the node writes back, when status is 0
    };
    // Conversions are lenient in some places and strict in others. A BOOL is true just for 1, so 2
    // reads as false. Data bytes keep their low eight bits: 255 becomes -1 and 256 becomes 0.
    // Reals lose their fraction, so -1.9 reads as -1, but an integer outside the range of its kind
    // is refused. Elements after a complete value are ignored, and string keys are written back
    // sorted. A repeated key answers Failed, while malformed text answers BadArgument.
    const Case cases[] = {
        {"[10]", Success, "[10]"},
        {R"([1,"C",2,0,10])", Success, R"([1,"C",2,0,10])"},
        {"[12]", BadArgument, nullptr},
        {"[14,2]", Success, "[14,0]"},
        {"[14,1.0]", Success, "[14,1]"},
        {"[13,[255,-1,256]]", Success, "[13,[-1,-1,0]]"},
        {"[13,[]]", BadArgument, nullptr},
        {"[13,[1,\"x\"]]", BadArgument, nullptr},
        {R"([9,"A0B1C2D3-E4F5-4677-8899-AABBCCDDEEFF"])", Success, R"([9,"a0b1c2d3-e4f5-4677-8899-aabbccddeeff"])"},
        {R"([9,"a0b1c2d3-e4f5-4677-8899-aabbccddeef"])", BadArgument, nullptr},
        {R"([9,""])", Success, R"([9,""])"},  // an invalid GUID round-trips
        {"[10,1,[8,1.0],1,[8,2.0]]", Failed, nullptr},
        {"[10,1]", BadArgument, nullptr},
        {R"([10,"k",[8,1.0]])", BadArgument, nullptr},
        {R"([11,"k",[8,1.0],"j",[4,2]])", Success, R"([11,"j",[4,2],"k",[8,1.0]])"},
        {"[11,1,[8,1.0]]", BadArgument, nullptr},
        {"[10,-2147483648,[4,1]]", Success, "[10,-2147483648,[4,1]]"},
        {"[10,2147483648,[4,1]]", BadArgument, nullptr},  // key outside the 32-bit form
        {"[2,5]", BadArgument, nullptr},
        {"[15,0]", BadArgument, nullptr},
        {"[1,\"C\",3,0,8,1.0]", BadArgument, nullptr},
        {"[1,\"C\",2]", BadArgument, nullptr},
        {"[1,5,2,0,8,1.0]", BadArgument, nullptr},
        {"[1,\"C\",2,-1,8,1.0]", BadArgument, nullptr},
        {"[\"8\",1.0]", BadArgument, nullptr},
        {"[]", BadArgument, nullptr},
        {"[8,2.5,\"ignored\"]", Success, "[8,2.5]"},
        {"[4,2147483648]", BadArgument, nullptr},  // out of the kind's range
        {"[4,-1.9]", Success, "[4,-1]"},           // reals convert toward zero
        {"[6,-1]", BadArgument, nullptr},
        {"[5,1e300]", BadArgument, nullptr},
        {"[7,18446744073709551615]", Success, "[7,18446744073709551615]"},
        {"[3,true]", BadArgument, nullptr},
        {"[12,\"text\"]", Success, "[12,\"text\"]"},
        {"[8,[1]]", BadArgument, nullptr},
        {"[10,1,[10,2,[12]]]", BadArgument, nullptr},  // a child's failure passes up
    };
    for (const auto& c : cases) {
        // 99 is a status that no case expects, so a status that was never set shows up as a
        // mismatch.
        unsigned status = 99;
        NodePtr n = read(c.json, &status);
        EXPECT_EQ(status, c.status) << c.json;
        if (c.status == Success && status == Success) {
            EXPECT_EQ(write(n.get()), c.rewritten) << c.json;
        }
        if (status != Success) {
            // A failed read leaves nothing half-built behind.
            EXPECT_EQ(n->GetLowLevelRepresentationType(), Node::Empty) << c.json;
            EXPECT_EQ(n->GetSerializedClassName(), "") << c.json;
        }
    }
}

TEST(SerializationArray, KeysSignExtendAndRawDataIsTakenWhole)
{
    unsigned status = 99;
    NodePtr n = read("[10,-2147483648,[4,1]]", &status);
    ASSERT_EQ(status, Success);
    Node::NumericMapType m;
    ASSERT_EQ(n->GetMap(&m), Success);
    EXPECT_EQ(m.begin()->first, 18446744071562067968ull);  // 2^64 - 2^31

    // Built by hand because JSON has no raw data value; from text, bytes arrive as a list of
    // numbers. The reader accepts both forms for this kind.
    qb::Array raw{qb::Value(13), qb::Value(qb::Data{1, 2, 3})};
    NodePtr d = makeNode();
    EXPECT_EQ(NSArrayToSerializationObject(&raw, d.get()), Success);
    unsigned long long size = 0;
    EXPECT_EQ(d->GetData(nullptr, &size), Success);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(NSArrayToSerializationObject(nullptr, d.get()), BadArgument);
    EXPECT_EQ(NSArrayToSerializationObject(&raw, nullptr), BadArgument);
}

TEST(SerializationArray, DeepNestingIsRefusedNotRecursed)
{
    // Within the JSON reader's own limit, beyond ours.
    std::string json;
    // Each round opens a map whose single child, at key 0, is the next level. The 200 levels here
    // must be refused and the 100 further down must pass, so a change to the depth cap has to keep
    // it between those two.
    for (unsigned i = 0; i < 200; ++i) json += "[10,0,";
    json += "[4,1]";
    for (unsigned i = 0; i < 200; ++i) json += "]";
    unsigned status = 99;
    NodePtr n = read(json, &status);
    EXPECT_EQ(status, BadArgument);

    std::string ok;
    for (unsigned i = 0; i < 100; ++i) ok += "[10,0,";
    ok += "[4,1]";
    for (unsigned i = 0; i < 100; ++i) ok += "]";
    n = read(ok, &status);
    EXPECT_EQ(status, Success);
    EXPECT_EQ(write(n.get()), ok);
}

TEST(SerializationWrapper, OwnsLendsAndWrites)
{
    QBObjCMediaPlayerSerializationObject empty;
    Node* lent = nullptr;
    EXPECT_EQ(empty.getCPPObject(&lent), NotValid);
    EXPECT_FALSE(empty.array());
    EXPECT_FALSE(empty.getSerializedClassName());

    // This is valid JSON but not a valid tree, because key 1 has no value after it. The
    // constructor cannot return a status, so the failure shows when the node is asked for.
    const auto bad = qb::valueFromJson("[10,1]");
    QBObjCMediaPlayerSerializationObject failed(*bad->array());
    EXPECT_EQ(failed.getCPPObject(&lent), NotValid);

    Node* raw = everyKind().release();
    // The constructor takes the address of the pointer and sets it to null, so the caller is left
    // with nothing to delete. getCPPObject then only lends the node, which is why the test never
    // frees lent.
    QBObjCMediaPlayerSerializationObject owner(&raw);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(owner.getCPPObject(nullptr), BadArgument);
    EXPECT_EQ(owner.getCPPObject(&lent), Success);
    EXPECT_EQ(owner.getSerializedClassName(), std::string("QBTestTree"));
    const auto array = owner.array();
    ASSERT_TRUE(array);
    QBObjCMediaPlayerSerializationObject copy(*array);
    EXPECT_EQ(copy.array(), array);
}

TEST(SerializationObject, PrintDumpsTheTree)
{
    NodePtr tree = everyKind();
    // Print writes to standard output, so capturing has to start before the call and end before
    // the text can be searched.
    testing::internal::CaptureStdout();
    EXPECT_EQ(tree->Print(0), Success);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("SerializedClassName:QBTestTree\nVersion:0\n"), std::string::npos);
    EXPECT_NE(out.find("|\tEnum Value:-3\n"), std::string::npos);
    EXPECT_NE(out.find("|\tBOOL Value:true\n"), std::string::npos);
    // Each level below the root adds one bar and tab. This double sits in the string map inside
    // the root map, two levels down, hence two of them.
    EXPECT_NE(out.find("|\t|\tDouble Value:-0.250000\n"), std::string::npos);
}
