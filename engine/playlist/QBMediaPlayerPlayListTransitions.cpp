// Transitions between neighbouring entries: set on an entry or at an index, their parameters at
// an index, and the storyboard-style transitions cut around an attached visual and audible pair.

#include "engine/playlist/QBMediaPlayerPlayList.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListPrivate.h"
#include "engine/playlist/QBMediaPlayerStoryboardStyleTransitions.h"

using namespace QBMediaPlayerStatus;
using namespace QBMediaPlayerPlayListPrivate;

// ---- Transitions set on an entry ----

template <class E, class T>
unsigned QBMediaPlayerPlayList::SetTransitionOn(E* entry, T* t, const std::string& expectedGUID)
{
    if (!valid_) return NotValid;
    if (!entry) return BadArgument;
    using K = Kind<E>;
    unsigned track, index, status;
    {
        // The lock ends with this block, before ParsePlayList runs; the other methods here also
        // reparse only after releasing their locks.
        std::lock_guard<std::mutex> g(K::lock(this));
        // Looking the address up in the tracks comes first, so an entry that is no longer in the
        // play list is refused before its GUID is read below.
        if (GetTrackAndEntryIndicesFromInternalEntryAddress(entry, &track, &index, false)) return Failed;
        // An address alone can't tell an entry from a later one allocated in the same place, so a
        // caller may also pass the GUID it expects. An empty string skips this check.
        if (!expectedGUID.empty() && expectedGUID != entry->GetGUID().Get()) return BadArgument;
        // The status is kept rather than returned here, so the track is reparsed whether or not
        // the entry accepted the transition.
        status = entry->SetTransition(t);
    }
    // Only the track that holds the entry is reparsed. The caller gets the status of setting the
    // transition, not that of the parse.
    ParsePlayList(K::type, int(track), true);
    return status;
}

unsigned QBMediaPlayerPlayList::SetPlayListEntryTransitionVisual(Visual* entry,
                                                                 QBMediaPlayerPlayListEntryTransitionVisual* t,
                                                                 const std::string& expectedGUID)
{
    // Both template arguments are deduced from the pointers, and the entry type selects the lock
    // and the track kind to parse.
    return SetTransitionOn(entry, t, expectedGUID);
}

unsigned QBMediaPlayerPlayList::SetPlayListEntryTransitionAudible(Audible* entry,
                                                                  QBMediaPlayerPlayListEntryTransitionAudible* t,
                                                                  const std::string& expectedGUID)
{
    return SetTransitionOn(entry, t, expectedGUID);
}

// ---- Storyboard-style transitions on attached pairs ----

unsigned QBMediaPlayerPlayList::StoryboardCutUnsynced(Visual* visual, Audible* audible,
                                                      QBMediaPlayerStoryboardStyleCut* cut, unsigned* vt,
                                                      unsigned* at)
{
    // The caller must hold both track locks, visual first, because the track maps are read below
    // without locking. They must stay held while the cut is in use, since it carries plain
    // pointers to entries.
    if (!visual || !audible) return BadArgument;
    {
        // Taken while the track locks are already held, so the order is tracks first, then
        // attachments. It is released once the pair is confirmed.
        std::lock_guard<std::mutex> g(attachmentsLock_);
        auto it = attachmentsByVisualGUID_.find(visual->GetGUID().Get());
        // Two valid entries are not enough: the attachment recorded under the visual entry's GUID
        // must name exactly this audible entry.
        if (it == attachmentsByVisualGUID_.end() || it->second.partnerEntry != audible) return Failed;
    }
    unsigned vi, ai;
    if (GetTrackAndEntryIndicesFromInternalEntryAddress(visual, vt, &vi, false) ||
        GetTrackAndEntryIndicesFromInternalEntryAddress(audible, at, &ai, false))
        return Failed;
    // The lookup above has just found both tracks, so the subscript finds existing ones and
    // doesn't insert empty ones.
    auto& v = visualTracksMap_[*vt];
    auto& a = audibleTracksMap_[*at];
    *cut = QBMediaPlayerStoryboardStyleCut();
    // Neighbours are null at the ends of a track. In a visual track of three entries, index 0
    // gives no previous and entry 1 as back; index 2 gives entry 1 as previous and no back.
    cut->previous = vi > 0 ? v[vi - 1] : nullptr;
    cut->front = visual;
    cut->back = vi + 1 < v.size() ? v[vi + 1] : nullptr;
    // The audible neighbours are taken around the audible entry's own index, which need not equal
    // the visual one. With vi 2 and ai 0 there is a previous visual entry but no previous audible
    // one.
    cut->previousAudible = ai > 0 ? a[ai - 1] : nullptr;
    cut->frontAudible = audible;
    cut->backAudible = ai + 1 < a.size() ? a[ai + 1] : nullptr;
    // The storyboard operations receive only the cut, so the play list's rate and scale travel
    // inside it.
    cut->playRate = playRate_;
    cut->playScale = playScale_;
    return Success;
}

