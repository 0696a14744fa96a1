#include "engine/foundation/testing/Baseline.h"

#include "engine/foundation/QBMediaPlayerNormalizedBidirectionalSpeedRamp.h"
#include "engine/foundation/QBMediaPlayerSerializationArray.h"
#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBMediaPlayerStatus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using namespace QBMediaPlayerStatus;
using Ramp = QBMediaPlayerNormalizedBidirectionalSpeedRamp;
using NodePtr = std::unique_ptr<QBMediaPlayerSerializationObject>;

namespace {

// Equal grids of 25 frames per second; a 100-frame source.
#define CTX25 1u, 25u, 1u, 25u, 100.0

void setNodes(Ramp& r, std::initializer_list<std::pair<double, double>> nodes)
{
    r.Clear();
    // Build through the edits: node 0 first, then appended nodes moved into place.
    r.ResetToDefault();
    bool first = true;
    for (auto [p, s] : nodes) {
        unsigned n = 0;
        r.GetNodeCount(&n);
        if (first) {
            ASSERT_EQ(r.SetNodeNormedPositionAndSpeed(0, p, s), Success);
            first = false;
            continue;
        }
        ASSERT_EQ(r.AddNode(n - 1), Success);
        ASSERT_EQ(r.SetNodeNormedPositionAndSpeed(n, p, s), Success) << p;
    }
}

double rampedReal(Ramp& r, unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd, double in = 0, double out = 1)
{
    double d = -1;
    EXPECT_EQ(r.GetRampedDurationReal(sr, ss, pr, ps, sd, in, out, &d), Success);
    return d;
}

}  // namespace

TEST(SpeedRamp, DurationsAcrossFrameGrids)
{
    struct Case {
        unsigned sr, ss, pr, ps;
        double sd, multiplier, duration;
    };
    const Case cases[] = {
        {1, 25, 1, 25, 100, 1.0, 100},
        {1001, 30000, 1001, 24000, 100, 1.0, 80},  // F = 0.8
        {1001, 30000, 1001, 24000, 100, 2.0, 40},
        {1000004, 25000000, 1, 25, 100, 1.0, 100},  // ratio 1.000004 snaps to 1
        {1, 25, 1, 50, 100, 1.0, 200},
        {1, 25, 1, 25, 100, 0.5, 200},
    };
    for (const auto& c : cases) {
        Ramp r;
        ASSERT_EQ(r.SetSpeedMultiplier(c.multiplier), Success);
        EXPECT_DOUBLE_EQ(rampedReal(r, c.sr, c.ss, c.pr, c.ps, c.sd), c.duration) << c.sr << "/" << c.ss;
    }
    // The ratio 1.0001 stays as it is.
    Ramp r;
    EXPECT_NEAR(rampedReal(r, 10001, 250000, 1, 25, 100), 100.01, 1e-9);
}

// Grids are (rate, scale) as the engine counts them: 1001/30000 is 29.97 frames a second.
TEST(SpeedRamp, MixedGridsShowTheNearestSourceFrameOfEveryPlaylistFrame)
{
    struct Case {
        const char* what;
        unsigned sr, ss, pr, ps;
        double sd;
        unsigned lastPlaylistFrame;  // the whole length less one
        std::vector<std::pair<double, unsigned>> frames;  // playlist frame, source frame
    };
    const Case cases[] = {
        // 360 frames of 30 last 359.64 frames of 29.97: 360 of them, and no source frame skipped.
        {"30 on 29.97", 1, 30, 1001, 30000, 360, 359, {{0, 0}, {1, 1}, {2, 2}, {90, 90}, {358, 358}, {359, 359}}},
        // Frame 500 lies at source 500.5: one source frame in a thousand is passed over, no more.
        {"30 on 29.97, long", 1, 30, 1001, 30000, 3000, 2996, {{499, 499}, {500, 501}, {1498, 1499}, {2996, 2999}}},
        {"29.97 on 30", 1001, 30000, 1, 30, 360, 359, {{0, 0}, {1, 1}, {180, 180}, {359, 359}}},
        {"60 on 29.97", 1, 60, 1001, 30000, 600, 299, {{0, 0}, {1, 2}, {2, 4}, {299, 599}}},
        {"24 on 30", 1, 24, 1, 30, 100, 124, {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 4}, {124, 99}}},
    };
    for (const Case& c : cases) {
        Ramp r;
        unsigned frames = 0, index = 0;
        ASSERT_EQ(r.GetRampedDuration(c.sr, c.ss, c.pr, c.ps, c.sd, 0, 1, &frames), Success) << c.what;
        EXPECT_EQ(frames, c.lastPlaylistFrame + 1) << c.what;
        for (auto [frame, source] : c.frames) {
            EXPECT_EQ(r.GetSourceFrameIndex(c.sr, c.ss, c.pr, c.ps, c.sd, 0, 1, frame, &index), Success)
                << c.what << " frame " << frame;
            EXPECT_EQ(index, source) << c.what << " frame " << frame;
        }
        EXPECT_EQ(r.GetSourceFrameIndex(c.sr, c.ss, c.pr, c.ps, c.sd, 0, 1, c.lastPlaylistFrame + 1, &index),
                  BadArgument)
            << c.what;
        // The scrubbing form (play head at frame ÷ length) shows what the frame form shows at
        // every playlist frame.
        for (unsigned f = 0; f <= c.lastPlaylistFrame; ++f) {
            unsigned byFrame = 0, byLocation = 0;
            ASSERT_EQ(r.GetSourceFrameIndex(c.sr, c.ss, c.pr, c.ps, c.sd, 0, 1, f, &byFrame), Success);
            ASSERT_EQ(r.GetSourceFrameIndexAllowingSubframes(c.sr, c.ss, c.pr, c.ps, c.sd, double(f) / frames,
                                                             &byLocation),
                      Success);
            ASSERT_EQ(byLocation, byFrame) << c.what << " frame " << f;
        }
    }
    // Halfway between two playlist frames a source twice as fast shows the frame between them.
    Ramp r;
    unsigned index = 0;
    EXPECT_EQ(r.GetSourceFrameIndexAllowingSubframes(1, 60, 1, 30, 600, 10.5 / 300, &index), Success);
    EXPECT_EQ(index, 21u);
}

