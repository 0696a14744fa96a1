// Placing entries on the tracks (by index or at a frame, trimming or splitting what they cover),
// removing them or leaving a placeholder in their place, replacing an entry's content, and the
// attachments between a visual and an audible entry.

#include "engine/playlist/QBMediaPlayerPlayList.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListPrivate.h"

#include <algorithm>
#include <type_traits>
#include <vector>

using namespace QBMediaPlayerStatus;
using namespace QBMediaPlayerPlayListPrivate;

// ---- Placing and removing ----

// The cuts that trim a neighbour. Points move by whole frames of the points' own scale, and a
// kept part's point out names its last frame, so a cut keeps exactly the frames asked for.
// Variable-length visual entries are resized.
template <class E>
unsigned QBMediaPlayerPlayList::CutKeepFirst(E* e, unsigned k)
{
    // A variable-length visual entry has no trimmed remainder to keep: its own length becomes k
    // frames and its points are opened to the whole of it. Other entries keep their length and
    // only have their point out moved.
    if constexpr (std::is_same_v<E, Visual>) {
        if (auto* v = dynamic_cast<QBMediaPlayerPlayListEntryVisualVariableLengthSource*>(e)) {
            if (unsigned s = v->SetOriginalNumFrames(k)) return s;
            v->SetNormalizedPointIn(0.0);
            return v->SetNormalizedPointOut(1.0);
        }
    }
    unsigned N = 0;
    double in = 0, span = 0;
    if (unsigned s = Untrimmed(e, &N)) return s;
    if (unsigned s = PointSpan(e, k, &span)) return s;
    // The kept part starts at the present point in, not at the source's first frame, so an entry
    // already trimmed at the front stays trimmed there. With no frames at all (N is 0) there is no
    // scale to move on, and the window closes on its point in.
    e->GetNormalizedPointIn(&in);
    return e->SetNormalizedPointOut(clamp01(N == 0 ? in : in + span));
}

// Mirror of CutKeepFirst: the point out stays and the point in moves up until only the last k
// frames remain.
template <class E>
unsigned QBMediaPlayerPlayList::CutKeepLast(E* e, unsigned k)
{
    if constexpr (std::is_same_v<E, Visual>) {
        // A variable-length entry has only a length to change, so keeping its last k frames comes
        // to the same as keeping its first k.
        if (dynamic_cast<QBMediaPlayerPlayListEntryVisualVariableLengthSource*>(e)) return CutKeepFirst(e, k);
    }
    unsigned N = 0;
    double out = 1, span = 0;
    if (unsigned s = Untrimmed(e, &N)) return s;
    if (unsigned s = PointSpan(e, k, &span)) return s;
    e->GetNormalizedPointOut(&out);
    // The clamp absorbs rounding that would leave the difference a hair below 0, which the point
    // setters refuse as outside 0 to 1.
    return e->SetNormalizedPointIn(clamp01(N == 0 ? out : out - span));
}

// Takes d frames off the front and leaves the point out alone. `splitTail` is set when the entry
// is to become the tail of a split; it only matters to variable-length entries, for the length d
// is checked against.
template <class E>
unsigned QBMediaPlayerPlayList::CutDropFirst(E* e, unsigned d, bool splitTail)
{
    unsigned N = 0, P = 0;
    if (unsigned s = Untrimmed(e, &N)) return s;
    if (unsigned s = Playable(e, &P)) return s;
    if constexpr (std::is_same_v<E, Visual>) {
        if (dynamic_cast<QBMediaPlayerPlayListEntryVisualVariableLengthSource*>(e)) {
            // At least one frame has to remain, so d equal to the playable length is refused as
            // well. The new length is what is left of the playable part: 100 playable frames less
            // 30 give a length of 70.
            if ((splitTail ? P : N) < d || P <= d) return BadArgument;
            return CutKeepFirst(e, P - d);
        }
    }
    double in = 0, step = 0;
    if (unsigned s = PointStep(e, d, &step)) return s;
    e->GetNormalizedPointIn(&in);
    return e->SetNormalizedPointIn(clamp01(N == 0 ? in : in + step));
}

