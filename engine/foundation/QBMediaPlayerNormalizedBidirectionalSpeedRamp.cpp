// The speed ramp: its life cycle, the cached segment table and the mappings between playback and
// source positions, node queries and edits, persistence and the dump. The window operations (moving
// and scaling the part of the ramp between an entry's points, template copies) are in
// QBMediaPlayerNormalizedBidirectionalSpeedRampWindows.cpp.

#include "QBMediaPlayerNormalizedBidirectionalSpeedRamp.h"

#include "QBMediaPlayerMath.h"
#include "QBMediaPlayerNormalizedBidirectionalSpeedRampPrivate.h"
#include "QBMediaPlayerSerializationObject.h"
#include "QBMediaPlayerStatus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <memory>

using namespace QBMediaPlayerStatus;
using namespace QBMediaPlayerSpeedRampPrivate;
using Ramp = QBMediaPlayerNormalizedBidirectionalSpeedRamp;

namespace {

// Serialize stamps this name on the stored object and Deserialize refuses an object that carries
// another, so changing the string makes ramps stored earlier unreadable.
const char* const kClassName = "QBMediaPlayerNormalizedBidirectionalSpeedRamp";

// Cuts toward zero (7.9 gives 7) and pins what does not fit: negatives and NaN become 0, large
// values the largest unsigned. C++ leaves the cast of an out-of-range double undefined, so both
// tests have to come before it.
unsigned toUnsigned(double x)
{
    if (!(x > 0.0)) return 0;
    if (x >= 4294967295.0) return std::numeric_limits<unsigned>::max();
    return static_cast<unsigned>(x);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Life cycle

Ramp::QBMediaPlayerNormalizedBidirectionalSpeedRamp()
{
    // One node at position 0 with speed 1 plays the source forward at its own pace.
    // ResetToDefaultUnsynced builds the same state, so the two should change together.
    nodes_.push_back({0.0, 1.0});
    valid_ = true;
}

// An invalid source is not copied at all. Otherwise the source stays locked for the whole copy,
// because its nodes and its cached table must come from the same moment.
Ramp::QBMediaPlayerNormalizedBidirectionalSpeedRamp(const Ramp& other) : QBMediaPlayerSerializable()
{
    if (!other.valid_) return;
    std::lock_guard<std::mutex> g(other.rampLock_);
    // This has to precede CopyUnsynced, which returns NotValid and copies nothing while the
    // receiving ramp is not valid.
    valid_ = true;
    CopyUnsynced(other);
}

// Does nothing when either ramp is invalid or both are the same object; the caller gets no sign of
// it beyond the unchanged ramp.
Ramp& Ramp::operator=(const Ramp& other)
{
    if (this == &other || !valid_ || !other.valid_) return *this;
    // Copy the source under its own lock, then lock this ramp: the two locks are never held
    // together, so assignments in opposite directions on two threads cannot deadlock.
    Ramp copy(other);
    std::lock_guard<std::mutex> g(rampLock_);
    CopyUnsynced(copy);
    // The copy brought the source's cached table along; dropping it makes the next mapping build
    // its own from the copied nodes.
    InvalidateCacheUnsynced();
    return *this;
}

// Two ramps are equal when their multiplier and their nodes, in order, match exactly, without
// tolerance. The cached table and the fallback indices do not count, and a comparison that
// involves an invalid ramp answers true.
bool Ramp::operator==(const Ramp& other) const
{
    if (!valid_ || !other.valid_) return true;
    if (this == &other) return true;
    // The other ramp is read into a local state and unlocked before this one is locked. Holding
    // both locks at once could deadlock two threads that compare the same pair in opposite order.
    State theirs;
    {
        std::lock_guard<std::mutex> g(other.rampLock_);
        theirs = other.Snapshot();
    }
    std::lock_guard<std::mutex> g(rampLock_);
    if (theirs.nodes.size() != nodes_.size() || theirs.multiplier != speedMultiplier_) return false;
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (!(nodes_[i].normedPos == theirs.nodes[i].normedPos) || !(nodes_[i].speed == theirs.nodes[i].speed))
            return false;
    return true;
}

// Takes no lock, so the caller must hold this ramp's. The cached table is left out of the state
// because it can be rebuilt from the nodes and the multiplier.
Ramp::State Ramp::Snapshot() const { return {nodes_, speedMultiplier_, fallbackInNodeIndex_, fallbackOutNodeIndex_}; }

// Puts back what Snapshot took, under the caller's lock. A table built since then describes other
// nodes, hence the invalidation at the end.
void Ramp::Restore(const State& s)
{
    nodes_ = s.nodes;
    speedMultiplier_ = s.multiplier;
    fallbackInNodeIndex_ = s.fallbackIn;
    fallbackOutNodeIndex_ = s.fallbackOut;
    InvalidateCacheUnsynced();
}

// The table is copied together with its key (rates, scales and source duration), so the copy can
// answer for the same context without rebuilding. Copying one without the other would break
// Generate, which trusts the key alone. The caller holds whatever locks the two ramps need.
unsigned Ramp::CopyUnsynced(const Ramp& other)
{
    if (!valid_) return NotValid;
    if (!other.valid_) return BadArgument;
    if (this == &other) return Success;
    nodes_ = other.nodes_;
    rampedDuration_ = other.rampedDuration_;
    rampCache_ = other.rampCache_;
    cacheKeySet_ = other.cacheKeySet_;
    cacheSourceRate_ = other.cacheSourceRate_;
    cacheSourceScale_ = other.cacheSourceScale_;
    cachePlayRate_ = other.cachePlayRate_;
    cachePlayScale_ = other.cachePlayScale_;
    cacheSourceDuration_ = other.cacheSourceDuration_;
    speedMultiplier_ = other.speedMultiplier_;
    fallbackInNodeIndex_ = other.fallbackInNodeIndex_;
    fallbackOutNodeIndex_ = other.fallbackOutNodeIndex_;
    return Success;
}

// ---------------------------------------------------------------------------------------------
// Time context and cache

bool Ramp::CtxIsBad(const Ctx& c)
{
    // Each rate and scale ends up as a divisor in the frame ratios, and locations are divided by
    // the source duration, so zeros, negative durations, NaN and infinities are turned away here
    // before any arithmetic.
    return c.sourceRate == 0 || c.sourceScale == 0 || c.playRate == 0 || c.playScale == 0 ||
           !std::isfinite(c.sourceDuration) || c.sourceDuration <= 0.0;
}

// Playlist frames that one source frame fills at speed 1. Rate ÷ scale is the duration of a frame
// here: a source with rate 1 and scale 30 on a playlist with rate 1 and scale 60 gives (60 ÷ 1) ÷
// (30 ÷ 1) = 2. The result is snapped so that nearly whole ratios do not drift over a long clip.
double Ramp::FrameRatio(const Ctx& c)
{
    const double f = (static_cast<double>(c.playScale) / c.playRate) /
                     (static_cast<double>(c.sourceScale) / c.sourceRate);
    return snapWhole(f, QBMediaPlayerMath::frameRateDeltaPrecision);
}

// The inverse of FrameRatio without the snapping: 0.5 for the 30 on 60 case. It turns a node's
// speed into source frames travelled per playlist frame, which is the unit the segment arithmetic
// works in.
double Ramp::SourceFramesPerPlayFrame(const Ctx& c)
{
    return (static_cast<double>(c.playRate) / c.playScale) / (static_cast<double>(c.sourceRate) / c.sourceScale);
}

// Node 0 alone decides the direction: at 0 the ramp starts forward, elsewhere it counts as
// reversed. Later nodes may still turn back, which IsUnidirectionalUnsynced checks for.
bool Ramp::IsForward() const { return nodes_.empty() || std::fabs(nodes_[0].normedPos) <= kEps; }

// Every change to nodes_ or speedMultiplier_ has to end here. The key flag must go with the table:
// if it stayed set, Generate would take the emptied table for a finished one and return Success.
void Ramp::InvalidateCacheUnsynced()
{
    rampCache_.clear();
    rampedDuration_ = 0.0;
    cacheKeySet_ = false;
}

unsigned Ramp::InvalidateCache()
{
    if (!valid_) return NotValid;
    std::lock_guard<std::mutex> g(rampLock_);
    InvalidateCacheUnsynced();
    return Success;
}

// Takes no lock, although it may rewrite the cached table; the caller must already hold the ramp's
// lock.
unsigned Ramp::GenerateCache(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd)
{
    return Generate({sr, ss, pr, ps, sd});
}

// Builds the table the mappings read: one segment per node, keyed by the playlist frame at which
// the node is reached, plus the total length in rampedDuration_. Called again with the same
// context it returns at once, so callers can run it before each use. The caller holds the lock.
unsigned Ramp::Generate(const Ctx& c)
{
    if (!valid_) return NotValid;
    if (CtxIsBad(c)) return BadArgument;
    const double F = FrameRatio(c);
    if (cacheKeySet_ && c.sourceRate == cacheSourceRate_ && c.sourceScale == cacheSourceScale_ &&
        c.playRate == cachePlayRate_ && c.playScale == cachePlayScale_ &&
        std::fabs(c.sourceDuration - cacheSourceDuration_) <= kEps)
        return Success;
    // The old table goes before anything can fail, so a failure below cannot leave a table that
    // belongs to another context.
    InvalidateCacheUnsynced();
    // A ramp without nodes has no timeline to evaluate.
    if (nodes_.empty()) return Failed;
    const double m = speedMultiplier_;
    const double sd = c.sourceDuration;
    const std::size_t n = nodes_.size();
    // A lone node means constant speed, so the length follows directly: 300 source frames at speed
    // 2 and ratio 1 last 150. The table stays empty on purpose; other methods recognise this case
    // by one node with an empty table and compute without segments.
    if (n == 1) {
        rampedDuration_ = F * sd / (m * nodes_[0].speed);
    } else {
        const double G = SourceFramesPerPlayFrame(c);
        double sum = 0.0;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const Node& a = nodes_[i];
            const Node& b = nodes_[i + 1];
            // Speed changes evenly over playback time between two nodes, so a segment lasts its
            // source distance divided by the mean of its end speeds. With nodes (0, speed 1) and
            // (0.5, speed 3), 120 source frames, equal rates and multiplier 1: 60 ÷ (1 + 0.5 × 2)
            // = 30 playlist frames.
            const double D = std::fabs(b.normedPos - a.normedPos) * sd /
                             (G * (m * a.speed + 0.5 * (m * b.speed - m * a.speed)));
            // The gain in source frames per playlist frame, for each playlist frame. In the same
            // example it is (3 − 1) ÷ 30, about 0.067, and 1 × 30 + 0.5 × 0.067 × 30² covers the
            // 60 source frames again.
            const double A = (m * b.speed - m * a.speed) * G / D;
            // The insert fails when the previous segment took no time, as with two neighbouring
            // nodes at one position. The whole table is then dropped, because a missing entry
            // would shift table positions against node indices.
            if (!rampCache_.emplace(sum, Segment{D, a.normedPos, a.speed, A}).second) {
                InvalidateCacheUnsynced();
                return Failed;
            }
            sum += D;
        }
        const Node& last = nodes_[n - 1];
        const double p = last.normedPos;
        double length = 0.0;
        // After the last node its speed holds until the source runs out, on the side the last two
        // nodes were heading for. A node already at either end has no such tail. In the example
        // the tail is 0.5 × 120 ÷ 3 = 20 frames, for a total of 50.
        if (!((p > 0.999999999 && p < 1.000000001) || (p > -kEps && p < kEps))) {
            const double boundary = p > nodes_[n - 2].normedPos ? 1.0 : 0.0;
            length = F * std::fabs(boundary - p) * sd / (m * last.speed);
        }
        // The last node gets its entry even when the tail is empty, so that the n-th table entry
        // belongs to the n-th node. Its acceleration is zero because nothing follows to speed up
        // or slow down to.
        if (!rampCache_.emplace(sum, Segment{length, p, last.speed, 0.0}).second) {
            InvalidateCacheUnsynced();
            return Failed;
        }
        rampedDuration_ = sum + length;
    }
    // The key is recorded only once the build has succeeded; after a failure the next call tries
    // again.
    cacheKeySet_ = true;
    cacheSourceRate_ = c.sourceRate;
    cacheSourceScale_ = c.sourceScale;
    cachePlayRate_ = c.playRate;
    cachePlayScale_ = c.playScale;
    cacheSourceDuration_ = sd;
    return Success;
}

// Iterator form of FindSegment, with end() standing for a location it cannot place.
Ramp::Cache::const_iterator Ramp::RampCacheIteratorToNodeSpanningKey(double k) const
{
    Cache::const_iterator it;
    unsigned index;
    return FindSegment(k, &it, &index) == Success ? it : rampCache_.end();
}

unsigned Ramp::FindSegment(double k, Cache::const_iterator* segment, unsigned* index) const
{
    // An infinite or NaN location cannot be placed in an ordered map. An empty table covers the
    // lone node too, so callers have to deal with that case before asking.
    if (rampCache_.empty() || !std::isfinite(k)) return Failed;
    // Starts from the first segment that begins after k and takes it if it begins within half a
    // frame, otherwise the one before. With starts 0 and 30 and a length of 50: 10 is in segment
    // 0, 29.7 already in segment 1, 50 still in segment 1, and 52 or −2 fail. A caller can
    // therefore see a location slightly before its segment's start.
    const auto U = rampCache_.upper_bound(k);
    auto q = U != rampCache_.end() ? U : std::prev(rampCache_.end());
    if (std::fabs(q->first - k) > 0.5) {
        if (U != rampCache_.end()) {
            if (U == rampCache_.begin()) return Failed;
            q = std::prev(U);
        } else if (k > std::max(1.0, rampedDuration_) + kEps) {
            return Failed;
        }
    }
    if (k < q->first && q->first - k > 0.5) return Failed;
    const auto i = static_cast<std::size_t>(std::distance(rampCache_.begin(), q));
    // The table position is handed out as a node index, so it has to exist in nodes_.
    if (i > nodes_.size() - 1) return Failed;
    *segment = q;
    *index = static_cast<unsigned>(i);
    return Success;
}

// Walks the map from its start, so the cost grows with the index. The index is not checked here;
// the caller makes sure the table has that many entries.
double Ramp::SegmentKey(unsigned index) const { return std::next(rampCache_.begin(), index)->first; }

// ---------------------------------------------------------------------------------------------
// Playback to source

unsigned Ramp::GetPlaybackDurationReal(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd, double speed,
                                       double* out)
{
    const Ctx c{sr, ss, pr, ps, sd};
    // Written as !(speed > 0.0) so that NaN is refused along with zero and negatives; the speed is
    // a divisor below.
    if (!out || !(speed > 0.0) || !std::isfinite(speed) || CtxIsBad(c)) return BadArgument;
    // The length is ratio × source frames ÷ speed, but at least one frame: 300 source frames at
    // ratio 2 and speed 4 play for 150. The speed passed in must already include the multiplier,
    // since a static-style calculation like this one reads none of the ramp's own state.
    const double F = FrameRatio(c);
    if (F == 0.0) return BadArgument;
    *out = std::max(1.0, F * sd / speed);
    return Success;
}

unsigned Ramp::GetSourceDeltaReal(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd, double speed,
                                  double playbackFrames, double* out)
{
    const Ctx c{sr, ss, pr, ps, sd};
    if (!out || !(speed > 0.0) || !std::isfinite(speed) || !std::isfinite(playbackFrames) || CtxIsBad(c))
        return BadArgument;
    // The opposite question to GetPlaybackDurationReal: how far the source moves in a number of
    // playlist frames. At speed 2 and ratio 2, 10 playlist frames cover 10 × 2 ÷ 2 = 10 source
    // frames. A zero ratio is refused because it is the divisor.
    const double F = FrameRatio(c);
    if (F == 0.0) return BadArgument;
    *out = playbackFrames * speed / F;
    return Success;
}

// Source position in frames (unclamped) at playback location f. The frame form mirrors a
// backwards segment by one frame always; the location form only once it has moved.
unsigned Ramp::SourceLocation(const Ctx& c, double f, bool frameForm, double* s)
{
    if (nodes_.empty()) return Failed;
    const double m = speedMultiplier_;
    const double sd = c.sourceDuration;
    // With one speed throughout no table is needed. The length d and the playlist frames per
    // source frame cancel to f × source duration: for 300 frames at speed 2, f = 0.25 gives 0.25 ×
    // 150 ÷ 0.5 = 75. A reversed ramp uses 1 − f.
    if (!NontrivialUnsynced()) {
        const double speed = m * nodes_[0].speed;
        double d;
        if (unsigned st = GetPlaybackDurationReal(c.sourceRate, c.sourceScale, c.playRate, c.playScale, sd, speed, &d);
            st != Success)
            return st;
        const double perSourceFrame = FrameRatio(c) / speed;
        *s = nodes_[0].normedPos != 0.0 ? (1 - f) * d / perSourceFrame : f * d / perSourceFrame;
        return Success;
    }
    // From here on speeds vary, so the table must exist before FindSegment searches it and before
    // rampedDuration_ turns f into playlist frames.
    if (unsigned st = Generate(c); st != Success) return st;
    if (std::fabs(rampedDuration_) <= kEps) return Failed;
    const double t = rampedDuration_ * f;
    Cache::const_iterator q;
    unsigned i;
    if (FindSegment(t, &q, &i) != Success) return Failed;
    bool backwards;
    double h;
    // The last segment has no next node to show which way it runs, so its direction comes from the
    // pair before it; a table with a single entry has no such pair. Its speed is constant, hence
    // no quadratic part.
    if (std::next(q) == rampCache_.end()) {
        if (i == 0) return Failed;
        backwards = nodes_[i].normedPos < nodes_[i - 1].normedPos;
        h = 0.0;
    } else {
        backwards = nodes_[i + 1].normedPos < nodes_[i].normedPos;
        h = 0.5 * q->second.acceleration;
    }
    // Can be slightly negative, because FindSegment already picks a segment that begins up to half
    // a frame later.
    const double tau = t - q->first;
    // Source frames travelled since the node, by the usual formula for even acceleration. In the
    // example with speeds 1 and 3 over 30 frames, 15 frames in: 0.5 × (2 ÷ 30) × 15² + 1 × 15 =
    // 22.5.
    double B = h * tau * tau + q->second.speed * m * SourceFramesPerPlayFrame(c) * tau;
    // Going backwards, the distance is subtracted, with one more frame off because the frame shown
    // lies before the position. From a node at 1 in 120 source frames the frame form starts at
    // 119, the last frame, while the location form starts at exactly 120 and so yields a
    // normalized 1.
    if (backwards && (frameForm || std::fabs(B) >= kEps)) B = -(B + 1);
    *s = nodes_[i].normedPos * sd + B;
    return Success;
}

unsigned Ramp::GetNormalizedSourceLocationUnsynced(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd,
                                                   double f, double* out)
{
    if (!valid_) return NotValid;
    const Ctx c{sr, ss, pr, ps, sd};
    if (!out || CtxIsBad(c) || !std::isfinite(f)) return BadArgument;
    double s;
    if (unsigned st = SourceLocation(c, f, false, &s); st != Success) return st;
    // The step back by one frame can fall below 0 at the end of a backwards run, and the minimum
    // length of one frame can overshoot the source; both are held to its ends.
    s = std::clamp(s, 0.0, sd);
    *out = s / sd;
    return Success;
}

// The whole playlist frames of a ramped length: the nearest count, at least one.
unsigned Ramp::WholeFrames(double frames) { return std::max(1u, QBMediaPlayerMath::NearestCount(snapWhole(frames, kEps))); }

// Where a window of the whole length plays. A point set on source frame b of n lies at b ÷ (n − 1),
// so points are fractions of the time of the last source frame, and the window starts at the
// moment of its in frame: its first frame shows the in frame on a playlist of any rate. The out
// point names the last frame the window shows: it plays every playlist frame whose source frame
// rounds to the out frame or before it (at another rate or speed the last one a playlist frame
// falls on). Untrimmed, the window is the whole length. A window plays at least one frame.
void Ramp::WindowFrames(double in, double out, double sd, double* start, unsigned* count) const
{
    // Reads rampedDuration_, so Generate must have succeeded for this context. Example: 300 source
    // frames played one to one, in at 10 ÷ 299 and out at 19 ÷ 299. The start is 10, the span 19 −
    // 10 + 0.5 = 9.5, and the count 9 + 1 = 10, which are frames 10 to 19.
    const unsigned whole = WholeFrames(rampedDuration_);
    // The time at which the last source frame begins, not the end of the ramp. A source of one
    // frame has no distance between first and last, so points there fall on 0.
    const double last = sd > 1 ? rampedDuration_ * (sd - 1) / sd : 0.0;
    *start = std::max(0.0, snapWhole(in * last, kEps));
    // The untrimmed case returns the rounded length directly, so that it agrees with WholeFrames
    // whatever the span arithmetic below would give.
    if (in <= 0.0 && out >= 1.0) {
        *count = whole;
        return;
    }
    const double halfSourceFrame = sd > 0 ? 0.5 * rampedDuration_ / sd : 0.0;
    const double span = snapWhole(out * last - *start + halfSourceFrame, kEps);
    // Counts the frame at the start plus each whole step that fits strictly inside the span.
    // Taking kEps off first keeps a span of exactly 10 at 10 frames instead of 11.
    unsigned c = span > kEps ? QBMediaPlayerMath::TruncatedCount(span - kEps) + 1 : 1;
    // The last frame stays inside the length that source positions are asked over.
    const double room = std::max(rampedDuration_, double(whole)) - 0.5 - *start;
    // With a length of 300 and a start of 10 the room is 289.5, so at most 290 frames fit, the
    // last of them being frame 299.
    c = std::min(c, room > kEps ? unsigned(std::ceil(room - kEps)) : 1u);
    *count = std::max(1u, c);
}

// Source position in frames (unclamped) at playback time t of the whole ramp.
unsigned Ramp::SourcePosition(const Ctx& c, double t, double* s)
{
    const double sd = c.sourceDuration;
    // The lone node has no table, so time converts straight to source frames: at speed 2 and ratio
    // 1, time 10 is source frame 20. Reversed, it counts down from the last frame, so with 300
    // frames the answer is 299 − 20 = 279.
    if (nodes_.size() == 1 && rampCache_.empty()) {
        *s = t / (FrameRatio(c) / (speedMultiplier_ * nodes_[0].speed));
        if (nodes_[0].normedPos != 0.0) *s = (sd - 1) - *s;
        return Success;
    }
    // The time is turned into a fraction of the length next, so a zero length has to stop here.
    if (!rampedDuration_) return Failed;
    // Asks for the frame form, in which a backwards segment begins on the frame before its node.
    return SourceLocation(c, t / rampedDuration_, true, s);
}

unsigned Ramp::SourceFrameReal(const Ctx& c, double in, double out, double offset, double* index)
{
    // The offset is counted in playlist frames from the window's start and may be fractional. It
    // is limited by the end of the whole length further down, not by the out point, and the source
    // position found is held between 0 and the last frame.
    if (!index || CtxIsBad(c) || windowIsBad(in, out) || !std::isfinite(offset)) return BadArgument;
    // Has to run before WindowFrames and WholeFrames, which read the length it computes.
    if (unsigned st = Generate(c); st != Success) return st;
    if (std::fabs(rampedDuration_) <= kEps) return Failed;
    // Counted from the moment the window starts at, as its length counts its frames.
    double start = 0;
    unsigned count = 0;
    WindowFrames(in, out, c.sourceDuration, &start, &count);
    const double t = start + offset;
    // The last frame is the last of the whole count, which may lie up to half a frame past the
    // real length's last whole frame; a window that starts between two frames may reach up to
    // half a frame further.
    if (t > std::max(rampedDuration_, double(WholeFrames(rampedDuration_))) - 0.5 - kEps) return BadArgument;
    double s;
    if (unsigned st = SourcePosition(c, t, &s); st != Success) return st;
    *index = std::max(0.0, std::min(s, c.sourceDuration - 1));
    return Success;
}

unsigned Ramp::GetSourceFrameIndexRealUnsynced(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd,
                                               double in, double out, double offset, double* index)
{
    if (!valid_) return NotValid;
    return SourceFrameReal({sr, ss, pr, ps, sd}, in, out, offset, index);
}

// Whole-number form of GetSourceFrameIndexRealUnsynced: the same window, offset and refusals, with
// the position rounded to a frame at the end.
unsigned Ramp::GetSourceFrameIndexUnsynced(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd, double in,
                                           double out, double offset, unsigned* index)
{
    if (!valid_) return NotValid;
    if (!index) return BadArgument;
    double r;
    if (unsigned st = SourceFrameReal({sr, ss, pr, ps, sd}, in, out, offset, &r); st != Success) return st;
    // The nearest source frame: rounding up would skip a source frame at the start of every
    // clip whose rate is a hair above the playlist's (30 on 29.97 shows 0, 2, 3, ...).
    *index = QBMediaPlayerMath::NearestCount(snapWhole(r, kEps));
    return Success;
}

// A location between playlist frames (frame ÷ whole length, as the play head counts) shows the
// playlist frame it lies in, the same source frame the export writes for that frame, and beyond
// it only the source frames a faster source has between two playlist frames.
unsigned Ramp::GetSourceFrameIndexAllowingSubframesUnsynced(unsigned sr, unsigned ss, unsigned pr, unsigned ps,
                                                            double sd, double f, unsigned* index)
{
    if (!valid_) return NotValid;
    const Ctx c{sr, ss, pr, ps, sd};
    if (!index || CtxIsBad(c) || !std::isfinite(f)) return BadArgument;
    if (unsigned st = Generate(c); st != Success) return st;
    if (std::fabs(rampedDuration_) <= kEps) return Failed;
    const double whole = WholeFrames(rampedDuration_);
    // The location is measured against the rounded length and stops at the last playlist frame, so
    // a play head at 1 shows that frame and does not run past it.
    const double t = std::clamp(f * whole, 0.0, whole - 1);
    // The playlist frame the location lies in. The snap keeps a value just under a whole number,
    // left by the division that produced f, from falling to the frame before.
    const double k = std::floor(snapWhole(t, kEps));
    double at = 0, within = 0;
    if (unsigned st = SourcePosition(c, k, &at); st != Success) return st;
    if (unsigned st = SourcePosition(c, t, &within); st != Success) return st;
    const double d = within - at;
    // Whole source frames passed since the playlist frame began, cut toward zero in both
    // directions: a plain floor would turn −1.6 into −2. For a 60 frame source on a 30 frame
    // playlist, time 10.5 lies in frame 10, which shows source frame 20; the position there is 21,
    // so one step is added.
    const double step = d >= 0 ? std::floor(d + kEps) : -std::floor(-d + kEps);
    // The index of the last source frame, 299 for 300 frames. It is never below 0, so the clamp
    // that follows has a valid range even for a source shorter than a frame.
    const double last = std::max(0.0, std::floor(sd - 1 + kEps));
    const double frame = std::clamp(double(QBMediaPlayerMath::NearestCount(snapWhole(at, kEps))) + step, 0.0, last);
    *index = toUnsigned(frame);
    return Success;
}

// ---------------------------------------------------------------------------------------------
// Source to playback, durations, speeds

bool Ramp::NontrivialUnsynced() const
{
    // Looks at node speeds alone: positions and the multiplier make no difference, since one
    // multiplier scales every node alike. A ramp with no nodes or one node is trivial.
    for (const Node& n : nodes_)
        if (n.speed != nodes_[0].speed) return true;
    return false;
}

unsigned Ramp::RampedLocationOfSource(const Ctx& c, double s, double* out)
{
    if (!out || CtxIsBad(c) || !unitRange(s)) return BadArgument;
    // On a ramp that turns back, one source position can be played at several moments, so there is
    // no single answer to give.
    if (!IsUnidirectionalUnsynced()) return Refused;
    if (nodes_.empty()) return Failed;
    // With one speed throughout, playback and source advance in step, so the source fraction
    // serves as the playback fraction without a table.
    double r = s;
    if (NontrivialUnsynced()) {
        if (unsigned st = Generate(c); st != Success) return st;
        if (std::fabs(rampedDuration_) <= kEps) return Failed;
        const std::size_t n = nodes_.size();
        // The code below pairs table entries with nodes by position, which holds only while both
        // have the same number.
        if (rampCache_.size() != n) return Failed;
        bool onNode = false;
        // A position on a node takes that segment's start directly, so locations on nodes agree
        // with the table and need no interpolation.
        for (std::size_t j = 0; j < n && !onNode; ++j) {
            if (std::fabs(nodes_[j].normedPos - s) <= kEps) {
                r = SegmentKey(static_cast<unsigned>(j));
                onNode = true;
            }
        }
        if (!onNode) {
            const bool forward = IsForward();
            // Starts out assuming the tail after the last node, which runs to 1 going forward and
            // to 0 going backwards; the loop replaces this when a pair of nodes encloses the
            // position.
            std::size_t seg = n - 1;
            double start = nodes_[n - 1].normedPos, end = forward ? 1.0 : 0.0;
            for (std::size_t j = 1; j < n; ++j) {
                const double a = nodes_[j - 1].normedPos, b = nodes_[j].normedPos;
                if (forward ? (a <= s && s <= b) : (a >= s && s >= b)) {
                    seg = j - 1;
                    start = a;
                    end = b;
                    break;
                }
            }
            const auto it = std::next(rampCache_.begin(), static_cast<long>(seg));
            // The time inside a segment is shared out by source distance. With starts 0 and 30 and
            // nodes at 0 and 0.5, position 0.25 gives 0 + 0.5 × 30 = 15, which is 0.3 of a length
            // of 50. The test on the ends avoids a division by zero where a segment covers no
            // distance.
            r = it->first + (end != start ? (s - start) / (end - start) * it->second.playBackFramesToNextNode : 0.0);
        }
        r = rampedDuration_ != 0.0 ? r / rampedDuration_ : 0.0;
    }
    *out = nodes_[0].normedPos != 0.0 ? std::max(0.0, 1 - r) : std::min(r, 1.0);
    return Success;
}

unsigned Ramp::GetNormalizedRampedLocationUsingNormalizedSourceLocationUnsynced(unsigned sr, unsigned ss, unsigned pr,
                                                                               unsigned ps, double sd, double s,
                                                                               double* out)
{
    if (!valid_) return NotValid;
    return RampedLocationOfSource({sr, ss, pr, ps, sd}, s, out);
}

unsigned Ramp::GetNormalizedRampedLocationUnsynced(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd,
                                                   unsigned e, double* out)
{
    if (!valid_) return NotValid;
    const Ctx c{sr, ss, pr, ps, sd};
    // The source frame must lie before the end, and !(sd > e) also refuses a NaN duration. The
    // frame then becomes a fraction of the duration: frame 75 of 300 is asked for as 0.25.
    if (!out || CtxIsBad(c) || !(sd > e)) return BadArgument;
    if (!IsUnidirectionalUnsynced()) return Refused;
    return RampedLocationOfSource(c, e / sd, out);
}

// A plain share of the length, not rounded and without the frame counting of WindowFrames: from
// 0.25 to 0.75 of 300 frames gives 150. A window that covers less than a frame reports one.
unsigned Ramp::RampedDurationReal(const Ctx& c, double in, double out, double* frames)
{
    if (!frames || CtxIsBad(c) || windowIsBad(in, out)) return BadArgument;
    if (unsigned st = Generate(c); st != Success) return st;
    if (std::fabs(rampedDuration_) <= kEps) return Failed;
    *frames = std::max(1.0, (out - in) * rampedDuration_);
    return Success;
}

unsigned Ramp::GetRampedDurationRealUnsynced(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd, double in,
                                             double out, double* frames)
{
    if (!valid_) return NotValid;
    return RampedDurationReal({sr, ss, pr, ps, sd}, in, out, frames);
}

// Counts whole frames through WindowFrames, so the result can differ from the fraction that
// RampedDurationReal returns for the same window.
unsigned Ramp::GetRampedDurationUnsynced(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd, double in,
                                         double out, unsigned* frames)
{
    if (!valid_) return NotValid;
    const Ctx c{sr, ss, pr, ps, sd};
    if (!frames || CtxIsBad(c) || windowIsBad(in, out)) return BadArgument;
    if (unsigned st = Generate(c); st != Success) return st;
    if (std::fabs(rampedDuration_) <= kEps) return Failed;
    // The whole length is the nearest count: a 12 s clip of 30 frames a second lasts 359.64
    // frames of 29.97, and 360 of them show all of it.
    double start = 0;
    WindowFrames(in, out, sd, &start, frames);
    return Success;
}

// Finds the node at a source position or, failing that, the one whose segment contains it; beyond
// the last node that is the last node. The comparisons between nodes are strict, so a position
// exactly on the next node belongs to that node. It fails for a position before the first node,
// such as −0.1 on a forward ramp. Meant for ramps that keep one direction.
unsigned Ramp::FindSourceNode(double f, unsigned* index) const
{
    const bool forward = IsForward();
    const std::size_t n = nodes_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double p = nodes_[i].normedPos;
        bool hit = std::fabs(f - p) <= kEps;
        if (!hit && i + 1 < n) {
            const double q = nodes_[i + 1].normedPos;
            hit = forward ? (p < f && f < q) : (p > f && f > q);
        } else if (!hit) {
            hit = forward ? f > p : f < p;
        }
        if (hit) {
            *index = static_cast<unsigned>(i);
            return Success;
        }
    }
    return Failed;
}

