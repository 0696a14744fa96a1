// The playlist's own state: construction, clearing and the frame grid, its properties and the
// properties-changed flag, the placeholders that fill time no user entry covers, the track
// queries, and parsing into the fast-search records. Its other concerns sit beside this file
// in QBMediaPlayerPlayList<Concern>.cpp files; what they share is QBMediaPlayerPlayListPrivate.h.

#include "engine/playlist/QBMediaPlayerPlayList.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/playlist/QBMediaPlayerPlayListPrivate.h"

#include <algorithm>

using namespace QBMediaPlayerStatus;
using namespace QBMediaPlayerPlayListPrivate;

// ---- Fast search ----

unsigned QBMediaPlayerTrackFastSearch::GetEntryIndex(unsigned frame, unsigned* index) const
{
    // Frames count from 0, so a record of 100 playable frames answers for 0 to 99 and refuses 100.
    if (!index || frame >= totalPlayableFrames) return BadArgument;
    if (entries.empty()) return Refused;
    // The entry whose start frame is the largest one not above `frame`.
    auto it = std::upper_bound(entries.begin(), entries.end(), frame,
                               [](unsigned f, const Item& item) { return f < item.startFrame; });
    // upper_bound stops at the first entry that starts after the frame, and the one before it
    // holds the frame. With starts 0, 50 and 80, frame 60 stops at the entry starting at 80, index
    // 2, and the answer is 1. Stopping at the very first entry means that nothing starts at or
    // before the frame.
    if (it == entries.begin()) return BadArgument;
    *index = unsigned(it - entries.begin()) - 1;
    return Success;
}

// ---- Lifecycle ----

QBMediaPlayerPlayList::QBMediaPlayerPlayList()
{
    valid_ = true;
}

// The playlist owns its entries, and Clear deletes them here. Entry pointers handed out earlier
// must not be used after this.
QBMediaPlayerPlayList::~QBMediaPlayerPlayList()
{
    Clear();
    // A decode that began after Clear still hands back under this playlist's locks.
    WaitForThumbnailDecodes();
}

void QBMediaPlayerPlayList::WaitForThumbnailDecodes()
{
    // No decode calls back into the application, so this never runs on a decoding thread.
    std::unique_lock<std::mutex> l(decodesLock_);
    // The count changes only while decodesLock_ is held, so it matches the number of threads
    // inside this wait. The predicate lets the call return at once when no decode is running, and
    // sends a spurious wake-up back to sleep.
    ++decodeWaiters_;
    decodesDone_.wait(l, [this] { return decodesInFlight_ == 0; });
    --decodeWaiters_;
}

// Puts the playlist back to its state before Init: the five values that Init tests become 0, so it
// can be initialised again with another frame grid. Each group of fields is reset under its own
// lock, one group after the other, so another thread can see a playlist that is partly cleared.
unsigned QBMediaPlayerPlayList::Clear()
{
    // A thumbnail decode hands its picture back to its entry: the entries stay until it has.
    WaitForThumbnailDecodes();
    if (valid_) {
        // The argument carries no data. Its type selects the lock, the track map, the search
        // records and the set of tracks awaiting a parse, so one body serves both kinds.
        auto clearKind = [this](auto tag) {
            using K = decltype(tag);
            // The lock covers the deletes as well as the clearing of the map, so a thread that
            // walks the tracks under this lock does not meet a deleted entry.
            std::lock_guard<std::mutex> g(K::lock(this));
            for (auto& [index, track] : K::tracks(this))
                for (auto* e : track) delete e;
            // Records and pending marks go together with the tracks. A record left behind would
            // describe entries that no longer exist, and a mark left behind would make lookups ask
            // for a parse of a track that is gone.
            K::tracks(this).clear();
            K::search(this).clear();
            K::requiring(this).clear();
        };
        clearKind(Kind<Visual>{});
        clearKind(Kind<Audible>{});
        // The entries are gone: so are their attachments, or reading the same GUIDs again
        // would find them taken.
        std::lock_guard<std::mutex> g(attachmentsLock_);
        attachmentsByVisualGUID_.clear();
        attachmentsByAudibleGUID_.clear();
    }
    {
        // The total is the longest track of either kind, so it changes under both locks. The
        // visual lock comes before the audible one here and wherever this file holds both. Taking
        // them the other way round could deadlock.
        std::lock_guard<std::mutex> lv(visualTracksMapLock_);
        std::lock_guard<std::mutex> la(audibleTracksMapLock_);
        totalPlayableFrames_ = 0;
    }
    {
        std::lock_guard<std::mutex> g(playRateLock_);
        playRate_ = playScale_ = 0;
    }
    frameWidth_ = frameHeight_ = audioSampleRate_ = 0;
    pixelAspectRatio_ = 1.0;
    {
        std::lock_guard<std::mutex> g(playHeadLock_);
        playHeadFrameIndex_ = 0;
        normalizedPlayHeadLocation_ = 0.0;
    }
    {
        std::lock_guard<std::mutex> g(pointsLock_);
        normalizedPointIn_ = 0.0;
        normalizedPointOut_ = 1.0;
    }
    backgroundColor_[0] = backgroundColor_[1] = backgroundColor_[2] = backgroundColor_[3] = 0.0;
    return Success;
}