// Inserts a copy of the entry before entryIndex and shifts the rest along, without covering or
// trimming anything. The caller's object is not put on the track; `stored` receives the copy that
// is.
template <class E>
unsigned QBMediaPlayerPlayList::PlaceAtIndex(E* entry, unsigned track, unsigned entryIndex, bool parse, E** stored)
{
    if (!valid_) return NotValid;
    using K = Kind<E>;
    E* copy = nullptr;
    {
        std::lock_guard<std::mutex> g(K::lock(this));
        if (!entry || !entry->IsValid()) return BadArgument;
        auto& tracks = K::tracks(this);
        auto it = tracks.find(track);
        // An existing track of 3 entries takes indices 0 to 3, where 3 appends. A track that does
        // not exist yet can only be started at index 0.
        if (it == tracks.end() ? entryIndex != 0 : entryIndex > it->second.size()) return BadArgument;
        copy = K::copy(entry);
        if (!copy) return Failed;
        adoptGrid(copy, playRate_, playScale_, false);
        // The subscript creates a missing track, so it comes after the copy is made: a failed copy
        // leaves no empty track behind.
        auto& t = tracks[track];
        t.insert(t.begin() + entryIndex, copy);
        // Entries carry their own index, and the lookups by address further down find them through
        // it, so the indices have to be set again after each shift.
        renumber(t);
        K::mark(this, track);
    }
    // The parse is told to take the lock itself, so it runs after the block above has released it.
    // If it fails, its status is answered with the copy already on the track and `stored` not
    // written.
    if (parse)
        if (unsigned s = ParsePlayList(K::type, int(track), true)) return s;
    if (stored) *stored = copy;
    return Success;
}

unsigned QBMediaPlayerPlayList::SetPlayListEntryVisual(Visual* e, unsigned track, unsigned index, bool parse,
                                                       Visual** stored)
{
    return PlaceAtIndex(e, track, index, parse, stored);
}

unsigned QBMediaPlayerPlayList::SetPlayListEntryAudible(Audible* e, unsigned track, unsigned index, bool parse,
                                                        Audible** stored)
{
    return PlaceAtIndex(e, track, index, parse, stored);
}