unsigned Ramp::GetSpeedAtNormalizedSourceLocationUnsynced(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd,
                                                          double f, double* speed)
{
    if (!valid_) return NotValid;
    const Ctx c{sr, ss, pr, ps, sd};
    if (!speed || !unitRange(f) || CtxIsBad(c)) return BadArgument;
    if (!IsUnidirectionalUnsynced()) return Refused;
    if (unsigned st = Generate(c); st != Success) return st;
    if (std::fabs(rampedDuration_) <= kEps) return Failed;
    unsigned i;
    if (FindSourceNode(f, &i) != Success) return Failed;
    const Node& a = nodes_[i];
    // On a node its own speed is the answer, and after the last node that speed simply holds.
    if (std::fabs(f - a.normedPos) <= kEps || i + 1 == nodes_.size()) {
        *speed = a.speed;
    } else {
        // Interpolates over source distance: between speed 1 at 0 and speed 3 at 0.5, position
        // 0.25 gives 2. The result is the node speed as stored, without the multiplier.
        const Node& b = nodes_[i + 1];
        *speed = a.speed + (f - a.normedPos) / (b.normedPos - a.normedPos) * (b.speed - a.speed);
    }
    return Success;
}

unsigned Ramp::GetSpeedAtNormalizedRampedLocationUnsynced(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd,
                                                          double f, double* speed)
{
    if (!valid_) return NotValid;
    const Ctx c{sr, ss, pr, ps, sd};
    if (!speed || !unitRange(f) || CtxIsBad(c)) return BadArgument;
    if (unsigned st = Generate(c); st != Success) return st;
    if (std::fabs(rampedDuration_) <= kEps) return Failed;
    const double t = f * rampedDuration_;
    if (t > rampedDuration_ + kEps) return BadArgument;
    // One node leaves the table empty, so FindSegment would fail; the speed is the same everywhere
    // anyway.
    if (nodes_.size() == 1 && rampCache_.empty()) {
        *speed = nodes_[0].speed;
        return Success;
    }
    Cache::const_iterator q;
    unsigned i;
    if (FindSegment(t, &q, &i) != Success) return Failed;
    if (std::next(q) == rampCache_.end() && i == 0) return Failed;
    // Source frame duration ÷ playlist frame duration, the inverse of the factor Generate put into
    // the acceleration. Together with the division by the multiplier it brings the result back to
    // the scale of the stored speeds: 15 frames into the example, 1 + 15 × 2 ÷ 30 = 2.
    const double perPlayFrame = (static_cast<double>(sr) / ss) / (static_cast<double>(pr) / ps);
    *speed = q->second.speed + (t - q->first) * (q->second.acceleration / speedMultiplier_) * perPlayFrame;
    return Success;
}

