// Visualization assets: what the timeline draws for one entry, with the clip thumbnail decoded
// outside the track lock, and handing an asset back.

#include "engine/playlist/QBMediaPlayerPlayList.h"

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/playlist/QBMediaPlayerPlayListPrivate.h"

#include <algorithm>
#include <memory>
#include <new>

using namespace QBMediaPlayerStatus;
using namespace QBMediaPlayerPlayListPrivate;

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
    // The true rate: whole frames a second made a 15 s clip on a 29.97 storyboard 15.5 s long.
    asset->frameRate = playRate_ ? float(double(playScale_) / playRate_) : 0.0f;
    asset->templateLocked = templateLockState_ == TemplateLocked;
    asset->foundKind = visual ? 1 : 2;
    asset->foundTrack = track;
    asset->foundIndex = index;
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
        if (auto* v = dynamic_cast<QBMediaPlayerPlayListEntryVisualVideo*>(e)) {
            asset->hasCorrections = !v->ImporterUserDataIsTrivial();
            // Under the track lock already: the rate as read above, not through its own lock.
            if (v->GetKeyframeLocations(playRate_, playScale_, &asset->keyframeLocations) != Success)
                asset->keyframeLocations.clear();
        }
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
        // while the asset was held, so it is not looked at before a track is found to hold it:
        // first where it was found, which holds for all but an entry moved meanwhile.
        auto at = [&](const auto& tracks) {
            const auto t = tracks.find(asset->foundTrack);
            return t != tracks.end() && asset->foundIndex < t->second.size() && t->second[asset->foundIndex] == e;
        };
        if (asset->foundKind == 2) {
            std::lock_guard<std::mutex> la(audibleTracksMapLock_);
            if (at(audibleTracksMap_)) {
                e->ReleaseEntryVisualizationAsset(asset);
                asset->Clear();
                return Success;
            }
        }
        std::lock_guard<std::mutex> lv(visualTracksMapLock_);
        if ((asset->foundKind == 1 && at(visualTracksMap_)) || tracksHold(visualTracksMap_, e)) {
            e->ReleaseEntryVisualizationAsset(asset);
        } else {
            std::lock_guard<std::mutex> la(audibleTracksMapLock_);
            if (tracksHold(audibleTracksMap_, e)) e->ReleaseEntryVisualizationAsset(asset);
        }
    }
    asset->Clear();
    return Success;
}
