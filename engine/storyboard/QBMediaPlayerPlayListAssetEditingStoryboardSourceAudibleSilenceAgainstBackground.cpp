/*
 * Lets the sample rate and length of an audible item be changed while its storyboard stays
 * consistent. A setter checks validity and the template lock, changes the original entry, repeats
 * the change on the editor's local copy, then parses the editor's playlist and, if there is one,
 * the storyboard's. Seconds are converted to frames and go through the frame setter, which also
 * re-places the transitions that overlap the item. The silence editor adds only construction and
 * its own validity flag to this.
 */
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleSilenceAgainstBackground.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/storyboard/QBMediaPlayerPlayListExtractable.h"
#include "engine/storyboard/QBMediaPlayerStoryboardEditingHelpers.h"

#include <cmath>
#include <memory>
#include <new>

using namespace QBMediaPlayerStatus;
using namespace QBMediaPlayerStoryboardEditing;
using VariableLength = QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength;
using Silence = QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleSilenceAgainstBackground;
using Audible = QBMediaPlayerPlayListEntryAudible;
using VariableSource = QBMediaPlayerPlayListEntryAudibleVariableLengthSource;
using Transition = QBMediaPlayerPlayListEntryTransitionAudible;

namespace {

// Gives null both for a missing entry and for one without a transition, so callers test a single
// pointer.
Transition* heldTransition(Audible* e)
{
    return e && e->HasTransition() ? e->GetTransition() : nullptr;
}

// Frames rounded to the nearest, none below 0.
double roundFrames(double x)
{
    // Halves go up, so 2.5 gives 3. A negative value or a NaN fails the comparison and gives 0,
    // which keeps the transition lengths computed from it usable as frame counts.
    return x >= 0.0 ? std::trunc(x + 0.5) : 0.0;
}

}  // namespace

VariableLength::QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength()
{
    // The base version is named explicitly because a plain IsValid() would reach this class's
    // override here and read the flag that is still false.
    variableLengthValid_ = QBMediaPlayerPlayListAssetEditingStoryboardSourceAudible::IsValid();
}

unsigned VariableLength::Init(VariableLength* editor, Audible* previous, Audible* original, unsigned width,
                              unsigned height, unsigned rate, unsigned scale)
{
    if (!editor || !original) return BadArgument;
    return InitAudible(editor, previous, original, width, height, rate, scale);
}

unsigned VariableLength::GetAudioSampleRate(unsigned* rate)
{
    if (!IsValid()) return NotValid;
    Audible* e = originalEntry_;
    return e ? e->GetAudioSampleRate(rate) : Failed;
}

unsigned VariableLength::SetAudioSampleRate(unsigned rate)
{
    if (!IsValid()) return NotValid;
    if (RestrictedByTemplateLock()) return TemplateWindowTooLong;
    std::unique_lock<EditingMutex> g(linkMutex_);
    // Both casts are tested before anything is written, so an entry that is not of variable length
    // fails with neither side changed.
    auto* org = dynamic_cast<VariableSource*>(originalEntry_);
    auto* local = dynamic_cast<VariableSource*>(LocalCopy());
    if (!org || !local) return Failed;
    // The original entry goes first: if it refuses the rate, the local copy still has the old one.
    if (unsigned s = org->SetAudioSampleRate(rate)) return s;
    if (unsigned s = local->SetAudioSampleRate(rate)) return s;
    if (unsigned s = ParsePlayList(TrackBoth, -1, true)) return s;
    if (original_) {
        if (unsigned s = original_->ParsePlayList(TrackBoth, -1, true)) return s;
        FlagOriginalChangedUnlocked(g);
    }
    return Success;
}

unsigned VariableLength::GetAudioDurationPlayListFrames(unsigned* frames)
{
    if (!IsValid()) return NotValid;
    if (!frames) return BadArgument;
    std::lock_guard<EditingMutex> g(linkMutex_);
    unsigned rate = 0, scale = 0, sampleRate = 0;
    if (unsigned s = GetPlayRateAndScale(&rate, &scale)) return s;
    if (unsigned s = GetAudioSampleRate(&sampleRate)) return s;
    if (!originalEntry_) return Failed;
    // The count is on the editor's rate and scale, the same grid on which
    // SetAudioDurationPlayListFrames takes its frames.
    return originalEntry_->GetTotalNumPlayListFrames(rate, scale, frames);
}