unsigned Ramp::GetNormalizedSourceLocationOfNextSpeedNode(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd,
                                                          double f, int direction, double* next)
{
    if (!valid_) return NotValid;
    // Zero names neither side and is refused here, whereas the playback form of this query treats
    // it as backwards.
    if (direction == 0 || !next || !std::isfinite(f)) return BadArgument;
    std::lock_guard<std::mutex> g(rampLock_);
    if (Generate({sr, ss, pr, ps, sd}) != Success || std::fabs(rampedDuration_) <= kEps) return Failed;
    const std::size_t n = nodes_.size();
    if (n == 1) {
        *next = 0.0;
        return Success;
    }
    unsigned i;
    if (FindSourceNode(f, &i) != Success) return Failed;
    // Going back from between two nodes lands on the node just passed; going back from a node
    // lands on the one before. Both directions wrap around. With nodes at 0, 0.5 and 1: back from
    // 0.7 gives 0.5, back from 0.5 gives 0, and forward from 1 gives 0.
    if (direction < 0) {
        if (std::fabs(f - nodes_[i].normedPos) <= kEps)
            *next = nodes_[i == 0 ? n - 1 : i - 1].normedPos;
        else
            *next = nodes_[i].normedPos;
    } else {
        *next = nodes_[i + 1 == n ? 0 : i + 1].normedPos;
    }
    return Success;
}

