/*
 * Checks a ramp that maps a position from 0 to 1 to a value by linear interpolation between nodes
 * sorted by position. The tests cover look-up, adding, removing and moving nodes, and saving to
 * and loading from a serialization tree. Operations answer with status codes, and a load that
 * fails on the content leaves the ramp invalid until it is loaded again successfully or replaced.
 * Since an invalid ramp compares equal to anything, the tests also compare node lists directly.
 * The last test assigns two ramps to each other from two threads.
 */
#include "engine/foundation/testing/Baseline.h"

#include "engine/foundation/QBMediaPlayerNormalizedRamp.h"
#include "engine/foundation/QBMediaPlayerSerializationArray.h"
#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBMediaPlayerStatus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using namespace QBMediaPlayerStatus;
using Ramp = QBMediaPlayerNormalizedRamp;
using NodePtr = std::unique_ptr<QBMediaPlayerSerializationObject>;

namespace {

// Reads the nodes by index in ascending position. The count and the values come from separate
// calls, so use it on a ramp that no other thread is changing.
std::vector<std::pair<double, double>> nodesOf(const Ramp& r)
{
    unsigned n = 0;
    r.GetNodeCount(&n);
    std::vector<std::pair<double, double>> out;
    for (unsigned i = 0; i < n; ++i) {
        double p, v;
        r.GetNodeValue(i, &p, &v);
        out.emplace_back(p, v);
    }
    return out;
}

// Each position must be new, because adding at an occupied one answers Failed. A failed ASSERT
// returns from this helper and not from the calling test.
void fill(Ramp& r, std::initializer_list<std::pair<double, double>> nodes)
{
    for (auto [p, v] : nodes) ASSERT_EQ(r.AddNodeValue(p, v), Success);
}

}  // namespace

TEST(NormalizedRamp, ValueTable)
{
    struct Case {
        std::vector<std::pair<double, double>> nodes;
        double at;
        unsigned status;
        double value;
    };
    // NaN makes both p < 0 and p > 1 false, so a range check written that way would let it
    // through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Between nodes the value is linear: at 0.5, halfway from 0.2 to 0.8, it is 1 + (0.3 / 0.6) *
    // 2 = 2. Outside the nodes it stays at the nearest end value. An empty ramp answers Failed,
    // while a position outside 0 to 1 answers BadArgument.
    const Case cases[] = {
        {{{0, 0}, {1, 0.3}}, 0.3, Success, 0.09},
        {{{0.2, 1}, {0.8, 3}}, 0.1, Success, 1},  // before the first node
        {{{0.2, 1}, {0.8, 3}}, 0.2, Success, 1},  // on the first node
        {{{0.2, 1}, {0.8, 3}}, 0.5, Success, 2},
        {{{0.2, 1}, {0.8, 3}}, 0.8, Success, 3},  // on the last node
        {{{0.2, 1}, {0.8, 3}}, 0.9, Success, 3},  // after it
        {{{0.2, 1}, {0.8, 3}}, 1.0, Success, 3},
        {{{0.7, 4}}, 0.0, Success, 4},            // one node: its value everywhere
        {{}, 0.5, Failed, 0},
        {{{0, 1}}, 1.5, BadArgument, 0},
        {{{0, 1}}, -0.1, BadArgument, 0},
        {{{0, 1}}, nan, BadArgument, 0},
    };
    for (const auto& c : cases) {
        Ramp r;
        for (auto [p, v] : c.nodes) r.AddNodeValue(p, v);
        double v = -1;
        EXPECT_EQ(r.GetValue(c.at, &v), c.status) << c.at;
        if (c.status == Success) {
            EXPECT_NEAR(v, c.value, 1e-12) << c.at;
        }
    }
    Ramp r;
    // The ramp is empty here, yet the null destination is what gets reported.
    EXPECT_EQ(r.GetValue(0.5, nullptr), BadArgument);
}

TEST(NormalizedRamp, AddAndRemoveNodes)
{
    Ramp r;
    fill(r, {{0.5, 1}});
    EXPECT_EQ(r.AddNodeValue(0.5, 7), Failed);  // replaced all the same
    EXPECT_EQ(nodesOf(r), (std::vector<std::pair<double, double>>{{0.5, 7}}));
    EXPECT_EQ(r.AddNodeValue(1.5, 1), BadArgument);
    EXPECT_EQ(r.AddNodeValue(std::nan(""), 1), BadArgument);
    EXPECT_EQ(r.SetNodeValue(1, 2.0), BadArgument);
    EXPECT_EQ(r.SetNodeValue(0, 2.0), Success);
    EXPECT_EQ(r.RemoveNode(1), BadArgument);
    EXPECT_EQ(r.RemoveNode(0), Success);
    // Starts at 9 so that a 0 proves the call wrote it. Removing the last node leaves an empty
    // ramp that still answers Success.
    unsigned n = 9;
    EXPECT_EQ(r.GetNodeCount(&n), Success);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(r.GetNodeCount(nullptr), BadArgument);
}