unsigned QBMediaPlayerPlayList::Init(QBMediaPlayerPlayList* p, unsigned width, unsigned height, unsigned rate,
                                     unsigned scale, unsigned audioSampleRate, double pixelAspectRatio)
{
    // Width, height, rate and scale must not be 0, because later calculations divide by the rate
    // and the scale. An audio sample rate of 0 is accepted.
    if (!p || !p->valid_ || width == 0 || height == 0 || rate == 0 || scale == 0) return BadArgument;
    // The grid is set once. Since an accepted width is not 0, a second call is refused here until
    // Clear has zeroed these fields.
    if (p->frameWidth_ || p->frameHeight_ || p->playRate_ || p->playScale_ || p->audioSampleRate_)
        return AlreadyInitialised;
    p->frameWidth_ = width;
    p->frameHeight_ = height;
    {
        // Rate and scale form one fraction. Writing both under the lock keeps GetPlayRate and the
        // duration methods from combining a new rate with an old scale.
        std::lock_guard<std::mutex> g(p->playRateLock_);
        p->playRate_ = rate;
        p->playScale_ = scale;
    }
    p->audioSampleRate_ = audioSampleRate;
    p->pixelAspectRatio_ = pixelAspectRatio;
    return Success;
}

// ---- Properties ----

unsigned QBMediaPlayerPlayList::GetFrameDimensions(unsigned* width, unsigned* height)
{
    if (!valid_) return NotValid;
    // Both pointers are required, and neither is written when the call is refused.
    if (!width || !height) return BadArgument;
    *width = frameWidth_;
    *height = frameHeight_;
    return Success;
}

unsigned QBMediaPlayerPlayList::GetPixelAspectRatio(double* ratio)
{
    if (!valid_) return NotValid;
    if (!ratio) return BadArgument;
    *ratio = pixelAspectRatio_;
    return Success;
}

unsigned QBMediaPlayerPlayList::GetPlayRateAndScale(unsigned* rate, unsigned* scale)
{
    if (!valid_) return NotValid;
    if (!rate || !scale) return BadArgument;
    std::lock_guard<std::mutex> g(playRateLock_);
    *rate = playRate_;
    *scale = playScale_;
    return Success;
}

// The rate is the length of one frame counted in units of 1/scale second, so frames per second is
// scale divided by rate. Rate 1001 with scale 30000 gives about 29.97.
unsigned QBMediaPlayerPlayList::GetPlayRate(double* fps)
{
    if (!valid_) return NotValid;
    if (!fps) return BadArgument;
    std::lock_guard<std::mutex> g(playRateLock_);
    // Before Init there is no grid: refuse rather than divide by zero.
    if (playRate_ == 0 || playScale_ == 0) return NotValid;
    *fps = double(playScale_) / double(playRate_);
    return Success;
}

unsigned QBMediaPlayerPlayList::GetAudioSampleRate(unsigned* rate)
{
    if (!valid_) return NotValid;
    if (!rate) return BadArgument;
    *rate = audioSampleRate_;
    return Success;
}

// This is the inverse of GetPlayRate, in milliseconds: rate 1001 with scale 30000 gives 1000 *
// 1001 / 30000, about 33.37.
unsigned QBMediaPlayerPlayList::GetVideoFrameDurationMilliseconds(double* ms)
{
    if (!valid_) return NotValid;
    if (!ms) return BadArgument;
    std::lock_guard<std::mutex> g(playRateLock_);
    if (playRate_ == 0 || playScale_ == 0) return NotValid;
    *ms = 1000.0 * double(playRate_) / double(playScale_);
    return Success;
}

unsigned QBMediaPlayerPlayList::GetVideoFrameDurationMilliseconds(unsigned* ms)
{
    double d;
    // The null check has to come first, because the call below passes the address of a local and
    // could not notice that ms is null. An invalid playlist still takes precedence over the bad
    // argument.
    if (!ms) return valid_ ? BadArgument : NotValid;
    // Adding 0.5 before the cast rounds to the nearest whole millisecond: 33.37 becomes 33, and
    // 41.67 at 24 frames per second becomes 42. Multiplying the rounded value by a frame count
    // therefore drifts, so use the double form for positions.
    if (unsigned s = GetVideoFrameDurationMilliseconds(&d)) return s;
    *ms = unsigned(d + 0.5);
    return Success;
}

