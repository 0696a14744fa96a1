#include "engine/storyboard/QBMediaPlayerUndo.h"
#include "engine/storyboard/testing/RenderSignature.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"

#include <memory>
#include <string>
#include <vector>

using namespace storyboard_test;
using Undo = QBMediaPlayerUndo;
using UndoState = QBMediaPlayerUndoState;

namespace {

// States are numbered ints so that a step can say which one came back (-1: none).
Undo::State numbered(int n) { return UndoState::CreateWithState(std::make_shared<int>(n), nullptr); }

int number(const Undo::State& s)
{
    if (!s) return -1;
    auto n = s->state<int>();
    return n ? *n : -1;
}

enum class Op { Push, Undo, Redo, Depth, Clear };
struct Step {
    Op op;
    int arg;       // pushed number or new depth
    int returned;  // state returned by undo/redo (-1 none); for Depth 1/0 accepted
    bool canUndo, canRedo;
};

void run(Undo& u, const std::vector<Step>& steps, const char* what)
{
    int i = 0;
    for (const auto& s : steps) {
        switch (s.op) {
        case Op::Push: EXPECT_TRUE(u.pushState(numbered(s.arg))); break;
        case Op::Undo: EXPECT_EQ(number(u.retrieveUndoState()), s.returned) << what << " step " << i; break;
        case Op::Redo: EXPECT_EQ(number(u.retrieveRedoState()), s.returned) << what << " step " << i; break;
        case Op::Depth: EXPECT_EQ(u.setMaxDepth(unsigned(s.arg)), s.returned == 1) << what << " step " << i; break;
        case Op::Clear: u.clear(); break;
        }
        EXPECT_EQ(u.canUndo(), s.canUndo) << what << " step " << i;
        EXPECT_EQ(u.canRedo(), s.canRedo) << what << " step " << i;
        ++i;
    }
}

}  // namespace

TEST(UndoHistory, MovesBetweenHeldStatesAndEndsTheRedoBranchOnPush)
{
    auto u = Undo::CreateWithMaxDepth(50);
    EXPECT_EQ(u->maxDepth(), 50u);
    run(*u,
        {
            {Op::Undo, 0, -1, false, false},
            {Op::Redo, 0, -1, false, false},
            {Op::Push, 0, 0, false, false},
            {Op::Push, 1, 0, true, false},
            {Op::Push, 2, 0, true, false},
            {Op::Undo, 0, 1, true, true},
            {Op::Undo, 0, 0, false, true},
            {Op::Undo, 0, -1, false, true},
            {Op::Redo, 0, 1, true, true},
            {Op::Undo, 0, 0, false, true},
            // A push from the oldest state replaces 1 and drops 2.
            {Op::Push, 10, 0, true, false},
            {Op::Redo, 0, -1, true, false},
            {Op::Undo, 0, 0, false, true},
            {Op::Redo, 0, 10, true, false},
            {Op::Clear, 0, 0, false, false},
            {Op::Push, 20, 0, false, false},
            {Op::Undo, 0, -1, false, false},
        },
        "basic");
    EXPECT_EQ(u->maxDepth(), 50u);  // clear keeps the depth
}

TEST(UndoHistory, KeepsAtMostDepthStepsBehindTheCurrentState)
{
    auto u = Undo::CreateWithMaxDepth(50);
    for (int i = 0; i < 60; ++i) u->pushState(numbered(i));
    for (int i = 58; i >= 9; --i) EXPECT_EQ(number(u->retrieveUndoState()), i);
    EXPECT_EQ(number(u->retrieveUndoState()), -1);
    EXPECT_FALSE(u->canUndo());

    // A depth of 0 is refused: the default 5 stays.
    auto five = Undo::CreateWithMaxDepth(0);
    EXPECT_EQ(five->maxDepth(), 5u);
    EXPECT_FALSE(five->setMaxDepth(0));
}