// Lays the entry over frames F to F + L - 1, L being its playable length. At or past the track's
// end it is appended; inside the track, the entries it covers are cut, split or dropped. With
// `copy` false the caller's object itself goes on the track. `lock` false is for a caller that
// already holds this kind's track lock.
template <class E>
unsigned QBMediaPlayerPlayList::PlaceAtFrame(E* entry, unsigned track, unsigned F, bool copy, bool lock, bool split,
                                             bool parse, E** stored)
{
    if (!valid_) return NotValid;
    using K = Kind<E>;
    if (!entry || !entry->IsValid()) return BadArgument;
    E* placed = nullptr;
    {
        auto g = maybeLock(K::lock(this), lock);
        // Frame positions come from the record of the last parse, so one track of either kind
        // still waiting for a parse refuses the placement.
        if (!visualTracksRequiringParse_.empty() || !audibleTracksRequiringParse_.empty()) return NeedsParsing;
        auto& tracks = K::tracks(this);
        auto& search = K::search(this);
        auto tIt = tracks.find(track);
        auto rIt = search.find(track);
        // A track that holds entries but has no record cannot say where its end lies.
        if (rIt == search.end() && tIt != tracks.end() && !tIt->second.empty()) return NeedsParsing;
        const unsigned T = rIt == search.end() ? 0 : rIt->second.totalPlayableFrames;
        if constexpr (std::is_same_v<E, Audible>) {
            if (!copy) adoptGrid(entry, playRate_, playScale_, false);
        }
        // The caller's own object stays the caller's on every failure: only our copies go.
        auto release = [&](E* e) {
            if (copy) delete e;
        };

        // With T = 100, F = 130 puts a 30-frame placeholder in front so that the entry starts at
        // 130, while F = 100 appends it directly. A track without entries has T = 0 and comes here
        // for any F.
        if (F >= T) {
            E* e = copy ? K::copy(entry) : entry;
            if (!e) return Failed;
            if constexpr (std::is_same_v<E, Audible>) adoptGrid(e, playRate_, playScale_, true);
            E* gap = nullptr;
            if (F > T) {
                // Made before the track is touched, so on failure only our own copy has to go.
                gap = K::make(this, F - T);
                if (!gap) {
                    release(e);
                    return OutOfMemory;
                }
            }
            auto& t = tracks[track];
            if (gap) t.push_back(gap);
            t.push_back(e);
            renumber(t);
            K::mark(this, track);
            placed = e;
        } else {
            auto& items = rIt->second.entries;
            // Item i of the record describes entry i of the track. Count and address are compared
            // first, because a record out of step with the track would have the wrong entry
            // trimmed.
            if (tIt == tracks.end() || items.size() != tIt->second.size()) return Failed;
            auto& t = tIt->second;
            unsigned i1;
            if (rIt->second.GetEntryIndex(F, &i1) != Success || t[i1] != items[i1].entry) return Failed;
            E* E1 = t[i1];
            const unsigned S1 = items[i1].startFrame, P1 = items[i1].playableFrames;
            // Sums of two frame numbers are kept in 64 bits; in 32 they could wrap and make a far
            // end look near.
            const unsigned long long end1 = (unsigned long long)S1 + P1;
            unsigned N1 = 0;
            if (Untrimmed(E1, &N1)) return Failed;
            const bool isPlaceholder = K::placeholder(E1);
            unsigned L = 0;
            if (unsigned s = Playable(entry, &L)) return s;
            if (L == 0) return BadArgument;
            // The last covered frame, inclusive: F = 50 and L = 20 cover 50 to 69. L = 0 has been
            // refused just above, since it would name the frame before F.
            const unsigned long long last = (unsigned long long)F + L - 1;
            // i2 is the entry under the last covered frame, and equals i1 when the new entry falls
            // within a single old one. Ending exactly on the track's last frame still counts as
            // inside.
            bool hasI2 = last < T;
            unsigned i2 = 0;
            if (hasI2 && rIt->second.GetEntryIndex(unsigned(last), &i2) != Success) return Failed;
            E* e = copy ? K::copy(entry) : entry;
            if (!e) return BadArgument;
            if constexpr (std::is_same_v<E, Audible>) adoptGrid(e, playRate_, playScale_, true);
            const unsigned long long newEnd = (unsigned long long)F + L;
            // `rebuilt` is the track's new order and `dropped` holds the entries that leave it.
            // Each branch has to put every old entry into exactly one of the two, or it would be
            // lost without being released, or released while still on the track.
            std::vector<E*> rebuilt(t.begin(), t.begin() + i1), dropped;
            if (!hasI2) {
                // Runs past the end: everything after F goes.
                if (F != S1) {
                    if (unsigned s = CutKeepFirst(E1, F - S1)) return release(e), s;
                    rebuilt.push_back(E1);
                } else {
                    dropped.push_back(E1);
                }
                rebuilt.push_back(e);
                dropped.insert(dropped.end(), t.begin() + i1 + 1, t.end());
            } else if (i2 != i1) {
                // With E1 on frames 0 to 99, E2 on 100 to 199, F = 80 and L = 50, E1 keeps its
                // first 80 frames, the new entry ends at 130 and E2 keeps its last 70. An entry
                // covered right to its edge is dropped, because a cut to zero frames would leave
                // an empty entry on the track.
                const unsigned long long end2 = (unsigned long long)items[i2].startFrame + items[i2].playableFrames;
                E* E2 = t[i2];
                if (F != S1)
                    if (unsigned s = CutKeepFirst(E1, F - S1)) return release(e), s;
                if (newEnd != end2)
                    if (unsigned s = CutKeepLast(E2, unsigned(end2 - newEnd))) return release(e), s;
                (F != S1 ? rebuilt : dropped).push_back(E1);
                dropped.insert(dropped.end(), t.begin() + i1 + 1, t.begin() + i2);
                rebuilt.push_back(e);
                if (newEnd != end2) rebuilt.push_back(E2);
                else dropped.push_back(E2);
                rebuilt.insert(rebuilt.end(), t.begin() + i2 + 1, t.end());
            } else if (F == S1 && L == P1) {
                rebuilt.push_back(e);
                dropped.push_back(E1);
                rebuilt.insert(rebuilt.end(), t.begin() + i1 + 1, t.end());
            } else if (F == S1) {
                // Only the front of E1 is covered, so E1 gives up L frames and follows the new
                // entry; it gets back into the list because the copying below starts at i1 and not
                // after it.
                if (unsigned s = CutDropFirst(E1, L, false)) return release(e), s;
                rebuilt.push_back(e);
                rebuilt.insert(rebuilt.end(), t.begin() + i1, t.end());
            } else if ((isPlaceholder || split) && newEnd < end1) {
                // With E1 starting at 100 for 60 frames, F = 120 and L = 10, the copy becomes a
                // 20-frame head, and E1 itself drops 30 frames and becomes the 30-frame tail from
                // 130. 20 + 10 + 30 is 60 again, so later entries do not move.
                E* head = K::copy(E1);
                if (!head) return release(e), BadArgument;
                // A transition leads out of an entry's end, and that end is now the tail's. Left
                // on the head as well, it would lead into the new entry.
                head->SetTransition(nullptr);
                if (unsigned s = CutKeepFirst(head, F - S1)) return delete head, release(e), s;
                if (unsigned s = CutDropFirst(E1, unsigned(newEnd - S1), true)) return delete head, release(e), s;
                rebuilt.push_back(head);
                rebuilt.push_back(e);
                rebuilt.insert(rebuilt.end(), t.begin() + i1, t.end());
            } else {
                // Without a split, whatever E1 had beyond the new entry goes too: 60 frames with
                // 10 laid over them from the 20th on leave 20 + 10, and the track gets 30 frames
                // shorter. A new entry that ends exactly with E1 also comes here and shortens
                // nothing.
                if (unsigned s = CutKeepFirst(E1, F - S1)) return release(e), s;
                rebuilt.push_back(E1);
                rebuilt.push_back(e);
                rebuilt.insert(rebuilt.end(), t.begin() + i1 + 1, t.end());
            }
            // The track's own list is replaced only here, after the last step that can fail.
            swapInRebuilt<K>(this, track, t, rebuilt, dropped);
            placed = e;
        }
    }
    if (parse)
        if (unsigned s = ParsePlayList(K::type, int(track), lock)) return s;
    if (stored) *stored = placed;
    return Success;
}