unsigned QBMediaPlayerPlayList::SetBackgroundColor(double r, double g, double b, double a)
{
    if (!valid_) return NotValid;
    // The condition is written as a negation so that NaN, which fails every comparison, is refused
    // along with values outside 0 to 1. All four are checked before any is stored, so a refused
    // call leaves the old colour in place.
    for (double v : {r, g, b, a})
        if (!(v >= 0.0 && v <= 1.0)) return BadArgument;
    std::scoped_lock l(visualTracksMapLock_);
    backgroundColor_[0] = r;
    backgroundColor_[1] = g;
    backgroundColor_[2] = b;
    backgroundColor_[3] = 1.0;
    return Success;
}

unsigned QBMediaPlayerPlayList::GetBackgroundColor(double* r, double* g, double* b, double* a)
{
    if (!valid_) return NotValid;
    std::scoped_lock l(visualTracksMapLock_);
    // Each pointer is optional here, unlike in GetFrameDimensions, so a caller can ask for single
    // components.
    if (r) *r = backgroundColor_[0];
    if (g) *g = backgroundColor_[1];
    if (b) *b = backgroundColor_[2];
    if (a) *a = backgroundColor_[3];
    return Success;
}

// ---- Properties-changed flag ----

unsigned QBMediaPlayerPlayList::SetPlayListPropertiesHaveChanged(bool changed)
{
    // While changes are inhibited the call reports Success but neither alters the flag nor
    // notifies anyone.
    if (propertiesChangeInhibited_) return Success;
    propertiesChangeInProgress_ = true;
    if (changed) {
        // exchange returns the previous value, so listeners are notified only when the flag goes
        // from false to true. Further changes stay silent until the flag has been cleared.
        if (!propertiesHaveChanged_.exchange(true)) notifications_.PlayListPropertiesChangedNofity();
    } else {
        propertiesHaveChanged_ = false;
    }
    // A clear that arrived while this call was in progress may have been overwritten by the
    // exchange above. It left the pending mark, which is honoured here so that the clear wins.
    if (propertiesChangeClearPending_.exchange(false)) propertiesHaveChanged_ = false;
    propertiesChangeInProgress_ = false;
    return Success;
}

unsigned QBMediaPlayerPlayList::ClearPlayListPropertiesHaveChanged()
{
    propertiesHaveChanged_ = false;
    // The flag alone is not enough during a running SetPlayListPropertiesHaveChanged, which may
    // set it again after this line. The pending mark makes that call clear it at its end.
    if (propertiesChangeInProgress_) propertiesChangeClearPending_ = true;
    return Success;
}

// ---- Placeholders and measures ----

bool QBMediaPlayerPlayList::IsVisualPlaceholder(QBMediaPlayerPlayListEntry* e)
{
    // The class and type alone do not decide: a user may place a solid colour too, and only
    // systemOwnedPlaceholder tells the two apart. A null entry fails the cast and counts as no
    // placeholder.
    auto* s = dynamic_cast<QBMediaPlayerPlayListEntryVisualSolidColor*>(e);
    return s && s->GetType() == QBMediaPlayerPlayListEntry::TypeSolidColor && s->systemOwnedPlaceholder;
}

bool QBMediaPlayerPlayList::IsAudiblePlaceholder(QBMediaPlayerPlayListEntry* e)
{
    auto* s = dynamic_cast<QBMediaPlayerPlayListEntryAudibleSilence*>(e);
    return s && s->GetType() == QBMediaPlayerPlayListEntry::TypeSilence && s->systemOwnedPlaceholder;
}

QBMediaPlayerPlayListEntryVisual* QBMediaPlayerPlayList::MakeVisualPlaceholder(unsigned frames)
{
    // Never a 0-frame placeholder: the next parse would find two entries at one start frame.
    if (frames == 0) return nullptr;
    // The entry takes on the background colour and the grid as they are now, so a later
    // SetBackgroundColor does not pass through here. No lock is taken in this method. The caller
    // receives a raw pointer to a new entry, or null if Create fails.
    auto* e = QBMediaPlayerPlayListEntryVisualSolidColor::Create(backgroundColor_[0], backgroundColor_[1],
                                                                 backgroundColor_[2], 0.0, frames, playRate_,
                                                                 playScale_);
    if (e) e->systemOwnedPlaceholder = true;
    return e;
}

QBMediaPlayerPlayListEntryAudible* QBMediaPlayerPlayList::MakeAudiblePlaceholder(unsigned frames)
{
    if (frames == 0) return nullptr;
    // The silence is measured in video frames, not samples, so that it fills exactly the stretch
    // of the frame grid it is asked to cover.
    auto* e = QBMediaPlayerPlayListEntryAudibleSilence::CreateUsingNumberOfVideoFrames(playRate_, playScale_, frames,
                                                                                       audioSampleRate_);
    if (e) e->systemOwnedPlaceholder = true;
    return e;
}

