#include "engine/render/QBMediaPlayerImporterQBHDPseudoSync.h"

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/media/QBMediaPlayerFileReader.h"
#include "engine/render/QBMediaPlayerImporterManager.h"
#include "engine/render/QBMediaPlayerImporterQBHDWorker.h"
#include "engine/render/QBMediaPlayerRendererVisual.h"
#include "engine/render/QBMediaPlayerSampleBufferAsyncPipeline.h"

#include <chrono>
#include <system_error>
#include <utility>

using namespace QBMediaPlayerStatus;
using Record = QBMediaPlayerSampleBufferAsyncPipeline;

struct QBMediaPlayerImporterQBHDPseudoSync::Data {
    QBMediaPlayerRendererVisual* renderer = nullptr;
    std::string fileName;
    std::mutex readerMutex;
    std::unique_ptr<QBMediaPlayerFileReader> reader;
    // The request, handed over between the go and done events.
    QBMediaPlayerPlayListRenderInfoVisualNodeVideoSync* node = nullptr;
    QBMediaPlayerEnums::ColorSpace colorSpace{};
    QBMediaPlayerEnums::BitDepth bitDepth{};
    QBMediaPlayerEnums::Resolution resolution{};
    bool stereo = false;
    unsigned result = 0;
    bool running = true;
    std::mutex busyMutex;
    bool busy = false;
    QBMediaPlayerImporterQBHDEvent go, done;
    // Frames asked for in order (export, playback on demand) have the next frame's sample read
    // while this one decodes, on a thread of its own, off the frame's path. The record ahead
    // belongs to that thread from `readGo` to `readDone`; what it holds is valid for `aheadIndex`
    // until the file closes (`aheadValid`, under the reader mutex).
    Record* ahead = nullptr;
    unsigned long long aheadIndex = 0;
    bool aheadValid = false;
    unsigned long long lastIndex = ~0ull;
    bool readPending = false;
    bool readRunning = true;
    QBMediaPlayerImporterQBHDEvent readGo, readDone;
    // What an import works with, made before the master starts so that an import may also run
    // on the caller's thread; the two records trade places as frames are served.
    std::unique_ptr<QBMediaPlayerImporterQBHDWorkerPair> workers;
    QBMediaPlayerSampleBuffer* held[2] = {nullptr, nullptr};
    Record* sample = nullptr;
    std::thread aheadReader;
    bool ready = false;
    // The import under way runs on the caller's thread: there is no done event to wait for.
    bool here = false;

    unsigned OpenReader()
    {
        QBMediaPlayerEnums::FileType type{};
        QBMediaPlayerImporterManager::GetFileType(fileName, &type);
        reader = QBMediaPlayerFileReader::ForFileType(type);
        if (!reader || reader->Open(fileName) != Success) {
            reader.reset();
            return Failed;
        }
        return Success;
    }
    // Under the busy mutex: takes the request unless an import is under way.
    bool Claim(QBMediaPlayerPlayListRenderInfoVisualNodeVideoSync* n, QBMediaPlayerEnums::ColorSpace cs,
               QBMediaPlayerEnums::BitDepth bd, QBMediaPlayerEnums::Resolution res, bool stereoPair, bool onCaller)
    {
        if (busy) return false;
        node = n;
        colorSpace = cs;
        bitDepth = bd;
        resolution = res;
        stereo = stereoPair;
        busy = true;
        here = onCaller;
        return true;
    }
    void Setup();
    void Teardown();
    unsigned Run();
    unsigned Import();
    void ReadAhead();
    void CollectReadAhead()
    {
        if (!readPending) return;
        readDone.Wait();
        readPending = false;
    }
    static void Master(Data* data);
    static void AheadReader(Data* data);
};