unsigned QBMediaPlayerPlayList::SetPlayListEntryVisualAtPlayListFrameIndex(Visual* e, unsigned track, unsigned frame,
                                                                           bool copy, bool lock, bool split,
                                                                           bool parse, Visual** stored)
{
    return PlaceAtFrame(e, track, frame, copy, lock, split, parse, stored);
}

unsigned QBMediaPlayerPlayList::SetPlayListEntryAudibleAtPlayListFrameIndex(Audible* e, unsigned track,
                                                                            unsigned frame, bool copy, bool lock,
                                                                            bool split, bool parse, Audible** stored)
{
    return PlaceAtFrame(e, track, frame, copy, lock, split, parse, stored);
}

// Made for the association restore too, which places entries from its own file.
template unsigned QBMediaPlayerPlayList::PlaceAtFrame<QBMediaPlayerPlayListEntryVisual>(QBMediaPlayerPlayListEntryVisual*, unsigned, unsigned, bool, bool, bool, bool,
                                                          QBMediaPlayerPlayListEntryVisual**);
template unsigned QBMediaPlayerPlayList::PlaceAtFrame<QBMediaPlayerPlayListEntryAudible>(QBMediaPlayerPlayListEntryAudible*, unsigned, unsigned, bool, bool, bool, bool,
                                                          QBMediaPlayerPlayListEntryAudible**);

