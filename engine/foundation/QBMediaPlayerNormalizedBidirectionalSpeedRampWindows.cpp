// The speed ramp's window operations: the nodes bounding an entry's points, the holding nodes
// that ease into and out of a window, moving and scaling the window, and template copies that
// carry a window onto another source.

#include "QBMediaPlayerNormalizedBidirectionalSpeedRamp.h"

#include "QBMediaPlayerMath.h"
#include "QBMediaPlayerNormalizedBidirectionalSpeedRampPrivate.h"
#include "QBMediaPlayerStatus.h"

#include <algorithm>
#include <cmath>
#include <mutex>

using namespace QBMediaPlayerStatus;
using namespace QBMediaPlayerSpeedRampPrivate;
using Ramp = QBMediaPlayerNormalizedBidirectionalSpeedRamp;

// ---------------------------------------------------------------------------------------------
// Window operations

unsigned Ramp::BoundingNodes(const Ctx& c, double in, double out, bool addNodes, unsigned* inNode, unsigned* outNode)
{
    // The ranges are checked before anything is edited. An in point equal to the out point passes,
    // because windowIsBad rejects only in > out.
    if (!inNode || !outNode || CtxIsBad(c) || windowIsBad(in, out)) return BadArgument;
    if (nodes_.empty()) return Failed;
    // A single node has no segment to bound, so a second node of the same speed goes at the
    // opposite end: a ramp whose only node is at 0 gets one at 1, and any other gets one at 0.
    // Without addNodes this case is a plain failure.
    if (nodes_.size() == 1) {
        if (!addNodes) return Failed;
        const double speed0 = nodes_[0].speed;
        if (unsigned st = AddNodeUnsynced(0); st != Success) return st;
        const double end = std::fabs(nodes_[0].normedPos) <= kEps ? 1.0 : 0.0;
        if (unsigned st = SetNodeNormedPositionAndSpeedUnsynced(1, end, speed0); st != Success) return st;
    }
    // Nodes may just have been added, so the cache is rebuilt before use. The size check insists
    // on one cache entry per node, which lets a segment index serve as a node index below.
    if (unsigned st = Generate(c); st != Success) return st;
    if (std::fabs(rampedDuration_) <= kEps || rampCache_.size() != nodes_.size()) return Failed;
    const double G = SourceFramesPerPlayFrame(c);
    // The first pass settles the in point and the second the out point. Each recomputes k from
    // rampedDuration_, because a node added for the in point leads to a new Generate.
    for (int which = 0; which < 2; ++which) {
        const double k = (which == 0 ? in : out) * rampedDuration_;
        Cache::const_iterator q;
        unsigned i;
        if (FindSegment(k, &q, &i) != Success) return Failed;
        unsigned bound = i;
        // k and the cache keys are in playlist frames. A node within half a frame of the point is
        // reused: with a ramped duration of 200 and an in point of 0.25, k is 50, so a node at
        // 49.7 serves and one at 49.2 does not.
        if (std::fabs(q->first - k) > 0.5) {
            if (!addNodes) return Failed;
            // Segment and key are copied out, and the source frame at k is read, before the node
            // list is edited, so nothing afterwards relies on the iterator q or on the old timing.
            const Segment seg = q->second;
            const double key = q->first;
            double r;
            if (unsigned st = SourceFrameReal(c, 0.0, 1.0, k, &r); st != Success) return st;
            if (unsigned st = AddNodeUnsynced(i); st != Success) return st;
            // The new node takes the speed the segment has reached at k. With a segment speed of
            // 1, an acceleration of 0.5, (k - key) / G equal to 2 and a multiplier of 2, that is 1
            // + 0.5 * 2 / 2 = 1.5.
            const double speed = seg.speed + seg.acceleration * ((k - key) / G) / speedMultiplier_;
            if (unsigned st = SetNodeNormedPositionAndSpeedUnsynced(i + 1, r / c.sourceDuration, speed); st != Success)
                return st;
            bound = i + 1;
            // The new node makes the cached timing stale, and the next pass needs a current
            // rampedDuration_ and segment list.
            if (unsigned st = Generate(c); st != Success) return st;
            if (std::fabs(rampedDuration_) <= kEps) return Failed;
        }
        *(which == 0 ? inNode : outNode) = bound;
    }
    return Success;
}

