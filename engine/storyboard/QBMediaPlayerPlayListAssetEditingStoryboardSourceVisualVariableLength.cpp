/*
 * Reads and changes the length of storyboard items whose length is free, such as titles and solid
 * colours. An editor works on the storyboard's entries, edited_ and attached_, and on the
 * preview's copies, which ReflectMaximumDuration stretches to the longest length allowed. Length
 * setters end in SetTotalNumFramesIn, which changes the entries in storyboard or NLE mode,
 * recomputes transition edges, refreshes the storyboard's layout, moves its play head and
 * announces the change last. That function takes linkMutex_, so the setters in seconds let go of
 * it before calling.
 */
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength.h"

#include "engine/foundation/QBMediaPlayerMath.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerTimeCodeUtilities.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "engine/storyboard/QBMediaPlayerStoryboardEditingHelpers.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace QBMediaPlayerStatus;
using namespace QBMediaPlayerStoryboardEditing;
using VariableLength = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength;
using VariableVisual = QBMediaPlayerPlayListEntryVisualVariableLengthSource;
using VariableAudibleEntry = QBMediaPlayerPlayListEntryAudibleVariableLengthSource;
using Entry = QBMediaPlayerPlayListEntry;

VariableLength::QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength()
{
    // Only the base's answer counts here; a virtual call would return variableValid_ itself, not
    // yet set.
    variableValid_ = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual::IsValid();
}

// Takes the picture's own dimensions as the editor's frame size. Null is tested here because the
// picture is used before the other overload can check it.
unsigned VariableLength::Init(VariableLength* editor, Visual* visualPrevious, Audible* audiblePrevious, Visual* visual,
                              Audible* attached)
{
    if (!visual) return BadArgument;
    unsigned width = 0, height = 0;
    if (unsigned s = visual->GetFrameDimensions(&width, &height)) return s;
    return Init(editor, visualPrevious, audiblePrevious, visual, attached, width, height);
}

unsigned VariableLength::Init(VariableLength* editor, Visual* visualPrevious, Audible* audiblePrevious, Visual* visual,
                              Audible* attached, unsigned width, unsigned height)
{
    // Both casts must succeed because length changes later find the entries through Variable() and
    // VariableAudible(). The sound may be absent, as for a title over the picture, but one of
    // another kind is refused.
    if (!editor || !dynamic_cast<VariableVisual*>(visual) || (attached && !dynamic_cast<VariableAudibleEntry*>(attached)))
        return BadArgument;
    return QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual::Init(
        editor, nullptr, nullptr, visualPrevious, audiblePrevious, visual, attached, nullptr, nullptr, width, height);
}

VariableVisual* VariableLength::Variable() const
{
    return dynamic_cast<VariableVisual*>(edited_);
}

VariableAudibleEntry* VariableLength::VariableAudible() const
{
    return dynamic_cast<VariableAudibleEntry*>(attached_);
}

// ---- Reading ----

unsigned VariableLength::GetFrameRateAndScale(unsigned* rate, unsigned* scale)
{
    if (!IsValid()) return NotValid;
    VariableVisual* e = Variable();
    return e ? e->GetFrameRateAndScale(rate, scale) : Failed;
}

// Gives the length of the storyboard's entry, not that of the preview's copy, which may be
// stretched to the maximum.
unsigned VariableLength::GetTotalNumFrames(unsigned* frames)
{
    if (!IsValid()) return NotValid;
    std::lock_guard<EditingMutex> g(linkMutex_);
    VariableVisual* e = Variable();
    return e ? e->GetOriginalNumFrames(frames) : Failed;
}

unsigned VariableLength::GetDurationSeconds(double* seconds)
{
    if (!IsValid()) return NotValid;
    if (!seconds) return BadArgument;
    std::lock_guard<EditingMutex> g(linkMutex_);
    VariableVisual* e = Variable();
    unsigned frames = 0, rate = 0, scale = 0;
    if (!e) return Failed;
    if (unsigned s = e->GetOriginalNumFrames(&frames)) return s;
    if (unsigned s = e->GetFrameRateAndScale(&rate, &scale)) return s;
    // Rate is the length of one frame in units of 1/scale second, so rate 1001 and scale 30000
    // turn 300 frames into 10.01 seconds. A zero scale is refused before the division.
    if (!scale) return Failed;
    *seconds = double(frames) * rate / scale;
    return Success;
}