// Takes the entry off its track and deletes it; the entries behind it close up.
template <class E>
unsigned QBMediaPlayerPlayList::Remove(unsigned track, unsigned entryIndex, bool parse)
{
    if (!valid_) return NotValid;
    using K = Kind<E>;
    {
        std::lock_guard<std::mutex> g(K::lock(this));
        auto it = K::tracks(this).find(track);
        if (it == K::tracks(this).end()) return BadArgument;
        auto& t = it->second;
        // An index past the end is not an error here: nothing is removed and the call goes on to
        // the parse or to Success. ReplaceWithPlaceholder answers Failed for the same index.
        if (entryIndex < t.size()) {
            E* removed = t[entryIndex];
            t.erase(t.begin() + entryIndex);
            renumber(t);
            K::mark(this, track);
            // The attachment records hold plain pointers to entries, so the pair is dissolved
            // before the object goes. The status is ignored because an entry without a partner
            // answers Failed.
            DetachPlayListEntry(removed);
            delete removed;
        }
    }
    if (parse) return ParsePlayList(K::type, int(track), true);
    return Success;
}

unsigned QBMediaPlayerPlayList::RemovePlayListEntryVisual(unsigned track, unsigned index, bool parse)
{
    return Remove<Visual>(track, index, parse);
}

unsigned QBMediaPlayerPlayList::RemovePlayListEntryAudible(unsigned track, unsigned index, bool parse)
{
    return Remove<Audible>(track, index, parse);
}

// Puts background or silence of the same length where the entry was, so the entries behind it keep
// their places and indices.
template <class E>
unsigned QBMediaPlayerPlayList::ReplaceWithPlaceholder(unsigned track, unsigned entryIndex, bool parse, bool lock)
{
    if (!valid_) return NotValid;
    using K = Kind<E>;
    E* removed = nullptr;
    {
        auto g = maybeLock(K::lock(this), lock);
        auto it = K::tracks(this).find(track);
        if (it == K::tracks(this).end()) return BadArgument;
        auto& t = it->second;
        if (entryIndex >= t.size()) return Failed;
        removed = t[entryIndex];
        E* placeholder = nullptr;
        // Made before anything changes, so a failure leaves the track as it was.
        if constexpr (std::is_same_v<E, Visual>) {
            // A visual placeholder takes over the entry's whole length and then its in and out
            // frames, so the trimmed parts survive as well. An audible one, below, is only made as
            // long as the part that plays.
            unsigned in = 0, out = 0, N = 0;
            if (unsigned s = removed->GetFrameIndexPointIn(&in)) return s;
            if (unsigned s = removed->GetFrameIndexPointOut(&out)) return s;
            if (unsigned s = removed->GetTotalNumFrames(playRate_, playScale_, &N)) return s;
            placeholder = K::make(this, N);
            if (!placeholder) return OutOfMemory;
            placeholder->SetFrameIndexPointOut(out);
            placeholder->SetFrameIndexPointIn(in);
        } else {
            unsigned n = 0;
            if (unsigned s = removed->GetNumPlayablePlayListFrames(playRate_, playScale_, &n)) return s;
            placeholder = K::make(this, n);
            if (!placeholder) return OutOfMemory;
        }
        t[entryIndex] = placeholder;
        renumber(t);
        K::mark(this, track);
    }
    // The entry is off the track by now, so nobody can find it there any more and the deletion can
    // do without the track lock. Detaching still comes first, for the records' pointers.
    DetachPlayListEntry(removed);
    delete removed;
    if (parse) return ParsePlayList(K::type, int(track), lock);
    return Success;
}

unsigned QBMediaPlayerPlayList::RemovePlayListEntryVisualAndReplaceWithBackground(unsigned track, unsigned index,
                                                                                  bool parse)
{
    return ReplaceWithPlaceholder<Visual>(track, index, parse, true);
}

unsigned QBMediaPlayerPlayList::RemovePlayListEntryVisualAndReplaceWithBackground(unsigned track, unsigned index,
                                                                                  bool parse, bool lock)
{
    return ReplaceWithPlaceholder<Visual>(track, index, parse, lock);
}

