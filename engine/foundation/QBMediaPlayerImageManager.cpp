/*
 * Lends images and takes them back by moving raw pointers between a queue of idle images and a set
 * of lent ones. Acquiring pops the front of the queue or makes a new image; releasing drops the
 * pointer from the lent set, then queues it at the back or deletes it. Both run under one mutex
 * and leave the shared steps to two private helpers that expect it to be held. A lent image still
 * belongs to the pool, so borrowers hand it back and never delete it.
 */
#include "QBMediaPlayerImageManager.h"

#include "QBMediaPlayerImage.h"
#include "QBMediaPlayerImageSet.h"
#include "QBMediaPlayerStatus.h"

#include <new>
#include <vector>

using namespace QBMediaPlayerStatus;

QBMediaPlayerImageManager::QBMediaPlayerImageManager(QBMediaPlayerRendererVisual* owner) : owner_(owner) {}

// Takes no lock and deletes lent images too, so every borrower must be done with the pool and its
// images before this runs.
QBMediaPlayerImageManager::~QBMediaPlayerImageManager()
{
    for (auto* image : available_) delete image;
    for (auto* image : acquired_) delete image;
}

// Call with lock_ held; std::mutex must not be locked twice by one thread. A recycled image still
// has the size and pixels of its last use, and a new one has not been through Alloc.
QBMediaPlayerImage* QBMediaPlayerImageManager::TakeOrMakeUnsynced()
{
    QBMediaPlayerImage* image = nullptr;
    if (!available_.empty()) {
        image = available_.front();
        available_.pop_front();
    } else {
        image = new (std::nothrow) QBMediaPlayerImageAsyncPipeline;
        if (!image) return nullptr;
    }
    acquired_.insert(image);
    return image;
}

unsigned QBMediaPlayerImageManager::AcquireAvailableImage(QBMediaPlayerImage** image)
{
    if (!image || *image) return BadArgument;
    std::lock_guard<std::mutex> g(lock_);
    QBMediaPlayerImage* taken = TakeOrMakeUnsynced();
    if (!taken) return OutOfMemory;
    // Clear leaves the GUID alone, and GetKey is built from it, so without this a recycled image
    // would carry the key of its previous use.
    taken->SetGUID(QBMediaPlayerCrossPlatformGUID());
    if (acquired_.size() > peakAcquired_) peakAcquired_ = static_cast<unsigned>(acquired_.size());
    *image = taken;
    return Success;
}

unsigned QBMediaPlayerImageManager::AcquireAvailableImages(const std::set<QBMediaPlayerEnums::ImageTypes>& types,
                                                           QBMediaPlayerImageSet* set)
{
    if (!set || !set->Empty() || types.empty()) return BadArgument;
    std::lock_guard<std::mutex> g(lock_);
    for (auto type : types) {
        QBMediaPlayerImage* image = TakeOrMakeUnsynced();
        if (!image) {
            // Undoes a partial loan. ReleaseUnsynced changes only the pool's containers, so
            // walking the set meanwhile is fine; clearing it afterwards drops pointers that may
            // already be deleted.
            for (const auto& [t, lent] : set->GetImages()) ReleaseUnsynced(lent);
            set->Clear();
            return OutOfMemory;
        }
        set->InsertImage(type, image);
    }
    return Success;
}

// Call with lock_ held and an image found in acquired_; the pointer may be dangling on return.
void QBMediaPlayerImageManager::ReleaseUnsynced(QBMediaPlayerImage* image)
{
    acquired_.erase(image);
    const bool oversized = smartRelease_ && image->IsOverAllocated(smartReleaseWidth_, smartReleaseHeight_);
    // The image has already left acquired_, so the sum counts only the others. With a target of
    // 10, nine others let it stay as the tenth, while ten others get it deleted. One without
    // pixels is not worth keeping.
    if (available_.size() + acquired_.size() < targetImageQuantity_ && !oversized && image->IsAllocated()) {
        if (auto* pipeline = dynamic_cast<QBMediaPlayerImageAsyncPipeline*>(image)) pipeline->Clear();
        available_.push_back(image);
    } else {
        delete image;
    }
}

unsigned QBMediaPlayerImageManager::ReleaseImage(QBMediaPlayerImage* image)
{
    if (!image) return BadArgument;
    std::lock_guard<std::mutex> g(lock_);
    // An image that was not lent (or was already given back) would otherwise be queued twice.
    if (!acquired_.count(image)) return BadArgument;
    ReleaseUnsynced(image);
    return Success;
}