// Measures an entry of either kind in frames of this playlist's grid, which lets visual and
// audible tracks share one parser. ParseUnsynced passes it to buildRecord. An entry that is
// neither kind, or null, gives Failed.
unsigned QBMediaPlayerPlayList::Playable(QBMediaPlayerPlayListEntry* e, unsigned* frames)
{
    if (auto* v = dynamic_cast<Visual*>(e)) return v->GetNumPlayableFrames(playRate_, playScale_, frames);
    if (auto* a = dynamic_cast<Audible*>(e)) return a->GetNumPlayablePlayListFrames(playRate_, playScale_, frames);
    return Failed;
}

unsigned QBMediaPlayerPlayList::Untrimmed(QBMediaPlayerPlayListEntry* e, unsigned* frames)
{
    if (auto* v = dynamic_cast<Visual*>(e)) return v->GetTotalNumFrames(playRate_, playScale_, frames);
    if (auto* a = dynamic_cast<Audible*>(e)) return a->GetTotalNumPlayListFrames(playRate_, playScale_, frames);
    return Failed;
}

namespace {
// The two entry classes are asked separately because the call is made on each derived type after a
// cast. The status is handed on unchanged, and PointStep and PointSpan stop on anything but
// Success.
unsigned windowScale(QBMediaPlayerPlayListEntry* e, unsigned rate, unsigned scale, double* L, double* h)
{
    if (auto* v = dynamic_cast<QBMediaPlayerPlayListEntryVisual*>(e)) return v->GetWindowScale(rate, scale, L, h);
    if (auto* a = dynamic_cast<QBMediaPlayerPlayListEntryAudible*>(e)) return a->GetWindowScale(rate, scale, L, h);
    return QBMediaPlayerStatus::Failed;
}
}  // namespace

unsigned QBMediaPlayerPlayList::PointStep(QBMediaPlayerPlayListEntry* e, double frames, double* step)
{
    double L = 0, h = 0;
    // Converts a number of frames to a fraction of L: 10 frames with L = 200 give 0.05. When L is
    // 0 the step is 0, which avoids a division by zero.
    if (unsigned s = windowScale(e, playRate_, playScale_, &L, &h)) return s;
    *step = L > 0 ? frames / L : 0.0;
    return Success;
}

unsigned QBMediaPlayerPlayList::PointSpan(QBMediaPlayerPlayListEntry* e, double frames, double* span)
{
    double L = 0, h = 0;
    // With frames = 10, h = 0.25 and L = 100 the span is (10 - 0.5 - 0.25) / 100 = 0.0925. The
    // clamp keeps it from going negative when frames is smaller than 0.5 + h.
    if (unsigned s = windowScale(e, playRate_, playScale_, &L, &h)) return s;
    // Halfway between the last source frame the window plays and the next one it would.
    *span = L > 0 ? std::max(0.0, frames - 0.5 - h) / L : 0.0;
    return Success;
}

// Both steps belong together. Without the record, FindEntry answers null for this track, and the
// pending mark makes the lookups by index answer NeedsParsing. No lock is taken here, so the
// caller must already hold the visual tracks' lock.
void QBMediaPlayerPlayList::MarkVisualTrackEdited(unsigned track)
{
    visualTracksFastSearch_.erase(track);
    visualTracksRequiringParse_.insert(track);
}

// Needs the audible tracks' lock held by the caller. An audible edit also holds back the visual
// lookups by index, since those wait until both kinds are parsed.
void QBMediaPlayerPlayList::MarkAudibleTrackEdited(unsigned track)
{
    audibleTracksFastSearch_.erase(track);
    audibleTracksRequiringParse_.insert(track);
}

// ---- Track queries ----

bool QBMediaPlayerPlayList::ParseRequiredUnsynced() const
{
    return !visualTracksRequiringParse_.empty() || !audibleTracksRequiringParse_.empty();
}

template <class E>
unsigned QBMediaPlayerPlayList::TrackCount(unsigned* count)
{
    if (!valid_) return NotValid;
    if (!count) return BadArgument;
    using K = Kind<E>;
    // Counts the tracks that exist, which is not the highest index plus one: a playlist with
    // tracks 0 and 5 answers 2.
    std::scoped_lock l(K::lock(this));
    *count = unsigned(K::tracks(this).size());
    return Success;
}

unsigned QBMediaPlayerPlayList::GetNumVisualTracks(unsigned* count)
{
    return TrackCount<Visual>(count);
}

unsigned QBMediaPlayerPlayList::GetNumAudibleTracks(unsigned* count)
{
    return TrackCount<Audible>(count);
}

template <class E>
unsigned QBMediaPlayerPlayList::HighestTrackIndex(unsigned* index)
{
    if (!valid_) return NotValid;
    if (!index) return BadArgument;
    using K = Kind<E>;
    std::scoped_lock l(K::lock(this));
    // The map is ordered by track index, so its last key is the highest: tracks 0 and 5 give 5.
    // Without tracks there is no index to give, hence Failed and not 0, which would name a real
    // track.
    if (K::tracks(this).empty()) return Failed;
    *index = K::tracks(this).rbegin()->first;
    return Success;
}

