// Retrimming an entry against the placeholders beside it, resetting a variable-length entry's
// duration, and defragmenting a track's placeholders.

#include "engine/playlist/QBMediaPlayerPlayList.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListPrivate.h"

#include <cmath>
#include <type_traits>
#include <vector>

using namespace QBMediaPlayerStatus;
using namespace QBMediaPlayerPlayListPrivate;

// ---- Retrim, duration reset and defragmentation ----

namespace {

// Whole source frames before a point and after it, on an entry of N frames.
unsigned framesBefore(double in, unsigned N)
{
    // The small addition absorbs rounding in the product: 0.29 * 100 comes out just under 29 in a
    // double, and a bare floor would lose a whole frame and give 28.
    return unsigned(std::floor(in * N + 1e-9));
}

}  // namespace

// One algorithm for both kinds and for the duration reset (`resize`: a variable-length visual
// entry changes its length instead of its points). Points move by whole frames of 1 ÷ N, the
// unit the entries measure in; placeholders are counted in whole frames, never 0 frames long.
template <class E>
unsigned QBMediaPlayerPlayList::Retrim(unsigned track, unsigned index, int headDelta, int tailDelta, bool parse,
                                       bool resize)
{
    // A negative headDelta or a positive tailDelta lengthens the entry into the placeholder beside
    // it; the opposite signs shorten it and hand the freed frames to a placeholder. The head is
    // finished before the tail is looked at, and a failure at the tail does not undo what the head
    // did.
    if (!valid_) return NotValid;
    using K = Kind<E>;
    constexpr bool visual = std::is_same_v<E, Visual>;
    // An audible entry keeps two frames, a visual one one frame (a title shrunk at its tail two).
    const unsigned minHead = visual ? 1 : 2, minTail = visual ? (resize ? 2 : 1) : 2;
    // Set wherever a request is cut down to what fits. The shorter edit is still made, and the
    // caller learns of it from the status at the end.
    bool clipped = false;
    {
        // Held for the whole edit and released at the end of this block, so that ParsePlayList
        // below runs without it.
        std::lock_guard<std::mutex> g(K::lock(this));
        // One track of this kind waiting for a parse is enough to refuse, even when it is not the
        // track being edited.
        if (!K::requiring(this).empty()) return NeedsParsing;
        auto t = K::tracks(this).find(track);
        auto r = K::search(this).find(track);
        if (t == K::tracks(this).end() || r == K::search(this).end()) return BadArgument;
        auto& entries = t->second;
        if (index >= r->second.entries.size() || index >= entries.size()) return BadArgument;
        E* e = entries[index];
        if (!e) return Failed;
        // Stays null for a plain retrim. When set, it sends setLength to fitVariable and lifts the
        // limits that come from the in and out points, since the length itself changes.
        QBMediaPlayerPlayListEntryVisualVariableLengthSource* variable = nullptr;
        if constexpr (visual) {
            if (resize) {
                variable = dynamic_cast<QBMediaPlayerPlayListEntryVisualVariableLengthSource*>(e);
                if (!variable) return Failed;
            }
        }
        bool edited = false;
        // Called before leaving, on failures too, so that entries inserted or removed so far have
        // their indices renumbered and the track marked. It does nothing while no edit has been
        // recorded.
        auto finish = [&]() {
            if (edited) {
                renumber(entries);
                K::mark(this, track);
            }
        };
        // Sets E to `frames` playable frames by moving one point (or resizing).
        // A variable-length entry counts its length in its own frames, which need not be the
        // playlist's: the nearest length of its own that plays `frames` playlist frames, from the
        // side given by `notAbove`; *got receives what it plays, which the placeholders follow.
        auto fitVariable = [&](unsigned frames, bool notAbove, unsigned* got) -> unsigned {
            unsigned rate = 0, scale = 0;
            if (unsigned s = variable->GetFrameRateAndScale(&rate, &scale)) return s;
            if (rate == 0 || scale == 0 || playRate_ == 0 || playScale_ == 0) return Failed;
            // Frames per second are scale / rate, so this is frames times the entry's own speed
            // over the playlist's. For 50 playlist frames at 25 a second, an entry running at 30 a
            // second needs 50 * 30 / 25 = 60 frames of its own.
            const double own = double(frames) * (double(scale) / rate) / (double(playScale_) / playRate_);
            // Keeps the rounded value within an unsigned for the conversion below.
            if (!(own < 4294967295.0)) return Failed;
            // With the points at the two ends the whole entry plays, so its length alone decides
            // how many frames it fills.
            variable->SetNormalizedPointIn(0.0);
            variable->SetNormalizedPointOut(1.0);
            // Each trial really changes the entry: it is left at the last length tried, not at the
            // best one.
            auto playsFor = [&](unsigned n, unsigned* p) -> unsigned {
                if (unsigned s = variable->SetOriginalNumFrames(n)) return s;
                return Playable(e, p);
            };
            unsigned n = std::max(1u, unsigned(std::llround(own))), p = 0;
            if (unsigned s = playsFor(n, &p)) return s;
            // Rounding leaves the estimate within a frame or two; step to the right side of it.
            for (int i = 0; i < 8 && (notAbove ? p > frames : p < frames); ++i) {
                // Stops at the ends of the range, so that n neither reaches 0 nor wraps round.
                if (notAbove ? n == 1 : n == 0xFFFFFFFFu) break;
                n = notAbove ? n - 1 : n + 1;
                if (unsigned s = playsFor(n, &p)) return s;
            }
            for (int i = 0; i < 8 && p != frames; ++i) {  // closer without crossing
                // Steps back towards the requested length from the permitted side. The result is 0
                // either when n was 1 and going down or when n + 1 wrapped, and both end the
                // search.
                const unsigned m = notAbove ? n + 1 : n - 1;
                if (m == 0) break;
                unsigned q = 0;
                if (unsigned s = playsFor(m, &q)) return s;
                if (notAbove ? q > frames : q < frames) {
                    // The trial at m went past the target, so the entry is put back to n and p is
                    // measured again to match.
                    if (unsigned s = playsFor(n, &p)) return s;
                    break;
                }
                n = m;
                p = q;
            }
            *got = p;
            return Success;
        };
        // Sets E to `frames` playable frames by moving one point (or resizing); *got receives
        // the length reached (a resize may fall short of a length its own rate cannot play).
        auto setLength = [&](bool atHead, unsigned frames, unsigned P, unsigned N, double in, double out,
                             unsigned* got) -> unsigned {
            // Growing looks for a length not above the request, so the entry does not take more
            // than the placeholder has to give; shrinking looks for one not below it, which
            // respects the minimum length. The side being edited does not matter here, because it
            // only decides which placeholder is adjusted.
            if (variable) return fitVariable(frames, frames > P, got);
            *got = frames;
            double step = 0;
            // The frame difference is signed, so one formula serves growing and shrinking. With a
            // step of -0.1, an in point of 0.2 moves to 0.3, or an out point of 0.7 moves to 0.6;
            // both shorten the entry.
            if (unsigned s = PointStep(e, double(frames) - double(P), &step)) return s;
            return atHead ? e->SetNormalizedPointIn(clamp01(in - step)) : e->SetNormalizedPointOut(clamp01(out + step));
        };
        auto measure = [&](unsigned* N, unsigned* P, double* in, double* out) -> unsigned {
            if (unsigned s = Untrimmed(e, N)) return s;
            if (unsigned s = Playable(e, P)) return s;
            e->GetNormalizedPointIn(in);
            e->GetNormalizedPointOut(out);
            return *N == 0 ? Failed : Success;
        };
        // Replaces the placeholder at `i` by one of `frames` frames, or removes it for 0.
        auto resizePlaceholder = [&](unsigned i, unsigned frames) -> unsigned {
            // The replacement is made before the old placeholder is touched, so running out of
            // memory leaves the list as it was. The old one is deleted here, after it has left the
            // list, and pointers to it must not be used afterwards.
            E* old = entries[i];
            if (frames == 0) {
                entries.erase(entries.begin() + i);
            } else {
                E* fresh = K::make(this, frames);
                if (!fresh) return OutOfMemory;
                entries[i] = fresh;
            }
            edited = true;
            DetachPlayListEntry(old);
            delete old;
            return Success;
        };
        auto insertPlaceholder = [&](unsigned i, unsigned frames) -> unsigned {
            if (frames == 0) return Success;
            E* fresh = K::make(this, frames);
            if (!fresh) return OutOfMemory;
            entries.insert(entries.begin() + i, fresh);
            edited = true;
            return Success;
        };
        unsigned N, P;
        double in, out;
        if (unsigned s = measure(&N, &P, &in, &out)) return finish(), s;

        if (headDelta < 0) {
            // Widened before negating, because the lowest int has no positive counterpart in an
            // int.
            unsigned n = unsigned(-(long long)headDelta);
            // Growing at the head needs a placeholder just before the entry to take frames from.
            // The first entry has nothing before it, and a neighbour with content is never
            // shortened.
            if (index == 0) return Refused;
            if (!K::placeholder(entries[index - 1])) return RetrimLimited;
            if (!variable) {
                // The in point can move back only over source frames that exist: with N = 100 and
                // in = 0.2 there are 20.
                const unsigned room = framesBefore(in, N);
                if (n > room) n = room, clipped = true;
            }
            unsigned Pp = 0;
            if (unsigned s = Playable(entries[index - 1], &Pp)) return s;
            if (n > Pp) n = Pp, clipped = true;
            // A resize with no room at the head stops here without trying its tail, whereas a
            // plain retrim carries on to the tail.
            if (variable && n == 0) return RetrimLimited;
            if (n > 0) {
                unsigned got = 0;
                if (unsigned s = setLength(true, P + n, P, N, in, out, &got)) return finish(), s;
                // The placeholder must give up just what the entry gained, or everything after it
                // would shift. With P = 50, a placeholder of 30 and headDelta = -20, the entry
                // becomes 70 and the placeholder 10. If a resize reaches only 68, n drops to 18
                // and the placeholder keeps 12.
                if (got < P + n) n = got > P ? got - P : 0, clipped = true;
                if (unsigned s = resizePlaceholder(index - 1, Pp - n)) return finish(), s;
                // The placeholder was used up and removed, so the entry now sits one place
                // earlier; the tail step relies on this index.
                if (Pp == n) --index;
            }
        } else if (headDelta > 0) {
            unsigned c = unsigned(headDelta);
            // The comparison keeps the subtraction from wrapping when the entry is already at its
            // minimum. An audible entry of 10 frames asked to lose 9 loses 8.
            const unsigned most = P > minHead ? P - minHead : 0;
            if (c > most) c = most, clipped = true;
            if (variable && c == 0) return finish(), RetrimLimited;
            if (c > 0) {
                unsigned got = 0;
                if (unsigned s = setLength(true, P - c, P, N, in, out, &got)) return finish(), s;
                if (got > P - c) c = got < P ? P - got : 0, clipped = true;
                // The freed frames go in front of the entry, so its end stays where it was. A
                // placeholder already standing there is not enlarged, so two may lie side by side
                // until Defragment merges them.
                if (unsigned s = insertPlaceholder(index, c)) return finish(), s;
                ++index;
            }
        }

        // The head step may have changed the length and the in point, so the tail must not work
        // from the old figures.
        if (tailDelta != 0)
            if (unsigned s = measure(&N, &P, &in, &out)) return finish(), s;
        // Worked out only now, because the head step can change both the index and the number of
        // entries.
        const bool last = index + 1 == entries.size();
        if (tailDelta < 0) {
            unsigned m = unsigned(-(long long)tailDelta);
            const unsigned most = P > minTail ? P - minTail : 0;
            if (m > most) m = most, clipped = true;
            if (m > 0) {
                unsigned got = 0;
                if (unsigned s = setLength(false, P - m, P, N, in, out, &got)) return finish(), s;
                if (got > P - m) m = got < P ? P - got : 0, clipped = true;
                // The freed frames become a placeholder that holds the following entries in place.
                // Behind the last entry there is nothing to hold, so the track simply gets
                // shorter.
                if (!last)
                    if (unsigned s = insertPlaceholder(index + 1, m)) return finish(), s;
                edited = true;
            }
        } else if (tailDelta > 0) {
            unsigned d = unsigned(tailDelta);
            // The tail can grow only into a placeholder or past the end of the track. A head edit
            // already made is kept, hence the call to finish.
            if (!last && !K::placeholder(entries[index + 1])) return finish(), RetrimLimited;
            if (!variable) {
                // Source frames left after the out point: with N = 100 and out = 0.7 there are 30.
                // The min keeps the subtraction from going below zero.
                const unsigned room = N - std::min(N, framesBefore(out, N));
                if (d > room) d = room, clipped = true;
            }
            // Stays 0 for the last entry, which no neighbour limits; a plain retrim is then
            // bounded by its source alone.
            unsigned Pn = 0;
            if (!last) {
                if (unsigned s = Playable(entries[index + 1], &Pn)) return finish(), s;
                if (d > Pn) d = Pn, clipped = true;
            }
            if (d > 0) {
                unsigned got = 0;
                if (unsigned s = setLength(false, P + d, P, N, in, out, &got)) return finish(), s;
                if (got < P + d) d = got > P ? got - P : 0, clipped = true;
                if (!last)
                    if (unsigned s = resizePlaceholder(index + 1, Pn - d)) return finish(), s;
                edited = true;
            }
        }
        // Any head request that gets this far marks the track, even one that was cut down to
        // nothing.
        if (headDelta != 0) edited = true;
        finish();
    }
    if (parse)
        if (unsigned s = ParsePlayList(K::type, int(track), true)) return s;
    // A failed parse is reported in place of this status. RetrimLimited can mean a shortened edit
    // or, from the earlier returns, a request that found no room at all.
    return clipped ? RetrimLimited : Success;
}

