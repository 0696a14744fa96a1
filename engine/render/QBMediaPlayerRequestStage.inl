// The generation stages' queue and thread (included by QBMediaPlayerRenderStages.h).

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/render/QBMediaPlayerRendererVisual.h"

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
        for (const Request& r : requests)
            if (const unsigned s = AppendUnique(data, r, [](const Request& x) { return x.GetKey(); })) return s;
        return QBMediaPlayerStatus::Success;
    });
}

template <class Request>
unsigned QBMediaPlayerRequestStage<Request>::Cancel(const std::set<std::string>& keys)
{
    return this->template WithRunningData<Data>([&](Data& data) {
        std::lock_guard<std::mutex> q(data.mutex);
        RemoveKeyed(data, keys, [](const Request& r) { return r.GetKey(); }, [](const Request&) {});
        data.cancelled.insert(keys.begin(), keys.end());
        return QBMediaPlayerStatus::Success;
    });
}

template <class Request>
unsigned QBMediaPlayerRequestStage<Request>::NumQueued()
{
    return this->template QueuedCount<Data>();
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
