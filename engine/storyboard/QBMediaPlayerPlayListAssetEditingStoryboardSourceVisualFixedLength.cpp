/*
 * Applies in and out points to a clip of fixed-length source, writing each trim into the
 * storyboard's entry and its attached sound as well as the editor's own playlist. Frame-based
 * calls are turned into normalized points and passed on to the normalized ones. A trim on a
 * storyboard takes an association snapshot, optionally shortens the dissolves, rewrites points and
 * transition positions under the transition locks, then ends in FinishTrim, which re-parses both
 * playlists and moves the storyboard's play head. In the other direction, followed_ remembers
 * where the storyboard last put the editor's play head, so that In and Out can take the frame the
 * storyboard shows.
 */
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "engine/storyboard/QBMediaPlayerStoryboardEditingHelpers.h"

#include <algorithm>
#include <cmath>
#include <memory>

using namespace QBMediaPlayerStatus;
using namespace QBMediaPlayerStoryboardEditing;
using FixedLength = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength;

FixedLength::QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength()
{
    // The base's answer is asked for by its qualified name: a plain IsValid() would reach this
    // class's override, which returns fixedLengthValid_ itself, still false here.
    fixedLengthValid_ = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual::IsValid();
}

// Divides by the last frame's index and not by the count, so the last frame maps to exactly 1: of
// 101 frames, frame 50 gives 0.5 and frame 100 gives 1.0. With fewer than two frames the divisor
// would be zero or wrap, so the answer is 0. A frame past the end gives a value above 1, left for
// the setters to refuse or clamp.
unsigned FixedLength::FrameToNormalized(unsigned frame, double* p)
{
    unsigned n = 0;
    if (unsigned s = GetTotalNumPlayableFrames(&n)) return s;
    *p = n < 2 ? 0.0 : double(frame) / double(n - 1);
    return Success;
}

unsigned FixedLength::SetFrameIndexPointIn(unsigned frame, bool clamp)
{
    if (!IsValid()) return NotValid;
    double p = 0.0;
    if (unsigned s = FrameToNormalized(frame, &p)) return s;
    return SetNormalizedPointIn(p, clamp);
}

// The frame is counted over the editor's whole source, not from the current point in, so the same
// number names the same picture whatever the trim.
unsigned FixedLength::SetFrameIndexPointOut(unsigned frame, bool clamp)
{
    if (!IsValid()) return NotValid;
    double p = 0.0;
    if (unsigned s = FrameToNormalized(frame, &p)) return s;
    return SetNormalizedPointOut(p, clamp);
}

// The frame becomes the new point in; the point out follows at the same distance. The template
// lock is tested before the frame is converted.
unsigned FixedLength::TransposeFrameIndexTerminalPoints(unsigned frame, bool clamp)
{
    if (!IsValid()) return NotValid;
    if (IsEditingEntryExtractedFromTemplateLockedPlayList()) return TemplateLocked;
    double p = 0.0;
    if (unsigned s = FrameToNormalized(frame, &p)) return s;
    return TransposeNormalizedTerminalPoints(p, clamp);
}

// Needs original_ to be set. Success with `taken` still false means that the clip lies on a track
// other than 0 and there is nothing to restore; callers must hand the flag on to FinishTrim and
// not infer it from the status.
unsigned FixedLength::TakeSnapshot(bool* taken)
{
    *taken = false;
    unsigned track = 0, index = 0;
    if (unsigned s = original_->GetTrackAndEntryIndicesFromInternalEntryAddress(edited_, &track, &index, true))
        return s;
    // Associations are captured for clips on track 0 only.
    if (track != 0) return Success;
    QBMediaPlayerPlayListEntryAssociationSnapShotPrimer primer{edited_};
    if (unsigned s = original_->CreateAssociationSnapShot(primer, 0, 0)) return s;
    *taken = true;
    return Success;
}

