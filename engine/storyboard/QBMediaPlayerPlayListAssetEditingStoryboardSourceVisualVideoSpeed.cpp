// Speed and re-timing of the video clip editor.

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "engine/storyboard/QBMediaPlayerStoryboardEditingHelpers.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace QBMediaPlayerStatus;
using namespace QBMediaPlayerStoryboardEditing;
using VideoEditor = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;
using Entry = QBMediaPlayerPlayListEntry;

// Switches for the steps Retime takes around a change of speed. The defaults are what SetSpeed
// uses; the other callers turn off the steps they do themselves or do not want.
struct VideoEditor::Retiming {
    bool refuse = true;          // 40 on a template-locked extraction
    bool receptive = false;      // 4 when not receptive to property editing
    bool refit = true;           // keep the transitions' durations
    bool snapshot = true;        // keep the secondary tracks over the clip
    bool parseBefore = false;    // parse the storyboard before the re-fit as well
    bool flag = true;            // flag the storyboard changed
    bool restorePlayHead = true;
};

// Runs `apply` on every entry that stands for the clip and then lays the playlists out again. It
// first tries `apply` on throwaway copies, then records what the change would disturb (transition
// durations, associations), changes the real entries, parses, and puts the recorded things back.
// With a sound, `apply` is called six times in a successful run: two trial copies, edited_,
// attached_ and the two local copies; without one, three times. It must therefore give the same
// result on each call and not count its calls.
unsigned VideoEditor::Retime(const Retiming& how,
                             const std::function<unsigned(Entry*, unsigned, unsigned)>& apply, double* remembered)
{
    if (!IsValid()) return NotValid;
    if (how.refuse && IsEditingEntryExtractedFromTemplateLockedPlayList()) return TemplateLocked;
    // A unique_lock, because the lock is given up by hand near the end, before the change flag is
    // raised and the play head is moved.
    std::unique_lock<EditingMutex> g(linkMutex_);
    if (how.receptive && !IsReceptiveToPropertyEditing(false)) return Refused;
    double location = 0.0;
    if (unsigned s = GetNormalizedPlayHeadLocation(&location)) return s;
    // Written before the first `apply`, so a lambda that captured the same variable, as in
    // KeyframeForm, works with the location read under this lock.
    if (remembered) *remembered = location;

    unsigned rate = 0, scale = 0;
    double d[4] = {0, 0, 0, 0};
    bool snapshot = false;
    if (original_ && !dynamic_cast<QBMediaPlayerPlayListStoryboard*>(original_)) return Failed;
    // Frames are counted on the storyboard's rate and scale when the clip lies on one, and on the
    // editor's own otherwise; the same pair goes to `apply` and to both transition methods.
    QBMediaPlayerPlayList* grid = original_ ? static_cast<QBMediaPlayerPlayList*>(original_) : this;
    if (unsigned s = grid->GetPlayRateAndScale(&rate, &scale)) return s;
    // Tried on copies of the clip and its sound first: a sound that refuses (silence takes no
    // speed) must not leave the clip re-timed alone.
    {
        std::unique_ptr<Visual> visual(edited_ ? Visual::Copy(edited_) : nullptr);
        std::unique_ptr<Audible> audible(attached_ ? Audible::Copy(attached_) : nullptr);
        if (!visual || (attached_ && !audible)) return Failed;
        if (unsigned s = apply(visual.get(), rate, scale)) return s;
        if (audible)
            if (unsigned s = apply(audible.get(), rate, scale)) return s;
    }
    if (original_) {
        // The durations must be read before the entries change: they are kept as fractions of the
        // clips' lengths, so the same fractions would mean other frame counts afterwards.
        if (how.refit)
            if (unsigned s = GetCurrentTransitionDurations(rate, scale, &d[0], &d[1], &d[2], &d[3])) return s;
        if (how.snapshot && edited_) {
            unsigned track = 0, index = 0;
            if (unsigned s = original_->GetTrackAndEntryIndicesFromInternalEntryAddress(edited_, &track, &index, true))
                return s;
            // Associations are recorded only for a clip on track 0. The local flag remembers that
            // a snapshot exists, so that RestoreAssociations is not called without one.
            if (track == 0) {
                QBMediaPlayerPlayListEntryAssociationSnapShotPrimer primer{edited_};
                if (unsigned s = original_->CreateAssociationSnapShot(primer, 0, 0)) return s;
                snapshot = true;
            }
        }
    }

    // The storyboard's clip and sound first, as the copies took it, then the preview's: a preview
    // that refused would otherwise leave the storyboard's pair apart.
    Visual* localVisual = LocalVisualCopy();
    Audible* localAudible = LocalAudibleCopy();
    if (!edited_ || !localVisual || (attached_ && !localAudible)) return Failed;
    unsigned status = Success;
    // The order is relied on by SetSpeedMultiplier: edited_ comes before the local copies, and the
    // last entry is the local sound, or the local visual when there is no sound. After the first
    // failure the remaining entries are skipped.
    for (Entry* e : {static_cast<Entry*>(edited_), static_cast<Entry*>(attached_), static_cast<Entry*>(localVisual),
                     static_cast<Entry*>(attached_ ? localAudible : nullptr)}) {
        if (e && status == Success) status = apply(e, rate, scale);
    }
    if (status != Success) {
        // Whatever did change must still be laid out anew.
        if (original_) original_->ParsePlayList(TrackBoth, -1, true);
        ParsePlayList(TrackBoth, -1, true);
        return status;
    }

    if (original_) {
        if (how.parseBefore)
            if (unsigned s = original_->ParsePlayList(TrackBoth, -1, true)) return s;
        if (how.refit)
            if (unsigned s = UpdateTransitionDurations(rate, scale, d[0], d[1], d[2], d[3])) return s;
        // The clip's length may have changed: the storyboard's frame index must follow it.
        if (unsigned s = original_->ParsePlayList(TrackBoth, -1, true)) return s;
        // Associations come back only after the last parse of the storyboard, when its frame index
        // matches the clip's new length.
        if (snapshot)
            if (unsigned s = original_->RestoreAssociations()) return s;
    }
    if (unsigned s = ParsePlayList(TrackBoth, -1, true)) return s;
    // The pointer is read under the lock and used after its release, so the change flag and the
    // play head move run without the lock taken here.
    QBMediaPlayerPlayListExtractable* original = original_;
    g.unlock();
    if (original && how.flag) original->SetPlayListPropertiesHaveChanged(true);
    // The location is normalized, so the play head returns to the same fraction of the clip even
    // when its frame count has changed: 0.5 is the middle before and after.
    if (how.restorePlayHead) SetNormalizedPlayHeadLocation(location, true, true);
    return Success;
}

