/*
 * Edits one audible item through a small playlist of its own, which plays the item's source while
 * the item's entry receives the changes. InitAudible has to succeed first, because it is what sets
 * originalEntry_, and without that pointer the property calls return Failed. Setters and getters
 * funnel through Write and Read, which check validity, take the editing mutex and run one
 * operation on the original entry. The fixed-length editor adds trimming: SetPoint moves one end,
 * through the storyboard's retrim when there is a storyboard, and
 * TransposeNormalizedTerminalPoints slides both ends together. Frame-based calls convert to
 * normalized positions and then use those same two paths.
 */
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceAudible.h"

#include "engine/foundation/QBMediaPlayerMath.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/storyboard/QBMediaPlayerPlayListExtractable.h"
#include "engine/storyboard/QBMediaPlayerStoryboardEditingHelpers.h"

#include <cmath>

using namespace QBMediaPlayerStatus;
using namespace QBMediaPlayerStoryboardEditing;
using SourceAudible = QBMediaPlayerPlayListAssetEditingStoryboardSourceAudible;
using AudibleFixedLength = QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength;
using Entry = QBMediaPlayerPlayListEntry;

namespace {

// Whole frames in a frame count that came out of normalized positions: within 1e-9 of a whole
// number it is that number, on either side of it and for moves in either direction (a move
// back by 5 frames can come out as -5.0000000000000044); otherwise it is truncated toward zero.
int wholeFrames(double delta)
{
    // Converting NaN or infinity to int is undefined, so such a move counts as no move at all.
    if (!std::isfinite(delta)) return 0;
    const double whole = std::round(delta);
    // A delta of 2.9999999999 is within 1e-9 of 3 and gives 3, where truncation alone would lose a
    // frame; 4.7 gives 4 and -4.7 gives -4.
    const double d = std::fabs(delta - whole) < 1e-9 ? whole : std::trunc(delta);
    // Clamped while still a double, since converting a value outside the int range is undefined.
    // The lower bound is one above the smallest int, so the result can also be negated.
    return int(std::fmax(-2147483647.0, std::fmin(2147483647.0, d)));
}

}  // namespace

SourceAudible::QBMediaPlayerPlayListAssetEditingStoryboardSourceAudible()
{
    // The base class has to be named: a plain IsValid() would resolve to this class's override,
    // which returns the very flag being set and is still false here.
    sourceAudibleValid_ = QBMediaPlayerPlayListAssetEditingStoryboard::IsValid();
}

// Places the original entry in the editor's playlist, sets the playlist's points to the item's
// part of the source and parses the result. Any non-zero status ends the build at once and is
// handed to the caller.
unsigned SourceAudible::InitAudible(SourceAudible* editor, Audible* previous, Audible* original, unsigned width,
                                    unsigned height, unsigned rate, unsigned scale)
{
    if (!editor || !original || !editor->IsValid()) return BadArgument;
    std::lock_guard<EditingMutex> g(editor->linkMutex_);
    editor->Clear();
    unsigned sampleRate = 0;
    if (original->GetAudioSampleRate(&sampleRate)) return Failed;
    if (unsigned s = QBMediaPlayerPlayList::Init(editor, width, height, rate, scale, sampleRate, 1.0)) return s;
    Audible* local = nullptr;
    // The entry placed in the playlist comes back in local. The adjustments further down go to it,
    // so the original entry keeps its points, ramp and fades.
    if (unsigned s = editor->QBMediaPlayerPlayList::SetPlayListEntryAudible(original, 0, 0, true, &local)) return s;
    double in = 0.0, out = 1.0;
    if (unsigned s = original->GetNormalizedPointIn(&in)) return s;
    if (unsigned s = original->GetNormalizedPointOut(&out)) return s;
    const double span = out - in;
    // These defaults stand for no transition and add nothing to either end. With in 0.2, out 0.6,
    // back 0.25 and front 0.75 the span is 0.4, so the points become 0.2 - 0.1 = 0.1 and 0.6 + 0.1
    // = 0.7.
    double front = 1.0, back = 0.0;
    // The transition at the item's end is read from the item itself, the one at its start from the
    // entry before it.
    withTransition(original, [&](auto* t) { t->GetFrontEntryNormalizedTransitionStart(&front); });
    withTransition(previous, [&](auto* t) { t->GetBackEntryNormalizedTransitionEnd(&back); });
    // The item's part of its source, widened by the parts its two transitions overlap.
    if (unsigned s = editor->QBMediaPlayerPlayList::SetNormalizedPointIn(std::max(0.0, snap(in - span * back))))
        return s;
    if (unsigned s = editor->QBMediaPlayerPlayList::SetNormalizedPointOut(std::min(1.0, snap(out + span * (1.0 - front)))))
        return s;
    if (!local) return Failed;
    // The copy runs over the whole source and the trim lives only in the playlist's points, so a
    // position in the editor is a position in the source. Ramp and fades are dropped from the
    // copy, which is why their setters write to the original entry alone.
    local->SetNormalizedPointIn(0.0);
    local->SetNormalizedPointOut(1.0);
    local->ClearRampedGain();
    local->ClearFade();
    // Parsed only after the points and the copy are final, so that the playlist reflects them.
    if (unsigned s = editor->ParsePlayList(TrackBoth, -1, true)) return s;
    // Set last, after each step that can fail: a new editor whose build fails never points at the
    // entry, which the edit-bin item relies on for ownership.
    editor->originalEntry_ = original;
    editor->originalGUID_ = original->GetGUID().Get();
    return Success;
}

