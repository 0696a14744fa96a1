/*
 * Edits one picture item together with its attached sound, if it has any. Init builds a small
 * playlist holding a copy of the entries, trimmed to the item's window plus the parts its
 * transitions reach over, and keeps pointers to the originals. Property changes then pass through
 * Write, which locks, checks for permission, applies the change and flags the storyboard; simple
 * reads go through Read under the same mutex. Some properties are written to the original and the
 * copy, while ramps and fades are written to the original alone. Once the original pointers are
 * cleared, those reads return Failed.
 */
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerTimeCodeUtilities.h"
#include "engine/storyboard/QBMediaPlayerPlayListExtractable.h"
#include "engine/storyboard/QBMediaPlayerStoryboardEditingHelpers.h"

#include <algorithm>
#include <cmath>

using namespace QBMediaPlayerStatus;
using namespace QBMediaPlayerStoryboardEditing;
using SourceVisual = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual;
using Entry = QBMediaPlayerPlayListEntry;

SourceVisual::QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual()
{
    // Calls the base version by name, since this class's own IsValid() would answer from the flag
    // being set here.
    sourceVisualValid_ = QBMediaPlayerPlayListAssetEditingStoryboard::IsValid();
}

// Nothing is deleted here: edited_ and attached_ are plain pointers to entries that the editor
// refers to but does not own.
SourceVisual::~QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual() = default;

// ---- Initialisation ----

unsigned SourceVisual::Init(SourceVisual* editor, Visual* visualPrevious2, Audible* audiblePrevious2,
                            Visual* visualPrevious, Audible* audiblePrevious, Visual* edited, Audible* attached,
                            Visual* visualNext, Audible* audibleNext)
{
    if (!editor || !edited) return BadArgument;
    // Without a given size the preview takes the frame size of the edited item itself.
    unsigned width = 0, height = 0;
    if (unsigned s = edited->GetFrameDimensions(&width, &height)) return s;
    return Init(editor, visualPrevious2, audiblePrevious2, visualPrevious, audiblePrevious, edited, attached,
                visualNext, audibleNext, width, height);
}

namespace {

// Generic over the transition type, so the same two readers serve picture and sound transitions in
// the comparisons and the widening below.
auto frontStart = [](auto* t, double* v) { t->GetFrontEntryNormalizedTransitionStart(v); };
auto backEnd = [](auto* t, double* v) { t->GetBackEntryNormalizedTransitionEnd(v); };

}  // namespace