// Builds a method that applies one storyboard operation to an attached pair. If no cut can be
// built it returns early, with nothing marked or parsed. Otherwise both tracks are marked as
// edited and reparsed even when the operation fails, as it may have changed some entries by then.
// The track numbers are declared outside the locked block because the parses need them after the
// locks are gone. The operation's error is reported first, then the visual parse's, then the
// audible parse's.
#define QB_CUT_OPERATION(Name, Call)                                                      \
    unsigned QBMediaPlayerPlayList::Name(Visual* visual, Audible* audible)                \
    {                                                                                     \
        if (!valid_) return NotValid;                                                     \
        unsigned vt = 0, at = 0, s;                                                       \
        {                                                                                 \
            std::lock_guard<std::mutex> lv(visualTracksMapLock_);                         \
            std::lock_guard<std::mutex> la(audibleTracksMapLock_);                        \
            QBMediaPlayerStoryboardStyleCut cut;                                          \
            if ((s = StoryboardCutUnsynced(visual, audible, &cut, &vt, &at))) return s;   \
            s = QBMediaPlayerStoryboardStyleTransitions::Call(cut);                       \
            /* The effective points moved: the records no longer match. */               \
            MarkVisualTrackEdited(vt);                                                    \
            MarkAudibleTrackEdited(at);                                                   \
        }                                                                                 \
        unsigned pv = ParsePlayList(TrackVisual, int(vt), true);                          \
        unsigned pa = ParsePlayList(TrackAudible, int(at), true);                         \
        return s ? s : pv ? pv : pa;                                                      \
    }
// Both generated methods share one signature, which lets OnAttachedPairAt receive either of them
// as its PairOperation.
QB_CUT_OPERATION(AddDefaultStoryboardStyleTransitionsToAttachedEntries, AddDefault)
QB_CUT_OPERATION(RemoveStoryboardStyleTransitionsFromAttachedEntries, Remove)
#undef QB_CUT_OPERATION

bool QBMediaPlayerPlayList::StoryboardStyleTransitionSpaceAvailableOnAttachedEntries(Visual* visual, Audible* audible)
{
    // The bool form can't tell an error from a lack of space: an invalid play list or an
    // unattached pair also gives false. It doesn't check for pending parses, as the form that
    // returns frames does.
    if (!valid_) return false;
    // Both locks stay held through the SpaceAvailable call, because it works on the entry pointers
    // in the cut.
    std::lock_guard<std::mutex> lv(visualTracksMapLock_);
    std::lock_guard<std::mutex> la(audibleTracksMapLock_);
    QBMediaPlayerStoryboardStyleCut cut;
    unsigned vt, at;
    if (StoryboardCutUnsynced(visual, audible, &cut, &vt, &at)) return false;
    return QBMediaPlayerStoryboardStyleTransitions::SpaceAvailable(cut);
}