unsigned Ramp::GetNormalizedRampedLocationOfNextSpeedNode(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd,
                                                          double f, int direction, double* next)
{
    if (!valid_) return NotValid;
    if (!next || !std::isfinite(f)) return BadArgument;
    std::lock_guard<std::mutex> g(rampLock_);
    if (Generate({sr, ss, pr, ps, sd}) != Success || std::fabs(rampedDuration_) <= kEps) return Failed;
    if (nodes_.size() == 1) {
        *next = 0.0;
        return Success;
    }
    const double t = f * rampedDuration_;
    Cache::const_iterator q;
    unsigned i;
    if (FindSegment(t, &q, &i) != Success) return Failed;
    // Half a playlist frame counts as being on the node, as in the other playback queries. With
    // starts 0 and 30 and a length of 50, back from 0.8 (frame 40) gives 30 ÷ 50 = 0.6, and
    // forward from there wraps to 0.
    if (direction <= 0) {
        if (std::fabs(t - q->first) <= 0.5) q = q == rampCache_.begin() ? std::prev(rampCache_.end()) : std::prev(q);
    } else {
        q = std::next(q) == rampCache_.end() ? rampCache_.begin() : std::next(q);
    }
    *next = rampedDuration_ != 0.0 ? q->first / rampedDuration_ : 0.0;
    return Success;
}