unsigned QBMediaPlayerPlayList::GetHighestVisualTrackIndex(unsigned* index)
{
    return HighestTrackIndex<Visual>(index);
}

unsigned QBMediaPlayerPlayList::GetHighestAudibleTrackIndex(unsigned* index)
{
    return HighestTrackIndex<Audible>(index);
}

template <class E>
unsigned QBMediaPlayerPlayList::TrackEntryCount(unsigned track, unsigned* count)
{
    if (!valid_) return NotValid;
    if (!count) return BadArgument;
    using K = Kind<E>;
    std::scoped_lock l(K::lock(this));
    // The count comes from the track itself and not from its search record, so it is current even
    // before a parse. Placeholders are counted too.
    auto it = K::tracks(this).find(track);
    if (it == K::tracks(this).end()) return BadArgument;
    *count = unsigned(it->second.size());
    return Success;
}

unsigned QBMediaPlayerPlayList::GetNumVisualTrackEntries(unsigned track, unsigned* count)
{
    return TrackEntryCount<Visual>(track, count);
}

unsigned QBMediaPlayerPlayList::GetNumAudibleTrackEntries(unsigned track, unsigned* count)
{
    return TrackEntryCount<Audible>(track, count);
}

unsigned QBMediaPlayerPlayList::GetNumberOfEntriesInPlayListTrackVisual(unsigned track, unsigned* count)
{
    return GetNumVisualTrackEntries(track, count);
}

unsigned QBMediaPlayerPlayList::GetNumberOfEntriesInPlayListTrackAudible(unsigned track, unsigned* count)
{
    return GetNumAudibleTrackEntries(track, count);
}

template <class E>
unsigned QBMediaPlayerPlayList::TrackPlayableFrames(unsigned track, unsigned* frames, bool lock)
{
    if (!valid_) return NotValid;
    if (!frames) return BadArgument;
    using K = Kind<E>;
    // Pass lock as false only when this thread already holds the kind's tracks lock. The mutex is
    // not recursive, so locking it twice would deadlock.
    auto g = maybeLock(K::lock(this), lock);
    auto it = K::search(this).find(track);
    // The length is known only from the record, so an edited track gives BadArgument until it is
    // parsed, just like a track that does not exist. Pending edits on other tracks do not matter
    // here.
    if (it == K::search(this).end()) return BadArgument;
    *frames = it->second.totalPlayableFrames;
    return Success;
}

unsigned QBMediaPlayerPlayList::GetNumberOfPlayableFramesInPlayListTrackVisual(unsigned track, unsigned* frames,
                                                                              bool lock)
{
    return TrackPlayableFrames<Visual>(track, frames, lock);
}

unsigned QBMediaPlayerPlayList::GetNumberOfPlayableFramesInPlayListTrackAudible(unsigned track, unsigned* frames,
                                                                               bool lock)
{
    return TrackPlayableFrames<Audible>(track, frames, lock);
}

template <class E>
unsigned QBMediaPlayerPlayList::TrackPlayableFramesVector(unsigned track, std::vector<unsigned>* out)
{
    if (!valid_) return NotValid;
    if (!out) return BadArgument;
    // Clearing first means that a refused call leaves an empty list, not the lengths of an earlier
    // query.
    out->clear();
    using K = Kind<E>;
    std::scoped_lock l(K::lock(this));
    if (!K::requiring(this).empty()) return NeedsParsing;
    auto& tracks = K::tracks(this);
    if (tracks.empty()) return Failed;
    // Only an index above the highest track is an error. With tracks 0 and 5, asking for 6 gives
    // BadArgument, while 3 falls through to the missing record below and gives Success with an
    // empty list.
    if (track > tracks.rbegin()->first) return BadArgument;
    auto it = K::search(this).find(track);
    if (it == K::search(this).end()) return Success;
    for (auto& item : it->second.entries) out->push_back(item.playableFrames);
    return Success;
}

unsigned QBMediaPlayerPlayList::GetVisualTrackEntriesPlayableFramesVector(unsigned track, std::vector<unsigned>* out)
{
    return TrackPlayableFramesVector<Visual>(track, out);
}

unsigned QBMediaPlayerPlayList::GetAudibleTrackEntriesPlayableFramesVector(unsigned track, std::vector<unsigned>* out)
{
    return TrackPlayableFramesVector<Audible>(track, out);
}

// The lookups by frame and by index wait for both kinds to be parsed.
template <class E>
unsigned QBMediaPlayerPlayList::EntryIndex(unsigned track, unsigned frame, unsigned* index, bool lock)
{
    if (!valid_) return NotValid;
    using K = Kind<E>;
    auto g = maybeLock(K::lock(this), lock);
    if (ParseRequiredUnsynced()) return NeedsParsing;
    auto it = K::search(this).find(track);
    if (it == K::search(this).end()) return BadArgument;
    // The frame range and the null check on index are left to the record's own GetEntryIndex.
    return it->second.GetEntryIndex(frame, index);
}