// A window's points name frames as trims set them (frame i of n at i / (n - 1)); it plays the
// playlist frames from its in frame up to, not including, its out frame, or to the end when its
// out point is 1. A transition takes whole frames of the length off an out point.
TEST(SpeedRamp, AWindowPlaysFromItsInFrameUpToItsOutFrame)
{
    struct Case {
        const char* what;
        unsigned sr, ss, pr, ps;
        double sd, in, out;
        unsigned frames, firstSource;
    };
    const Case cases[] = {
        {"20 to 80 of 100", 1, 25, 1, 25, 100, 20.0 / 99, 80.0 / 99, 61, 20},
        {"20 to the end of 100", 1, 25, 1, 25, 100, 20.0 / 99, 1, 80, 20},
        {"the last frame of 100", 1, 25, 1, 25, 100, 1, 1, 1, 99},
        {"up to 6 of 8", 1, 25, 1, 25, 8, 0, 6.0 / 7, 7, 0},
        {"100 less 5 for a transition", 1, 25, 1, 25, 100, 0, 1 - 5.0 / 100, 95, 0},
        {"30 on 29.97, 20 to 80 of 360", 1, 30, 1001, 30000, 360, 20.0 / 359, 80.0 / 359, 61, 20},
        {"30 on 29.97, 20 to the end", 1, 30, 1001, 30000, 360, 20.0 / 359, 1, 340, 20},
        // Two source frames to a playlist frame: 100, 102, ... 500.
        {"60 on 29.97, 100 to 500 of 600", 1, 60, 1001, 30000, 600, 100.0 / 599, 500.0 / 599, 201, 100},
        // From the in frame 5 on every other frame up to 23, the last before the out frame 24.
        {"50 on 25, 5 to 24 of 40", 1, 50, 1, 25, 40, 5.0 / 39, 24.0 / 39, 10, 5},
        // Between two playlist frames: the window starts on its in frame all the same.
        {"30 on 25, 21 to 80 of 120", 1, 30, 1, 25, 120, 21.0 / 119, 80.0 / 119, 50, 21},
    };
    for (const Case& c : cases) {
        Ramp r;
        unsigned frames = 0, index = 0;
        ASSERT_EQ(r.GetRampedDuration(c.sr, c.ss, c.pr, c.ps, c.sd, c.in, c.out, &frames), Success) << c.what;
        EXPECT_EQ(frames, c.frames) << c.what;
        ASSERT_EQ(r.GetSourceFrameIndex(c.sr, c.ss, c.pr, c.ps, c.sd, c.in, c.out, 0, &index), Success) << c.what;
        EXPECT_EQ(index, c.firstSource) << c.what;
    }
}