unsigned Ramp::GetBoundingNodeIndicesUnsynced(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd, double in,
                                              double out, bool addNodes, unsigned* inNode, unsigned* outNode)
{
    // Takes no lock itself, although with addNodes it can edit the ramp.
    if (!valid_) return NotValid;
    return BoundingNodes({sr, ss, pr, ps, sd}, in, out, addNodes, inNode, outNode);
}

unsigned Ramp::GetFallbackBoundingNodeIndicesUnsynced(unsigned* inNode, unsigned* outNode) const
{
    if (!inNode || !outNode) return BadArgument;
    // Indices left over from before a later edit are as good as unset.
    const auto n = static_cast<long long>(nodes_.size());
    // A negative index means unset; RebuildWindow stores -1 while it works. Comparing as long long
    // keeps the signed indices from being converted to unsigned.
    if (fallbackInNodeIndex_ < 0 || fallbackOutNodeIndex_ < 0 || fallbackInNodeIndex_ >= n ||
        fallbackOutNodeIndex_ >= n)
        return NoStoredValue;
    *inNode = static_cast<unsigned>(fallbackInNodeIndex_);
    *outNode = static_cast<unsigned>(fallbackOutNodeIndex_);
    return Success;
}

unsigned Ramp::ExtentBetweenNodes(unsigned a, double b, double* min, double* max) const
{
    const double n = static_cast<double>(nodes_.size());
    // b is compared as a double, so fractional and non-finite values are handled without a cast.
    // It must exceed a, so an extent needs two different indices.
    if (!min || !max || !std::isfinite(b) || b <= a || a >= n || b >= n) return BadArgument;
    // The bounds start at the opposite ends so that the first node narrows both. Minimum and
    // maximum are searched for, not read from nodes a and b, because positions fall along a
    // reverse ramp.
    double lo = 1.0, hi = 0.0;
    for (unsigned k = a; k <= b && k < nodes_.size(); ++k) {
        lo = std::min(lo, nodes_[k].normedPos);
        hi = std::max(hi, nodes_[k].normedPos);
    }
    // Fails when no node in the range lies below 1, or none lies above 0, such as two nodes both
    // at 1.
    if (lo == 1.0 || hi == 0.0) return Failed;
    *min = lo;
    *max = hi;
    return Success;
}

// The unnamed rate, scale and duration parameters have no effect: the extent depends on node
// positions alone.
unsigned Ramp::GetExtentOfNormedSourceCoverageBetweenNodesUnsynced(unsigned, unsigned, unsigned, unsigned, double,
                                                                   unsigned a, double b, double* min, double* max)
{
    if (!valid_) return NotValid;
    return ExtentBetweenNodes(a, b, min, max);
}