unsigned QBMediaPlayerImageManager::ReleaseImages(QBMediaPlayerImageSet* set)
{
    if (!set) return BadArgument;
    std::lock_guard<std::mutex> g(lock_);
    unsigned status = Success;
    for (const auto& [type, image] : set->GetImages()) {
        // Membership is tested by pointer value alone, so a stale pointer is not dereferenced. A
        // bad entry sets the status but the loop goes on, and an image listed under two types is
        // released once and reported the second time.
        if (image && acquired_.count(image))
            ReleaseUnsynced(image);
        else
            status = BadArgument;
    }
    set->Clear();
    return status;
}

unsigned QBMediaPlayerImageManager::SetTargetImageQuantity(unsigned quantity)
{
    std::lock_guard<std::mutex> g(lock_);
    // Lowering the target frees nothing now; it takes effect as images are released.
    targetImageQuantity_ = quantity;
    return Success;
}

unsigned QBMediaPlayerImageManager::GetTargetImageQuantity(unsigned* quantity)
{
    if (!quantity) return BadArgument;
    std::lock_guard<std::mutex> g(lock_);
    *quantity = targetImageQuantity_;
    return Success;
}

unsigned QBMediaPlayerImageManager::GetRecommendedTargetImageQuantity(unsigned* quantity)
{
    if (!quantity) return BadArgument;
    std::lock_guard<std::mutex> g(lock_);
    *quantity = peakAcquired_;
    // Restarts from zero, not from the number still lent. With 6 out, the next
    // AcquireAvailableImage records 7, but a second call before that yields 0.
    peakAcquired_ = 0;
    return Success;
}

unsigned QBMediaPlayerImageManager::SetSmartReleaseDimensions(unsigned width, unsigned height)
{
    std::lock_guard<std::mutex> g(lock_);
    smartReleaseWidth_ = width;
    smartReleaseHeight_ = height;
    return Success;
}

unsigned QBMediaPlayerImageManager::UseSmartRelease(bool use)
{
    std::lock_guard<std::mutex> g(lock_);
    smartRelease_ = use;
    return Success;
}

unsigned QBMediaPlayerImageManager::PreallocateImages(unsigned count, unsigned width, unsigned height,
                                                      QBMediaPlayerEnums::ColorSpace cs, QBMediaPlayerEnums::BitDepth bd,
                                                      unsigned alphaChannels)
{
    if (count == 0) return Success;
    std::lock_guard<std::mutex> g(lock_);
    // Rotates the queue once, so its length stays constant and a full pass restores the original
    // order.
    for (std::size_t i = 0; i < available_.size(); ++i) {
        if (unsigned st = available_.front()->AllocToDefinitiveProperties(width, height, cs, bd, alphaChannels);
            st != Success)
            return st;  // those not yet reached are still in front of those already done
        available_.push_back(available_.front());
        available_.pop_front();
    }
    // New images get their pixels now too: preallocating is meant to keep allocation out of
    // playback.
    while (available_.size() < count) {
        auto* image = new (std::nothrow) QBMediaPlayerImageAsyncPipeline;
        if (!image) return OutOfMemory;
        if (unsigned st = image->AllocToDefinitiveProperties(width, height, cs, bd, alphaChannels); st != Success) {
            delete image;
            return st;
        }
        available_.push_back(image);
    }
    // Without this, ReleaseUnsynced would delete the extra images as they came back. `count`
    // covers idle images only, and a higher target is left as it is.
    if (targetImageQuantity_ < count) targetImageQuantity_ = count;
    return Success;
}

// Lent images and the target are untouched, so images released later can fill the queue again.
unsigned QBMediaPlayerImageManager::FlushAllAvailableImages()
{
    std::lock_guard<std::mutex> g(lock_);
    for (auto* image : available_) delete image;
    available_.clear();
    return Success;
}

unsigned QBMediaPlayerImageManager::NumTrackedImages()
{
    std::lock_guard<std::mutex> g(lock_);
    return static_cast<unsigned>(available_.size() + acquired_.size());
}

unsigned QBMediaPlayerImageManager::NumAvailableImages()
{
    std::lock_guard<std::mutex> g(lock_);
    return static_cast<unsigned>(available_.size());
}

unsigned QBMediaPlayerImageManager::NumAcquiredImages()
{
    std::lock_guard<std::mutex> g(lock_);
    return static_cast<unsigned>(acquired_.size());
}