TEST(SpeedRamp, DefaultRampEvaluatesAtItsEdges)
{
    Ramp r;
    unsigned frames = 0, index = 99;
    EXPECT_EQ(r.GetRampedDuration(CTX25, 0, 1, &frames), Success);
    EXPECT_EQ(frames, 100u);
    EXPECT_EQ(r.GetSourceFrameIndex(CTX25, 0, 1, 0, &index), Success);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(r.GetSourceFrameIndex(CTX25, 0, 1, 99, &index), Success);
    EXPECT_EQ(index, 99u);
    EXPECT_EQ(r.GetSourceFrameIndex(CTX25, 0, 1, 99.5, &index), BadArgument);  // beyond the last frame
    EXPECT_EQ(r.GetSourceFrameIndex(CTX25, 0.5, 1, 0, &index), Success);
    EXPECT_EQ(index, 50u);
    // A fractional source position names the nearest source frame.
    EXPECT_EQ(r.GetSourceFrameIndex(CTX25, 0, 1, 10.25, &index), Success);
    EXPECT_EQ(index, 10u);
    EXPECT_EQ(r.GetSourceFrameIndex(CTX25, 0, 1, 10.5, &index), Success);
    EXPECT_EQ(index, 11u);

    // A window shorter than one frame still lasts one.
    EXPECT_EQ(r.GetRampedDuration(CTX25, 0.5, 0.501, &frames), Success);
    EXPECT_EQ(frames, 1u);
    EXPECT_DOUBLE_EQ(rampedReal(r, CTX25, 0.5, 0.501), 1.0);
    EXPECT_EQ(r.GetRampedDuration(CTX25, 0.6, 0.5, &frames), BadArgument);
    EXPECT_EQ(r.GetRampedDuration(0, 25, 1, 25, 100, 0, 1, &frames), BadArgument);
    EXPECT_EQ(r.GetRampedDuration(1, 25, 1, 25, 0, 0, 1, &frames), BadArgument);

    double s = -1;
    EXPECT_EQ(r.GetNormalizedSourceLocation(CTX25, 0.25, &s), Success);
    EXPECT_DOUBLE_EQ(s, 0.25);
    EXPECT_EQ(r.GetNormalizedRampedLocationUsingNormalizedSourceLocation(CTX25, 0.4, &s), Success);
    EXPECT_DOUBLE_EQ(s, 0.4);
}

TEST(SpeedRamp, ReverseRamp)
{
    Ramp r;
    ASSERT_EQ(r.SetNodeNormedPosition(0, 1.0), Success);
    unsigned index = 0;
    EXPECT_EQ(r.GetSourceFrameIndex(CTX25, 0, 1, 0, &index), Success);
    EXPECT_EQ(index, 99u);
    double s = -1;
    EXPECT_EQ(r.GetNormalizedSourceLocation(CTX25, 0, &s), Success);
    EXPECT_DOUBLE_EQ(s, 1.0);
    EXPECT_EQ(r.GetNormalizedRampedLocationUsingNormalizedSourceLocation(CTX25, 0.25, &s), Success);
    EXPECT_DOUBLE_EQ(s, 0.75);
    EXPECT_EQ(r.ReverseDirection(), Success);
    EXPECT_EQ(r.GetSourceFrameIndex(CTX25, 0, 1, 0, &index), Success);
    EXPECT_EQ(index, 0u);
}

TEST(SpeedRamp, TwoNodeRampSegments)
{
    Ramp r;
    setNodes(r, {{0.0, 1.0}, {0.5, 2.0}});
    // First segment: 0.5 × 100 ÷ (1.5 × G) frames with G = 1; then 50 source frames at speed 2.
    const double first = 50.0 / 1.5;
    EXPECT_NEAR(rampedReal(r, CTX25), first + 25.0, 1e-9);
    ASSERT_EQ(r.GenerateCache(CTX25), Success);
    const auto& cache = r.GetCacheUnsynced();
    ASSERT_EQ(cache.size(), 2u);
    EXPECT_NEAR(std::next(cache.begin())->first, first, 1e-9);

    struct Case {
        double location;  // normalized playback location
        double source;    // expected normalized source location
    };
    const double total = first + 25.0;
    const Case cases[] = {
        {0.0, 0.0},
        {first / total, 0.5},  // on node 1
        {1.0, 1.0},            // end of the final run
        // Halfway through the first segment: speed has risen linearly from 1 to 1.5.
        {(first / 2) / total, (first / 2 * 1.0 + 0.5 * (1.0 / first) * (first / 2) * (first / 2)) / 100},
    };
    for (const auto& c : cases) {
        double s = -1;
        EXPECT_EQ(r.GetNormalizedSourceLocation(CTX25, c.location, &s), Success);
        EXPECT_NEAR(s, c.source, 1e-9) << c.location;
    }

    // A frame 0.4 before a node's start belongs to that node's segment; 0.6 before does not.
    EXPECT_EQ(r.RampCacheIteratorToNodeSpanningKey(first - 0.4)->first, std::next(cache.begin())->first);
    EXPECT_EQ(r.RampCacheIteratorToNodeSpanningKey(first - 0.6)->first, 0.0);
    EXPECT_EQ(r.RampCacheIteratorToNodeSpanningKey(-0.6), cache.end());

    double speed = 0;
    EXPECT_EQ(r.GetSpeedAtNormalizedSourceLocation(CTX25, 0.25, &speed), Success);
    EXPECT_DOUBLE_EQ(speed, 1.5);
    EXPECT_EQ(r.GetSpeedAtNormalizedSourceLocation(CTX25, 0.75, &speed), Success);
    EXPECT_DOUBLE_EQ(speed, 2.0);
    EXPECT_EQ(r.GetSpeedAtNormalizedRampedLocation(CTX25, (first / 2) / total, &speed), Success);
    EXPECT_NEAR(speed, 1.5, 1e-9);

    // Back from source to playback, linear within a segment.
    double loc = -1;
    EXPECT_EQ(r.GetNormalizedRampedLocationUsingNormalizedSourceLocation(CTX25, 0.5, &loc), Success);
    EXPECT_NEAR(loc, first / total, 1e-12);
    EXPECT_EQ(r.GetNormalizedRampedLocationUsingNormalizedSourceLocation(CTX25, 0.75, &loc), Success);
    EXPECT_NEAR(loc, (first + 12.5) / total, 1e-12);

    double upTo = -1;
    EXPECT_EQ(r.GetTotalPlaybackFramesUpToNode(CTX25, 1, &upTo), Success);
    EXPECT_NEAR(upTo, first, 1e-9);
    EXPECT_TRUE(r.NormalizedSourceLocationIsSpeedNode(CTX25, 0.5));
    EXPECT_FALSE(r.NormalizedSourceLocationIsSpeedNode(CTX25, 0.4));
    double next = -1;
    EXPECT_EQ(r.GetNormalizedSourceLocationOfNextSpeedNode(CTX25, 0.2, 1, &next), Success);
    EXPECT_DOUBLE_EQ(next, 0.5);
    EXPECT_EQ(r.GetNormalizedSourceLocationOfNextSpeedNode(CTX25, 0.7, 1, &next), Success);
    EXPECT_DOUBLE_EQ(next, 0.0);  // wraps
}