unsigned VariableLength::GetDuration(unsigned format, std::string* text)
{
    if (!IsValid()) return NotValid;
    if (!text || format < 1 || format > 4) return BadArgument;
    std::lock_guard<EditingMutex> g(linkMutex_);
    VariableVisual* e = Variable();
    unsigned frames = 0, rate = 0, scale = 0;
    if (!e) return Failed;
    if (unsigned s = e->GetOriginalNumFrames(&frames)) return s;
    if (unsigned s = e->GetFrameRateAndScale(&rate, &scale)) return s;
    *text = QBMediaPlayerTimeCodeUtilities::GetTimeCode(rate, scale, frames, false, 0, 0, 0, 0, ':');
    return Success;
}

// ---- Timing ----

unsigned VariableLength::SetFrameRateAndScale(unsigned rate, unsigned scale)
{
    if (!IsValid()) return NotValid;
    if (RestrictedByTemplateLock()) return TemplateLocked;
    std::unique_lock<EditingMutex> g(linkMutex_);
    VariableVisual* e = Variable();
    if (!e) return Failed;
    // The storyboard's entry and sound come first, then the preview's copies, and the first
    // failure is returned at once. Missing sound is passed over, but a missing preview picture
    // gives Failed.
    if (unsigned s = e->SetFrameRateAndScale(rate, scale)) return s;
    if (VariableAudibleEntry* a = VariableAudible())
        if (unsigned s = a->SetVideoFrameRateAndScale(rate, scale)) return s;
    auto* localVisual = dynamic_cast<VariableVisual*>(LocalVisualCopy());
    if (!localVisual) return Failed;
    if (unsigned s = localVisual->SetFrameRateAndScale(rate, scale)) return s;
    if (auto* localAudible = dynamic_cast<VariableAudibleEntry*>(LocalAudibleCopy()))
        if (unsigned s = localAudible->SetVideoFrameRateAndScale(rate, scale)) return s;
    // Both timelines are parsed again now that the entries have changed; a bin item has no
    // original and stops at its own.
    if (unsigned s = ParsePlayList(TrackBoth, -1, true)) return s;
    if (original_) {
        if (unsigned s = original_->ParsePlayList(TrackBoth, -1, true)) return s;
        FlagOriginalChangedUnlocked(g);
    }
    return Success;
}

unsigned VariableLength::SetDurationToCurrentPlayHeadLocation()
{
    if (!IsValid()) return NotValid;
    if (RestrictedByTemplateLock()) return TemplateLocked;
    unsigned frame = 0;
    if (unsigned s = GetFrameIndexPlayHeadLocation(&frame)) return s;
    // The virtual call picks storyboard or NLE mode by the kind of editor. Frame index 75 becomes
    // a length of 75 frames, 0 to 74, so the frame under the play head is the first one cut.
    return SetTotalNumFrames(frame);
}

// Gives the preview's copies the maximum length and leaves the storyboard's entry alone: with a
// 100-frame item and a maximum of 750, the preview's copy becomes 750 long and edited_ stays at
// 100. The link in original_ must be set beforehand for the playlist to count in the maximum.
unsigned VariableLength::ReflectMaximumDuration()
{
    if (!IsValid()) return NotValid;
    unsigned frames = 0, maximum = 0;
    // Unreadable lengths are no error: the preview keeps its present length. Both getters lock for
    // themselves, so they run before the guard below.
    if (GetTotalNumFrames(&frames) || GetMaximumNumFrames(&maximum)) return Success;
    std::lock_guard<EditingMutex> g(linkMutex_);
    auto* localVisual = dynamic_cast<VariableVisual*>(LocalVisualCopy());
    if (!localVisual) return Failed;
    if (unsigned s = localVisual->SetOriginalNumFrames(maximum)) return s;
    if (auto* localAudible = dynamic_cast<VariableAudibleEntry*>(LocalAudibleCopy()))
        if (unsigned s = localAudible->SetAudioDurationInOriginalPlayListFrames(maximum)) return s;
    return ParsePlayList(TrackBoth, -1, true);
}

// ---- Duration ----

unsigned VariableLength::SetTotalNumFramesStoryboard(unsigned frames, bool clamp)
{
    return SetTotalNumFramesIn(frames, clamp, false);
}

unsigned VariableLength::SetTotalNumFramesNLE(unsigned frames, bool clamp)
{
    return SetTotalNumFramesIn(frames, clamp, true);
}