unsigned QBMediaPlayerPlayList::RemovePlayListEntryAudibleAndReplaceWithSilence(unsigned track, unsigned index,
                                                                                bool parse)
{
    return ReplaceWithPlaceholder<Audible>(track, index, parse, true);
}

unsigned QBMediaPlayerPlayList::RemovePlayListEntryAudibleAndReplaceWithSilence(unsigned track, unsigned index,
                                                                                bool parse, bool lock)
{
    return ReplaceWithPlaceholder<Audible>(track, index, parse, lock);
}

// The address is only compared and never read through, so it may belong to an entry that has since
// been deleted. The two kinds are searched under one lock after the other, and the answer holds
// only for the moment of the search.
bool QBMediaPlayerPlayList::HoldsEntryAddress(const QBMediaPlayerPlayListEntry* entry)
{
    if (!valid_ || !entry) return false;
    const auto holds = [entry](const auto& tracks) {
        for (const auto& [index, track] : tracks)
            if (std::find(track.begin(), track.end(), entry) != track.end()) return true;
        return false;
    };
    {
        std::scoped_lock g(visualTracksMapLock_);
        if (holds(visualTracksMap_)) return true;
    }
    std::scoped_lock g(audibleTracksMapLock_);
    return holds(audibleTracksMap_);
}

unsigned QBMediaPlayerPlayList::GetTrackAndEntryIndicesFromInternalEntryAddress(QBMediaPlayerPlayListEntry* entry,
                                                                                unsigned* track, unsigned* index,
                                                                                bool lock)
{
    if (!valid_) return NotValid;
    if (!entry || !track || !index) return BadArgument;
    auto find = [&](auto& tracks) {
        for (auto& [ti, t] : tracks) {
            // Each track is asked only at the entry's own index, which makes this one comparison
            // per track but relies on the indices matching the positions. Unlike HoldsEntryAddress
            // it reads the entry, so the entry must still exist.
            const unsigned i = entry->GetEntryIndex();
            if (i < t.size() && t[i] == entry) {
                *track = ti;
                *index = i;
                return true;
            }
        }
        return false;
    };
    if (QBMediaPlayerPlayListEntry::IsVisualEntry(entry)) {
        auto g = maybeLock(visualTracksMapLock_, lock);
        return find(visualTracksMap_) ? Success : Failed;
    }
    if (QBMediaPlayerPlayListEntry::IsAudibleEntry(entry)) {
        auto g = maybeLock(audibleTracksMapLock_, lock);
        return find(audibleTracksMap_) ? Success : Failed;
    }
    return BadArgument;
}

// ---- Replacing content ----

template <class E>
unsigned QBMediaPlayerPlayList::ReplaceContent(E* target, E* source, const std::string& expectedGUID)
{
    if (!valid_) return NotValid;
    if (!target || !source) return BadArgument;
    using K = Kind<E>;
    unsigned track, index;
    {
        std::lock_guard<std::mutex> g(K::lock(this));
        // The track lock is already held here, and std::mutex cannot be taken twice by one thread,
        // hence the `false`.
        if (GetTrackAndEntryIndicesFromInternalEntryAddress(target, &track, &index, false)) return Failed;
        // An address alone cannot tell whether another entry has come to live there. A caller that
        // remembers the GUID can have it checked; an empty one skips the test.
        if (!expectedGUID.empty() && expectedGUID != target->GetGUID().Get()) return BadArgument;
        // The content is copied into the target object, which stays on the track, so pointers to
        // it remain good.
        if (unsigned s = E::SoftCopy(target, source, true)) return s;
        K::mark(this, track);
    }
    ParsePlayList(K::type, int(track), true);
    return Success;
}

unsigned QBMediaPlayerPlayList::ReplacePlayListEntryVisual(Visual* target, Visual* source,
                                                           const std::string& expectedGUID)
{
    return ReplaceContent(target, source, expectedGUID);
}

unsigned QBMediaPlayerPlayList::ReplacePlayListEntryAudible(Audible* target, Audible* source,
                                                            const std::string& expectedGUID)
{
    return ReplaceContent(target, source, expectedGUID);
}

