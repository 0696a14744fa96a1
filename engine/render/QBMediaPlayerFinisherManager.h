#pragma once
// The last stage of the visual renderer: swaps the eyes of a composited set when asked and
// computes every 3D display image the set carries from its left (8) and right (16) images, in
// horizontal bands on a team of workers.

#include "engine/render/QBMediaPlayerBandWorkerPool.h"

class QBMediaPlayerImageSet;
class QBMediaPlayerRendererVisual;

class QBMediaPlayerFinisherManager {
public:
    QBMediaPlayerFinisherManager(QBMediaPlayerRendererVisual* renderer, unsigned workers);
    bool IsValid() const { return valid_; }

    // Finishes the set on the caller's thread. 1 invalid, 2 null, 5 when the set refuses a
    // swapped image.
    unsigned FinishImageSetSync(QBMediaPlayerImageSet* set);
    unsigned SetSwapChannels(bool swap);
    unsigned GetSwapChannels(bool* swap);

    // The finishing itself, with a given team. Display images whose eyes are not similar
    // 8-bit BGRA images of one pitch are left as they are.
    static unsigned FinishImageSet(QBMediaPlayerImageSet* set, bool swap, QBMediaPlayerBandWorkerPool* workers);

private:
    QBMediaPlayerRendererVisual* renderer_;
    QBMediaPlayerBandWorkerPool syncWorkers_;
    bool swapChannels_ = false;
    bool valid_ = false;
};