bool Ramp::NormalizedSourceLocationIsSpeedNode(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd, double f)
{
    if (!valid_) return false;
    std::lock_guard<std::mutex> g(rampLock_);
    if (Generate({sr, ss, pr, ps, sd}) != Success || std::fabs(rampedDuration_) <= kEps) return false;
    // Compares every node instead of using FindSourceNode, so the answer also holds for ramps that
    // change direction.
    for (const Node& n : nodes_)
        if (std::fabs(n.normedPos - f) <= kEps) return true;
    return false;
}

bool Ramp::NormalizedRampedLocationIsSpeedNode(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd, double f)
{
    if (!valid_) return false;
    std::lock_guard<std::mutex> g(rampLock_);
    if (Generate({sr, ss, pr, ps, sd}) != Success || std::fabs(rampedDuration_) <= kEps) return false;
    // A lone node has no table to search; its only moment on the timeline is the start.
    if (nodes_.size() == 1) return std::fabs(f) < kEps;
    const double t = f * rampedDuration_;
    Cache::const_iterator q;
    unsigned i;
    return FindSegment(t, &q, &i) == Success && std::fabs(q->first - t) <= 0.5;
}

unsigned Ramp::GetExtentOfNormedSourceCoverageUnsynced(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd,
                                                       double in, double out, double* min, double* max)
{
    if (!valid_) return NotValid;
    if (!min || !max || CtxIsBad({sr, ss, pr, ps, sd}) || windowIsBad(in, out)) return BadArgument;
    // At a constant speed the window covers exactly its own part of the source, so the points are
    // returned as given. Once speeds differ this no longer follows, and the query is refused.
    if (NontrivialUnsynced()) return Refused;
    *min = in;
    *max = out;
    return Success;
}

unsigned Ramp::GetTotalPlaybackFramesUpToNode(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd,
                                              unsigned c, double* frames)
{
    if (!valid_) return NotValid;
    const Ctx ctx{sr, ss, pr, ps, sd};
    std::lock_guard<std::mutex> g(rampLock_);
    // The index is checked under the lock because another thread could remove nodes between the
    // check and the loop.
    if (!frames || c >= nodes_.size() || CtxIsBad(ctx)) return BadArgument;
    const double G = SourceFramesPerPlayFrame(ctx);
    const double m = speedMultiplier_;
    double sum = 0.0;
    // Adds up the segments before node c, so node 0 gives 0 and, in the example with speeds 1 and
    // 3, node 1 gives 30. The formula is the one Generate uses for segment lengths; the two must
    // stay the same or the result will not match the table's keys.
    for (unsigned i = 0; i < c; ++i) {
        const Node& a = nodes_[i];
        const Node& b = nodes_[i + 1];
        sum += std::fabs(b.normedPos - a.normedPos) * sd / (G * (m * a.speed + 0.5 * (m * b.speed - m * a.speed)));
    }
    *frames = sum;
    return Success;
}

// ---------------------------------------------------------------------------------------------
// Node queries

unsigned Ramp::GetNodeCount(unsigned* count) const
{
    if (!valid_) return NotValid;
    if (!count) return BadArgument;
    std::lock_guard<std::mutex> g(rampLock_);
    *count = static_cast<unsigned>(nodes_.size());
    return Success;
}

// Either output may be null when only the other is wanted. The speed is the stored one, before the
// multiplier.
unsigned Ramp::GetNodeNormedPositionAndSpeed(unsigned index, double* position, double* speed) const
{
    if (!valid_) return NotValid;
    std::lock_guard<std::mutex> g(rampLock_);
    if (index >= nodes_.size()) return BadArgument;
    if (position) *position = nodes_[index].normedPos;
    if (speed) *speed = nodes_[index].speed;
    return Success;
}

unsigned Ramp::GetSpeedMultiplier(double* multiplier) const
{
    if (!valid_) return NotValid;
    if (!multiplier) return BadArgument;
    std::lock_guard<std::mutex> g(rampLock_);
    *multiplier = speedMultiplier_;
    return Success;
}

