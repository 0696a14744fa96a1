#include "engine/render/QBMediaPlayerImporterQBHDAsync.h"

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/render/QBMediaPlayerAsyncSampleFetcherVideo.h"
#include "engine/render/QBMediaPlayerImporterQBHDWorker.h"
#include "engine/render/QBMediaPlayerRendererVisual.h"
#include "engine/render/QBMediaPlayerSampleBufferAsyncPipeline.h"

#include <chrono>
#include <new>
#include <thread>

using namespace QBMediaPlayerStatus;
using Record = QBMediaPlayerSampleBufferAsyncPipeline;

struct QBMediaPlayerImporterQBHDAsync::Data : QBMediaPlayerAsyncManagerMainThreadData {
    Data(QBMediaPlayerRendererVisual* r, QBMediaPlayerAsyncSampleFetcherVideo* f) : renderer(r), fetcher(f) {}
    QBMediaPlayerRendererVisual* renderer;
    QBMediaPlayerAsyncSampleFetcherVideo* fetcher;
    std::mutex cancelMutex;
    std::set<std::string> cancelled;
};

QBMediaPlayerImporterQBHDAsync::QBMediaPlayerImporterQBHDAsync(QBMediaPlayerRendererVisual* renderer,
                                                               const std::string& entryGUID,
                                                               const std::string& fileName)
    : QBMediaPlayerImporterAsync(renderer, entryGUID, fileName)
{
}

QBMediaPlayerImporterQBHDAsync::~QBMediaPlayerImporterQBHDAsync()
{
    ShutDownAsync(true);
    CloseAllFiles();
}

unsigned QBMediaPlayerImporterQBHDAsync::StartUpAsync()
{
    if (!IsValid()) return NotValid;
    std::lock_guard<std::mutex> g(RequestLock());
    if (MainThreadIsRunning() || fetcher_) return 18;
    fetcher_.reset(new (std::nothrow) QBMediaPlayerAsyncSampleFetcherVideo(renderer_, this));
    if (!fetcher_ || !fetcher_->IsValid()) {
        fetcher_.reset();
        return Failed;
    }
    fetcher_->SetReaderIdleLimit(5);
    if (fetcher_->StartUpAsync() != Success) {
        fetcher_.reset();
        return Failed;
    }
    auto* data = new (std::nothrow) Data(renderer_, fetcher_.get());
    unsigned status = data ? Success : OutOfMemory;
    if (data && !SetThreadData(data)) {
        delete data;
        status = 18;
    }
    if (status == Success) status = QBMediaPlayerAsyncManager::StartUpAsync(&MasterThreadProc);
    if (status != Success) {
        fetcher_->ShutDownAsync(true);
        fetcher_.reset();
    }
    return status;
}

unsigned QBMediaPlayerImporterQBHDAsync::ShutDownAsync(bool)
{
    std::lock_guard<std::mutex> g(RequestLock());
    // The master takes samples from the fetcher: it stops first.
    const unsigned status = QBMediaPlayerAsyncManager::ShutDownAsync(true);
    if (fetcher_) {
        fetcher_->ShutDownAsync(true);
        fetcher_.reset();
    }
    return status;
}

unsigned QBMediaPlayerImporterQBHDAsync::QueueImportRequest(const ImportProperties& request)
{
    if (!IsValid()) return NotValid;
    std::lock_guard<std::mutex> g(RequestLock());
    if (!MainThreadIsRunning()) return WorkerNotRunning;
    if (!GetThreadData() || !fetcher_) return NotValid;
    return fetcher_->QueueReadRequest(request);
}

unsigned QBMediaPlayerImporterQBHDAsync::Pump(unsigned n)
{
    if (!IsValid()) return NotValid;
    std::lock_guard<std::mutex> g(RequestLock());
    if (!MainThreadIsRunning()) return WorkerNotRunning;
    if (!GetThreadData() || !fetcher_) return NotValid;
    return fetcher_->Pump(n);
}