unsigned QBMediaPlayerPlayList::RemovePlayListEntryVisualAndAttachedAudibleAndReplaceWithBackground(unsigned track,
                                                                                                   unsigned index)
{
    return RemoveWithAttached<Visual>(track, index, true);
}

unsigned QBMediaPlayerPlayList::RemovePlayListEntryAudibleAndAttacheVisualAndReplaceWithSilence(unsigned track,
                                                                                               unsigned index)
{
    return RemoveWithAttached<Audible>(track, index, true);
}

// ---- Attachments ----

unsigned QBMediaPlayerPlayList::AttachPlayListEntryVisualAndAudible(Visual* visual, Audible* audible)
{
    if (!valid_) return NotValid;
    if (!visual || !audible) return BadArgument;
    // Locks are taken in the order visual tracks, audible tracks, attachments. The removals keep
    // to it too, taking the attachments lock while holding a track lock; the reverse order could
    // deadlock.
    std::lock_guard<std::mutex> lv(visualTracksMapLock_);
    std::lock_guard<std::mutex> la(audibleTracksMapLock_);
    std::lock_guard<std::mutex> lt(attachmentsLock_);
    // Located by identity on any track, not only the first track with that entry index.
    auto holds = [](auto& tracks, QBMediaPlayerPlayListEntry* e) {
        for (auto& [i, t] : tracks)
            if (e->GetEntryIndex() < t.size() && t[e->GetEntryIndex()] == e) return true;
        return false;
    };
    if (!holds(visualTracksMap_, visual) || !holds(audibleTracksMap_, audible)) return Failed;
    const std::string v = visual->GetGUID().Get(), a = audible->GetGUID().Get();
    // Attachments are one to one: if either entry already has a partner, nothing changes until it
    // is detached.
    if (attachmentsByVisualGUID_.count(v) || attachmentsByAudibleGUID_.count(a)) return Failed;
    // Each pair is written twice, once under each GUID, so the partner can be found from either
    // side. Both records have to come and go together.
    attachmentsByVisualGUID_[v] = {a, audible};
    attachmentsByAudibleGUID_[a] = {v, visual};
    return Success;
}

unsigned QBMediaPlayerPlayList::DetachPlayListEntry(QBMediaPlayerPlayListEntry* entry)
{
    if (!valid_) return NotValid;
    // IsVisualEntry answers false for null, so it can be asked before the null test below.
    const bool visual = QBMediaPlayerPlayListEntry::IsVisualEntry(entry);
    if (!entry || (!visual && !QBMediaPlayerPlayListEntry::IsAudibleEntry(entry))) return BadArgument;
    std::lock_guard<std::mutex> g(attachmentsLock_);
    auto& own = visual ? attachmentsByVisualGUID_ : attachmentsByAudibleGUID_;
    auto& other = visual ? attachmentsByAudibleGUID_ : attachmentsByVisualGUID_;
    auto it = own.find(entry->GetGUID().Get());
    if (it == own.end() || it->second.partnerEntry == nullptr) return Failed;
    // The partner's record goes first because its key is read through `it`, which erasing our own
    // record would invalidate.
    other.erase(it->second.partnerGUID);
    own.erase(it);
    return Success;
}

unsigned QBMediaPlayerPlayList::GetAttachedPlayListEntry(QBMediaPlayerPlayListEntry* entry,
                                                         QBMediaPlayerPlayListEntry** attached)
{
    if (!valid_) return NotValid;
    if (!entry || !attached) return BadArgument;
    *attached = nullptr;
    const bool visual = QBMediaPlayerPlayListEntry::IsVisualEntry(entry);
    if (!visual && !QBMediaPlayerPlayListEntry::IsAudibleEntry(entry)) return BadArgument;
    std::lock_guard<std::mutex> g(attachmentsLock_);
    auto& own = visual ? attachmentsByVisualGUID_ : attachmentsByAudibleGUID_;
    auto it = own.find(entry->GetGUID().Get());
    // An entry without a partner answers Failed, with `attached` set to null.
    if (it == own.end()) return Failed;
    *attached = it->second.partnerEntry;
    return Success;
}

