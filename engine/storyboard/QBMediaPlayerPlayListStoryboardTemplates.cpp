// The template side of the storyboard: replacing a template pair by the user's pair, and
// placing items on the secondary tracks of a locked template around its fixed items.

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"

#include <memory>
#include <type_traits>
#include <vector>

using namespace QBMediaPlayerStatus;
using Entry = QBMediaPlayerPlayListEntry;
using Storyboard = QBMediaPlayerPlayListStoryboard;

namespace {

// Swaps an attached picture and sound pair of a template for copies of another pair, and sets
// single items on tracks 1 and 2 of a locked template. The swap checks both entries with
// TemplateReplaceValid, fits the copies to the template pair, aligns the sound with the picture,
// and only then touches the tracks. The single-item set is written once, in TemplateSetAtFrame,
// with TrackKind supplying the visual or audible calls. Both change tracks inside one Unextracted
// call, so the steps within use the playlist's own versions of the setters or InsertPair with
// guarded false.
Entry::ReplaceType replaceMode(const QBMediaPlayerPlayList& p)
{
    return p.IsTemplateLocked() ? Entry::ReplaceTemplateLocked : Entry::ReplaceTemplateUnlocked;
}

// Total and playable frames of a visual and an audible entry at the playlist's grid.
unsigned lengths(QBMediaPlayerPlayListEntryVisual* v, QBMediaPlayerPlayListEntryAudible* a, unsigned rate,
                 unsigned scale, bool* equal)
{
    unsigned vt = 0, vp = 0, at = 0, ap = 0;
    // A failing count returns before *equal is written, so callers may read it only after Success.
    // Both counts must agree: 90 total and 80 playable against 90 and 75 is unequal, although the
    // totals match.
    if (unsigned s = v->GetTotalNumFrames(rate, scale, &vt)) return s;
    if (unsigned s = v->GetNumPlayableFrames(rate, scale, &vp)) return s;
    if (unsigned s = a->GetTotalNumPlayListFrames(rate, scale, &at)) return s;
    if (unsigned s = a->GetNumPlayablePlayListFrames(rate, scale, &ap)) return s;
    *equal = vt == at && vp == ap;
    return Success;
}

// The sound copy follows the picture copy's trim exactly, abstracted points included.
unsigned alignAudible(QBMediaPlayerPlayListEntryVisual* v, QBMediaPlayerPlayListEntryAudible* a)
{
    double in = 0, out = 0, rawIn = 0, rawOut = 0;
    // in and out are the picture's effective points; rawIn and rawOut are the points without the
    // storyboard-style transition's share. The sound needs both sets, written through different
    // setters below.
    if (unsigned s = v->GetNormalizedPointIn(&in)) return s;
    if (unsigned s = v->GetNormalizedPointOut(&out)) return s;
    if (unsigned s = v->GetNormalizedPointInNonStoryboardStyleTransitionAbstracted(&rawIn)) return s;
    if (unsigned s = v->GetNormalizedPointOutNonStoryboardStyleTransitionAbstracted(&rawOut)) return s;
    // Opened fully first, so that neither new point is refused for crossing an old one.
    if (unsigned s = a->SetNormalizedPointIn(0.0)) return s;
    if (unsigned s = a->SetNormalizedPointOut(1.0)) return s;
    // With an old sound trim of 0.1 to 0.3 and a new one of 0.5 to 0.8, setting 0.5 directly would
    // land past the old out point 0.3. After opening to 0.0 and 1.0, 0.5 and then 0.8 both fit. A
    // failure in between leaves the entry half set, so this is meant for a copy that can be thrown
    // away.
    if (unsigned s = a->SetNormalizedPointIn(rawIn)) return s;
    if (unsigned s = a->SetNormalizedPointOut(rawOut)) return s;
    if (unsigned s = a->SetNormalizedPointInStoryboardStyleTransitionAbstracted(in)) return s;
    return a->SetNormalizedPointOutStoryboardStyleTransitionAbstracted(out);
}

// The playlist's own operations of one entry kind, as the secondary-track set needs them.
template <class E>
struct TrackKind;

// The qualified QBMediaPlayerPlayList:: calls bind to the playlist's own versions and skip any
// override. TemplateSetAtFrame already runs under the extraction hold when it makes them.
template <>
struct TrackKind<QBMediaPlayerPlayListEntryVisual> {
    using Placeholder = QBMediaPlayerPlayListEntryVisualSolidColor;
    static constexpr auto kind = QBMediaPlayerPlayList::TrackVisual;
    static void lock(QBMediaPlayerPlayList& p) { p.LockVisualTracksMapLock(); }
    static void unlock(QBMediaPlayerPlayList& p) { p.UnlockVisualTracksMapLock(); }
    // TemplateSetAtFrame reads a null from here as the end of the track.
    static QBMediaPlayerPlayListEntryVisual* at(QBMediaPlayerPlayList& p, unsigned t, unsigned i)
    {
        return p.GetPlayListEntryVisual(t, i);
    }
    static unsigned span(QBMediaPlayerPlayList& p, unsigned t, unsigned i, unsigned* start, unsigned* n)
    {
        return p.GetEntryStartAndDurationVisual(t, i, start, n, false);
    }
    // Called with the track map lock held, from the scan that looks for fixed items.
    static unsigned lift(QBMediaPlayerPlayList& p, unsigned t, unsigned i)
    {
        return p.QBMediaPlayerPlayList::RemovePlayListEntryVisualAndReplaceWithBackground(t, i, true, false);
    }
    static unsigned defragment(QBMediaPlayerPlayList& p, unsigned t, bool lock)
    {
        return p.QBMediaPlayerPlayList::DefragmentVisualTrack(t, lock, true);
    }
    // Called with the track map lock released, both for the new item and for each fixed item going
    // back.
    static unsigned place(QBMediaPlayerPlayList& p, QBMediaPlayerPlayListEntryVisual* e, unsigned t, unsigned frame,
                          bool parse, QBMediaPlayerPlayListEntryVisual** stored)
    {
        return p.QBMediaPlayerPlayList::SetPlayListEntryVisualAtPlayListFrameIndex(e, t, frame, true, true, true,
                                                                                    parse, stored);
    }
    static unsigned indexAt(QBMediaPlayerPlayList& p, unsigned t, unsigned frame, unsigned* index)
    {
        return p.GetEntryIndexVisual(t, frame, index, true);
    }
};

// Mirrors the visual set name for name, so TemplateSetAtFrame compiles unchanged for sound.
// Silence stands where the visual side uses a solid colour.
template <>
struct TrackKind<QBMediaPlayerPlayListEntryAudible> {
    using Placeholder = QBMediaPlayerPlayListEntryAudibleSilence;
    static constexpr auto kind = QBMediaPlayerPlayList::TrackAudible;
    static void lock(QBMediaPlayerPlayList& p) { p.LockAudibleTracksMapLock(); }
    static void unlock(QBMediaPlayerPlayList& p) { p.UnlockAudibleTracksMapLock(); }
    static QBMediaPlayerPlayListEntryAudible* at(QBMediaPlayerPlayList& p, unsigned t, unsigned i)
    {
        return p.GetPlayListEntryAudible(t, i);
    }
    static unsigned span(QBMediaPlayerPlayList& p, unsigned t, unsigned i, unsigned* start, unsigned* n)
    {
        return p.GetEntryStartAndDurationAudible(t, i, start, n, false);
    }
    static unsigned lift(QBMediaPlayerPlayList& p, unsigned t, unsigned i)
    {
        return p.QBMediaPlayerPlayList::RemovePlayListEntryAudibleAndReplaceWithSilence(t, i, true, false);
    }
    static unsigned defragment(QBMediaPlayerPlayList& p, unsigned t, bool lock)
    {
        return p.QBMediaPlayerPlayList::DefragmentAudibleTrack(t, lock, true);
    }
    static unsigned place(QBMediaPlayerPlayList& p, QBMediaPlayerPlayListEntryAudible* e, unsigned t, unsigned frame,
                          bool parse, QBMediaPlayerPlayListEntryAudible** stored)
    {
        return p.QBMediaPlayerPlayList::SetPlayListEntryAudibleAtPlayListFrameIndex(e, t, frame, true, true, true,
                                                                                     parse, stored);
    }
    static unsigned indexAt(QBMediaPlayerPlayList& p, unsigned t, unsigned frame, unsigned* index)
    {
        return p.GetEntryIndexAudible(t, frame, index, true);
    }
};

// A fixed template item lifted out of its track while a new item is placed: a copy that
// carries the original's identity, and where it started.
template <class E>
struct LiftedItem {
    // Stays the owner through the put-back: place gets only the raw pointer, and the entry in the
    // track is the one it answers through its stored argument.
    std::unique_ptr<E> copy;
    // Playlist frame read before the lift and the defragmenting, so it still names the old
    // position after the track has changed.
    unsigned start = 0;
};

}  // namespace