TEST(NormalizedRamp, MovesKeepNodeOrder)
{
    struct Case {
        std::vector<double> positions;
        unsigned index;
        double to;
        bool keepOrder;
        unsigned status;
        std::vector<double> after;
    };
    // With keepOrder a move past a neighbour is cut short and answers Limited. The node stops
    // 0.001 before the neighbour: 0.3 sent to 0.1 stops at 0.2 + 0.001 = 0.201. If it already
    // stands closer than that, it goes halfway instead: 0.5 sent past 0.5005 lands on (0.5 +
    // 0.5005) / 2 = 0.50025. Without keepOrder the same move is refused and nothing changes. A bad
    // index or a target outside 0 to 1 is refused even with keepOrder.
    const Case cases[] = {
        {{0, 0.5, 0.5005}, 1, 0.6, true, Limited, {0, 0.50025, 0.5005}},
        {{0, 0.5, 0.5005}, 1, 0.6, false, BadArgument, {0, 0.5, 0.5005}},
        {{0.2, 0.3, 0.9}, 1, 0.1, true, Limited, {0.2, 0.201, 0.9}},
        {{0, 0.3, 0.3005}, 2, 0.1, true, Limited, {0, 0.3, 0.30025}},
        {{0, 0.3, 0.9}, 0, 0.95, true, Limited, {0.299, 0.3, 0.9}},
        {{0, 0.3, 0.9}, 1, 0.5, false, Success, {0, 0.5, 0.9}},
        {{0.4}, 0, 1.0, false, Success, {1.0}},
        {{0.4}, 1, 0.5, true, BadArgument, {0.4}},
        {{0.4}, 0, 1.01, true, BadArgument, {0.4}},
    };
    for (const auto& c : cases) {
        Ramp r;
        for (double p : c.positions) r.AddNodeValue(p, 1.0);
        EXPECT_EQ(r.SetNodeValue(c.index, c.to, 2.0, c.keepOrder), c.status) << c.to;
        const auto nodes = nodesOf(r);
        ASSERT_EQ(nodes.size(), c.after.size());
        for (std::size_t i = 0; i < nodes.size(); ++i) EXPECT_NEAR(nodes[i].first, c.after[i], 1e-12) << c.to;
    }
}

TEST(NormalizedRamp, PersistsThroughArrayAndJson)
{
    Ramp r;
    // The nodes are saved as one flat map under key 1025, with the position of node i at key 2i
    // and its value at 2i + 1. Node 1, at position 1 with value 0.5, therefore fills keys 2 and 3.
    fill(r, {{0, 1}, {1, 0.5}});
    NodePtr node(QBMediaPlayerSerializationObject::Create());
    ASSERT_EQ(r.Serialize(node.get()), Success);
    EXPECT_EQ(*SerializationObjectToJson(node.get()),
              R"([1,"QBMediaPlayerNormalizedRamp",2,0,10,1025,[10,0,[8,0.0],1,[8,1.0],2,[8,1.0],3,[8,0.5]]])");
    EXPECT_EQ(compareWithBaseline(node.get(), "normalized_ramp.json"), "");

    NodePtr back(QBMediaPlayerSerializationObject::Create());
    ASSERT_EQ(JsonToSerializationObject(readBaseline("normalized_ramp.json"), back.get()), Success);
    Ramp copy;
    ASSERT_EQ(copy.Deserialize(back.get()), Success);
    EXPECT_TRUE(copy == r);
    // Equality alone would also hold if copy had become invalid, so the nodes are compared as
    // well.
    EXPECT_EQ(nodesOf(copy), nodesOf(r));

    Ramp empty;
    ASSERT_EQ(empty.Serialize(node.get()), Success);
    EXPECT_EQ(*SerializationObjectToJson(node.get()), R"([1,"QBMediaPlayerNormalizedRamp",2,0,10,1025,[10]])");
    // copy still holds two nodes, so this shows that loading replaces the old nodes and does not
    // add to them.
    ASSERT_EQ(copy.Deserialize(node.get()), Success);
    EXPECT_TRUE(nodesOf(copy).empty());
    EXPECT_TRUE(copy.IsValid());
}