// Only the entry before is read here, for the trim's widening; the others are looked up when
// they are needed.
unsigned SourceVisual::Init(SourceVisual* editor, Visual*, Audible*, Visual* visualPrevious, Audible* audiblePrevious,
                            Visual* edited, Audible* attached, Visual*, Audible*, unsigned width, unsigned height)
{
    if (!editor || !edited || !editor->IsValid()) return BadArgument;
    std::lock_guard<EditingMutex> g(editor->linkMutex_);
    if (unsigned s = editor->Clear()) return s;

    // 48000 is the preview's sample rate when no sound is attached; otherwise the attached entry's
    // rate replaces it.
    unsigned rate = 0, scale = 0, sampleRate = 48000;
    double par = 1.0;
    if (edited->GetFrameRateAndScale(&rate, &scale) || edited->GetPixelAspectRatio(&par)) return Failed;
    if (attached && attached->GetAudioSampleRate(&sampleRate)) return Failed;
    unsigned visualFrames = 0, audibleFrames = 0;
    if (edited->GetTotalNumFrames(rate, scale, &visualFrames)) return Failed;
    // Sound is measured on the picture's rate and scale and must give exactly the same count: 250
    // picture frames with 249 of sound fail.
    if (attached && (attached->GetTotalNumPlayListFrames(rate, scale, &audibleFrames) || audibleFrames != visualFrames))
        return Failed;
    // Picture and sound share the editor's single pair of points, so their transitions must agree
    // on where the outgoing one starts and the incoming one ends; otherwise one widening could not
    // fit both.
    if (transitionsDisagree(edited, attached, frontStart) ||
        transitionsDisagree(visualPrevious, audiblePrevious, backEnd))
        return Failed;

    if (unsigned s = QBMediaPlayerPlayList::Init(editor, width, height, rate, scale, sampleRate, par)) return s;
    Visual* localVisual = nullptr;
    Audible* localAudible = nullptr;
    // The copy goes to track 0 as its first entry, which is where LocalVisualCopy looks for it
    // later. The changes made through localVisual below leave the edited entry alone.
    if (unsigned s = editor->QBMediaPlayerPlayList::SetPlayListEntryVisual(edited, 0, 0, true, &localVisual))
        return s;
    if (attached)
        if (unsigned s = editor->QBMediaPlayerPlayList::SetPlayListEntryAudible(attached, 0, 0, true, &localAudible))
            return s;

    // The trim over the whole source, widened by the halves of the transitions on both sides.
    double a = 0.0, b = 1.0;
    if (unsigned s = edited->GetNormalizedPointIn(&a)) return s;
    if (unsigned s = edited->GetNormalizedPointOut(&b)) return s;
    // The fallbacks 1 and 0 stand for no transition and make the widening zero.
    const double R = transitionValue(edited, 1.0, frontStart);
    const double E = transitionValue(visualPrevious, 0.0, backEnd);
    // The transition positions are fractions of the item's window, so they are scaled by b - a.
    // With a 0.2, b 0.8, E 0.1 and R 0.9 the trim grows by 0.06 at both ends, to 0.14 and 0.86.
    const double in = snap(a - (b - a) * E), out = snap(b + (b - a) * (1.0 - R));
    // The widened points are held within 0 to 1, as the source has no frames beyond its ends.
    if (unsigned s = editor->QBMediaPlayerPlayList::SetNormalizedPointIn(std::max(0.0, in))) return s;
    if (unsigned s = editor->QBMediaPlayerPlayList::SetNormalizedPointOut(std::min(1.0, out))) return s;

    // The local copies span the whole source, without ramps or fades.
    if (!localVisual) return Failed;
    // The trim now sits on the editor's playlist. If the copies kept their own points as well, the
    // item would be trimmed twice and the points could not be moved out over the rest of the
    // source.
    localVisual->SetNormalizedPointIn(0.0);
    localVisual->SetNormalizedPointOut(1.0);
    localVisual->ClearRampedOpacity();
    localVisual->ClearFade();
    if (localAudible) {
        localAudible->SetNormalizedPointIn(0.0);
        localAudible->SetNormalizedPointOut(1.0);
        localAudible->ClearRampedGain();
        localAudible->ClearFade();
    }
    // Parsed only after the copies have their final points, so the playlist is built from the full
    // source.
    if (unsigned s = editor->ParsePlayList(TrackBoth, -1, true)) return s;

    // Set last, so a step that fails returns before the editor refers to the new entries.
    editor->edited_ = edited;
    editor->attached_ = attached;
    return Success;
}

// ---- Helpers ----

QBMediaPlayerPlayListEntryVisual* SourceVisual::LocalVisualCopy()
{
    // The map lock covers only the lookup, not the use of the returned pointer. The writes below
    // call this from inside Write, where linkMutex_ is held.
    std::lock_guard<std::mutex> g(visualTracksMapLock_);
    auto t = visualTracksMap_.find(0);
    return t == visualTracksMap_.end() || t->second.empty() ? nullptr : t->second[0];
}

// The sound counterpart of LocalVisualCopy; null also when Init was given no attached entry.
QBMediaPlayerPlayListEntryAudible* SourceVisual::LocalAudibleCopy()
{
    std::lock_guard<std::mutex> g(audibleTracksMapLock_);
    auto t = audibleTracksMap_.find(0);
    return t == audibleTracksMap_.end() || t->second.empty() ? nullptr : t->second[0];
}