unsigned QBMediaPlayerPlayList::GetEntryIndexVisual(unsigned track, unsigned frame, unsigned* index, bool lock)
{
    return EntryIndex<Visual>(track, frame, index, lock);
}

unsigned QBMediaPlayerPlayList::GetEntryIndexAudible(unsigned track, unsigned frame, unsigned* index, bool lock)
{
    return EntryIndex<Audible>(track, frame, index, lock);
}

template <class E>
unsigned QBMediaPlayerPlayList::EntryStartAndDuration(unsigned track, unsigned index, unsigned* start,
                                                      unsigned* frames, bool lock)
{
    if (!valid_) return NotValid;
    using K = Kind<E>;
    auto g = maybeLock(K::lock(this), lock);
    if (ParseRequiredUnsynced()) return NeedsParsing;
    if (!start || !frames) return BadArgument;
    auto it = K::search(this).find(track);
    // Records and entries share their numbering, so index is checked against the record. An entry
    // with start 50 and 30 frames covers frames 50 to 79.
    if (it == K::search(this).end() || index >= it->second.entries.size()) return BadArgument;
    *start = it->second.entries[index].startFrame;
    *frames = it->second.entries[index].playableFrames;
    return Success;
}

unsigned QBMediaPlayerPlayList::GetEntryStartAndDurationVisual(unsigned track, unsigned index, unsigned* start,
                                                               unsigned* frames, bool lock)
{
    return EntryStartAndDuration<Visual>(track, index, start, frames, lock);
}

unsigned QBMediaPlayerPlayList::GetEntryStartAndDurationAudible(unsigned track, unsigned index, unsigned* start,
                                                                unsigned* frames, bool lock)
{
    return EntryStartAndDuration<Audible>(track, index, start, frames, lock);
}

template <class E>
E* QBMediaPlayerPlayList::EntryAt(unsigned track, unsigned index)
{
    using K = Kind<E>;
    // No lock is taken here. A caller that shares the playlist with other threads should hold the
    // kind's tracks lock for as long as it uses the entry, because the playlist keeps ownership
    // and Clear deletes it.
    if (!valid_ || ParseRequiredUnsynced()) return nullptr;
    auto it = K::tracks(this).find(track);
    if (it == K::tracks(this).end() || !K::search(this).count(track) || index >= it->second.size()) return nullptr;
    return it->second[index];
}

QBMediaPlayerPlayListEntryVisual* QBMediaPlayerPlayList::GetPlayListEntryVisual(unsigned track, unsigned index)
{
    return EntryAt<Visual>(track, index);
}

QBMediaPlayerPlayListEntryAudible* QBMediaPlayerPlayList::GetPlayListEntryAudible(unsigned track, unsigned index)
{
    return EntryAt<Audible>(track, index);
}

// Both kinds are made here for the removals of attached pairs, which live with the edits.
template QBMediaPlayerPlayListEntryVisual* QBMediaPlayerPlayList::EntryAt<QBMediaPlayerPlayListEntryVisual>(unsigned, unsigned);
template QBMediaPlayerPlayListEntryAudible* QBMediaPlayerPlayList::EntryAt<QBMediaPlayerPlayListEntryAudible>(unsigned, unsigned);

template <class E>
E* QBMediaPlayerPlayList::FindEntry(unsigned track, unsigned frame)
{
    // Per track: the record of an edited track is gone until it is parsed again, so a lookup
    // never names an entry the edit destroyed or renumbered.
    using K = Kind<E>;
    auto r = K::search(this).find(track);
    auto t = K::tracks(this).find(track);
    if (r == K::search(this).end() || t == K::tracks(this).end()) return nullptr;
    unsigned index;
    // index is read only after currentEntryAt has returned true, since it has no initial value.
    return currentEntryAt(r->second, t->second, frame, &index) ? t->second[index] : nullptr;
}

QBMediaPlayerPlayListEntryVisual* QBMediaPlayerPlayList::FindVisualEntry(unsigned track, unsigned frame)
{
    return FindEntry<Visual>(track, frame);
}

QBMediaPlayerPlayListEntryAudible* QBMediaPlayerPlayList::FindAudibleEntry(unsigned track, unsigned frame)
{
    return FindEntry<Audible>(track, frame);
}

bool QBMediaPlayerPlayList::EntryExistsInTrack(TrackType kind, long long track, QBMediaPlayerPlayListEntry* entry,
                                               bool lock)
{
    // A track of -1 means every track of the chosen kind, and anything lower is refused.
    if (!valid_ || !entry || track < -1) return false;
    auto gv = maybeLock(visualTracksMapLock_, lock);
    auto ga = maybeLock(audibleTracksMapLock_, lock);
    // Only pointer values are compared and entry is not dereferenced, so the question may be asked
    // about an entry that has already been deleted.
    auto search = [&](auto& map) {
        for (auto& [index, t] : map) {
            // The index is widened to a signed 64-bit value, so the comparison is correct over the
            // whole range of unsigned track numbers.
            if (track != -1 && (long long)index != track) continue;
            for (auto* e : t)
                if (e == entry) return true;
        }
        return false;
    };
    if ((kind == TrackBoth || kind == TrackVisual) && search(visualTracksMap_)) return true;
    if ((kind == TrackBoth || kind == TrackAudible) && search(audibleTracksMap_)) return true;
    return false;
}