bool Ramp::RepresentsNontrivialSpeedRamp() const
{
    if (!valid_) return false;
    std::lock_guard<std::mutex> g(rampLock_);
    return NontrivialUnsynced();
}

bool Ramp::RepresentsConstantUnitySpeed() const
{
    if (!valid_) return false;
    std::lock_guard<std::mutex> g(rampLock_);
    if (nodes_.empty()) return false;
    // A single node at 1 plays backwards, so it is not plain playback even at speed 1.
    if (nodes_.size() == 1 && nodes_[0].normedPos == 1.0) return false;
    for (const Node& n : nodes_) {
        // It is the product that has to be 1, so stored speeds of 0.5 under a multiplier of 2
        // qualify. Comparing each position with node 0 rules out multi-node ramps that run
        // backwards from their start.
        const double v = speedMultiplier_ * n.speed;
        if (!(v > 0.999999999 && v < 1.000000001) || n.normedPos < nodes_[0].normedPos) return false;
    }
    return true;
}

// Neighbours may share a position without breaking the rule; a step against the direction set by
// node 0 does. Positions 0, 0.6, 0.4 fail, while 1, 0.6, 0.4 pass.
bool Ramp::IsUnidirectionalUnsynced() const
{
    if (nodes_.size() < 2) return true;
    const bool forward = IsForward();
    for (std::size_t i = 1; i < nodes_.size(); ++i) {
        if (forward && nodes_[i].normedPos < nodes_[i - 1].normedPos) return false;
        if (!forward && nodes_[i].normedPos > nodes_[i - 1].normedPos) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Node edits

unsigned Ramp::AddNodeUnsynced(unsigned i)
{
    // The new node goes directly after node i. The SetSpeedAt operations depend on that: they
    // address it as i + 1 and then give it its real position and speed.
    if (!valid_) return NotValid;
    const std::size_t n = nodes_.size();
    if (i >= n) return BadArgument;
    const double m = speedMultiplier_;
    if (n == 1) {
        nodes_.push_back({0.5, m * nodes_[0].speed});
    } else if (i == n - 1) {
        const double p = nodes_[i].normedPos;
        // After the last node the new one goes halfway toward the end the ramp is heading for:
        // 0.75 after nodes at 0 and 0.5. From exactly 1 or 0 there is no room ahead, so the new
        // node turns back and lands at 0.5.
        const double target = p == 1.0 ? 0.0 : p == 0.0 ? 1.0 : (p > nodes_[i - 1].normedPos ? 1.0 : 0.0);
        nodes_.push_back({(target + p) / 2, m * nodes_[i].speed});
    } else {
        const Node& a = nodes_[i];
        const Node& b = nodes_[i + 1];
        const Node mid{(a.normedPos + b.normedPos) / 2, (m * a.speed + m * b.speed) / 2};
        nodes_.insert(nodes_.begin() + i + 1, mid);
    }
    InvalidateCacheUnsynced();
    return Success;
}

unsigned Ramp::SetNodeNormedPositionUnsynced(unsigned i, double position)
{
    if (!valid_) return NotValid;
    if (i >= nodes_.size() || !std::isfinite(position)) return BadArgument;
    // Node 0 must stay exactly at an end of the source, because IsForward reads the ramp's
    // direction from it. Other nodes may not land on a neighbour: such a pair would make a segment
    // of no length, and Generate would fail on its repeated key.
    if (i == 0) {
        if (position != 0.0 && position != 1.0) return BadArgument;
    } else if (position == nodes_[i - 1].normedPos ||
               (i + 1 < nodes_.size() && position == nodes_[i + 1].normedPos)) {
        return Failed;
    }
    nodes_[i].normedPos = position;
    InvalidateCacheUnsynced();
    return Success;
}

// Speeds must stay positive and finite because Generate divides by them. The value is stored
// without the multiplier, which is applied when the ramp is evaluated.
unsigned Ramp::SetNodeSpeedUnsynced(unsigned i, double speed)
{
    if (!valid_) return NotValid;
    if (!(speed > 0.0) || !std::isfinite(speed) || i >= nodes_.size()) return BadArgument;
    nodes_[i].speed = speed;
    InvalidateCacheUnsynced();
    return Success;
}

unsigned Ramp::SetNodeNormedPositionAndSpeedUnsynced(unsigned i, double position, double speed)
{
    if (!valid_) return NotValid;
    // The speed is checked before the move, so a bad speed leaves the position alone, and the
    // speed step at the end has nothing left to refuse.
    if (!(speed > 0.0) || !std::isfinite(speed) || i >= nodes_.size()) return BadArgument;
    if (unsigned s = SetNodeNormedPositionUnsynced(i, position); s != Success) return s;
    return SetNodeSpeedUnsynced(i, speed);
}

unsigned Ramp::RemoveNodeUnsynced(unsigned i)
{
    if (!valid_) return NotValid;
    if (i >= nodes_.size()) return BadArgument;
    // Later nodes move down by one, so indices a caller kept from before are stale. Removing node
    // 0 would hand the ramp's start and direction to the next node; the removal by location avoids
    // that by resetting node 0's speed instead.
    nodes_.erase(nodes_.begin() + i);
    InvalidateCacheUnsynced();
    return Success;
}

unsigned Ramp::SetSpeedAtNormalizedSourceLocationUnsynced(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd,
                                                          double f, double speed)
{
    if (!valid_) return NotValid;
    if (!(speed > 0.0) || !std::isfinite(speed) || !std::isfinite(f)) return BadArgument;
    // Generate also serves as the check on the time context; the edit itself works on nodes only.
    if (unsigned st = Generate({sr, ss, pr, ps, sd}); st != Success) return st;
    if (std::fabs(rampedDuration_) <= kEps) return Failed;
    if (!IsUnidirectionalUnsynced()) return Refused;
    if (nodes_.empty()) return NotValid;
    unsigned i;
    if (FindSourceNode(f, &i) != Success) return Failed;
    // Off a node, a new one is inserted after the node found. Since f lies between that node and
    // the next, the order of positions is kept. On a node only the values change, so repeated
    // calls at one position do not pile up nodes.
    if (std::fabs(f - nodes_[i].normedPos) > kEps) {
        if (unsigned st = AddNodeUnsynced(i); st != Success) return st;
        ++i;
    }
    return SetNodeNormedPositionAndSpeedUnsynced(i, f, speed);
}

unsigned Ramp::SetSpeedAtNormalizedRampedLocationUnsynced(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd,
                                                          double f, double speed)
{
    if (!valid_) return NotValid;
    if (!(speed > 0.0) || !std::isfinite(speed) || !std::isfinite(f)) return BadArgument;
    if (unsigned st = Generate({sr, ss, pr, ps, sd}); st != Success) return st;
    if (std::fabs(rampedDuration_) <= kEps) return Failed;
    const double t = f * rampedDuration_;
    unsigned i = 0;
    // The lone node is handled apart because it has no table to search; i stays 0, so a new node
    // is added after it. Within half a playlist frame of a node its speed is changed and nothing
    // is inserted.
    if (nodes_.size() == 1) {
        if (std::fabs(t) <= 0.5) return SetNodeSpeedUnsynced(0, speed);
    } else {
        Cache::const_iterator q;
        if (FindSegment(t, &q, &i) != Success) return Failed;
        if (std::fabs(q->first - t) <= 0.5) return SetNodeSpeedUnsynced(i, speed);
    }
    double s;
    // The source position has to be worked out before the insertion: AddNodeUnsynced changes the
    // timeline and clears the table, and f would then name a different moment.
    if (unsigned st = GetNormalizedSourceLocationUnsynced(sr, ss, pr, ps, sd, f, &s); st != Success) return st;
    if (unsigned st = AddNodeUnsynced(i); st != Success) return st;
    return SetNodeNormedPositionAndSpeedUnsynced(i + 1, s, speed);
}

unsigned Ramp::RemoveNodeAtNormalizedSourceLocation(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd,
                                                    double f)
{
    if (!valid_) return NotValid;
    std::lock_guard<std::mutex> g(rampLock_);
    if (unsigned st = Generate({sr, ss, pr, ps, sd}); st != Success) return st;
    if (std::fabs(rampedDuration_) <= kEps) return Failed;
    // A ramp keeps its only node; removing it means returning its speed to 1.
    if (nodes_.size() == 1) {
        if (std::fabs(f) > kEps) return BadArgument;
        return SetNodeSpeedUnsynced(0, 1.0);
    }
    // Node 0 anchors the start and the direction, so it gets speed 1 instead of being erased. A
    // position with no node within kEps is a bad argument, not a silent success.
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (std::fabs(nodes_[i].normedPos - f) <= kEps)
            return i == 0 ? SetNodeSpeedUnsynced(0, 1.0) : RemoveNodeUnsynced(static_cast<unsigned>(i));
    }
    return BadArgument;
}

unsigned Ramp::RemoveNodeAtNormalizedRampedLocation(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd,
                                                    double f)
{
    if (!valid_) return NotValid;
    std::lock_guard<std::mutex> g(rampLock_);
    if (unsigned st = Generate({sr, ss, pr, ps, sd}); st != Success) return st;
    if (std::fabs(rampedDuration_) <= kEps) return Failed;
    const double t = f * rampedDuration_;
    if (nodes_.size() == 1) {
        if (std::fabs(t) > 0.5) return BadArgument;
        return SetNodeSpeedUnsynced(0, 1.0);
    }
    Cache::const_iterator q;
    unsigned i;
    if (FindSegment(t, &q, &i) != Success) return Failed;
    // FindSegment finds a segment for nearly every location, so this test decides whether the
    // caller really pointed at a node: more than half a playlist frame away, nothing is removed.
    if (std::fabs(q->first - t) > 0.5) return BadArgument;
    return i == 0 ? SetNodeSpeedUnsynced(0, 1.0) : RemoveNodeUnsynced(i);
}

unsigned Ramp::ReverseDirection()
{
    if (!valid_) return NotValid;
    std::lock_guard<std::mutex> g(rampLock_);
    // Mirrors positions but keeps the order of nodes and their speeds, so the same speed changes
    // play over the source from the other side: 0, 0.25, 1 becomes 1, 0.75, 0. With node 0 now at
    // the opposite end, IsForward changes its answer too.
    for (Node& n : nodes_) n.normedPos = 1 - n.normedPos;
    InvalidateCacheUnsynced();
    return Success;
}

// Replaces the multiplier, so successive calls do not compound, and leaves stored speeds as they
// are. Going from 1 to 2 halves the playback length.
unsigned Ramp::SetSpeedMultiplier(double m)
{
    if (!valid_) return NotValid;
    if (!(m > 0.0) || !std::isfinite(m)) return BadArgument;
    std::lock_guard<std::mutex> g(rampLock_);
    speedMultiplier_ = m;
    InvalidateCacheUnsynced();
    return Success;
}

unsigned Ramp::Clear()
{
    if (!valid_) return NotValid;
    std::lock_guard<std::mutex> g(rampLock_);
    // Leaves no timeline at all, so Generate fails from here on. AddNode cannot start a new one
    // because it needs an existing index; ResetToDefault can.
    nodes_.clear();
    speedMultiplier_ = 1.0;
    fallbackInNodeIndex_ = fallbackOutNodeIndex_ = -1;
    InvalidateCacheUnsynced();
    return Success;
}

unsigned Ramp::ResetToDefaultUnsynced()
{
    if (!valid_) return NotValid;
    nodes_.assign(1, Node{0.0, 1.0});
    speedMultiplier_ = 1.0;
    fallbackInNodeIndex_ = fallbackOutNodeIndex_ = -1;
    InvalidateCacheUnsynced();
    return Success;
}

unsigned Ramp::ResetToDefaultMaintainingDirectionUnsynced()
{
    if (!valid_) return NotValid;
    // The direction is read before the reset, which overwrites node 0 with a forward one.
    const bool reverse = !nodes_.empty() && std::fabs(nodes_[0].normedPos) > kEps;
    ResetToDefaultUnsynced();
    if (reverse) nodes_[0].normedPos = 1.0;
    return Success;
}

// ---------------------------------------------------------------------------------------------
// Persistence and dump

unsigned Ramp::Serialize(QBMediaPlayerSerializationObject* node)
{
    using SO = QBMediaPlayerSerializationObject;
    // Stores a root map: 1025 holds the nodes, 1026 the multiplier, 1027 and 1028 the fallback
    // indices. Inside 1025, node i has its position at key 2i and its speed at 2i + 1. Deserialize
    // reads these same keys, so the numbers must not change.
    if (!node) return BadArgument;
    std::lock_guard<std::mutex> g(rampLock_);
    // Every node is made before any is linked, so a failure frees each exactly once.
    std::vector<std::unique_ptr<SO>> made(2 * nodes_.size() + 4);
    for (auto& m : made) {
        m.reset(SO::Create());
        if (!m) {
            node->Clear();
            return OutOfMemory;
        }
    }
    SO::NumericMapType values;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        made[2 * i]->SetDouble(nodes_[i].normedPos);
        made[2 * i + 1]->SetDouble(nodes_[i].speed);
        // The raw pointers pass into the map here, and the unique_ptrs let go so that they do not
        // free the objects at the end of the method.
        values[2 * i] = made[2 * i].release();
        values[2 * i + 1] = made[2 * i + 1].release();
    }
    // The first of the last four objects, which hold the node map, the multiplier and the two
    // fallback indices. With 3 nodes they are made[6] to made[9].
    const std::size_t r = 2 * nodes_.size();
    if (values.empty())
        made[r]->SetLowLevelRepresentationOfEmptyAggregateType(SO::NumericMap);
    else
        made[r]->SetMap(values);
    made[r + 1]->SetDouble(speedMultiplier_);
    made[r + 2]->SetInt32(fallbackInNodeIndex_);
    made[r + 3]->SetInt32(fallbackOutNodeIndex_);
    // Uses get(), not release(): until the root map is accepted, made still owns these four and
    // frees them if SetMap fails.
    SO::NumericMapType root{{1025, made[r].get()}, {1026, made[r + 1].get()}, {1027, made[r + 2].get()},
                            {1028, made[r + 3].get()}};
    if (unsigned st = node->SetMap(root); st != Success) {
        node->Clear();
        return st;
    }
    // The root map now refers to the four objects, so made gives them up; otherwise they would be
    // destroyed on return while still linked.
    for (std::size_t k = r; k < r + 4; ++k) made[k].release();
    node->SetSerializedClassName(kClassName);
    // Deserialize accepts version 0 and nothing else, so a new layout needs changes on both sides.
    node->SetVersion(0);
    return Success;
}

