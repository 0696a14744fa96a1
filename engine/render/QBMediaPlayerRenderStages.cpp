/*
 * Moves images and frame cancellations through worker threads, one item at a time. A calling
 * thread puts an image pointer on a stage's queue; the worker takes it, runs Work on it, checks
 * whether its GUID was cancelled in the meantime, and passes it with HandOn to one of the
 * renderer's routers or gives it back with ReleaseImage. The queue and the cancelled GUIDs share
 * one mutex, which the worker does not hold during Work and HandOn.
 */
#include "engine/render/QBMediaPlayerRenderStages.h"

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerPlayListEntryEffect.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/render/QBMediaPlayerRendererVisual.h"

#include <new>

using namespace QBMediaPlayerStatus;

// ---- Node images on a stage's queue ----

bool QBMediaPlayerRenderStage::IsPipelineImage(QBMediaPlayerImage* image)
{
    return dynamic_cast<QBMediaPlayerImageAsyncPipeline*>(image) != nullptr;
}

// Does not test for null: QueueNodeImage refuses a null image before it can reach the queue or
// this key.
std::string QBMediaPlayerRenderStage::ImageKey(QBMediaPlayerImage* image) { return image->GetGUID().Get(); }

// ---- Image stages ----

struct QBMediaPlayerImageStage::Data : Queue<QBMediaPlayerImage*> {
    QBMediaPlayerImageStage* stage = nullptr;
    QBMediaPlayerRendererVisual* renderer = nullptr;
    std::set<std::string> cancelled;
    ~Data() override
    {
        for (QBMediaPlayerImage* image : items) renderer->ReleaseImage(image);
    }
};

unsigned QBMediaPlayerImageStage::StartUpAsync()
{
    if (!IsValid() || !renderer_) return NotValid;
    return StartStage<Data>(&Loop, [&](Data& data) {
        data.stage = this;
        data.renderer = renderer_;
    });
}

unsigned QBMediaPlayerImageStage::ShutDownAsync(bool)
{
    return StopStage<Data>([&](Data&, QBMediaPlayerImage* image) { renderer_->ReleaseImage(image); });
}

unsigned QBMediaPlayerImageStage::QueueImage(QBMediaPlayerImage* image) { return QueueNodeImage<Data>(image); }

unsigned QBMediaPlayerImageStage::Cancel(const std::set<std::string>& guids)
{
    return WithRunningData<Data>([&](Data& data) {
        std::lock_guard<std::mutex> q(data.mutex);
        RemoveKeyed(data, guids, ImageKey, [&](QBMediaPlayerImage* image) { renderer_->ReleaseImage(image); });
        // An image the worker has already taken is no longer in the queue, so RemoveKeyed cannot
        // find it. With A queued and B in work, cancelling both releases A above and leaves B's
        // GUID for Loop to find.
        data.cancelled.insert(guids.begin(), guids.end());
        return Success;
    });
}

unsigned QBMediaPlayerImageStage::NumQueued() { return QueuedCount<Data>(); }

void* QBMediaPlayerImageStage::Loop(void* arg)
{
    auto* data = static_cast<Data*>(arg);
    QBMediaPlayerImageStage* stage = data->stage;
    stage->ThreadStarting();
    RunQueue(data, [&](QBMediaPlayerImage* image) {
        // Work may swap the image, and what it leaves is used below even on failure: it must be a
        // live image, with the same GUID if a cancel is to match it.
        const unsigned status = stage->Work(&image);
        bool dropped = false;
        {
            std::lock_guard<std::mutex> q(data->mutex);
            if (!data->cancelled.empty()) {
                dropped = data->cancelled.count(image->GetGUID().Get()) > 0;
                data->cancelled.clear();
            }
        }
        // The tests run in this order so that HandOn gets only images that succeeded and were not
        // found cancelled. After a successful HandOn the image must not be touched here again.
        if (dropped || status != Success || stage->HandOn(image) != Success) stage->renderer_->ReleaseImage(image);
    });
    stage->ThreadStopping();
    return nullptr;
}

unsigned QBMediaPlayerRenderPipelineImageOriginator::Work(QBMediaPlayerImage** image)
{
    auto* pipeline = dynamic_cast<QBMediaPlayerImageAsyncPipeline*>(*image);
    if (!pipeline) return BadArgument;
    unsigned frame = 0;
    double nx = 1, ny = 1, sx = 1, sy = 1;
    std::vector<QBMediaPlayerPlayListEntryEffect*> effects;
    unsigned status = renderer_->GetRenderInfoVisualNodeImageInfo(pipeline->GetGUID().Get(), &frame, &effects, &nx, &ny);
    if (status == Success) status = pipeline->SetPlayListIndex(frame);
    if (status == Success) {
        status = pipeline->SetEffectVector(effects);
        // Once the image has accepted the effects the list is emptied, so the loop at the end
        // deletes only effects that were not taken over.
        if (status == Success) effects.clear();
    }
    if (status == Success) status = pipeline->GetScalingFactors(&sx, &sy);
    // A node scale of 0.5 on an image already scaled by 0.8 gives 0.4.
    if (status == Success) status = pipeline->SetScalingFactors(nx * sx, ny * sy);
    for (auto* e : effects) delete e;
    return status;
}

unsigned QBMediaPlayerRenderPipelineImageOriginator::HandOn(QBMediaPlayerImage* image)
{
    return renderer_->ImageRouterA(image);
}

unsigned QBMediaPlayerEffectManager::HandOn(QBMediaPlayerImage* image) { return renderer_->ImageRouterB(image); }

// ---- Cancel manager ----

struct QBMediaPlayerRenderPipelineCancelManager::Data : Queue<std::set<unsigned>> {
    QBMediaPlayerRendererVisual* renderer = nullptr;
};

unsigned QBMediaPlayerRenderPipelineCancelManager::StartUpAsync()
{
    if (!IsValid() || !renderer_) return NotValid;
    return StartStage<Data>(&Loop, [&](Data& data) { data.renderer = renderer_; });
}

unsigned QBMediaPlayerRenderPipelineCancelManager::ShutDownAsync(bool)
{
    return StopStage<Data>([](Data&, const std::set<unsigned>&) {});
}

unsigned QBMediaPlayerRenderPipelineCancelManager::QueueCancelSet(const std::set<unsigned>& frames)
{
    return WithRunningData<Data>([&](Data& data) {
        std::lock_guard<std::mutex> q(data.mutex);
        // No key is compared here, unlike for images, so two equal sets are both queued.
        data.items.push_back(frames);
        return Success;
    });
}

void* QBMediaPlayerRenderPipelineCancelManager::Loop(void* arg)
{
    auto* data = static_cast<Data*>(arg);
    // The set is taken out under the queue's mutex and cancelled outside it: the cancel takes
    // every stage's locks, and a stage queueing a cancel set would otherwise wait on us.
    RunQueue(data, [&](const std::set<unsigned>& frames) { data->renderer->Cancel(frames); });
    return nullptr;
}