// Brackets the window with nodes of speed 1.0 and reports where the window's nodes ended up. It
// takes no lock and does not undo its edits on failure; the window operations restore a snapshot,
// and TemplateCopy works on a private ramp that it then drops.
unsigned Ramp::AddHoldingNodes(Ramp* ramp, unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd,
                               unsigned inNode, unsigned outNode, unsigned* newInNode, unsigned* newOutNode)
{
    if (!ramp) return BadArgument;
    if (!ramp->valid_) return NotValid;
    Ramp& r = *ramp;
    const Ctx c{sr, ss, pr, ps, sd};
    if (outNode <= inNode || inNode >= r.nodes_.size() || outNode >= r.nodes_.size()) return BadArgument;
    if (unsigned st = r.Generate(c); st != Success) return st;
    if (std::fabs(r.rampedDuration_) <= kEps) return Failed;
    unsigned ni = inNode, no = outNode;
    const bool forward = r.IsForward();

    // Source distance covered while easing from speed v to normal speed, in normalized units.
    auto easing = [&](double v, double* out) -> unsigned {
        double d1, d2;
        // The distance is the sum of two source deltas, one at normal speed and one at the mean of
        // v and 1. For v = 0.5 the mean is 0.75; deltas of 1 and 0.75 in a source of duration 100
        // would give 0.0175.
        if (unsigned st = GetSourceDeltaReal(sr, ss, pr, ps, sd, 1.0, 1.0, &d1); st != Success) return st;
        if (unsigned st = GetSourceDeltaReal(sr, ss, pr, ps, sd, (v + 1) / 2, 1.0, &d2); st != Success) return st;
        *out = (d1 + d2) / sd;
        return Success;
    };
    // The source location two playlist frames before (towards 0) or after a source location.
    auto twoFramesAway = [&](double p, bool towardsZero, double* h) -> unsigned {
        double loc;
        // Two playlist frames cover a varying amount of source, so the step is taken on the ramped
        // timeline and converted back. With a ramped duration of 100 the step is 0.02, and a
        // location of 0.01 moving towards zero stops at 0.
        if (unsigned st = r.RampedLocationOfSource(c, p, &loc); st != Success) return st;
        const double step = 2 / r.rampedDuration_;
        double moved;
        if (towardsZero)
            moved = loc > step ? loc - step : 0.0;
        else
            moved = loc < 1 - step ? loc + step : 1.0;
        return r.GetNormalizedSourceLocationUnsynced(sr, ss, pr, ps, sd, moved, h);
    };
    // Where the holding node beside a node at p of speed v goes: past the easing from a slow
    // node, two playlist frames from a fast one.
    auto holdingPosition = [&](double p, double v, bool towardsZero, double* h) -> unsigned {
        // v already includes the speed multiplier, so slow and fast are judged by the effective
        // speed. Normal speed counts as slow.
        if (v <= 1) {
            double e;
            if (unsigned st = easing(v, &e); st != Success) return st;
            *h = towardsZero ? p - e : p + e;
            return Success;
        }
        return twoFramesAway(p, towardsZero, h);
    };

    // A window starting at node 0 has nothing ahead of it to ease from, so it gets no leading
    // node.
    if (inNode != 0) {
        const double p = r.nodes_[inNode].normedPos;
        const double v = r.speedMultiplier_ * r.nodes_[inNode].speed;
        double h;
        // The leading node belongs earlier in play order, which is towards 0 on a forward ramp and
        // towards 1 on a reverse one; hence the direction flag is simply forward.
        if (unsigned st = holdingPosition(p, v, forward, &h); st != Success) return st;
        // A position at or beyond the starting end is dropped, since node 0 is already there. For
        // example, p = 0.01 with an easing distance of 0.0175 gives -0.0075 and adds nothing.
        if (forward ? h > 0 : h < 1) {
            // The new node becomes node 1, so both window indices move up by one. It sits directly
            // before the window only when the window began at node 1.
            if (unsigned st = r.AddNodeUnsynced(0); st != Success) return st;
            if (unsigned st = r.SetNodeNormedPositionAndSpeedUnsynced(1, h, 1.0); st != Success) return st;
            ++ni;
            ++no;
        }
        if (unsigned st = r.Generate(c); st != Success) return st;
        if (std::fabs(r.rampedDuration_) <= kEps) return Failed;
    }

    // The trailing node follows the ramp's last node, whichever index outNode has. None is needed
    // if that node already lies at 0 or 1.
    const std::size_t L = r.nodes_.size() - 1;
    const double p = r.nodes_[L].normedPos;
    if (!(std::fabs(p) <= kEps || std::fabs(p - 1) <= kEps)) {
        const double v = r.speedMultiplier_ * r.nodes_[L].speed;
        // The last two nodes show which way the ramp is travelling, and the trailing node
        // continues in that direction.
        const bool towardsZero = L == 0 || p <= r.nodes_[L - 1].normedPos;
        double h;
        if (unsigned st = holdingPosition(p, v, towardsZero, &h); st != Success) return st;
        if (h > 0 && h < 1) {
            // This node is appended after the window, so ni and no stay as they are.
            if (unsigned st = r.AddNodeUnsynced(static_cast<unsigned>(L)); st != Success) return st;
            if (unsigned st = r.SetNodeNormedPositionAndSpeedUnsynced(static_cast<unsigned>(L + 1), h, 1.0);
                st != Success)
                return st;
            if (unsigned st = r.Generate(c); st != Success) return st;
            if (std::fabs(r.rampedDuration_) <= kEps) return Failed;
        }
    }
    if (newInNode) *newInNode = ni;
    if (newOutNode) *newOutNode = no;
    return Success;
}

