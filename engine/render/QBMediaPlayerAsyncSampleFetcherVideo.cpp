/*
 * Turns queued import requests into filled sample records on a worker thread. Callers add to one
 * keyed queue and take from another, both held in a Data block made by StartUpAsync; the queue
 * calls take the request lock and check that the worker runs before they touch it. The worker
 * finds or opens a reader for the request's playlist entry, fills a pool record, queues it and
 * pumps the importer's decoder. When a step fails, a record already taken goes back to the pool
 * and the frame is cancelled.
 */
#include "engine/render/QBMediaPlayerAsyncSampleFetcherVideo.h"

#include "engine/foundation/QBMediaPlayerKeyedQueueHeapObjects.h"
#include "engine/foundation/QBMediaPlayerKeyedQueueStackObjects.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/media/QBMediaPlayerFileReader.h"
#include "engine/render/QBMediaPlayerImporter.h"
#include "engine/render/QBMediaPlayerImporterManager.h"
#include "engine/render/QBMediaPlayerImporterQBHDWorker.h"
#include "engine/render/QBMediaPlayerRendererVisual.h"
#include "engine/render/QBMediaPlayerSampleBufferAsyncPipeline.h"

#include <map>
#include <memory>
#include <new>

using namespace QBMediaPlayerStatus;
using Record = QBMediaPlayerSampleBufferAsyncPipeline;

namespace {

// A reader with its use counter, whichever kind of file it reads.
struct CountedReader {
    std::unique_ptr<QBMediaPlayerFileReader> reader;
    // Points into the object that reader owns, so it is good only as long as reader holds that
    // object; the two are set together.
    QBMediaPlayerFileReaderCounterExtender* counter = nullptr;
};

}  // namespace

// Shared by the callers and the worker. The two queues are keyed by GUID so that Cancel can pick
// out single entries; readers is touched by the worker alone, under readersMutex.
struct QBMediaPlayerAsyncSampleFetcherVideo::Data : QBMediaPlayerAsyncManagerMainThreadData {
    Data(QBMediaPlayerRendererVisual* r, QBMediaPlayerImporterAsync* i) : renderer(r), importer(i) {}
    ~Data() override
    {
        // Samples that nobody took go back to the pool here, so the renderer must outlive this
        // block.
        Record* record = nullptr;
        while (output.GetFront(&record, true, false) == Success) {
            renderer->SampleBufferPool()->ReleaseSampleBuffer(record);
            record = nullptr;
        }
    }
    QBMediaPlayerRendererVisual* renderer;
    QBMediaPlayerImporterAsync* importer;
    QBMediaPlayerKeyedQueueStackObjects<std::string, ImportProperties> requests;
    QBMediaPlayerKeyedQueueHeapObjects<std::string, Record> output;
    std::map<std::string, CountedReader> readers;
    std::mutex readersMutex;
    unsigned readerIdleLimit = 5;
};

QBMediaPlayerAsyncSampleFetcherVideo::QBMediaPlayerAsyncSampleFetcherVideo(QBMediaPlayerRendererVisual* renderer,
                                                                           QBMediaPlayerImporterAsync* importer)
    : renderer_(renderer), importer_(importer), valid_(renderer != nullptr && importer != nullptr)
{
}

QBMediaPlayerAsyncSampleFetcherVideo::~QBMediaPlayerAsyncSampleFetcherVideo() { ShutDownAsync(true); }

QBMediaPlayerAsyncSampleFetcherVideo::Data* QBMediaPlayerAsyncSampleFetcherVideo::MainData()
{
    // The cast holds because StartUpAsync stores nothing but a Data here. Callers hold the request
    // lock, which ShutDownAsync takes too, so the block cannot go while they use it.
    return static_cast<Data*>(GetThreadData());
}

unsigned QBMediaPlayerAsyncSampleFetcherVideo::SetReaderIdleLimit(unsigned limit)
{
    if (!IsValid()) return NotValid;
    std::lock_guard<std::mutex> g(RequestLock());
    // StartUpAsync copies this value into the worker's data, so a change made while the worker
    // runs counts from the next start.
    readerIdleLimit_ = limit;
    return Success;
}