unsigned Ramp::Deserialize(QBMediaPlayerSerializationObject* node)
{
    using SO = QBMediaPlayerSerializationObject;
    // A null node is refused before anything is touched. Past this point the old contents are
    // gone, whatever the outcome.
    if (!node) return BadArgument;
    std::lock_guard<std::mutex> g(rampLock_);
    valid_ = true;
    nodes_.clear();
    speedMultiplier_ = 1.0;
    fallbackInNodeIndex_ = fallbackOutNodeIndex_ = -1;
    InvalidateCacheUnsynced();
    if (node->GetSerializedClassName() != kClassName) return BadArgument;
    // The lambda gives the many early returns one exit, where the status also decides valid_.
    const unsigned status = [&]() -> unsigned {
        if (node->GetVersion() != 0) return Failed;
        SO::NumericMapType root, values;
        if (unsigned st = node->GetMap(&root); st != Success) return st;
        const auto map = root.find(1025);
        if (map == root.end() || !map->second) return Failed;
        if (unsigned st = map->second->GetMap(&values); st != Success) return st;
        if (values.size() % 2 != 0) return Failed;
        std::vector<Node> read;
        // The map iterates in key order, so neighbours come out as position then speed of one
        // node. The even count checked above keeps the step of two from running past the end.
        for (auto it = values.begin(); it != values.end(); std::advance(it, 2)) {
            SO* p = it->second;
            SO* s = std::next(it)->second;
            if (!p || !s) return NotValid;
            Node n;
            if (unsigned st = p->GetDouble(&n.normedPos); st != Success) return st;
            if (unsigned st = s->GetDouble(&n.speed); st != Success) return st;
            // A stored speed must be usable as a divisor and a position as a map key.
            if (!std::isfinite(n.normedPos) || !std::isfinite(n.speed) || !(n.speed > 0.0)) return BadArgument;
            read.push_back(n);
        }
        const auto m = root.find(1026);
        if (m == root.end() || !m->second) return Failed;
        double multiplier;
        if (unsigned st = m->second->GetDouble(&multiplier); st != Success) return st;
        if (!std::isfinite(multiplier) || !(multiplier > 0.0)) return BadArgument;
        int fallback[2] = {-1, -1};
        // A missing fallback entry is allowed and leaves −1. An index that does not fit the nodes
        // just read also becomes −1: with 3 nodes, 0 to 2 are kept.
        for (int k = 0; k < 2; ++k) {
            const auto f = root.find(1027 + static_cast<unsigned long long>(k));
            if (f == root.end() || !f->second) continue;
            if (unsigned st = f->second->GetInt32(&fallback[k]); st != Success) return st;
            if (fallback[k] < -1 || fallback[k] >= static_cast<int>(read.size())) fallback[k] = -1;
        }
        // Members are written only after everything has been read and checked, so a failure
        // halfway leaves the ramp empty instead of partly filled.
        nodes_ = std::move(read);
        speedMultiplier_ = multiplier;
        fallbackInNodeIndex_ = fallback[0];
        fallbackOutNodeIndex_ = fallback[1];
        return Success;
    }();
    // A failed read marks the ramp invalid, and the operations that test valid_ then refuse it
    // until a later Deserialize succeeds.
    valid_ = status == Success;
    return status;
}

