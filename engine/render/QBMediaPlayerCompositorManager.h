#pragma once
// Turns the node images of a frame into the frame's image set: prepares a set filled with the
// frame's background (one image per required type) and lays the nodes onto it in layer order,
// first node lowest, each eye on its own image.
//
// Asynchronous road: node images arrive one by one, for many frames, in any order. A master
// thread files them (creating a frame's record and set with its first image); a sweep thread
// composites each frame's lowest node as soon as its images are filed and hands complete sets
// to the finisher; a safety thread wakes the sweep every 500 ms. A frame that cannot be
// prepared or composited is cancelled across the pipeline.

#include "engine/foundation/QBMediaPlayerEnums.h"
#include "engine/render/QBMediaPlayerBandWorkerPool.h"
#include "engine/render/QBMediaPlayerCompositorUtilities.h"
#include "engine/render/QBMediaPlayerRenderStage.h"

#include <set>
#include <string>

class QBMediaPlayerImage;

class QBMediaPlayerImageSet;
class QBMediaPlayerPlayListRenderInfoVisual;
class QBMediaPlayerPlayListRenderInfoVisualSync;
class QBMediaPlayerRendererVisual;

class QBMediaPlayerCompositorManager : public QBMediaPlayerRenderStage {
public:
    QBMediaPlayerCompositorManager(QBMediaPlayerRendererVisual* renderer, unsigned workers);
    ~QBMediaPlayerCompositorManager() override;
    bool IsValid() override { return valid_ && QBMediaPlayerRenderStage::IsValid(); }

    unsigned StartUpAsync() override;
    // Always joins the master (which stops the sweep); frames in progress are discarded.
    unsigned ShutDownAsync(bool join) override;
    // 2 for null or a non-pipeline image, 15 when not running, 5 for a GUID already queued.
    unsigned QueueImage(QBMediaPlayerImage* image);
    unsigned Cancel(const std::set<unsigned>& frames, const std::set<std::string>& guids);

    // Composites a record whose nodes carry their images into `set` (emptied first). Every
    // node is consumed; on failure the set is left empty. 1 invalid, 2 null, 5 when the
    // record's format cannot be read or its set prepared without a main image, 5 for a node
    // without a left image, else the first per-eye failure.
    unsigned GetImageSetSync(QBMediaPlayerPlayListRenderInfoVisualSync* info, QBMediaPlayerImageSet* set);

    // Fills `set` (empty) with the frame's background images; stereo frames also get the
    // renderer's display types. With `deferred`, the eye images are only allocated and their
    // fill is left to the per-eye steps (it is skipped when a node covers the eye).
    unsigned PrepareImageSet(QBMediaPlayerPlayListRenderInfoVisual* info, QBMediaPlayerImageSet* set,
                             QBMediaPlayerCompositorUtilities::DeferredBackground* deferred = nullptr);

private:
    static bool BackgroundFillable(unsigned w, unsigned h, QBMediaPlayerEnums::ColorSpace cs,
                                   QBMediaPlayerEnums::BitDepth bd, double r, double g, double b, double a);

    struct Data;
    static void* MasterLoop(void* arg);
    static void SweepLoop(Data* data);
    static void SweepPass(Data* data, QBMediaPlayerBandWorkerPool* workers);

    QBMediaPlayerRendererVisual* renderer_;
    QBMediaPlayerBandWorkerPool syncWorkers_;
    bool valid_ = false;
};