unsigned QBMediaPlayerAsyncSampleFetcherVideo::StartUpAsync()
{
    if (!IsValid()) return NotValid;
    std::lock_guard<std::mutex> g(RequestLock());
    if (MainThreadIsRunning()) return 18;
    auto* data = new (std::nothrow) Data(renderer_, importer_);
    if (!data) return OutOfMemory;
    if (!data->IsValid()) {
        delete data;
        return Failed;
    }
    data->readerIdleLimit = readerIdleLimit_;
    // Ownership of the block passes only when this succeeds; until then each failure path has to
    // delete it.
    if (!SetThreadData(data)) {
        delete data;
        return 18;
    }
    return QBMediaPlayerAsyncManager::StartUpAsync(&ThreadProc);
}

unsigned QBMediaPlayerAsyncSampleFetcherVideo::ShutDownAsync(bool)
{
    // The flag is ignored and the stop always waits for the worker. The request lock is held
    // throughout, so code on the worker thread must not call methods that take it, or the join
    // would never end.
    std::lock_guard<std::mutex> g(RequestLock());
    // The thread data (and the samples it still holds) goes when the worker has been joined.
    return QBMediaPlayerAsyncManager::ShutDownAsync(true);
}

unsigned QBMediaPlayerAsyncSampleFetcherVideo::QueueReadRequest(const ImportProperties& request)
{
    if (!IsValid()) return NotValid;
    std::lock_guard<std::mutex> g(RequestLock());
    if (!MainThreadIsRunning()) return WorkerNotRunning;
    Data* data = MainData();
    if (!data) return NotValid;
    ImportProperties copy(request);
    return data->requests.PushBack(copy, true);
}

unsigned QBMediaPlayerAsyncSampleFetcherVideo::GetFrontSampleBuffer(QBMediaPlayerSampleBuffer** sample)
{
    if (!IsValid()) return NotValid;
    if (!sample) return BadArgument;
    std::lock_guard<std::mutex> g(RequestLock());
    if (!MainThreadIsRunning()) return WorkerNotRunning;
    Data* data = MainData();
    if (!data) return NotValid;
    Record* record = nullptr;
    // A failure status, such as the one for an empty queue, goes straight to the caller, and
    // *sample keeps its old value.
    if (unsigned s = data->output.GetFront(&record, true, false)) return s;
    *sample = record;
    return Success;
}

unsigned QBMediaPlayerAsyncSampleFetcherVideo::Cancel(const std::set<std::string>& guids)
{
    if (!IsValid()) return NotValid;
    std::lock_guard<std::mutex> g(RequestLock());
    if (!MainThreadIsRunning()) return WorkerNotRunning;
    Data* data = MainData();
    if (!data) return NotValid;
    for (const std::string& guid : guids) {
        // A GUID may still wait in requests or have moved on to output, so both are searched.
        // Finding it in neither is no error: the call answers Success even when nothing matched.
        data->requests.Pop(guid);
        Record* record = nullptr;
        if (data->output.Get(guid, &record, true, false) == Success)
            renderer_->SampleBufferPool()->ReleaseSampleBuffer(record);
    }
    return Success;
}

// The two sizes are read one after the other while the worker may be moving entries, so the sum is
// a figure for the moment and not an exact balance.
unsigned QBMediaPlayerAsyncSampleFetcherVideo::GetInFlightCount(unsigned* count)
{
    if (!IsValid()) return NotValid;
    if (!count) return BadArgument;
    std::lock_guard<std::mutex> g(RequestLock());
    if (!MainThreadIsRunning()) return WorkerNotRunning;
    Data* data = MainData();
    if (!data) return NotValid;
    *count = data->requests.Size() + data->output.Size();
    return Success;
}