unsigned QBMediaPlayerPlayList::StoryboardStyleTransitionSpaceAvailableOnAttachedEntries(Visual* visual,
                                                                                         Audible* audible,
                                                                                         unsigned* frames)
{
    if (!valid_) return NotValid;
    if (!frames) return BadArgument;
    std::lock_guard<std::mutex> lv(visualTracksMapLock_);
    std::lock_guard<std::mutex> la(audibleTracksMapLock_);
    // A frame count is given only when neither kind has a track waiting to be parsed, so one
    // pending audible track is enough to refuse.
    if (!visualTracksRequiringParse_.empty() || !audibleTracksRequiringParse_.empty()) return NeedsParsing;
    QBMediaPlayerStoryboardStyleCut cut;
    unsigned vt, at;
    // Here a pair that is not attached, or not found in the tracks, is reported as a bad argument;
    // other codes pass through unchanged.
    if (unsigned s = StoryboardCutUnsynced(visual, audible, &cut, &vt, &at)) return s == Failed ? BadArgument : s;
    return QBMediaPlayerStoryboardStyleTransitions::SpaceAvailableFrames(cut, frames);
}

namespace {

// The attached partner of the entry at (track, index) of one kind, found under the caller's
// locks; 2 when there is no entry there.
template <class Tracks>
unsigned entryAt(Tracks& tracks, unsigned track, unsigned index, QBMediaPlayerPlayListEntry** out)
{
    // Uses find rather than the subscript, so asking about an unknown track doesn't create it. The
    // index test also covers a track with no entries, where even index 0 is refused.
    auto t = tracks.find(track);
    if (t == tracks.end() || index >= t->second.size()) return BadArgument;
    *out = t->second[index];
    return Success;
}

}  // namespace

// Turns a position on one side into the attached pair and runs the operation on it. The track and
// index refer to the visual tracks when fromVisual is true and to the audible tracks otherwise.
unsigned QBMediaPlayerPlayList::OnAttachedPairAt(bool fromVisual, unsigned track, unsigned index, PairOperation op)
{
    if (!valid_) return NotValid;
    QBMediaPlayerPlayListEntry *v = nullptr, *a = nullptr;
    if (fromVisual) {
        // Only the side being indexed is locked, and only for the lookup. The operation takes both
        // track locks itself, and locking a std::mutex again on the same thread is undefined.
        std::lock_guard<std::mutex> lv(visualTracksMapLock_);
        if (unsigned s = entryAt(visualTracksMap_, track, index, &v)) return s;
    } else {
        std::lock_guard<std::mutex> la(audibleTracksMapLock_);
        if (unsigned s = entryAt(audibleTracksMap_, track, index, &a)) return s;
    }
    // Whichever side was found above supplies the other one, so after this both v and a are set.
    if (unsigned s = fromVisual ? GetAttachedPlayListEntry(v, &a) : GetAttachedPlayListEntry(a, &v)) return s;
    // The pointers are of the base entry type, and the static casts below check nothing at run
    // time. This test is what makes them valid.
    if (!QBMediaPlayerPlayListEntry::IsVisualEntry(v) || !QBMediaPlayerPlayListEntry::IsAudibleEntry(a)) return Failed;
    // Through the member pointer the call still reaches a subclass's override.
    return (this->*op)(static_cast<Visual*>(v), static_cast<Audible*>(a));
}

unsigned QBMediaPlayerPlayList::AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(unsigned track,
                                                                                                unsigned index)
{
    // True means that the position is a visual one; the audible partner may sit at a different
    // index.
    return OnAttachedPairAt(true, track, index,
                            &QBMediaPlayerPlayList::AddDefaultStoryboardStyleTransitionsToAttachedEntries);
}

unsigned QBMediaPlayerPlayList::AddDefaultStoryboardStyleTransitionToEntryAudibleAndAttachedEntry(unsigned track,
                                                                                                 unsigned index)
{
    // The position is counted in the audible tracks here, so audible track 0, index 3 names the
    // fourth audible entry and its visual partner follows from the attachment.
    return OnAttachedPairAt(false, track, index,
                            &QBMediaPlayerPlayList::AddDefaultStoryboardStyleTransitionsToAttachedEntries);
}