unsigned QBMediaPlayerPlayList::RetrimPlayListEntryVisual(unsigned track, unsigned index, int head, int tail,
                                                          bool parse)
{
    return Retrim<Visual>(track, index, head, tail, parse, false);
}

unsigned QBMediaPlayerPlayList::RetrimPlayListEntryAudible(unsigned track, unsigned index, int head, int tail,
                                                           bool parse)
{
    return Retrim<Audible>(track, index, head, tail, parse, false);
}

unsigned QBMediaPlayerPlayList::RetrimPlayListEntryVisual(Visual* entry, int head, int tail, bool parse)
{
    unsigned track, index;
    // The entry's address is turned into indices, so that both forms of the call go through the
    // same checks in Retrim.
    if (unsigned s = QBMediaPlayerPlayList::GetTrackAndEntryIndicesFromInternalEntryAddress(entry, &track, &index, true))
        return s;
    return Retrim<Visual>(track, index, head, tail, parse, false);
}

unsigned QBMediaPlayerPlayList::RetrimPlayListEntryAudible(Audible* entry, int head, int tail, bool parse)
{
    unsigned track, index;
    if (unsigned s = QBMediaPlayerPlayList::GetTrackAndEntryIndicesFromInternalEntryAddress(entry, &track, &index, true))
        return s;
    return Retrim<Audible>(track, index, head, tail, parse, false);
}