// Transitions keep their length in frames, so the entry's points and the normalized edges are
// recomputed for the new length. A length too short for the transitions is refused, or raised to
// the least that fits when clamp is set.
unsigned VariableLength::SetTotalNumFramesIn(unsigned frames, bool clamp, bool nle)
{
    if (!IsValid()) return NotValid;
    if (RestrictedByTemplateLock()) return TemplateLocked;
    std::unique_lock<EditingMutex> g(linkMutex_);
    VariableVisual* E = Variable();
    if (!E) return Failed;
    VariableAudibleEntry* A = VariableAudible();

    // Visual and sound change together or not at all: each edit is tried on copies first.
    auto setLength = [&](unsigned n) -> unsigned {
        return trimPair(TrialPair(E, A), [&](Entry* e) -> unsigned {
            if (auto* v = dynamic_cast<VariableVisual*>(e)) return v->SetOriginalNumFrames(n);
            if (auto* a = dynamic_cast<VariableAudibleEntry*>(e)) return a->SetAudioDurationInOriginalPlayListFrames(n);
            return Failed;
        });
    };

    // An unlinked item has no storyboard to refresh. Its length is recorded as the preview's point
    // out, so 150 frames on a 750-frame preview give 0.2.
    if (!original_) {
        if (nle && frames == 0) return BadArgument;
        if (unsigned s = setLength(frames)) return s;
        unsigned n = 0;
        if (unsigned s = GetTotalNumPlayableFrames(&n)) return s;
        unsigned s = QBMediaPlayerPlayList::SetNormalizedPointOut(n ? double(frames) / n : 0.0);
        return s;
    }

    unsigned track = 0, index = 0;
    if (unsigned s = original_->GetTrackAndEntryIndicesFromInternalEntryAddress(E, &track, &index, true)) return s;
    bool snapshot = false;
    if (!nle) {
        if (!dynamic_cast<QBMediaPlayerPlayListStoryboard*>(original_)) return Failed;
        if (track == 0) {
            // For an entry on track 0 the attachments are recorded before the length changes, and
            // RestoreAssociations puts them back after the parse below.
            QBMediaPlayerPlayListEntryAssociationSnapShotPrimer primer{E};
            if (unsigned s = original_->CreateAssociationSnapShot(primer, 0, 0)) return s;
            snapshot = true;
        }
    }

    unsigned total = 0, rate = 0, scale = 0, sampleRate = 0;
    double pin = 0.0, pout = 1.0, ein = 0.0, eout = 1.0, b = 0.0, sFront = 1.0;
    if (unsigned s = E->GetOriginalNumFrames(&total)) return s;
    if (unsigned s = E->GetFrameRateAndScale(&rate, &scale)) return s;
    if (A)
        if (unsigned s = A->GetAudioSampleRate(&sampleRate)) return s;
    // pin and pout are the preview playlist's points, ein and eout the entry's own. A transition
    // sets the entry's point inwards from the playlist's.
    QBMediaPlayerPlayList::GetNormalizedPointIn(&pin);
    QBMediaPlayerPlayList::GetNormalizedPointOut(&pout);
    E->GetNormalizedPointIn(&ein);
    E->GetNormalizedPointOut(&eout);

    // The incoming transition is read from the previous entry's back edge, the outgoing one from
    // this entry's front edge.
    const Neighbours around = NeighboursOnStoryboard();
    const bool incoming = withTransition(around.previous, [&](auto* t) { t->GetBackEntryNormalizedTransitionEnd(&b); });
    const bool outgoing = withTransition(static_cast<Visual*>(E), [&](auto* t) { t->GetFrontEntryNormalizedTransitionStart(&sFront); });

    // The length change itself: on the entry, or through the original playlist's reset.
    auto change = [&](unsigned* n) -> unsigned {
        if (!nle) return setLength(*n);
        // The reset takes a signed difference: going from 100 to 130 frames passes 30, and taking
        // it back passes -30.
        unsigned s = original_->ResetVariableLengthPlayListEntryDurationVisual(E, 0, int(*n) - int(total), true);
        // When the playlist limits the change, the length it reached is read back into n, so the
        // points are worked out from the real length.
        if (s == RetrimLimited) s = E->GetOriginalNumFrames(n);
        return s;
    };

    unsigned status = Success;
    bool written = false;
    if (!incoming && !outgoing) {
        // Zero needs its own test here; with a transition, the least length of head + tail + 1
        // takes care of it.
        if (frames == 0) return BadArgument;
        unsigned n = frames;
        status = change(&n);
        written = status == Success;
    } else {
        const double span = eout - ein;
        // b and sFront are fractions of the trimmed span, turned here into whole frames. With pin
        // 0, ein 0.1, eout 1, total 100 and b 1/9, head is (0.1 + 0.1) * 100 = 20.
        const unsigned head = incoming ? QBMediaPlayerMath::NearestCount((span * b + ein - pin) * total) : 0;
        const unsigned tail = outgoing ? QBMediaPlayerMath::NearestCount((pout - (span * sFront + ein)) * total) : 0;
        // One frame must remain between the transitions, so 20 frames in and 20 out need at least
        // 41.
        const unsigned least = (incoming ? head : 0) + (outgoing ? tail : 0) + 1;
        unsigned n = frames;
        if (n < least) {
            if (!clamp) return BadArgument;
            n = least;
        }
        // The new points for a given length, and the transition shares h and t they keep.
        auto points = [&](unsigned length, double* newIn, double* newOut) {
            // h and t are the same frame counts as shares of the new length. Each new point lies
            // midway through its transition: head 20 in 50 frames makes h 0.4 and, with pin 0,
            // newIn 0.2.
            const double h = length ? double(head) / length : 0.0, t = length ? double(tail) / length : 0.0;
            *newIn = incoming ? (pin + (pin + h)) * 0.5 : ein;
            *newOut = outgoing ? (pout + (pout - t)) * 0.5 : eout;
            return std::pair{h, t};
        };
        // A side without a transition is not written, so its point stays as it was.
        auto setPoints = [&](Entry* e, double newIn, double newOut) -> unsigned {
            if (incoming)
                if (unsigned s = e->SetNormalizedPointIn(newIn)) return s;
            if (outgoing)
                if (unsigned s = e->SetNormalizedPointOut(newOut)) return s;
            return Success;
        };
        double newIn = ein, newOut = eout;
        if (!nle) {
            // Length and points are tried together on copies, so a refused point leaves the pair
            // as it was.
            points(n, &newIn, &newOut);
            status = trimPair(TrialPair(E, A), [&](Entry* e) -> unsigned {
                unsigned s = Failed;
                if (auto* v = dynamic_cast<VariableVisual*>(e)) s = v->SetOriginalNumFrames(n);
                if (auto* a = dynamic_cast<VariableAudibleEntry*>(e)) s = a->SetAudioDurationInOriginalPlayListFrames(n);
                return s ? s : setPoints(e, newIn, newOut);
            });
        } else if ((status = change(&n)) == Success) {
            // The playlist's reset cannot be tried on a copy: when the points are refused it is
            // taken back.
            points(n, &newIn, &newOut);
            status = trimPair(TrialPair(E, A), [&](Entry* e) { return setPoints(e, newIn, newOut); });
            if (status != Success) {
                unsigned now = 0;
                // The present length is read because the reset may have been limited; nothing is
                // taken back if it never moved.
                if (E->GetOriginalNumFrames(&now) == Success && now != total)
                    original_->ResetVariableLengthPlayListEntryDurationVisual(E, 0, int(total) - int(now), true);
            }
            // Set even when the points were refused, since the playlist was reset and its layout
            // must still be refreshed.
            written = true;
        }
        if (status == Success) {
            written = true;
            const auto [h, t] = points(n, &newIn, &newOut);
            auto setBack = [&](auto* e, double v) { withTransition(e, [&](auto* x) { x->SetBackEntryNormalizedTransitionEnd(v); }); };
            auto setFront = [&](auto* e, double v) { withTransition(e, [&](auto* x) { x->SetFrontEntryNormalizedTransitionStart(v); }); };
            if (incoming && !outgoing) {
                // Edges are fractions of the new trimmed span. For head 20 in 50 frames, pin 0 and
                // eout 1, this is (0.4 - 0.2) / (1 - 0.2) = 0.25.
                const double end = ((pin + h) - newIn) / (eout - newIn);
                setBack(around.previous, end);
                setBack(around.audiblePrevious, end);
            } else if (outgoing && !incoming) {
                // With tail 20 in 50 frames, pout 1 and ein 0, the edge is 0.6 / 0.8 = 0.75.
                const double front = ((pout - t) - ein) / (newOut - ein);
                setFront(static_cast<Visual*>(E), front);
                setFront(static_cast<Audible*>(A), front);
            } else {
                // Both points have moved, so both edges are measured between them: with 20 frames
                // on each side of 50, front is 0.4 / 0.6 and end is 0.2 / 0.6.
                const double front = ((pout - t) - newIn) / (newOut - newIn);
                const double end = ((pin + h) - newIn) / (newOut - newIn);
                setFront(static_cast<Visual*>(E), front);
                setFront(static_cast<Audible*>(A), front);
                setBack(around.previous, end);
                setBack(around.audiblePrevious, end);
            }
        }
    }
    // A snapshot must be restored even if nothing was written, so only a failure without one
    // leaves here.
    if (!written && !snapshot) return status;

    // Whatever was written (or taken back), the storyboard's layout and attachments are brought
    // up to date before the result is given.
    if (nle) {
        // A failure from the length change takes precedence over one from the refresh.
        if (unsigned s = original_->DefragmentVisualTrack(track, true)) return status ? status : s;
    } else {
        // The parse comes first so that the attachments are restored onto the new layout.
        if (unsigned s = original_->ParsePlayList(TrackBoth, -1, true)) return status ? status : s;
        if (snapshot)
            if (unsigned s = original_->RestoreAssociations()) return status ? status : s;
    }
    if (status != Success) return status;
    NotifyOrgPlayListOfPlayHeadLocation();
    // Last: the mutex is let go while the application hears of the change, and it may release
    // the editor then.
    FlagOriginalChangedUnlocked(g);
    return Success;
}

