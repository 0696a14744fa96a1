#pragma once
// Turns the node images of a frame into the frame's image set: prepares a set filled with the
// frame's background (one image per required type) and lays the nodes onto it in layer order,
// first node lowest, each eye on its own image.

#include "engine/foundation/QBMediaPlayerEnums.h"
#include "engine/render/QBMediaPlayerBandWorkerPool.h"

class QBMediaPlayerImageSet;
class QBMediaPlayerPlayListRenderInfoVisual;
class QBMediaPlayerPlayListRenderInfoVisualSync;
class QBMediaPlayerRendererVisual;

class QBMediaPlayerCompositorManager {
public:
    QBMediaPlayerCompositorManager(QBMediaPlayerRendererVisual* renderer, unsigned workers);
    bool IsValid() const { return valid_; }

    // Composites a record whose nodes carry their images into `set` (emptied first). Every
    // node is consumed; on failure the set is left empty. 1 invalid, 2 null, 5 when the
    // record's format cannot be read or its set prepared without a main image, 5 for a node
    // without a left image, else the first per-eye failure.
    unsigned GetImageSetSync(QBMediaPlayerPlayListRenderInfoVisualSync* info, QBMediaPlayerImageSet* set);

    // Fills `set` (empty) with the frame's background images; stereo frames also get the
    // renderer's display types.
    unsigned PrepareImageSet(QBMediaPlayerPlayListRenderInfoVisual* info, QBMediaPlayerImageSet* set);

private:
    QBMediaPlayerRendererVisual* renderer_;
    QBMediaPlayerBandWorkerPool syncWorkers_;
    bool valid_ = false;
};