unsigned QBMediaPlayerImporterQBHDPseudoSync::Data::Import()
{
    CollectReadAhead();
    if (!node || node->leftEyeImage || node->rightEyeImage) return BadArgument;
    const unsigned long long index = node->sourceFrameIndex;
    const bool inOrder = index == lastIndex + 1;
    lastIndex = index;
    {
        std::lock_guard<std::mutex> g(readerMutex);
        if (!reader && OpenReader() != Success) return Failed;
        unsigned s = Success;
        if (aheadValid && aheadIndex == index)
            std::swap(sample, ahead);
        else
            s = QBMediaPlayerImporterQBHDReadSample(reader.get(), index, sample);
        aheadValid = false;
        unsigned num = 1, den = 1;
        if (s == Success) s = reader->GetVideoPixelAspectRatio(&num, &den);
        if (s != Success) return s;
        sample->Clear();
        sample->pixelAspectNumerator = num;
        sample->pixelAspectDenominator = den;
        sample->pixelAspectKnown = true;
        sample->SetImporterUserData(node->importerUserData);
        node->importerUserData = nullptr;
    }
    sample->SetResolution(resolution);
    sample->SetColorSpace(colorSpace);
    sample->SetBitDepth(bitDepth);
    sample->SetSwapChannels(node->swapChannels);
    QBMediaPlayerImage* eyes[2] = {nullptr, nullptr};
    unsigned s = renderer->AcquireAvailableImage(&eyes[0]);
    if (s == Success && stereo) s = renderer->AcquireAvailableImage(&eyes[1]);
    if (s == Success) {
        if (workers->Start(sample, eyes[0], eyes[1])) {
            if (inOrder && ahead) {
                aheadIndex = index + 1;
                readPending = true;
                readGo.Signal();
            }
            s = workers->Finish();
        } else {
            s = WorkerNotRunning;
        }
    }
    if (s == Success) {
        node->leftEyeImage = eyes[0];
        node->rightEyeImage = eyes[1];
        return Success;
    }
    for (auto* image : eyes)
        if (image) renderer->ReleaseImage(image);
    node->leftEyeImage = node->rightEyeImage = nullptr;
    return s;
}

void QBMediaPlayerImporterQBHDPseudoSync::Data::AheadReader(Data* data)
{
    for (;;) {
        data->readGo.Wait();
        if (!data->readRunning) break;
        data->ReadAhead();
        data->readDone.Signal();
    }
}

void QBMediaPlayerImporterQBHDPseudoSync::Data::ReadAhead()
{
    std::lock_guard<std::mutex> g(readerMutex);
    // A sample that cannot be read now (past the last frame, say) is read again when asked for,
    // and its failure reported then.
    try {
        aheadValid = reader && QBMediaPlayerImporterQBHDReadSample(reader.get(), aheadIndex, ahead) == Success;
    } catch (...) {
        aheadValid = false;
    }
}

void QBMediaPlayerImporterQBHDPseudoSync::Data::Setup()
{
    try {
        workers = std::make_unique<QBMediaPlayerImporterQBHDWorkerPair>();
    } catch (const std::bad_alloc&) {
        return;
    }
    // The second record is the one read ahead into (none: nothing is read ahead).
    for (auto*& record : held) renderer->SampleBufferPool()->AcquireAvailableSampleBuffer(&record);
    sample = dynamic_cast<Record*>(held[0]);
    ahead = dynamic_cast<Record*>(held[1]);
    try {
        if (ahead) aheadReader = std::thread(&Data::AheadReader, this);
    } catch (const std::system_error&) {
        ahead = nullptr;
    }
    ready = workers->Usable() && sample;
}

void QBMediaPlayerImporterQBHDPseudoSync::Data::Teardown()
{
    CollectReadAhead();
    if (aheadReader.joinable()) {
        readRunning = false;
        readGo.Signal();
        aheadReader.join();
    }
    workers.reset();
    for (auto*& record : held)
        if (record) renderer->SampleBufferPool()->ReleaseSampleBuffer(std::exchange(record, nullptr));
    sample = ahead = nullptr;
    ready = false;
}

unsigned QBMediaPlayerImporterQBHDPseudoSync::Data::Run()
{
    if (!ready) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return WorkerNotRunning;
    }
    try {
        return Import();
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
}