bool QBMediaPlayerPlayList::IsEmpty()
{
    std::lock_guard<std::mutex> lv(visualTracksMapLock_);
    std::lock_guard<std::mutex> la(audibleTracksMapLock_);
    // Placeholders merely fill gaps, so a playlist that holds nothing else still counts as empty,
    // as does one without tracks. A single user entry of either kind ends the search with false.
    auto onlyPlaceholders = [](auto& tracks, auto isPlaceholder) {
        for (auto& [i, t] : tracks)
            for (auto* e : t)
                if (!isPlaceholder(e)) return false;
        return true;
    };
    return onlyPlaceholders(visualTracksMap_, IsVisualPlaceholder) &&
           onlyPlaceholders(audibleTracksMap_, IsAudiblePlaceholder);
}

bool QBMediaPlayerPlayList::ParseRequired()
{
    std::lock_guard<std::mutex> lv(visualTracksMapLock_);
    std::lock_guard<std::mutex> la(audibleTracksMapLock_);
    return ParseRequiredUnsynced();
}

template <class E>
unsigned QBMediaPlayerPlayList::EntryIsPlaceholder(unsigned track, unsigned index, bool* result)
{
    if (!valid_) return NotValid;
    // With nowhere to put the answer the call does nothing and still reports Success, where the
    // other queries refuse a null pointer.
    if (!result) return Success;
    using K = Kind<E>;
    std::scoped_lock l(K::lock(this));
    // Positions are meaningful only after a parse, but unlike EntryIndex this waits for its own
    // kind alone and reports Failed, not NeedsParsing.
    if (!K::requiring(this).empty()) return Failed;
    auto t = K::tracks(this).find(track);
    if (t == K::tracks(this).end() || !K::search(this).count(track) || index >= t->second.size())
        return BadArgument;
    *result = K::placeholder(t->second[index]);
    return Success;
}

unsigned QBMediaPlayerPlayList::GetVisualEntryIsSystemOwnedPlaceholder(unsigned track, unsigned index, bool* result)
{
    return EntryIsPlaceholder<Visual>(track, index, result);
}

unsigned QBMediaPlayerPlayList::GetAudibleEntryIsSystemOwnedPlaceholder(unsigned track, unsigned index, bool* result)
{
    return EntryIsPlaceholder<Audible>(track, index, result);
}

// Walks the entries from the one at frame until the region is covered or a user entry turns up.
// Each helper takes and releases the tracks lock itself, so the caller must not hold it.
template <class E>
unsigned QBMediaPlayerPlayList::RegionIsSystemOwned(unsigned track, unsigned frame, unsigned length, bool* result)
{
    if (!valid_) return NotValid;
    if (!result) return Success;
    unsigned index;
    unsigned s = EntryIndex<E>(track, frame, &index, true);
    // A frame beyond the track's end, or a track without a record, has no user entry over it and
    // counts as system owned. Parse first: a pending parse ends up here as well.
    if (s != Success) {
        *result = true;
        return Success;
    }
    bool placeholder = false;
    unsigned remaining = length, cursor = frame;
    if (EntryIsPlaceholder<E>(track, index, &placeholder) != Success) remaining = 0;
    for (;;) {
        if (remaining == 0) return *result = true, Success;
        if (!placeholder) return *result = false, Success;
        unsigned start, frames;
        s = EntryStartAndDuration<E>(track, index, &start, &frames, true);
        if (s != Success) return *result = false, s;
        if (start > cursor) return *result = false, Success;
        // The sums are made in 64 bits, because start plus length near the top of the unsigned
        // range would wrap and make the region look covered.
        const unsigned long long end = (unsigned long long)start + frames;
        if ((unsigned long long)cursor + remaining <= end) return *result = true, Success;
        // Drops the part this placeholder covers and goes on at its end. A region of 30 frames
        // from frame 10 over a placeholder covering 0 to 19 has end = 20, so 10 + 30 - 20 = 20
        // frames remain, with the cursor at 20.
        remaining = unsigned(cursor + (unsigned long long)remaining - end);
        cursor = unsigned(end);
        // Running out of entries means that the rest of the region lies past the end of the track,
        // where there is no user content.
        if (EntryIsPlaceholder<E>(track, ++index, &placeholder) != Success) return *result = true, Success;
    }
}