// ---- Node form ----

unsigned VideoEditor::NodeForm(const std::function<unsigned(Entry*)>& op)
{
    if (!IsValid()) return NotValid;
    Retiming how;
    // Node edits leave the transitions' fractions as they are, so their durations in frames may
    // change with the clip's length.
    how.refit = false;
    {
        std::lock_guard<EditingMutex> g(linkMutex_);
        // The flag is read in a short locked block of its own, since Retime takes the lock again
        // by itself.
        how.snapshot = edited_ && !edited_->TemplateSourceIgnoresSpeedConditional();
    }
    // The rate and scale are dropped because node edits are given by index, position and speed and
    // need no frame grid.
    return Retime(how, [&](Entry* e, unsigned, unsigned) { return op(e); });
}

// The six node edits below differ only in the entry method they pass on. The index goes unchecked
// from here to each entry, and a refusal by a trial copy comes back as the status before the real
// entries are touched.
unsigned VideoEditor::AddRampedSpeedNode(unsigned node)
{
    return NodeForm([&](Entry* e) { return e->AddRampedSpeedNode(node); });
}
unsigned VideoEditor::SetRampedSpeedNodeNormedPosition(unsigned node, double position)
{
    return NodeForm([&](Entry* e) { return e->SetRampedSpeedNodeNormedPosition(node, position); });
}
unsigned VideoEditor::SetRampedSpeedNodeSpeed(unsigned node, double speed)
{
    return NodeForm([&](Entry* e) { return e->SetRampedSpeedNodeSpeed(node, speed); });
}
unsigned VideoEditor::SetRampedSpeedNodeNormedPositionAndSpeed(unsigned node, double position, double speed)
{
    return NodeForm([&](Entry* e) { return e->SetRampedSpeedNodeNormedPositionAndSpeed(node, position, speed); });
}
unsigned VideoEditor::RemoveRampedSpeedNode(unsigned node)
{
    return NodeForm([&](Entry* e) { return e->RemoveRampedSpeedNode(node); });
}
unsigned VideoEditor::ResetRampedSpeedToDefault()
{
    return NodeForm([&](Entry* e) { return e->ResetRampedSpeedToDefault(); });
}

// ---- Reads of the clip's ramp ----

#define QB_ORIGINAL_READ(call)                 \
    if (!IsValid()) return NotValid;           \
    std::lock_guard<EditingMutex> g(linkMutex_); \
    return edited_ ? edited_->call : Failed;

// The macro is the whole body, return included. It reads edited_ and not the editor's local copy,
// and gives NotValid for an invalid editor but Failed when there is no clip; in both cases nothing
// is written to the output.
unsigned VideoEditor::GetRampedSpeedNodeNormedPositionAndSpeed(unsigned node, double* position, double* speed)
{
    QB_ORIGINAL_READ(GetRampedSpeedNodeNormedPositionAndSpeed(node, position, speed))
}
unsigned VideoEditor::GetRampedSpeedNodeCount(unsigned* count)
{
    QB_ORIGINAL_READ(GetRampedSpeedNodeCount(count))
}
unsigned VideoEditor::GetSpeed(double* speed)
{
    QB_ORIGINAL_READ(GetSpeed(speed))
}
unsigned VideoEditor::GetSpeedMultiplier(double* multiplier)
{
    QB_ORIGINAL_READ(GetSpeedMultiplier(multiplier))
}

#undef QB_ORIGINAL_READ

// An invalid editor answers true to each of these tests and a missing clip answers false.
// RampedSpeedIsTrivial and RampedSpeedIsNontrivial are thus both true on an invalid editor, so a
// caller that depends on the answer has to check IsValid first.
#define QB_ORIGINAL_TEST(call)                 \
    if (!IsValid()) return true;               \
    std::lock_guard<EditingMutex> g(linkMutex_); \
    return edited_ && edited_->call;