// Failed trims come through here too, so that a snapshot already taken is restored and both
// playlists are parsed again. An error from a parse or from the restore replaces the trim's own
// status.
unsigned FixedLength::FinishTrim(std::unique_lock<EditingMutex>& held, unsigned status, bool snapshot, bool flag)
{
    // Only a successful trim is flagged. The mutex is let go during this call, so original_ is
    // tested after it and not before.
    if (status == Success && flag) FlagOriginalChangedUnlocked(held);
    if (unsigned s = ParsePlayList(TrackBoth, -1, true)) return s;
    if (original_) {
        if (unsigned s = original_->ParsePlayList(TrackBoth, -1, true)) return s;
        if (snapshot)
            if (unsigned s = original_->RestoreAssociations()) return s;
    }
    // Comes last because it reads the clip's place on the storyboard and the editor's frame count,
    // which the parses above may have changed.
    if (original_) NotifyOrgPlayListOfPlayHeadLocation();
    return status;
}

// The caller must hold the transition locks of the pair and of the entries before it, and keep
// them until the new positions are written, or the lengths read here could be outdated. Lengths
// are fractions of the whole source, the same unit as the points.
FixedLength::TrimGeometry FixedLength::ReadTrimGeometry(const Neighbours& around)
{
    TrimGeometry t;
    // The entry's own raw points: the editor's are its effective points widened by half of each
    // dissolve, a frame off where an odd dissolve hides the larger half on one side.
    t.i = rawIn(edited_);
    t.o = rawOut(edited_);
    // The effective points lie inside the raw ones by the part of each dissolve hidden behind the
    // cut; transition positions are fractions of the effective span.
    edited_->GetNormalizedPointIn(&t.a);
    edited_->GetNormalizedPointOut(&t.b);
    t.out = edited_->GetTransition();
    t.outA = attached_ ? attached_->GetTransition() : nullptr;
    t.in = around.previous ? around.previous->GetTransition() : nullptr;
    t.inA = around.audiblePrevious ? around.audiblePrevious->GetTransition() : nullptr;
    // These defaults stand for no transition: the start falls on b and the end on a.
    double R = 1.0, E = 0.0;
    if (t.out) t.out->GetFrontEntryNormalizedTransitionStart(&R);
    if (t.in) t.in->GetBackEntryNormalizedTransitionEnd(&E);
    const double span = t.b - t.a;
    // With a = 0.2, b = 0.75, o = 0.8 and a dissolve starting at R = 10/11, the start lies at 0.2
    // + 0.5 = 0.7, so tOut is 0.1, of which hOut = 0.05 is hidden behind the cut.
    t.tOut = t.o - (t.a + R * span);
    t.tIn = (t.a + E * span) - t.i;
    t.hOut = t.out ? t.o - t.b : 0.0;
    t.hIn = t.in ? t.a - t.i : 0.0;
    return t;
}