unsigned QBMediaPlayerPlayList::VisualRegionIsSystemOwned(unsigned track, unsigned frame, unsigned length, bool* r)
{
    return RegionIsSystemOwned<Visual>(track, frame, length, r);
}

unsigned QBMediaPlayerPlayList::AudibleRegionIsSystemOwned(unsigned track, unsigned frame, unsigned length, bool* r)
{
    return RegionIsSystemOwned<Audible>(track, frame, length, r);
}

// The lock outlives the call, so each lock must be paired with an unlock on the same thread. In
// between, that thread has to pass lock as false to the queries that offer it, and avoid those
// that lock by themselves.
template <class E>
unsigned QBMediaPlayerPlayList::SetTracksMapLocked(bool locked)
{
    if (!valid_) return NotValid;
    if (locked)
        Kind<E>::lock(this).lock();
    else
        Kind<E>::lock(this).unlock();
    return Success;
}

unsigned QBMediaPlayerPlayList::LockVisualTracksMapLock()
{
    return SetTracksMapLocked<Visual>(true);
}
unsigned QBMediaPlayerPlayList::UnlockVisualTracksMapLock()
{
    return SetTracksMapLocked<Visual>(false);
}
// A caller that needs both locks must take the visual one first, the order used by the methods
// here that hold both.
unsigned QBMediaPlayerPlayList::LockAudibleTracksMapLock()
{
    return SetTracksMapLocked<Audible>(true);
}
unsigned QBMediaPlayerPlayList::UnlockAudibleTracksMapLock()
{
    return SetTracksMapLocked<Audible>(false);
}

// ---- Parsing ----

unsigned QBMediaPlayerPlayList::ParsePlayList(TrackType kind, int track, bool lock)
{
    if (!valid_) return NotValid;
    // Declared outside the if so that the locks last until the parse returns. Both are needed even
    // for one track, because the total is recomputed from the records of both kinds.
    std::unique_lock<std::mutex> gv, ga;
    if (lock) {
        gv = std::unique_lock<std::mutex>(visualTracksMapLock_);
        ga = std::unique_lock<std::mutex>(audibleTracksMapLock_);
    }
    return ParseUnsynced(kind, track);
}

void QBMediaPlayerPlayList::RecomputeTotalUnsynced()
{
    // The playlist is as long as its longest track: a visual track of 300 frames beside an audible
    // one of 320 gives 320. With no records at all the total is 0.
    unsigned total = 0;
    for (auto& [i, r] : visualTracksFastSearch_) total = std::max(total, r.totalPlayableFrames);
    for (auto& [i, r] : audibleTracksFastSearch_) total = std::max(total, r.totalPlayableFrames);
    totalPlayableFrames_ = total;
}

unsigned QBMediaPlayerPlayList::ParseUnsynced(TrackType kind, int track)
{
    auto measure = [this](QBMediaPlayerPlayListEntry* e, unsigned* n) { return Playable(e, n); };
    // One entry that cannot be measured drops the records of both kinds and the total, so that no
    // lookup works from a half-built record. The pending marks are left as they were, and the
    // failing status goes back to the caller.
    auto fail = [this](unsigned s) {
        visualTracksFastSearch_.clear();
        audibleTracksFastSearch_.clear();
        totalPlayableFrames_ = 0;
        return s;
    };
    // A negative track asks for everything, whatever kind says, and with TrackBoth the track
    // number is ignored.
    if (kind == TrackBoth || track < 0) {
        visualTracksFastSearch_.clear();
        audibleTracksFastSearch_.clear();
        totalPlayableFrames_ = 0;
        for (auto& [index, t] : visualTracksMap_)
            if (unsigned s = buildRecord(t, measure, &visualTracksFastSearch_[index])) return fail(s);
        for (auto& [index, t] : audibleTracksMap_)
            if (unsigned s = buildRecord(t, measure, &audibleTracksFastSearch_[index])) return fail(s);
        // The marks are removed only after every track of both kinds has been built, so an earlier
        // failure does not make an edited track look parsed.
        visualTracksRequiringParse_.clear();
        audibleTracksRequiringParse_.clear();
        RecomputeTotalUnsynced();
        return Success;
    }
    auto parseOne = [&](auto tag) -> unsigned {
        using K = decltype(tag);
        auto t = K::tracks(this).find(unsigned(track));
        if (t == K::tracks(this).end()) return BadArgument;
        // The subscript creates the record if an edit had erased it. If measuring then fails, fail
        // clears the map and the new record goes with it.
        if (unsigned s = buildRecord(t->second, measure, &K::search(this)[unsigned(track)])) return fail(s);
        K::requiring(this).erase(unsigned(track));
        // One track can lengthen or shorten the whole playlist, so the maximum is taken again over
        // all records and not just compared with the new length.
        RecomputeTotalUnsynced();
        return Success;
    };
    if (kind == TrackVisual) return parseOne(Kind<Visual>{});
    if (kind == TrackAudible) return parseOne(Kind<Audible>{});
    return Success;
}