unsigned QBMediaPlayerPlayList::RemoveStoryboardStyleTransitionsFromEntryVisualAndAttachedAudible(unsigned track,
                                                                                                 unsigned index)
{
    // The position is looked up exactly as for adding; only the member pointer differs.
    return OnAttachedPairAt(true, track, index,
                            &QBMediaPlayerPlayList::RemoveStoryboardStyleTransitionsFromAttachedEntries);
}

bool QBMediaPlayerPlayList::StoryboardStyleTransitionSpaceAvailableOnStoryboardTrackEntry(unsigned track,
                                                                                         unsigned index)
{
    if (!valid_) return false;
    QBMediaPlayerPlayListEntry *v = nullptr, *a = nullptr;
    {
        // This block needs its own scope: the call after it locks the same two mutexes, so both
        // must be free again by then.
        std::lock_guard<std::mutex> lv(visualTracksMapLock_);
        std::lock_guard<std::mutex> la(audibleTracksMapLock_);
        if (entryAt(visualTracksMap_, track, index, &v)) return false;
        // An entry with no attachment, or one attached to something that is not audible, has no
        // storyboard transition space. The kind test also justifies the cast to Audible below.
        if (GetAttachedPlayListEntry(v, &a) || !QBMediaPlayerPlayListEntry::IsAudibleEntry(a)) return false;
    }
    return StoryboardStyleTransitionSpaceAvailableOnAttachedEntries(static_cast<Visual*>(v), static_cast<Audible*>(a));
}

unsigned QBMediaPlayerPlayList::SetStoryboardStyleTransitionDurationOnEntryVisualAndAttachedEntry(unsigned track,
                                                                                                 unsigned index,
                                                                                                 unsigned frames,
                                                                                                 bool clamp)
{
    if (!valid_) return NotValid;
    // A length of zero is refused in either mode. A length of one passes only with clamp: frames 1
    // with clamp true goes on to SetDuration, while frames 1 with clamp false stops here.
    if (frames == 0 || (frames == 1 && !clamp)) return BadArgument;
    unsigned s;
    {
        // One pair of locks covers the lookup, the cut and the change, so no other thread holding
        // these locks can move the entries between those steps.
        std::lock_guard<std::mutex> lv(visualTracksMapLock_);
        std::lock_guard<std::mutex> la(audibleTracksMapLock_);
        QBMediaPlayerPlayListEntry *v = nullptr, *a = nullptr, *next = nullptr;
        if ((s = entryAt(visualTracksMap_, track, index, &v))) return s;
        // The next entry is fetched only to prove that it exists, as a transition needs something
        // to lead into. In a track of three entries, index 2 ends here with a bad argument.
        if ((s = entryAt(visualTracksMap_, track, index + 1, &next))) return s;
        if ((s = GetAttachedPlayListEntry(v, &a))) return s;
        if (!QBMediaPlayerPlayListEntry::IsAudibleEntry(a)) return Failed;
        QBMediaPlayerStoryboardStyleCut cut;
        unsigned vt, at;
        // Checks the attachment again and gives the track numbers of both sides, which the marking
        // below needs; the audible one is not known before this.
        if ((s = StoryboardCutUnsynced(static_cast<Visual*>(v), static_cast<Audible*>(a), &cut, &vt, &at))) return s;
        // The status is held back so that both tracks are marked and reparsed even if the duration
        // was refused.
        s = QBMediaPlayerStoryboardStyleTransitions::SetDuration(cut, frames, clamp);
        MarkVisualTrackEdited(vt);
        MarkAudibleTrackEdited(at);
    }
    // Asks for both kinds without naming a track, unlike the add and remove methods, which parse
    // just the two tracks of the pair.
    const unsigned p = ParsePlayList(TrackBoth, -1, true);
    // An error from setting the duration takes precedence over one from the parse.
    return s ? s : p;
}

