/*
 * Keeps a map from image type to borrowed pointer, and adds a frame index and a time for sets that
 * travel between threads. Nothing here locks or deletes an image, so a set needs one user at a
 * time and its images must outlive their stay in it.
 */
#include "QBMediaPlayerImageSet.h"

#include "QBMediaPlayerStatus.h"

using namespace QBMediaPlayerStatus;

unsigned QBMediaPlayerImageSet::InsertImage(QBMediaPlayerEnums::ImageTypes type, QBMediaPlayerImage* image)
{
    if (!valid_) return NotValid;
    if (!image) return BadArgument;
    // emplace never overwrites: on a duplicate type the first image stays and the caller still
    // holds the rejected one.
    return images_.emplace(static_cast<int>(type), image).second ? Success : Failed;
}

unsigned QBMediaPlayerImageSet::GetImage(QBMediaPlayerEnums::ImageTypes type, QBMediaPlayerImage** image) const
{
    if (!valid_) return NotValid;
    if (!image) return BadArgument;
    const auto it = images_.find(static_cast<int>(type));
    // On a miss `*image` is left as it was, so check the status before using it.
    if (it == images_.end()) return QueueEmpty;
    *image = it->second;
    return Success;
}

QBMediaPlayerImage* QBMediaPlayerImageSet::RemoveImage(QBMediaPlayerEnums::ImageTypes type)
{
    const auto it = images_.find(static_cast<int>(type));
    if (it == images_.end()) return nullptr;
    QBMediaPlayerImage* image = it->second;
    images_.erase(it);
    return image;
}

bool QBMediaPlayerImageSet::TransferImagesToImageSet(QBMediaPlayerImageSet* target)
{
    if (!target || target == this || !target->images_.empty()) return false;
    // Swapping with an empty map leaves this set empty, so no image is listed in both. The primary
    // and display types are not carried over.
    target->images_.swap(images_);
    return true;
}

QBMediaPlayerImageSetAsyncPipeline::QBMediaPlayerImageSetAsyncPipeline() { QBMediaPlayerOSUtilities::GetTime(&time_); }

unsigned QBMediaPlayerImageSetAsyncPipeline::SetPlayListFrameIndex(unsigned index)
{
    if (!valid_) return NotValid;
    // GetKey returns this value, so setting it also changes the set's queue key.
    playListFrameIndex_ = index;
    return Success;
}

unsigned QBMediaPlayerImageSetAsyncPipeline::GetPlayListFrameIndex(unsigned* index) const
{
    if (!valid_) return NotValid;
    if (!index) return BadArgument;
    *index = playListFrameIndex_;
    return Success;
}

unsigned QBMediaPlayerImageSetAsyncPipeline::SetTime(QBMediaPlayerOSUtilities::Time* time)
{
    if (!valid_) return NotValid;
    if (!time) return BadArgument;
    time_ = *time;
    return Success;
}

unsigned QBMediaPlayerImageSetAsyncPipeline::GetTime(QBMediaPlayerOSUtilities::Time* time) const
{
    if (!valid_) return NotValid;
    if (!time) return BadArgument;
    *time = time_;
    return Success;
}
