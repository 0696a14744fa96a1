#include "engine/render/QBMediaPlayerImporterQBHDAsync.h"

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/render/QBMediaPlayerAsyncSampleFetcherVideo.h"
#include "engine/render/QBMediaPlayerImporterQBHDWorker.h"
#include "engine/render/QBMediaPlayerRendererVisual.h"
#include "engine/render/QBMediaPlayerSampleBufferAsyncPipeline.h"
#include "platform/taskqueue/TaskPool.h"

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
    unsigned decoding = 0;  // samples handed to a lane and not yet past the cancel check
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

// One sample, on a decode lane: decoded into fresh images carrying the sample's GUIDs, which go
// on to the image originator (or back to the pool when cancelled meanwhile).
void QBMediaPlayerImporterQBHDAsync::DecodeOnLane(Data* data, Record* sample, QBMediaPlayerImporterQBHDDecodeLanes::Lane& lane)
{
    QBMediaPlayerRendererVisual* renderer = data->renderer;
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
    unsigned decoded = Success;
    for (int e = 0; ok && e < 2 && decoded == Success; ++e) {
        if (!eyes[e]) continue;
        try {
            decoded = QBMediaPlayerImporterQBHDDecodeEye(sample, eyes[e], types[e], &lane.decoders[e]);
        } catch (const std::bad_alloc&) {
            decoded = OutOfMemory;
        }
    }
    if (ok && decoded != Success) {
        // The frame waits for these images: it is cancelled rather than left hanging.
        if (renderer->QueueCancelSetOnRenderPipelineCancelManager({frame}) == Success)
            renderer->PumpRenderPipelineCancelManager(1);
        giveBack();
    }
    {
        std::lock_guard<std::mutex> c(data->cancelMutex);
        if (!data->cancelled.empty())
            for (auto*& image : eyes)
                if (image && data->cancelled.count(image->GetGUID().Get())) {
                    renderer->ReleaseImage(image);
                    image = nullptr;
                }
        // A cancel must reach every sample decoding when it came, on whichever lane: the set
        // empties only once no other decode is running.
        if (--data->decoding == 0) data->cancelled.clear();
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

void* QBMediaPlayerImporterQBHDAsync::MasterThreadProc(void* arg)
{
    auto* data = static_cast<Data*>(arg);
    QBMediaPlayerRendererVisual* renderer = data->renderer;
    // The master only hands samples out; the lanes decode several at once on the process's task
    // pool and deliver each as it ends (the originator finds an image's frame by its GUID, so
    // order does not matter). Leaving the loop destroys the lanes, which first let the samples in
    // flight end.
    QBMediaPlayerImporterQBHDDecodeLanes lanes(QBMediaPlayerImporterQBHDDecodeLanes::DefaultCount(),
                                               qb::platform::TaskPool::shared());
    for (;;) {
        data->WaitForWork();
        if (!data->IsRunning()) break;
        QBMediaPlayerSampleBuffer* buffer = nullptr;
        if (data->fetcher->GetFrontSampleBuffer(&buffer) != Success || !buffer) continue;
        auto* sample = dynamic_cast<Record*>(buffer);
        if (!sample) {
            renderer->SampleBufferPool()->ReleaseSampleBuffer(buffer);
            continue;
        }
        {
            std::lock_guard<std::mutex> c(data->cancelMutex);
            ++data->decoding;
        }
        try {
            lanes.Submit([data, sample](QBMediaPlayerImporterQBHDDecodeLanes::Lane& lane) { DecodeOnLane(data, sample, lane); });
        } catch (const std::exception&) {
            // Not posted: the frame would wait for its images for ever.
            {
                std::lock_guard<std::mutex> c(data->cancelMutex);
                if (--data->decoding == 0) data->cancelled.clear();
            }
            if (renderer->QueueCancelSetOnRenderPipelineCancelManager({sample->playListFrameIndex}) == Success)
                renderer->PumpRenderPipelineCancelManager(1);
            renderer->SampleBufferPool()->ReleaseSampleBuffer(sample);
        }
    }
    return nullptr;
}