unsigned FixedLength::SetNormalizedPointIn(double p, bool clamp)
{
    if (!IsValid()) return NotValid;
    if (RestrictedByTemplateLock()) return TemplateLocked;
    std::unique_lock<EditingMutex> g(linkMutex_);
    if (!(p >= 0.0)) return BadArgument;  // NaN as well
    if (!edited_) return Failed;
    // Without a storyboard there are no neighbours or transitions to keep: the pair and the
    // editor's playlist take the same point, and nothing is snapshotted or flagged.
    if (!original_) {
        unsigned s = trimPair(TrialPair(edited_, attached_),
                              [&](QBMediaPlayerPlayListEntry* x) { return x->SetNormalizedPointIn(p); });
        if (s == Success) s = QBMediaPlayerPlayList::SetNormalizedPointIn(p);
        return FinishTrim(g, s, false, false);
    }
    if (!dynamic_cast<QBMediaPlayerPlayListStoryboard*>(original_)) return Failed;
    // Copied before the transition locks are taken: copying takes them too.
    const TrialPair trial(edited_, attached_);
    bool snapshot = false;
    if (unsigned s = TakeSnapshot(&snapshot)) return s;
    unsigned s = Success;
    // Runs before the geometry is read, so that the limit below is worked out from the shortened
    // dissolves.
    if (clamp) s = FitTransitionsToTrim(p, true);
    // Leaves through FinishTrim and not directly, because the snapshot may already be taken.
    if (s != Success) return FinishTrim(g, s, snapshot, true);
    {
        const Neighbours around = NeighboursOnStoryboard();
        // The previous entries are locked as well, since the incoming transitions are stored on
        // them. The block ends before FinishTrim parses, which releases the locks.
        TransitionLocks locks{edited_, attached_, around.previous, around.audiblePrevious};
        const TrimGeometry t = ReadTrimGeometry(around);
        const double o = t.o, b = t.b, tOut = t.tOut, tIn = t.tIn, hOut = t.hOut, hIn = t.hIn;
        auto *out = t.out, *in = t.in;
        auto *outA = t.outA, *inA = t.inA;
        // The clip must stay longer than both dissolves together: with o = 0.8 and 0.1 for each,
        // the point in has to lie below 0.6.
        const double limit = (out ? o - tOut : o) - (in ? tIn : 0.0);
        // Written as a negated comparison so that a point equal to the limit counts as out of
        // range too.
        if (!(p < limit)) {
            if (!clamp) s = BadArgument;
            p = limit;
        }
        if (s == Success) {
            // The effective point keeps its old distance from the raw one, so an odd dissolve
            // keeps its larger half on the same side.
            const double e = in ? p + hIn : p;
            s = trimPair(trial, [&](QBMediaPlayerPlayListEntry* x) -> unsigned {
                if (unsigned r = x->SetNormalizedPointIn(p)) return r;
                return in ? x->SetNormalizedPointInStoryboardStyleTransitionAbstracted(e) : Success;
            });
            if (s == Success && out) {
                // The outgoing dissolve stays where it is in the source, but its start is a
                // fraction of a span that has changed. With b = 0.75, tOut = 0.1, hOut = 0.05 and
                // e moved from 0.2 to 0.4, the fraction goes from 0.5/0.55 to 0.3/0.35, and both
                // name 0.7.
                const double front = (b - (tOut - hOut) - e) / (b - e);
                out->SetFrontEntryNormalizedTransitionStart(front);
                if (outA) outA->SetFrontEntryNormalizedTransitionStart(front);
            }
            if (s == Success && in) {
                // The incoming dissolve travels with the cut: its visible part, tIn - hIn, keeps
                // its length and is only divided by the new span. Even at the limit that span
                // equals the visible parts of both dissolves, so it does not reach zero while one
                // has a visible part.
                const double end = (tIn - hIn) / (b - e);
                in->SetBackEntryNormalizedTransitionEnd(end);
                if (inA) inA->SetBackEntryNormalizedTransitionEnd(end);
            }
        }
    }
    // The editor's own point follows only once the entries have accepted theirs, and takes p as
    // clamped above.
    if (s == Success) s = QBMediaPlayerPlayList::SetNormalizedPointIn(p);
    return FinishTrim(g, s, snapshot, true);
}