unsigned Ramp::WindowBounds(const Ctx& c, double in, double out, bool addNodes, unsigned* a, unsigned* b, double* min,
                            double* max)
{
    // If the points cannot be matched to nodes, the indices stored by the latest RebuildWindow
    // stand in for them, provided they still fit the node list.
    if (BoundingNodes(c, in, out, addNodes, a, b) != Success) {
        if (unsigned st = GetFallbackBoundingNodeIndicesUnsynced(a, b); st != Success) return st;
    }
    return ExtentBetweenNodes(*a, *b, min, max);
}

// Rebuilds the ramp from the window nodes a..b of `copy`, each moved to
// (position - base) × factor + base + shift, bracketed by holding nodes.
unsigned Ramp::RebuildWindow(const Ctx& c, const State& copy, unsigned a, unsigned b, double base, double factor,
                             double shift, double multiplier)
{
    // The reset discards this ramp's nodes, so copy must be a separate snapshot, never a view of
    // the live state.
    ResetToDefaultUnsynced();
    speedMultiplier_ = multiplier;
    const double p0 = copy.nodes.empty() ? 0.0 : copy.nodes[0].normedPos;
    // The direction comes from the first node of the copy, within 1e-9 of 1. Node 0 is then set to
    // exactly 1.0, so that later exact comparisons hold.
    const bool startsAtOne = p0 > 0.999999999 && p0 < 1.000000001;
    if (startsAtOne) nodes_[0].normedPos = 1.0;
    unsigned newIn = 0, newOut = 0;
    for (unsigned k = a; k <= b; ++k) {
        const Node& src = copy.nodes[k];
        const double unscaled = src.normedPos + shift;
        // With base 0.2, factor 2 and no shift, a node at 0.5 goes to 0.8, while a node at the
        // base stays put.
        const double q = (src.normedPos - base) * factor + base + shift;
        // When the window's first node lands on the starting end, node 0 takes its speed, avoiding
        // two nodes at one position. Leaving the factor out of this test makes no difference to
        // the callers here: one passes a factor of 1, the other uses node a's own position as
        // base.
        const bool ontoNodeZero =
            k == a && (startsAtOne ? (unscaled > 0.999999999 && unscaled < 1.000000001) : std::fabs(unscaled) <= kEps);
        unsigned index = 0;
        if (ontoNodeZero) {
            nodes_[0] = {startsAtOne ? 1.0 : 0.0, src.speed};
            // Node 0 was written directly, so the cache has to be dropped by hand.
            InvalidateCacheUnsynced();
        } else {
            if (unsigned st = AddNodeUnsynced(static_cast<unsigned>(nodes_.size() - 1)); st != Success) return st;
            index = static_cast<unsigned>(nodes_.size() - 1);
            if (unsigned st = SetNodeNormedPositionAndSpeedUnsynced(index, q, src.speed); st != Success) return st;
        }
        if (k == a) newIn = index;
        if (k == b) newOut = index;
    }
    // The stored indices stay unset until the holding nodes are in place, because adding the
    // leading one shifts them.
    fallbackInNodeIndex_ = fallbackOutNodeIndex_ = -1;
    unsigned fi = 0, fo = 0;
    if (unsigned st = AddHoldingNodes(this, c.sourceRate, c.sourceScale, c.playRate, c.playScale, c.sourceDuration,
                                      newIn, newOut, &fi, &fo);
        st != Success)
        return st;
    fallbackInNodeIndex_ = static_cast<int>(fi);
    fallbackOutNodeIndex_ = static_cast<int>(fo);
    return Success;
}

unsigned Ramp::PointsFromCache(const Ctx& c, unsigned inNode, unsigned outNode, double* newIn, double* newOut)
{
    // Node edits and multiplier changes alter the timing, so the cache is regenerated before the
    // keys are read. A node whose key is 50 in a ramped duration of 200 gives the point 0.25.
    if (unsigned st = Generate(c); st != Success) return st;
    if (std::fabs(rampedDuration_) <= kEps) return Failed;
    if (inNode >= rampCache_.size() || outNode >= rampCache_.size()) return Failed;
    *newIn = SegmentKey(inNode) / rampedDuration_;
    *newOut = SegmentKey(outNode) / rampedDuration_;
    return Success;
}

