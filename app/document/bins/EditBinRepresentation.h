#pragma once
// The clipboard representation of one edit-bin entry, as copy and drag both carry it: a codec
// clip with its own current settings attached; a plain movie, a title or a sound as they are.

#include "facade/QBObjCMediaPlayerClipboardRepresentation.h"

#include <memory>

class QBObjCMediaPlayerPlayListAssetEditingStoryboard;
class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;

namespace qb::document {

// Null, with a line on the console, when the clip has no clip state or its state no settings.
std::unique_ptr<QBObjCMediaPlayerClipboardRepresentationPlayListEntry> codecClipRepresentation(
    QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD& clip);
// Null for an entry of another kind.
std::unique_ptr<QBObjCMediaPlayerClipboardRepresentationPlayListEntry> plainRepresentation(
    QBObjCMediaPlayerPlayListAssetEditingStoryboard& item);

}  // namespace qb::document
