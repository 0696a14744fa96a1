// The generation stages' queue and thread (included by QBMediaPlayerRenderStages.h).

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/render/QBMediaPlayerRendererVisual.h"

#include <algorithm>
#include <new>

template <class Request>
struct QBMediaPlayerRequestStage<Request>::Data : QBMediaPlayerAsyncManagerMainThreadData {
    QBMediaPlayerRequestStage* stage = nullptr;
    std::mutex mutex;
    std::deque<Request> requests;
    std::set<std::string> cancelled;
};

template <class Request>
unsigned QBMediaPlayerRequestStage<Request>::StartUpAsync()
{
    using namespace QBMediaPlayerStatus;
    if (!IsValid() || !renderer_) return NotValid;
    std::lock_guard<std::mutex> g(RequestLock());
    if (MainThreadIsRunning()) return 18;
    auto* data = new (std::nothrow) Data();
    if (!data) return OutOfMemory;
    data->stage = this;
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

template <class Request>
unsigned QBMediaPlayerRequestStage<Request>::ShutDownAsync(bool)
{
    std::lock_guard<std::mutex> g(RequestLock());
    return QBMediaPlayerAsyncManager::ShutDownAsync(true);
}

template <class Request>
unsigned QBMediaPlayerRequestStage<Request>::QueueGenerationRequests(const std::vector<Request>& requests)
{
    using namespace QBMediaPlayerStatus;
    if (!IsValid()) return NotValid;
    std::lock_guard<std::mutex> g(RequestLock());
    if (!MainThreadIsRunning()) return WorkerNotRunning;
    auto* data = static_cast<Data*>(GetThreadData());
    if (!data) return NotValid;
    std::lock_guard<std::mutex> q(data->mutex);
    for (const Request& r : requests) {
        const std::string key = r.GetKey();
        if (std::any_of(data->requests.begin(), data->requests.end(),
                        [&](const Request& queued) { return queued.GetKey() == key; }))
            return Failed;
        data->requests.push_back(r);
    }
    return Success;
}

template <class Request>
unsigned QBMediaPlayerRequestStage<Request>::Cancel(const std::set<std::string>& keys)
{
    using namespace QBMediaPlayerStatus;
    if (!IsValid()) return NotValid;
    std::lock_guard<std::mutex> g(RequestLock());
    if (!MainThreadIsRunning()) return WorkerNotRunning;
    auto* data = static_cast<Data*>(GetThreadData());
    if (!data) return NotValid;
    std::lock_guard<std::mutex> q(data->mutex);
    std::erase_if(data->requests, [&](const Request& r) { return keys.count(r.GetKey()) > 0; });
    data->cancelled.insert(keys.begin(), keys.end());
    return Success;
}

template <class Request>
unsigned QBMediaPlayerRequestStage<Request>::NumQueued()
{
    std::lock_guard<std::mutex> g(RequestLock());
    auto* data = static_cast<Data*>(GetThreadData());
    if (!data) return 0;
    std::lock_guard<std::mutex> q(data->mutex);
    return unsigned(data->requests.size());
}

template <class Request>
void* QBMediaPlayerRequestStage<Request>::Loop(void* arg)
{
    auto* data = static_cast<Data*>(arg);
    QBMediaPlayerRequestStage* stage = data->stage;
    QBMediaPlayerRendererVisual* renderer = stage->renderer_;
    stage->ThreadStarting();
    for (;;) {
        data->WaitForWork();
        if (!data->IsRunning()) break;
        Request request;
        {
            std::lock_guard<std::mutex> q(data->mutex);
            if (data->requests.empty()) continue;
            request = std::move(data->requests.front());
            data->requests.pop_front();
        }
        std::vector<QBMediaPlayerImage*> images;
        const unsigned status = stage->Generate(request, &images);
        bool cancelled = false;
        {
            std::lock_guard<std::mutex> q(data->mutex);
            if (!data->cancelled.empty()) {
                for (auto it = images.begin(); it != images.end();) {
                    if (data->cancelled.count((*it)->GetGUID().Get())) {
                        renderer->ReleaseImage(*it);
                        it = images.erase(it);
                        cancelled = true;
                    } else {
                        ++it;
                    }
                }
                data->cancelled.clear();
            }
        }
        bool queued = status == QBMediaPlayerStatus::Success;
        for (QBMediaPlayerImage* image : images) {
            if (queued && renderer->QueueImageOnRenderPipelineImageOriginator(image) == QBMediaPlayerStatus::Success) {
                renderer->PumpRenderPipelineImageOriginator(1);
                continue;
            }
            // The left image decides: without it the node can never be composited.
            queued = false;
            renderer->ReleaseImage(image);
        }
        if (!queued && !cancelled) renderer->CancelFrameAsync(request.playListFrameIndex);
    }
    stage->ThreadStopping();
    std::lock_guard<std::mutex> q(data->mutex);
    data->requests.clear();
    return nullptr;
}
