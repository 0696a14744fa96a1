#pragma once
// The image pool of one visual renderer: lends pipeline images to its stages, keeps returned
// ones for reuse up to a target count, frees the rest, and records the peak number lent out so
// the renderer can size it. All operations take the pool lock.

#include "QBMediaPlayerEnums.h"

#include <deque>
#include <mutex>
#include <set>

class QBMediaPlayerImage;
class QBMediaPlayerImageSet;
class QBMediaPlayerPlayListRenderInfoVisualSync;
class QBMediaPlayerRendererVisual;

class QBMediaPlayerImageManager {
public:
    explicit QBMediaPlayerImageManager(QBMediaPlayerRendererVisual* owner = nullptr);
    QBMediaPlayerImageManager(const QBMediaPlayerImageManager&) = delete;
    QBMediaPlayerImageManager& operator=(const QBMediaPlayerImageManager&) = delete;
    // Deletes every image, available or still lent out.
    ~QBMediaPlayerImageManager();

    // `*image` must be null on entry. The image gets a fresh GUID.
    unsigned AcquireAvailableImage(QBMediaPlayerImage** image);
    // One image per type into an empty set; 6 (and nothing lent) when one cannot be made.
    unsigned AcquireAvailableImages(const std::set<QBMediaPlayerEnums::ImageTypes>& types, QBMediaPlayerImageSet* set);
    // 2 for null or for an image this pool has not lent out (it is neither kept nor deleted).
    unsigned ReleaseImage(QBMediaPlayerImage* image);
    unsigned ReleaseImages(QBMediaPlayerImageSet* set);
    // The eye images of every synchronous node, left then right, each pointer set to null; 1 for
    // an invalid record. Defined with the record in QBEnginePlaylist, so the foundation does not
    // depend on the playlist.
    unsigned ReleaseImages(QBMediaPlayerPlayListRenderInfoVisualSync* record);
    unsigned SetTargetImageQuantity(unsigned quantity);
    unsigned GetTargetImageQuantity(unsigned* quantity);
    // The peak lent out since the last call; resets it.
    unsigned GetRecommendedTargetImageQuantity(unsigned* quantity);
    unsigned SetSmartReleaseDimensions(unsigned width, unsigned height);
    unsigned UseSmartRelease(bool use);
    unsigned PreallocateImages(unsigned count, unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                               QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels);
    unsigned FlushAllAvailableImages();
    unsigned NumTrackedImages();
    unsigned NumAvailableImages();
    unsigned NumAcquiredImages();
    QBMediaPlayerRendererVisual* GetOwner() const { return owner_; }

private:
    QBMediaPlayerImage* TakeOrMakeUnsynced();
    void ReleaseUnsynced(QBMediaPlayerImage* image);

    QBMediaPlayerRendererVisual* owner_;
    unsigned targetImageQuantity_ = 10;
    std::deque<QBMediaPlayerImage*> available_;
    std::set<QBMediaPlayerImage*> acquired_;
    unsigned peakAcquired_ = 0;
    std::mutex lock_;
    bool smartRelease_ = false;
    unsigned smartReleaseWidth_ = 1920;
    unsigned smartReleaseHeight_ = 1080;
};