// Every failed status becomes false, so a caller cannot tell an error from a refusal. *value is
// left untouched unless the candidate's own test is reached.
bool Storyboard::TemplateReplaceValid(Entry* templateEntry, Entry* candidate, double* value)
{
    if (!IsValid() || !templateEntry || !candidate || !templateEntry->IsValid() || !candidate->IsValid()) return false;
    Entry::TemplateRestriction restriction = Entry::None;
    if (templateEntry->GetTemplateRestriction(&restriction) != Success) return false;
    // Only a locked template refuses here; when unlocked, an entry with the same restriction still
    // goes on to the candidate's test.
    if (IsTemplateLocked() && restriction == Entry::ReplacementInvalid) return false;
    unsigned rate = 0, scale = 0, track = 0, index = 0;
    if (GetPlayRateAndScale(&rate, &scale) != Success) return false;
    // The indices are not used. The lookup only proves that templateEntry belongs to this
    // storyboard.
    if (GetTrackAndEntryIndicesFromInternalEntryAddress(templateEntry, &track, &index, true) != Success) return false;
    return candidate->CanAssumeTemplatedProperties(templateEntry, rate, scale, value, replaceMode(*this)) == Success;
}

// All checks and all fitting happen on copies before the first track change, so a failure up to
// that point leaves both the storyboard and the caller's pair unchanged.
unsigned Storyboard::TemplateReplaceEntryVisualAndAudible(Visual* templateVisual, Audible* templateAudible,
                                                          Visual* newVisual, Audible* newAudible,
                                                          Visual** storedVisual, Audible** storedAudible)
{
    if (!IsValid() || !templateVisual || !templateAudible || !newVisual || !newAudible) return BadArgument;
    if (!TemplateReplaceValid(templateVisual, newVisual, nullptr) ||
        !TemplateReplaceValid(templateAudible, newAudible, nullptr))
        return Failed;
    unsigned rate = 0, scale = 0;
    if (unsigned s = GetPlayRateAndScale(&rate, &scale)) return s;
    Entry* attached = nullptr;
    // Each entry passed its own test above, but that does not make them partners; the attachment
    // is what ties this sound to this picture.
    if (unsigned s = GetAttachedPlayListEntry(templateVisual, &attached)) return s;
    if (attached != templateAudible) return BadArgument;
    unsigned vTrack = 0, vIndex = 0, aTrack = 0, aIndex = 0;
    if (unsigned s = GetTrackAndEntryIndicesFromInternalEntryAddress(templateVisual, &vTrack, &vIndex, true)) return s;
    if (unsigned s = GetTrackAndEntryIndicesFromInternalEntryAddress(templateAudible, &aTrack, &aIndex, true)) return s;
    bool equal = false;
    if (unsigned s = lengths(newVisual, newAudible, rate, scale, &equal)) return s;
    if (!equal) return BadArgument;

    std::unique_ptr<Visual> v(Visual::Copy(newVisual));
    std::unique_ptr<Audible> a(Audible::Copy(newAudible));
    if (!v || !a) return Failed;
    const auto mode = replaceMode(*this);
    // Each copy takes its properties from its own template partner, which can change its length.
    // That is why the sound is aligned to the picture next and the equality tested a second time.
    if (unsigned s = v->AssumeTemplatedProperties(templateVisual, rate, scale, mode)) return s;
    if (unsigned s = a->AssumeTemplatedProperties(templateAudible, rate, scale, mode)) return s;
    if (unsigned s = alignAudible(v.get(), a.get())) return s;
    if (unsigned s = lengths(v.get(), a.get(), rate, scale, &equal)) return s;
    if (!equal) return BadArgument;
    if (IsTemplateLocked()) {
        // Keeps the place replaceable: TemplateReplaceValid turns down only ReplacementInvalid on
        // a locked template, so the stored pair can be swapped again later.
        if (unsigned s = v->SetTemplateRestriction(Entry::ReplacementOptional)) return s;
        if (unsigned s = a->SetTemplateRestriction(Entry::ReplacementOptional)) return s;
    }

    // The new pair goes in first, in front of the template pair, and the template pair is
    // removed only once it is in: a refused insertion leaves the template as it was.
    return Unextracted([&]() -> unsigned {
        Visual* sv = nullptr;
        Audible* sa = nullptr;
        // guarded is false because Unextracted already has the hold. One entry index serves both
        // tracks, so the sound goes in at vIndex, in line with the rule that partners share an
        // index.
        if (unsigned s = InsertPair(v.get(), a.get(), vTrack, vIndex, aTrack, &sv, &sa, false)) return s;
        unsigned t = 0, i = 0;
        // Insertion moved the template pair, so the old indices are stale. With the template at
        // index 3, the new pair goes in at 3 and the template shifts to 4; removing at vIndex
        // would take out the new picture.
        unsigned s = GetTrackAndEntryIndicesFromInternalEntryAddress(templateVisual, &t, &i, true);
        if (s == Success) s = QBMediaPlayerPlayList::RemovePlayListEntryVisual(t, i, true);
        if (s == Success) s = GetTrackAndEntryIndicesFromInternalEntryAddress(templateAudible, &t, &i, true);
        if (s == Success) s = QBMediaPlayerPlayList::RemovePlayListEntryAudible(t, i, true);
        if (s != Success) {
            // Back to the template alone.
            if (GetTrackAndEntryIndicesFromInternalEntryAddress(sa, &t, &i, true) == Success)
                QBMediaPlayerPlayList::RemovePlayListEntryAudible(t, i, true);
            if (GetTrackAndEntryIndicesFromInternalEntryAddress(sv, &t, &i, true) == Success)
                QBMediaPlayerPlayList::RemovePlayListEntryVisual(t, i, true);
            return s;
        }
        // Both outputs are optional and are written only once the template pair is gone.
        if (storedVisual) *storedVisual = sv;
        if (storedAudible) *storedAudible = sa;
        return Success;
    });
}