unsigned Ramp::TransposeWindow(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd, double in, double out,
                               double shift, WindowTranspositionType type, double* newIn, double* newOut)
{
    if (!valid_) return NotValid;
    const Ctx c{sr, ss, pr, ps, sd};
    if (!newIn || !newOut || CtxIsBad(c) || windowIsBad(in, out) || !std::isfinite(shift)) return BadArgument;
    // A negligible shift returns the points unchanged, without taking the lock or generating
    // anything.
    if (std::fabs(shift) < kEps) {
        *newIn = in;
        *newOut = out;
        return Success;
    }
    std::lock_guard<std::mutex> g(rampLock_);
    const State before = Snapshot();
    // The lambda gathers its many exits into one status, so the rollback below is written once.
    // Limited does not count as failed, and the clamped edit is kept.
    const unsigned status = [&]() -> unsigned {
        if (unsigned st = Generate(c); st != Success) return st;
        if (std::fabs(rampedDuration_) <= kEps) return Failed;
        double d0;
        if (unsigned st = RampedDurationReal(c, in, out, &d0); st != Success) return st;
        bool limited = false;
        // With one node and no cached segments, only the points slide and the ramp is not edited.
        // A window of 0.7 to 0.9 shifted by 0.2 would end at 1.1, so the shift becomes 0.1 and the
        // result is 0.8 to 1.0 with Limited.
        if (nodes_.size() == 1 && rampCache_.empty()) {
            if (in + shift < 0) {
                shift = -in;
                limited = true;
            }
            if (out + shift > 1) {
                shift = 1 - out;
                limited = true;
            }
            *newIn = in + shift;
            *newOut = out + shift;
            return limited ? Limited : Success;
        }
        if (rampCache_.size() != nodes_.size()) return Failed;
        unsigned a, b;
        double lo, hi;
        // No nodes are added here: the points must fall on existing nodes, or the stored indices
        // are used.
        if (unsigned st = WindowBounds(c, in, out, false, &a, &b, &lo, &hi); st != Success) return st;
        // A positive shift means later in play, so the room left is above hi on a forward ramp and
        // below lo on a reverse one. A forward window covering 0.2 to 0.7 can move by at most 0.3.
        const double most = IsForward() ? (shift > 0 ? 1 - hi : lo) : (shift > 0 ? lo : 1 - hi);
        if (std::fabs(shift) > most) {
            shift = shift > 0 ? most : -most;
            limited = true;
        }
        // Later in play means a lower position on a reverse ramp, so the sign flips. This has to
        // follow the clamp, which works in play direction.
        if (nodes_[0].normedPos == 1.0) shift = -shift;
        if (type == 1 || type == 2) return Unsupported;
        unsigned inNode = a, outNode = b;
        if (type == 0) {
            if (unsigned st = RebuildWindow(c, Snapshot(), a, b, 0.0, 1.0, shift, speedMultiplier_); st != Success) return st;
            inNode = static_cast<unsigned>(fallbackInNodeIndex_);
            outNode = static_cast<unsigned>(fallbackOutNodeIndex_);
        }
        if (unsigned st = PointsFromCache(c, inNode, outNode, newIn, newOut); st != Success) return st;
        return limited ? Limited : Success;
    }();
    if (failed(status)) Restore(before);
    return status;
}

