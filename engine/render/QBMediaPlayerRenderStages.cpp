#include "engine/render/QBMediaPlayerRenderStages.h"

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerPlayListEntryEffect.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/render/QBMediaPlayerRendererVisual.h"

#include <new>

using namespace QBMediaPlayerStatus;

// ---- Image stages ----

struct QBMediaPlayerImageStage::Data : QBMediaPlayerAsyncManagerMainThreadData {
    QBMediaPlayerImageStage* stage = nullptr;
    QBMediaPlayerRendererVisual* renderer = nullptr;
    std::mutex mutex;
    std::deque<QBMediaPlayerImage*> images;
    std::set<std::string> cancelled;
    ~Data() override
    {
        for (QBMediaPlayerImage* image : images) renderer->ReleaseImage(image);
    }
};

unsigned QBMediaPlayerImageStage::StartUpAsync()
{
    if (!IsValid() || !renderer_) return NotValid;
    std::lock_guard<std::mutex> g(RequestLock());
    if (MainThreadIsRunning()) return 18;
    auto* data = new (std::nothrow) Data();
    if (!data) return OutOfMemory;
    data->stage = this;
    data->renderer = renderer_;
    if (!data->IsValid()) {
        delete data;
        return Failed;
    }
    if (!SetThreadData(data)) {
        delete data;
        return 18;
    }
    return QBMediaPlayerAsyncManager::StartUpAsync(&Loop);
}

unsigned QBMediaPlayerImageStage::ShutDownAsync(bool)
{
    std::lock_guard<std::mutex> g(RequestLock());
    const unsigned status = QBMediaPlayerAsyncManager::ShutDownAsync(true);
    // Queued images go back now rather than with the next start's fresh data.
    if (auto* data = static_cast<Data*>(GetThreadData())) {
        std::lock_guard<std::mutex> q(data->mutex);
        for (QBMediaPlayerImage* image : data->images) renderer_->ReleaseImage(image);
        data->images.clear();
    }
    return status;
}

unsigned QBMediaPlayerImageStage::QueueImage(QBMediaPlayerImage* image)
{
    if (!IsValid()) return NotValid;
    if (!image || !dynamic_cast<QBMediaPlayerImageAsyncPipeline*>(image)) return BadArgument;
    std::lock_guard<std::mutex> g(RequestLock());
    if (!MainThreadIsRunning()) return WorkerNotRunning;
    auto* data = static_cast<Data*>(GetThreadData());
    if (!data) return NotValid;
    std::lock_guard<std::mutex> q(data->mutex);
    const std::string key = image->GetGUID().Get();
    for (QBMediaPlayerImage* queued : data->images)
        if (queued == image || queued->GetGUID().Get() == key) return Failed;
    data->images.push_back(image);
    return Success;
}

unsigned QBMediaPlayerImageStage::Cancel(const std::set<std::string>& guids)
{
    if (!IsValid()) return NotValid;
    std::lock_guard<std::mutex> g(RequestLock());
    if (!MainThreadIsRunning()) return WorkerNotRunning;
    auto* data = static_cast<Data*>(GetThreadData());
    if (!data) return NotValid;
    std::lock_guard<std::mutex> q(data->mutex);
    for (auto it = data->images.begin(); it != data->images.end();) {
        if (guids.count((*it)->GetGUID().Get())) {
            renderer_->ReleaseImage(*it);
            it = data->images.erase(it);
        } else {
            ++it;
        }
    }
    data->cancelled.insert(guids.begin(), guids.end());
    return Success;
}

unsigned QBMediaPlayerImageStage::NumQueued()
{
    std::lock_guard<std::mutex> g(RequestLock());
    auto* data = static_cast<Data*>(GetThreadData());
    if (!data) return 0;
    std::lock_guard<std::mutex> q(data->mutex);
    return unsigned(data->images.size());
}

void* QBMediaPlayerImageStage::Loop(void* arg)
{
    auto* data = static_cast<Data*>(arg);
    QBMediaPlayerImageStage* stage = data->stage;
    stage->ThreadStarting();
    for (;;) {
        data->WaitForWork();
        if (!data->IsRunning()) break;
        QBMediaPlayerImage* image = nullptr;
        {
            std::lock_guard<std::mutex> q(data->mutex);
            if (data->images.empty()) continue;
            image = data->images.front();
            data->images.pop_front();
        }
        const unsigned status = stage->Work(&image);
        bool dropped = false;
        {
            std::lock_guard<std::mutex> q(data->mutex);
            if (!data->cancelled.empty()) {
                dropped = data->cancelled.count(image->GetGUID().Get()) > 0;
                data->cancelled.clear();
            }
        }
        if (dropped || status != Success || stage->HandOn(image) != Success) stage->renderer_->ReleaseImage(image);
    }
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
        if (status == Success) effects.clear();
    }
    if (status == Success) status = pipeline->GetScalingFactors(&sx, &sy);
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

struct QBMediaPlayerRenderPipelineCancelManager::Data : QBMediaPlayerAsyncManagerMainThreadData {
    QBMediaPlayerRendererVisual* renderer = nullptr;
    std::mutex mutex;
    std::deque<std::set<unsigned>> sets;
};

unsigned QBMediaPlayerRenderPipelineCancelManager::StartUpAsync()
{
    if (!IsValid() || !renderer_) return NotValid;
    std::lock_guard<std::mutex> g(RequestLock());
    if (MainThreadIsRunning()) return 18;
    auto* data = new (std::nothrow) Data();
    if (!data) return OutOfMemory;
    data->renderer = renderer_;
    if (!data->IsValid()) {
        delete data;
        return Failed;
    }
    if (!SetThreadData(data)) {
        delete data;
        return 18;
    }
    return QBMediaPlayerAsyncManager::StartUpAsync(&Loop);
}

unsigned QBMediaPlayerRenderPipelineCancelManager::ShutDownAsync(bool)
{
    std::lock_guard<std::mutex> g(RequestLock());
    return QBMediaPlayerAsyncManager::ShutDownAsync(true);
}

unsigned QBMediaPlayerRenderPipelineCancelManager::QueueCancelSet(const std::set<unsigned>& frames)
{
    if (!IsValid()) return NotValid;
    std::lock_guard<std::mutex> g(RequestLock());
    if (!MainThreadIsRunning()) return WorkerNotRunning;
    auto* data = static_cast<Data*>(GetThreadData());
    if (!data) return NotValid;
    std::lock_guard<std::mutex> q(data->mutex);
    data->sets.push_back(frames);
    return Success;
}

void* QBMediaPlayerRenderPipelineCancelManager::Loop(void* arg)
{
    auto* data = static_cast<Data*>(arg);
    for (;;) {
        data->WaitForWork();
        if (!data->IsRunning()) break;
        std::set<unsigned> frames;
        {
            // A copy taken out under the mutex; the cancel itself takes every stage's locks and
            // must not run under it, or a stage queueing a cancel set would wait on us.
            std::lock_guard<std::mutex> q(data->mutex);
            if (data->sets.empty()) continue;
            frames = std::move(data->sets.front());
            data->sets.pop_front();
        }
        data->renderer->Cancel(frames);
    }
    return nullptr;
}
