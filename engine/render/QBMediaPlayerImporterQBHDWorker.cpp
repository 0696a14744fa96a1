#include "engine/render/QBMediaPlayerImporterQBHDWorker.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/media/QBMediaPlayerFileReader.h"
#include "engine/media/QBMediaPlayerImporterQBHD.h"
#include "engine/render/QBMediaPlayerSampleBufferAsyncPipeline.h"

#include <memory>
#include <system_error>
#include <vector>

using namespace QBMediaPlayerStatus;

void QBMediaPlayerImporterQBHDEvent::Signal()
{
    std::lock_guard<std::mutex> g(mutex_);
    signalled_ = true;
    cv_.notify_one();
}

void QBMediaPlayerImporterQBHDEvent::Wait()
{
    std::unique_lock<std::mutex> g(mutex_);
    cv_.wait(g, [&] { return signalled_; });
    signalled_ = false;
}

unsigned QBMediaPlayerImporterQBHDReadSample(QBMediaPlayerFileReader* reader, unsigned long long index,
                                             QBMediaPlayerSampleBuffer* sample)
{
    if (!reader || !sample) return BadArgument;
    for (;;) {
        const unsigned s = reader->ReadVideoSampleAtSampleIndex(index, *sample);
        if (s == QBMediaPlayerFileReaderStatus::EmptySample && index > 0) {
            --index;
            continue;
        }
        if (s != Success) return s;
        break;
    }
    unsigned width = 0, height = 0;
    long long bytes = 0;
    QBHD_SampleHeader header{};
    if (reader->GetVideoFrameDimensions(&width, &height) != Success || sample->GetByteCount(&bytes) != Success ||
        bytes <= 0 || QBHD_ParseSampleHeader(sample->Buffer(), size_t(bytes), &header) != 0)
        return Failed;
    return header.width == width && header.height == height ? Success : Failed;
}

namespace {

unsigned decodeOne(QBMediaPlayerImporterQBHDWorkerThreadData* w,
                   std::vector<std::unique_ptr<QBMediaPlayerImporterQBHDDecoder>>* decoders)
{
    QBMediaPlayerSampleBufferAsyncPipeline* sample = w->sample;
    if (!sample || !w->image) return BadArgument;
    QBMediaPlayerEnums::ColorSpace cs{};
    QBMediaPlayerEnums::BitDepth bd{};
    QBMediaPlayerEnums::Resolution resolution{};
    bool swap = false;
    sample->GetColorSpace(&cs);
    sample->GetBitDepth(&bd);
    sample->GetResolution(&resolution);
    sample->GetSwapChannels(&swap);
    const QBMediaPlayerImporterQBHDDecoderParameters params(sample, cs, bd, resolution, w->imageType, swap, false);
    if (!params.IsValid()) return Failed;
    QBMediaPlayerImporterQBHDDecoder* decoder = nullptr;
    for (auto& d : *decoders)
        if (*d == params) decoder = d.get();
    if (!decoder) {
        auto made = std::make_unique<QBMediaPlayerImporterQBHDDecoder>();
        if (unsigned s = made->Init(sample, params)) return s;
        decoders->push_back(std::move(made));
        decoder = decoders->back().get();
    }
    return decoder->Decode(sample, w->image);
}

}  // namespace

void* QBMediaPlayerImporterQBHDWorkerThreadProc(void* arg)
{
    auto* w = static_cast<QBMediaPlayerImporterQBHDWorkerThreadData*>(arg);
    std::vector<std::unique_ptr<QBMediaPlayerImporterQBHDDecoder>> decoders;
    for (;;) {
        w->go.Wait();
        if (!w->running) break;
        try {
            w->result = decodeOne(w, &decoders);
        } catch (const std::bad_alloc&) {
            w->result = OutOfMemory;
        }
        w->done.Signal();
    }
    for (auto& d : decoders) d->Close();
    return nullptr;
}

QBMediaPlayerImporterQBHDWorkerPair::QBMediaPlayerImporterQBHDWorkerPair()
{
    a_.imageType = QBMediaPlayerEnums::ImageTypeLeftEye;
    b_.imageType = QBMediaPlayerEnums::ImageTypeRightEye;
    a_.running = b_.running = true;
    try {
        threadA_ = std::thread(QBMediaPlayerImporterQBHDWorkerThreadProc, &a_);
        threadB_ = std::thread(QBMediaPlayerImporterQBHDWorkerThreadProc, &b_);
    } catch (const std::system_error&) {
        return;
    }
    usable_ = true;
}

QBMediaPlayerImporterQBHDWorkerPair::~QBMediaPlayerImporterQBHDWorkerPair()
{
    for (auto [w, t] : {std::pair{&a_, &threadA_}, std::pair{&b_, &threadB_}}) {
        if (!t->joinable()) continue;
        w->running = false;
        w->go.Signal();
        t->join();
    }
}

unsigned QBMediaPlayerImporterQBHDWorkerPair::Decode(QBMediaPlayerSampleBufferAsyncPipeline* sample,
                                                    QBMediaPlayerImage* left, QBMediaPlayerImage* right)
{
    if (!usable_) return WorkerNotRunning;
    // Only workers given an image are woken: a mono frame leaves B idle.
    QBMediaPlayerImporterQBHDWorkerThreadData* assigned[2] = {left ? &a_ : nullptr, right ? &b_ : nullptr};
    a_.image = left;
    b_.image = right;
    for (auto* w : assigned)
        if (w) {
            w->sample = sample;
            w->result = Success;
            w->go.Signal();
        }
    for (auto* w : assigned)
        if (w) w->done.Wait();
    if (left && a_.result != Success) return a_.result;
    if (right && b_.result != Success) return b_.result;
    return Success;
}