// Looks up the entries around the item at the time of the call instead of keeping pointers to
// them. Without a storyboard or an edited entry the result is returned as constructed.
SourceVisual::Neighbours SourceVisual::NeighboursOnStoryboard()
{
    Neighbours n;
    QBMediaPlayerPlayListExtractable* original = original_;
    if (!original || !edited_) return n;
    auto visual = [&](int offset) { return static_cast<Visual*>(original->EntryBeside(edited_, offset)); };
    auto audible = [&](int offset) {
        // An item without sound gets null sound neighbours, while its picture neighbours are still
        // filled in.
        return attached_ ? static_cast<Audible*>(original->EntryBeside(attached_, offset)) : nullptr;
    };
    n.previous2 = visual(-2);
    n.previous = visual(-1);
    n.next = visual(1);
    n.audiblePrevious2 = audible(-2);
    n.audiblePrevious = audible(-1);
    n.audibleNext = audible(1);
    return n;
}

// The common path of the property writes. The change runs with linkMutex_ held, so a callable
// passed in must not rely on that mutex being free.
template <class Apply>
unsigned SourceVisual::Write(Apply apply, bool templateLockOnly)
{
    if (!IsValid()) return NotValid;
    std::unique_lock<EditingMutex> g(linkMutex_);
    // With templateLockOnly only a template-locked storyboard refuses, and an editor without a
    // storyboard passes; otherwise the editor's general test for property edits decides.
    const bool refused =
        templateLockOnly ? (original_ && original_->IsTemplateLocked()) : !IsReceptiveToPropertyEditing(false);
    if (refused) return Refused;
    const unsigned s = apply();
    // A failed change does not flag the storyboard. The lock is handed over, so nothing after this
    // call may assume that it is still held; only the saved status is used.
    if (s == Success) FlagOriginalChangedUnlocked(g);
    return s;
}

// Takes a pointer to the member rather than the entry itself, so that the entry is fetched under
// the lock. ReleaseSourceBinAsset clears these members under the same mutex, and a value fetched
// earlier could be out of date.
template <class E, class ReadOp>
unsigned SourceVisual::Read(E* SourceVisual::*entry, bool outGiven, ReadOp read)
{
    if (!IsValid()) return NotValid;
    if (!outGiven) return BadArgument;
    std::lock_guard<EditingMutex> g(linkMutex_);
    E* e = this->*entry;
    return e ? read(e) : Failed;
}

// ---- Writes ----

unsigned SourceVisual::SetOpacity(double opacity)
{
    // Opacity goes to the preview's copy as well, unlike the ramps and fades below, so the preview
    // shows the change.
    return Write([&] {
        return OriginalThenPreview(edited_, LocalVisualCopy(), [&](Visual* e) { return e->SetOpacity(opacity); });
    });
}

unsigned SourceVisual::SetAutoFit(QBMediaPlayerPlayListEntryVisual::AutoFit mode)
{
    return Write([&] {
        return OriginalThenPreview(edited_, LocalVisualCopy(), [&](Visual* e) { return e->SetAutoFit(mode); });
    });
}

// Ramps and fades go to the original entries only: the preview shows the item without them.
#define QB_ON_VISUAL(call) return Write([&] { return edited_ ? edited_->call : Failed; })
// The macro contains the return. An item without sound yields Failed from inside Write, so the
// storyboard is not flagged.
#define QB_ON_AUDIBLE(call) return Write([&] { return attached_ ? attached_->call : Failed; })