template <class E, class T>
unsigned QBMediaPlayerPlayList::SetTransitionAt(unsigned track, unsigned index, T* t)
{
    if (!valid_) return NotValid;
    using K = Kind<E>;
    std::lock_guard<std::mutex> g(K::lock(this));
    // An index is accepted only when no track of this kind has a parse pending. Unlike
    // SetTransitionOn, this path starts no parse of its own after setting the transition.
    if (!K::requiring(this).empty()) return NeedsParsing;
    QBMediaPlayerPlayListEntry* e = nullptr;
    // The bad argument that entryAt gives for a missing track or index becomes Failed, so callers
    // see the same code for a wrong position and for a refused transition.
    if (entryAt(K::tracks(this), track, index, &e)) return Failed;
    // The cast is valid because the entry came from the track map of this same kind.
    return static_cast<E*>(e)->SetTransition(t) ? Failed : Success;
}

unsigned QBMediaPlayerPlayList::SetPlayListEntryTransitionVisual(unsigned track, unsigned index,
                                                                 QBMediaPlayerPlayListEntryTransitionVisual* t)
{
    // The entry type has to be named here, since no argument carries it; the transition type is
    // still deduced.
    return SetTransitionAt<Visual>(track, index, t);
}

unsigned QBMediaPlayerPlayList::SetPlayListEntryTransitionAudible(unsigned track, unsigned index,
                                                                  QBMediaPlayerPlayListEntryTransitionAudible* t)
{
    return SetTransitionAt<Audible>(track, index, t);
}

// Runs `op(transition, entry, next)` under the kind's lock and the entry's transition lock.
template <class E, class Op>
unsigned QBMediaPlayerPlayList::PerIndexTransition(unsigned track, unsigned index, Op op)
{
    if (!valid_) return NotValid;
    using K = Kind<E>;
    std::lock_guard<std::mutex> g(K::lock(this));
    // The parameter methods, getters included, refuse to run while a track of this kind waits for
    // a parse.
    if (!K::requiring(this).empty()) return NeedsParsing;
    auto t = K::tracks(this).find(track);
    if (t == K::tracks(this).end() || index >= t->second.size()) return Failed;
    E* e = t->second[index];
    // Null for the last entry of a track. It is passed on rather than refused, because only an
    // operation that measures both sides needs it.
    E* next = index + 1 < t->second.size() ? t->second[index + 1] : nullptr;
    // Taken before the transition pointer is read and held until the operation is done, so the
    // transition is used entirely under its own lock. The order is track lock first, then
    // transition lock.
    e->LockTransition();
    auto* transition = e->GetTransition();
    // An entry without a transition gives Failed, but still goes through the unlock below. An
    // operation must report trouble by its status, since an exception would skip that unlock.
    const unsigned s = transition ? op(transition, e, next) : Failed;
    e->UnlockTransition();
    // The operation's own code is not passed on: any nonzero status reaches the caller as Failed.
    return s ? Failed : Success;
}

namespace {

// The rate and scale are unnamed because the visual count doesn't use them. They are accepted so
// that the reset code below can make one and the same call for either kind.
unsigned playableOf(QBMediaPlayerPlayListEntryVisual* e, unsigned, unsigned, unsigned* n)
{
    return e->GetNumPlayableFrames(n);
}

// The audible count is asked for in play-list frames, which depend on the play list's rate and
// scale, so here both are passed on.
unsigned playableOf(QBMediaPlayerPlayListEntryAudible* e, unsigned rate, unsigned scale, unsigned* n)
{
    return e->GetNumPlayablePlayListFrames(rate, scale, n);
}

}  // namespace