unsigned VariableLength::SetAudioDurationSeconds(double seconds, bool clamp)
{
    if (!IsValid()) return NotValid;
    // Written as a negated comparison so that a NaN is refused too.
    if (!(seconds > 0.0)) return BadArgument;
    if (RestrictedByTemplateLock()) return TemplateWindowTooLong;
    unsigned rate = 0, scale = 0;
    if (unsigned s = GetPlayRateAndScale(&rate, &scale)) return s;
    if (rate == 0) return Failed;
    // A frame lasts rate/scale seconds. With rate 1001 and scale 30000, 1 second is 29.97 frames,
    // which the rounding up below makes 30.
    double frames = seconds * double(scale) / double(rate);
    // A whole number of frames that the division missed by a rounding error stays whole.
    frames = std::ceil(snap(frames));
    // Capped at the largest 32-bit value, because converting a larger double to unsigned is
    // undefined.
    if (frames > 4294967295.0) frames = 4294967295.0;
    return SetAudioDurationPlayListFrames(unsigned(frames), clamp);
}

// The inverse of the seconds setter, but it reports the whole frames actually stored: 1 second set
// at rate 1001 and scale 30000 became 30 frames and reads back as 1.001.
unsigned VariableLength::GetAudioDurationSeconds(double* seconds)
{
    if (!IsValid()) return NotValid;
    if (!seconds) return BadArgument;
    unsigned frames = 0, rate = 0, scale = 0;
    if (unsigned s = GetAudioDurationPlayListFrames(&frames)) return s;
    if (unsigned s = GetPlayRateAndScale(&rate, &scale)) return s;
    if (scale == 0) return Failed;
    *seconds = double(rate) * double(frames) / double(scale);
    return Success;
}

unsigned VariableLength::GetAudioDuration(unsigned format, std::string* text)
{
    if (!IsValid()) return NotValid;
    return GetTotalNumPlayableFrames(format, text);
}