bool VideoEditor::RampedSpeedIsNontrivial()
{
    QB_ORIGINAL_TEST(RampedSpeedIsNontrivial())
}
bool VideoEditor::RampedSpeedIsTrivial()
{
    QB_ORIGINAL_TEST(RampedSpeedIsTrivial())
}
bool VideoEditor::RampedSpeedIsConstantUnitySpeed()
{
    QB_ORIGINAL_TEST(RampedSpeedIsConstantUnitySpeed())
}
bool VideoEditor::RampedSpeedIsTrivialUnequivocal()
{
    QB_ORIGINAL_TEST(RampedSpeedIsTrivialUnequivocal())
}

#undef QB_ORIGINAL_TEST

// This and the next two answer false for an invalid editor, the opposite of the tests above, which
// is why they do not go through that macro.
bool VideoEditor::TemplateSourceIgnoresSpeed()
{
    if (!IsValid()) return false;
    std::lock_guard<EditingMutex> g(linkMutex_);
    return edited_ && edited_->TemplateSourceIgnoresSpeed();
}
bool VideoEditor::TemplateEntryOptionalReplaceIgnoresSpeedRamp()
{
    if (!IsValid()) return false;
    std::lock_guard<EditingMutex> g(linkMutex_);
    return edited_ && edited_->TemplateEntryOptionalReplaceIgnoresSpeedRamp();
}
bool VideoEditor::TemplateEntryOptionalReplaceIgnoresSpeedRampConditional()
{
    if (!IsValid()) return false;
    std::lock_guard<EditingMutex> g(linkMutex_);
    return edited_ && edited_->TemplateEntryOptionalReplaceIgnoresSpeedRampConditional();
}

// ---- Mapping, on the editor's own grid ----

#define QB_MAP(call)                                                 \
    if (!IsValid()) return NotValid;                                 \
    std::lock_guard<EditingMutex> g(linkMutex_);                       \
    unsigned rate = 0, scale = 0;                                    \
    if (unsigned s = GetPlayRateAndScale(&rate, &scale)) return s;   \
    return edited_ ? edited_->call : Failed;

// QB_MAP declares the `rate` and `scale` that the call's arguments name, so a method using it must
// not have parameters of those names. They come from the editor's own playlist, whereas Retime
// prefers the storyboard's, and a failure to read them is returned before the clip is asked.
unsigned VideoEditor::MapPlaybackFrameIndexToSourceFrameIndex(double windowIn, double windowOut, unsigned frame,
                                                              unsigned* sourceFrame)
{
    QB_MAP(MapPlaybackFrameIndexToSourceFrameIndex(rate, scale, windowIn, windowOut, frame, sourceFrame))
}
unsigned VideoEditor::MapPlaybackLocationToSourceFrameIndexAllowingSubframes(double location, unsigned* sourceFrame)
{
    QB_MAP(MapPlaybackLocationToSourceFrameIndexAllowingSubframes(rate, scale, location, sourceFrame))
}
unsigned VideoEditor::MapPlaybackLocationToSourceLocation(double location, double* sourceLocation)
{
    QB_MAP(MapPlaybackLocationToSourceLocation(rate, scale, location, sourceLocation))
}
unsigned VideoEditor::MapSourceFrameIndexToNormalizedPlaybackLocation(unsigned sourceFrame, double* location)
{
    QB_MAP(MapSourceFrameIndexToNormalizedPlaybackLocation(rate, scale, sourceFrame, location))
}
unsigned VideoEditor::MapNormalizedSourceLocationToNormalizedPlaybackLocation(double sourceLocation, double* location)
{
    QB_MAP(MapNormalizedSourceLocationToNormalizedPlaybackLocation(rate, scale, sourceLocation, location))
}

#undef QB_MAP

// ---- Keyframes at the play head ----