TEST(SpeedRamp, DegenerateNodesAnswerFive)
{
    Ramp last;
    setNodes(last, {{0.0, 1.0}, {1.0, 1.0}});
    EXPECT_NEAR(rampedReal(last, CTX25), 100.0, 1e-9);  // a last node at 1.0 has no final run

    // Two nodes at the same position: every evaluation fails the same way.
    Ramp same;
    setNodes(same, {{0.0, 1.0}, {0.5, 2.0}, {0.7, 1.0}});
    ASSERT_EQ(same.SetNodeNormedPosition(1, 0.0), Failed);  // equal to the neighbour: refused
    same.RemoveNode(1);
    ASSERT_EQ(same.AddNode(0), Success);
    // Node 0 at 0.0 and node 1 moved onto it through the unchecked path of reading.
    NodePtr n(QBMediaPlayerSerializationObject::Create());
    ASSERT_EQ(JsonToSerializationObject(R"([1,"QBMediaPlayerNormalizedBidirectionalSpeedRamp",2,0,10,1025,)"
                                        R"([10,0,[8,0.0],1,[8,1.0],2,[8,0.0],3,[8,2.0]],1026,[8,1.0]])",
                                        n.get()),
              Success);
    Ramp dup;
    ASSERT_EQ(dup.Deserialize(n.get()), Success);
    double d = 0, s = 0;
    unsigned frames = 0;
    EXPECT_EQ(dup.GetRampedDurationReal(CTX25, 0, 1, &d), Failed);
    EXPECT_EQ(dup.GetNormalizedSourceLocation(CTX25, 0.5, &s), Failed);
    EXPECT_EQ(dup.GetRampedDuration(CTX25, 0, 1, &frames), Failed);

    // A ramp without nodes evaluates nothing.
    Ramp empty;
    empty.Clear();
    EXPECT_EQ(empty.GetRampedDurationReal(CTX25, 0, 1, &d), Failed);
    EXPECT_EQ(empty.GetNormalizedSourceLocation(CTX25, 0.5, &s), Failed);
    EXPECT_EQ(empty.GetSourceFrameIndex(CTX25, 0, 1, 0, &frames), Failed);
    EXPECT_EQ(empty.AddNode(0), BadArgument);
}

TEST(SpeedRamp, NodeEdits)
{
    Ramp r;
    r.SetSpeedMultiplier(2.0);
    ASSERT_EQ(r.AddNode(0), Success);
    double p, s;
    ASSERT_EQ(r.GetNodeNormedPositionAndSpeed(1, &p, &s), Success);
    EXPECT_EQ(p, 0.5);
    EXPECT_EQ(s, 2.0);  // the multiplier folds into the new node

    Ramp toEnd;
    setNodes(toEnd, {{0.0, 1.0}, {1.0, 1.0}});
    ASSERT_EQ(toEnd.AddNode(1), Success);
    ASSERT_EQ(toEnd.GetNodeNormedPositionAndSpeed(2, &p, &s), Success);
    EXPECT_EQ(p, 0.5);  // half way back towards 0

    EXPECT_EQ(r.SetNodeNormedPosition(0, 0.5), BadArgument);
    EXPECT_EQ(r.SetNodeSpeed(0, 0.0), BadArgument);
    EXPECT_EQ(r.SetNodeSpeed(0, std::nan("")), BadArgument);
    EXPECT_EQ(r.SetNodeSpeed(5, 1.0), BadArgument);
    EXPECT_EQ(r.SetSpeedMultiplier(-1), BadArgument);
    setNodes(r, {{0.0, 1.0}, {0.3, 1.0}, {0.6, 1.0}});
    EXPECT_EQ(r.SetNodeNormedPosition(2, 0.3), Failed);

    // Removing at node 0's location resets its speed and keeps it.
    setNodes(r, {{0.0, 3.0}, {0.5, 2.0}});
    EXPECT_EQ(r.RemoveNodeAtNormalizedSourceLocation(CTX25, 0.0), Success);
    unsigned count = 0;
    r.GetNodeCount(&count);
    EXPECT_EQ(count, 2u);
    r.GetNodeNormedPositionAndSpeed(0, nullptr, &s);
    EXPECT_EQ(s, 1.0);
    EXPECT_EQ(r.RemoveNodeAtNormalizedSourceLocation(CTX25, 0.5), Success);
    r.GetNodeCount(&count);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(r.RemoveNodeAtNormalizedSourceLocation(CTX25, 0.4), BadArgument);

    // Setting a speed between nodes inserts a node there.
    Ramp at;
    EXPECT_EQ(at.SetSpeedAtNormalizedSourceLocation(CTX25, 0.4, 2.0), Success);
    at.GetNodeCount(&count);
    EXPECT_EQ(count, 2u);
    at.GetNodeNormedPositionAndSpeed(1, &p, &s);
    EXPECT_EQ(p, 0.4);
    EXPECT_EQ(s, 2.0);
    EXPECT_EQ(at.SetSpeedAtNormalizedSourceLocation(CTX25, 0.4, -1.0), BadArgument);
    EXPECT_TRUE(at.RepresentsNontrivialSpeedRamp());
    EXPECT_FALSE(at.RepresentsConstantUnitySpeed());
    EXPECT_TRUE(Ramp().RepresentsConstantUnitySpeed());

    EXPECT_EQ(at.ResetToDefaultMaintainingDirection(), Success);
    at.GetNodeCount(&count);
    EXPECT_EQ(count, 1u);
}