// Mirror of the point-in trim: here the outgoing dissolve travels with the cut while the incoming
// one keeps its place in the source.
unsigned FixedLength::SetNormalizedPointOut(double p, bool clamp)
{
    if (!IsValid()) return NotValid;
    if (RestrictedByTemplateLock()) return TemplateLocked;
    std::unique_lock<EditingMutex> g(linkMutex_);
    if (!(p <= 1.0)) return BadArgument;  // NaN as well
    if (!edited_) return Failed;
    if (!original_) {
        unsigned s = trimPair(TrialPair(edited_, attached_),
                              [&](QBMediaPlayerPlayListEntry* x) { return x->SetNormalizedPointOut(p); });
        if (s == Success) s = QBMediaPlayerPlayList::SetNormalizedPointOut(p);
        return FinishTrim(g, s, false, false);
    }
    if (!dynamic_cast<QBMediaPlayerPlayListStoryboard*>(original_)) return Failed;
    // Copied before the transition locks are taken: copying takes them too.
    const TrialPair trial(edited_, attached_);
    bool snapshot = false;
    if (unsigned s = TakeSnapshot(&snapshot)) return s;
    unsigned s = Success;
    if (clamp) s = FitTransitionsToTrim(p, false);
    if (s != Success) return FinishTrim(g, s, snapshot, true);
    {
        const Neighbours around = NeighboursOnStoryboard();
        TransitionLocks locks{edited_, attached_, around.previous, around.audiblePrevious};
        const TrimGeometry t = ReadTrimGeometry(around);
        const double i = t.i, a = t.a, tOut = t.tOut, tIn = t.tIn, hOut = t.hOut, hIn = t.hIn;
        auto *out = t.out, *in = t.in;
        auto *outA = t.outA, *inA = t.inA;
        // With i = 0.2 and dissolves of 0.1 at each end, the point out must lie above 0.4.
        const double limit = (in ? i + tIn : i) + (out ? tOut : 0.0);
        if (!(p > limit)) {
            if (!clamp) s = BadArgument;
            p = limit;
        }
        if (s == Success) {
            const double e = out ? p - hOut : p;
            s = trimPair(trial, [&](QBMediaPlayerPlayListEntry* x) -> unsigned {
                if (unsigned r = x->SetNormalizedPointOut(p)) return r;
                return out ? x->SetNormalizedPointOutStoryboardStyleTransitionAbstracted(e) : Success;
            });
            if (s == Success && out) {
                const double front = (e - (tOut - hOut) - a) / (e - a);
                out->SetFrontEntryNormalizedTransitionStart(front);
                if (outA) outA->SetFrontEntryNormalizedTransitionStart(front);
            }
            if (s == Success && in) {
                // With a = 0.25 and a visible part of 0.05, moving e from 0.65 to 0.45 changes the
                // fraction from 0.125 to 0.25; the dissolve still ends at 0.3.
                const double end = (tIn - hIn) / (e - a);
                in->SetBackEntryNormalizedTransitionEnd(end);
                if (inA) inA->SetBackEntryNormalizedTransitionEnd(end);
            }
        }
    }
    if (s == Success) s = QBMediaPlayerPlayList::SetNormalizedPointOut(p);
    return FinishTrim(g, s, snapshot, true);
}