// Measures the frames the transitions take on the old length, sets the new length, then writes
// points and transition positions as fractions of the new length that give those same frames. The
// local copy and the parses follow once the transitions are done.
unsigned VariableLength::SetAudioDurationPlayListFrames(unsigned frames, bool clamp)
{
    if (!IsValid()) return NotValid;
    if (RestrictedByTemplateLock()) return TemplateWindowTooLong;
    std::unique_lock<EditingMutex> g(linkMutex_);
    // Track locks (the storyboard's, then the editor's own) come before the transition locks.
    Audible* previous = PreviousOnStoryboard();
    auto* local = dynamic_cast<VariableSource*>(LocalCopy());
    TransitionLocks locks{previous, originalEntry_};
    auto* org = dynamic_cast<VariableSource*>(originalEntry_);
    if (!org || !local) return Failed;
    Transition* into = previous ? heldTransition(previous) : nullptr;
    Transition* outOf = heldTransition(originalEntry_);

    unsigned rate = 0, scale = 0, sampleRate = 0, total = 0;
    double pin = 0.0, pout = 1.0;
    // The old length and the editor's points must be read before the length is set, since the
    // transition frames below are measured against them.
    if (original_) {
        if (unsigned s = GetPlayRateAndScale(&rate, &scale)) return s;
        if (unsigned s = GetAudioSampleRate(&sampleRate)) return s;
        if (unsigned s = org->GetTotalNumPlayListFrames(rate, scale, &total)) return s;
        if (unsigned s = GetNormalizedPointIn(&pin)) return s;
        if (unsigned s = GetNormalizedPointOut(&pout)) return s;
    }

    unsigned n = frames;
    // With no storyboard or no overlapping transition there is nothing to keep in place, so the
    // length is set directly and the points stay as they are.
    if (!original_ || (!into && !outOf)) {
        if (frames == 0) return BadArgument;
        if (unsigned s = org->SetAudioDurationInOriginalPlayListFrames(n)) return s;
    } else {
        double ein = 0.0, eout = 1.0, b = 0.0, st = 1.0;
        if (unsigned s = org->GetNormalizedPointIn(&ein)) return s;
        if (unsigned s = org->GetNormalizedPointOut(&eout)) return s;
        // Transition positions are fractions of the entry's own window, so span * b + ein turns
        // one into a fraction of the whole item. With ein 0.1, eout 0.9 and b 0.125 that is 0.2;
        // for pin 0 and a total of 100, head is 20 frames.
        const double span = eout - ein;
        if (into)
            if (unsigned s = into->GetBackEntryNormalizedTransitionEnd(&b)) return s;
        if (outOf)
            if (unsigned s = outOf->GetFrontEntryNormalizedTransitionStart(&st)) return s;
        // The editor's frames the transitions take: from its in point to the end of the
        // incoming one, and from the start of the outgoing one to its out point.
        const double head = into ? roundFrames((span * b + ein - pin) * double(total)) : 0.0;
        const double tail = outOf ? roundFrames((pout - (span * st + ein)) * double(total)) : 0.0;
        // One frame must remain outside the transitions: a head and a tail of 20 each need at
        // least 41.
        const double least = head + tail + 1.0;
        // A request for 30 frames against a least of 41 is refused, or becomes 41 with clamp.
        // Since least is 1 or more, a request for 0 lands here as well.
        if (double(frames) < least) {
            if (!clamp) return BadArgument;
            n = least > 4294967295.0 ? 4294967295u : unsigned(least);
        }
        if (unsigned s = org->SetAudioDurationInOriginalPlayListFrames(n)) return s;
        // The same frames as fractions of the new length: a head of 20 in 200 frames is 0.1, where
        // it was 0.2 in 100.
        const double h = n == 0 ? 0.0 : head / double(n);
        const double t = n == 0 ? 0.0 : tail / double(n);
        // The item's points go to the middle of each transition; the transitions are placed
        // anew on the item's new window so that each keeps its frames.
        const double newIn = (pin + (pin + h)) * 0.5;
        const double newOut = (pout + (pout - t)) * 0.5;
        // An empty or reversed window gives Failed instead of a division by zero or a negative
        // position.
        auto ratio = [](double num, double den, double* v) {
            if (!(den > 0.0)) return Failed;
            *v = num / den;
            return Success;
        };
        double v = 0.0;
        // With a transition on one side only, the item's other point keeps its value and bounds
        // the window the position is measured in.
        if (into && !outOf) {
            if (unsigned s = org->SetNormalizedPointIn(newIn)) return s;
            if (unsigned s = ratio((pin + h) - newIn, eout - newIn, &v)) return s;
            if (unsigned s = into->SetBackEntryNormalizedTransitionEnd(v)) return s;
        } else if (outOf && !into) {
            if (unsigned s = org->SetNormalizedPointOut(newOut)) return s;
            if (unsigned s = ratio((pout - t) - ein, newOut - ein, &v)) return s;
            if (unsigned s = outOf->SetFrontEntryNormalizedTransitionStart(v)) return s;
        } else {
            // Both points move, so both positions are measured in the window newIn to newOut. With
            // pin 0, pout 1 and h and t 0.1, the window is 0.05 to 0.95; the outgoing transition
            // starts at 0.85 / 0.9 = 0.944 and the incoming one ends at 0.05 / 0.9 = 0.056.
            if (unsigned s = org->SetNormalizedPointIn(newIn)) return s;
            if (unsigned s = org->SetNormalizedPointOut(newOut)) return s;
            if (unsigned s = ratio((pout - t) - newIn, newOut - newIn, &v)) return s;
            if (unsigned s = outOf->SetFrontEntryNormalizedTransitionStart(v)) return s;
            if (unsigned s = ratio((pin + h) - newIn, newOut - newIn, &v)) return s;
            if (unsigned s = into->SetBackEntryNormalizedTransitionEnd(v)) return s;
        }
    }
    // The transitions are written; the playlists' own locks come before the entries' in the
    // lock order, so the parses below run without the transition locks.
    locks.Release();

    // The copy gets n, not frames, because clamp may have raised the length.
    if (unsigned s = local->SetAudioDurationInOriginalPlayListFrames(n)) return s;
    if (unsigned s = ParsePlayList(TrackBoth, -1, true)) return s;
    if (original_) {
        if (unsigned s = original_->ParsePlayList(TrackBoth, -1, true)) return s;
        FlagOriginalChangedUnlocked(g);
        // original_ is tested again because the call before it was handed the lock, so the earlier
        // test is not relied on.
        if (original_) NotifyOrgPlayListOfPlayHeadLocation();
    }
    return Success;
}

// ---- Silence editor ----

Silence::QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleSilenceAgainstBackground()
{
    silenceValid_ = VariableLength::IsValid();
}

Silence* Silence::Create(Audible* previous, Audible* entry, unsigned width, unsigned height, unsigned rate,
                         unsigned scale)
{
    if (!entry) return nullptr;
    // The unique_ptr deletes the editor when Init fails; ownership passes to the caller only on
    // success.
    std::unique_ptr<Silence> editor(new (std::nothrow) Silence);
    if (!editor || Init(editor.get(), previous, entry, width, height, rate, scale) != Success) return nullptr;
    return editor.release();
}