unsigned VideoEditor::KeyframeForm(bool set, double speed)
{
    if (!IsValid()) return NotValid;
    // Decides which axis the play head is measured on: the source's when the clip's template
    // source ignores speed, the ramped playback's otherwise. The three readers below make the same
    // choice, so they look for a keyframe where this method put it.
    bool ignores = false;
    {
        std::lock_guard<EditingMutex> g(linkMutex_);
        if (!edited_) return Failed;
        ignores = edited_->TemplateSourceIgnoresSpeedConditional();
    }
    Retiming how;
    // A clip that ignores speed skips both the transition re-fit and the association snapshot.
    how.refit = how.snapshot = !ignores;
    how.parseBefore = set;
    double location = 0.0;
    {
        std::lock_guard<EditingMutex> g(linkMutex_);
        GetNormalizedPlayHeadLocation(&location);
    }
    unsigned nodes = 0;
    // Removal may be followed by a second change, the multiplier's reset, so the flag and the play
    // head are left for the end of this method.
    if (!set) {
        how.restorePlayHead = false;
        how.flag = false;
    }
    const unsigned s = Retime(
        how,
        [&](Entry* e, unsigned rate, unsigned scale) -> unsigned {
            if (set)
                return ignores ? e->SetSpeedAtNormalizedSourceLocationUnequivocal(rate, scale, location, speed)
                               : e->SetSpeedAtNormalizedRampedLocationUnequivocal(rate, scale, location, speed);
            return ignores ? e->RemoveNodeAtNormalizedSourceLocationUnequivocal(rate, scale, location)
                           : e->RemoveNodeAtNormalizedRampedLocationUnequivocal(rate, scale, location);
        },
        &location);
    // When setting a keyframe, Retime has already raised the flag and restored the play head, so
    // nothing is left to do.
    if (s || set) return s;
    {
        std::lock_guard<EditingMutex> g(linkMutex_);
        if (edited_) edited_->GetRampedSpeedNodeCount(&nodes);
    }
    // The node count picks who raises the storyboard's flag: with one node, SetSpeedMultiplier
    // does so through its own Retime; with more, the branch below does. The count stays 0 if it
    // cannot be read, and then neither runs.
    if (nodes == 1) {
        // One node left: the clip plays at one speed, with no multiplier over it.
        if (unsigned m = SetSpeedMultiplier(1.0)) return m;
    } else if (nodes > 1) {
        std::lock_guard<EditingMutex> g(linkMutex_);
        if (original_) {
            QBMediaPlayerPlayListExtractable* original = original_;
            // The mutex is let go around the call, as in Retime, and must be taken again before
            // the block ends because the guard unlocks it once more.
            linkMutex_.unlock();
            original->SetPlayListPropertiesHaveChanged(true);
            linkMutex_.lock();
        }
    }
    // `location` still holds the play head from before the removal, so this also undoes a move
    // made by SetSpeedMultiplier.
    SetNormalizedPlayHeadLocation(location, true, true);
    return Success;
}

unsigned VideoEditor::SetSpeedKeyframeAtCurrentPlayheadLocationUnequivocal(double speed)
{
    return KeyframeForm(true, speed);
}

unsigned VideoEditor::RemoveSpeedKeyframeAtCurrentPlayheadLocationUnequivocal()
{
    return KeyframeForm(false, 0.0);
}

// Reads the play head on the editor's own grid and asks the clip on the axis that KeyframeForm
// would write to. The output is not touched when the clip, the grid or the play head cannot be
// had.
unsigned VideoEditor::GetSpeedAtCurrentPlayheadLocationUnequivocal(double* speed)
{
    if (!IsValid()) return NotValid;
    std::lock_guard<EditingMutex> g(linkMutex_);
    unsigned rate = 0, scale = 0;
    double x = 0.0;
    if (!edited_) return Failed;
    if (unsigned s = GetPlayRateAndScale(&rate, &scale)) return s;
    if (unsigned s = GetNormalizedPlayHeadLocation(&x)) return s;
    return edited_->TemplateSourceIgnoresSpeedConditional()
               ? edited_->GetSpeedAtNormalizedSourceLocationUnequivocal(rate, scale, x, speed)
               : edited_->GetSpeedAtNormalizedRampedLocationUnequivocal(rate, scale, x, speed);
}

// `direction` is handed on as it is. The location found is on the same axis as the play head that
// was passed in, so it can be compared with it directly.
unsigned VideoEditor::GetNormalizedPlaybackLocationOfNextSpeedKeyframeUnequivocal(int direction, double* location)
{
    if (!IsValid()) return NotValid;
    std::lock_guard<EditingMutex> g(linkMutex_);
    unsigned rate = 0, scale = 0;
    double x = 0.0;
    if (!edited_) return Failed;
    if (unsigned s = GetPlayRateAndScale(&rate, &scale)) return s;
    if (unsigned s = GetNormalizedPlayHeadLocation(&x)) return s;
    return edited_->TemplateSourceIgnoresSpeedConditional()
               ? edited_->GetNormalizedSourceLocationOfNextSpeedNodeUnequivocal(rate, scale, x, direction, location)
               : edited_->GetNormalizedRampedLocationOfNextSpeedNodeUnequivocal(rate, scale, x, direction, location);
}

// As with the ramp tests, an invalid editor answers true, while a missing clip or an unreadable
// play head answers false.
bool VideoEditor::CurrentPlayheadLocationIsSpeedKeyframeUnequivocal()
{
    if (!IsValid()) return true;
    std::lock_guard<EditingMutex> g(linkMutex_);
    unsigned rate = 0, scale = 0;
    double x = 0.0;
    if (!edited_ || GetPlayRateAndScale(&rate, &scale) || GetNormalizedPlayHeadLocation(&x)) return false;
    return edited_->TemplateSourceIgnoresSpeedConditional()
               ? edited_->NormalizedSourceLocationIsSpeedNodeUnequivocal(rate, scale, x)
               : edited_->NormalizedRampedLocationIsSpeedNodeUnequivocal(rate, scale, x);
}

// ---- Speed, multiplier, direction ----

unsigned VideoEditor::SetSpeed(double speed)
{
    if (!IsValid()) return NotValid;
    // Written as a negation so that NaN is refused together with zero and negative speeds: a
    // comparison with NaN is false.
    if (!(speed > 0.0)) return BadArgument;
    double current = 0.0;
    // A speed within 1e-9 of the present one counts as no change, which saves the parses and
    // leaves the storyboard unflagged: 1.0 to 1.0000000005 differs by 5e-10 and returns here. If
    // the present speed cannot be read, the change goes ahead.
    if (GetSpeed(&current) == Success && std::fabs(current - speed) <= 1e-9) return Success;
    return Retime(Retiming{}, [&](Entry* e, unsigned, unsigned) { return e->SetSpeed(speed); });
}