// A point asked for where the dissolves at the clip's ends leave it no room: the point stands, and
// the dissolve at the end being trimmed shortens as far as it must (the one at the other end too
// when even it has no room), as a change of speed shortens them; a dissolve shorter than two
// frames goes. The trim then keeps their new lengths as it keeps any.
unsigned FixedLength::FitTransitionsToTrim(double p, bool in)
{
    unsigned rate = 0, scale = 0, whole = 0, track = 0, index = 0;
    if (unsigned s = original_->GetPlayRateAndScale(&rate, &scale)) return s;
    // Counted at the storyboard's rate, because dissolve durations are set in storyboard frames.
    if (unsigned s = edited_->GetTotalNumFrames(rate, scale, &whole)) return s;
    if (unsigned s = original_->GetTrackAndEntryIndicesFromInternalEntryAddress(edited_, &track, &index, true))
        return s;
    double length = 0, near = 0, far = 0;
    bool hasNear = false, hasFar = false;
    {
        const Neighbours around = NeighboursOnStoryboard();
        // Only numbers leave this block, so the transition locks are released before the
        // storyboard is asked to change a dissolve.
        TransitionLocks locks{edited_, attached_, around.previous, around.audiblePrevious};
        const TrimGeometry t = ReadTrimGeometry(around);
        // The storyboard frames the clip keeps once trimmed, and those of the dissolves at its ends.
        length = (in ? t.o - p : p - t.i) * whole;
        near = (in ? t.tIn : t.tOut) * whole;
        far = (in ? t.tOut : t.tIn) * whole;
        hasNear = in ? t.in != nullptr : t.out != nullptr;
        hasFar = in ? t.out != nullptr : t.in != nullptr;
    }
    // Room as the trim counts it: the dissolves together shorter than the clip.
    if (!(length > 0.0) || near + far < length - 1e-6) return Success;
    // The largest whole number of frames strictly below the length; the tolerance keeps a length
    // of 20 with rounding noise from yielding 20 instead of 19.
    const unsigned room = unsigned(std::max(0.0, std::ceil(length - 1e-6) - 1.0));
    const unsigned nearWas = unsigned(std::lround(near)), farWas = unsigned(std::lround(far));
    // The far dissolve is served first and the near one gets the rest. For 20 frames, far 15 and
    // near 12, room is 19: far keeps 15 and near drops to 4. For 10 frames, room is 9: far drops
    // to 9 and near, left with 0, is removed.
    const unsigned keepFar = std::min(farWas, room), keepNear = std::min(nearWas, room - keepFar);
    auto fit = [&](bool has, unsigned cut, unsigned was, unsigned keep) -> unsigned {
        if (!has || keep >= was) return Success;
        if (keep < 2) return original_->RemoveStoryboardStyleTransitionsFromEntryVisualAndAttachedAudible(track, cut);
        return original_->SetStoryboardStyleTransitionDurationOnEntryVisualAndAttachedEntry(track, cut, keep, true);
    };
    // The incoming dissolve is stored on the clip before, the outgoing one on this clip.
    const unsigned nearCut = in ? index - 1 : index, farCut = in ? index : index - 1;
    if (unsigned s = fit(hasFar, farCut, farWas, keepFar)) return s;
    return fit(hasNear, nearCut, nearWas, keepNear);
}

unsigned FixedLength::SetNormalizedPlayHeadLocationPerOriginalPlayHeadLocation(double p)
{
    const unsigned s = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual::
        SetNormalizedPlayHeadLocationPerOriginalPlayHeadLocation(p);
    std::lock_guard<EditingMutex> g(linkMutex_);
    // Cleared first, so that a failed move leaves no older pairing behind. The location is read
    // back and not taken from p, because PlayHeadPoint compares it for exact equality with what
    // the same getter returns.
    followed_ = {};
    if (s == Success && original_ && original_->GetFrameIndexPlayHeadLocation(&followed_.head) == Success &&
        GetNormalizedPlayHeadLocation(&followed_.location) == Success)
        followed_.set = true;
    return s;
}

// The source frame of the clip the storyboard shows at its play head: in the clip's cell as the
// storyboard counts it from its In, and under a dissolve at either end from where its window
// starts, as the storyboard draws the clip there. Called with the editing mutex held.
unsigned FixedLength::StoryboardShownSourceFrame(unsigned* frame)
{
    OriginalSpan span;
    unsigned head = 0, frames = 0;
    if (!ReadOriginalSpan(&span) || original_->GetFrameIndexPlayHeadLocation(&head) ||
        edited_->GetOriginalNumFrames(&frames) || frames == 0)
        return Failed;
    // The first test also protects the unsigned subtraction. For a cell starting at 100 with 50
    // frames, heads 100 to 149 are inside, and head 120 is playback frame 20.
    if (head >= span.start && head - span.start < span.duration)
        return edited_->MapPlaybackFrameIndexToSourceFrameIndex(span.rate, span.scale, head - span.start, frame);
    double windowStart = 0.0;
    if (unsigned s = edited_->GetWindowStart(span.rate, span.scale, &windowStart)) return s;
    // Outside the cell the offset may be negative, hence the conversion to double before
    // subtracting. With a window start of 12 and a cell at 100, head 95 gives position 7; a
    // position before 0 has no source frame.
    const double position = windowStart + (double(head) - double(span.start));
    if (position < 0.0) return Failed;
    if (unsigned s = edited_->MapPlaybackPositionToSourceFrameIndex(span.rate, span.scale, position, frame)) return s;
    *frame = std::min(*frame, frames - 1);
    return Success;
}