unsigned SourceVisual::AddRampedOpacityNodeValue(double position, double value)
{
    QB_ON_VISUAL(AddRampedOpacityNodeValue(position, value));
}
unsigned SourceVisual::SetRampedOpacityNodeValue(unsigned node, double value)
{
    QB_ON_VISUAL(SetRampedOpacityNodeValue(node, value));
}
unsigned SourceVisual::SetRampedOpacityNodeValue(unsigned node, double position, double value, bool keepOrder)
{
    QB_ON_VISUAL(SetRampedOpacityNodeValue(node, position, value, keepOrder));
}
unsigned SourceVisual::RemoveRampedOpacityNode(unsigned node)
{
    QB_ON_VISUAL(RemoveRampedOpacityNode(node));
}
unsigned SourceVisual::ClearRampedOpacity()
{
    QB_ON_VISUAL(ClearRampedOpacity());
}
// Both kinds of entry call this SetFadeDuration; on the picture entry it is the opacity fade, on
// the sound entry the gain fade set by SetGainFadeDuration.
unsigned SourceVisual::SetOpacityFadeDuration(double fadeIn, double fadeOut)
{
    QB_ON_VISUAL(SetFadeDuration(fadeIn, fadeOut));
}
unsigned SourceVisual::ClearOpacityFade()
{
    QB_ON_VISUAL(ClearFade());
}
unsigned SourceVisual::AddRampedGainNodeValue(double position, double gain)
{
    QB_ON_AUDIBLE(AddRampedGainNodeValue(position, gain));
}
unsigned SourceVisual::SetRampedGainNodeValue(unsigned node, double gain)
{
    QB_ON_AUDIBLE(SetRampedGainNodeValue(node, gain));
}
unsigned SourceVisual::SetRampedGainNodeValue(unsigned node, double position, double gain, bool keepOrder)
{
    QB_ON_AUDIBLE(SetRampedGainNodeValue(node, position, gain, keepOrder));
}
unsigned SourceVisual::RemoveRampedGainNode(unsigned node)
{
    QB_ON_AUDIBLE(RemoveRampedGainNode(node));
}
unsigned SourceVisual::ClearRampedGain()
{
    QB_ON_AUDIBLE(ClearRampedGain());
}
unsigned SourceVisual::SetGainFadeDuration(double fadeIn, double fadeOut)
{
    QB_ON_AUDIBLE(SetFadeDuration(fadeIn, fadeOut));
}
unsigned SourceVisual::ClearGainFade()
{
    QB_ON_AUDIBLE(ClearFade());
}

#undef QB_ON_VISUAL
#undef QB_ON_AUDIBLE

unsigned SourceVisual::SetNormalizedMasterGain(double gain)
{
    return Write([&] {
        return OriginalThenPreview(attached_, LocalAudibleCopy(),
                                   [&](Audible* e) { return e->SetNormalizedMasterGain(gain); });
    });
}

// Puts the restriction on the original entries and on their copies, so that the editor and the
// storyboard agree. It passes true to Write, so only the storyboard's template lock can refuse it
// and not the general test for property edits.
unsigned SourceVisual::SetTemplateRestriction(TemplateRestriction restriction)
{
    return Write(
        [&] {
            if (edited_) edited_->SetTemplateRestriction(restriction);
            if (attached_) attached_->SetTemplateRestriction(restriction);
            Visual* visual = LocalVisualCopy();
            unsigned s = visual ? visual->SetTemplateRestriction(restriction) : Failed;
            if (Audible* audible = LocalAudibleCopy()) s = audible->SetTemplateRestriction(restriction);
            return s;
        },
        true);
}

// ---- Reads ----

#define QB_READ_VISUAL(out, call) return Read(&SourceVisual::edited_, (out) != nullptr, [&](Visual* e) { return e->call; })
// The output is tested before Read runs, because Read sees only a flag. The parentheses around out
// matter: some callers pass a conditional expression, and without them the comparison would bind
// to its last operand.
#define QB_READ_AUDIBLE(out, call) \
    return Read(&SourceVisual::attached_, (out) != nullptr, [&](Audible* e) { return e->call; })

