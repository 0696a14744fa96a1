#pragma once
// The last stage of the visual renderer: swaps the eyes of a composited set when asked and
// computes every 3D display image the set carries from its left (8) and right (16) images, in
// horizontal bands on a team of workers.

#include "engine/render/QBMediaPlayerBandWorkerPool.h"
#include "engine/render/QBMediaPlayerRenderStage.h"

#include <atomic>
#include <set>

class QBMediaPlayerImageSet;
class QBMediaPlayerImageSetAsyncPipeline;
class QBMediaPlayerRendererVisual;

class QBMediaPlayerFinisherManager : public QBMediaPlayerRenderStage {
public:
    QBMediaPlayerFinisherManager(QBMediaPlayerRendererVisual* renderer, unsigned workers);
    ~QBMediaPlayerFinisherManager() override;
    bool IsValid() override { return valid_ && QBMediaPlayerRenderStage::IsValid(); }

    // The asynchronous road: a master thread with a team of its own finishes queued sets and
    // hands them to the renderer's completed frames.
    unsigned StartUpAsync() override;
    unsigned ShutDownAsync(bool join) override;
    // 2 for null, 15 when not running, 5 for a frame already queued. The caller pumps once.
    unsigned QueueImageSet(unsigned frame, QBMediaPlayerImageSetAsyncPipeline* set);
    unsigned Cancel(const std::set<unsigned>& frames);

    // Finishes the set on the caller's thread. 1 invalid, 2 null, 5 when the set refuses a
    // swapped image.
    unsigned FinishImageSetSync(QBMediaPlayerImageSet* set);
    unsigned SetSwapChannels(bool swap);
    unsigned GetSwapChannels(bool* swap);

    // The finishing itself, with a given team. Display images whose eyes are not similar
    // 8-bit BGRA images of one pitch are left as they are.
    static unsigned FinishImageSet(QBMediaPlayerImageSet* set, bool swap, QBMediaPlayerBandWorkerPool* workers);

private:
    struct Data;
    static void* MasterLoop(void* arg);

    QBMediaPlayerRendererVisual* renderer_;
    QBMediaPlayerBandWorkerPool syncWorkers_;
    std::atomic<bool> swapChannels_{false};
    bool valid_ = false;
};