// Edits the ramp in place without locking or rolling back; both callers hold rampLock_ and restore
// a snapshot on failure.
unsigned Ramp::ScaleWindowUnsynced(const Ctx& c, double in, double out, double factor, bool keepDuration,
                                   WindowScaleType type, double* newIn, double* newOut)
{
    // Writing the test as !(factor > 0.0) rejects NaN along with zero and negative factors.
    if (!newIn || !newOut || CtxIsBad(c) || windowIsBad(in, out) || !(factor > 0.0) || !std::isfinite(factor))
        return BadArgument;
    if (unsigned st = Generate(c); st != Success) return st;
    if (std::fabs(rampedDuration_) <= kEps) return Failed;
    double d0;
    if (unsigned st = RampedDurationReal(c, in, out, &d0); st != Success) return st;
    bool limited = false;
    if (nodes_.size() == 1 && rampCache_.empty()) {
        // The in point stays fixed. A window of 0.5 to 0.8 with factor 2 would end at 1.1, so the
        // factor drops to 0.5 / 0.3. An empty window never reaches the division, since its end
        // stays at in.
        if (in + (out - in) * factor > 1) {
            factor = (1 - in) / (out - in);
            limited = true;
        }
        const double ni = in, no = in + (out - in) * factor;
        if (keepDuration) {
            double d1;
            if (unsigned st = RampedDurationReal(c, ni, no, &d1); st != Success) return st;
            // A window that now lasts longer is sped up in proportion: going from 100 to 150
            // multiplies the speed by 1.5.
            if (std::fabs(d1 - d0) >= kEps) speedMultiplier_ *= d1 / d0;
            // When both durations are exactly 1 their ratio says nothing about the change, so the
            // factor is applied directly.
            if (d1 == 1.0 && d0 == 1.0) speedMultiplier_ *= factor;
            InvalidateCacheUnsynced();
            if (unsigned st = Generate(c); st != Success) return st;
            if (std::fabs(rampedDuration_) <= kEps) return Failed;
        }
        *newIn = ni;
        *newOut = no;
        return limited ? Limited : Success;
    }
    if (rampCache_.size() != nodes_.size()) return Failed;
    unsigned a, b;
    double lo, hi;
    // Nodes may be added at the points only when the duration is free to change; otherwise the
    // ends must already have nodes or stored indices.
    if (unsigned st = WindowBounds(c, in, out, !keepDuration, &a, &b, &lo, &hi); st != Success) return st;
    // Scaling is about the window's first node, so that node keeps its position.
    const double base = nodes_[a].normedPos;
    // Whichever extreme would leave the source reduces the factor until it lands on the end. With
    // base 0.4 and hi 0.8, factor 2 gives 1.2 and is cut to 1.5; on a reverse ramp, base 0.6 and
    // lo 0.2 would give -0.2 and is cut to 1.5 as well.
    for (double value : {lo, hi}) {
        if (value == base) continue;
        const double moved = (value - base) * factor + base;
        if (moved > 1) {
            factor = (1 - base) / (value - base);
            limited = true;
        } else if (moved < 0) {
            factor = -base / (value - base);
            limited = true;
        }
    }
    if (type == 1 || type == 2) return Unsupported;
    unsigned inNode = a, outNode = b;
    if (type == 0) {
        const State copy = Snapshot();
        // The multiplier grows by the same factor as the positions, after clamping, so a window
        // covering 1.5 times the source also plays 1.5 times as fast.
        if (unsigned st = RebuildWindow(c, copy, a, b, base, factor, 0.0, copy.multiplier * factor); st != Success)
            return st;
        inNode = static_cast<unsigned>(fallbackInNodeIndex_);
        outNode = static_cast<unsigned>(fallbackOutNodeIndex_);
    }
    if (unsigned st = PointsFromCache(c, inNode, outNode, newIn, newOut); st != Success) return st;
    if (keepDuration) {
        double d2;
        if (unsigned st = RampedDurationReal(c, *newIn, *newOut, &d2); st != Success) return st;
        // The holding nodes and new timing can leave a remaining difference, which the multiplier
        // absorbs. That changes the ramped duration, so the points are read again.
        if (d2 != d0) {
            speedMultiplier_ *= d2 / d0;
            InvalidateCacheUnsynced();
            if (unsigned st = PointsFromCache(c, inNode, outNode, newIn, newOut); st != Success) return st;
        }
    }
    return limited ? Limited : Success;
}

unsigned Ramp::ScaleWindow(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd, double in, double out,
                           double factor, bool keepDuration, WindowScaleType type, double* newIn, double* newOut)
{
    // LockedEdit supplies the validity check, the lock and the rollback that the unsynced form
    // leaves out.
    return LockedEdit([&] { return ScaleWindowUnsynced({sr, ss, pr, ps, sd}, in, out, factor, keepDuration, type, newIn, newOut); });
}