// Finds the first entry of track 0, where InitAudible put it, or null when the track is missing or
// empty. The map lock covers the lookup only, so the pointer is good just as long as the entry
// stays in the playlist.
QBMediaPlayerPlayListEntryAudible* SourceAudible::LocalCopy()
{
    std::lock_guard<std::mutex> g(audibleTracksMapLock_);
    auto t = audibleTracksMap_.find(0);
    return t == audibleTracksMap_.end() || t->second.empty() ? nullptr : t->second[0];
}

QBMediaPlayerPlayListEntryAudible* SourceAudible::PreviousOnStoryboard()
{
    QBMediaPlayerPlayListExtractable* original = original_;
    if (!original || !originalEntry_) return nullptr;
    // The cast is unchecked and relies on the neighbours of an audible item on its track being
    // audible too.
    return static_cast<Audible*>(original->EntryBeside(originalEntry_, -1));
}

// Runs op on the original entry under the editing mutex and flags the storyboard only when op
// returns Success. A unique_lock is needed because flagging has to release the mutex for a while.
template <class Op>
unsigned SourceAudible::Write(Op op)
{
    if (!IsValid()) return NotValid;
    std::unique_lock<EditingMutex> g(linkMutex_);
    if (!originalEntry_) return Failed;
    const unsigned s = op(originalEntry_);
    if (s == Success) FlagOriginalChangedUnlocked(g);
    return s;
}

// Counterpart of Write that flags nothing. The caller tells through outGiven whether its output
// pointers are set, so op is never run with a missing one.
template <class Op>
unsigned SourceAudible::Read(bool outGiven, Op op)
{
    if (!IsValid()) return NotValid;
    if (!outGiven) return BadArgument;
    std::lock_guard<EditingMutex> g(linkMutex_);
    return originalEntry_ ? op(originalEntry_) : Failed;
}

// ---- Properties ----

unsigned SourceAudible::SetNormalizedMasterGain(double gain)
{
    // Master gain is kept on both entries, unlike ramp and fades, so the editor plays at the level
    // given to the item. The local copy's status decides the result.
    return Write([&](Audible* e) {
        e->SetNormalizedMasterGain(gain);
        Audible* local = LocalCopy();
        return local ? local->SetNormalizedMasterGain(gain) : Failed;
    });
}

