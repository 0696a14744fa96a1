#include "engine/playlist/QBMediaPlayerPlayList.h"

#include "engine/foundation/QBMediaPlayerMath.h"
#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/media/QBMediaPlayerTextRenderer.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/playlist/QBMediaPlayerPlayListDump.h"
#include "engine/playlist/QBMediaPlayerPlayListNodeIO.h"
#include "engine/playlist/QBMediaPlayerStoryboardStyleTransitions.h"
#include "engine/playlist/QBMediaPlayerTimeCodeUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <type_traits>

using namespace QBMediaPlayerStatus;

namespace {

std::unique_lock<std::mutex> maybeLock(std::mutex& m, bool lock)
{
    return lock ? std::unique_lock<std::mutex>(m) : std::unique_lock<std::mutex>();
}

}  // namespace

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

// ---- Fast search ----

unsigned QBMediaPlayerTrackFastSearch::GetEntryIndex(unsigned frame, unsigned* index) const
{
    if (!index || frame >= totalPlayableFrames) return BadArgument;
    if (entries.empty()) return Refused;
    // The entry whose start frame is the largest one not above `frame`.
    auto it = std::upper_bound(entries.begin(), entries.end(), frame,
                               [](unsigned f, const Item& item) { return f < item.startFrame; });
    if (it == entries.begin()) return BadArgument;
    *index = unsigned(it - entries.begin()) - 1;
    return Success;
}

// ---- Lifecycle ----

QBMediaPlayerPlayList::QBMediaPlayerPlayList()
{
    valid_ = true;
}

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
    ++decodeWaiters_;
    decodesDone_.wait(l, [this] { return decodesInFlight_ == 0; });
    --decodeWaiters_;
}