unsigned Ramp::SetSpeedMultiplierMaintainingWindowDuration(unsigned sr, unsigned ss, unsigned pr, unsigned ps,
                                                           double sd, double in, double out, double multiplier,
                                                           WindowScaleType type, double* newIn, double* newOut)
{
    if (!valid_) return NotValid;
    // The negated comparison also rejects NaN; 0.005 is the smallest multiplier accepted.
    if (!(multiplier >= 0.005) || !std::isfinite(multiplier)) return BadArgument;
    std::lock_guard<std::mutex> g(rampLock_);
    const State before = Snapshot();
    // Going from multiplier 1 to 2 asks for a window covering twice the source in the same playing
    // time.
    const unsigned status = ScaleWindowUnsynced({sr, ss, pr, ps, sd}, in, out, multiplier / speedMultiplier_, true,
                                                type, newIn, newOut);
    // Limited also leaves here: the clamped edit stays and only real failures are undone.
    if (status != Success) {
        if (failed(status)) Restore(before);
        return status;
    }
    // The duration correction can move the multiplier off the requested value. The comparison is
    // exact, so even a tiny difference is reported, with the edit kept.
    return speedMultiplier_ != multiplier ? MultiplierDiffers : Success;
}

unsigned Ramp::TemplateCopy(const Ramp* templateRamp, unsigned newSourceRate, unsigned newSourceScale,
                            double newSourceDuration, double newPointIn, double newPointOut,
                            unsigned templateSourceRate, unsigned templateSourceScale, double templateSourceDuration,
                            double templatePointIn, double templatePointOut, unsigned playRate, unsigned playScale,
                            double* newIn, double* newOut)
{
    if (!valid_) return NotValid;
    const Ctx cn{newSourceRate, newSourceScale, playRate, playScale, newSourceDuration};
    const Ctx ct{templateSourceRate, templateSourceScale, playRate, playScale, templateSourceDuration};
    if (!templateRamp || !newIn || !newOut || CtxIsBad(cn) || CtxIsBad(ct) ||
        windowIsBad(templatePointIn, templatePointOut) || windowIsBad(newPointIn, newPointOut))
        return BadArgument;
    if (!templateRamp->valid_) return BadArgument;
    double R = (static_cast<double>(newSourceScale) / newSourceRate) /
               (static_cast<double>(templateSourceScale) / templateSourceRate);
    // Rates that differ only by rounding may give a ratio just under 1; this makes it exactly 1.
    R = snapWhole(R, QBMediaPlayerMath::frameRateDeltaPrecision);
    // Work on private copies; this ramp changes only when the whole copy succeeded. The
    // template is copied under its own lock and not locked again.
    Ramp T(*templateRamp);
    Ramp N;
    T.InvalidateCacheUnsynced();
    std::lock_guard<std::mutex> g(rampLock_);
    if (T.nodes_.empty()) return Failed;
    double pointIn = 0.0, pointOut = 0.0;
    if (T.NontrivialUnsynced()) {
        double duration;
        if (unsigned st = T.RampedDurationReal(ct, templatePointIn, templatePointOut, &duration); st != Success)
            return st;
        unsigned a, b;
        // Nodes may be added at the template's points because T is a private copy; the template
        // itself is not edited.
        if (unsigned st = T.BoundingNodes(ct, templatePointIn, templatePointOut, true, &a, &b); st != Success)
            return st;
        N.nodes_.assign(1, Node{T.nodes_[0].normedPos, 1.0});
        const bool nForward = std::fabs(N.nodes_[0].normedPos) <= kEps;
        unsigned inNode = 0, outNode = 0;
        for (unsigned j = a; j <= b; ++j) {
            if (j == a) {
                // A window starting at the very beginning reuses node 0. Otherwise it gets its own
                // node, and on a reverse ramp the point is mirrored, so 0.25 becomes position
                // 0.75.
                if (std::fabs(newPointIn) <= kEps) {
                    N.nodes_[0].speed = T.nodes_[j].speed;
                    inNode = 0;
                } else {
                    N.nodes_.push_back({nForward ? newPointIn : 1 - newPointIn, T.nodes_[j].speed});
                    inNode = static_cast<unsigned>(N.nodes_.size() - 1);
                }
            } else {
                // Distances between nodes are carried over, not positions, and their sign keeps
                // the direction. With R = 1, a step of 0.2 in a template of duration 100 becomes
                // 0.1 in a source of duration 200.
                const double delta = (T.nodes_[j].normedPos - T.nodes_[j - 1].normedPos) * templateSourceDuration /
                                     newSourceDuration * R;
                N.nodes_.push_back({N.nodes_.back().normedPos + delta, T.nodes_[j].speed});
            }
            outNode = static_cast<unsigned>(N.nodes_.size() - 1);
        }
        // Positions carried past the source's end are pulled back, with the point in.
        if (nForward) {
            // H is the overshoot as a negative number: a node at 1.1 gives -0.1. Node 0 stays at
            // its end while the others move back by that amount.
            double H = 0.0;
            for (const Node& n : N.nodes_) H = std::min(H, 1 - n.normedPos);
            if (H <= -kEps) {
                for (std::size_t i = 1; i < N.nodes_.size(); ++i) N.nodes_[i].normedPos += H;
                // If the point in would be pushed back to the start or past it, the window does
                // not fit.
                if (newPointIn + H <= kEps) return Failed;
            }
        } else {
            double H = 0.0;
            for (const Node& n : N.nodes_) H = std::max(H, -n.normedPos);
            if (H >= kEps) {
                for (std::size_t i = 1; i < N.nodes_.size(); ++i) N.nodes_[i].normedPos += H;
                if (newPointIn - H <= kEps) return Failed;
            }
        }
        for (const Node& n : N.nodes_)
            if (n.normedPos < 0 || n.normedPos > 1.0) return Failed;
        N.fallbackInNodeIndex_ = N.fallbackOutNodeIndex_ = -1;
        N.InvalidateCacheUnsynced();
        unsigned fi = 0, fo = 0;
        if (unsigned st = AddHoldingNodes(&N, newSourceRate, newSourceScale, playRate, playScale, newSourceDuration,
                                          inNode, outNode, &fi, &fo);
            st != Success)
            return st;
        N.fallbackInNodeIndex_ = static_cast<int>(fi);
        N.fallbackOutNodeIndex_ = static_cast<int>(fo);
        // The holding nodes were placed using N's own multiplier; the template's is applied only
        // now, so the cache is dropped before the points are read.
        N.speedMultiplier_ = T.speedMultiplier_;
        N.InvalidateCacheUnsynced();
        if (unsigned st = N.PointsFromCache(cn, fi, fo, &pointIn, &pointOut); st != Success) return st;
    } else {
        double duration;
        if (unsigned st = T.RampedDurationReal(ct, templatePointIn, templatePointOut, &duration); st != Success)
            return st;
        N.nodes_.assign(1, T.nodes_[0]);
        N.speedMultiplier_ = T.speedMultiplier_;
        if (unsigned st = N.Generate(cn); st != Success) return st;
        if (std::fabs(N.rampedDuration_) <= kEps) return Failed;
        // The window keeps its playing length: 0.2 to 0.6 of a ramped duration of 100 is 40
        // frames, which is 0.5 of a new duration of 80.
        const double E = (templatePointOut - templatePointIn) * T.rampedDuration_ / N.rampedDuration_;
        if (E > 1) return TemplateWindowTooLong;
        pointIn = newPointIn;
        // The end follows from the template's length; newPointOut is only range-checked.
        pointOut = newPointIn + E;
        // A window running past the end slides back whole: starting at 0.7 with length 0.5 it
        // becomes 0.5 to 1.0.
        if (pointOut > 1) {
            const double excess = pointOut - 1;
            pointIn -= excess;
            pointOut -= excess;
        }
        if (pointIn < 0 || pointOut > 1 || pointIn > pointOut) return Failed;
    }
    CopyUnsynced(N);
    InvalidateCacheUnsynced();
    *newIn = pointIn;
    *newOut = pointOut;
    return Success;
}