unsigned SourceAudible::SetTemplateRestriction(TemplateRestriction restriction)
{
    if (!IsValid()) return NotValid;
    {
        std::lock_guard<EditingMutex> g(linkMutex_);
        // Applies only with a storyboard; an editor without one goes straight on to Write, which
        // takes the mutex for itself.
        if (original_ && original_->IsTemplateLocked()) return Refused;
    }
    return Write([&](Audible* e) {
        e->SetTemplateRestriction(restriction);
        Audible* local = LocalCopy();
        return local ? local->SetTemplateRestriction(restriction) : Failed;
    });
}

// Each macro expands to the whole body of a method. QB_WRITE reaches the original entry only, so a
// property that the local copy must share cannot use it.
#define QB_WRITE(call) return Write([&](Audible* e) { return e->call; })
#define QB_READ(out, call) return Read((out) != nullptr, [&](Audible* e) { return e->call; })

unsigned SourceAudible::AddRampedGainNodeValue(double position, double gain)
{
    QB_WRITE(AddRampedGainNodeValue(position, gain));
}
unsigned SourceAudible::SetRampedGainNodeValue(unsigned node, double gain)
{
    QB_WRITE(SetRampedGainNodeValue(node, gain));
}
unsigned SourceAudible::SetRampedGainNodeValue(unsigned node, double position, double gain, bool keepOrder)
{
    QB_WRITE(SetRampedGainNodeValue(node, position, gain, keepOrder));
}
unsigned SourceAudible::RemoveRampedGainNode(unsigned node)
{
    QB_WRITE(RemoveRampedGainNode(node));
}
unsigned SourceAudible::ClearRampedGain()
{
    QB_WRITE(ClearRampedGain());
}
unsigned SourceAudible::SetFadeDuration(double fadeIn, double fadeOut)
{
    QB_WRITE(SetFadeDuration(fadeIn, fadeOut));
}
unsigned SourceAudible::ClearFade()
{
    QB_WRITE(ClearFade());
}
unsigned SourceAudible::GetNormalizedMasterGain(double* gain)
{
    QB_READ(gain, GetNormalizedMasterGain(gain));
}
unsigned SourceAudible::GetRampedGainNodeValue(unsigned node, double* position, double* gain)
{
    // Two outputs are folded into the one pointer that QB_READ tests: if either is null the
    // expression is null and the call returns BadArgument.
    QB_READ(position && gain ? gain : nullptr, GetRampedGainNodeValue(node, position, gain));
}
unsigned SourceAudible::GetRampedGainNodeCount(unsigned* count)
{
    QB_READ(count, GetRampedGainNodeCount(count));
}
unsigned SourceAudible::GetRampedGainValue(double position, double* gain)
{
    QB_READ(gain, GetRampedGainValue(position, gain));
}
unsigned SourceAudible::GetFadeDuration(double* fadeIn, double* fadeOut)
{
    QB_READ(fadeIn && fadeOut ? fadeIn : nullptr, GetFadeDuration(fadeIn, fadeOut));
}
unsigned SourceAudible::GetFadeValue(unsigned rate, unsigned scale, double position, double* value)
{
    QB_READ(value, GetFadeValue(rate, scale, position, value));
}
unsigned SourceAudible::GetTemplateRestriction(TemplateRestriction* restriction)
{
    QB_READ(restriction, GetTemplateRestriction(restriction));
}
unsigned SourceAudible::GetPointIn(unsigned format, std::string* text)
{
    QB_READ(text, GetPointIn(format, text));
}
unsigned SourceAudible::GetPointOut(unsigned format, std::string* text)
{
    QB_READ(text, GetPointOut(format, text));
}

#undef QB_WRITE
#undef QB_READ

// ---- Bookkeeping ----

bool SourceAudible::IsEditingTemplateSource(bool lock)
{
    // The lock is deferred so that a caller already holding the editing mutex can pass false and
    // skip taking it.
    std::unique_lock<EditingMutex> g(linkMutex_, std::defer_lock);
    if (lock) g.lock();
    return original_ && original_->IsTemplateLocked() && originalEntry_ && originalEntry_->IsTemplateSource();
}