unsigned VideoEditor::SetSpeedMultiplier(double multiplier)
{
    if (!IsValid()) return NotValid;
    Retiming how;
    // Retime's own template refusal is off because a locked template is handled below, by a form
    // that keeps the window's duration.
    how.refuse = false;
    how.receptive = true;
    if (!IsEditingEntryExtractedFromTemplateLockedPlayList())
        return Retime(how, [&](Entry* e, unsigned, unsigned) { return e->SetSpeedMultiplier(multiplier); });

    // Window-preserving on a locked template: the clip keeps the length of its window.
    how.refit = how.snapshot = false;
    double in = 0.0, out = 1.0, newIn = 0.0, newOut = 1.0;
    {
        std::lock_guard<EditingMutex> g(linkMutex_);
        QBMediaPlayerPlayList::GetNormalizedPointIn(&in);
        QBMediaPlayerPlayList::GetNormalizedPointOut(&out);
    }
    Visual* localVisual = LocalVisualCopy();
    Audible* localAudible = LocalAudibleCopy();
    // Retime also calls this on its trial copies. They equal none of the pointers compared here,
    // so the trial changes the copies alone and leaves newIn, newOut and the editor's window
    // untouched.
    const unsigned s = Retime(how, [&](Entry* e, unsigned rate, unsigned scale) -> unsigned {
        unsigned r = e->SetSpeedMultiplierMaintainingWindowDuration(rate, scale, in, out, multiplier, 0u);
        // Limited and MultiplierDiffers count as success here: the entry took a multiplier, if not
        // exactly the one asked for.
        if (r != Success && r != Limited && r != MultiplierDiffers) return r;
        if (e == edited_) {
            newIn = rawIn(e);
            newOut = rawOut(e);
        } else if (e == localVisual || e == localAudible) {
            // The local copies span their whole source because the trim is carried by the editor's
            // own window, set below.
            e->SetNormalizedPointIn(0.0);
            e->SetNormalizedPointOut(1.0);
        }
        if (e == localAudible || (e == localVisual && !attached_)) {
            // The last of the four: the editor's window follows the clip's.
            QBMediaPlayerPlayList::SetNormalizedPointIn(0.0);
            QBMediaPlayerPlayList::SetNormalizedPointOut(1.0);
            QBMediaPlayerPlayList::SetNormalizedPointIn(newIn);
            QBMediaPlayerPlayList::SetNormalizedPointOut(newOut);
        }
        return Success;
    });
    return s;
}

// Reverses the ramp on all the clip's entries, mirrors the trim to match, and moves the play head.
// Pass `lock` as false only when the caller already holds linkMutex_, since the entries are then
// used without taking it.
unsigned VideoEditor::ReverseRampedSpeed(bool lock)
{
    if (!IsValid()) return NotValid;
    std::unique_lock<EditingMutex> g(linkMutex_, std::defer_lock);
    if (lock) g.lock();
    Visual* localVisual = LocalVisualCopy();
    Audible* localAudible = LocalAudibleCopy();
    if (!edited_ || !localVisual || (attached_ && !localAudible)) return Failed;
    for (Entry* e : {static_cast<Entry*>(edited_), static_cast<Entry*>(localVisual), static_cast<Entry*>(attached_),
                     static_cast<Entry*>(attached_ ? localAudible : nullptr)})
        if (e)
            if (unsigned s = e->ReverseRampedSpeed()) return s;
    // On a template-locked storyboard the trim stays where it is, unless the clip's conditional
    // flag says that the speed ramp is ignored.
    const bool keepPoints =
        original_ && original_->IsTemplateLocked() && !edited_->TemplateEntryOptionalReplaceIgnoresSpeedRampConditional();
    if (!keepPoints) {
        edited_->InvertTerminalPointPolarity();
        if (attached_) attached_->InvertTerminalPointPolarity();
        double a = 0.0, b = 1.0;
        QBMediaPlayerPlayList::GetNormalizedPointIn(&a);
        QBMediaPlayerPlayList::GetNormalizedPointOut(&b);
        QBMediaPlayerPlayList::SetNormalizedPointIn(0.0);
        QBMediaPlayerPlayList::SetNormalizedPointOut(1.0);
        // Mirrors the window about the middle of the source, so the same frames stay in view:
        // 0.2..0.5 becomes 0.5..0.8. The old points are read first because the reset to 0..1
        // overwrites them.
        QBMediaPlayerPlayList::SetNormalizedPointIn(1.0 - b);
        QBMediaPlayerPlayList::SetNormalizedPointOut(1.0 - a);
    }
    double in = 0.0;
    edited_->GetNormalizedPointIn(&in);
    const double raw = rawIn(edited_);
    // The new location lies twice as far from the raw in point as the effective one does: raw 0.25
    // and effective 0.30 give 0.35. When the two are equal, the play head goes to the raw in point
    // itself.
    const double location = clamp01(raw + 2.0 * std::fabs(in - raw));
    if (unsigned s = ParsePlayList(TrackBoth, -1, true)) return s;
    if (QBMediaPlayerPlayListExtractable* original = original_) {
        // The lock is dropped for the storyboard's call and taken again, so that the release below
        // matches. With `lock` false, the caller's lock stays held throughout.
        if (lock) g.unlock();
        original->SetPlayListPropertiesHaveChanged(true);
        if (lock) g.lock();
    }
    if (lock) g.unlock();
    SetNormalizedPlayHeadLocation(location, true, true);
    return Success;
}