// The point that names the source frame the player shows at the play head, in the frame-index
// form (frame ÷ (frames − 1)). While the editor's play head stands where the storyboard's put it,
// the player shows the storyboard, whose frame is taken as it draws it: the editor's own frame,
// counted over its frames at the clip's rate, may lie a hair before it on a storyboard of another
// rate or after a dissolve. Otherwise the frame the editor shows at its own play head; its
// location alone (frame ÷ the editor's frames) names the frame before past the middle of a clip.
// A clip whose speed changes along it or that plays backwards keeps the play head's location.
unsigned FixedLength::PlayHeadPoint(double* point)
{
    // This location is already the fallback answer: the early Success returns below leave it in
    // *point.
    if (unsigned s = GetNormalizedPlayHeadLocation(point)) return s;
    std::lock_guard<EditingMutex> g(linkMutex_);
    unsigned frame = 0, rate = 0, scale = 0, frames = 0, source = 0;
    double position = 0.0, speed = 1.0;
    // A single frame has no frame-index form, as frames - 1 would be zero; such a clip keeps the
    // location too.
    if (!edited_ || !edited_->RampedSpeedIsTrivial() ||
        edited_->GetRampedSpeedNodeNormedPositionAndSpeed(0, &position, &speed) != Success || position != 0.0 ||
        edited_->GetOriginalNumFrames(&frames) || frames < 2)
        return Success;
    unsigned head = 0;
    // Both play heads must be unmoved since the last follow; if either has moved, the editor's own
    // frame is used.
    const bool followsStoryboard = followed_.set && original_ && followed_.location == *point &&
                                   original_->GetFrameIndexPlayHeadLocation(&head) == Success && head == followed_.head;
    // For source frame 80 of 101 the result is 80/100 = 0.8, whereas the location 80/101 would,
    // scaled by 100, fall nearest to frame 79.
    if (followsStoryboard) {
        if (StoryboardShownSourceFrame(&source)) return Success;
    } else if (GetFrameIndexPlayHeadLocation(&frame) || GetPlayRateAndScale(&rate, &scale) ||
               edited_->MapPlaybackPositionToSourceFrameIndex(rate, scale, frame, &source)) {
        return Success;
    }
    *point = std::min(1.0, double(source) / double(frames - 1));
    return Success;
}

// Always clamps, so dissolves in the way are shortened or removed instead of the point being
// refused. PlayHeadPoint has released the editing mutex by the time the trim takes it.
unsigned FixedLength::SetPointInToCurrentPlayHeadLocation()
{
    double x = 0.0;
    if (unsigned s = PlayHeadPoint(&x)) return s;
    return SetNormalizedPointIn(x, true);
}

unsigned FixedLength::SetPointOutToCurrentPlayHeadLocation()
{
    double x = 0.0;
    if (unsigned s = PlayHeadPoint(&x)) return s;
    return SetNormalizedPointOut(x, true);
}