unsigned SourceVisual::GetVisualNumberOfStreams(unsigned* streams)
{
    QB_READ_VISUAL(streams, GetNumberOfStreams(streams));
}
unsigned SourceVisual::GetOpacity(double* opacity)
{
    QB_READ_VISUAL(opacity, GetOpacity(opacity));
}
unsigned SourceVisual::GetAutoFit(QBMediaPlayerPlayListEntryVisual::AutoFit* mode)
{
    QB_READ_VISUAL(mode, GetAutoFit(mode));
}
unsigned SourceVisual::GetRampedOpacityNodeValue(unsigned node, double* position, double* value)
{
    // Two outputs are folded into one pointer that is null if either is missing, so a single
    // missing output gives BadArgument.
    QB_READ_VISUAL(position && value ? position : nullptr, GetRampedOpacityNodeValue(node, position, value));
}
unsigned SourceVisual::GetRampedOpacityNodeCount(unsigned* count)
{
    QB_READ_VISUAL(count, GetRampedOpacityNodeCount(count));
}
unsigned SourceVisual::GetRampedOpacityValue(double position, double* value)
{
    QB_READ_VISUAL(value, GetRampedOpacityValue(position, value));
}
unsigned SourceVisual::GetOpacityFadeDuration(double* fadeIn, double* fadeOut)
{
    QB_READ_VISUAL(fadeIn && fadeOut ? fadeIn : nullptr, GetFadeDuration(fadeIn, fadeOut));
}
unsigned SourceVisual::GetOpacityFadeValue(unsigned rate, unsigned scale, double position, double* value)
{
    QB_READ_VISUAL(value, GetFadeValue(rate, scale, position, value));
}
// Read from the picture entry alone; SetTemplateRestriction writes the same value to the attached
// sound.
unsigned SourceVisual::GetTemplateRestriction(TemplateRestriction* restriction)
{
    QB_READ_VISUAL(restriction, GetTemplateRestriction(restriction));
}
// The trim boxes show the In and Out the person set, on the item's own grid: a dissolve at its
// ends overlaps those frames and hides none, and a storyboard of another rate moves neither.
unsigned SourceVisual::CutPointText(bool in, unsigned format, std::string* text)
{
    // Picks the in or out cut point of the original entry, not the editor's own points, which Init
    // widened for the transitions.
    return Read(&SourceVisual::edited_, text != nullptr,
                [&](Visual* e) { return in ? e->GetCutPointIn(format, text) : e->GetCutPointOut(format, text); });
}
unsigned SourceVisual::GetPointIn(unsigned format, std::string* text)
{
    return CutPointText(true, format, text);
}
unsigned SourceVisual::GetPointOut(unsigned format, std::string* text)
{
    return CutPointText(false, format, text);
}
// This and the other gain reads return Failed for an item without attached sound.
unsigned SourceVisual::GetNormalizedMasterGain(double* gain)
{
    QB_READ_AUDIBLE(gain, GetNormalizedMasterGain(gain));
}
unsigned SourceVisual::GetRampedGainNodeValue(unsigned node, double* position, double* gain)
{
    QB_READ_AUDIBLE(position && gain ? position : nullptr, GetRampedGainNodeValue(node, position, gain));
}
unsigned SourceVisual::GetRampedGainNodeCount(unsigned* count)
{
    QB_READ_AUDIBLE(count, GetRampedGainNodeCount(count));
}
unsigned SourceVisual::GetRampedGainValue(double position, double* gain)
{
    QB_READ_AUDIBLE(gain, GetRampedGainValue(position, gain));
}
unsigned SourceVisual::GetGainFadeDuration(double* fadeIn, double* fadeOut)
{
    QB_READ_AUDIBLE(fadeIn && fadeOut ? fadeIn : nullptr, GetFadeDuration(fadeIn, fadeOut));
}
unsigned SourceVisual::GetGainFadeValue(unsigned rate, unsigned scale, double position, double* value)
{
    QB_READ_AUDIBLE(value, GetFadeValue(rate, scale, position, value));
}

