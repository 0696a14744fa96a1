// Association snapshots: where the secondary tracks' entries lie on the storyboard-track entries
// under them, taken before an edit of the storyboard track and restored after it.

#include "engine/playlist/QBMediaPlayerPlayList.h"

#include "engine/foundation/QBMediaPlayerMath.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListPrivate.h"

#include <algorithm>
#include <type_traits>
#include <vector>

using namespace QBMediaPlayerStatus;
using namespace QBMediaPlayerPlayListPrivate;

// ---- Association snapshots ----

namespace {

// A storyboard entry's untrimmed length and in frame on the grid.
unsigned storyboardInFrame(QBMediaPlayerPlayListEntryVisual* a, unsigned rate, unsigned scale, unsigned* N,
                           unsigned* inFrame)
{
    double in = 0;
    // The length has to come first because PointToFrame needs it to turn the normalized in point
    // into a frame. On failure the status is passed on and inFrame is left unwritten.
    if (unsigned s = a->GetTotalNumFrames(rate, scale, N)) return s;
    if (unsigned s = a->GetNormalizedPointIn(&in)) return s;
    *inFrame = QBMediaPlayerMath::PointToFrame(in, *N);
    return Success;
}

}  // namespace

// Ties each non-placeholder entry on the secondary tracks to the storyboard entry under its first
// frame, storing the position as a point on that entry's untrimmed length so that it survives
// moves and trims. Entries whose storyboard entry is in the primer go to the altered list, the
// others to the unaltered one. Any failure leaves the snapshot reset rather than half filled.
unsigned QBMediaPlayerPlayList::CreateAssociationSnapShot(const QBMediaPlayerPlayListEntryAssociationSnapShotPrimer& primer,
                                                          unsigned storyboardTrack, long long excludedAudibleTrack)
{
    if (!valid_) return NotValid;
    if (ParseRequired()) return NeedsParsing;
    // RestoreAssociations takes the same three locks in this order; keep the order identical in
    // both, or two threads could deadlock.
    std::lock_guard<std::mutex> ls(associationLock_);
    std::lock_guard<std::mutex> lv(visualTracksMapLock_);
    std::lock_guard<std::mutex> la(audibleTracksMapLock_);
    auto& snap = associationSnapShot_;
    snap.Reset();
    snap.PlayRate = playRate_;
    snap.PlayScale = playScale_;
    snap.storyboardTrackIndex = storyboardTrack;
    snap.excludedAudibleTrackIndex = excludedAudibleTrack;
    auto sb = visualTracksMap_.find(storyboardTrack);
    // With no storyboard entries there is nothing to tie to, so the call succeeds with empty
    // lists, and a later restore then leaves the tracks as they are.
    if (sb == visualTracksMap_.end() || sb->second.empty()) return Success;
    // The search record runs parallel to the track: one index is used for both the entry and its
    // frames. Differing sizes would pair an entry with another entry's position, so they count as
    // a failure.
    auto sbRecord = visualTracksFastSearch_.find(storyboardTrack);
    if (sbRecord == visualTracksFastSearch_.end() || sbRecord->second.entries.size() != sb->second.size())
        return snap.Reset(), Failed;
    const auto& items = sbRecord->second.entries;

    auto tie = [&](QBMediaPlayerPlayListEntry* E, unsigned S) -> unsigned {
        unsigned j;
        // A start frame that no storyboard entry covers, such as one past the end, is tied to the
        // last entry. The early return for an empty track keeps size() - 1 from wrapping.
        if (sbRecord->second.GetEntryIndex(S, &j) != Success) j = unsigned(items.size() - 1);
        Visual* A = sb->second[j];
        if (!A) return Failed;
        A->LockTransition();
        double ts = 1.0;
        const bool hasTransition = A->GetTransition() != nullptr;
        if (hasTransition) A->GetTransition()->GetFrontEntryNormalizedTransitionStart(&ts);
        A->UnlockTransition();
        // From the start of the transition onwards, the frame belongs to the next entry. With
        // startFrame 100, playableFrames 50 and ts 0.8 the limit is 140, so S = 139 stays with
        // this entry and S = 140 moves to the next, if there is one. Without a transition the
        // entry found is kept.
        if (hasTransition && double(S) >= items[j].startFrame + items[j].playableFrames * ts && j + 1 < items.size()) {
            A = sb->second[++j];
            if (!A) return Failed;
        }
        unsigned N = 0, inFrame = 0;
        if (unsigned s = storyboardInFrame(A, playRate_, playScale_, &N, &inFrame)) return s;
        QBMediaPlayerPlayListEntryAssociation a;
        a.Entry = E;
        a.StoryboardTrackEntry = A;
        // Measures S from where the untrimmed entry would begin, then scales by its last frame
        // index. For S = 130, startFrame 100, inFrame 20 and N = 101 this gives (130 - 80) / 100 =
        // 0.5. The N > 1 test avoids dividing by zero, and also the wrap of N - 1 when N is 0. The
        // result can lie outside 0 to 1 when S is beyond the entry.
        a.AssociativeStartPoint =
            N > 1 ? (double(S) - (double(items[j].startFrame) - double(inFrame))) / double(N - 1) : 0.0;
        a.FrameIndexStartPoint = S;
        (primer.count(A) ? snap.associationsToAlteredEntries : snap.associationsToUnalteredEntries).push_back(a);
        return Success;
    };
    // Shared by visual and audible tracks, which differ only in their maps, the track to skip and
    // the placeholder test. It stops at the first error.
    auto walk = [&](auto& tracks, auto& search, auto skipTrack, auto isPlaceholder) -> unsigned {
        for (auto& [index, t] : tracks) {
            if (skipTrack(index)) continue;
            auto r = search.find(index);
            if (r == search.end() || r->second.entries.size() != t.size()) return Failed;
            for (size_t i = 0; i < t.size(); ++i) {
                if (isPlaceholder(t[i])) continue;
                if (unsigned s = tie(t[i], r->second.entries[i].startFrame)) return s;
            }
        }
        return Success;
    };
    unsigned s = walk(visualTracksMap_, visualTracksFastSearch_,
                      [&](unsigned i) { return i == storyboardTrack; }, IsVisualPlaceholder);
    // The comparison is made in 64 bits, so a negative excludedAudibleTrack matches no index and
    // every audible track is walked.
    if (!s)
        s = walk(audibleTracksMap_, audibleTracksFastSearch_,
                 [&](unsigned i) { return (long long)i == excludedAudibleTrack; }, IsAudiblePlaceholder);
    if (s) snap.Reset();
    return s;
}