unsigned VideoEditor::GetPlaybackBeginsInForwardDirection(bool* forward)
{
    if (!IsValid()) return NotValid;
    if (!forward) return BadArgument;
    std::lock_guard<EditingMutex> g(linkMutex_);
    // Without a clip the output is still set, to forward, although the status is NotValid.
    if (!edited_) {
        *forward = true;
        return NotValid;
    }
    double position = 0.0, speed = 0.0;
    // Node 0 alone decides, and its speed is read but not used. A position of 0.0 gives forward;
    // 1.0, give or take 1e-9, gives backward.
    if (unsigned s = edited_->GetRampedSpeedNodeNormedPositionAndSpeed(0, &position, &speed)) return s;
    // The clip plays backwards exactly when its first node lies at the source's end.
    *forward = !(position > 0.999999999 && position < 1.000000001);
    return Success;
}

unsigned VideoEditor::SetPlaybackBeginsInForwardDirection(bool forward)
{
    if (!IsValid()) return NotValid;
    bool current = true;
    {
        std::lock_guard<EditingMutex> g(linkMutex_);
        if (!edited_) return NotValid;
    }
    if (unsigned s = GetPlaybackBeginsInForwardDirection(&current)) return s;
    // Reversing is a toggle, so it runs only when the direction differs. The guard above is
    // already released, because the called methods lock for themselves.
    return current == forward ? Success : ReverseRampedSpeed(true);
}

// ---- Template flags ----

unsigned VideoEditor::SetTemplateSourceIgnoresSpeed(bool ignores)
{
    // Validity is left to Retime, which checks it first. The change is allowed on a
    // template-locked extraction and does not put the play head back.
    Retiming how;
    how.refuse = false;
    how.parseBefore = true;
    how.restorePlayHead = false;
    return Retime(how, [&](Entry* e, unsigned, unsigned) { return e->SetTemplateSourceIgnoresSpeed(ignores); });
}

// Switches the flag on the clip, its sound and both local copies, then moves the editor's window
// to the clip's new raw points. It does not use Retime, so there is no trial on copies and no
// transition re-fit.
unsigned VideoEditor::SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(bool on)
{
    if (!IsValid()) return NotValid;
    std::unique_lock<EditingMutex> g(linkMutex_);
    unsigned rate = 0, scale = 0;
    QBMediaPlayerPlayList* grid = original_ ? static_cast<QBMediaPlayerPlayList*>(original_) : this;
    if (grid->GetPlayRateAndScale(&rate, &scale) || !edited_) return Failed;
    double in = 0, out = 1;
    if (edited_->GetNormalizedPointIn(&in) || edited_->GetNormalizedPointOut(&out)) return Failed;
    // The old raw points must be taken before edited_ changes, since the setter may move them. The
    // local copies do not carry the clip's trim, so they are given the old raw and effective
    // points as arguments.
    const double inRaw = rawIn(edited_), outRaw = rawOut(edited_);
    if (unsigned s = edited_->SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(rate, scale, on)) return s;
    const double newIn = rawIn(edited_), newOut = rawOut(edited_);
    Visual* localVisual = LocalVisualCopy();
    if (!localVisual) return Failed;
    if (unsigned s = localVisual->SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(rate, scale, inRaw, outRaw, in, out,
                                                                                 false, on))
        return s;
    if (attached_) {
        if (unsigned s = attached_->SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(rate, scale, on)) return s;
        Audible* localAudible = LocalAudibleCopy();
        if (!localAudible) return Failed;
        if (unsigned s = localAudible->SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(rate, scale, inRaw, outRaw, in,
                                                                                      out, false, on))
            return s;
    }
    // Opened to 0..1 first for the same reason as in SetSpeedMultiplier.
    QBMediaPlayerPlayList::SetNormalizedPointIn(0.0);
    QBMediaPlayerPlayList::SetNormalizedPointOut(1.0);
    QBMediaPlayerPlayList::SetNormalizedPointIn(newIn);
    QBMediaPlayerPlayList::SetNormalizedPointOut(newOut);
    if (unsigned s = ParsePlayList(TrackBoth, -1, true)) return s;
    if (original_) {
        if (unsigned s = original_->ParsePlayList(TrackBoth, -1, true)) return s;
        FlagOriginalChangedUnlocked(g);
    }
    return Success;
}

// ---- Transition durations around the clip ----