unsigned QBMediaPlayerImporterQBHDAsync::PumpDecoder(unsigned n)
{
    // Not under the request lock: the fetcher calls this from its thread while ShutDownAsync,
    // holding that lock, may be waiting for the fetcher to stop.
    if (!IsValid()) return NotValid;
    return QBMediaPlayerAsyncManager::Pump(n);
}

unsigned QBMediaPlayerImporterQBHDAsync::Cancel(const std::set<std::string>& guids)
{
    if (!IsValid()) return NotValid;
    std::lock_guard<std::mutex> g(RequestLock());
    if (!MainThreadIsRunning()) return WorkerNotRunning;
    auto* data = static_cast<Data*>(GetThreadData());
    if (!data || !fetcher_) return NotValid;
    fetcher_->Cancel(guids);
    std::lock_guard<std::mutex> c(data->cancelMutex);
    data->cancelled.insert(guids.begin(), guids.end());
    return Success;
}

bool QBMediaPlayerImporterQBHDAsync::Busy()
{
    if (!IsValid()) return false;
    std::lock_guard<std::mutex> g(RequestLock());
    if (!MainThreadIsRunning() || !fetcher_) return false;
    unsigned count = 0;
    return fetcher_->GetInFlightCount(&count) == Success && count != 0;
}

void* QBMediaPlayerImporterQBHDAsync::MasterThreadProc(void* arg)
{
    auto* data = static_cast<Data*>(arg);
    QBMediaPlayerRendererVisual* renderer = data->renderer;
    QBMediaPlayerImporterQBHDWorkerPair workers;
    for (;;) {
        data->WaitForWork();
        if (!data->IsRunning()) break;
        QBMediaPlayerSampleBuffer* buffer = nullptr;
        if (data->fetcher->GetFrontSampleBuffer(&buffer) != Success || !buffer) continue;
        auto* sample = dynamic_cast<Record*>(buffer);
        if (!workers.Usable() || !sample) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            renderer->SampleBufferPool()->ReleaseSampleBuffer(buffer);
            continue;
        }
        QBMediaPlayerImage* eyes[2] = {nullptr, nullptr};
        auto giveBack = [&] {
            for (auto*& image : eyes)
                if (image) {
                    renderer->ReleaseImage(image);
                    image = nullptr;
                }
        };
        Record::ImageMap map;
        bool ok = sample->GetMap(&map) == Success;
        const QBMediaPlayerEnums::ImageTypes types[2] = {QBMediaPlayerEnums::ImageTypeLeftEye,
                                                         QBMediaPlayerEnums::ImageTypeRightEye};
        for (int e = 0; ok && e < 2; ++e) {
            auto at = map.find(types[e]);
            if (at == map.end()) continue;
            ok = renderer->AcquireAvailableImage(&eyes[e]) == Success && eyes[e]->SetGUID(at->second) == Success;
        }
        const unsigned frame = sample->playListFrameIndex;
        if (ok && workers.Decode(sample, eyes[0], eyes[1]) != Success) {
            // The frame waits for these images: it is cancelled rather than left hanging.
            if (renderer->QueueCancelSetOnRenderPipelineCancelManager({frame}) == Success)
                renderer->PumpRenderPipelineCancelManager(1);
            giveBack();
            ok = true;
        }
        if (ok) {
            std::lock_guard<std::mutex> c(data->cancelMutex);
            if (!data->cancelled.empty()) {
                for (auto*& image : eyes)
                    if (image && data->cancelled.count(image->GetGUID().Get())) {
                        renderer->ReleaseImage(image);
                        image = nullptr;
                    }
                data->cancelled.clear();
            }
        }
        for (auto*& image : eyes) {
            if (!ok || !image) continue;
            if (renderer->QueueImageOnRenderPipelineImageOriginator(image) == Success) {
                image = nullptr;
                renderer->PumpRenderPipelineImageOriginator(1);
            } else {
                ok = false;
            }
        }
        giveBack();
        renderer->SampleBufferPool()->ReleaseSampleBuffer(sample);
    }
    return nullptr;
}