// Each turn serves one wake and at most one request. A request taken out of the queue ends either
// as a record in output or with its frame cancelled; a new exit from the loop has to keep to that,
// as no later turn comes back to the request.
void* QBMediaPlayerAsyncSampleFetcherVideo::ThreadProc(void* arg)
{
    auto* data = static_cast<Data*>(arg);
    QBMediaPlayerSampleBufferManager* pool = data->renderer->SampleBufferPool();
    for (;;) {
        data->WaitForWork();
        if (!data->IsRunning()) break;
        ImportProperties request;
        // A wake can find the queue empty, for example when Cancel removed the request first; the
        // loop then just waits again.
        if (data->requests.GetFront(&request, true, false) != Success) continue;
        std::lock_guard<std::mutex> g(data->readersMutex);
        // A request that cannot be read would leave its frame waiting for this image for ever:
        // the frame is cancelled, as for a failed decode, and the render goes on.
        const unsigned frame = request.playListFrameIndex;
        auto cancelFrame = [&] {
            if (data->renderer->QueueCancelSetOnRenderPipelineCancelManager({frame}) == Success)
                data->renderer->PumpRenderPipelineCancelManager(1);
        };
        // Readers are kept per playlist entry, not per file: two entries that use one file each
        // have their own reader and idle count.
        const std::string entry = request.entryGUID.Get();
        auto at = data->readers.find(entry);
        if (at == data->readers.end()) {
            QBMediaPlayerEnums::FileType type{};
            QBMediaPlayerImporterManager::GetFileType(request.fileName, &type);
            CountedReader made;
            // Types 1 and 3 go to the MOV reader and 2 to the AVI reader. Any other type, or a
            // failed allocation, leaves reader null, which the check below treats like a file that
            // does not open.
            if (type == QBMediaPlayerEnums::FileType(1) || type == QBMediaPlayerEnums::FileType(3)) {
                auto* r = new (std::nothrow) QBMediaPlayerMOVFileReaderWithCounter();
                made.reader.reset(r);
                made.counter = r;
            } else if (type == QBMediaPlayerEnums::FileType(2)) {
                auto* r = new (std::nothrow) QBMediaPlayerAVIFileReaderWithCounter();
                made.reader.reset(r);
                made.counter = r;
            }
            if (!made.reader || made.reader->Open(request.fileName) != Success) {
                cancelFrame();
                continue;
            }
            // Only a reader whose file has opened enters the map, so after a failed open the
            // entry's next request tries again.
            at = data->readers.emplace(entry, std::move(made)).first;
        }
        // Zero marks the reader as just used; the ageing loop below counts up from here, this
        // reader included.
        at->second.counter->counter = 0;
        QBMediaPlayerSampleBuffer* buffer = nullptr;
        if (pool->AcquireAvailableSampleBuffer(&buffer) != Success) {
            cancelFrame();
            continue;
        }
        // The pool hands out the base type, while the fields set below are reached through the
        // pipeline type, so a buffer of another kind goes straight back.
        auto* record = dynamic_cast<Record*>(buffer);
        if (!record) {
            pool->ReleaseSampleBuffer(buffer);
            cancelFrame();
            continue;
        }
        unsigned num = 1, den = 1;
        QBMediaPlayerFileReader* reader = at->second.reader.get();
        if (QBMediaPlayerImporterQBHDReadSample(reader, request.sourceFrameIndex, record) != Success ||
            reader->GetVideoPixelAspectRatio(&num, &den) != Success) {
            pool->ReleaseSampleBuffer(record);
            cancelFrame();
            continue;
        }
        record->pixelAspectNumerator = num;
        record->pixelAspectDenominator = den;
        record->pixelAspectKnown = true;
        record->playListFrameIndex = request.playListFrameIndex;
        record->SetImporterUserData(request.importerUserData);
        // The record holds this pointer now; clearing it keeps the request, which ends with this
        // turn, from holding it too.
        request.importerUserData = nullptr;
        record->SetGUID(request.importGUID);
        record->SetMapEntry(QBMediaPlayerEnums::ImageTypeLeftEye, request.leftEyeImageGUID);
        if (request.stereo) record->SetMapEntry(QBMediaPlayerEnums::ImageTypeRightEye, request.rightEyeImageGUID);
        record->SetPlayListEntryGUID(entry);
        record->SetResolution(request.resolution);
        record->SetColorSpace(request.colorSpace);
        record->SetBitDepth(request.bitDepth);
        record->SetSwapChannels(request.swapChannels);
        // PushBack gets a pointer variable of its own, so record still names the buffer if the
        // push fails.
        Record* queued = record;
        if (data->output.PushBack(queued, true) != Success) {
            pool->ReleaseSampleBuffer(record);
            cancelFrame();
            continue;
        }
        // The record is in output before the wake, so the woken side can find it. Ageing runs only
        // after a successful wake and adds one to every open reader: with a limit of 5, the reader
        // just used goes from 0 to 1 and, if left unused, is closed at the end of the fourth read
        // after this one. A limit of 0 or 1 closes it at once.
        if (data->importer->PumpDecoder(1) == Success) {
            for (auto it = data->readers.begin(); it != data->readers.end();) {
                if (++it->second.counter->counter >= data->readerIdleLimit) {
                    it->second.reader->Close();
                    it = data->readers.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }
    // The worker closes its files itself before it ends, so the map is empty when the data block
    // is freed.
    std::lock_guard<std::mutex> g(data->readersMutex);
    for (auto& [entry, r] : data->readers) r.reader->Close();
    data->readers.clear();
    return nullptr;
}