unsigned Ramp::DebugOutUnsynced() const
{
    std::printf("************************************************\n");
    // The table is printed beside the nodes only when it has one entry for each, which lets both
    // be walked in step. After an edit, or with a single node, the table is empty and the short
    // form is printed.
    if (rampCache_.size() == nodes_.size() && !nodes_.empty()) {
        std::printf("Ramp Values: NormedPos, Speed, PlayBackFrame, PlayBackFramesToNextNode\n");
        auto seg = rampCache_.begin();
        for (const Node& n : nodes_) {
            std::printf("%f  %f  %f  %f\n", n.normedPos, n.speed, seg->first, seg->second.playBackFramesToNextNode);
            ++seg;
        }
    } else {
        std::printf("Ramp Values: NormedPos, Speed\n");
        for (const Node& n : nodes_) std::printf("%f  %f\n", n.normedPos, n.speed);
    }
    std::printf("Speed Multiplier:%f\n", speedMultiplier_);
    std::printf("Ramp Size:%d  RampCache Size:%d\n", static_cast<int>(nodes_.size()), static_cast<int>(rampCache_.size()));
    return Success;
}

unsigned Ramp::DebugOut() const
{
    return Locked([&] { return DebugOutUnsynced(); });
}

// ---------------------------------------------------------------------------------------------
// Locking forms of the Unsynced operations

unsigned Ramp::GetRampedDuration(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd, double in, double out, unsigned* frames)
{
    // Queries need the lock as much as edits do, because Generate may rebuild the shared table.
    // The mutex is not recursive, so code that already runs under it must call the Unsynced forms.
    return Locked([&] { return GetRampedDurationUnsynced(sr, ss, pr, ps, sd, in, out, frames); });
}

unsigned Ramp::GetWindowStart(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd, double in, double* start)
{
    return Locked([&]() -> unsigned {
        if (!valid_) return NotValid;
        const Ctx c{sr, ss, pr, ps, sd};
        if (!start || CtxIsBad(c) || windowIsBad(in, 1.0)) return BadArgument;
        if (unsigned st = Generate(c); st != Success) return st;
        if (std::fabs(rampedDuration_) <= kEps) return Failed;
        unsigned count = 0;
        // The start depends on the in point alone, so an out point of 1 is passed and the count is
        // dropped. For 300 frames played one to one, in at 10 ÷ 299 gives 10.
        WindowFrames(in, 1.0, sd, start, &count);
        return Success;
    });
}

unsigned Ramp::GetWindowScale(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd, double* frames,
                              double* halfSourceFrame)
{
    return Locked([&]() -> unsigned {
        if (!valid_) return NotValid;
        const Ctx c{sr, ss, pr, ps, sd};
        if (!frames || !halfSourceFrame || CtxIsBad(c)) return BadArgument;
        if (unsigned st = Generate(c); st != Success) return st;
        // The two outputs are the factors WindowFrames works with: the time over which points 0 to
        // 1 are spread, and half a source frame in playlist frames. For 300 source frames lasting
        // 600 playlist frames they are 598 and 1.
        if (std::fabs(rampedDuration_) <= kEps) return Failed;
        *frames = sd > 1 ? rampedDuration_ * (sd - 1) / sd : 0.0;
        *halfSourceFrame = sd > 0 ? 0.5 * rampedDuration_ / sd : 0.0;
        return Success;
    });
}

unsigned Ramp::GetRampedDurationReal(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd, double in, double out, double* frames)
{
    return Locked([&] { return GetRampedDurationRealUnsynced(sr, ss, pr, ps, sd, in, out, frames); });
}

unsigned Ramp::GetSourceFrameIndex(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd, double in, double out, double offset, unsigned* index)
{
    return Locked([&] { return GetSourceFrameIndexUnsynced(sr, ss, pr, ps, sd, in, out, offset, index); });
}

unsigned Ramp::GetSourceFrameIndexReal(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd, double in, double out, double offset, double* index)
{
    return Locked([&] { return GetSourceFrameIndexRealUnsynced(sr, ss, pr, ps, sd, in, out, offset, index); });
}

unsigned Ramp::GetSourceFrameIndexAllowingSubframes(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd, double f, unsigned* index)
{
    return Locked([&] { return GetSourceFrameIndexAllowingSubframesUnsynced(sr, ss, pr, ps, sd, f, index); });
}

unsigned Ramp::GetNormalizedSourceLocation(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd, double f, double* out)
{
    return Locked([&] { return GetNormalizedSourceLocationUnsynced(sr, ss, pr, ps, sd, f, out); });
}

unsigned Ramp::GetNormalizedRampedLocation(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd, unsigned e, double* out)
{
    return Locked([&] { return GetNormalizedRampedLocationUnsynced(sr, ss, pr, ps, sd, e, out); });
}

unsigned Ramp::GetNormalizedRampedLocationUsingNormalizedSourceLocation(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd, double s, double* out)
{
    return Locked([&] { return GetNormalizedRampedLocationUsingNormalizedSourceLocationUnsynced(sr, ss, pr, ps, sd, s, out); });
}

unsigned Ramp::GetSpeedAtNormalizedSourceLocation(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd, double f, double* speed)
{
    return Locked([&] { return GetSpeedAtNormalizedSourceLocationUnsynced(sr, ss, pr, ps, sd, f, speed); });
}

unsigned Ramp::GetSpeedAtNormalizedRampedLocation(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd, double f, double* speed)
{
    return Locked([&] { return GetSpeedAtNormalizedRampedLocationUnsynced(sr, ss, pr, ps, sd, f, speed); });
}

unsigned Ramp::GetExtentOfNormedSourceCoverage(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd, double in, double out, double* min, double* max)
{
    return Locked([&] { return GetExtentOfNormedSourceCoverageUnsynced(sr, ss, pr, ps, sd, in, out, min, max); });
}

unsigned Ramp::GetExtentOfNormedSourceCoverageBetweenNodes(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd, unsigned a, double b, double* min, double* max)
{
    return Locked([&] { return GetExtentOfNormedSourceCoverageBetweenNodesUnsynced(sr, ss, pr, ps, sd, a, b, min, max); });
}

unsigned Ramp::AddNode(unsigned i)
{
    return Locked([&] { return AddNodeUnsynced(i); });
}

unsigned Ramp::SetNodeNormedPosition(unsigned i, double position)
{
    return Locked([&] { return SetNodeNormedPositionUnsynced(i, position); });
}

unsigned Ramp::SetNodeSpeed(unsigned i, double speed)
{
    return Locked([&] { return SetNodeSpeedUnsynced(i, speed); });
}

unsigned Ramp::SetNodeNormedPositionAndSpeed(unsigned i, double position, double speed)
{
    return Locked([&] { return SetNodeNormedPositionAndSpeedUnsynced(i, position, speed); });
}

unsigned Ramp::RemoveNode(unsigned i)
{
    return Locked([&] { return RemoveNodeUnsynced(i); });
}

unsigned Ramp::ResetToDefault()
{
    return Locked([&] { return ResetToDefaultUnsynced(); });
}

unsigned Ramp::ResetToDefaultMaintainingDirection()
{
    return Locked([&] { return ResetToDefaultMaintainingDirectionUnsynced(); });
}

unsigned Ramp::SetSpeedAtNormalizedSourceLocation(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd, double f, double speed)
{
    // Goes through LockedEdit, unlike the forms above, since one call can insert a node and then
    // still be refused when setting its position.
    return LockedEdit([&] { return SetSpeedAtNormalizedSourceLocationUnsynced(sr, ss, pr, ps, sd, f, speed); });
}

unsigned Ramp::SetSpeedAtNormalizedRampedLocation(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd, double f, double speed)
{
    return LockedEdit([&] { return SetSpeedAtNormalizedRampedLocationUnsynced(sr, ss, pr, ps, sd, f, speed); });
}

unsigned Ramp::GetBoundingNodeIndices(unsigned sr, unsigned ss, unsigned pr, unsigned ps, double sd, double in, double out, bool addNodes, unsigned* inNode, unsigned* outNode)
{
    return LockedEdit([&] { return GetBoundingNodeIndicesUnsynced(sr, ss, pr, ps, sd, in, out, addNodes, inNode, outNode); });
}