unsigned FixedLength::TransposeNormalizedTerminalPoints(double p, bool clamp)
{
    if (!IsValid()) return NotValid;
    std::unique_lock<EditingMutex> g(linkMutex_);
    if (original_ && !dynamic_cast<QBMediaPlayerPlayListStoryboard*>(original_)) return Failed;
    if (!edited_) return Failed;
    // Not a number would open the window and then fail, leaving the clip untrimmed.
    if (!(p >= 0.0 && p <= 1.0)) {
        if (!clamp || std::isnan(p)) return BadArgument;
        p = p < 0.0 ? 0.0 : 1.0;
    }
    double i = 0, o = 1, a = 0, b = 1;
    if (unsigned s = QBMediaPlayerPlayList::GetNormalizedPointIn(&i)) return s;
    if (unsigned s = QBMediaPlayerPlayList::GetNormalizedPointOut(&o)) return s;
    if (unsigned s = edited_->GetNormalizedPointIn(&a)) return s;
    if (unsigned s = edited_->GetNormalizedPointOut(&b)) return s;
    // Only the upper end needs a test, since i + d is p itself and p is at least 0. For a trim of
    // 0.2 to 0.5 and p = 0.9, d would be 0.7 and the end 1.2; clamped, d is 0.5 and the trim
    // becomes 0.7 to 1.0.
    double d = p - i;
    if (o + d > 1.0) {
        if (!clamp) return BadArgument;
        d = 1.0 - o;
    }
    bool snapshot = false;
    if (original_)
        if (unsigned s = TakeSnapshot(&snapshot)) return s;
    // Opened to the whole source first, so that no intermediate point crosses the other.
    QBMediaPlayerPlayList::SetNormalizedPointIn(0.0);
    QBMediaPlayerPlayList::SetNormalizedPointOut(1.0);
    for (QBMediaPlayerPlayListEntry* e : {static_cast<QBMediaPlayerPlayListEntry*>(edited_),
                                          static_cast<QBMediaPlayerPlayListEntry*>(attached_)}) {
        if (!e) continue;
        e->SetNormalizedPointIn(0.0);
        e->SetNormalizedPointOut(1.0);
    }
    if (unsigned s = QBMediaPlayerPlayList::SetNormalizedPointIn(i + d)) return s;
    if (unsigned s = QBMediaPlayerPlayList::SetNormalizedPointOut(o + d)) return s;
    // The effective points shift by the same d as the raw ones, so the span and the hidden halves
    // are unchanged and the transitions' fractional positions need no rewriting, unlike in a trim.
    const bool outgoing = edited_->HasTransition();
    Visual* previous = NeighboursOnStoryboard().previous;
    const bool incoming = previous && previous->HasTransition();
    for (QBMediaPlayerPlayListEntry* e : {static_cast<QBMediaPlayerPlayListEntry*>(edited_),
                                          static_cast<QBMediaPlayerPlayListEntry*>(attached_)}) {
        if (!e) continue;
        if (unsigned s = e->SetNormalizedPointIn(i + d)) return s;
        if (unsigned s = e->SetNormalizedPointOut(o + d)) return s;
        if (outgoing) e->SetNormalizedPointOutStoryboardStyleTransitionAbstracted(b + d);
        if (incoming) e->SetNormalizedPointInStoryboardStyleTransitionAbstracted(a + d);
    }
    return FinishTrim(g, Success, snapshot, original_ != nullptr);
}

unsigned FixedLength::TransposeTemplateLockedNormalizedTerminalPoints(double shift)
{
    if (!IsValid()) return NotValid;
    if (!IsEditingEntryExtractedFromTemplateLockedPlayList()) return Refused;
    std::unique_lock<EditingMutex> g(linkMutex_);
    unsigned rate = 0, scale = 0;
    QBMediaPlayerPlayList* grid = original_ ? static_cast<QBMediaPlayerPlayList*>(original_) : this;
    if (unsigned s = grid->GetPlayRateAndScale(&rate, &scale)) return s;
    // Read once before anything moves, so that the storyboard's entries and the local copies are
    // shifted from the same window.
    double i = 0, o = 1, in = 0, out = 1;
    if (unsigned s = QBMediaPlayerPlayList::GetNormalizedPointIn(&i)) return s;
    if (unsigned s = QBMediaPlayerPlayList::GetNormalizedPointOut(&o)) return s;
    Visual* localVisual = LocalVisualCopy();
    Audible* localAudible = LocalAudibleCopy();
    // The local copies are tested before the first shift, so a missing one leaves the clip
    // unchanged.
    if (!edited_ || !localVisual || (attached_ && !localAudible)) return Failed;
    auto transpose = [&](QBMediaPlayerPlayListEntry* e) -> unsigned {
        const unsigned s = e->TransposeSpeedWindow(rate, scale, i, o, shift,
                                                   0u);
        // A shift that was cut short still counts as done; the points reached are read back from
        // the edited entry below.
        return s == Limited ? Success : s;
    };
    if (unsigned s = transpose(edited_)) return s;
    edited_->GetNormalizedPointInNonStoryboardStyleTransitionAbstracted(&in);
    edited_->GetNormalizedPointOutNonStoryboardStyleTransitionAbstracted(&out);
    if (unsigned s = transpose(localVisual)) return s;
    // The local copies span the whole source; the trim is carried by the playlist's own points.
    localVisual->SetNormalizedPointIn(0.0);
    localVisual->SetNormalizedPointOut(1.0);
    if (attached_) {
        if (unsigned s = transpose(attached_)) return s;
        if (unsigned s = transpose(localAudible)) return s;
        localAudible->SetNormalizedPointIn(0.0);
        localAudible->SetNormalizedPointOut(1.0);
    }
    // Opened fully before the new points are set, so that neither is tested against the other's
    // old value.
    QBMediaPlayerPlayList::SetNormalizedPointIn(0.0);
    QBMediaPlayerPlayList::SetNormalizedPointOut(1.0);
    QBMediaPlayerPlayList::SetNormalizedPointIn(in);
    QBMediaPlayerPlayList::SetNormalizedPointOut(out);
    FinishTrim(g, Success, false, true);
    return Success;
}

