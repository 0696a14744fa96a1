#pragma once
// Pictures of edit-bin items for their row cells.

#include <QImage>

class QBObjCMediaPlayerImage;
class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual;

namespace qb::document {

// A copy of the engine's RGBA picture; empty for none.
QImage toQImage(const QBObjCMediaPlayerImage* image);
// The item's picture at an eighth of its frame size (each side truncated as the single-precision
// product is); nothing for an empty frame.
QImage eighthSizePicture(QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual& clip);

}  // namespace qb::document