// Forgets the entry without deleting it. An edit-bin item, which deletes its entry on destruction,
// thereby hands ownership to the caller.
unsigned SourceAudible::ReleaseSourceBinAsset(Audible* entry)
{
    std::lock_guard<EditingMutex> g(linkMutex_);
    if (original_) return Refused;
    if (entry != originalEntry_) return BadArgument;
    originalEntry_ = nullptr;
    originalGUID_.clear();
    return Success;
}

unsigned SourceAudible::NotifyOrgPlayListOfPlayHeadLocation()
{
    if (!IsValid()) return NotValid;
    if (!original_ || !originalEntry_) return Refused;
    OriginalSpan span;
    unsigned total = 0;
    // A span or frame count that cannot be read leaves the play head where it is and still counts
    // as Success.
    if (!ReadOriginalSpan(&span) || originalEntry_->GetTotalNumPlayListFrames(span.rate, span.scale, &total))
        return Success;
    // With the in point at 0.2, the head at 0.5 and 101 frames, the head goes to frame 0.3 * 100 =
    // 30 of the item. Zero frames are handled apart because total - 1 would wrap around in
    // unsigned arithmetic.
    MoveOriginalPlayHead(span, total == 0 ? 0.0 : roundHalfAway((span.head - span.pointIn) * double(total - 1)));
    return Success;
}

// Drops the pointer without deleting the entry, then lets the base class do its part. Later reads
// and writes return Failed.
void SourceAudible::ForgetOriginal()
{
    originalEntry_ = nullptr;
    originalGUID_.clear();
    QBMediaPlayerPlayListAssetEditingStoryboard::ForgetOriginal();
}

// ---- Fixed length ----

AudibleFixedLength::QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength()
{
    // Reads the flag that the parent constructor has just set; an unqualified call would read this
    // class's own, still false.
    fixedLengthValid_ = SourceAudible::IsValid();
}

unsigned AudibleFixedLength::Init(AudibleFixedLength* editor, Audible* previous, Audible* original, unsigned width,
                                  unsigned height, unsigned rate, unsigned scale)
{
    if (!editor || !original) return BadArgument;
    return InitAudible(editor, previous, original, width, height, rate, scale);
}

// Moves one end of the trim to p: first on the item, then on the editor's own points, so a failure
// on the item leaves the editor's points unchanged. RetrimLimited is returned after a trim that
// was made but fell short of p, so callers must not take it for a refusal.
unsigned AudibleFixedLength::SetPoint(bool in, double p)
{
    if (!IsValid()) return NotValid;
    if (RestrictedByTemplateLock()) return TemplateLocked;
    std::unique_lock<EditingMutex> g(linkMutex_);
    if (!originalEntry_) return Failed;
    bool limited = false;
    if (original_) {
        double old = 0.0;
        unsigned rate = 0, scale = 0, total = 0, track = 0, index = 0;
        if (unsigned s = in ? originalEntry_->GetNormalizedPointIn(&old) : originalEntry_->GetNormalizedPointOut(&old))
            return s;
        if (unsigned s = original_->GetPlayRateAndScale(&rate, &scale)) return s;
        if (unsigned s = originalEntry_->GetTotalNumPlayListFrames(rate, scale, &total)) return s;
        // The storyboard takes a move in frames. From 0.25 to 0.35 over 200 frames the product
        // comes out just below 20, and wholeFrames makes it 20 where plain truncation would give
        // 19.
        const int d = wholeFrames((p - old) * double(total));
        if (unsigned s = original_->GetTrackAndEntryIndicesFromInternalEntryAddress(originalEntry_, &track, &index, true))
            return s;
        // A retrim the storyboard limits (23) is still made: the editor takes the point the item
        // reached and the storyboard is flagged changed like after any other trim.
        const unsigned r = original_->RetrimPlayListEntryAudible(track, index, in ? d : 0, in ? 0 : d, true);
        limited = r == RetrimLimited;
        if (r != Success && !limited) return r;
        // Runs for a limited retrim as well, since the item has moved in that case too.
        if (unsigned s = original_->DefragmentAudibleTrack(track, true)) return s;
        // The editor must show where the item really ended, so p is replaced by the point reached.
        if (limited)
            if (unsigned s = in ? originalEntry_->GetNormalizedPointIn(&p) : originalEntry_->GetNormalizedPointOut(&p))
                return s;
    } else {
        if (unsigned s = in ? originalEntry_->SetNormalizedPointIn(p) : originalEntry_->SetNormalizedPointOut(p))
            return s;
    }
    // Names the playlist's own setter; the two-argument overload of this class would lead back
    // into SetPoint.
    if (unsigned s = in ? QBMediaPlayerPlayList::SetNormalizedPointIn(p) : QBMediaPlayerPlayList::SetNormalizedPointOut(p))
        return s;
    FlagOriginalChangedUnlocked(g);
    // The pointer is read anew because flagging releases the mutex and may call back into the
    // editor.
    if (original_) NotifyOrgPlayListOfPlayHeadLocation();
    return limited ? RetrimLimited : Success;
}