unsigned VideoEditor::GetCurrentTransitionDurations(unsigned rate, unsigned scale, double* d1, double* d2,
                                                    double* d3, double* d4)
{
    if (!rate || !scale || !d1 || !d2 || !d3 || !d4) return BadArgument;
    // The four results are the transitions in playing order: previous2 to previous, previous to
    // clip, clip to next, and next to the entry after it. Each one is held by the entry it leaves,
    // so d2 is read from `previous` and d3 from the clip.
    const Neighbours around = NeighboursOnStoryboard();
    Visual *const previous2 = around.previous2, *const previous = around.previous,
                  *const next = around.next;
    TransitionLocks locks{edited_, previous2, previous, next};
    unsigned status = Success;
    // Gives 0 for a missing neighbour and keeps the first failure in `status`, so that the sums
    // can be finished and the locks released before returning.
    auto P = [&](Visual* x) -> double {
        unsigned n = 0;
        if (!x) return 0.0;
        if (unsigned s = x->GetNumPlayableFrames(rate, scale, &n); s && !status) status = s;
        return n;
    };
    auto R = [](Visual* x) {
        double v = 1.0;
        if (x && x->GetTransition()) x->GetTransition()->GetFrontEntryNormalizedTransitionStart(&v);
        return v;
    };
    auto E = [](Visual* x) {
        double v = 0.0;
        if (x && x->GetTransition()) x->GetTransition()->GetBackEntryNormalizedTransitionEnd(&v);
        return v;
    };
    // A duration is the tail of the front entry plus the head of the back one, in frames. A front
    // of 100 frames with start 0.9 and a back of 50 with end 0.2 give 10 + 10 = 20. The defaults 1
    // and 0 make a missing transition come out as 0.
    const double out1 = previous2 ? (1 - R(previous2)) * P(previous2) + E(previous2) * P(previous) : 0.0;
    const double out2 = previous ? (1 - R(previous)) * P(previous) + E(previous) * P(edited_) : 0.0;
    const double out3 = edited_ ? (1 - R(edited_)) * P(edited_) + E(edited_) * P(next) : 0.0;
    // The entry after `next` is not at hand, so its half is taken to equal the front one: 100
    // frames with start 0.9 give 2 * 10 = 20. UpdateTransitionDurations halves d4 again.
    const double out4 = next ? 2 * (1 - R(next)) * P(next) : 0.0;
    locks.Release();
    if (status) return status;
    *d1 = out1;
    *d2 = out2;
    *d3 = out3;
    *d4 = out4;
    return Success;
}