unsigned QBMediaPlayerPlayList::Clear()
{
    // A thumbnail decode hands its picture back to its entry: the entries stay until it has.
    WaitForThumbnailDecodes();
    if (valid_) {
        auto clearKind = [this](auto tag) {
            using K = decltype(tag);
            std::lock_guard<std::mutex> g(K::lock(this));
            for (auto& [index, track] : K::tracks(this))
                for (auto* e : track) delete e;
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
    if (!p || !p->valid_ || width == 0 || height == 0 || rate == 0 || scale == 0) return BadArgument;
    if (p->frameWidth_ || p->frameHeight_ || p->playRate_ || p->playScale_ || p->audioSampleRate_)
        return AlreadyInitialised;
    p->frameWidth_ = width;
    p->frameHeight_ = height;
    {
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
    if (!ms) return valid_ ? BadArgument : NotValid;
    if (unsigned s = GetVideoFrameDurationMilliseconds(&d)) return s;
    *ms = unsigned(d + 0.5);
    return Success;
}

unsigned QBMediaPlayerPlayList::SetBackgroundColor(double r, double g, double b, double a)
{
    if (!valid_) return NotValid;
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
    if (r) *r = backgroundColor_[0];
    if (g) *g = backgroundColor_[1];
    if (b) *b = backgroundColor_[2];
    if (a) *a = backgroundColor_[3];
    return Success;
}

// ---- Play head and points ----

unsigned QBMediaPlayerPlayList::SetFrameIndexPlayHeadLocation(unsigned frame, bool notify)
{
    if (!valid_) return NotValid;
    double normalized;
    {
        std::lock_guard<std::mutex> g(playHeadLock_);
        unsigned total;
        {
            std::scoped_lock l(visualTracksMapLock_);
            total = totalPlayableFrames_;
        }
        playHeadFrameIndex_ = frame;
        normalizedPlayHeadLocation_ = total == 0 ? 0.0 : double(frame) / double(total);
        normalized = normalizedPlayHeadLocation_;
    }
    if (notify) notifications_.PlayHeadLocationNotify(normalized, frame);
    return Success;
}

unsigned QBMediaPlayerPlayList::GetFrameIndexPlayHeadLocation(unsigned* frame)
{
    if (!valid_) return NotValid;
    if (!frame) return BadArgument;
    std::lock_guard<std::mutex> g(playHeadLock_);
    *frame = playHeadFrameIndex_;
    return Success;
}

unsigned QBMediaPlayerPlayList::SetNormalizedPlayHeadLocation(double x, bool notify)
{
    if (!valid_) return NotValid;
    if (!(x >= 0.0 && x <= 1.0)) return BadArgument;
    unsigned frame;
    {
        std::lock_guard<std::mutex> g(playHeadLock_);
        std::lock_guard<std::mutex> lv(visualTracksMapLock_);
        std::lock_guard<std::mutex> la(audibleTracksMapLock_);
        normalizedPlayHeadLocation_ = x;
        playHeadFrameIndex_ = unsigned(double(totalPlayableFrames_) * x);
        frame = playHeadFrameIndex_;
    }
    if (notify) notifications_.PlayHeadLocationNotify(x, frame);
    return Success;
}

unsigned QBMediaPlayerPlayList::GetNormalizedPlayHeadLocation(double* x)
{
    if (!valid_) return NotValid;
    if (!x) return BadArgument;
    std::lock_guard<std::mutex> g(playHeadLock_);
    *x = normalizedPlayHeadLocation_;
    return Success;
}


#define QB_FRAME_POINT(Name, Field)                                                  \
    unsigned QBMediaPlayerPlayList::SetFrameIndex##Name(unsigned frame)              \
    {                                                                                \
        if (!valid_) return NotValid;                                                \
        unsigned total;                                                              \
        {                                                                            \
            std::scoped_lock l(visualTracksMapLock_);                                \
            total = totalPlayableFrames_;                                            \
        }                                                                            \
        if (frame >= total) return BadArgument;                                      \
        std::lock_guard<std::mutex> g(pointsLock_);                                  \
        Field = total < 2 ? 0.0 : double(frame) / double(total - 1);                 \
        return Success;                                                              \
    }                                                                                \
    unsigned QBMediaPlayerPlayList::GetFrameIndex##Name(unsigned* frame)             \
    {                                                                                \
        if (!valid_) return NotValid;                                                \
        if (!frame) return BadArgument;                                              \
        unsigned total;                                                              \
        {                                                                            \
            std::scoped_lock l(visualTracksMapLock_);                                \
            total = totalPlayableFrames_;                                            \
        }                                                                            \
        std::lock_guard<std::mutex> g(pointsLock_);                                  \
        *frame = QBMediaPlayerMath::PointToFrame(Field, total);                                         \
        return Success;                                                              \
    }                                                                                \
    unsigned QBMediaPlayerPlayList::SetNormalized##Name(double x)                    \
    {                                                                                \
        if (!valid_) return NotValid;                                                \
        if (!(x >= 0.0 && x <= 1.0)) return BadArgument;                             \
        std::lock_guard<std::mutex> g(pointsLock_);                                  \
        Field = x;                                                                   \
        return Success;                                                              \
    }                                                                                \
    unsigned QBMediaPlayerPlayList::GetNormalized##Name(double* x)                   \
    {                                                                                \
        if (!valid_) return NotValid;                                                \
        if (!x) return BadArgument;                                                  \
        std::lock_guard<std::mutex> g(pointsLock_);                                  \
        *x = Field;                                                                  \
        return Success;                                                              \
    }
QB_FRAME_POINT(PointIn, normalizedPointIn_)
QB_FRAME_POINT(PointOut, normalizedPointOut_)
#undef QB_FRAME_POINT

// ---- Lengths and time-code text ----

unsigned QBMediaPlayerPlayList::GetTotalNumPlayableFrames(unsigned* frames)
{
    if (!valid_) return NotValid;
    if (!frames) return BadArgument;
    std::lock_guard<std::mutex> lv(visualTracksMapLock_);
    std::lock_guard<std::mutex> la(audibleTracksMapLock_);
    if (!visualTracksRequiringParse_.empty() || !audibleTracksRequiringParse_.empty())
        if (unsigned s = ParseUnsynced(TrackBoth, -1)) return s;
    *frames = totalPlayableFrames_;
    return Success;
}

unsigned QBMediaPlayerPlayList::GetTotalNumPlayableNontrivialVideoFrames(unsigned* frames)
{
    if (!valid_) return NotValid;
    if (!frames) return BadArgument;
    std::lock_guard<std::mutex> lv(visualTracksMapLock_);
    std::lock_guard<std::mutex> la(audibleTracksMapLock_);
    if (!visualTracksRequiringParse_.empty() || !audibleTracksRequiringParse_.empty())
        if (unsigned s = ParseUnsynced(TrackBoth, -1)) return s;
    unsigned best = 0;
    for (auto& [index, record] : visualTracksFastSearch_) best = std::max(best, record.totalPlayableFrames);
    *frames = best;
    return Success;
}

unsigned QBMediaPlayerPlayList::GetPlayListDurationSeconds(double* seconds)
{
    if (!valid_) return NotValid;
    if (!seconds) return BadArgument;
    unsigned total, rate, scale;
    if (unsigned s = GetTotalNumPlayableFrames(&total)) return s;
    GetPlayRateAndScale(&rate, &scale);
    if (scale == 0) return NotValid;
    *seconds = double(total) * double(rate) / double(scale);
    return Success;
}

unsigned QBMediaPlayerPlayList::GetPlayListDurationMilliseconds(unsigned* ms)
{
    // From the exact duration: rounding the frame duration first drifts by seconds per hour
    // at 29.97 frames per second.
    if (!ms) return valid_ ? BadArgument : NotValid;
    double seconds;
    if (unsigned s = GetPlayListDurationSeconds(&seconds)) return s;
    *ms = unsigned(seconds * 1000.0 + 0.5);
    return Success;
}

unsigned QBMediaPlayerPlayList::GetTotalNumLiveAreaFrames(unsigned* frames)
{
    if (!valid_) return NotValid;
    if (!frames) return BadArgument;
    unsigned total;
    if (unsigned s = GetTotalNumPlayableFrames(&total)) return s;
    double in, out;
    {
        std::lock_guard<std::mutex> g(pointsLock_);
        in = normalizedPointIn_;
        out = normalizedPointOut_;
    }
    const double f = double(total) * (out - in);
    if (!(f > 0)) {
        *frames = 0;
        return Success;
    }
    // Products within 1e-9 of a whole number count as that number, from either side.
    const double nearestWhole = std::floor(f + 0.5);
    *frames = std::fabs(f - nearestWhole) <= 1e-9 ? unsigned(nearestWhole) : unsigned(f);
    return Success;
}

// The time-code text, on the playlist's grid, of the frame `measure` names.
template <class Measure>
unsigned QBMediaPlayerPlayList::TimeCodeText(unsigned format, std::string* text, Measure measure)
{
    if (!valid_) return NotValid;
    if (format < 1 || format > 4 || !text) return BadArgument;
    unsigned frame = 0;
    if (unsigned s = measure(&frame)) return s;
    unsigned rate, scale;
    GetPlayRateAndScale(&rate, &scale);
    *text = QBMediaPlayerTimeCodeUtilities::GetTimeCode(rate, scale, frame, false, 0, 0, 0, 0, ':');
    return Success;
}

// The points are read after a parse, so that they fall on the current length.
unsigned QBMediaPlayerPlayList::GetPointIn(unsigned format, std::string* text)
{
    return TimeCodeText(format, text, [this](unsigned* frame) -> unsigned {
        unsigned total;
        if (unsigned s = GetTotalNumPlayableFrames(&total)) return s;
        GetFrameIndexPointIn(frame);
        return Success;
    });
}

unsigned QBMediaPlayerPlayList::GetPointOut(unsigned format, std::string* text)
{
    return TimeCodeText(format, text, [this](unsigned* frame) -> unsigned {
        unsigned total;
        if (unsigned s = GetTotalNumPlayableFrames(&total)) return s;
        GetFrameIndexPointOut(frame);
        return Success;
    });
}

unsigned QBMediaPlayerPlayList::GetTotalNumPlayableFrames(unsigned format, std::string* text)
{
    return TimeCodeText(format, text, [this](unsigned* frames) { return GetTotalNumPlayableFrames(frames); });
}

unsigned QBMediaPlayerPlayList::GetTotalNumLiveAreaFrames(unsigned format, std::string* text)
{
    return TimeCodeText(format, text, [this](unsigned* frames) { return GetTotalNumLiveAreaFrames(frames); });
}

unsigned QBMediaPlayerPlayList::GetPlayHeadLocation(unsigned format, std::string* text)
{
    return TimeCodeText(format, text, [this](unsigned* frame) -> unsigned {
        GetFrameIndexPlayHeadLocation(frame);
        return Success;
    });
}

bool QBMediaPlayerPlayList::IsVisualPlaceholder(QBMediaPlayerPlayListEntry* e)
{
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
    auto* e = QBMediaPlayerPlayListEntryVisualSolidColor::Create(backgroundColor_[0], backgroundColor_[1],
                                                                 backgroundColor_[2], 0.0, frames, playRate_,
                                                                 playScale_);
    if (e) e->systemOwnedPlaceholder = true;
    return e;
}

QBMediaPlayerPlayListEntryAudible* QBMediaPlayerPlayList::MakeAudiblePlaceholder(unsigned frames)
{
    if (frames == 0) return nullptr;
    auto* e = QBMediaPlayerPlayListEntryAudibleSilence::CreateUsingNumberOfVideoFrames(playRate_, playScale_, frames,
                                                                                       audioSampleRate_);
    if (e) e->systemOwnedPlaceholder = true;
    return e;
}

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

void QBMediaPlayerPlayList::MarkVisualTrackEdited(unsigned track)
{
    visualTracksFastSearch_.erase(track);
    visualTracksRequiringParse_.insert(track);
}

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
    auto g = maybeLock(K::lock(this), lock);
    auto it = K::search(this).find(track);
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
    out->clear();
    using K = Kind<E>;
    std::scoped_lock l(K::lock(this));
    if (!K::requiring(this).empty()) return NeedsParsing;
    auto& tracks = K::tracks(this);
    if (tracks.empty()) return Failed;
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
    if (r->second.GetEntryIndex(frame, &index) != Success || index >= t->second.size()) return nullptr;
    // Membership by identity: the record's entry must be the object the track holds there.
    E* e = t->second[index];
    return r->second.entries[index].entry == e ? e : nullptr;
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
    if (!valid_ || !entry || track < -1) return false;
    auto gv = maybeLock(visualTracksMapLock_, lock);
    auto ga = maybeLock(audibleTracksMapLock_, lock);
    auto search = [&](auto& map) {
        for (auto& [index, t] : map) {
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
    if (!result) return Success;
    using K = Kind<E>;
    std::scoped_lock l(K::lock(this));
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

template <class E>
unsigned QBMediaPlayerPlayList::RegionIsSystemOwned(unsigned track, unsigned frame, unsigned length, bool* result)
{
    if (!valid_) return NotValid;
    if (!result) return Success;
    unsigned index;
    unsigned s = EntryIndex<E>(track, frame, &index, true);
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
        const unsigned long long end = (unsigned long long)start + frames;
        if ((unsigned long long)cursor + remaining <= end) return *result = true, Success;
        remaining = unsigned(cursor + (unsigned long long)remaining - end);
        cursor = unsigned(end);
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
    std::unique_lock<std::mutex> gv, ga;
    if (lock) {
        gv = std::unique_lock<std::mutex>(visualTracksMapLock_);
        ga = std::unique_lock<std::mutex>(audibleTracksMapLock_);
    }
    return ParseUnsynced(kind, track);
}

namespace {

// Playable frames of an entry on a given grid: the two kinds name the measure differently.
unsigned playableOnGrid(QBMediaPlayerPlayListEntryVisual* e, unsigned rate, unsigned scale, unsigned* n)
{
    return e->GetNumPlayableFrames(rate, scale, n);
}

unsigned playableOnGrid(QBMediaPlayerPlayListEntryAudible* e, unsigned rate, unsigned scale, unsigned* n)
{
    return e->GetNumPlayablePlayListFrames(rate, scale, n);
}

// Lays a track's entries end to end; 5 when two entries would share a start frame (an entry
// of no frames before another) or the track runs past 32 bits of frames.
template <class Track, class Measure>
unsigned buildRecord(const Track& track, Measure measure, QBMediaPlayerTrackFastSearch* record)
{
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

}  // namespace

void QBMediaPlayerPlayList::RecomputeTotalUnsynced()
{
    unsigned total = 0;
    for (auto& [i, r] : visualTracksFastSearch_) total = std::max(total, r.totalPlayableFrames);
    for (auto& [i, r] : audibleTracksFastSearch_) total = std::max(total, r.totalPlayableFrames);
    totalPlayableFrames_ = total;
}

unsigned QBMediaPlayerPlayList::ParseUnsynced(TrackType kind, int track)
{
    auto measure = [this](QBMediaPlayerPlayListEntry* e, unsigned* n) { return Playable(e, n); };
    auto fail = [this](unsigned s) {
        visualTracksFastSearch_.clear();
        audibleTracksFastSearch_.clear();
        totalPlayableFrames_ = 0;
        return s;
    };
    if (kind == TrackBoth || track < 0) {
        visualTracksFastSearch_.clear();
        audibleTracksFastSearch_.clear();
        totalPlayableFrames_ = 0;
        for (auto& [index, t] : visualTracksMap_)
            if (unsigned s = buildRecord(t, measure, &visualTracksFastSearch_[index])) return fail(s);
        for (auto& [index, t] : audibleTracksMap_)
            if (unsigned s = buildRecord(t, measure, &audibleTracksFastSearch_[index])) return fail(s);
        visualTracksRequiringParse_.clear();
        audibleTracksRequiringParse_.clear();
        RecomputeTotalUnsynced();
        return Success;
    }
    auto parseOne = [&](auto tag) -> unsigned {
        using K = decltype(tag);
        auto t = K::tracks(this).find(unsigned(track));
        if (t == K::tracks(this).end()) return BadArgument;
        if (unsigned s = buildRecord(t->second, measure, &K::search(this)[unsigned(track)])) return fail(s);
        K::requiring(this).erase(unsigned(track));
        RecomputeTotalUnsynced();
        return Success;
    };
    if (kind == TrackVisual) return parseOne(Kind<Visual>{});
    if (kind == TrackAudible) return parseOne(Kind<Audible>{});
    return Success;
}

// ---- Per-frame visual render info ----

namespace {

using VNode = QBMediaPlayerPlayListRenderInfoVisualNode;
using VideoNode = QBMediaPlayerPlayListRenderInfoVisualNodeVideo;
using TitleNode = QBMediaPlayerPlayListRenderInfoVisualNodeTitle;
using SolidNode = QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor;

// Frames of a transition's region inside an entry of n playable frames.
unsigned headIn(unsigned n, const QBMediaPlayerPlayListEntryTransition* t)
{
    double s = 1.0;
    t->GetFrontEntryNormalizedTransitionStart(&s);
    return QBMediaPlayerMath::PointToFrame(s, n);
}

unsigned tailIn(unsigned n, const QBMediaPlayerPlayListEntryTransition* t)
{
    double e = 0.0;
    t->GetBackEntryNormalizedTransitionEnd(&e);
    return QBMediaPlayerMath::PointToFrame(e, n);
}

template <class Plain, class Sync, class Hit>
Plain* makeNode(unsigned recordKind, QBMediaPlayerPlayListEntryVisual* entry)
{
    switch (recordKind) {
    case 1: return new Plain;
    case 2: return new Sync;
    case 3: {
        auto* n = new Hit;
        n->entry = entry;
        return n;
    }
    default: return nullptr;
    }
}

bool nearOne(double v)
{
    return v > 0.999999999 && v < 1.000000001;
}

double positionOn(double frames, unsigned total)
{
    if (total == 0) return 1.0;
    if (total == 1) return 0.0;
    return std::clamp(frames / double(total - 1), 0.0, 1.0);
}

}  // namespace

QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor* QBMediaPlayerPlayList::MakeSolidNode(unsigned kind,
                                                                                         Visual* entry)
{
    return makeNode<SolidNode, QBMediaPlayerPlayListRenderInfoVisualNodeSolidColorSync,
                    QBMediaPlayerPlayListRenderInfoVisualNodeSolidColorCollisionDetection>(kind, entry);
}

unsigned QBMediaPlayerPlayList::PushVisual(QBMediaPlayerPlayListRenderInfoVisual* record, VNode* node)
{
    unsigned s = record->PushBackRenderInfoVisualNode(&node, true);
    delete node;  // null once taken over
    return s;
}

unsigned QBMediaPlayerPlayList::PushBackground(QBMediaPlayerPlayListRenderInfoVisual* record, unsigned frame)
{
    SolidNode* n = MakeSolidNode(record->GetType(), nullptr);
    if (!n) return OutOfMemory;
    n->red = backgroundColor_[0];
    n->green = backgroundColor_[1];
    n->blue = backgroundColor_[2];
    n->alpha = backgroundColor_[3];
    n->opacity = 1.0;
    n->implicitAlpha = false;
    n->playListFrameIndex = frame;
    n->entryGUID = QBMediaPlayerCrossPlatformGUID();
    return PushVisual(record, n);
}

// Builds and pushes the node of `x` (with its plate) for playlist frame `frame`.
//   role 0: the current entry, `position` is its local frame;
//   role 1: the outgoing entry, `position` is a source position on its whole source;
//   role 2: the incoming entry, likewise.
// `opacityFrames` ÷ (x's total frames − 1) is the position its ramps and fades are read at;
// `factor` multiplies the opacity, `plateFactor` is the background plate's opacity for titles.
unsigned QBMediaPlayerPlayList::BuildVisualNode(unsigned recordKind, Visual* x, unsigned frame, int position,
                                                bool current, bool outgoing, double opacityFrames, double factor,
                                                double plateFactor, QBMediaPlayerPlayListRenderInfoVisual* record,
                                                bool* pushed)
{
    const unsigned type = x->GetType();
    if (type != QBMediaPlayerPlayListEntry::TypeVideo && type != QBMediaPlayerPlayListEntry::TypeTitle &&
        type != QBMediaPlayerPlayListEntry::TypeSolidColor)
        return Failed;
    unsigned total = 0;
    if (unsigned s = x->GetTotalNumFrames(playRate_, playScale_, &total)) return s;
    const double p = positionOn(opacityFrames, total);
    double opacity = 1.0, v;
    if (x->GetOpacity(&v) == Success) opacity *= v;
    if (x->GetRampedOpacityValue(p, &v) == Success) opacity *= v;
    if (x->GetFadeValue(playRate_, playScale_, p, &v) == Success) opacity *= v;

    double sx = 1, sy = 1, ox = 0, oy = 0;
    GetPlacement(x, &sx, &sy, &ox, &oy);
    auto fill = [&](VNode* n) {
        n->entryGUID = x->GetGUID();
        n->playListFrameIndex = frame;
        n->implicitAlpha = x->UsesImplicitAlphaForCompositing();
        n->scaleX = sx;
        n->scaleY = sy;
    };

    if (type == QBMediaPlayerPlayListEntry::TypeSolidColor) {
        auto* solid = static_cast<QBMediaPlayerPlayListEntryVisualSolidColor*>(x);
        SolidNode* n = MakeSolidNode(recordKind, x);
        if (!n) return Failed;
        fill(n);
        n->originX = ox;
        n->originY = oy;
        solid->GetColor(&n->red, &n->green, &n->blue, &n->alpha);
        n->opacity = opacity * factor;
        *pushed = true;
        return PushVisual(record, n);
    }
    if (type == QBMediaPlayerPlayListEntry::TypeTitle) {
        auto* title = dynamic_cast<QBMediaPlayerPlayListEntryVisualTitle*>(x);
        if (!title) return Failed;
        if (title->renderExplicitColorBackplate) {
            SolidNode* plate = MakeSolidNode(recordKind, nullptr);
            if (!plate) return Failed;
            fill(plate);
            title->GetExplicitColorBackplateColor(&plate->red, &plate->green, &plate->blue, &plate->alpha);
            plate->opacity = opacity * factor;
            *pushed = true;
            if (unsigned s = PushVisual(record, plate)) return s;
        } else if (!outgoing && !nearOne(plateFactor)) {
            SolidNode* plate = MakeSolidNode(recordKind, nullptr);
            if (!plate) return Failed;
            fill(plate);
            plate->red = backgroundColor_[0];
            plate->green = backgroundColor_[1];
            plate->blue = backgroundColor_[2];
            plate->alpha = backgroundColor_[3];
            plate->opacity = plateFactor;
            *pushed = true;
            if (unsigned s = PushVisual(record, plate)) return s;
        }
        TitleNode* n = makeNode<TitleNode, QBMediaPlayerPlayListRenderInfoVisualNodeTitleSync,
                                QBMediaPlayerPlayListRenderInfoVisualNodeTitleCollisionDetection>(recordKind, x);
        if (!n) return Failed;
        fill(n);
        title->GetTitleString(&n->titleText);
        title->GetStringAttribute(&n->stringAttribute);
        n->originX = ox;
        n->originY = oy;
        x->GetParallax(&n->parallax);
        n->parallaxApplied = n->originApplied = true;
        n->opacity = opacity * factor;
        *pushed = true;
        return PushVisual(record, n);
    }

    if (!dynamic_cast<QBMediaPlayerPlayListEntryVisualVideo*>(x)) return Failed;
    unsigned source = 0;
    if (current) {
        if (unsigned s = x->MapPlaybackFrameIndexToSourceFrameIndex(playRate_, playScale_, unsigned(position), &source))
            return s;
    } else {
        unsigned s = x->MapPlaybackFrameIndexToSourceFrameIndex(playRate_, playScale_, 0.0, 1.0, unsigned(position),
                                                                &source);
        if (s != Success) {
            if (total == 0 || unsigned(position) < total) return s;
            if (unsigned s2 = x->MapPlaybackFrameIndexToSourceFrameIndex(playRate_, playScale_, 0.0, 1.0, total - 1,
                                                                         &source))
                return s2;
        }
        unsigned original = 0;
        if (outgoing && x->GetOriginalNumFrames(&original) == Success && original > 0)
            source = std::min(source, original - 1);
    }
    return PushVideoNode(recordKind, x, frame, source, opacity * factor, record, pushed);
}

void QBMediaPlayerPlayList::GetPlacement(Visual* x, double* sx, double* sy, double* ox, double* oy)
{
    QBMediaPlayerPlayListEntryVisual::AutoFit mode = QBMediaPlayerPlayListEntryVisual::AutoFitNone;
    unsigned w = 0, h = 0;
    x->GetAutoFit(&mode);
    x->GetFrameDimensions(&w, &h);
    if (mode == QBMediaPlayerPlayListEntryVisual::AutoFitNone || w == 0 || h == 0 ||
        QBMediaPlayerPlayListEntryVisual::GetAutoFitImageProperties(mode, w, h, frameWidth_, frameHeight_, sx, sy, ox,
                                                                    oy) != Success) {
        x->GetScalingFactors(sx, sy);
        x->GetOrigin(ox, oy);
    }
}

// The video node of `x` showing `sourceFrame`, pushed onto the record.
unsigned QBMediaPlayerPlayList::PushVideoNode(unsigned recordKind, Visual* x, unsigned frame, unsigned sourceFrame,
                                              double opacity, QBMediaPlayerPlayListRenderInfoVisual* record,
                                              bool* pushed)
{
    auto* video = dynamic_cast<QBMediaPlayerPlayListEntryVisualVideo*>(x);
    if (!video) return Failed;
    VideoNode* n = makeNode<VideoNode, QBMediaPlayerPlayListRenderInfoVisualNodeVideoSync,
                            QBMediaPlayerPlayListRenderInfoVisualNodeVideoCollisionDetection>(recordKind, x);
    if (!n) return Failed;
    n->entryGUID = x->GetGUID();
    n->playListFrameIndex = frame;
    n->implicitAlpha = x->UsesImplicitAlphaForCompositing();
    GetPlacement(x, &n->scaleX, &n->scaleY, &n->originX, &n->originY);
    n->sourceFrameIndex = sourceFrame;
    video->GetFileName(&n->fileName);
    video->GetCodecFourCC(&n->codecFourCC);
    x->GetFrameDimensions(&n->sourceFrameWidth, &n->sourceFrameHeight);
    video->GetSwapChannels(&n->swapChannels);
    if (!(video->IsTemplateSource() && video->TemplateSourceIgnoresImporterUserData()))
        n->importerUserData = video->CopyImporterUserData();
    n->opacity = opacity;
    *pushed = true;
    return PushVisual(record, n);
}

unsigned QBMediaPlayerPlayList::GetFrameIndexRenderInfo(unsigned F, QBMediaPlayerPlayListRenderInfoVisual* record)
{
    if (!valid_) return NotValid;
    if (!record) return BadArgument;
    const unsigned kind = record->GetType();
    std::lock_guard<std::mutex> g(visualTracksMapLock_);
    record->SetBackgroundColor(backgroundColor_[0], backgroundColor_[1], backgroundColor_[2], backgroundColor_[3]);
    record->SetFrameDimensions(frameWidth_, frameHeight_);
    if (F >= totalPlayableFrames_) {
        if (kind < 1 || kind > 3) return OutOfMemory;
        record->SetPlayListFrameIndex(F);
        return PushBackground(record, F);
    }
    record->SetPlayListFrameIndex(F);
    bool pushed = false;
    unsigned status = Success;
    for (auto& [trackIndex, track] : visualTracksMap_) {
        auto r = visualTracksFastSearch_.find(trackIndex);
        if (r == visualTracksFastSearch_.end()) continue;
        unsigned i;
        if (r->second.GetEntryIndex(F, &i) != Success || i >= track.size()) continue;
        Visual* E = track[i];
        if (r->second.entries[i].entry != E) continue;
        const auto& items = r->second.entries;
        const unsigned S = items[i].startFrame, nP = items[i].playableFrames;
        unsigned tin = 0;
        if ((status = E->GetTrimPoints(playRate_, playScale_, &tin, nullptr))) break;
        const unsigned local = F - S;
        double A = 1, B = 1, C = 1, D = 1;
        bool flag;

        // The previous entry's transition reaching into this one.
        Visual* P = nullptr;
        unsigned pPosition = 0;
        double pOpacityFrames = 0;
        if (i > 0) {
            Visual* prev = track[i - 1];
            prev->LockTransition();
            auto* t = prev->GetTransition();
            if (t) {
                const unsigned tailE = tailIn(nP, t);
                if (local < tailE) {
                    const unsigned nPP = items[i - 1].playableFrames;
                    const unsigned headP = headIn(nPP, t);
                    const unsigned L = (nPP - std::min(headP, nPP)) + tailE;
                    const double ratio = L ? double((nPP - std::min(headP, nPP)) + local) / L : 0.0;
                    t->GetEntryOpacityAndAlphas(ratio, &A, &B, nullptr, nullptr, &flag);
                    P = prev;
                }
            }
            prev->UnlockTransition();
            if (P) {
                // P goes on from the frame after the last one it showed, as its sound does. Its
                // trim-out frame is rounded on the source while its length is counted down, so
                // going on from there would skip a frame when the two disagree.
                unsigned pin = 0;
                if ((status = P->GetTrimPoints(playRate_, playScale_, &pin, nullptr))) break;
                pPosition = pin + (F - items[i - 1].startFrame);
                pOpacityFrames = double(pPosition);
            }
        }
        // This entry's own transition into the next one.
        Visual* N = nullptr;
        E->LockTransition();
        if (auto* t = E->GetTransition()) {
            const unsigned headE = headIn(nP, t);
            if (headE <= local && i + 1 < track.size()) {
                const unsigned nPN = items[i + 1].playableFrames;
                const unsigned tailN = tailIn(nPN, t);
                const unsigned L = (nP - headE) + tailN;
                const double ratio = L ? double(local - headE) / L : 0.0;
                t->GetEntryOpacityAndAlphas(ratio, &C, &D, nullptr, nullptr, &flag);
                N = track[i + 1];
            }
        }
        E->UnlockTransition();

        if (P) {
            if ((status = BuildVisualNode(kind, P, F, int(pPosition), false, true, pOpacityFrames, A, 1.0, record,
                                          &pushed)))
                break;
        }
        if ((status = BuildVisualNode(kind, E, F, int(local), true, false, double(local) + tin, B * C, B, record,
                                      &pushed)))
            break;
        if (N) {
            unsigned nin = 0;
            if ((status = N->GetTrimPoints(playRate_, playScale_, &nin, nullptr))) break;
            const long long pos = std::max(0LL, (long long)nin - (long long)(nP - local));
            if ((status = BuildVisualNode(kind, N, F, int(pos), false, false, double(pos), D, D, record, &pushed)))
                break;
        }
    }
    if (!pushed || !record->IsValid()) {
        if (kind < 1 || kind > 3) return Failed;
        PushBackground(record, F);
    }
    return status;
}

unsigned QBMediaPlayerPlayList::GetNormalizedRenderInfo(double location, QBMediaPlayerPlayListRenderInfoVisual* record)
{
    if (!valid_) return NotValid;
    if (!record) return BadArgument;
    if (SupportsSubframeRendering()) return GetSubframeRenderInfo(location, record);
    // Outside [0, 1] there is no frame of the playlist: the background, as past the end.
    unsigned total;
    {
        std::scoped_lock l(visualTracksMapLock_);
        total = totalPlayableFrames_;
    }
    if (!(location >= 0.0 && location <= 1.0)) return GetFrameIndexRenderInfo(total, record);
    const unsigned frame = QBMediaPlayerMath::PointToFrame(location, total);
    return GetFrameIndexRenderInfo(frame, record);
}

// A one-clip editing playlist scrubs through its source: the location picks the source frame
// directly, so a source with more frames than the playlist shows every one of them.
unsigned QBMediaPlayerPlayList::GetSubframeRenderInfo(double location, QBMediaPlayerPlayListRenderInfoVisual* record)
{
    std::lock_guard<std::mutex> g(visualTracksMapLock_);
    if (visualTracksMap_.size() != 1 || visualTracksMap_.begin()->first != 0 ||
        visualTracksMap_.begin()->second.size() != 1)
        return Unsupported;
    Visual* e = visualTracksMap_.begin()->second[0];
    if (!e || e->GetType() != QBMediaPlayerPlayListEntry::TypeVideo) return Unsupported;
    double in = 0, out = 1;
    if (e->GetNormalizedPointIn(&in) != Success || e->GetNormalizedPointOut(&out) != Success ||
        std::fabs(in) > 1e-9 || std::fabs(out - 1.0) > 1e-9)
        return Unsupported;
    record->SetBackgroundColor(backgroundColor_[0], backgroundColor_[1], backgroundColor_[2], backgroundColor_[3]);
    record->SetFrameDimensions(frameWidth_, frameHeight_);
    const double at = totalPlayableFrames_ == 0 ? 0.0 : double(totalPlayableFrames_ - 1) * location;
    const unsigned frame = at > 0 ? unsigned(std::min(at + 0.5, 4294967295.0)) : 0;  // NaN gives 0
    record->SetPlayListFrameIndex(frame);
    if (!(location >= 0.0 && location <= 1.0)) return PushBackground(record, frame);

    bool pushed = false;
    unsigned source = 0;
    unsigned status = e->MapPlaybackLocationToSourceFrameIndexAllowingSubframes(playRate_, playScale_, location,
                                                                                &source);
    if (status == Success) {
        double opacity = 1.0, v;
        if (e->GetOpacity(&v) == Success) opacity *= v;
        if (e->GetRampedOpacityValue(location, &v) == Success) opacity *= v;
        if (e->GetFadeValue(playRate_, playScale_, location, &v) == Success) opacity *= v;
        status = PushVideoNode(record->GetType(), e, frame, source, opacity, record, &pushed);
    }
    if (!pushed || !record->IsValid()) {
        const unsigned kind = record->GetType();
        if (kind < 1 || kind > 3) return Failed;
        PushBackground(record, frame);
    }
    return status;
}

unsigned QBMediaPlayerPlayList::GetPrerenderInfoVisual(QBMediaPlayerPlayListEntry::Type kind,
                                                       QBMediaPlayerPlayListRenderInfoVisual* record)
{
    if (!valid_) return NotValid;
    if (kind != QBMediaPlayerPlayListEntry::TypeTitle || !record) return BadArgument;
    record->Clear(true);
    std::lock_guard<std::mutex> g(visualTracksMapLock_);
    for (auto& [i, track] : visualTracksMap_)
        for (Visual* e : track) {
            if (!e) return Failed;
            if (e->GetType() != QBMediaPlayerPlayListEntry::TypeTitle) continue;
            auto* title = dynamic_cast<QBMediaPlayerPlayListEntryVisualTitle*>(e);
            if (!title) return Failed;
            TitleNode* n = makeNode<TitleNode, QBMediaPlayerPlayListRenderInfoVisualNodeTitleSync,
                                    QBMediaPlayerPlayListRenderInfoVisualNodeTitleCollisionDetection>(
                record->GetType(), e);
            if (!n) return OutOfMemory;
            title->GetTitleString(&n->titleText);
            title->GetStringAttribute(&n->stringAttribute);
            n->entryGUID = e->GetGUID();
            if (unsigned s = PushVisual(record, n)) return s;
        }
    return Success;
}

bool QBMediaPlayerPlayList::PlayListVisualContentsRequireScaling()
{
    if (!valid_) return false;
    std::lock_guard<std::mutex> g(visualTracksMapLock_);
    for (auto& [i, track] : visualTracksMap_)
        for (Visual* e : track) {
            if (!e || e->GetType() != QBMediaPlayerPlayListEntry::TypeVideo) continue;
            double sx, sy, ox, oy, par;
            if (e->GetScalingFactors(&sx, &sy) == Success && (!nearOne(sx) || !nearOne(sy))) return true;
            QBMediaPlayerPlayListEntryVisual::AutoFit mode;
            unsigned w, h;
            if (e->GetAutoFit(&mode) == Success && mode != QBMediaPlayerPlayListEntryVisual::AutoFitNone &&
                e->GetFrameDimensions(&w, &h) == Success &&
                QBMediaPlayerPlayListEntryVisual::GetAutoFitImageProperties(mode, w, h, frameWidth_, frameHeight_,
                                                                            &sx, &sy, &ox, &oy) == Success &&
                (!nearOne(sx) || !nearOne(sy)))
                return true;
            if (e->GetPixelAspectRatio(&par) == Success && !nearOne(par)) return true;
        }
    return false;
}

// ---- Per-frame audio render info ----

namespace {

using ANode = QBMediaPlayerPlayListRenderInfoAudibleNode;

// tin × spf, taken as the whole number it lies within 1e-9 of.
long long snappedSamples(unsigned frames, double spf)
{
    const double v = double(frames) * spf;
    const double w = std::floor(v + 0.5);
    if (std::fabs(v - w) <= 1e-9) return (long long)w;
    return (long long)v;
}

}  // namespace

unsigned QBMediaPlayerPlayList::GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(
    unsigned F, QBMediaPlayerPlayListRenderInfoAudible* record)
{
    if (!valid_) return NotValid;
    if (!record) return BadArgument;
    record->Clear(true);
    std::lock_guard<std::mutex> g(audibleTracksMapLock_);
    unsigned nF = 0;
    double spf = 0;
    if (unsigned s = Audible::GetNumAudioSamplesAtVideoFrame(playRate_, playScale_, audioSampleRate_, F, &nF)) return s;
    if (unsigned s = Audible::GetNumAudioSamplesPerVideoFrameReal(playRate_, playScale_, audioSampleRate_, &spf))
        return s;
    // Samples before playlist frame x: consecutive frames then tile the source exactly.
    auto before = [&](unsigned x) {
        unsigned n = 0;
        Audible::GetNumAudioSamplesInVideoSegment(playRate_, playScale_, audioSampleRate_, x, &n);
        return (long long)n;
    };
    auto silent = [&]() {
        ANode::Subsection sub;
        sub.frameCount = nF;
        sub.sampleRate = audioSampleRate_;
        return sub;
    };
    auto pushNode = [&](const ANode::Subsection& sub) {
        auto* n = new ANode;
        n->subsections.push_back(sub);
        unsigned s = record->PushBackRenderInfoAudibleNode(&n, true);
        delete n;
        return s;
    };
    if (F >= totalPlayableFrames_) {
        record->SetPlayListFrameIndex(F);
        record->SetAudioFrameCount(nF);
        pushNode(silent());
        return BadArgument;
    }
    record->SetPlayListFrameIndex(F);
    record->SetAudioFrameCount(nF);
    const long long atF = before(F);

    // One subsection of X; `first` is the source sample the frame starts at, `opacityFrames`
    // the frames from X's source start its gain ramp and fade are read at.
    auto build = [&](Audible* x, long long first, double opacityFrames, double g0, double g1,
                     ANode::Subsection* sub) -> bool {
        *sub = silent();
        sub->transitionGainStart = g0;
        sub->transitionGainEnd = g1;
        const unsigned type = x->GetType();
        if (type != QBMediaPlayerPlayListEntry::TypeClipAudio && type != QBMediaPlayerPlayListEntry::TypeStandaloneAudio)
            return true;
        auto* file = dynamic_cast<QBMediaPlayerPlayListEntryAudibleFileBasedAudio*>(x);
        if (!file) return false;
        if (!file->RampedSpeedIsConstantUnitySpeed()) return true;
        unsigned total = 0;
        x->GetTotalNumPlayListFrames(playRate_, playScale_, &total);
        const double p = positionOn(opacityFrames, total);
        double gain = 1.0, v;
        if (file->GetFileName(&sub->fileName) || file->GetDataFormat(&sub->dataFormat) ||
            file->GetTrackIndex(&sub->trackIndex) || file->GetNormalizedMasterGain(&v))
            return false;
        gain *= v;
        if (x->GetRampedGainValue(p, &v) == Success) gain *= v;
        if (x->GetFadeValue(playRate_, playScale_, p, &v) == Success) gain *= v;
        sub->gain = file->IsMuted() ? 0.0 : gain;
        sub->entryGUID = x->GetGUID();
        sub->sourceStartFrame = unsigned(std::clamp(first, 0LL, (long long)0xFFFFFFFF));
        return true;
    };

    for (auto& [trackIndex, track] : audibleTracksMap_) {
        auto r = audibleTracksFastSearch_.find(trackIndex);
        if (r == audibleTracksFastSearch_.end()) continue;
        unsigned i;
        if (r->second.GetEntryIndex(F, &i) != Success || i >= track.size()) continue;
        Audible* E = track[i];
        if (r->second.entries[i].entry != E) continue;
        const auto& items = r->second.entries;
        const unsigned S = items[i].startFrame, nP = items[i].playableFrames;
        unsigned tin = 0, nT = 0;
        if (E->GetTotalNumPlayListFrames(playRate_, playScale_, &nT) ||
            E->GetPlayListTrimPoints(playRate_, playScale_, &tin, nullptr))
            continue;
        const unsigned local = F - S;
        double eBack0 = 1, eBack1 = 1, eFront0 = 1, eFront1 = 1;
        bool ok = true;

        if (i > 0) {
            Audible* P = track[i - 1];
            ANode::Subsection sub;
            bool drawP = false;
            double f0 = 1, f1 = 1;
            P->LockTransition();
            if (auto* t = P->GetTransition()) {
                const unsigned tailE = tailIn(nP, t);
                if (local < tailE) {
                    const unsigned nPP = items[i - 1].playableFrames;
                    const unsigned headP = std::min(headIn(nPP, t), nPP);
                    const unsigned L = tailE + (nPP - headP);
                    const double q = double(nPP - headP) + local;
                    t->GetGains(L ? q / L : 0.0, &f0, &eBack0);
                    t->GetGains(L ? (q + 1) / L : 0.0, &f1, &eBack1);
                    drawP = true;
                }
            }
            P->UnlockTransition();
            if (drawP) {
                unsigned pin = 0;
                P->GetPlayListTrimPoints(playRate_, playScale_, &pin, nullptr);
                const long long first = snappedSamples(pin, spf) + atF - before(items[i - 1].startFrame);
                ok = build(P, first, double(F - items[i - 1].startFrame) + pin, f0, f1, &sub) && !pushNode(sub);
            }
        }
        if (!ok) break;

        E->LockTransition();
        Audible* N = nullptr;
        double b0 = 1, b1 = 1;
        if (auto* t = E->GetTransition()) {
            const unsigned headE = headIn(nP, t);
            if (local >= headE && i + 1 < track.size()) {
                const unsigned tailN = tailIn(items[i + 1].playableFrames, t);
                const unsigned L = (nP - headE) + tailN;
                t->GetGains(L ? double(local - headE) / L : 0.0, &eFront0, &b0);
                t->GetGains(L ? double(local + 1 - headE) / L : 0.0, &eFront1, &b1);
                N = track[i + 1];
            }
        }
        E->UnlockTransition();
        if (N) {
            unsigned nin = 0;
            N->GetPlayListTrimPoints(playRate_, playScale_, &nin, nullptr);
            // N plays the material before its in point while E ends.
            const long long first = snappedSamples(nin, spf) - (before(S + nP) - atF);
            const long long pos = std::max(0LL, (long long)nin - (long long)(nP - local));
            ANode::Subsection sub;
            if (!build(N, first, double(pos), b0, b1, &sub) || pushNode(sub)) break;
        }
        ANode::Subsection sub;
        const long long first = snappedSamples(tin, spf) + atF - before(S);
        if (!build(E, first, double(local) + tin, eFront0 * eBack0, eFront1 * eBack1, &sub) || pushNode(sub)) break;
    }
    if (record->NodesUnsynced().empty()) pushNode(silent());
    return Success;
}

unsigned QBMediaPlayerPlayList::GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndexAndAudioTrackIndex(
    unsigned, unsigned, QBMediaPlayerPlayListRenderInfoAudible*)
{
    return Unsupported;
}

// ---- Placing and removing ----

namespace {

// A copied or handed-over audible entry without a video grid takes the playlist's.
void adoptGrid(QBMediaPlayerPlayListEntryAudible* a, unsigned rate, unsigned scale, bool always)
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

void adoptGrid(QBMediaPlayerPlayListEntryVisual*, unsigned, unsigned, bool) {}

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

template <class Track>
void renumber(Track& t)
{
    for (unsigned k = 0; k < t.size(); ++k) t[k]->SetEntryIndex(k);
}

}  // namespace

// The cuts that trim a neighbour. Points move by whole frames of 1 ÷ N, the unit in which the
// entries measure their playable length, so a cut keeps exactly the frames asked for (a step of
// 1 ÷ (N − 1) would measure one frame short). Variable-length visual entries are resized.
template <class E>
unsigned QBMediaPlayerPlayList::CutKeepFirst(E* e, unsigned k)
{
    if constexpr (std::is_same_v<E, Visual>) {
        if (auto* v = dynamic_cast<QBMediaPlayerPlayListEntryVisualVariableLengthSource*>(e)) {
            if (unsigned s = v->SetOriginalNumFrames(k)) return s;
            v->SetNormalizedPointIn(0.0);
            return v->SetNormalizedPointOut(1.0);
        }
    }
    unsigned N = 0;
    double in = 0;
    if (unsigned s = Untrimmed(e, &N)) return s;
    e->GetNormalizedPointIn(&in);
    return e->SetNormalizedPointOut(clamp01(N == 0 ? in : in + double(k) / double(N)));
}

template <class E>
unsigned QBMediaPlayerPlayList::CutKeepLast(E* e, unsigned k)
{
    if constexpr (std::is_same_v<E, Visual>) {
        if (dynamic_cast<QBMediaPlayerPlayListEntryVisualVariableLengthSource*>(e)) return CutKeepFirst(e, k);
    }
    unsigned N = 0;
    double out = 1;
    if (unsigned s = Untrimmed(e, &N)) return s;
    e->GetNormalizedPointOut(&out);
    return e->SetNormalizedPointIn(clamp01(N == 0 ? out : out - double(k) / double(N)));
}

template <class E>
unsigned QBMediaPlayerPlayList::CutDropFirst(E* e, unsigned d, bool splitTail)
{
    unsigned N = 0, P = 0;
    if (unsigned s = Untrimmed(e, &N)) return s;
    if (unsigned s = Playable(e, &P)) return s;
    if constexpr (std::is_same_v<E, Visual>) {
        if (dynamic_cast<QBMediaPlayerPlayListEntryVisualVariableLengthSource*>(e)) {
            if ((splitTail ? P : N) < d || P <= d) return BadArgument;
            return CutKeepFirst(e, P - d);
        }
    }
    double in = 0;
    e->GetNormalizedPointIn(&in);
    return e->SetNormalizedPointIn(clamp01(N == 0 ? in : in + double(d) / double(N)));
}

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
        if (it == tracks.end() ? entryIndex != 0 : entryIndex > it->second.size()) return BadArgument;
        copy = K::copy(entry);
        if (!copy) return Failed;
        adoptGrid(copy, playRate_, playScale_, false);
        auto& t = tracks[track];
        t.insert(t.begin() + entryIndex, copy);
        renumber(t);
        K::mark(this, track);
    }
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

        if (F >= T) {
            E* e = copy ? K::copy(entry) : entry;
            if (!e) return Failed;
            if constexpr (std::is_same_v<E, Audible>) adoptGrid(e, playRate_, playScale_, true);
            E* gap = nullptr;
            if (F > T) {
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
            if (tIt == tracks.end() || items.size() != tIt->second.size()) return Failed;
            auto& t = tIt->second;
            unsigned i1;
            if (rIt->second.GetEntryIndex(F, &i1) != Success || t[i1] != items[i1].entry) return Failed;
            E* E1 = t[i1];
            const unsigned S1 = items[i1].startFrame, P1 = items[i1].playableFrames;
            const unsigned long long end1 = (unsigned long long)S1 + P1;
            unsigned N1 = 0;
            if (Untrimmed(E1, &N1)) return Failed;
            const bool isPlaceholder = K::placeholder(E1);
            unsigned L = 0;
            if (unsigned s = Playable(entry, &L)) return s;
            if (L == 0) return BadArgument;
            const unsigned long long last = (unsigned long long)F + L - 1;
            bool hasI2 = last < T;
            unsigned i2 = 0;
            if (hasI2 && rIt->second.GetEntryIndex(unsigned(last), &i2) != Success) return Failed;
            E* e = copy ? K::copy(entry) : entry;
            if (!e) return BadArgument;
            if constexpr (std::is_same_v<E, Audible>) adoptGrid(e, playRate_, playScale_, true);
            const unsigned long long newEnd = (unsigned long long)F + L;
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
                if (unsigned s = CutDropFirst(E1, L, false)) return release(e), s;
                rebuilt.push_back(e);
                rebuilt.insert(rebuilt.end(), t.begin() + i1, t.end());
            } else if ((isPlaceholder || split) && newEnd < end1) {
                E* head = K::copy(E1);
                if (!head) return release(e), BadArgument;
                head->SetTransition(nullptr);
                if (unsigned s = CutKeepFirst(head, F - S1)) return delete head, release(e), s;
                if (unsigned s = CutDropFirst(E1, unsigned(newEnd - S1), true)) return delete head, release(e), s;
                rebuilt.push_back(head);
                rebuilt.push_back(e);
                rebuilt.insert(rebuilt.end(), t.begin() + i1, t.end());
            } else {
                if (unsigned s = CutKeepFirst(E1, F - S1)) return release(e), s;
                rebuilt.push_back(E1);
                rebuilt.push_back(e);
                rebuilt.insert(rebuilt.end(), t.begin() + i1 + 1, t.end());
            }
            t.swap(rebuilt);
            renumber(t);
            K::mark(this, track);
            // Destroyed entries are detached, so no partner keeps a record naming them.
            for (E* d : dropped) {
                DetachPlayListEntry(d);
                delete d;
            }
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
        if (entryIndex < t.size()) {
            E* removed = t[entryIndex];
            t.erase(t.begin() + entryIndex);
            renumber(t);
            K::mark(this, track);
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

unsigned QBMediaPlayerPlayList::GetTrackAndEntryIndicesFromInternalEntryAddress(QBMediaPlayerPlayListEntry* entry,
                                                                                unsigned* track, unsigned* index,
                                                                                bool lock)
{
    if (!valid_) return NotValid;
    if (!entry || !track || !index) return BadArgument;
    auto find = [&](auto& tracks) {
        for (auto& [ti, t] : tracks) {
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

template <class E, class T>
unsigned QBMediaPlayerPlayList::SetTransitionOn(E* entry, T* t, const std::string& expectedGUID)
{
    if (!valid_) return NotValid;
    if (!entry) return BadArgument;
    using K = Kind<E>;
    unsigned track, index, status;
    {
        std::lock_guard<std::mutex> g(K::lock(this));
        if (GetTrackAndEntryIndicesFromInternalEntryAddress(entry, &track, &index, false)) return Failed;
        if (!expectedGUID.empty() && expectedGUID != entry->GetGUID().Get()) return BadArgument;
        status = entry->SetTransition(t);
    }
    ParsePlayList(K::type, int(track), true);
    return status;
}

unsigned QBMediaPlayerPlayList::SetPlayListEntryTransitionVisual(Visual* entry,
                                                                 QBMediaPlayerPlayListEntryTransitionVisual* t,
                                                                 const std::string& expectedGUID)
{
    return SetTransitionOn(entry, t, expectedGUID);
}

unsigned QBMediaPlayerPlayList::SetPlayListEntryTransitionAudible(Audible* entry,
                                                                  QBMediaPlayerPlayListEntryTransitionAudible* t,
                                                                  const std::string& expectedGUID)
{
    return SetTransitionOn(entry, t, expectedGUID);
}

// ---- Attachments ----

unsigned QBMediaPlayerPlayList::AttachPlayListEntryVisualAndAudible(Visual* visual, Audible* audible)
{
    if (!valid_) return NotValid;
    if (!visual || !audible) return BadArgument;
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
    if (attachmentsByVisualGUID_.count(v) || attachmentsByAudibleGUID_.count(a)) return Failed;
    attachmentsByVisualGUID_[v] = {a, audible};
    attachmentsByAudibleGUID_[a] = {v, visual};
    return Success;
}

unsigned QBMediaPlayerPlayList::DetachPlayListEntry(QBMediaPlayerPlayListEntry* entry)
{
    if (!valid_) return NotValid;
    const bool visual = QBMediaPlayerPlayListEntry::IsVisualEntry(entry);
    if (!entry || (!visual && !QBMediaPlayerPlayListEntry::IsAudibleEntry(entry))) return BadArgument;
    std::lock_guard<std::mutex> g(attachmentsLock_);
    auto& own = visual ? attachmentsByVisualGUID_ : attachmentsByAudibleGUID_;
    auto& other = visual ? attachmentsByAudibleGUID_ : attachmentsByVisualGUID_;
    auto it = own.find(entry->GetGUID().Get());
    if (it == own.end() || it->second.partnerEntry == nullptr) return Failed;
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
    if (vt != at || vp != ap) return BadArgument;
    Visual* sv = nullptr;
    Audible* sa = nullptr;
    if (unsigned s = SetPlayListEntryVisualAtPlayListFrameIndex(visual, visualTrack, frame, true, true, true, true, &sv))
        return s;
    if (unsigned s = SetPlayListEntryAudibleAtPlayListFrameIndex(audible, audibleTrack, frame, true, true, true, true,
                                                                 &sa))
        return s;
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

// ---- Persistence ----

namespace {

using Node = QBMediaPlayerSerializationObject;

// Deletes a map's children unless released.
struct ChildGuard {
    Node::NumericMapType map;
    ~ChildGuard()
    {
        for (auto& [k, c] : map) delete c;
    }
};

template <class Tracks>
unsigned writeTracks(Tracks& tracks, Node* out)
{
    ChildGuard trackNodes;
    for (auto& [index, t] : tracks) {
        ChildGuard entries;
        for (auto* e : t) {
            Node* en = Node::Create();
            if (!en) return OutOfMemory;
            if (!entries.map.emplace(e->GetEntryIndex(), en).second) {
                delete en;
                return Failed;
            }
            if (unsigned s = e->Serialize(en)) return s;
        }
        Node* entriesNode = Node::Create();
        if (!entriesNode) return OutOfMemory;
        entriesNode->SetMap(entries.map);
        Node* trackNode = Node::Create();
        if (!trackNode) {
            delete entriesNode;
            return OutOfMemory;
        }
        Node::NumericMapType one{{1040, entriesNode}};
        trackNode->SetMap(one);
        trackNodes.map[index] = trackNode;
    }
    return out->SetMap(trackNodes.map);
}

}  // namespace

unsigned QBMediaPlayerPlayList::Serialize(QBMediaPlayerSerializationObject* node)
{
    if (!valid_) return NotValid;
    if (!node) return BadArgument;
    std::lock_guard<std::mutex> lv(visualTracksMapLock_);
    std::lock_guard<std::mutex> la(audibleTracksMapLock_);
    std::lock_guard<std::mutex> lt(attachmentsLock_);
    unsigned head, rate, scale;
    double in, out;
    {
        std::lock_guard<std::mutex> g(playRateLock_);
        rate = playRate_;
        scale = playScale_;
    }
    {
        std::lock_guard<std::mutex> g(pointsLock_);
        in = normalizedPointIn_;
        out = normalizedPointOut_;
    }
    head = playHeadFrameIndex_;  // a single aligned word; the play head lock sits above these
    QBMediaPlayerNodeWriter w;
    w.UInt32(1025, frameWidth_);
    w.UInt32(1026, frameHeight_);
    w.UInt32(1027, audioSampleRate_);
    w.Double(1028, pixelAspectRatio_);
    w.UInt32(1029, rate);
    w.UInt32(1030, scale);
    w.UInt32(1031, head);
    w.Double(1032, in);
    w.Double(1033, out);
    for (unsigned k = 0; k < 4; ++k) w.Double(1034 + k, backgroundColor_[k]);
    w.Child(1038, [&](Node* c) { return writeTracks(visualTracksMap_, c); });
    w.Child(1039, [&](Node* c) { return writeTracks(audibleTracksMap_, c); });
    w.Child(1041, [&](Node* c) {
        ChildGuard pairs;
        unsigned long long counter = 0;
        for (auto& [v, record] : attachmentsByVisualGUID_) {
            QBMediaPlayerNodeWriter pw;
            pw.Guid(1042, QBMediaPlayerCrossPlatformGUID(v));
            pw.Guid(1043, QBMediaPlayerCrossPlatformGUID(record.partnerGUID));
            Node* pn = Node::Create();
            if (!pn) return OutOfMemory;
            pairs.map[counter++] = pn;
            if (unsigned s = pw.Commit(pn, "")) return s;
            pn->ClearSerializedClassName();
        }
        return c->SetMap(pairs.map);
    });
    w.Enum(1044, int(templateLockState_));
    return w.Commit(node, kClassName);
}

unsigned QBMediaPlayerPlayList::SetTemplateLockState(TemplateLockState state)
{
    if (!valid_) return NotValid;
    const bool changed = (templateLockState_ != 0) != (state != 0);
    templateLockState_ = state;
    if (changed) SetPlayListPropertiesHaveChanged(true);
    return Success;
}

namespace {

// Entries read from a node, owned until they are handed to the playlist.
template <class E>
struct ReadTracks {
    std::map<unsigned, std::vector<E*>> tracks;
    ~ReadTracks()
    {
        for (auto& [i, t] : tracks)
            for (E* e : t) delete e;
    }
};

unsigned childMap(const Node* n, Node::NumericMapType* map)
{
    if (!n) return Failed;
    if (n->GetLowLevelRepresentationType() != Node::NumericMap) return Refused;
    return n->GetMap(map) == Success ? Success : Refused;
}

template <class E, class Create>
unsigned readTracks(const Node* n, Create create, ReadTracks<E>* out, std::map<std::string, E*>* byGUID)
{
    Node::NumericMapType tracks;
    if (unsigned s = childMap(n, &tracks)) return s;
    for (auto& [key, trackNode] : tracks) {
        if (key > 0xFFFFFFFFull) return BadArgument;
        Node::NumericMapType track, entries;
        if (unsigned s = childMap(trackNode, &track)) return s == Failed ? BadArgument : s;
        auto it = track.find(1040);
        if (it == track.end()) return BadArgument;
        if (unsigned s = childMap(it->second, &entries)) return s == Failed ? BadArgument : s;
        auto& t = out->tracks[unsigned(key)];
        // Keys 0, 1, 2 … without gaps; checked before anything is built from a count.
        for (unsigned long long k = 0; k < entries.size(); ++k) {
            auto e = entries.find(k);
            if (e == entries.end() || !e->second) return BadArgument;
            E* entry = create(e->second);
            if (!entry) return BadArgument;
            t.push_back(entry);
            entry->SetEntryIndex(unsigned(k));
            if (!byGUID->emplace(entry->GetGUID().Get(), entry).second) return Failed;
        }
    }
    return Success;
}

// ---- Missing media on reading ----

bool opensForReading(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// A video or file-based audio entry whose file has gone, re-pointed at the file the
// application names; null when there is no answer or the new file cannot take its place.
QBMediaPlayerPlayListEntryVisual* repointed(QBMediaPlayerPlayListNotifications& n, QBMediaPlayerPlayListEntryVisual* e)
{
    auto* video = dynamic_cast<QBMediaPlayerPlayListEntryVisualVideo*>(e);
    std::string name, newName;
    if (!video || video->GetFileName(&name) != Success || n.GetMissingFileNameViaCallback(name, &newName) != Success ||
        newName.empty())
        return nullptr;
    return QBMediaPlayerPlayListEntryVisualVideo::Create(newName, *video);
}

QBMediaPlayerPlayListEntryAudible* repointed(QBMediaPlayerPlayListNotifications& n, QBMediaPlayerPlayListEntryAudible* e)
{
    using ClipAudio = QBMediaPlayerPlayListEntryAudibleClipAudio;
    using StandaloneAudio = QBMediaPlayerPlayListEntryAudibleStandaloneAudio;
    auto* file = dynamic_cast<QBMediaPlayerPlayListEntryAudibleFileBasedAudio*>(e);
    std::string name, newName;
    unsigned track = 0;
    if (!file || file->GetFileName(&name) != Success || file->GetTrackIndex(&track) != Success ||
        n.GetMissingFileNameViaCallback(name, &newName) != Success || newName.empty())
        return nullptr;
    if (auto* clip = dynamic_cast<ClipAudio*>(e)) return ClipAudio::Create(newName, track, *clip);
    if (auto* music = dynamic_cast<StandaloneAudio*>(e)) return StandaloneAudio::Create(newName, track, *music);
    return nullptr;
}

// Whether the entry's media are where it says: the file of a video or file-based audio entry,
// the default font of a title. A title whose font has gone takes the one the application
// names, when that opens; a failure to read or store its style is left in `status`.
// A project names the same clip in many entries: within one reading each file is probed once
// for each kind (the video probe and the audio probe answer different questions), except that
// a file found missing is probed again after the application was asked about a missing file.
using ProbedFiles = std::map<std::string, bool>;

template <class FileEntry>
bool probedOnce(FileEntry* e, ProbedFiles* probed)
{
    std::string name;
    if (e->GetFileName(&name) != Success) return e->FileExistsOnDisk();
    auto [at, fresh] = probed->try_emplace(name, false);
    if (fresh) at->second = e->FileExistsOnDisk();
    return at->second;
}

bool mediaPresent(QBMediaPlayerPlayListNotifications&, QBMediaPlayerPlayListEntryAudible* e, unsigned*,
                  ProbedFiles* probed)
{
    auto* file = dynamic_cast<QBMediaPlayerPlayListEntryAudibleFileBasedAudio*>(e);
    return !file || probedOnce(file, probed);
}

bool mediaPresent(QBMediaPlayerPlayListNotifications& n, QBMediaPlayerPlayListEntryVisual* e, unsigned* status,
                  ProbedFiles* probed)
{
    if (auto* video = dynamic_cast<QBMediaPlayerPlayListEntryVisualVideo*>(e)) return probedOnce(video, probed);
    auto* title = dynamic_cast<QBMediaPlayerPlayListEntryVisualTitle*>(e);
    if (!title) return true;
    QBMediaPlayerStringAttribute style;
    if ((*status = title->GetStringAttribute(&style)) != Success) return true;
    std::string font, token, newFont, newToken;
    // Without a font for the whole text there is nothing to look for: the title stays.
    if (style.GetFontName(&font) != Success || opensForReading(font)) return true;
    style.GetOSSpecificFontToken(&token);
    if (n.GetMissingFontPropertiesViaCallback(font, token, &newFont, &newToken) != Success ||
        !opensForReading(newFont))
        return false;
    style.SetFontName(newFont);
    style.ClearOSSpecificFontTokens();
    if (!newToken.empty()) style.SetOSSpecificFontToken(newToken);
    *status = title->SetStringAttribute(style);
    return true;
}

// Repairs or leaves out every entry whose media are missing; the GUIDs of the entries left
// out are collected so that their attached partners go too. The application's queries run
// here, before the playlist is locked.
template <class E>
unsigned repairMissingMedia(QBMediaPlayerPlayListNotifications& n, ReadTracks<E>* tracks,
                            std::map<std::string, E*>* byGUID, std::set<std::string>* dropped)
{
    ProbedFiles probed;
    for (auto& [index, t] : tracks->tracks) {
        for (std::size_t k = 0; k < t.size();) {
            E* e = t[k];
            unsigned status = Success;
            if (mediaPresent(n, e, &status, &probed)) {
                if (status != Success) return status;
                ++k;
                continue;
            }
            const std::string guid = e->GetGUID().Get();
            E* replacement = repointed(n, e);
            // The user may have brought files back while asked (a drive plugged in again): what
            // was missing is probed anew, what was there stays known.
            std::erase_if(probed, [](const auto& file) { return !file.second; });
            delete e;
            if (replacement) {
                t[k] = replacement;
                (*byGUID)[guid] = replacement;
                ++k;
            } else {
                t.erase(t.begin() + std::ptrdiff_t(k));
                byGUID->erase(guid);
                dropped->insert(guid);
            }
        }
        renumber(t);
    }
    return Success;
}

// Leaves out an entry whose attached partner was left out. False when the entry is already
// part of an attachment read before, which a well-formed file never has.
template <class E>
bool removeAttachedPartner(ReadTracks<E>* tracks, std::map<std::string, E*>* byGUID, const std::string& guid,
                           const std::set<E*>& attached)
{
    auto it = byGUID->find(guid);
    if (it == byGUID->end()) return true;
    if (attached.count(it->second)) return false;
    for (auto& [index, t] : tracks->tracks) {
        auto at = std::find(t.begin(), t.end(), it->second);
        if (at == t.end()) continue;
        t.erase(at);
        renumber(t);
        break;
    }
    delete it->second;
    byGUID->erase(it);
    return true;
}

}  // namespace

unsigned QBMediaPlayerPlayList::Deserialize(QBMediaPlayerSerializationObject* node)
{
    if (!valid_) return NotValid;
    // Everything is checked before the playlist changes: a wrong node leaves it as it was.
    if (!node || node->GetSerializedClassName() != kClassName) return BadArgument;
    if (node->GetVersion() != 0) return Failed;
    QBMediaPlayerNodeReader r(node);
    if (!r.Ok()) return Failed;
    for (unsigned long long k = 1025; k <= 1041; ++k)
        if (k != 1040 && !r.Find(k)) return Failed;
    unsigned width, height, sampleRate, rate, scale, head;
    double par, in, out, bg[4];
    int lockState = int(TemplateNotLocked);
    if (!r.UInt32(1025, &width) || !r.UInt32(1026, &height) || !r.UInt32(1027, &sampleRate) ||
        !r.Double(1028, &par) || !r.UInt32(1029, &rate) || !r.UInt32(1030, &scale) || !r.UInt32(1031, &head) ||
        !r.Fraction(1032, &in) || !r.Fraction(1033, &out) || !r.Fraction(1034, &bg[0]) || !r.Fraction(1035, &bg[1]) ||
        !r.Fraction(1036, &bg[2]) || !r.Fraction(1037, &bg[3]) || !r.OptEnum(1044, &lockState))
        return Refused;
    // A grid or size of zero would be divided by later.
    if (width == 0 || height == 0 || rate == 0 || scale == 0 || !(par > 0.0) ||
        (lockState != TemplateNotLocked && lockState != TemplateLocked))
        return BadArgument;

    ReadTracks<Visual> visual;
    ReadTracks<Audible> audible;
    std::map<std::string, Visual*> visualByGUID;
    std::map<std::string, Audible*> audibleByGUID;
    if (unsigned s = readTracks(r.Find(1038), [](Node* n) { return Visual::Create(n); }, &visual, &visualByGUID))
        return s;
    if (unsigned s = readTracks(r.Find(1039), [](Node* n) { return Audible::Create(n); }, &audible, &audibleByGUID))
        return s;
    std::set<std::string> droppedVisual, droppedAudible;
    if (unsigned s = repairMissingMedia(notifications_, &visual, &visualByGUID, &droppedVisual)) return s;
    if (unsigned s = repairMissingMedia(notifications_, &audible, &audibleByGUID, &droppedAudible)) return s;
    for (auto& [i, t] : audible.tracks)
        for (Audible* a : t) adoptGrid(a, rate, scale, false);
    // Visual and audible GUIDs share one namespace: an entry is named once in the whole file.
    for (auto& [g, e] : visualByGUID)
        if (audibleByGUID.count(g)) return Failed;

    // Attachments must name entries that are in the file.
    std::vector<std::pair<Visual*, Audible*>> pairs;
    {
        Node::NumericMapType attachments;
        if (unsigned s = childMap(r.Find(1041), &attachments)) return s;
        std::set<Visual*> seenV;
        std::set<Audible*> seenA;
        for (auto& [k, pn] : attachments) {
            QBMediaPlayerNodeReader pr(pn);
            if (!pr.Ok()) return Refused;
            QBMediaPlayerCrossPlatformGUID vg, ag;
            if (!pr.Has(1042) || !pr.Has(1043)) return BadArgument;
            if (!pr.Guid(1042, &vg) || !pr.Guid(1043, &ag)) return Refused;
            // A clip whose picture or sound is missing loses its attached partner too.
            const bool visualDropped = droppedVisual.count(vg.Get()) != 0;
            const bool audibleDropped = droppedAudible.count(ag.Get()) != 0;
            if (visualDropped || audibleDropped) {
                if (!visualDropped && !removeAttachedPartner(&visual, &visualByGUID, vg.Get(), seenV)) return Failed;
                if (!audibleDropped && !removeAttachedPartner(&audible, &audibleByGUID, ag.Get(), seenA)) return Failed;
                continue;
            }
            auto v = visualByGUID.find(vg.Get());
            auto a = audibleByGUID.find(ag.Get());
            if (v == visualByGUID.end() || a == audibleByGUID.end()) return Failed;
            if (!seenV.insert(v->second).second || !seenA.insert(a->second).second) return Failed;
            pairs.emplace_back(v->second, a->second);
        }
    }

    // Lay the tracks out on the new grid; a track that cannot be laid out refuses the file.
    std::map<unsigned, QBMediaPlayerTrackFastSearch> visualSearch, audibleSearch;
    unsigned total = 0;
    auto layOut = [&](auto& tracks, auto& search) -> unsigned {
        auto measure = [&](auto* e, unsigned* n) { return playableOnGrid(e, rate, scale, n); };
        for (auto& [i, t] : tracks) {
            if (unsigned s = buildRecord(t, measure, &search[i])) return s;
            total = std::max(total, search[i].totalPlayableFrames);
        }
        return Success;
    };
    if (unsigned s = layOut(visual.tracks, visualSearch)) return s;
    if (unsigned s = layOut(audible.tracks, audibleSearch)) return s;

    // Commit: swap the new state in under the locks, in their order; destroy the old after.
    std::map<unsigned, VisualTrack> oldVisual;
    std::map<unsigned, AudibleTrack> oldAudible;
    {
        std::lock_guard<std::mutex> lh(playHeadLock_);
        std::lock_guard<std::mutex> lv(visualTracksMapLock_);
        std::lock_guard<std::mutex> la(audibleTracksMapLock_);
        std::lock_guard<std::mutex> lt(attachmentsLock_);
        oldVisual.swap(visualTracksMap_);
        oldAudible.swap(audibleTracksMap_);
        visualTracksMap_.swap(visual.tracks);
        audibleTracksMap_.swap(audible.tracks);
        visualTracksFastSearch_.swap(visualSearch);
        audibleTracksFastSearch_.swap(audibleSearch);
        visualTracksRequiringParse_.clear();
        audibleTracksRequiringParse_.clear();
        totalPlayableFrames_ = total;
        attachmentsByVisualGUID_.clear();
        attachmentsByAudibleGUID_.clear();
        for (auto& [v, a] : pairs) {
            attachmentsByVisualGUID_[v->GetGUID().Get()] = {a->GetGUID().Get(), a};
            attachmentsByAudibleGUID_[a->GetGUID().Get()] = {v->GetGUID().Get(), v};
        }
        frameWidth_ = width;
        frameHeight_ = height;
        audioSampleRate_ = sampleRate;
        pixelAspectRatio_ = par;
        {
            std::lock_guard<std::mutex> g(playRateLock_);
            playRate_ = rate;
            playScale_ = scale;
        }
        {
            std::lock_guard<std::mutex> g(pointsLock_);
            normalizedPointIn_ = in;
            normalizedPointOut_ = out;
        }
        for (unsigned k = 0; k < 4; ++k) backgroundColor_[k] = bg[k];
        templateLockState_ = unsigned(lockState);
        playHeadFrameIndex_ = head;
        normalizedPlayHeadLocation_ = total == 0 ? 0.0 : std::min(1.0, double(head) / double(total));
    }
    visual.tracks.swap(oldVisual);  // the old entries are destroyed with the reader's holders
    audible.tracks.swap(oldAudible);
    return Success;
}

// ---- Retrim, duration reset and defragmentation ----

namespace {

// Whole source frames before a point and after it, on an entry of N frames.
unsigned framesBefore(double in, unsigned N)
{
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
    if (!valid_) return NotValid;
    using K = Kind<E>;
    constexpr bool visual = std::is_same_v<E, Visual>;
    // An audible entry keeps two frames, a visual one one frame (a title shrunk at its tail two).
    const unsigned minHead = visual ? 1 : 2, minTail = visual ? (resize ? 2 : 1) : 2;
    bool clipped = false;
    {
        std::lock_guard<std::mutex> g(K::lock(this));
        if (!K::requiring(this).empty()) return NeedsParsing;
        auto t = K::tracks(this).find(track);
        auto r = K::search(this).find(track);
        if (t == K::tracks(this).end() || r == K::search(this).end()) return BadArgument;
        auto& entries = t->second;
        if (index >= r->second.entries.size() || index >= entries.size()) return BadArgument;
        E* e = entries[index];
        if (!e) return Failed;
        QBMediaPlayerPlayListEntryVisualVariableLengthSource* variable = nullptr;
        if constexpr (visual) {
            if (resize) {
                variable = dynamic_cast<QBMediaPlayerPlayListEntryVisualVariableLengthSource*>(e);
                if (!variable) return Failed;
            }
        }
        bool edited = false;
        auto finish = [&]() {
            if (edited) {
                renumber(entries);
                K::mark(this, track);
            }
        };
        // Sets E to `frames` playable frames by moving one point (or resizing).
        auto setLength = [&](bool atHead, unsigned frames, unsigned P, unsigned N, double in, double out) -> unsigned {
            if (variable) {
                if (unsigned s = variable->SetOriginalNumFrames(frames)) return s;
                variable->SetNormalizedPointIn(0.0);
                return variable->SetNormalizedPointOut(1.0);
            }
            const double step = (double(frames) - double(P)) / double(N);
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
            unsigned n = unsigned(-(long long)headDelta);
            if (index == 0) return Refused;
            if (!K::placeholder(entries[index - 1])) return RetrimLimited;
            if (!variable) {
                const unsigned room = framesBefore(in, N);
                if (n > room) n = room, clipped = true;
            }
            unsigned Pp = 0;
            if (unsigned s = Playable(entries[index - 1], &Pp)) return s;
            if (n > Pp) n = Pp, clipped = true;
            if (variable && n == 0) return RetrimLimited;
            if (n > 0) {
                if (unsigned s = setLength(true, P + n, P, N, in, out)) return finish(), s;
                if (unsigned s = resizePlaceholder(index - 1, Pp - n)) return finish(), s;
                if (Pp == n) --index;
            }
        } else if (headDelta > 0) {
            unsigned c = unsigned(headDelta);
            const unsigned most = P > minHead ? P - minHead : 0;
            if (c > most) c = most, clipped = true;
            if (variable && c == 0) return finish(), RetrimLimited;
            if (c > 0) {
                if (unsigned s = setLength(true, P - c, P, N, in, out)) return finish(), s;
                if (unsigned s = insertPlaceholder(index, c)) return finish(), s;
                ++index;
            }
        }

        if (tailDelta != 0)
            if (unsigned s = measure(&N, &P, &in, &out)) return finish(), s;
        const bool last = index + 1 == entries.size();
        if (tailDelta < 0) {
            unsigned m = unsigned(-(long long)tailDelta);
            const unsigned most = P > minTail ? P - minTail : 0;
            if (m > most) m = most, clipped = true;
            if (m > 0) {
                if (unsigned s = setLength(false, P - m, P, N, in, out)) return finish(), s;
                if (!last)
                    if (unsigned s = insertPlaceholder(index + 1, m)) return finish(), s;
                edited = true;
            }
        } else if (tailDelta > 0) {
            unsigned d = unsigned(tailDelta);
            if (!last && !K::placeholder(entries[index + 1])) return finish(), RetrimLimited;
            if (!variable) {
                const unsigned room = N - std::min(N, framesBefore(out, N));
                if (d > room) d = room, clipped = true;
            }
            unsigned Pn = 0;
            if (!last) {
                if (unsigned s = Playable(entries[index + 1], &Pn)) return finish(), s;
                if (d > Pn) d = Pn, clipped = true;
            }
            if (d > 0) {
                if (unsigned s = setLength(false, P + d, P, N, in, out)) return finish(), s;
                if (!last)
                    if (unsigned s = resizePlaceholder(index + 1, Pn - d)) return finish(), s;
                edited = true;
            }
        }
        if (headDelta != 0) edited = true;
        finish();
    }
    if (parse)
        if (unsigned s = ParsePlayList(K::type, int(track), true)) return s;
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
    if (!visualTracksRequiringParse_.empty()) return NeedsParsing;
    auto t = visualTracksMap_.find(track);
    auto r = visualTracksFastSearch_.find(track);
    if (t == visualTracksMap_.end() || r == visualTracksFastSearch_.end() || index >= r->second.entries.size() ||
        index >= t->second.size())
        return BadArgument;
    if (!dynamic_cast<QBMediaPlayerPlayListEntryVisualVariableLengthSource*>(t->second[index])) return Failed;
    if (index + 1 == t->second.size()) {
        *frames = 0xFFFFFFFFu;
        return Success;
    }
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
                E* merged = sum > 0xFFFFFFFFull ? nullptr : K::make(this, unsigned(sum));
                if (!merged) {
                    for (E* m : made) delete m;
                    return OutOfMemory;
                }
                made.push_back(merged);
                rebuilt.push_back(merged);
                dropped.insert(dropped.end(), entries.begin() + i, entries.begin() + j);
            } else {
                dropped.insert(dropped.end(), entries.begin() + i, entries.begin() + j);
            }
            i = j;
        }
        if (!dropped.empty()) {
            entries.swap(rebuilt);
            renumber(entries);
            K::mark(this, track);
            for (E* d : dropped) {
                DetachPlayListEntry(d);
                delete d;
            }
        }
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

unsigned QBMediaPlayerPlayList::DeleteDanglingTransitions()
{
    if (!valid_) return NotValid;
    std::lock_guard<std::mutex> lv(visualTracksMapLock_);
    std::lock_guard<std::mutex> la(audibleTracksMapLock_);
    auto clearLast = [](auto& tracks) {
        for (auto& [i, t] : tracks)
            if (!t.empty()) t.back()->SetTransition(nullptr);
    };
    clearLast(visualTracksMap_);
    clearLast(audibleTracksMap_);
    return Success;
}

// ---- Association snapshots ----

unsigned QBMediaPlayerPlayListEntryAssociationSnapShot::Dump() const
{
    std::printf("SnapShot PlayRate:%d  PlayScale:%d\n", int(PlayRate), int(PlayScale));
    auto list = [](const std::vector<QBMediaPlayerPlayListEntryAssociation>& v) {
        if (v.empty()) std::printf("EMPTY\n");
        for (auto& a : v)
            std::printf("Entry:0x%08lx  StoryboardTrackEntry:0x%08lx  AssociativeStartPoint:%f  FrameIndexStartPoint:%d\n",
                        (unsigned long)(std::uintptr_t)a.Entry, (unsigned long)(std::uintptr_t)a.StoryboardTrackEntry,
                        a.AssociativeStartPoint, int(a.FrameIndexStartPoint));
    };
    std::printf("-- Associations to Altered Entries\n");
    list(associationsToAlteredEntries);
    std::printf("\n-- Associations to Unaltered Entries\n");
    list(associationsToUnalteredEntries);
    return 0;
}

namespace {

// A storyboard entry's untrimmed length and in frame on the grid.
unsigned storyboardInFrame(QBMediaPlayerPlayListEntryVisual* a, unsigned rate, unsigned scale, unsigned* N,
                           unsigned* inFrame)
{
    double in = 0;
    if (unsigned s = a->GetTotalNumFrames(rate, scale, N)) return s;
    if (unsigned s = a->GetNormalizedPointIn(&in)) return s;
    *inFrame = QBMediaPlayerMath::PointToFrame(in, *N);
    return Success;
}

}  // namespace

unsigned QBMediaPlayerPlayList::CreateAssociationSnapShot(const QBMediaPlayerPlayListEntryAssociationSnapShotPrimer& primer,
                                                          unsigned storyboardTrack, long long excludedAudibleTrack)
{
    if (!valid_) return NotValid;
    if (ParseRequired()) return NeedsParsing;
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
    if (sb == visualTracksMap_.end() || sb->second.empty()) return Success;
    auto sbRecord = visualTracksFastSearch_.find(storyboardTrack);
    if (sbRecord == visualTracksFastSearch_.end() || sbRecord->second.entries.size() != sb->second.size())
        return snap.Reset(), Failed;
    const auto& items = sbRecord->second.entries;

    auto tie = [&](QBMediaPlayerPlayListEntry* E, unsigned S) -> unsigned {
        unsigned j;
        if (sbRecord->second.GetEntryIndex(S, &j) != Success) j = unsigned(items.size() - 1);
        Visual* A = sb->second[j];
        if (!A) return Failed;
        A->LockTransition();
        double ts = 1.0;
        const bool hasTransition = A->GetTransition() != nullptr;
        if (hasTransition) A->GetTransition()->GetFrontEntryNormalizedTransitionStart(&ts);
        A->UnlockTransition();
        if (hasTransition && double(S) >= items[j].startFrame + items[j].playableFrames * ts && j + 1 < items.size()) {
            A = sb->second[++j];
            if (!A) return Failed;
        }
        unsigned N = 0, inFrame = 0;
        if (unsigned s = storyboardInFrame(A, playRate_, playScale_, &N, &inFrame)) return s;
        QBMediaPlayerPlayListEntryAssociation a;
        a.Entry = E;
        a.StoryboardTrackEntry = A;
        a.AssociativeStartPoint =
            N > 1 ? (double(S) - (double(items[j].startFrame) - double(inFrame))) / double(N - 1) : 0.0;
        a.FrameIndexStartPoint = S;
        (primer.count(A) ? snap.associationsToAlteredEntries : snap.associationsToUnalteredEntries).push_back(a);
        return Success;
    };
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
    if (!s)
        s = walk(audibleTracksMap_, audibleTracksFastSearch_,
                 [&](unsigned i) { return (long long)i == excludedAudibleTrack; }, IsAudiblePlaceholder);
    if (s) snap.Reset();
    return s;
}

unsigned QBMediaPlayerPlayList::GetAssociationSnapShot(QBMediaPlayerPlayListEntryAssociationSnapShot* out)
{
    if (!valid_) return NotValid;
    if (!out) return BadArgument;
    std::lock_guard<std::mutex> ls(associationLock_);
    *out = associationSnapShot_;
    return Success;
}

unsigned QBMediaPlayerPlayList::RestoreAssociations()
{
    if (!valid_) return NotValid;
    bool incomplete = false, userDestroyed = false;
    {
        std::lock_guard<std::mutex> ls(associationLock_);
        std::lock_guard<std::mutex> lv(visualTracksMapLock_);
        std::lock_guard<std::mutex> la(audibleTracksMapLock_);
        auto snap = associationSnapShot_;
        associationSnapShot_.Reset();
        const unsigned sbTrack = snap.storyboardTrackIndex;
        const long long excluded = snap.excludedAudibleTrackIndex;
        const bool excludedNamesTrack = excluded >= 0 && excluded <= 0xFFFFFFFFll;
        const bool empty = snap.associationsToAlteredEntries.empty() && snap.associationsToUnalteredEntries.empty();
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
                            t.erase(t.begin() + i);
                            *track = index;
                            return true;
                        }
                return false;
            };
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
                const unsigned end = r == search.end() ? 0 : r->second.totalPlayableFrames;
                if (place(e, track, end) != Success) {
                    DetachPlayListEntry(e);
                    delete e;
                    userDestroyed = true;
                }
            };
            bool stopped = false;
            std::vector<std::pair<QBMediaPlayerPlayListEntry*, unsigned>> leftOver;  // entry, old frame
            for (auto* list : {&snap.associationsToAlteredEntries, &snap.associationsToUnalteredEntries})
                for (const auto& a : *list) {
                    unsigned track = 0;
                    const bool isVisual = QBMediaPlayerPlayListEntry::IsVisualEntry(a.Entry);
                    QBMediaPlayerPlayListEntry* e = a.Entry;
                    if (!(isVisual ? takeOut(asideV, e, &track) : takeOut(asideA, e, &track))) continue;
                    QBMediaPlayerPlayListEntry* attached = nullptr;
                    if (!stopped && (!a.StoryboardTrackEntry || GetAttachedPlayListEntry(e, &attached) == Success))
                        stopped = true;
                    if (stopped) {
                        leftOver.emplace_back(e, track);
                        continue;
                    }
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
    if (unsigned s = ParsePlayList(TrackBoth, -1, true)) return s;
    return incomplete || userDestroyed ? Failed : Success;
}

// ---- Rate table, copies and suggested properties ----

namespace {

struct RateRow {
    double key;
    unsigned rate, scale;
};

// Each standard rate under its own value and under the midpoint to the next one.
const RateRow kRateTable[] = {
    {12.0, 1, 12},
    {12.25, 1, 12},
    {12.5, 2, 25},
    {13.75, 2, 25},
    {15.0, 1, 15},
    {19.48801198801199, 1, 15},
    {23.976023976023978, 1001, 24000},
    {23.98801198801199, 1001, 24000},
    {24.0, 1, 24},
    {24.5, 1, 24},
    {25.0, 1, 25},
    {27.485014985014985, 1, 25},
    {29.97002997002997, 1001, 30000},
    {38.961038961038966, 1001, 30000},
    {47.952047952047955, 1001, 48000},
    {47.97602397602398, 1001, 48000},
    {48.0, 1, 48},
    {49.0, 1, 48},
    {50.0, 1, 50},
    {54.97002997002997, 1, 50},
    {59.94005994005994, 1001, 60000},
};

// A scaled origin, on whole pixels; one left of or above the frame stays there.
double wholePixel(double v)
{
    return std::floor(v + 0.5);
}

}  // namespace

unsigned QBMediaPlayerPlayList::GetStandardRateAndScale(double fps, unsigned* rate, unsigned* scale)
{
    if (!rate || !scale || !std::isfinite(fps)) return BadArgument;
    const RateRow* row = &kRateTable[std::size(kRateTable) - 1];
    for (const auto& r : kRateTable)
        if (r.key > fps) {
            row = &r;
            break;
        }
    *rate = row->rate;
    *scale = row->scale;
    return Success;
}

unsigned QBMediaPlayerPlayList::Init(QBMediaPlayerPlayList* p, QBMediaPlayerPlayList* source)
{
    if (!p || !source || !p->valid_ || !source->valid_) return BadArgument;
    unsigned w, h, rate, scale, sampleRate;
    double par;
    if (source->GetFrameDimensions(&w, &h) || source->GetPlayRateAndScale(&rate, &scale) ||
        source->GetAudioSampleRate(&sampleRate) || source->GetPixelAspectRatio(&par))
        return BadArgument;
    return Init(p, source, w, h, rate, scale, sampleRate, par);
}

QBMediaPlayerPlayListEntry* QBMediaPlayerPlayList::MapEntry(QBMediaPlayerPlayListEntry* entry, const EntryMap* map)
{
    if (!map) return entry;
    auto it = map->find(entry);
    return it == map->end() ? nullptr : it->second;
}

unsigned QBMediaPlayerPlayList::Init(QBMediaPlayerPlayList* p, QBMediaPlayerPlayList* source, unsigned width,
                                     unsigned height, unsigned rate, unsigned scale, unsigned audioSampleRate,
                                     double pixelAspectRatio)
{
    if (!p || !source || !p->valid_ || !source->valid_ || p == source) return BadArgument;
    unsigned oldW, oldH, oldRate, oldScale, oldSampleRate;
    source->GetFrameDimensions(&oldW, &oldH);
    source->GetPlayRateAndScale(&oldRate, &oldScale);
    source->GetAudioSampleRate(&oldSampleRate);
    // A source without a grid has nothing to scale by.
    if (!oldW || !oldH || !oldRate || !oldScale || !oldSampleRate) return BadArgument;
    if (unsigned s = Init(p, width, height, rate, scale, audioSampleRate, pixelAspectRatio)) return s;
    // From here on a failure leaves the target as it was before the grid was set, so the caller
    // can try again; its snapshot never keeps pointers to entries that were deleted.
    auto fail = [p](unsigned s) {
        p->Clear();
        {
            std::lock_guard<std::mutex> g(p->associationLock_);
            p->associationSnapShot_.Reset();
        }
        p->ClearPlayListPropertiesHaveChanged();
        return s;
    };
    double pointIn, pointOut;
    {
        std::lock_guard<std::mutex> g(source->pointsLock_);
        pointIn = source->normalizedPointIn_;
        pointOut = source->normalizedPointOut_;
    }
    {
        std::lock_guard<std::mutex> g(p->pointsLock_);
        p->normalizedPointIn_ = pointIn;
        p->normalizedPointOut_ = pointOut;
    }
    p->templateLockState_ = source->templateLockState_;
    const bool resized = width != oldW || height != oldH;
    const bool retimed = rate != oldRate || scale != oldScale;
    const double sx = double(width) / oldW, sy = double(height) / oldH;
    const double oldFps = double(oldScale) / oldRate, newFps = double(scale) / rate;

    // On a new grid every secondary entry must come back over the same moment of its storyboard
    // entry, so the associations are taken again (over the same tracks) before anything moves.
    QBMediaPlayerPlayListEntryAssociationSnapShot snap;
    EntryMap entryMap;  // source entry → the copy's entry, filled on a new grid only
    if (retimed) {
        if (source->ParseRequired())
            if (unsigned s = source->ParsePlayList(TrackBoth, -1, true)) return fail(s);
        unsigned storyboardTrack;
        long long excludedTrack;
        {
            std::lock_guard<std::mutex> g(source->associationLock_);
            storyboardTrack = source->associationSnapShot_.storyboardTrackIndex;
            excludedTrack = source->associationSnapShot_.excludedAudibleTrackIndex;
        }
        if (unsigned s = source->CreateAssociationSnapShot({}, storyboardTrack, excludedTrack)) return fail(s);
        source->GetAssociationSnapShot(&snap);
    }

    // Between two storyboards the other tracks stretch with the storyboard track: l is how much
    // longer track 0 runs in the copy than in the source (1 until track 0 has been copied).
    const bool storyboards = p->GetType() == PlayListStoryboard && source->GetType() == PlayListStoryboard;
    double l = 1.0;
    unsigned oldTrack0 = 0, newTrack0 = 0;

    // Visual phase. The source's lock is released before anything of the target is parsed, so
    // the two playlists' locks are never held together.
    std::map<QBMediaPlayerPlayListEntry*, Visual*> newVisualOfAudible;  // old audible → new visual
    struct Planned {
        unsigned track;
        std::unique_ptr<Visual> copy;
        Visual* old;
        QBMediaPlayerPlayListEntry* attached;
    };
    std::vector<Planned> visual;
    // Whole-frame lengths on the new grid drift from the source's time; once the copy is more
    // than a frame ahead or behind, the next long enough video gives or takes whole frames.
    double drift = 0.0;  // seconds the copy runs longer than the source
    auto correctDrift = [&](Visual* original, Visual* c) -> unsigned {
        unsigned oldFrames = 0, newFrames = 0, total = 0;
        if (original->GetNumPlayableFrames(oldRate, oldScale, &oldFrames) ||
            c->GetNumPlayableFrames(rate, scale, &newFrames) || c->GetTotalNumFrames(rate, scale, &total) || !total)
            return Success;
        const double newSeconds = double(newFrames) * rate / scale;
        drift += newSeconds - double(oldFrames) * oldRate / oldScale;
        const double frame = double(rate) / scale;
        if (std::fabs(drift) <= frame || newSeconds <= 0.5) return Success;
        const unsigned n = unsigned(double(scale) * std::fabs(drift) / rate);
        const double step = double(n) / total;
        double in = 0, out = 1, outNA = 1;
        c->GetNormalizedPointIn(&in);
        c->GetNormalizedPointOut(&out);
        c->GetNormalizedPointOutNonStoryboardStyleTransitionAbstracted(&outNA);
        if (drift > 0 && in < out - step) {
            if (c->SetNormalizedPointOut(outNA - step) == Success)
                if (unsigned s = c->SetNormalizedPointOutStoryboardStyleTransitionAbstracted(out - step)) return s;
            drift -= n * frame;
        } else if (drift < 0 && outNA + step <= 1.0) {
            if (c->SetNormalizedPointOut(outNA + step) == Success)
                if (unsigned s = c->SetNormalizedPointOutStoryboardStyleTransitionAbstracted(out + step)) return s;
            drift += n * frame;
        }
        return Success;
    };
    {
        std::lock_guard<std::mutex> g(source->visualTracksMapLock_);
        for (auto& [track, t] : source->visualTracksMap_) {
            for (Visual* e : t) {
                if (!e) return fail(Failed);
                const unsigned type = e->GetType();
                if (type == QBMediaPlayerPlayListEntry::TypeGraphic) return fail(Unsupported);
                if (type != QBMediaPlayerPlayListEntry::TypeVideo && type != QBMediaPlayerPlayListEntry::TypeTitle &&
                    type != QBMediaPlayerPlayListEntry::TypeSolidColor)
                    return fail(Failed);
                std::unique_ptr<Visual> c(Visual::Copy(e));
                if (!c) return fail(Failed);
                double x, y, fx, fy;
                QBMediaPlayerPlayListEntryVisual::AutoFit mode = QBMediaPlayerPlayListEntryVisual::AutoFitNone;
                c->GetAutoFit(&mode);
                if (type == QBMediaPlayerPlayListEntry::TypeVideo &&
                    mode == QBMediaPlayerPlayListEntryVisual::AutoFitNone && resized) {
                    c->GetOrigin(&x, &y);
                    c->SetOrigin(wholePixel(x * sx), wholePixel(y * sy));
                    c->GetScalingFactors(&fx, &fy);
                    c->SetScalingFactors(fx * sx, fy * sy);
                }
                if (auto* v = dynamic_cast<QBMediaPlayerPlayListEntryVisualVariableLengthSource*>(c.get())) {
                    unsigned n = 0, ownRate = 0, ownScale = 0;
                    v->GetOriginalNumFrames(&n);
                    v->GetFrameRateAndScale(&ownRate, &ownScale);
                    const double ownFps = ownRate ? double(ownScale) / ownRate : oldFps;
                    if (type == QBMediaPlayerPlayListEntry::TypeTitle && (resized || retimed)) {
                        auto* title = static_cast<QBMediaPlayerPlayListEntryVisualTitle*>(c.get());
                        // The origin is the source's scaled: the new style's own re-centring
                        // of the smaller or larger text is undone.
                        c->GetOrigin(&x, &y);
                        QBMediaPlayerStringAttribute a;
                        if (title->GetStringAttribute(&a) == Success)
                            title->SetStringAttribute(a.AtScalingFactor((sx + sy) / 2));
                        c->SetOrigin(wholePixel(x * sx), wholePixel(y * sy));
                        v->SetFrameRateAndScale(rate, scale);
                        v->SetOriginalNumFrames(std::max(1u, QBMediaPlayerMath::NearestCount(n * l * newFps / ownFps)));
                    } else if (type == QBMediaPlayerPlayListEntry::TypeSolidColor && retimed) {
                        v->SetFrameRateAndScale(rate, scale);
                        v->SetOriginalNumFrames(std::max(1u, QBMediaPlayerMath::NearestCount(n * l * newFps / oldFps)));
                    }
                }
                if (type == QBMediaPlayerPlayListEntry::TypeVideo && retimed)
                    if (unsigned s = correctDrift(e, c.get())) return fail(s);
                if (storyboards && track == 0) {
                    // What parsing each playlist's track 0 would count.
                    unsigned o = 0, n = 0;
                    if (unsigned s = e->GetNumPlayableFrames(oldRate, oldScale, &o)) return fail(s);
                    if (unsigned s = c->GetNumPlayableFrames(rate, scale, &n)) return fail(s);
                    oldTrack0 += o;
                    newTrack0 += n;
                }
                QBMediaPlayerPlayListEntry* attached = nullptr;
                source->GetAttachedPlayListEntry(e, &attached);
                visual.push_back({track, std::move(c), e, attached});
            }
            if (storyboards && track == 0) {
                const double oldSeconds = double(oldTrack0) * oldRate / oldScale;
                if (oldTrack0 != 0 && std::fabs(oldSeconds) > 1e-9)
                    l = (double(newTrack0) * rate / scale) / oldSeconds;
            }
        }
    }
    std::map<unsigned, unsigned> nextIndex;
    for (auto& v : visual) {
        Visual* stored = nullptr;
        if (unsigned s = p->SetPlayListEntryVisual(v.copy.get(), v.track, nextIndex[v.track]++, false, &stored))
            return fail(s);
        if (v.attached) newVisualOfAudible[v.attached] = stored;
        if (retimed) entryMap[v.old] = stored;
    }

    // Audible phase. The target is not shared yet: its entries are read without its locks.
    struct PlannedA {
        unsigned track;
        std::unique_ptr<Audible> copy;
        QBMediaPlayerPlayListEntry* old;
        Visual* partner;
    };
    std::vector<PlannedA> audible;
    {
        std::lock_guard<std::mutex> g(source->audibleTracksMapLock_);
        for (auto& [track, t] : source->audibleTracksMap_)
            for (Audible* e : t) {
                if (!e) return fail(Failed);
                const unsigned type = e->GetType();
                std::unique_ptr<Audible> c(Audible::Copy(e));
                if (!c) return fail(Failed);
                auto found = newVisualOfAudible.find(e);
                Visual* partner = found == newVisualOfAudible.end() ? nullptr : found->second;
                if (type == QBMediaPlayerPlayListEntry::TypeSilence) {
                    auto* silence = dynamic_cast<QBMediaPlayerPlayListEntryAudibleSilence*>(c.get());
                    if (!silence) return fail(Failed);
                    if (partner) {
                        // A silence under a title or solid colour lasts exactly as long as it.
                        if (unsigned s = partner->InitAnalogousSilence(silence)) return fail(s);
                    } else {
                        silence->SetVideoFrameRateAndScale(rate, scale);
                        unsigned samples = 0;
                        if (silence->GetAudioDuration(&samples) == Success && samples)
                            silence->SetAudioDuration(std::max(1u, unsigned(std::min(samples * l, 4294967295.0))));
                    }
                } else if (type == QBMediaPlayerPlayListEntry::TypeClipAudio) {
                    // The clip's sound ends where its picture now ends (the drift correction
                    // may have moved the picture's point out).
                    if (partner) {
                        double outNA = 1, out = 1;
                        if (unsigned s = partner->GetNormalizedPointOutNonStoryboardStyleTransitionAbstracted(&outNA))
                            return fail(s);
                        if (unsigned s = partner->GetNormalizedPointOut(&out)) return fail(s);
                        if (c->SetNormalizedPointOut(outNA) == Success)
                            if (unsigned s = c->SetNormalizedPointOutStoryboardStyleTransitionAbstracted(out))
                                return fail(s);
                    }
                } else if (type == QBMediaPlayerPlayListEntry::TypeStandaloneAudio) {
                    if (auto* m = dynamic_cast<QBMediaPlayerPlayListEntryAudibleStandaloneAudio*>(c.get()))
                        m->SetVideoFrameRateAndScale(rate, scale);
                } else {
                    return fail(Failed);
                }
                audible.push_back({track, std::move(c), e, partner});
            }
    }
    nextIndex.clear();
    for (auto& a : audible) {
        Audible* stored = nullptr;
        if (unsigned s = p->SetPlayListEntryAudible(a.copy.get(), a.track, nextIndex[a.track]++, false, &stored))
            return fail(s);
        if (a.partner)
            if (unsigned s = p->AttachPlayListEntryVisualAndAudible(a.partner, stored)) return fail(s);
        if (retimed) entryMap[a.old] = stored;
    }
    if (unsigned s = p->ParsePlayList(TrackBoth, -1, true)) return fail(s);

    if (retimed) {
        // The associations name the copy's entries now; their old frames move to the new grid.
        auto carry = [&](const std::vector<QBMediaPlayerPlayListEntryAssociation>& from,
                         std::vector<QBMediaPlayerPlayListEntryAssociation>* to) -> unsigned {
            for (auto a : from) {
                QBMediaPlayerPlayListEntry* e = MapEntry(a.Entry, &entryMap);
                QBMediaPlayerPlayListEntry* sb = MapEntry(a.StoryboardTrackEntry, &entryMap);
                if (!e || !QBMediaPlayerPlayListEntry::IsVisualEntry(sb)) return Failed;
                a.Entry = e;
                a.StoryboardTrackEntry = static_cast<Visual*>(sb);
                a.FrameIndexStartPoint = QBMediaPlayerMath::NearestCount(a.FrameIndexStartPoint * newFps / oldFps);
                to->push_back(a);
            }
            return Success;
        };
        QBMediaPlayerPlayListEntryAssociationSnapShot carried;
        if (unsigned s = carry(snap.associationsToAlteredEntries, &carried.associationsToAlteredEntries))
            return fail(s);
        if (unsigned s = carry(snap.associationsToUnalteredEntries, &carried.associationsToUnalteredEntries))
            return fail(s);
        carried.PlayRate = snap.PlayRate;
        carried.PlayScale = snap.PlayScale;
        carried.storyboardTrackIndex = snap.storyboardTrackIndex;
        carried.excludedAudibleTrackIndex = snap.excludedAudibleTrackIndex;
        {
            std::lock_guard<std::mutex> g(p->associationLock_);
            p->associationSnapShot_ = std::move(carried);
        }
        if (unsigned s = p->RestoreAssociations()) return fail(s);
    }
    p->ClearPlayListPropertiesHaveChanged();
    return Success;
}

unsigned QBMediaPlayerPlayList::SuggestOptimalPlaybackProperties(unsigned* width, unsigned* height, unsigned* rate,
                                                                 unsigned* scale, unsigned* audioSampleRate,
                                                                 double* pixelAspectRatio, bool* differs)
{
    if (!valid_) return NotValid;
    if (!width || !height || !rate || !scale || !audioSampleRate || !pixelAspectRatio || !differs) return BadArgument;
    unsigned total = 0;
    if (unsigned s = GetTotalNumPlayableFrames(&total)) return s;
    struct Dim {
        unsigned w, h;
        unsigned long long frames;
    };
    struct Rate {
        unsigned rate, scale;
        unsigned long long frames;
    };
    std::map<unsigned long long, Dim> dims;
    std::map<unsigned long long, Rate> rates;
    bool counted = false;
    {
        std::lock_guard<std::mutex> g(visualTracksMapLock_);
        bool sawOwn = false;
        for (auto& [i, t] : visualTracksMap_)
            for (Visual* e : t) {
                if (!e || IsVisualPlaceholder(e)) continue;
                if (templateLockState_ == TemplateLocked) {
                    QBMediaPlayerPlayListEntry::TemplateRestriction r;
                    if (e->GetTemplateRestriction(&r)) continue;
                    const bool own = r == 0 || r == 3, other = r == 1 || r == 2 || r == 4;
                    if (own && !sawOwn) {
                        sawOwn = true;
                        dims.clear();
                        rates.clear();
                    }
                    if (other && sawOwn) continue;
                }
                unsigned w, h, er, es, frames;
                if (e->GetFrameDimensions(&w, &h) || e->GetFrameRateAndScale(&er, &es) ||
                    e->GetNumPlayableFrames(playRate_, playScale_, &frames))
                    continue;
                double speed = 1.0, k = 1.0;
                if (e->RampedSpeedIsTrivial() && !e->TemplateSourceIgnoresSpeed() &&
                    !e->TemplateEntryOptionalReplaceIgnoresSpeedRamp()) {
                    double pos;
                    unsigned nodes = 0;
                    if (e->GetRampedSpeedNodeCount(&nodes) == Success && nodes > 0)
                        e->GetRampedSpeedNodeNormedPositionAndSpeed(0, &pos, &speed);
                    else
                        e->GetSpeed(&speed);
                    e->GetSpeedMultiplier(&k);
                }
                counted = true;
                const unsigned long long area = (unsigned long long)w * h;
                if (area) {
                    auto& d = dims.try_emplace(area, Dim{w, h, 0}).first->second;
                    d.frames += frames;
                }
                if (er) {
                    const double eff = std::min(std::fabs(speed * k), 1.0) * double(es) / er;
                    const auto key = (unsigned long long)(double(float(eff)) * 65536.0);
                    if (key) {
                        unsigned r = er, s = es;
                        GetStandardRateAndScale(eff, &r, &s);
                        auto& rr = rates.try_emplace(key, Rate{r, s, 0}).first->second;
                        rr.frames += frames;
                    }
                }
            }
    }
    unsigned W = 1920, H = 1080, R = 1001, S = 30000;
    if (counted) {
        const Dim* chosen = nullptr;
        for (auto it = dims.rbegin(); it != dims.rend(); ++it) {
            const Dim& d = it->second;
            if (!chosen || (d.frames > chosen->frames &&
                            ((unsigned long long)d.w * d.h <= 2073600ull || d.frames * 4 >= total)))
                chosen = &d;
        }
        const Rate* best = nullptr;
        for (auto& [key, r] : rates)
            if (!best || r.frames > best->frames) best = &r;
        if (!chosen || !best || !audioSampleRate_ || !(pixelAspectRatio_ > 0)) return Failed;
        W = chosen->w;
        H = W == 2704 ? 1524 : W * 9 / 16;
        R = best->rate;
        S = best->scale;
    }
    if (double(S) / R > 59.9) R = 1001, S = 60000;
    *width = W;
    *height = H;
    *rate = R;
    *scale = S;
    *audioSampleRate = audioSampleRate_;
    *pixelAspectRatio = pixelAspectRatio_;
    *differs = !(W == frameWidth_ && H == frameHeight_ && R == playRate_ && S == playScale_);
    return Success;
}

// ---- Storyboard-style transitions on attached pairs ----

unsigned QBMediaPlayerPlayList::StoryboardCutUnsynced(Visual* visual, Audible* audible,
                                                      QBMediaPlayerStoryboardStyleCut* cut, unsigned* vt,
                                                      unsigned* at)
{
    if (!visual || !audible) return BadArgument;
    {
        std::lock_guard<std::mutex> g(attachmentsLock_);
        auto it = attachmentsByVisualGUID_.find(visual->GetGUID().Get());
        if (it == attachmentsByVisualGUID_.end() || it->second.partnerEntry != audible) return Failed;
    }
    unsigned vi, ai;
    if (GetTrackAndEntryIndicesFromInternalEntryAddress(visual, vt, &vi, false) ||
        GetTrackAndEntryIndicesFromInternalEntryAddress(audible, at, &ai, false))
        return Failed;
    auto& v = visualTracksMap_[*vt];
    auto& a = audibleTracksMap_[*at];
    *cut = QBMediaPlayerStoryboardStyleCut();
    cut->previous = vi > 0 ? v[vi - 1] : nullptr;
    cut->front = visual;
    cut->back = vi + 1 < v.size() ? v[vi + 1] : nullptr;
    cut->previousAudible = ai > 0 ? a[ai - 1] : nullptr;
    cut->frontAudible = audible;
    cut->backAudible = ai + 1 < a.size() ? a[ai + 1] : nullptr;
    cut->playRate = playRate_;
    cut->playScale = playScale_;
    return Success;
}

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
QB_CUT_OPERATION(AddDefaultStoryboardStyleTransitionsToAttachedEntries, AddDefault)
QB_CUT_OPERATION(RemoveStoryboardStyleTransitionsFromAttachedEntries, Remove)
#undef QB_CUT_OPERATION

bool QBMediaPlayerPlayList::StoryboardStyleTransitionSpaceAvailableOnAttachedEntries(Visual* visual, Audible* audible)
{
    if (!valid_) return false;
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
    if (!visualTracksRequiringParse_.empty() || !audibleTracksRequiringParse_.empty()) return NeedsParsing;
    QBMediaPlayerStoryboardStyleCut cut;
    unsigned vt, at;
    if (unsigned s = StoryboardCutUnsynced(visual, audible, &cut, &vt, &at)) return s == Failed ? BadArgument : s;
    return QBMediaPlayerStoryboardStyleTransitions::SpaceAvailableFrames(cut, frames);
}

namespace {

// The attached partner of the entry at (track, index) of one kind, found under the caller's
// locks; 2 when there is no entry there.
template <class Tracks>
unsigned entryAt(Tracks& tracks, unsigned track, unsigned index, QBMediaPlayerPlayListEntry** out)
{
    auto t = tracks.find(track);
    if (t == tracks.end() || index >= t->second.size()) return BadArgument;
    *out = t->second[index];
    return Success;
}

}  // namespace

unsigned QBMediaPlayerPlayList::OnAttachedPairAt(bool fromVisual, unsigned track, unsigned index, PairOperation op)
{
    if (!valid_) return NotValid;
    QBMediaPlayerPlayListEntry *v = nullptr, *a = nullptr;
    if (fromVisual) {
        std::lock_guard<std::mutex> lv(visualTracksMapLock_);
        if (unsigned s = entryAt(visualTracksMap_, track, index, &v)) return s;
    } else {
        std::lock_guard<std::mutex> la(audibleTracksMapLock_);
        if (unsigned s = entryAt(audibleTracksMap_, track, index, &a)) return s;
    }
    if (unsigned s = fromVisual ? GetAttachedPlayListEntry(v, &a) : GetAttachedPlayListEntry(a, &v)) return s;
    if (!QBMediaPlayerPlayListEntry::IsVisualEntry(v) || !QBMediaPlayerPlayListEntry::IsAudibleEntry(a)) return Failed;
    // Through the member pointer the call still reaches a subclass's override.
    return (this->*op)(static_cast<Visual*>(v), static_cast<Audible*>(a));
}

unsigned QBMediaPlayerPlayList::AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(unsigned track,
                                                                                                unsigned index)
{
    return OnAttachedPairAt(true, track, index,
                            &QBMediaPlayerPlayList::AddDefaultStoryboardStyleTransitionsToAttachedEntries);
}

unsigned QBMediaPlayerPlayList::AddDefaultStoryboardStyleTransitionToEntryAudibleAndAttachedEntry(unsigned track,
                                                                                                 unsigned index)
{
    return OnAttachedPairAt(false, track, index,
                            &QBMediaPlayerPlayList::AddDefaultStoryboardStyleTransitionsToAttachedEntries);
}

unsigned QBMediaPlayerPlayList::RemoveStoryboardStyleTransitionsFromEntryVisualAndAttachedAudible(unsigned track,
                                                                                                 unsigned index)
{
    return OnAttachedPairAt(true, track, index,
                            &QBMediaPlayerPlayList::RemoveStoryboardStyleTransitionsFromAttachedEntries);
}

bool QBMediaPlayerPlayList::StoryboardStyleTransitionSpaceAvailableOnStoryboardTrackEntry(unsigned track,
                                                                                         unsigned index)
{
    if (!valid_) return false;
    QBMediaPlayerPlayListEntry *v = nullptr, *a = nullptr;
    {
        std::lock_guard<std::mutex> lv(visualTracksMapLock_);
        std::lock_guard<std::mutex> la(audibleTracksMapLock_);
        if (entryAt(visualTracksMap_, track, index, &v)) return false;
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
    if (frames == 0 || (frames == 1 && !clamp)) return BadArgument;
    unsigned s;
    {
        std::lock_guard<std::mutex> lv(visualTracksMapLock_);
        std::lock_guard<std::mutex> la(audibleTracksMapLock_);
        QBMediaPlayerPlayListEntry *v = nullptr, *a = nullptr, *next = nullptr;
        if ((s = entryAt(visualTracksMap_, track, index, &v))) return s;
        if ((s = entryAt(visualTracksMap_, track, index + 1, &next))) return s;
        if ((s = GetAttachedPlayListEntry(v, &a))) return s;
        if (!QBMediaPlayerPlayListEntry::IsAudibleEntry(a)) return Failed;
        QBMediaPlayerStoryboardStyleCut cut;
        unsigned vt, at;
        if ((s = StoryboardCutUnsynced(static_cast<Visual*>(v), static_cast<Audible*>(a), &cut, &vt, &at))) return s;
        s = QBMediaPlayerStoryboardStyleTransitions::SetDuration(cut, frames, clamp);
        MarkVisualTrackEdited(vt);
        MarkAudibleTrackEdited(at);
    }
    const unsigned p = ParsePlayList(TrackBoth, -1, true);
    return s ? s : p;
}

template <class E, class T>
unsigned QBMediaPlayerPlayList::SetTransitionAt(unsigned track, unsigned index, T* t)
{
    if (!valid_) return NotValid;
    using K = Kind<E>;
    std::lock_guard<std::mutex> g(K::lock(this));
    if (!K::requiring(this).empty()) return NeedsParsing;
    QBMediaPlayerPlayListEntry* e = nullptr;
    if (entryAt(K::tracks(this), track, index, &e)) return Failed;
    return static_cast<E*>(e)->SetTransition(t) ? Failed : Success;
}

unsigned QBMediaPlayerPlayList::SetPlayListEntryTransitionVisual(unsigned track, unsigned index,
                                                                 QBMediaPlayerPlayListEntryTransitionVisual* t)
{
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
    if (!K::requiring(this).empty()) return NeedsParsing;
    auto t = K::tracks(this).find(track);
    if (t == K::tracks(this).end() || index >= t->second.size()) return Failed;
    E* e = t->second[index];
    E* next = index + 1 < t->second.size() ? t->second[index + 1] : nullptr;
    e->LockTransition();
    auto* transition = e->GetTransition();
    const unsigned s = transition ? op(transition, e, next) : Failed;
    e->UnlockTransition();
    return s ? Failed : Success;
}

namespace {

unsigned playableOf(QBMediaPlayerPlayListEntryVisual* e, unsigned, unsigned, unsigned* n)
{
    return e->GetNumPlayableFrames(n);
}

unsigned playableOf(QBMediaPlayerPlayListEntryAudible* e, unsigned rate, unsigned scale, unsigned* n)
{
    return e->GetNumPlayablePlayListFrames(rate, scale, n);
}

}  // namespace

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
QB_PER_INDEX_TRANSITION_BODIES(Visual, QBMediaPlayerPlayListEntryVisual)
QB_PER_INDEX_TRANSITION_BODIES(Audible, QBMediaPlayerPlayListEntryAudible)
#undef QB_PER_INDEX_TRANSITION_BODIES

// ---- Diagnostic dumps ----

namespace {

// `walk(tracks, header)` over the visual, then the audible tracks, each under its own lock.
template <class VisualTracks, class AudibleTracks, class Walk>
void dumpKinds(std::mutex& visualLock, VisualTracks& visual, std::mutex& audibleLock, AudibleTracks& audible,
               Walk walk)
{
    {
        std::lock_guard<std::mutex> lv(visualLock);
        walk(visual, "VideoTrack");
    }
    std::lock_guard<std::mutex> la(audibleLock);
    walk(audible, "AudioTrack");
}

}  // namespace

unsigned QBMediaPlayerPlayList::DebugOutput()
{
    if (!valid_) return NotValid;
    std::string out;
    char line[512];
    {
        std::lock_guard<std::mutex> lv(visualTracksMapLock_);
        std::snprintf(line, sizeof line,
                      "PlayList Properties: FrameLength:%d  BkgdR:%0.2f  BkgdG:%0.2f  BkgdB:%0.2f  BkgdA:%0.2f  "
                      "Rate:%d  Scale:%d  In:%0.2f  Out:%0.2f  TemplateLockState:%d\n\n",
                      int(totalPlayableFrames_), backgroundColor_[0], backgroundColor_[1], backgroundColor_[2],
                      backgroundColor_[3], int(playRate_), int(playScale_), normalizedPointIn_, normalizedPointOut_,
                      int(templateLockState_));
        out += line;
        unsigned ordinal = 0;
        for (auto& [index, t] : visualTracksMap_) {
            std::snprintf(line, sizeof line, "VideoTrack:%d - \n\t", int(ordinal++));
            out += line;
            for (size_t i = 0; i < t.size(); ++i) {
                out += QBMediaPlayerPlayListDump::VisualEntryLine(t[i], playRate_, playScale_);
                if (i + 1 < t.size())
                    out += QBMediaPlayerPlayListDump::VisualTransitionLine(t[i], t[i + 1], playRate_, playScale_);
                out += "\n\t";
            }
            auto r = visualTracksFastSearch_.find(index);
            std::snprintf(line, sizeof line, " Track Total PlayFrames:%d\n",
                          int(r == visualTracksFastSearch_.end() ? 0 : r->second.totalPlayableFrames));
            out += line;
        }
    }
    {
        std::lock_guard<std::mutex> la(audibleTracksMapLock_);
        unsigned ordinal = 0;
        for (auto& [index, t] : audibleTracksMap_) {
            std::snprintf(line, sizeof line, "AudioTrack:%d - \n\t", int(ordinal++));
            out += line;
            for (auto* e : t) {
                out += QBMediaPlayerPlayListDump::AudibleEntryLine(e, playRate_, playScale_);
                out += QBMediaPlayerPlayListDump::AudibleTransitionLine(e);
                out += "\n\t";
            }
            auto r = audibleTracksFastSearch_.find(index);
            std::snprintf(line, sizeof line, " Track Total PlayFrames:%d\n",
                          int(r == audibleTracksFastSearch_.end() ? 0 : r->second.totalPlayableFrames));
            out += line;
        }
    }
    std::fputs(out.c_str(), stdout);
    return Success;
}

unsigned QBMediaPlayerPlayList::DumpTemplateEntries()
{
    if (!valid_) return NotValid;
    std::printf("PlayList TemplateLockState:%d\n\n", int(templateLockState_));
    auto walk = [](auto& tracks, const char* header) {
        unsigned ordinal = 0;
        for (auto& [index, t] : tracks) {
            std::printf("%s:%d\n", header, int(ordinal));
            for (size_t i = 0; i < t.size(); ++i)
                std::fputs(QBMediaPlayerPlayListDump::TemplateEntryLine(ordinal, unsigned(i), t[i]).c_str(), stdout);
            ++ordinal;
        }
    };
    dumpKinds(visualTracksMapLock_, visualTracksMap_, audibleTracksMapLock_, audibleTracksMap_, walk);
    return Success;
}

unsigned QBMediaPlayerPlayList::DumpEntryAddresses()
{
    if (!valid_) return NotValid;
    auto walk = [](auto& tracks, const char* header) {
        unsigned ordinal = 0;
        for (auto& [index, t] : tracks) {
            std::printf("%s:%d\n", header, int(ordinal++));
            for (size_t i = 0; i < t.size(); ++i)
                std::printf("  %d: %p %s\n", int(i), static_cast<void*>(t[i]),
                            QBMediaPlayerPlayListDump::KindName(t[i]));
        }
    };
    dumpKinds(visualTracksMapLock_, visualTracksMap_, audibleTracksMapLock_, audibleTracksMap_, walk);
    return Success;
}

unsigned QBMediaPlayerPlayList::DumpAttachmentMaps()
{
    if (!valid_) return NotValid;
    std::lock_guard<std::mutex> g(attachmentsLock_);
    std::printf("Visual to audible attachments:\n");
    for (auto& [guid, r] : attachmentsByVisualGUID_)
        std::printf("  %s -> %s (%p)\n", guid.c_str(), r.partnerGUID.c_str(), static_cast<void*>(r.partnerEntry));
    std::printf("Audible to visual attachments:\n");
    for (auto& [guid, r] : attachmentsByAudibleGUID_)
        std::printf("  %s -> %s (%p)\n", guid.c_str(), r.partnerGUID.c_str(), static_cast<void*>(r.partnerEntry));
    return Success;
}

unsigned QBMediaPlayerPlayList::DumpAssociationSnapShot()
{
    if (!valid_) return NotValid;
    if (unsigned s = CreateAssociationSnapShot({}, 0, 0)) return s;
    std::lock_guard<std::mutex> g(associationLock_);
    return associationSnapShot_.Dump();
}

// ---- Properties-changed flag and template queries ----

unsigned QBMediaPlayerPlayList::SetPlayListPropertiesHaveChanged(bool changed)
{
    if (propertiesChangeInhibited_) return Success;
    propertiesChangeInProgress_ = true;
    if (changed) {
        if (!propertiesHaveChanged_.exchange(true)) notifications_.PlayListPropertiesChangedNofity();
    } else {
        propertiesHaveChanged_ = false;
    }
    if (propertiesChangeClearPending_.exchange(false)) propertiesHaveChanged_ = false;
    propertiesChangeInProgress_ = false;
    return Success;
}

unsigned QBMediaPlayerPlayList::ClearPlayListPropertiesHaveChanged()
{
    propertiesHaveChanged_ = false;
    if (propertiesChangeInProgress_) propertiesChangeClearPending_ = true;
    return Success;
}

unsigned QBMediaPlayerPlayList::GetNumberOfEntriesMarkedAsReplacementRequired(unsigned* count)
{
    if (!valid_) return NotValid;
    if (!count) return BadArgument;
    std::lock_guard<std::mutex> g(visualTracksMapLock_);
    unsigned n = 0;
    for (auto& [i, t] : visualTracksMap_)
        for (Visual* e : t) {
            if (!e) return Failed;
            QBMediaPlayerPlayListEntry::TemplateRestriction r;
            if (unsigned s = e->GetTemplateRestriction(&r)) return s;
            if (r == QBMediaPlayerPlayListEntry::ReplacementRequired) ++n;
        }
    *count = n;
    return Success;
}

QBMediaPlayerPlayListEntry* QBMediaPlayerPlayList::GetFirstEntryMarkedAsReplacementRequired()
{
    if (!valid_) return nullptr;
    std::lock_guard<std::mutex> g(visualTracksMapLock_);
    QBMediaPlayerPlayListEntry* found = nullptr;
    for (auto& [i, t] : visualTracksMap_)
        for (Visual* e : t) {
            QBMediaPlayerPlayListEntry::TemplateRestriction r;
            if (!e || e->GetTemplateRestriction(&r)) return found;
            if (r == QBMediaPlayerPlayListEntry::ReplacementRequired) {
                found = e;  // a later track's first marked entry wins
                break;
            }
        }
    return found;
}

bool QBMediaPlayerPlayList::AllRequirementsSatisfiedForExportability()
{
    if (!valid_) return false;
    if (templateLockState_ == TemplateNotLocked) return true;
    unsigned n = 0;
    return GetNumberOfEntriesMarkedAsReplacementRequired(&n) == Success && n == 0;
}

unsigned QBMediaPlayerPlayList::PrepareForStoryboardTemplateSerialization(unsigned visualTrack, unsigned audibleTrack)
{
    if (!valid_) return NotValid;
    std::lock_guard<std::mutex> lv(visualTracksMapLock_);
    std::lock_guard<std::mutex> la(audibleTracksMapLock_);
    for (auto& [i, t] : visualTracksMap_)
        for (Visual* e : t) {
            QBMediaPlayerPlayListEntry::TemplateRestriction r;
            if (unsigned s = e->GetTemplateRestriction(&r)) return s;
            if (i != visualTrack) {
                if (unsigned s = e->SetTemplateRestriction(QBMediaPlayerPlayListEntry::None)) return s;
            } else if (r == QBMediaPlayerPlayListEntry::None) {
                if (unsigned s = e->SetTemplateRestriction(QBMediaPlayerPlayListEntry::ReplacementOptionalTemplateSource))
                    return s;
            }
            if (auto* v = dynamic_cast<QBMediaPlayerPlayListEntryVisualVideo*>(e))
                if (unsigned s = v->TruncateFileNameToShortName()) return s;
        }
    for (auto& [i, t] : audibleTracksMap_)
        for (Audible* e : t) {
            QBMediaPlayerPlayListEntry::TemplateRestriction r;
            if (unsigned s = e->GetTemplateRestriction(&r)) return s;
            if (i == audibleTrack && r == QBMediaPlayerPlayListEntry::None)
                if (unsigned s = e->SetTemplateRestriction(QBMediaPlayerPlayListEntry::ReplacementOptionalTemplateSource))
                    return s;
            if (auto* f = dynamic_cast<QBMediaPlayerPlayListEntryAudibleFileBasedAudio*>(e))
                if (unsigned s = f->TruncateFileNameToShortName()) return s;
        }
    templateLockState_ = TemplateLocked;
    return Success;
}

unsigned QBMediaPlayerPlayList::GetNumberOfVideoStreams(unsigned* streams)
{
    if (!valid_) return NotValid;
    if (!streams) return BadArgument;
    std::lock_guard<std::mutex> g(visualTracksMapLock_);
    unsigned most = 0;
    for (auto& [i, t] : visualTracksMap_)
        for (Visual* e : t) {
            unsigned n = 0;
            if (unsigned s = e->GetNumberOfStreams(&n)) return s;
            most = std::max(most, n);
        }
    *streams = most;
    return Success;
}

template <class E>
unsigned QBMediaPlayerPlayList::LongestUntrimmed(unsigned track, unsigned* frames)
{
    if (!valid_) return NotValid;
    using K = Kind<E>;
    std::lock_guard<std::mutex> g(K::lock(this));
    if (!frames) return Success;
    *frames = 0;
    if (!K::requiring(this).empty()) return NeedsParsing;
    auto& tracks = K::tracks(this);
    if (tracks.empty()) return Failed;
    if (track > tracks.rbegin()->first) return BadArgument;
    auto t = tracks.find(track);
    if (t == tracks.end() || !K::search(this).count(track)) return Success;
    unsigned most = 0;
    for (E* e : t->second) {
        if (K::placeholder(e)) continue;
        unsigned n = 0;
        if (unsigned s = Untrimmed(e, &n)) return s;
        most = std::max(most, n);
    }
    *frames = most;
    return Success;
}

unsigned QBMediaPlayerPlayList::GetVisualTrackLongestNonSystemOwnedAssetUntrimmedDurationInPlayListFrames(
    unsigned track, unsigned* frames)
{
    return LongestUntrimmed<Visual>(track, frames);
}

unsigned QBMediaPlayerPlayList::GetAudibleTrackLongestNonSystemOwnedAssetUntrimmedDurationInPlayListFrames(
    unsigned track, unsigned* frames)
{
    return LongestUntrimmed<Audible>(track, frames);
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
        if (GetTrackAndEntryIndicesFromInternalEntryAddress(target, &track, &index, false)) return Failed;
        if (!expectedGUID.empty() && expectedGUID != target->GetGUID().Get()) return BadArgument;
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

// ---- Hit testing titles ----

unsigned QBMediaPlayerPlayList::GetClickSelectableEntryVisual(double x, double y,
                                                              unsigned requirements,
                                                              Visual* current, Visual** result)
{
    if (!valid_) return NotValid;
    const unsigned r = requirements;  // a render-requirements value
    const bool single = r == 2 || r == 8 || r == 16;
    const bool display = r >= 32 && r <= 16384 && (r & (r - 1)) == 0;
    if (!result || !(single || display)) return BadArgument;
    unsigned head = 0;
    GetFrameIndexPlayHeadLocation(&head);
    QBMediaPlayerPlayListRenderInfoVisualCollisionDetection record;
    if (unsigned s = GetFrameIndexRenderInfo(head, &record)) return s;
    const double px = double(unsigned(frameWidth_ * x)), py = double(unsigned(frameHeight_ * y));
    std::vector<Visual*> hits;
    const auto& nodes = record.NodesUnsynced();
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        auto* title = dynamic_cast<QBMediaPlayerPlayListRenderInfoVisualNodeTitleCollisionDetection*>(*it);
        if (!title || !title->entry) continue;
        QBMediaPlayerTextRenderer renderer(title->stringAttribute.AtRes(QBMediaPlayerEnums::ResolutionFull));
        unsigned w = 0, h = 0, widest = 0, baseline = 0;
        int ox = 0, oy = 0, bearing = 0, reserved = 0;
        if (renderer.ComputeBoundingBox(title->titleText, &w, &h, &widest, &baseline, &ox, &oy, &bearing, &reserved))
            continue;
        const double width = double(widest) * title->scaleX, height = double(baseline) * title->scaleY;
        const double left = double(ox + bearing) + title->originX;
        const double top = title->originY;
        auto inside = [&](double l) { return px >= l && px <= l + width && py >= top && py <= top + height; };
        bool hit;
        if (r == 8) hit = inside(left - title->parallax);
        else if (r == 16) hit = inside(left + title->parallax);
        else hit = inside(left - title->parallax) || inside(left + title->parallax);
        if (hit) hits.push_back(title->entry);
    }
    *result = nullptr;
    size_t from = 0;
    if (current) {
        auto it = std::find(hits.begin(), hits.end(), current);
        from = it == hits.end() ? hits.size() : size_t(it - hits.begin()) + 1;
    }
    if (from >= hits.size()) return Failed;
    *result = hits[from];
    return Success;
}

// ---- Visualization assets ----

namespace {

// Whether the entry is (still) in one of the tracks; asked under the tracks' lock.
template <class Tracks>
bool tracksHold(const Tracks& tracks, const QBMediaPlayerPlayListEntry* e)
{
    for (auto& [i, t] : tracks)
        if (std::find(t.begin(), t.end(), e) != t.end()) return true;
    return false;
}

}  // namespace

// What the timeline draws for the entry at (track, index): the entry's own asset and the
// playlist's measures of it; `more` adds what the kind shows besides, under the same lock.
template <class E, class More>
unsigned QBMediaPlayerPlayList::VisualizationAsset(unsigned track, unsigned index, unsigned width, unsigned height,
                                                   QBMediaPlayerEnums::ColorSpace cs, QBMediaPlayerEnums::BitDepth bd,
                                                   unsigned alphaChannels, bool withThumbnail,
                                                   QBMediaPlayerPlayListEntryVisualizationAsset* asset, More more)
{
    if (!valid_) return NotValid;
    if (!asset) return BadArgument;
    using K = Kind<E>;
    std::unique_lock<std::mutex> g(K::lock(this));
    if (ParseRequiredUnsynced()) return NeedsParsing;
    auto t = K::tracks(this).find(track);
    auto r = K::search(this).find(track);
    if (t == K::tracks(this).end() || r == K::search(this).end() || index >= r->second.entries.size() ||
        index >= t->second.size())
        return BadArgument;
    E* e = t->second[index];
    if (!e) return Failed;
    // A clip's thumbnail is decoded from its file with the track lock let go: the render
    // information for every frame waits on that lock while the timeline is redrawn.
    constexpr bool visual = std::is_same_v<E, Visual>;
    Visual::ThumbnailDecode decode;
    unsigned changes = 0;
    if (unsigned s = e->GetEntryVisualizationAsset(width, height, cs, bd, alphaChannels, withThumbnail && !visual,
                                                   asset))
        return s;
    if constexpr (visual)
        if (withThumbnail) e->HandOutThumbnailOrDecode(width, height, cs, bd, alphaChannels, asset, &decode, &changes);
    asset->playableFrames = r->second.entries[index].playableFrames;
    asset->frameRate = playRate_ ? float(playScale_ / playRate_) : 0.0f;  // whole-number division
    asset->templateLocked = templateLockState_ == TemplateLocked;
    more(e, t->second);
    if constexpr (visual) {
        if (decode) {
            const unsigned long long generation = e->ContentGeneration();
            {
                std::lock_guard<std::mutex> d(decodesLock_);
                ++decodesInFlight_;
            }
            g.unlock();
            std::unique_ptr<QBMediaPlayerImage> image(new (std::nothrow) QBMediaPlayerImage());
            const unsigned s = image ? decode(image.get()) : OutOfMemory;
            g.lock();
            // Handed over only to the entry the decode was made for, if it is still there and
            // still shows what the decode was made from. An entry given other content meanwhile
            // is asked for again; one that was removed has no asset.
            enum { Accepted, Replaced, Gone } outcome = Gone;
            if (tracksHold(K::tracks(this), e)) outcome = e->ContentGeneration() == generation ? Accepted : Replaced;
            if (outcome == Accepted) {
                e->AcceptDecodedThumbnail(width, height, cs, bd, alphaChannels, s, std::move(image), changes, asset);
                if (asset->previousEntry && !tracksHold(K::tracks(this), asset->previousEntry)) {
                    asset->previousEntry = nullptr;
                    asset->transitionIn = false;
                    asset->frontShare = asset->backShare = 0.0;
                }
            }
            g.unlock();
            {
                // The last this call touches of the playlist: Clear and the destructor go on.
                std::lock_guard<std::mutex> d(decodesLock_);
                if (--decodesInFlight_ == 0) decodesDone_.notify_all();
            }
            if (outcome == Accepted) return Success;
            asset->Clear();
            if (outcome == Gone) return Failed;
            return VisualizationAsset<E>(track, index, width, height, cs, bd, alphaChannels, withThumbnail, asset,
                                         more);
        }
    }
    return Success;
}

unsigned QBMediaPlayerPlayList::GetVisualizationAssetVisual(unsigned track, unsigned index, unsigned width,
                                                            unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                                                            QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels,
                                                            bool withThumbnail,
                                                            QBMediaPlayerPlayListEntryVisualizationAsset* asset)
{
    // The attached sound, corrections and incoming transition besides.
    auto more = [&](Visual* e, const VisualTrack& entries) {
        QBMediaPlayerPlayListEntry* attached = nullptr;
        if (GetAttachedPlayListEntry(e, &attached) == Success && attached &&
            attached->GetType() == QBMediaPlayerPlayListEntry::TypeClipAudio) {
            asset->hasAttachedAudio = true;
            if (!e->RampedSpeedIsConstantUnitySpeed())
                asset->speedChanged = true;
            else
                asset->attachedAudioMuted = static_cast<Audible*>(attached)->IsMuted();
        } else {
            asset->hasAttachedAudio = false;
        }
        if (auto* v = dynamic_cast<QBMediaPlayerPlayListEntryVisualVideo*>(e))
            asset->hasCorrections = !v->ImporterUserDataIsTrivial();
        if (index > 0) {
            Visual* previous = entries[index - 1];
            asset->previousEntry = previous;
            previous->LockTransition();
            if (auto* tr = previous->GetTransition()) {
                double start = 1, end = 0;
                tr->GetFrontEntryNormalizedTransitionStart(&start);
                tr->GetBackEntryNormalizedTransitionEnd(&end);
                asset->transitionIn = true;
                asset->frontShare = 1.0 - start;
                asset->backShare = end;
            }
            previous->UnlockTransition();
        }
    };
    return VisualizationAsset<Visual>(track, index, width, height, cs, bd, alphaChannels, withThumbnail, asset, more);
}

unsigned QBMediaPlayerPlayList::GetVisualizationAssetAudible(unsigned track, unsigned index, unsigned width,
                                                             unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                                                             QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels,
                                                             bool withThumbnail,
                                                             QBMediaPlayerPlayListEntryVisualizationAsset* asset)
{
    return VisualizationAsset<Audible>(track, index, width, height, cs, bd, alphaChannels, withThumbnail, asset,
                                       [&](Audible* e, const AudibleTrack&) { asset->entry = e; });
}

unsigned QBMediaPlayerPlayList::ReleaseVisualizationAsset(QBMediaPlayerPlayListEntryVisualizationAsset* asset)
{
    if (!asset) return BadArgument;
    QBMediaPlayerPlayListEntry* e = asset->entry;
    if (valid_ && e) {
        // Handed back only to an entry still in the playlist. The entry may have been removed
        // while the asset was held, so it is not looked at before a track is found to hold it.
        std::lock_guard<std::mutex> lv(visualTracksMapLock_);
        if (tracksHold(visualTracksMap_, e)) {
            e->ReleaseEntryVisualizationAsset(asset);
        } else {
            std::lock_guard<std::mutex> la(audibleTracksMapLock_);
            if (tracksHold(audibleTracksMap_, e)) e->ReleaseEntryVisualizationAsset(asset);
        }
    }
    asset->Clear();
    return Success;
}