unsigned FixedLength::GetExtentOfNormedSourceCoverageOfLiveArea(double* low, double* high)
{
    if (!IsValid()) return NotValid;
    if (!IsEditingEntryExtractedFromTemplateLockedPlayList()) return Refused;
    unsigned rate = 0, scale = 0;
    if (unsigned s = GetPlayRateAndScale(&rate, &scale)) return s;
    Visual* e = edited_;
    if (!e) return NotValid;
    // With a changing speed the coverage is measured between the speed nodes that bound the
    // window; otherwise the entry answers for its whole window.
    if (!e->RampedSpeedIsTrivial()) {
        unsigned first = 0, last = 0;
        if (unsigned s = e->GetSpeedBoundingNodeIndices(rate, scale, true, &first, &last)) return s;
        return e->GetSpeedExtentOfNormedSourceCoverageBetweenNodes(rate, scale, first, last, low, high);
    }
    return e->GetExtentOfNormedSourceCoverage(rate, scale, low, high);
}

// The editor's playlist spans the whole source, so its playable frames are the source's frames,
// the same count FrameToNormalized divides by.
unsigned FixedLength::GetTotalNumPlayListFrames(unsigned format, std::string* text)
{
    if (!IsValid()) return NotValid;
    return QBMediaPlayerPlayList::GetTotalNumPlayableFrames(format, text);
}

// The live area lies between the playlist's points, so this is the trimmed length.
unsigned FixedLength::GetNumPlayablePlayListFrames(unsigned format, std::string* text)
{
    if (!IsValid()) return NotValid;
    return QBMediaPlayerPlayList::GetTotalNumLiveAreaFrames(format, text);
}

// Answers Success without moving anything when the clip's place or a rate cannot be read, so a
// trim does not fail because the play head could not follow.
unsigned FixedLength::NotifyOrgPlayListOfPlayHeadLocation()
{
    if (!IsValid()) return NotValid;
    if (!original_ || !edited_) return Refused;
    OriginalSpan span;
    unsigned srcRate = 0, srcScale = 0, n = 0;
    if (!ReadOriginalSpan(&span) || edited_->GetFrameRateAndScale(&srcRate, &srcScale) ||
        GetTotalNumPlayableFrames(&n) || !span.rate || !srcScale)
        return Success;
    // Source frames from the point in to the editor's play head, negative when the head stands
    // before it.
    const double f = n == 0 ? 0.0 : roundHalfAway((span.head - span.pointIn) * double(n - 1));
    // Frames per second are scale divided by rate. Ten source frames at 25 per second become 20
    // frames on a storyboard running at 50.
    const double storyboardFps = double(span.scale) / span.rate, sourceFps = double(srcScale) / srcRate;
    MoveOriginalPlayHead(span, roundHalfAway(f * (storyboardFps / sourceFps)));
    return Success;
}