unsigned Storyboard::TemplateReplaceEntryVisual(Visual*, Visual*, Visual**) { return Unsupported; }
unsigned Storyboard::TemplateReplaceEntryAudible(Audible*, Audible*, Audible**) { return Unsupported; }

unsigned Storyboard::TemplateSetPlayListEntryVisualAtPlayListFrameIndex(Visual* entry, unsigned track,
                                                                        unsigned frame, bool parse, Visual** stored)
{
    return TemplateSetAtFrame(entry, track, frame, parse, stored);
}

unsigned Storyboard::TemplateSetPlayListEntryAudibleAtPlayListFrameIndex(Audible* entry, unsigned track,
                                                                         unsigned frame, bool parse, Audible** stored)
{
    return TemplateSetAtFrame(entry, track, frame, parse, stored);
}

// Works in a fixed order: lift the fixed items, close up the track, place the new item, close up
// again, put the fixed items back at their recorded starts, then find the new item again. Fixed
// items return last so that neither the placing nor the defragmenting can shift them.
template <class E>
unsigned Storyboard::TemplateSetAtFrame(E* entry, unsigned track, unsigned frame, bool parse, E** stored)
{
    using K = TrackKind<E>;
    if (!IsValid()) return NotValid;
    // Tested before the lock state, so track 0 answers BadArgument on an unlocked storyboard too.
    if (!entry || !stored || (track != 1 && track != 2)) return BadArgument;
    if (!IsTemplateLocked()) return Refused;

    // One extraction hold over the whole operation: nothing is lifted while an item is out,
    // and nothing can be taken out between lifting and putting back.
    return Unextracted([&]() -> unsigned {
        std::vector<LiftedItem<E>> lifted;
        // Puts every lifted item back at its start frame under its own identity; the first
        // failure is answered.
        auto putBack = [&]() -> unsigned {
            // The loop goes on after a failure, so one item that cannot return does not keep the
            // others out.
            unsigned first = Success;
            for (auto& item : lifted) {
                E* back = nullptr;
                unsigned s = K::place(*this, item.copy.get(), track, item.start, parse, &back);
                // A Success without a stored entry counts as a failure, because back is
                // dereferenced next.
                if (s == Success && !back) s = Failed;
                if (s == Success) {
                    K::lock(*this);
                    // The copy took the original's GUID when it was lifted; handing it on makes
                    // the restored entry answer to the same identity as before.
                    back->AdoptGUID(*item.copy);
                    K::unlock(*this);
                }
                if (first == Success) first = s;
            }
            return first;
        };

        unsigned s = Success;
        // Held over the whole scan so that index, start frame and entry stay in step. The loop
        // leaves by break, never by return, so the single unlock below is always reached.
        K::lock(*this);
        for (unsigned i = 0;; ++i) {
            E* e = K::at(*this, track, i);
            if (!e) break;
            unsigned start = 0, frames = 0;
            if (K::span(*this, track, i, &start, &frames) != Success) break;
            auto* placeholder = dynamic_cast<typename K::Placeholder*>(e);
            // Filler entries are not template items, and lifting one would only put another in its
            // place.
            if (placeholder && placeholder->systemOwnedPlaceholder) continue;
            Entry::TemplateRestriction r = Entry::None;
            if (e->GetTemplateRestriction(&r) != Success || r != Entry::ReplacementInvalid) continue;
            std::unique_ptr<E> copy(E::Copy(e));
            if (!copy) {
                s = OutOfMemory;
                break;
            }
            copy->AdoptGUID(*e);
            // The background takes its place, so the indices of the rest stay.
            if ((s = K::lift(*this, track, i)) != Success) break;
            // Recorded only after the lift succeeded, so putBack never inserts a second copy of an
            // item that is still on the track.
            lifted.push_back({std::move(copy), start});
        }
        if (s == Success) {
            // false because the map lock is already held here; the later call passes true because
            // it has been released by then.
            s = K::defragment(*this, track, false);
            if (s == BadArgument) s = Success;  // a track that does not exist yet
        }
        K::unlock(*this);

        E* placed = nullptr;
        if (s == Success) s = K::place(*this, entry, track, frame, parse, &placed);
        if (s == Success) s = K::defragment(*this, track, true);
        if (s == Success && !placed) s = Failed;
        if (s != Success) {
            // The fixed items are the template's: they go back whatever happened to the new one.
            putBack();
            return s;
        }
        // Copied out as a string before putBack, since putting items back can change the track and
        // placed may no longer point to a live entry.
        const std::string guid = placed->GetGUID().Get();
        // A failed put-back is answered even though the new item went in, and *stored is then not
        // written.
        if ((s = putBack()) != Success) return s;

        // Existence is tested first, so placed is dereferenced only while it is still in the
        // track. The GUID then rules out a different entry that has come to live at the same
        // address.
        if (EntryExistsInTrack(K::kind, track, placed, true) && placed->GetGUID().Get() == guid) {
            *stored = placed;
            return Success;
        }
        unsigned index = 0;
        // The placed entry is no longer there under its identity, so the answer is whichever entry
        // now covers the requested frame.
        if ((s = K::indexAt(*this, track, frame, &index)) != Success) return s;
        K::lock(*this);
        *stored = K::at(*this, track, index);
        K::unlock(*this);
        return Success;
    });
}