TEST(SpeedRamp, WindowOperations)
{
    Ramp one;
    double ni = 0, no = 0;
    EXPECT_EQ(one.TransposeWindow(CTX25, 0.2, 0.6, 0.5, 0, &ni, &no), Limited);
    EXPECT_DOUBLE_EQ(ni, 0.6);
    EXPECT_DOUBLE_EQ(no, 1.0);
    EXPECT_EQ(one.TransposeWindow(CTX25, 0.2, 0.6, 0.0, 0, &ni, &no), Success);
    EXPECT_DOUBLE_EQ(ni, 0.2);
    EXPECT_EQ(one.SetSpeedMultiplierMaintainingWindowDuration(CTX25, 0.2, 0.6, 0.004, 0, &ni, &no), BadArgument);
    EXPECT_EQ(one.ScaleWindow(CTX25, 0.2, 0.6, 0.0, false, 0, &ni, &no), BadArgument);
    EXPECT_EQ(one.ScaleWindow(CTX25, 0.2, 0.6, 3.0, false, 0, &ni, &no), Limited);
    EXPECT_DOUBLE_EQ(ni, 0.2);
    EXPECT_DOUBLE_EQ(no, 1.0);

    // Types 1 and 2 are refused and leave the nodes as they were.
    Ramp r;
    setNodes(r, {{0.0, 1.0}, {0.5, 2.0}});
    const double total = rampedReal(r, CTX25);
    const double nodeAt = (50.0 / 1.5) / total;
    for (unsigned type : {1u, 2u}) {
        EXPECT_EQ(r.TransposeWindow(CTX25, 0.0, nodeAt, 0.1, type, &ni, &no), Unsupported);
        unsigned count = 0;
        r.GetNodeCount(&count);
        EXPECT_EQ(count, 2u);
    }
    // Other types only report the window's points.
    EXPECT_EQ(r.TransposeWindow(CTX25, 0.0, nodeAt, 0.1, 3, &ni, &no), Success);
    EXPECT_NEAR(ni, 0.0, 1e-12);
    EXPECT_NEAR(no, nodeAt, 1e-12);
}

TEST(SpeedRamp, TransposeRebuildsAroundTheMovedWindow)
{
    Ramp r;
    setNodes(r, {{0.0, 1.0}, {0.5, 2.0}});
    const double total = rampedReal(r, CTX25);
    const double nodeAt = (50.0 / 1.5) / total;
    double ni = 0, no = 0;
    // The window from node 0 to node 1 covers source 0 … 0.5; move it by 0.2 of the source.
    const unsigned status = r.TransposeWindow(CTX25, 0.0, nodeAt, 0.2, 0, &ni, &no);
    ASSERT_EQ(status, Success);
    EXPECT_LT(ni, no);
    unsigned a = 0, b = 0;
    ASSERT_EQ(r.GetFallbackBoundingNodeIndicesUnsynced(&a, &b), Success);
    double pa, pb, sa, sb;
    r.GetNodeNormedPositionAndSpeed(a, &pa, &sa);
    r.GetNodeNormedPositionAndSpeed(b, &pb, &sb);
    EXPECT_NEAR(pa, 0.2, 1e-12);
    EXPECT_NEAR(pb, 0.7, 1e-12);
    // A lead-in node of normal speed two source frames before the window (node 0 stays at 0).
    EXPECT_EQ(a, 2u);
    double lead, leadSpeed;
    r.GetNodeNormedPositionAndSpeed(1, &lead, &leadSpeed);
    EXPECT_NEAR(lead, 0.18, 1e-12);
    EXPECT_EQ(leadSpeed, 1.0);
    EXPECT_EQ(sa, 1.0);
    EXPECT_EQ(sb, 2.0);
    // The new points name those nodes on the rebuilt timeline.
    double loc = -1;
    EXPECT_EQ(r.GetNormalizedRampedLocationUsingNormalizedSourceLocation(CTX25, 0.2, &loc), Success);
    EXPECT_NEAR(loc, ni, 1e-9);
    EXPECT_EQ(r.GetNormalizedRampedLocationUsingNormalizedSourceLocation(CTX25, 0.7, &loc), Success);
    EXPECT_NEAR(loc, no, 1e-9);

    // Moving past the source's end is clamped and says so.
    const unsigned limited = r.TransposeWindow(CTX25, ni, no, 0.9, 0, &ni, &no);
    EXPECT_EQ(limited, Limited);
    ASSERT_EQ(r.GetFallbackBoundingNodeIndicesUnsynced(&a, &b), Success);
    r.GetNodeNormedPositionAndSpeed(b, &pb, nullptr);
    EXPECT_NEAR(pb, 1.0, 1e-9);
}

