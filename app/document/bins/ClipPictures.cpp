/*
 * Turns engine pictures into Qt images for the bins' row cells: one function asks a clip for a
 * small thumbnail, the other copies its pixels into an image that owns them.
 */
#include "app/document/bins/ClipPictures.h"

#include "facade/QBObjCMediaPlayerImage.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual.h"

namespace qb::document {

QImage toQImage(const QBObjCMediaPlayerImage* image)
{
    if (!image || !image->pixels() || !image->width() || !image->height()) return {};
    // The inner QImage only borrows the engine's pixels, and the thumbnail eighthSizePicture
    // passes in ends with its return statement, so the deep copy is needed.
    return QImage(image->pixels(), int(image->width()), int(image->height()), qsizetype(image->pitch()),
                  QImage::Format_RGBA8888)
        .copy();
}

QImage eighthSizePicture(QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual& clip)
{
    // 1920 x 1080 asks for 240 x 135; a side under 8 pixels truncates to 0 and gives no picture.
    const auto width = unsigned(float(clip._frameWidth()) * 0.125f);
    const auto height = unsigned(float(clip._frameHeight()) * 0.125f);
    if (!width || !height) return {};
    return toQImage(clip.getThumbnail(width, height, 3, 8).get());
}

}  // namespace qb::document