// The callers hold linkMutex_. This inverts GetDurationSeconds: 10 seconds at rate 1001 and scale
// 30000 are 299.7, taken as 300 frames.
unsigned VariableLength::SecondsToFrames(double seconds, unsigned* frames)
{
    VariableVisual* e = Variable();
    unsigned rate = 0, scale = 0;
    if (!e || e->GetFrameRateAndScale(&rate, &scale) || rate == 0) return Failed;
    // NaN and negatives give 0, which the frame setters refuse; huge values stop at the largest count.
    *frames = QBMediaPlayerMath::NearestCount(seconds * scale / rate);
    return Success;
}

unsigned VariableLength::SetDurationSecondsStoryboard(double seconds, bool clamp)
{
    if (!IsValid()) return NotValid;
    if (RestrictedByTemplateLock()) return TemplateLocked;
    unsigned frames = 0;
    {
        // The lock covers only the conversion and is released before SetTotalNumFramesIn takes it.
        std::unique_lock<EditingMutex> g(linkMutex_);
        if (unsigned s = SecondsToFrames(seconds, &frames)) return s;
    }
    return SetTotalNumFramesStoryboard(frames, clamp);
}

unsigned VariableLength::SetDurationSecondsNLE(double seconds, bool clamp)
{
    if (!IsValid()) return NotValid;
    if (RestrictedByTemplateLock()) return TemplateLocked;
    unsigned frames = 0;
    {
        std::unique_lock<EditingMutex> g(linkMutex_);
        if (unsigned s = SecondsToFrames(seconds, &frames)) return s;
    }
    return SetTotalNumFramesNLE(frames, clamp);
}