#undef QB_READ_VISUAL
#undef QB_READ_AUDIBLE

// The format argument is ignored; the text is always a time code. It is the source's starting time
// code advanced by the play head's frame, first on the editor's rate and then, on a storyboard, on
// the storyboard's.
unsigned SourceVisual::GetPlayHeadLocation(unsigned, std::string* text)
{
    if (!IsValid()) return NotValid;
    if (!text) return BadArgument;
    std::lock_guard<EditingMutex> g(linkMutex_);
    if (!edited_) return Failed;
    std::string start;
    unsigned frameBase = 0, rate = 0, scale = 0, head = 0;
    bool dropFrame = false;
    if (unsigned s = edited_->GetStartingTimeCode(&start, &frameBase, &dropFrame)) return s;
    if (unsigned s = GetPlayRateAndScale(&rate, &scale)) return s;
    if (unsigned s = GetFrameIndexPlayHeadLocation(&head)) return s;
    *text = QBMediaPlayerTimeCodeUtilities::GetTimeCode(rate, scale, head, dropFrame, start, ':', ':');
    // The time box sits beside the storyboard's rate: on a storyboard the source's time code
    // counts its frame on the storyboard's grid, so a 59.94 fps clip on a 12 fps storyboard reads
    // frames 0 to 11 of each second, not 0 to 59.
    unsigned storyboardRate = 0, storyboardScale = 0;
    // Without a storyboard, or when its rate cannot be read, the text stays on the editor's own
    // rate and the call still succeeds.
    if (original_ && original_->GetPlayRateAndScale(&storyboardRate, &storyboardScale) == Success)
        *text = QBMediaPlayerTimeCodeUtilities::OnGrid(*text, rate, scale, storyboardRate, storyboardScale);
    return Success;
}

// ---- Bookkeeping ----

bool SourceVisual::IsEditingTemplateSource(bool lock)
{
    // The lock is deferred so that a caller already holding linkMutex_ can pass false; with true
    // it is held until the return.
    std::unique_lock<EditingMutex> g(linkMutex_, std::defer_lock);
    if (lock) g.lock();
    return original_ && edited_ && edited_->IsTemplateSource();
}

bool SourceVisual::EditingVisualEntry(Entry* entry)
{
    // The null test is needed because edited_ is itself null after a release, and a null entry
    // would otherwise count as the one being edited.
    return entry && entry == edited_;
}

bool SourceVisual::EditingAudibleEntry(Entry* entry)
{
    // Here attached_ is also null for an item without sound, so a null entry must not match.
    return entry && entry == attached_;
}

// Takes no lock itself. Afterwards Read finds no entry and returns Failed, and
// NeighboursOnStoryboard looks nothing up.
void SourceVisual::ForgetOriginal()
{
    // Every reference into the storyboard goes: the storyboard may delete any of these entries
    // once the editor is released.
    edited_ = nullptr;
    attached_ = nullptr;
    QBMediaPlayerPlayListAssetEditingStoryboard::ForgetOriginal();
}

unsigned SourceVisual::ReleaseSourceBinAsset(Visual* visual, Audible* audible)
{
    std::lock_guard<EditingMutex> g(linkMutex_);
    // Only an editor without a storyboard can let go of its entries this way; on a storyboard that
    // is done by ForgetOriginal.
    if (original_) return Refused;
    // The caller must name the entries held, so a mismatched pair changes nothing. The sound
    // argument is not compared when no sound is attached.
    if (visual != edited_ || (attached_ && audible != attached_)) return BadArgument;
    // Only the pointers are cleared: the entries are not deleted here, and the preview's copies
    // stay in the playlist.
    edited_ = nullptr;
    attached_ = nullptr;
    return Success;
}