TEST(NormalizedRamp, ReadingRefusals)
{
    // The text must first parse into a tree, so that a refusal comes from Deserialize and not from
    // the JSON reader.
    auto readInto = [](Ramp& r, const char* json) {
        NodePtr n(QBMediaPlayerSerializationObject::Create());
        EXPECT_EQ(JsonToSerializationObject(json, n.get()), Success) << json;
        return r.Deserialize(n.get());
    };
    Ramp r;
    // A null node or a foreign class name is turned down before the ramp is touched, so it stays
    // valid.
    EXPECT_EQ(r.Deserialize(nullptr), BadArgument);
    EXPECT_EQ(readInto(r, R"([1,"Other",2,0,10,1025,[10]])"), BadArgument);
    EXPECT_TRUE(r.IsValid());

    // Another version: not valid afterwards, every operation answers 1.
    EXPECT_EQ(readInto(r, R"([1,"QBMediaPlayerNormalizedRamp",2,1,10,1025,[10]])"), Failed);
    unsigned count = 0;
    EXPECT_EQ(r.GetNodeCount(&count), NotValid);
    // An invalid ramp equals anything.
    Ramp other;
    other.AddNodeValue(0.5, 1);
    EXPECT_TRUE(r == other);

    struct Case {
        const char* json;
        unsigned status;
    };
    const Case cases[] = {
        {R"([1,"QBMediaPlayerNormalizedRamp",2,0,10,1025,[10,0,[8,0.0]]])", Failed},       // odd count
        {R"([1,"QBMediaPlayerNormalizedRamp",2,0,10,1026,[10]])", Failed},                  // no 1025
        {R"([1,"QBMediaPlayerNormalizedRamp",2,0,10,1025,[8,1.0]])", Failed},               // not a map
        {R"([1,"QBMediaPlayerNormalizedRamp",2,0,10,1025,[10,0,[4,0],1,[8,1.0]]])", Refused},  // wrong kind
        {R"([1,"QBMediaPlayerNormalizedRamp",2,0,10,1025,[10,0,[8,1.5],1,[8,1.0]]])", BadArgument},
        {R"([1,"QBMediaPlayerNormalizedRamp",2,0,10,1025,[10,0,[8,0.5],1,[8,1.0],2,[8,0.5],3,[8,2.0]]])", Failed},
        {R"([1,"QBMediaPlayerNormalizedRamp",2,0,12,"x"])", Failed},
    };
    for (const auto& c : cases) {
        // A new ramp for each case, since a failed load would leave a shared one invalid for the
        // next.
        Ramp fresh;
        EXPECT_EQ(readInto(fresh, c.json), c.status) << c.json;
        EXPECT_FALSE(fresh.IsValid()) << c.json;
    }

    // A NaN position can only come from a tree built in memory: refused all the same.
    NodePtr n(QBMediaPlayerSerializationObject::Create());
    Ramp good;
    good.AddNodeValue(0.25, 1);
    good.Serialize(n.get());
    QBMediaPlayerSerializationObject::NumericMapType root, values;
    n->GetMap(&root);
    // GetMap lends pointers to children that the tree still owns, so SetDouble below edits the
    // tree in place. Key 0 holds the position of the first node.
    root[1025]->GetMap(&values);
    values[0]->SetDouble(std::nan(""));
    Ramp fresh;
    EXPECT_EQ(fresh.Deserialize(n.get()), BadArgument);
}

TEST(NormalizedRamp, CrossAssignmentOnTwoThreadsDoesNotDeadlock)
{
    Ramp a, b;
    fill(a, {{0, 1}, {1, 0}});
    fill(b, {{0, 0}, {0.5, 1}, {1, 0}});
    // One thread assigns a from b while the other assigns b from a. If each assignment locked its
    // target and then its source, the two could wait on each other forever, and the test would
    // hang at the joins. The comparison result is ignored because it depends on timing.
    std::thread t1([&] {
        for (int i = 0; i < 2000; ++i) {
            a = b;
            (void)(a == b);
        }
    });
    std::thread t2([&] {
        for (int i = 0; i < 2000; ++i) {
            b = a;
            (void)(b == a);
        }
    });
    t1.join();
    t2.join();
    unsigned n = 0;
    EXPECT_EQ(a.GetNodeCount(&n), Success);
    // Both ramps start with two or three nodes and just copy each other, so whichever copy ran
    // last leaves at least two.
    EXPECT_GE(n, 2u);
}