// The flag has no effect on a single-ended trim; only TransposeNormalizedTerminalPoints acts on
// it.
unsigned AudibleFixedLength::SetNormalizedPointIn(double p, bool)
{
    return SetPoint(true, p);
}

unsigned AudibleFixedLength::SetNormalizedPointOut(double p, bool)
{
    return SetPoint(false, p);
}

// The first frame maps to 0 and the last to 1, so frame 50 of 101 gives 0.5. Fewer than two frames
// give 0, which avoids dividing by zero. A frame past the end gives a value above 1, left to the
// caller to handle.
unsigned AudibleFixedLength::FrameToNormalized(unsigned frame, double* p)
{
    unsigned n = 0;
    if (unsigned s = GetTotalNumPlayableFrames(&n)) return s;
    *p = n < 2 ? 0.0 : double(frame) / double(n - 1);
    return Success;
}

// Reads the editor's points rather than the original entry's, so right after InitAudible the
// frames include the parts overlapped by transitions.
unsigned AudibleFixedLength::NormalizedToFrame(bool in, unsigned* frame)
{
    if (!IsValid()) return NotValid;
    if (!frame) return BadArgument;
    double x = 0.0;
    unsigned n = 0;
    if (unsigned s = in ? QBMediaPlayerPlayList::GetNormalizedPointIn(&x) : QBMediaPlayerPlayList::GetNormalizedPointOut(&x))
        return s;
    if (unsigned s = GetTotalNumPlayableFrames(&n)) return s;
    *frame = QBMediaPlayerMath::PointToFrame(x, n);
    return Success;
}

// Declares p for use inside call and expects a parameter named frame. The template lock is tested
// before the conversion, so a restricted item reports TemplateLocked whatever the frame is.
#define QB_BY_FRAME(call)                               \
    if (!IsValid()) return NotValid;                    \
    if (RestrictedByTemplateLock()) return TemplateLocked;           \
    double p = 0.0;                                     \
    if (unsigned s = FrameToNormalized(frame, &p)) return s; \
    return call;

unsigned AudibleFixedLength::SetPlayListFrameIndexPointIn(unsigned frame, bool clamp)
{
    QB_BY_FRAME(SetNormalizedPointIn(p, clamp))
}
unsigned AudibleFixedLength::SetPlayListFrameIndexPointOut(unsigned frame, bool clamp)
{
    QB_BY_FRAME(SetNormalizedPointOut(p, clamp))
}
unsigned AudibleFixedLength::TransposeFrameIndexTerminalPoints(unsigned frame, bool clamp)
{
    QB_BY_FRAME(TransposeNormalizedTerminalPoints(p, clamp))
}

#undef QB_BY_FRAME

unsigned AudibleFixedLength::GetPlayListFrameIndexPointIn(unsigned* frame)
{
    return NormalizedToFrame(true, frame);
}

unsigned AudibleFixedLength::GetPlayListFrameIndexPointOut(unsigned* frame)
{
    return NormalizedToFrame(false, frame);
}

