#pragma once
// What the playlist's source files share and nobody else sees: the two kinds of track as one
// template argument, and the small steps several of its operations take on a track. Included
// by the QBMediaPlayerPlayList*.cpp files only.

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"

#include <algorithm>
#include <mutex>

// ---- Kinds of track ----

template <>
struct QBMediaPlayerPlayList::Kind<QBMediaPlayerPlayListEntryVisual> {
    using E = QBMediaPlayerPlayListEntryVisual;
    static constexpr TrackType type = TrackVisual;
    static auto& tracks(QBMediaPlayerPlayList* p) { return p->visualTracksMap_; }
    static auto& search(QBMediaPlayerPlayList* p) { return p->visualTracksFastSearch_; }
    static auto& requiring(QBMediaPlayerPlayList* p) { return p->visualTracksRequiringParse_; }
    static std::mutex& lock(QBMediaPlayerPlayList* p) { return p->visualTracksMapLock_; }
    static bool placeholder(QBMediaPlayerPlayListEntry* e) { return IsVisualPlaceholder(e); }
    static E* make(QBMediaPlayerPlayList* p, unsigned n) { return p->MakeVisualPlaceholder(n); }
    static E* copy(E* e) { return E::Copy(e); }
    static void mark(QBMediaPlayerPlayList* p, unsigned track) { p->MarkVisualTrackEdited(track); }
};

template <>
struct QBMediaPlayerPlayList::Kind<QBMediaPlayerPlayListEntryAudible> {
    using E = QBMediaPlayerPlayListEntryAudible;
    static constexpr TrackType type = TrackAudible;
    static auto& tracks(QBMediaPlayerPlayList* p) { return p->audibleTracksMap_; }
    static auto& search(QBMediaPlayerPlayList* p) { return p->audibleTracksFastSearch_; }
    static auto& requiring(QBMediaPlayerPlayList* p) { return p->audibleTracksRequiringParse_; }
    static std::mutex& lock(QBMediaPlayerPlayList* p) { return p->audibleTracksMapLock_; }
    static bool placeholder(QBMediaPlayerPlayListEntry* e) { return IsAudiblePlaceholder(e); }
    static E* make(QBMediaPlayerPlayList* p, unsigned n) { return p->MakeAudiblePlaceholder(n); }
    static E* copy(E* e) { return E::Copy(e); }
    static void mark(QBMediaPlayerPlayList* p, unsigned track) { p->MarkAudibleTrackEdited(track); }
};

namespace QBMediaPlayerPlayListPrivate {

inline std::unique_lock<std::mutex> maybeLock(std::mutex& m, bool lock)
{
    return lock ? std::unique_lock<std::mutex>(m) : std::unique_lock<std::mutex>();
}

inline double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// A copy of a value taken under the lock that guards it.
template <class T>
T readLocked(std::mutex& m, const T& value)
{
    std::scoped_lock l(m);
    return value;
}

template <class Track>
void renumber(Track& t)
{
    for (unsigned k = 0; k < t.size(); ++k) t[k]->SetEntryIndex(k);
}

// Puts a rebuilt run of entries in the place of a track's, under the kind's lock, and destroys the
// entries it dropped. They are detached first, so no partner keeps a record naming them.
template <class K, class Track>
void swapInRebuilt(QBMediaPlayerPlayList* p, unsigned track, Track& entries, Track& rebuilt, const Track& dropped)
{
    entries.swap(rebuilt);
    renumber(entries);
    K::mark(p, track);
    for (auto* d : dropped) {
        p->DetachPlayListEntry(d);
        delete d;
    }
}

// A copied or handed-over audible entry without a video grid takes the playlist's.
inline void adoptGrid(QBMediaPlayerPlayListEntryAudible* a, unsigned rate, unsigned scale, bool always)
{
    unsigned r = 0, s = 0;
    a->GetVideoFrameRateAndScale(&r, &s);
    if (!always && r != 0 && s != 0) return;
    if (a->GetType() == QBMediaPlayerPlayListEntry::TypeSilence) {
        if (auto* v = dynamic_cast<QBMediaPlayerPlayListEntryAudibleVariableLengthSource*>(a))
            v->SetVideoFrameRateAndScale(rate, scale);
    } else if (a->GetType() == QBMediaPlayerPlayListEntry::TypeStandaloneAudio) {
        if (auto* m = dynamic_cast<QBMediaPlayerPlayListEntryAudibleStandaloneAudio*>(a))
            m->SetVideoFrameRateAndScale(rate, scale);
    }
}

inline void adoptGrid(QBMediaPlayerPlayListEntryVisual*, unsigned, unsigned, bool) {}

// Playable frames of an entry on a given grid: the two kinds name the measure differently.
inline unsigned playableOnGrid(QBMediaPlayerPlayListEntryVisual* e, unsigned rate, unsigned scale, unsigned* n)
{
    return e->GetNumPlayableFrames(rate, scale, n);
}

inline unsigned playableOnGrid(QBMediaPlayerPlayListEntryAudible* e, unsigned rate, unsigned scale, unsigned* n)
{
    return e->GetNumPlayablePlayListFrames(rate, scale, n);
}

// The index of the entry a track's record places at `frame`, when the record still describes
// the track there: membership by identity, the record's entry must be the object the track holds.
template <class Track>
bool currentEntryAt(const QBMediaPlayerTrackFastSearch& record, const Track& track, unsigned frame, unsigned* index)
{
    return record.GetEntryIndex(frame, index) == QBMediaPlayerStatus::Success && *index < track.size() &&
           record.entries[*index].entry == track[*index];
}

// Lays a track's entries end to end; 5 when two entries would share a start frame (an entry
// of no frames before another) or the track runs past 32 bits of frames.
template <class Track, class Measure>
unsigned buildRecord(const Track& track, Measure measure, QBMediaPlayerTrackFastSearch* record)
{
    using namespace QBMediaPlayerStatus;
    record->entries.clear();
    record->entries.reserve(track.size());
    unsigned long long s = 0;
    for (auto* e : track) {
        unsigned n = 0;
        if (unsigned st = measure(e, &n)) return st;
        if (!record->entries.empty() && record->entries.back().startFrame == s) return Failed;
        record->entries.push_back({e, unsigned(s), n});
        s += n;
        if (s > 0xFFFFFFFFull) return Failed;
    }
    record->totalPlayableFrames = unsigned(s);
    return Success;
}

}  // namespace QBMediaPlayerPlayListPrivate