unsigned QBMediaPlayerPlayList::SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(
    Visual* visual, Audible* audible, unsigned visualTrack, unsigned audibleTrack, unsigned frame,
    Visual** storedVisual, Audible** storedAudible)
{
    if (!valid_) return NotValid;
    if (!visual || !audible) return BadArgument;
    unsigned vt, vp, at, ap;
    if (unsigned s = visual->GetTotalNumFrames(playRate_, playScale_, &vt)) return s;
    if (unsigned s = visual->GetNumPlayableFrames(playRate_, playScale_, &vp)) return s;
    if (unsigned s = audible->GetTotalNumPlayListFrames(playRate_, playScale_, &at)) return s;
    if (unsigned s = audible->GetNumPlayablePlayListFrames(playRate_, playScale_, &ap)) return s;
    // Both the whole and the playable lengths have to agree on the playlist grid, so that the pair
    // covers the same frames and has the same room for trimming.
    if (vt != at || vp != ap) return BadArgument;
    Visual* sv = nullptr;
    Audible* sa = nullptr;
    // The visual placement has to parse at once: the audible one after it refuses with
    // NeedsParsing while a track of either kind is waiting.
    if (unsigned s = SetPlayListEntryVisualAtPlayListFrameIndex(visual, visualTrack, frame, true, true, true, true, &sv))
        return s;
    if (unsigned s = SetPlayListEntryAudibleAtPlayListFrameIndex(audible, audibleTrack, frame, true, true, true, true,
                                                                 &sa))
        return s;
    // It is the stored copies that get attached; the caller's two objects are on no track and
    // would be refused.
    if (unsigned s = AttachPlayListEntryVisualAndAudible(sv, sa)) return s;
    if (storedVisual) *storedVisual = sv;
    if (storedAudible) *storedAudible = sa;
    return Success;
}

// The entry at (track, index) of kind E, then its attached partner. Both go through the
// virtual removals, so a subclass's own rules apply to each half; `replace` leaves a
// placeholder in each place instead of closing the gap.
template <class E>
unsigned QBMediaPlayerPlayList::RemoveWithAttached(unsigned track, unsigned entryIndex, bool replace)
{
    if (!valid_) return NotValid;
    constexpr bool visual = std::is_same_v<E, Visual>;
    QBMediaPlayerPlayListEntry* attached = nullptr;
    {
        // The lock covers only the lookup, since the removals below take it themselves. An entry
        // without a partner ends here with Failed and is not removed. An index without an entry
        // goes on, and the removal answers for it.
        std::lock_guard<std::mutex> g(Kind<E>::lock(this));
        if (E* e = EntryAt<E>(track, entryIndex))
            if (unsigned s = GetAttachedPlayListEntry(e, &attached)) return s;
    }
    auto remove = [&](bool ofVisual, unsigned t, unsigned i) {
        if (ofVisual)
            return replace ? RemovePlayListEntryVisualAndReplaceWithBackground(t, i, true)
                           : RemovePlayListEntryVisual(t, i, true);
        return replace ? RemovePlayListEntryAudibleAndReplaceWithSilence(t, i, true)
                       : RemovePlayListEntryAudible(t, i, true);
    };
    if (unsigned s = remove(visual, track, entryIndex)) return s;
    if (!attached) return Success;
    unsigned at, ai;
    // The first removal has already dissolved the pair, which is why the partner's address was
    // fetched before it. The address now gives the partner's place on its own track.
    if (unsigned s = GetTrackAndEntryIndicesFromInternalEntryAddress(attached, &at, &ai, true)) return s;
    return remove(!visual, at, ai);
}

unsigned QBMediaPlayerPlayList::RemovePlayListEntryVisualAndAttachedAudible(unsigned track, unsigned entryIndex)
{
    return RemoveWithAttached<Visual>(track, entryIndex, false);
}

unsigned QBMediaPlayerPlayList::RemovePlayListEntryAudibleAndAttachedVisual(unsigned track, unsigned entryIndex)
{
    return RemoveWithAttached<Audible>(track, entryIndex, false);
}