unsigned QBMediaPlayerPlayList::ResetVariableLengthPlayListEntryDurationVisual(unsigned track, unsigned index,
                                                                               int head, int tail, bool parse)
{
    return Retrim<Visual>(track, index, head, tail, parse, true);
}

unsigned QBMediaPlayerPlayList::ResetVariableLengthPlayListEntryDurationVisual(Visual* entry, int head, int tail,
                                                                               bool parse)
{
    if (!valid_) return NotValid;
    // The cast looks into the object itself, so the pointer must be null or name a living entry.
    // Null casts to null and gives Failed.
    if (!dynamic_cast<QBMediaPlayerPlayListEntryVisualVariableLengthSource*>(entry)) return Failed;
    unsigned track, index;
    if (unsigned s = QBMediaPlayerPlayList::GetTrackAndEntryIndicesFromInternalEntryAddress(entry, &track, &index, true))
        return s;
    return Retrim<Visual>(track, index, head, tail, parse, true);
}

unsigned QBMediaPlayerPlayList::GetVariableLengthPlayListEntryMaximumDuration(unsigned track, unsigned index,
                                                                              unsigned* frames)
{
    if (!valid_ || !frames) return NotValid;
    std::lock_guard<std::mutex> g(visualTracksMapLock_);
    // The lengths below come from the search record, so they are not read while a parse is
    // outstanding.
    if (!visualTracksRequiringParse_.empty()) return NeedsParsing;
    auto t = visualTracksMap_.find(track);
    auto r = visualTracksFastSearch_.find(track);
    if (t == visualTracksMap_.end() || r == visualTracksFastSearch_.end() || index >= r->second.entries.size() ||
        index >= t->second.size())
        return BadArgument;
    if (!dynamic_cast<QBMediaPlayerPlayListEntryVisualVariableLengthSource*>(t->second[index])) return Failed;
    // Nothing follows the last entry, so the largest unsigned value stands for no limit.
    if (index + 1 == t->second.size()) {
        *frames = 0xFFFFFFFFu;
        return Success;
    }
    // The entry may grow over the one placeholder right after it: 50 frames playing and a
    // placeholder of 30 give 80. A placeholder before it is not counted. The sum is kept in 64
    // bits and capped, so it cannot wrap.
    unsigned long long n = r->second.entries[index].playableFrames;
    if (IsVisualPlaceholder(t->second[index + 1])) n += r->second.entries[index + 1].playableFrames;
    *frames = unsigned(std::min(n, 0xFFFFFFFFull));
    return Success;
}