// Makes the transitions around the clip last the given frame counts again after its length has
// changed. It sets them to zero length, shortens d2 and d3 if the clip cannot hold them, moves the
// points of the clip and its neighbours by half a transition, and writes new fractions from the
// resulting playable lengths.
unsigned VideoEditor::UpdateTransitionDurations(unsigned rate, unsigned scale, double d1, double d2, double d3,
                                                double d4)
{
    if (!rate || !scale) return BadArgument;
    const Neighbours around = NeighboursOnStoryboard();
    Visual *V0 = edited_, *Vm1 = around.previous, *Vm2 = around.previous2, *Vp1 = around.next;
    Audible *A0 = attached_, *Am1 = around.audiblePrevious, *Am2 = around.audiblePrevious2, *Ap1 = around.audibleNext;
    if (!V0) return Failed;
    // Transitions to delete are dropped after the locks are released: dropping takes the lock.
    std::vector<Entry*> drop;
    {
        TransitionLocks locks{V0, A0, Vm2, Am2, Vm1, Am1, Vp1, Ap1};

        auto tv = [](Visual* v) { return v ? v->GetTransition() : nullptr; };
        auto ta = [](Audible* a) { return a ? a->GetTransition() : nullptr; };
        auto setFront = [&](Visual* v, Audible* a, double x) {
            if (tv(v)) tv(v)->SetFrontEntryNormalizedTransitionStart(clamp01(x));
            if (ta(a)) ta(a)->SetFrontEntryNormalizedTransitionStart(clamp01(x));
        };
        auto setBack = [&](Visual* v, Audible* a, double x) {
            if (tv(v)) tv(v)->SetBackEntryNormalizedTransitionEnd(clamp01(x));
            if (ta(a)) ta(a)->SetBackEntryNormalizedTransitionEnd(clamp01(x));
        };
        // Start 1 and end 0 mean zero length. The front of Vm2 and the back of Vp1 are left alone
        // because those parts lie outside the clip and its direct neighbours.
        setFront(V0, A0, 1.0);
        setBack(V0, A0, 0.0);
        setFront(Vm1, Am1, 1.0);
        setBack(Vm1, Am1, 0.0);
        setBack(Vm2, Am2, 0.0);
        setFront(Vp1, Ap1, 1.0);

        auto pair = [&](Visual* v, Audible* a) { return tv(v) && ta(a); };
        // A transition counts only when the visual and its sound both have one.
        const bool incoming = pair(Vm1, Am1), outgoing = pair(V0, A0);
        if (!pair(Vm2, Am2) && !incoming && !outgoing && !pair(Vp1, Ap1)) return Success;

        unsigned T0 = 0;
        if (unsigned s = V0->GetTotalNumFrames(rate, scale, &T0)) return s;
        const double length = std::trunc((rawOut(V0) - rawIn(V0)) * T0);
        // The clip's raw window in whole frames, at least 0: 200 frames in total and a window of
        // 0.25..0.75 give 100.
        const long long L = length > 0 ? (long long)length : 0;
        const long long both = (long long)std::trunc(d2 + d3);
        if (d1 == 0 && d2 == 0 && d3 == 0 && d4 == 0 && both <= L - 2) return Success;
        // The two transitions must leave at least two frames of the clip. With L = 20 and 12
        // frames each, 24 exceeds 18, so both become (20 - 3) / 2 = 8; a single one would become
        // 17. Below 4 frames both go to 0, and their transitions are dropped further down.
        if (both > L - 2) {
            if (L < 4) {
                d2 = d3 = 0;
            } else if (incoming && outgoing) {
                d2 = d3 = double((L - 3) / 2);
            } else if (incoming) {
                d2 = double(L - 3);
            } else if (outgoing) {
                d3 = double(L - 3);
            }
        }
        const double h2 = d2 / 2, h3 = d3 / 2;
        // Clip and sound take the same points, or neither does: one that refuses puts back what
        // was already written.
        const double in = std::min(1.0, rawIn(V0) + (T0 ? h2 / T0 : 0.0));
        const double out = std::max(0.0, rawOut(V0) - (T0 ? h3 / T0 : 0.0));
        auto setPoints = [](Entry* e, double a, double b) -> unsigned {
            // The point in first, unless it would pass the present point out.
            double present = 1.0;
            e->GetNormalizedPointOut(&present);
            if (a <= present) {
                if (unsigned s = e->SetNormalizedPointInStoryboardStyleTransitionAbstracted(a)) return s;
                return e->SetNormalizedPointOutStoryboardStyleTransitionAbstracted(b);
            }
            if (unsigned s = e->SetNormalizedPointOutStoryboardStyleTransitionAbstracted(b)) return s;
            return e->SetNormalizedPointInStoryboardStyleTransitionAbstracted(a);
        };
        // Kept for putting back. That also goes through setPoints, so its rule about which point
        // is written first holds on the way back too.
        double was[4] = {0.0, 1.0, 0.0, 1.0};
        V0->GetNormalizedPointIn(&was[0]);
        V0->GetNormalizedPointOut(&was[1]);
        if (A0) {
            A0->GetNormalizedPointIn(&was[2]);
            A0->GetNormalizedPointOut(&was[3]);
        }
        unsigned written = setPoints(V0, in, out);
        if (written == Success && A0) {
            written = setPoints(A0, in, out);
            if (written != Success) setPoints(A0, was[2], was[3]);
        }
        if (written != Success) {
            setPoints(V0, was[0], was[1]);
            return written;
        }
        // Counted after the points have moved, since the fractions below refer to the new playable
        // length.
        unsigned P0 = 0;
        if (unsigned s = V0->GetNumPlayableFrames(rate, scale, &P0)) return s;
        auto over = [](double x, unsigned p) { return p ? x / p : 0.0; };
        // With h2 = 10 and 80 playable frames the incoming transition ends at 0.125 of the clip;
        // an outgoing one of the same size starts at 0.875. GetCurrentTransitionDurations would
        // read these back as 10 frames on each side of the cut.
        if (d2 != 0)
            setBack(Vm1, Am1, over(h2, P0));
        else
            drop.insert(drop.end(), {Vm1, Am1});
        if (d3 != 0)
            setFront(V0, A0, 1 - over(h3, P0));
        else
            drop.insert(drop.end(), {V0, A0});
        // The next entry gives up h3 frames at its start, and its new length then scales both the
        // end of the clip's transition and the start of its own.
        if (Vp1 && Ap1) {
            unsigned T = 0, P = 0;
            if (unsigned s = Vp1->GetTotalNumFrames(rate, scale, &T)) return s;
            const double in = std::min(1.0, rawIn(Vp1) + (T ? h3 / T : 0.0));
            Vp1->SetNormalizedPointInStoryboardStyleTransitionAbstracted(in);
            Ap1->SetNormalizedPointInStoryboardStyleTransitionAbstracted(in);
            if (unsigned s = Vp1->GetNumPlayableFrames(rate, scale, &P)) return s;
            if (d3 != 0) setBack(V0, A0, over(h3, P));
            if (d4 != 0)
                setFront(Vp1, Ap1, 1 - over(d4 / 2, P));
            else
                drop.insert(drop.end(), {Vp1, Ap1});
        }
        // The mirror image for the previous entry: it gives up h2 frames at its end, and its new
        // length scales the end of Vm2's transition and the start of its own.
        if (Vm1 && Am1) {
            unsigned T = 0, P = 0;
            if (unsigned s = Vm1->GetTotalNumFrames(rate, scale, &T)) return s;
            const double out = std::max(0.0, rawOut(Vm1) - (T ? h2 / T : 0.0));
            Vm1->SetNormalizedPointOutStoryboardStyleTransitionAbstracted(out);
            Am1->SetNormalizedPointOutStoryboardStyleTransitionAbstracted(out);
            if (unsigned s = Vm1->GetNumPlayableFrames(rate, scale, &P)) return s;
            if (d1 != 0)
                setBack(Vm2, Am2, over(d1 / 2, P));
            else
                drop.insert(drop.end(), {Vm2, Am2});
            if (d2 != 0) setFront(Vm1, Am1, 1 - over(h2, P));
        }
    }
    // The list may hold nulls for missing neighbours or sounds; a dynamic_cast of null gives null,
    // so they are passed over.
    for (Entry* e : drop) {
        if (auto* v = dynamic_cast<Visual*>(e)) v->SetTransition(nullptr);
        if (auto* a = dynamic_cast<Audible*>(e)) a->SetTransition(nullptr);
    }
    return Success;
}