void QBMediaPlayerImporterQBHDPseudoSync::Data::Master(Data* data)
{
    for (;;) {
        data->go.Wait();
        if (!data->running) break;
        data->result = data->Run();
        data->done.Signal();
    }
}

QBMediaPlayerImporterQBHDPseudoSync::QBMediaPlayerImporterQBHDPseudoSync(QBMediaPlayerRendererVisual* renderer,
                                                                         const std::string& entryGUID,
                                                                         const std::string& fileName)
    : QBMediaPlayerImporterPseudoSync(renderer, entryGUID, fileName)
{
    if (!IsValid()) return;
    data_ = std::make_unique<Data>();
    data_->renderer = renderer;
    data_->fileName = fileName;
    if (data_->OpenReader() != Success) {
        data_.reset();
        return;
    }
    data_->Setup();
    try {
        master_ = std::thread(&Data::Master, data_.get());
    } catch (const std::system_error&) {
        data_->Teardown();
        data_.reset();
        return;
    }
    started_ = true;
}

QBMediaPlayerImporterQBHDPseudoSync::~QBMediaPlayerImporterQBHDPseudoSync()
{
    if (!started_) return;
    {
        std::lock_guard<std::mutex> g(data_->busyMutex);
        // An import still running finishes before the master sees the stop.
        if (data_->busy && !data_->here) data_->done.Wait();
        data_->busy = false;
    }
    data_->running = false;
    data_->go.Signal();
    master_.join();
    data_->Teardown();
    std::lock_guard<std::mutex> g(data_->readerMutex);
    data_->reader.reset();
}

unsigned QBMediaPlayerImporterQBHDPseudoSync::ImportPseudoSync(QBMediaPlayerPlayListRenderInfoVisualNodeVideoSync* node,
                                                               QBMediaPlayerEnums::ColorSpace cs,
                                                               QBMediaPlayerEnums::BitDepth bd,
                                                               QBMediaPlayerEnums::Resolution resolution, bool stereo)
{
    if (!started_) return NotValid;
    std::lock_guard<std::mutex> g(data_->busyMutex);
    if (!data_->Claim(node, cs, bd, resolution, stereo, false)) return Failed;
    data_->go.Signal();
    return Success;
}

unsigned QBMediaPlayerImporterQBHDPseudoSync::ImportPseudoSyncHere(
    QBMediaPlayerPlayListRenderInfoVisualNodeVideoSync* node, QBMediaPlayerEnums::ColorSpace cs,
    QBMediaPlayerEnums::BitDepth bd, QBMediaPlayerEnums::Resolution resolution, bool stereo, unsigned* status)
{
    if (!started_) return NotValid;
    if (!status) return BadArgument;
    {
        std::lock_guard<std::mutex> g(data_->busyMutex);
        if (!data_->Claim(node, cs, bd, resolution, stereo, true)) return Failed;
    }
    // The master waits for its go event meanwhile: only one of the two threads imports.
    *status = data_->result = data_->Run();
    std::lock_guard<std::mutex> g(data_->busyMutex);
    data_->busy = data_->here = false;
    return Success;
}

unsigned QBMediaPlayerImporterQBHDPseudoSync::ImportPseudoSyncWait()
{
    if (!started_) return NotValid;
    std::lock_guard<std::mutex> g(data_->busyMutex);
    // Without an import started there is nothing to wait for: waiting would never end.
    if (!data_->busy || data_->here) return Refused;
    data_->done.Wait();
    data_->busy = false;
    return data_->result;
}

unsigned QBMediaPlayerImporterQBHDPseudoSync::CloseAllFiles()
{
    if (!started_) return NotValid;
    std::lock_guard<std::mutex> g(data_->readerMutex);
    if (data_->reader) data_->reader->Close();
    data_->reader.reset();
    // The file may change while closed: what was read ahead from it is read again.
    data_->aheadValid = false;
    return Success;
}