unsigned QBMediaPlayerPlayList::GetVariableLengthPlayListEntryMaximumDuration(Visual* entry, unsigned* frames)
{
    if (!valid_ || !frames) return NotValid;
    unsigned track, index;
    if (unsigned s = QBMediaPlayerPlayList::GetTrackAndEntryIndicesFromInternalEntryAddress(entry, &track, &index, true))
        return s;
    return GetVariableLengthPlayListEntryMaximumDuration(track, index, frames);
}

// Walks the track run by run: neighbouring placeholders become one of their summed length, and
// those at the end go. A, 10, 20, B, 5 becomes A, 30, B, so B keeps its position.
template <class E>
unsigned QBMediaPlayerPlayList::Defragment(unsigned track, bool lock, bool parse)
{
    if (!valid_) return NotValid;
    using K = Kind<E>;
    {
        auto g = maybeLock(K::lock(this), lock);
        if (!K::requiring(this).empty()) return NeedsParsing;
        auto t = K::tracks(this).find(track);
        if (t == K::tracks(this).end()) return BadArgument;
        // The record is checked before anything is destroyed.
        auto r = K::search(this).find(track);
        // The loop reads items and entries with the same index, so the two must be equally long.
        if (r == K::search(this).end() || r->second.entries.size() != t->second.size()) return Failed;
        auto& entries = t->second;
        const auto& items = r->second.entries;
        // Build the new track aside; merged placeholders are made before anything changes.
        std::vector<E*> rebuilt, dropped, made;
        for (size_t i = 0; i < entries.size();) {
            if (!K::placeholder(entries[i])) {
                rebuilt.push_back(entries[i++]);
                continue;
            }
            size_t j = i;
            unsigned long long sum = 0;
            while (j < entries.size() && K::placeholder(entries[j])) sum += items[j++].playableFrames;
            if (j == entries.size()) {  // a run to the end: dropped
                dropped.insert(dropped.end(), entries.begin() + i, entries.end());
            } else if (j - i == 1) {  // a single placeholder between user entries stays
                rebuilt.push_back(entries[i]);
            } else if (sum > 0) {
                // A sum too large for an unsigned takes the same way out as a failed allocation.
                E* merged = sum > 0xFFFFFFFFull ? nullptr : K::make(this, unsigned(sum));
                if (!merged) {
                    // Only the placeholders made during this call are freed. The track still holds
                    // its old entries, because rebuilt is a separate list until the swap.
                    for (E* m : made) delete m;
                    return OutOfMemory;
                }
                made.push_back(merged);
                rebuilt.push_back(merged);
                dropped.insert(dropped.end(), entries.begin() + i, entries.begin() + j);
            } else {
                // A run that adds up to 0 frames holds nothing in place, so no merged placeholder
                // is made for it.
                dropped.insert(dropped.end(), entries.begin() + i, entries.begin() + j);
            }
            i = j;
        }
        // Every change above puts something into dropped, so when it is empty the track is left
        // untouched.
        if (!dropped.empty()) swapInRebuilt<K>(this, track, entries, rebuilt, dropped);
    }
    if (parse) return ParsePlayList(K::type, int(track), lock);
    return Success;
}