// ---- Maxima ----

unsigned VariableLength::GetMaximumNumFramesStoryboard(unsigned* frames)
{
    if (!IsValid()) return NotValid;
    if (!frames) return BadArgument;
    std::lock_guard<EditingMutex> g(linkMutex_);
    VariableVisual* e = Variable();
    unsigned rate = 0, scale = 0;
    if (!e || e->GetFrameRateAndScale(&rate, &scale) || rate == 0) return Failed;
    // The product is formed in 64 bits so that it does not wrap at 32, and the division rounds
    // down to whole frames.
    const unsigned m = unsigned((unsigned long long)kMaximumSeconds * scale / rate);
    unsigned f = 0;
    if (original_) {
        unsigned L = 0, track = 0, index = 0, start = 0, duration = 0;
        if (original_->GetTotalNumPlayableFrames(&L) ||
            original_->GetTrackAndEntryIndicesFromInternalEntryAddress(e, &track, &index, true) ||
            original_->GetEntryStartAndDurationVisual(track, index, &start, &duration, true))
            return Failed;
        // Counts the frames after the item's first one: a 1000-frame storyboard and a start of 100
        // give 899. The test keeps the unsigned subtraction from wrapping. The larger of this and
        // m is the answer.
        f = L < start + 1 ? 0 : L - start - 1;
    }
    *frames = std::max(m, f);
    return Success;
}