TEST(SpeedRamp, FailedWindowEditLeavesTheRampUnchanged)
{
    Ramp r;
    setNodes(r, {{0.0, 1.0}, {0.5, 2.0}});
    // The in point needs a new node; the out point (the very end) cannot get one: the whole
    // request fails and the node added for the in point is taken back.
    unsigned a = 0, b = 0;
    const unsigned status = r.GetBoundingNodeIndices(CTX25, 0.3, 1.0, true, &a, &b);
    EXPECT_NE(status, Success);
    unsigned count = 0;
    r.GetNodeCount(&count);
    EXPECT_EQ(count, 2u);
    double p;
    r.GetNodeNormedPositionAndSpeed(1, &p, nullptr);
    EXPECT_EQ(p, 0.5);
}

TEST(SpeedRamp, TemplateCopy)
{
    Ramp tmpl, target;
    double ni = 0, no = 0;
    // Constant speed: the template window spans 80 of 100 frames; the new clip has 50.
    EXPECT_EQ(target.TemplateCopy(&tmpl, 1, 25, 50, 0.0, 0.5, 1, 25, 100, 0.1, 0.9, 1, 25, &ni, &no),
              TemplateWindowTooLong);
    EXPECT_EQ(target.TemplateCopy(&tmpl, 1, 25, 200, 0.7, 0.9, 1, 25, 100, 0.1, 0.9, 1, 25, &ni, &no), Success);
    EXPECT_DOUBLE_EQ(no - ni, 0.4);
    EXPECT_DOUBLE_EQ(no, 1.0);  // moved back inside the clip
    EXPECT_EQ(target.TemplateCopy(nullptr, 1, 25, 200, 0.7, 0.9, 1, 25, 100, 0.1, 0.9, 1, 25, &ni, &no), BadArgument);

    // A ramped template carries its nodes over to a clip of the same length.
    setNodes(tmpl, {{0.0, 1.0}, {0.5, 2.0}});
    const double total = rampedReal(tmpl, CTX25);
    const double nodeAt = (50.0 / 1.5) / total;
    EXPECT_EQ(target.TemplateCopy(&tmpl, 1, 25, 100, 0.0, nodeAt, 1, 25, 100, 0.0, nodeAt, 1, 25, &ni, &no), Success);
    EXPECT_TRUE(target.RepresentsNontrivialSpeedRamp());
    EXPECT_NEAR(ni, 0.0, 1e-9);
    EXPECT_GT(no, ni);
    // The template's nodes come over as they were, followed by a holding node.
    double p, s;
    unsigned count = 0;
    target.GetNodeCount(&count);
    EXPECT_EQ(count, 3u);
    target.GetNodeNormedPositionAndSpeed(1, &p, &s);
    EXPECT_DOUBLE_EQ(p, 0.5);
    EXPECT_EQ(s, 2.0);
    target.GetNodeNormedPositionAndSpeed(2, &p, &s);
    EXPECT_GT(p, 0.5);
    EXPECT_EQ(s, 1.0);
}