unsigned QBMediaPlayerPlayList::DefragmentVisualTrack(unsigned track, bool lock, bool parse)
{
    return Defragment<Visual>(track, lock, parse);
}

unsigned QBMediaPlayerPlayList::DefragmentAudibleTrack(unsigned track, bool lock, bool parse)
{
    return Defragment<Audible>(track, lock, parse);
}

// Made for the association restore too, which defragments from its own file.
template unsigned QBMediaPlayerPlayList::Defragment<QBMediaPlayerPlayListEntryVisual>(unsigned, bool, bool);
template unsigned QBMediaPlayerPlayList::Defragment<QBMediaPlayerPlayListEntryAudible>(unsigned, bool, bool);

unsigned QBMediaPlayerPlayList::DeleteDanglingTransitions()
{
    if (!valid_) return NotValid;
    // The visual lock is taken before the audible one, as in Serialize and Deserialize. Taking
    // them the other way round could deadlock against those methods.
    std::lock_guard<std::mutex> lv(visualTracksMapLock_);
    std::lock_guard<std::mutex> la(audibleTracksMapLock_);
    // The last entry of a track has no following entry to pass into, so its transition is cleared.
    // Empty tracks are skipped because back() needs an element.
    auto clearLast = [](auto& tracks) {
        for (auto& [i, t] : tracks)
            if (!t.empty()) t.back()->SetTransition(nullptr);
    };
    clearLast(visualTracksMap_);
    clearLast(audibleTracksMap_);
    return Success;
}