// Lowering the depth counts from the current state, not from the oldest one: the state the
// user is on, and what can be redone from it, stay.
TEST(UndoHistory, LoweringTheDepthKeepsTheCurrentStateAndTheRedoBranch)
{
    struct Case {
        const char* what;
        int pushes, undos;
        unsigned depth;
        int oldest;  // the oldest state still reachable by undo
    } cases[] = {
        {"51 states, at the newest", 51, 0, 5, 45},
        {"10 states, at the newest", 10, 0, 5, 4},
        {"10 states, five undone", 10, 5, 2, 2},
        {"10 states, all undone", 10, 9, 1, 0},
    };
    for (const auto& c : cases) {
        auto u = Undo::CreateWithMaxDepth(50);
        for (int i = 0; i < c.pushes; ++i) u->pushState(numbered(i));
        for (int i = 0; i < c.undos; ++i) u->retrieveUndoState();
        const int head = c.pushes - 1 - c.undos;
        ASSERT_TRUE(u->setMaxDepth(c.depth)) << c.what;
        EXPECT_EQ(u->maxDepth(), c.depth) << c.what;
        // Every redo step is still there.
        for (int i = head + 1; i < c.pushes; ++i) EXPECT_EQ(number(u->retrieveRedoState()), i) << c.what;
        EXPECT_FALSE(u->canRedo()) << c.what;
        for (int i = c.pushes - 1; i > head; --i) u->retrieveUndoState();
        // And undo reaches back to `oldest` from the current state.
        int last = head;
        while (auto s = u->retrieveUndoState()) last = number(s);
        EXPECT_EQ(last, c.oldest) << c.what;
    }

    // Raising the depth drops nothing; later pushes trim against it.
    auto u = Undo::CreateWithMaxDepth(2);
    for (int i = 0; i < 5; ++i) u->pushState(numbered(i));
    ASSERT_TRUE(u->setMaxDepth(4));
    for (int i = 5; i < 9; ++i) u->pushState(numbered(i));
    int last = 8;
    while (auto s = u->retrieveUndoState()) last = number(s);
    EXPECT_EQ(last, 4);
}

TEST(UndoHistory, StatesAndIdentifiersHoldWhatTheyAreGiven)
{
    auto id = QBMediaPlayerUndoStatePlayListStateIdentifier::CreateWithPlayListType(10, 0, 3);
    auto s = UndoState::CreateWithState(std::make_shared<std::string>("copy"), id);
    EXPECT_EQ(*s->state<std::string>(), "copy");
    EXPECT_FALSE(s->state<int>());  // another type reads as nothing
    EXPECT_EQ(s->stateIdentifier()->playListType(), 10);
    EXPECT_EQ(s->stateIdentifier()->entryIndex(), 3u);
    EXPECT_TRUE(s->setState(std::shared_ptr<int>()));
    EXPECT_FALSE(s->state<int>());

    // A retrieved state outlives the history's own reference.
    auto u = Undo::CreateWithMaxDepth(1);
    u->pushState(numbered(0));
    u->pushState(numbered(1));
    auto kept = u->retrieveUndoState();
    u->clear();
    EXPECT_EQ(number(kept), 0);
}

// The document's use: after each edit a deep copy of the storyboard is pushed; undo and redo
// hand back copies that render exactly as the storyboard did at that step.
TEST(UndoHistory, StoryboardCopiesRenderAsTheStoryboardDidAtEachStep)
{
    std::unique_ptr<Storyboard> s(Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
    auto u = Undo::CreateWithMaxDepth(50);
    std::vector<std::vector<std::string>> expected;
    auto push = [&] {
        expected.push_back(renderSignature(*s));
        u->pushState(UndoState::CreateWithState(std::shared_ptr<Storyboard>(Storyboard::Create(s.get())), nullptr));
    };
    push();  // empty
    appendPair(*s, 20, "/clips/A.mov");
    push();
    appendPair(*s, 30, "/clips/B.mov");
    push();
    visualAt(*s, 0, 0)->SetOpacity(0.5);
    push();
    ASSERT_EQ(s->RemovePlayListEntryVisualAndAttachedAudible(0, 0), 0u);
    push();
    for (size_t i = 1; i < expected.size(); ++i) EXPECT_NE(expected[i], expected[i - 1]) << "edit " << i;

    // Positions visited: back to the start, forward two, back one, forward to the end.
    const int moves[] = {-1, -1, -1, -1, +1, +1, -1, +1, +1, +1};
    int at = int(expected.size()) - 1;
    for (int m : moves) {
        auto state = m < 0 ? u->retrieveUndoState() : u->retrieveRedoState();
        at += m;
        ASSERT_TRUE(state) << "position " << at;
        auto copy = state->state<Storyboard>();
        ASSERT_TRUE(copy);
        EXPECT_EQ(renderSignature(*copy), expected[at]) << "position " << at;
    }
}