TEST(SpeedRamp, PersistsWithFallbackIndices)
{
    Ramp r;
    setNodes(r, {{0.0, 1.0}, {0.5, 2.0}});
    r.SetSpeedMultiplier(1.5);
    NodePtr node(QBMediaPlayerSerializationObject::Create());
    ASSERT_EQ(r.Serialize(node.get()), Success);
    EXPECT_EQ(compareWithBaseline(node.get(), "speed_ramp.json"), "");

    NodePtr back(QBMediaPlayerSerializationObject::Create());
    ASSERT_EQ(JsonToSerializationObject(readBaseline("speed_ramp.json"), back.get()), Success);
    Ramp copy;
    ASSERT_EQ(copy.Deserialize(back.get()), Success);
    EXPECT_TRUE(copy == r);
    double m = 0;
    copy.GetSpeedMultiplier(&m);
    EXPECT_EQ(m, 1.5);

    // Keys 1027 and 1028 are optional; missing ones leave the fallback unset.
    ASSERT_EQ(JsonToSerializationObject(R"([1,"QBMediaPlayerNormalizedBidirectionalSpeedRamp",2,0,10,)"
                                        R"(1025,[10,0,[8,0.0],1,[8,1.0]],1026,[8,1.0]])",
                                        back.get()),
              Success);
    ASSERT_EQ(copy.Deserialize(back.get()), Success);
    unsigned a, b;
    EXPECT_EQ(copy.GetFallbackBoundingNodeIndicesUnsynced(&a, &b), NoStoredValue);

    struct Case {
        const char* json;
        unsigned status;
    };
    const Case cases[] = {
        {R"([1,"Other",2,0,10])", BadArgument},
        {R"([1,"QBMediaPlayerNormalizedBidirectionalSpeedRamp",2,1,10])", Failed},
        {R"([1,"QBMediaPlayerNormalizedBidirectionalSpeedRamp",2,0,10,1026,[8,1.0]])", Failed},
        {R"([1,"QBMediaPlayerNormalizedBidirectionalSpeedRamp",2,0,10,1025,[10,0,[8,0.0]],1026,[8,1.0]])", Failed},
        {R"([1,"QBMediaPlayerNormalizedBidirectionalSpeedRamp",2,0,10,1025,[10,0,[8,0.0],1,[8,0.0]],1026,[8,1.0]])",
         BadArgument},  // a speed of 0 would divide by zero
        {R"([1,"QBMediaPlayerNormalizedBidirectionalSpeedRamp",2,0,10,1025,[10,0,[8,0.0],1,[8,1.0]],1026,[8,-2.0]])",
         BadArgument},
        {R"([1,"QBMediaPlayerNormalizedBidirectionalSpeedRamp",2,0,10,1025,[10,0,[8,0.0],1,[8,1.0]]])", Failed},
        {R"([1,"QBMediaPlayerNormalizedBidirectionalSpeedRamp",2,0,10,1025,[10,0,[4,0],1,[8,1.0]],1026,[8,1.0]])",
         Refused},
    };
    for (const auto& c : cases) {
        Ramp fresh;
        ASSERT_EQ(JsonToSerializationObject(c.json, back.get()), Success) << c.json;
        EXPECT_EQ(fresh.Deserialize(back.get()), c.status) << c.json;
        // Another class name leaves a cleared, valid ramp; other failures an invalid one.
        EXPECT_EQ(fresh.IsValid(), c.status == BadArgument && std::string(c.json).find("Other") != std::string::npos)
            << c.json;
    }
    // Fallback indices beyond the nodes read as unset.
    ASSERT_EQ(JsonToSerializationObject(R"([1,"QBMediaPlayerNormalizedBidirectionalSpeedRamp",2,0,10,)"
                                        R"(1025,[10,0,[8,0.0],1,[8,1.0]],1026,[8,1.0],1027,[4,7],1028,[4,0]])",
                                        back.get()),
              Success);
    ASSERT_EQ(copy.Deserialize(back.get()), Success);
    EXPECT_EQ(copy.GetFallbackBoundingNodeIndicesUnsynced(&a, &b), NoStoredValue);

    // Equality with a ramp that failed to read is true.
    Ramp invalid;
    ASSERT_EQ(JsonToSerializationObject(R"([1,"QBMediaPlayerNormalizedBidirectionalSpeedRamp",2,1,10])", back.get()),
              Success);
    invalid.Deserialize(back.get());
    EXPECT_TRUE(invalid == r);
    unsigned count;
    EXPECT_EQ(invalid.GetNodeCount(&count), NotValid);
}

TEST(SpeedRamp, CrossAssignmentOnTwoThreadsDoesNotDeadlock)
{
    Ramp a, b;
    setNodes(b, {{0.0, 1.0}, {0.5, 2.0}});
    std::thread t1([&] {
        for (int i = 0; i < 2000; ++i) {
            a = b;
            (void)(a == b);
        }
    });
    std::thread t2([&] {
        double d;
        for (int i = 0; i < 2000; ++i) {
            b = a;
            (void)b.GetRampedDurationReal(CTX25, 0, 1, &d);
        }
    });
    t1.join();
    t2.join();
}

