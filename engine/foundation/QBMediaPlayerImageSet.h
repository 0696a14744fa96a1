#pragma once
// The images of one output frame, keyed by image type (the main or left-eye image, the
// right-eye image, the 3D display images). A set only borrows its images: destroying it never
// deletes them.

#include "QBMediaPlayerEnums.h"
#include "QBMediaPlayerKeyedQueueEntry.h"
#include "QBMediaPlayerOSUtilities.h"

#include <map>

class QBMediaPlayerImage;

class QBMediaPlayerImageSet {
public:
    using ImageMap = std::map<int, QBMediaPlayerImage*>;

    QBMediaPlayerImageSet() = default;
    virtual ~QBMediaPlayerImageSet() = default;

    // 2 for a null image; 5 when the set already holds an image of that type.
    unsigned InsertImage(QBMediaPlayerEnums::ImageTypes type, QBMediaPlayerImage* image);
    // 2 for a null out-pointer; 24 when the set holds no image of that type.
    unsigned GetImage(QBMediaPlayerEnums::ImageTypes type, QBMediaPlayerImage** image) const;
    // The image taken out of the set (not deleted), or null.
    QBMediaPlayerImage* RemoveImage(QBMediaPlayerEnums::ImageTypes type);
    const ImageMap& GetImages() const { return images_; }
    std::size_t NumImages() const { return images_.size(); }
    bool Empty() const { return images_.empty(); }
    // Forgets every image (they stay with their owner).
    void Clear() { images_.clear(); }
    // Moves every image into an empty target; false (nothing moves) otherwise.
    bool TransferImagesToImageSet(QBMediaPlayerImageSet* target);

    void SetPrimaryImageType(QBMediaPlayerEnums::ImageTypes type) { primaryImageType_ = type; }
    QBMediaPlayerEnums::ImageTypes GetPrimaryImageType() const { return primaryImageType_; }
    void SetDisplayType(QBMediaPlayerEnums::ImageTypes type) { displayType_ = type; }
    QBMediaPlayerEnums::ImageTypes GetDisplayType() const { return displayType_; }
    bool IsValid() const { return valid_; }

protected:
    bool valid_ = true;

private:
    ImageMap images_;
    QBMediaPlayerEnums::ImageTypes primaryImageType_ = QBMediaPlayerEnums::ImageTypeLeftEye;
    QBMediaPlayerEnums::ImageTypes displayType_ = QBMediaPlayerEnums::ImageTypeLeftEye;
};

// An image set travelling between stage threads, keyed by its playlist frame index.
class QBMediaPlayerImageSetAsyncPipeline : public QBMediaPlayerImageSet, public QBMediaPlayerKeyedQueueEntry<unsigned int> {
public:
    QBMediaPlayerImageSetAsyncPipeline();
    unsigned int GetKey() const override { return playListFrameIndex_; }

    unsigned SetPlayListFrameIndex(unsigned index);
    unsigned GetPlayListFrameIndex(unsigned* index) const;
    unsigned SetTime(QBMediaPlayerOSUtilities::Time* time);
    unsigned GetTime(QBMediaPlayerOSUtilities::Time* time) const;

private:
    unsigned playListFrameIndex_ = 0;
    QBMediaPlayerOSUtilities::Time time_ = 0;
};
