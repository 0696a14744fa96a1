// The generation stages' queue and thread (included by QBMediaPlayerRenderStages.h).

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/render/QBMediaPlayerRendererVisual.h"

#include <algorithm>
#include <new>

template <class Request>
struct QBMediaPlayerRequestStage<Request>::Data : QBMediaPlayerRenderStage::Queue<Request> {
    QBMediaPlayerRequestStage* stage = nullptr;
    std::set<std::string> cancelled;
};

template <class Request>
unsigned QBMediaPlayerRequestStage<Request>::StartUpAsync()
{
    if (!IsValid() || !renderer_) return QBMediaPlayerStatus::NotValid;
    return this->template StartStage<Data>(&Loop, [&](Data& data) { data.stage = this; });
}

template <class Request>
unsigned QBMediaPlayerRequestStage<Request>::ShutDownAsync(bool)
{
    return this->template StopStage<Data>([](Data&, const Request&) {});
}

template <class Request>
unsigned QBMediaPlayerRequestStage<Request>::QueueGenerationRequests(const std::vector<Request>& requests)
{
    return this->template WithRunningData<Data>([&](Data& data) {
        std::lock_guard<std::mutex> q(data.mutex);
        for (const Request& r : requests) {
            const std::string key = r.GetKey();
            if (std::any_of(data.items.begin(), data.items.end(),
                            [&](const Request& queued) { return queued.GetKey() == key; }))
                return QBMediaPlayerStatus::Failed;
            data.items.push_back(r);
        }
        return QBMediaPlayerStatus::Success;
    });
}

template <class Request>
unsigned QBMediaPlayerRequestStage<Request>::Cancel(const std::set<std::string>& keys)
{
    return this->template WithRunningData<Data>([&](Data& data) {
        std::lock_guard<std::mutex> q(data.mutex);
        std::erase_if(data.items, [&](const Request& r) { return keys.count(r.GetKey()) > 0; });
        data.cancelled.insert(keys.begin(), keys.end());
        return QBMediaPlayerStatus::Success;
    });
}

template <class Request>
unsigned QBMediaPlayerRequestStage<Request>::NumQueued()
{
    std::lock_guard<std::mutex> g(RequestLock());
    auto* data = static_cast<Data*>(GetThreadData());
    if (!data) return 0;
    std::lock_guard<std::mutex> q(data->mutex);
    return unsigned(data->items.size());
}

template <class Request>
void* QBMediaPlayerRequestStage<Request>::Loop(void* arg)
{
    auto* data = static_cast<Data*>(arg);
    QBMediaPlayerRequestStage* stage = data->stage;
    QBMediaPlayerRendererVisual* renderer = stage->renderer_;
    stage->ThreadStarting();
    RunQueue(data, [&](Request& request) {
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
    });
    stage->ThreadStopping();
    return nullptr;
}