// Copies the snapshot under its lock and leaves the stored one in place, so a later restore can
// still use it.
unsigned QBMediaPlayerPlayList::GetAssociationSnapShot(QBMediaPlayerPlayListEntryAssociationSnapShot* out)
{
    if (!valid_) return NotValid;
    if (!out) return BadArgument;
    std::lock_guard<std::mutex> ls(associationLock_);
    *out = associationSnapShot_;
    return Success;
}

// Rebuilds the secondary tracks around the edited storyboard track: they are emptied into local
// maps, then each associated entry is placed at a frame computed from its storyboard entry.
// Entries that can't be placed that way go to the end of their track, and the call then returns
// Failed even though the playlist has been changed.
unsigned QBMediaPlayerPlayList::RestoreAssociations()
{
    if (!valid_) return NotValid;
    bool incomplete = false, userDestroyed = false;
    {
        std::lock_guard<std::mutex> ls(associationLock_);
        std::lock_guard<std::mutex> lv(visualTracksMapLock_);
        std::lock_guard<std::mutex> la(audibleTracksMapLock_);
        // The snapshot is used up here, whatever happens later. A second call without a new
        // snapshot finds empty lists and only parses.
        auto snap = associationSnapShot_;
        associationSnapShot_.Reset();
        const unsigned sbTrack = snap.storyboardTrackIndex;
        const long long excluded = snap.excludedAudibleTrackIndex;
        // Guards the cast to unsigned below: a value such as -1 names no track and must not be
        // looked up as 0xFFFFFFFF.
        const bool excludedNamesTrack = excluded >= 0 && excluded <= 0xFFFFFFFFll;
        const bool empty = snap.associationsToAlteredEntries.empty() && snap.associationsToUnalteredEntries.empty();
        // If the storyboard track or a named excluded track no longer exists, no track is touched
        // and only the final parse runs.
        if (!empty && visualTracksMap_.count(sbTrack) &&
            (!excludedNamesTrack || audibleTracksMap_.count(unsigned(excluded)))) {
            // Set the secondary tracks aside; they are rebuilt from the associations.
            std::map<unsigned, VisualTrack> asideV;
            std::map<unsigned, AudibleTrack> asideA;
            auto setAside = [this](auto tag, auto& aside, auto keep) {
                using K = decltype(tag);
                auto& tracks = K::tracks(this);
                for (auto it = tracks.begin(); it != tracks.end();) {
                    if (keep(it->first)) {
                        ++it;
                        continue;
                    }
                    aside[it->first].swap(it->second);
                    // The search and requiring records go with the track, since they would
                    // otherwise describe entries that are no longer on it.
                    K::search(this).erase(it->first);
                    K::requiring(this).erase(it->first);
                    it = tracks.erase(it);
                }
            };
            setAside(Kind<Visual>{}, asideV, [&](unsigned i) { return i == sbTrack; });
            setAside(Kind<Audible>{}, asideA, [&](unsigned i) { return (long long)i == excluded; });
            // Takes `e` out of the set put aside that holds it; the track it came from.
            auto takeOut = [](auto& aside, QBMediaPlayerPlayListEntry* e, unsigned* track) {
                for (auto& [index, t] : aside)
                    for (size_t i = 0; i < t.size(); ++i)
                        if (t[i] == e) {
                            // The erase shifts the remaining elements, so the search must end
                            // here. Once taken out, the entry is no longer reached by the drain at
                            // the end.
                            t.erase(t.begin() + i);
                            *track = index;
                            return true;
                        }
                return false;
            };
            // Picks the template instance from the entry's dynamic type; whatever isn't Visual is
            // taken to be Audible. Success requires both the placement and the defragmenting of
            // the track.
            auto place = [&](QBMediaPlayerPlayListEntry* e, unsigned track, unsigned frame) -> unsigned {
                auto placeAs = [&](auto* x) -> unsigned {
                    using E = std::remove_pointer_t<decltype(x)>;
                    if (unsigned s = PlaceAtFrame<E>(x, track, frame, false, false, false, true, nullptr)) return s;
                    return Defragment<E>(track, false, true);
                };
                if (auto* v = dynamic_cast<Visual*>(e)) return placeAs(v);
                return placeAs(static_cast<Audible*>(e));
            };
            // The last resort never overwrites: the entry goes after the end of its track.
            auto append = [&](QBMediaPlayerPlayListEntry* e, unsigned track) {
                const bool v = QBMediaPlayerPlayListEntry::IsVisualEntry(e);
                auto& search = v ? visualTracksFastSearch_ : audibleTracksFastSearch_;
                auto r = search.find(track);
                // A track without a search record, as after being set aside, starts again at frame
                // 0.
                const unsigned end = r == search.end() ? 0 : r->second.totalPlayableFrames;
                if (place(e, track, end) != Success) {
                    // An entry that can't even be appended has no track left to own it, so it is
                    // detached and deleted. Pointers to it held elsewhere are then dangling.
                    DetachPlayListEntry(e);
                    delete e;
                    userDestroyed = true;
                }
            };
            // Once set, no further entry is positioned by association; the rest are collected in
            // leftOver with their old track and appended after the loop.
            bool stopped = false;
            std::vector<std::pair<QBMediaPlayerPlayListEntry*, unsigned>> leftOver;  // entry, old frame
            for (auto* list : {&snap.associationsToAlteredEntries, &snap.associationsToUnalteredEntries})
                for (const auto& a : *list) {
                    unsigned track = 0;
                    const bool isVisual = QBMediaPlayerPlayListEntry::IsVisualEntry(a.Entry);
                    QBMediaPlayerPlayListEntry* e = a.Entry;
                    // An entry not found among the tracks set aside is skipped, without making the
                    // result a failure.
                    if (!(isVisual ? takeOut(asideV, e, &track) : takeOut(asideA, e, &track))) continue;
                    QBMediaPlayerPlayListEntry* attached = nullptr;
                    if (!stopped && (!a.StoryboardTrackEntry || GetAttachedPlayListEntry(e, &attached) == Success))
                        stopped = true;
                    if (stopped) {
                        leftOver.emplace_back(e, track);
                        continue;
                    }
                    // The old frame is the fallback when the storyboard entry is no longer on its
                    // track or has no matching search record.
                    unsigned frame = a.FrameIndexStartPoint;
                    auto& sb = visualTracksMap_[sbTrack];
                    auto rec = visualTracksFastSearch_.find(sbTrack);
                    // The storyboard entry may have been destroyed by the edit: it is looked for
                    // by address and never read unless it is still on the track.
                    const unsigned ai = unsigned(std::find(sb.begin(), sb.end(), a.StoryboardTrackEntry) - sb.begin());
                    if (rec != visualTracksFastSearch_.end() && ai < sb.size() && ai < rec->second.entries.size()) {
                        unsigned N = 0, inFrame = 0;
                        if (storyboardInFrame(a.StoryboardTrackEntry, playRate_, playScale_, &N, &inFrame)) {
                            stopped = true;
                            leftOver.emplace_back(e, track);
                            continue;
                        }
                        // Inverse of the snapshot formula with the entry's present start and in
                        // frame. If the point maps to frame 50, startFrame 200 and inFrame 20 give
                        // 230. Signed 64-bit arithmetic is needed because the sum can be negative:
                        // startFrame 0, inFrame 20 and point frame 10 give -10, which is clamped
                        // to 0.
                        const long long f = (long long)rec->second.entries[ai].startFrame - inFrame +
                                            (long long)QBMediaPlayerMath::PointToFrame(a.AssociativeStartPoint, N);
                        frame = unsigned(std::clamp(f, 0LL, 0xFFFFFFFFll));
                    }
                    if (place(e, track, frame) != Success) {
                        stopped = true;
                        leftOver.emplace_back(e, track);
                    }
                }
            incomplete = stopped;
            for (auto& [e, track] : leftOver) append(e, track);
            // What is still set aside: placeholders go; a user entry without association goes
            // back after the end of its track.
            auto drain = [&](auto& aside, auto isPlaceholder) {
                // Appending from inside this loop is possible because append changes the
                // playlist's own tracks, not the maps being walked.
                for (auto& [index, t] : aside)
                    for (auto* e : t) {
                        if (isPlaceholder(e)) {
                            delete e;
                        } else {
                            append(e, index);
                            incomplete = true;
                        }
                    }
            };
            drain(asideV, IsVisualPlaceholder);
            drain(asideA, IsAudiblePlaceholder);
        }
    }
    // Runs after the block above has released the three locks, and also when nothing was restored.
    // A parse error takes precedence over the Failed that reports appended or destroyed entries.
    if (unsigned s = ParsePlayList(TrackBoth, -1, true)) return s;
    return incomplete || userDestroyed ? Failed : Success;
}