unsigned VariableLength::GetMaximumNumFramesNLE(unsigned* frames)
{
    if (!IsValid()) return NotValid;
    if (!frames) return BadArgument;
    if (!Variable()) return Failed;
    {
        std::lock_guard<EditingMutex> g(linkMutex_);
        unsigned v = 0;
        // A failed call or 0xFFFFFFFF is not taken as a maximum; the storyboard rule answers
        // instead, once this block has released the mutex.
        if (original_ && original_->GetVariableLengthPlayListEntryMaximumDuration(edited_, &v) == Success &&
            v != 0xFFFFFFFFu) {
            *frames = v;
            return Success;
        }
    }
    return GetMaximumNumFramesStoryboard(frames);
}

unsigned VariableLength::GetMaximumDurationSecondsStoryboard(double* seconds)
{
    if (!IsValid()) return NotValid;
    if (!seconds) return BadArgument;
    unsigned frames = 0, rate = 0, scale = 0;
    if (unsigned s = GetMaximumNumFramesStoryboard(&frames)) return s;
    if (unsigned s = GetFrameRateAndScale(&rate, &scale)) return s;
    double current = 0.0;
    // Keeps the maximum from falling below the present duration: 250 frames at rate 1 and scale 25
    // are 10 seconds, but a 12-second item gets 12. The call also refuses a zero scale before the
    // division below.
    if (unsigned s = GetDurationSeconds(&current)) return s;
    *seconds = std::max(double(frames) * rate / scale, current);
    return Success;
}

unsigned VariableLength::GetMaximumDurationSecondsNLE(double* seconds)
{
    if (!IsValid()) return NotValid;
    if (!seconds) return BadArgument;
    unsigned frames = 0, rate = 0, scale = 0;
    if (unsigned s = GetMaximumNumFramesNLE(&frames)) return s;
    if (unsigned s = GetFrameRateAndScale(&rate, &scale)) return s;
    double current = 0.0;
    // A playlist limit shorter than the item would otherwise give a maximum below its present
    // duration.
    if (unsigned s = GetDurationSeconds(&current)) return s;
    *seconds = std::max(double(frames) * rate / scale, current);
    return Success;
}

// ---- Play head ----

unsigned VariableLength::NotifyOrgPlayListOfPlayHeadLocation()
{
    if (!IsValid()) return NotValid;
    if (!original_ || !edited_) return Refused;
    OriginalSpan span;
    unsigned total = 0, e = 0;
    // Positions that cannot be read are no error; the original's play head is just not moved.
    if (!ReadOriginalSpan(&span) || original_->GetTotalNumPlayableFrames(&total) || GetTotalNumPlayableFrames(&e))
        return Success;
    // With e 400, a duration of 100, pointIn 0.2 and head 0.25, this is 399 * (0.25 - 0.25 * 0.2)
    // = 79.8, rounded to 80. An empty preview gives 0 and avoids dividing by e.
    MoveOriginalPlayHead(span, e == 0 ? 0.0
                                      : roundHalfAway(double(e - 1) *
                                                      (span.head - (double(span.duration) / e) * span.pointIn)));
    return Success;
}

unsigned VariableLength::SetNormalizedPlayHeadLocationPerOriginalPlayHeadLocation(double p)
{
    if (!IsValid()) return NotValid;
    double duration = 0.0, maximum = 0.0;
    if (unsigned s = GetDurationSeconds(&duration)) return s;
    if (unsigned s = GetMaximumDurationSeconds(&maximum)) return s;
    // x is the share of the stretched preview that the item fills: 5 seconds of a 20-second
    // maximum give 0.25.
    const double x = maximum > 0.0 ? std::min(1.0, duration / maximum) : 0.0;
    const bool inside = p >= 0.0 && p <= x;
    // Positions past the item stop at its end and negative ones at 0, so with x 0.25 a p of 0.4
    // becomes 0.25. NaN fails both comparisons and also goes to x.
    if (unsigned s = SetNormalizedPlayHeadLocation(inside ? p : (p < 0.0 ? 0.0 : x), true, false)) return s;
    ReportPlayHeadState(!inside);
    return Success;
}

unsigned VariableLength::GetOriginalPrimaryEntry(PrimaryEntry* primary)
{
    if (!primary) return BadArgument;
    if (unsigned s = QBMediaPlayerPlayListAssetEditingStoryboard::GetOriginalPrimaryEntry(primary)) return s;
    unsigned n = 0, m = 0;
    // The two lengths are filled in only when both can be read; otherwise the base's values stand
    // and the call still succeeds.
    if (GetTotalNumFrames(&n) == Success && GetMaximumNumFrames(&m) == Success) {
        primary->totalFrames = n;
        primary->maximumFrames = m;
    }
    return Success;
}