TEST(SpeedRamp, ScaleWindowRebuildsWithHoldingNodes)
{
    Ramp r;
    setNodes(r, {{0.0, 1.0}, {0.5, 2.0}});
    const double total = rampedReal(r, CTX25);
    const double nodeAt = (50.0 / 1.5) / total;
    double ni = 0, no = 0;
    ASSERT_EQ(r.ScaleWindow(CTX25, 0.0, nodeAt, 0.5, false, 0, &ni, &no), Success);
    // The window's second node moves to 0.25; the multiplier takes the factor; a holding node of
    // normal speed follows two source frames later (speed m × 2 = 1 needs no easing).
    struct Expected {
        double pos, speed;
    };
    const Expected nodes[] = {{0.0, 1.0}, {0.25, 2.0}, {0.27, 1.0}};
    unsigned count = 0;
    r.GetNodeCount(&count);
    ASSERT_EQ(count, 3u);
    for (unsigned i = 0; i < count; ++i) {
        double p, s;
        r.GetNodeNormedPositionAndSpeed(i, &p, &s);
        EXPECT_NEAR(p, nodes[i].pos, 1e-12) << i;
        EXPECT_EQ(s, nodes[i].speed) << i;
    }
    double m = 0;
    r.GetSpeedMultiplier(&m);
    EXPECT_EQ(m, 0.5);
    unsigned a = 9, b = 9;
    ASSERT_EQ(r.GetFallbackBoundingNodeIndicesUnsynced(&a, &b), Success);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 1u);
    EXPECT_EQ(ni, 0.0);
    EXPECT_GT(no, 0.0);
    EXPECT_LT(no, 1.0);
}

TEST(SpeedRamp, ConstantSpeedWindowKeepsItsDuration)
{
    Ramp r;
    double ni = 0, no = 0;
    // Twice the source in the same playback time: the multiplier doubles.
    ASSERT_EQ(r.ScaleWindow(CTX25, 0.2, 0.4, 2.0, true, 0, &ni, &no), Success);
    EXPECT_DOUBLE_EQ(ni, 0.2);
    EXPECT_DOUBLE_EQ(no, 0.6);
    double m = 0;
    r.GetSpeedMultiplier(&m);
    EXPECT_DOUBLE_EQ(m, 2.0);
    EXPECT_DOUBLE_EQ(rampedReal(r, CTX25, ni, no), 20.0);

    // The same through the multiplier: 0.4 − 0.2 is not exactly 0.2 in binary, so the rebuilt
    // multiplier misses 2 by a rounding step, and the answer says so.
    Ramp s;
    EXPECT_EQ(s.SetSpeedMultiplierMaintainingWindowDuration(CTX25, 0.2, 0.4, 2.0, 0, &ni, &no), MultiplierDiffers);
    s.GetSpeedMultiplier(&m);
    EXPECT_DOUBLE_EQ(m, 2.0);
    Ramp u;
    EXPECT_EQ(u.SetSpeedMultiplierMaintainingWindowDuration(CTX25, 0.5, 0.75, 2.0, 0, &ni, &no), Success);
    // Past the source's end: the factor is limited and the limit is passed on.
    Ramp t;
    EXPECT_EQ(t.SetSpeedMultiplierMaintainingWindowDuration(CTX25, 0.7, 0.9, 2.0, 0, &ni, &no), Limited);
    EXPECT_DOUBLE_EQ(no, 1.0);
}

TEST(SpeedRamp, SubframesAndNodeNavigation)
{
    Ramp r;
    unsigned index = 0;
    struct Case {
        double location;
        unsigned frame;
    };
    // Between two frames the picture is the frame the play head is in.
    for (const Case c : {Case{0.5, 50}, Case{0.505, 50}, Case{0.5099, 50}, Case{0.51, 51}, Case{1.0, 99},
                         Case{0.0, 0}}) {
        EXPECT_EQ(r.GetSourceFrameIndexAllowingSubframes(CTX25, c.location, &index), Success);
        EXPECT_EQ(index, c.frame) << c.location;
    }

    setNodes(r, {{0.0, 1.0}, {0.5, 2.0}});
    const double total = rampedReal(r, CTX25);
    const double nodeAt = (50.0 / 1.5) / total;
    double next = -1;
    EXPECT_EQ(r.GetNormalizedRampedLocationOfNextSpeedNode(CTX25, 0.1, 1, &next), Success);
    EXPECT_NEAR(next, nodeAt, 1e-12);
    EXPECT_EQ(r.GetNormalizedRampedLocationOfNextSpeedNode(CTX25, 0.1, -1, &next), Success);
    EXPECT_EQ(next, 0.0);
    EXPECT_EQ(r.GetNormalizedRampedLocationOfNextSpeedNode(CTX25, nodeAt, -1, &next), Success);
    EXPECT_EQ(next, 0.0);
    EXPECT_TRUE(r.NormalizedRampedLocationIsSpeedNode(CTX25, nodeAt));
    EXPECT_FALSE(r.NormalizedRampedLocationIsSpeedNode(CTX25, 0.3));

    // Setting a speed at a playback location between nodes adds a node at its source position.
    ASSERT_EQ(r.SetSpeedAtNormalizedRampedLocation(CTX25, nodeAt / 2, 3.0), Success);
    unsigned count = 0;
    r.GetNodeCount(&count);
    ASSERT_EQ(count, 3u);
    double p, s, expected;
    r.GetNodeNormedPositionAndSpeed(1, &p, &s);
    EXPECT_EQ(s, 3.0);
    Ramp before;
    setNodes(before, {{0.0, 1.0}, {0.5, 2.0}});
    before.GetNormalizedSourceLocation(CTX25, nodeAt / 2, &expected);
    EXPECT_DOUBLE_EQ(p, expected);
}