// Generates the nine per-index methods of one kind. Kind is pasted into the method names and hides
// the Kind template inside this body; E selects the lock and track map through PerIndexTransition.
// The lambdas take the transition as auto because its type differs by kind. Eight of them forward
// one call and ignore the entries. The reset also needs the playable lengths of the entry and the
// next one, so on the last entry of a track it fails: with three entries, index 2 has no next.
#define QB_PER_INDEX_TRANSITION_BODIES(Kind, E)                                                                       \
    unsigned QBMediaPlayerPlayList::SetPlayListEntryTransition##Kind##FrontEntryNormalizedTransitionStart(            \
        unsigned track, unsigned index, double v)                                                                     \
    {                                                                                                                 \
        return PerIndexTransition<E>(track, index, [&](auto* t, E*, E*) { return t->SetFrontEntryNormalizedTransitionStart(v); }); \
    }                                                                                                                 \
    unsigned QBMediaPlayerPlayList::GetPlayListEntryTransition##Kind##FrontEntryNormalizedTransitionStart(            \
        unsigned track, unsigned index, double* v)                                                                    \
    {                                                                                                                 \
        return PerIndexTransition<E>(track, index, [&](auto* t, E*, E*) { return t->GetFrontEntryNormalizedTransitionStart(v); }); \
    }                                                                                                                 \
    unsigned QBMediaPlayerPlayList::SetPlayListEntryTransition##Kind##BackEntryNormalizedTransitionEnd(               \
        unsigned track, unsigned index, double v)                                                                     \
    {                                                                                                                 \
        return PerIndexTransition<E>(track, index, [&](auto* t, E*, E*) { return t->SetBackEntryNormalizedTransitionEnd(v); }); \
    }                                                                                                                 \
    unsigned QBMediaPlayerPlayList::GetPlayListEntryTransition##Kind##BackEntryNormalizedTransitionEnd(               \
        unsigned track, unsigned index, double* v)                                                                    \
    {                                                                                                                 \
        return PerIndexTransition<E>(track, index, [&](auto* t, E*, E*) { return t->GetBackEntryNormalizedTransitionEnd(v); }); \
    }                                                                                                                 \
    unsigned QBMediaPlayerPlayList::PlayListEntryTransition##Kind##CreateNormalizedControlPoint(unsigned track,       \
                                                                                               unsigned index,       \
                                                                                               double v)             \
    {                                                                                                                 \
        return PerIndexTransition<E>(track, index, [&](auto* t, E*, E*) { return t->CreateNormalizedControlPoint(v); }); \
    }                                                                                                                 \
    unsigned QBMediaPlayerPlayList::PlayListEntryTransition##Kind##DeleteNormalizedControlPoint(unsigned track,       \
                                                                                               unsigned index,       \
                                                                                               unsigned point)       \
    {                                                                                                                 \
        return PerIndexTransition<E>(track, index, [&](auto* t, E*, E*) { return t->DeleteNormalizedControlPoint(point); }); \
    }                                                                                                                 \
    unsigned QBMediaPlayerPlayList::PlayListEntryTransition##Kind##SetControlPointNormalizedPosition(                 \
        unsigned track, unsigned index, unsigned point, double v)                                                     \
    {                                                                                                                 \
        return PerIndexTransition<E>(track, index, [&](auto* t, E*, E*) { return t->SetControlPointNormalizedPosition(point, v); }); \
    }                                                                                                                 \
    unsigned QBMediaPlayerPlayList::PlayListEntryTransition##Kind##GetControlPointNormalizedPosition(                 \
        unsigned track, unsigned index, unsigned point, double* v)                                                    \
    {                                                                                                                 \
        return PerIndexTransition<E>(track, index, [&](auto* t, E*, E*) { return t->GetControlPointNormalizedPosition(point, v); }); \
    }                                                                                                                 \
    unsigned QBMediaPlayerPlayList::PlayListEntryTransition##Kind##ResetControlPointsToDefault(unsigned track,        \
                                                                                              unsigned index)        \
    {                                                                                                                 \
        return PerIndexTransition<E>(track, index, [&](auto* t, E* e, E* next) -> unsigned {                          \
            unsigned front = 0, back = 0;                                                                             \
            if (!next || playableOf(e, playRate_, playScale_, &front) || playableOf(next, playRate_, playScale_, &back)) \
                return Failed;                                                                                        \
            return t->ResetControlPointsToDefault(front, back);                                                       \
        });                                                                                                           \
    }
// The second argument also decides which playableOf overload the reset uses, so it must be the
// entry class that matches the name in the first.
QB_PER_INDEX_TRANSITION_BODIES(Visual, QBMediaPlayerPlayListEntryVisual)
QB_PER_INDEX_TRANSITION_BODIES(Audible, QBMediaPlayerPlayListEntryAudible)
#undef QB_PER_INDEX_TRANSITION_BODIES