unsigned AudibleFixedLength::SetPointInToCurrentPlayHeadLocation()
{
    if (!IsValid()) return NotValid;
    if (RestrictedByTemplateLock()) return TemplateLocked;
    double x = 0.0;
    // The editor's playlist covers the whole source, so its play head position serves directly as
    // a trim point.
    if (unsigned s = GetNormalizedPlayHeadLocation(&x)) return s;
    return SetNormalizedPointIn(x, true);
}

unsigned AudibleFixedLength::SetPointOutToCurrentPlayHeadLocation()
{
    if (!IsValid()) return NotValid;
    if (RestrictedByTemplateLock()) return TemplateLocked;
    double x = 0.0;
    if (unsigned s = GetNormalizedPlayHeadLocation(&x)) return s;
    return SetNormalizedPointOut(x, true);
}

// Slides the trim along the source so that the editor's in point lands on p. Both windows, the
// editor's and the item's, move by the same distance and keep their lengths.
unsigned AudibleFixedLength::TransposeNormalizedTerminalPoints(double p, bool clamp)
{
    if (!IsValid()) return NotValid;
    if (RestrictedByTemplateLock()) return TemplateLocked;
    std::unique_lock<EditingMutex> g(linkMutex_);
    if (!originalEntry_) return Failed;
    // Not a number would open both windows and then fail, leaving the item untrimmed.
    if (!(p >= 0.0 && p <= 1.0)) {
        if (!clamp || std::isnan(p)) return BadArgument;
        p = p < 0.0 ? 0.0 : 1.0;
    }
    double ein = 0, eout = 1, oin = 0, oout = 1;
    QBMediaPlayerPlayList::GetNormalizedPointIn(&ein);
    QBMediaPlayerPlayList::GetNormalizedPointOut(&eout);
    originalEntry_->GetNormalizedPointIn(&oin);
    originalEntry_->GetNormalizedPointOut(&oout);
    double d = p - ein;
    // Only the upper end needs a check, since ein + d is p, already at least 0. For a window of
    // 0.2 to 0.6 and p at 0.7, d is 0.5 and the end would be 1.1; clamping makes d 0.4 and the
    // window 0.6 to 1.0.
    if (eout + d > 1.0) {
        if (!clamp) return BadArgument;
        d = 1.0 - eout;
    }
    // Opened to the whole source first, so that no intermediate point crosses the other.
    QBMediaPlayerPlayList::SetNormalizedPointIn(0.0);
    QBMediaPlayerPlayList::SetNormalizedPointOut(1.0);
    originalEntry_->SetNormalizedPointIn(0.0);
    originalEntry_->SetNormalizedPointOut(1.0);
    if (unsigned s = QBMediaPlayerPlayList::SetNormalizedPointIn(ein + d)) return s;
    if (unsigned s = QBMediaPlayerPlayList::SetNormalizedPointOut(eout + d)) return s;
    if (unsigned s = originalEntry_->SetNormalizedPointIn(oin + d)) return s;
    if (unsigned s = originalEntry_->SetNormalizedPointOut(oout + d)) return s;
    if (unsigned s = ParsePlayList(TrackBoth, -1, true)) return s;
    if (original_) {
        // The item's length has not changed, so the storyboard is parsed again without the retrim
        // and defragmenting that SetPoint needs.
        if (unsigned s = original_->ParsePlayList(TrackBoth, -1, true)) return s;
        FlagOriginalChangedUnlocked(g);
        NotifyOrgPlayListOfPlayHeadLocation();
    }
    return Success;
}

// Answers with the playable count, the quantity the frame conversions above divide by.
unsigned AudibleFixedLength::GetTotalNumPlayListFrames(unsigned format, std::string* text)
{
    if (!IsValid()) return NotValid;
    return QBMediaPlayerPlayList::GetTotalNumPlayableFrames(format, text);
}

// Answers with the live-area count; the playable count is what GetTotalNumPlayListFrames returns.
unsigned AudibleFixedLength::GetNumPlayablePlayListFrames(unsigned format, std::string* text)
{
    if (!IsValid()) return NotValid;
    return QBMediaPlayerPlayList::GetTotalNumLiveAreaFrames(format, text);
}
