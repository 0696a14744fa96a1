/*
 * Reads a compressed video sample, checks its picture size and decodes it into images, one eye per
 * call. Decoding overlaps in two ways: the worker pair splits the two eyes of one sample between
 * the calling thread and a second thread, while the lanes run whole jobs on an executor, one job
 * to a lane. Decoders stay open from one sample to the next and are found again by their
 * parameters. Their lists carry no lock, so each list belongs to one thread or one running job at
 * a time.
 */
#include "engine/render/QBMediaPlayerImporterQBHDWorker.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/media/QBMediaPlayerFileReader.h"
#include "engine/media/QBMediaPlayerImporterQBHD.h"
#include "engine/render/QBMediaPlayerSampleBufferAsyncPipeline.h"
#include "platform/executor/Executor.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <vector>

using namespace QBMediaPlayerStatus;

// The flag outlives the call, so a signal sent before the other side waits is not lost. Two
// signals with no wait between them count as one.
void QBMediaPlayerImporterQBHDEvent::Signal()
{
    std::lock_guard<std::mutex> g(mutex_);
    signalled_ = true;
    cv_.notify_one();
}

void QBMediaPlayerImporterQBHDEvent::Wait()
{
    std::unique_lock<std::mutex> g(mutex_);
    // Testing the flag covers both an early signal and a spurious wakeup.
    cv_.wait(g, [&] { return signalled_; });
    signalled_ = false;
}

// Steps back over empty samples: with 7 and 6 empty and 5 filled, a request for 7 yields sample 5.
unsigned QBMediaPlayerImporterQBHDReadSample(QBMediaPlayerFileReader* reader, unsigned long long index,
                                             QBMediaPlayerSampleBuffer* sample)
{
    if (!reader || !sample) return BadArgument;
    for (;;) {
        const unsigned s = reader->ReadVideoSampleAtSampleIndex(index, *sample);
        // Index 0 must not be decremented, since the unsigned value would wrap round; its empty
        // status is returned as it is.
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
    // The test for a positive count comes before the cast, because a negative one would turn into
    // a huge size_t.
    if (reader->GetVideoFrameDimensions(&width, &height) != Success || sample->GetByteCount(&bytes) != Success ||
        bytes <= 0 || QBHD_ParseSampleHeader(sample->Buffer(), size_t(bytes), &header) != 0)
        return Failed;
    return header.width == width && header.height == height ? Success : Failed;
}

unsigned QBMediaPlayerImporterQBHDDecodeEye(QBMediaPlayerSampleBufferAsyncPipeline* sample, QBMediaPlayerImage* image,
                                            QBMediaPlayerEnums::ImageTypes eye,
                                            std::vector<std::unique_ptr<QBMediaPlayerImporterQBHDDecoder>>* decoders)
{
    if (!sample || !image || !decoders) return BadArgument;
    QBMediaPlayerEnums::ColorSpace cs{};
    QBMediaPlayerEnums::BitDepth bd{};
    QBMediaPlayerEnums::Resolution resolution{};
    bool swap = false;
    sample->GetColorSpace(&cs);
    sample->GetBitDepth(&bd);
    sample->GetResolution(&resolution);
    sample->GetSwapChannels(&swap);
    const QBMediaPlayerImporterQBHDDecoderParameters params(sample, cs, bd, resolution, eye, swap, false);
    if (!params.IsValid()) return Failed;
    QBMediaPlayerImporterQBHDDecoder* decoder = nullptr;
    for (auto& d : *decoders)
        if (*d == params) decoder = d.get();
    if (!decoder) {
        auto made = std::make_unique<QBMediaPlayerImporterQBHDDecoder>();
        // A decoder that fails to open is not kept, so the next sample with these parameters tries
        // again.
        if (unsigned s = made->Init(sample, params)) return s;
        decoders->push_back(std::move(made));
        decoder = decoders->back().get();
    }
    return decoder->Decode(sample, image);
}

namespace {

unsigned decodeOne(QBMediaPlayerImporterQBHDWorkerThreadData* w,
                   std::vector<std::unique_ptr<QBMediaPlayerImporterQBHDDecoder>>* decoders)
{
    return QBMediaPlayerImporterQBHDDecodeEye(w->sample, w->image, w->imageType, decoders);
}

}  // namespace

void* QBMediaPlayerImporterQBHDWorkerThreadProc(void* arg)
{
    auto* w = static_cast<QBMediaPlayerImporterQBHDWorkerThreadData*>(arg);
    std::vector<std::unique_ptr<QBMediaPlayerImporterQBHDDecoder>> decoders;
    for (;;) {
        w->go.Wait();
        // Checked after each go, so stopping takes both steps in this order: clear the flag, then
        // signal.
        if (!w->running) break;
        try {
            w->result = decodeOne(w, &decoders);
        } catch (const std::bad_alloc&) {
            // The exception becomes a status so that done is still signalled; Finish would
            // otherwise wait for ever.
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
        threadB_ = std::thread(QBMediaPlayerImporterQBHDWorkerThreadProc, &b_);
    } catch (const std::system_error&) {
        return;
    }
    usable_ = true;
}

QBMediaPlayerImporterQBHDWorkerPair::~QBMediaPlayerImporterQBHDWorkerPair()
{
    if (threadB_.joinable()) {
        b_.running = false;
        b_.go.Signal();
        threadB_.join();
    }
    for (auto& d : decodersA_) d->Close();
}

bool QBMediaPlayerImporterQBHDWorkerPair::Start(QBMediaPlayerSampleBufferAsyncPipeline* sample,
                                                QBMediaPlayerImage* left, QBMediaPlayerImage* right)
{
    if (!usable_) return false;
    a_.sample = b_.sample = sample;
    a_.image = left;
    b_.image = right;
    // Clears the previous frame's statuses before B can wake and write its own.
    a_.result = b_.result = Success;
    // Only B is woken, and only for a right eye: a mono frame leaves it idle.
    if (right) b_.go.Signal();
    return true;
}

unsigned QBMediaPlayerImporterQBHDWorkerPair::Finish()
{
    if (a_.image) {
        try {
            a_.result = QBMediaPlayerImporterQBHDDecodeEye(a_.sample, a_.image, a_.imageType, &decodersA_);
        } catch (const std::bad_alloc&) {
            a_.result = OutOfMemory;
        }
    }
    // B is waited for even when A failed: it may still be using the sample and image, and a done
    // left unconsumed would end the next frame's wait too early.
    if (b_.image) b_.done.Wait();
    const unsigned result = a_.image && a_.result != Success ? a_.result : b_.image ? b_.result : Success;
    // Finished: a second Finish has nothing to decode or wait for.
    a_.image = b_.image = nullptr;
    a_.sample = b_.sample = nullptr;
    return result;
}

QBMediaPlayerImporterQBHDDecodeLanes::QBMediaPlayerImporterQBHDDecodeLanes(unsigned count,
                                                                           qb::platform::Executor& executor)
    : executor_(executor)
{
    // A count of 0 still makes one lane, as Submit could never finish without any.
    for (unsigned i = 0; i < std::max(1u, count); ++i) {
        lanes_.push_back(std::make_unique<Lane>());
        free_.push_back(lanes_.back().get());
    }
}

QBMediaPlayerImporterQBHDDecodeLanes::~QBMediaPlayerImporterQBHDDecodeLanes()
{
    // Posted tasks hold pointers to this object and its lanes, so nothing may be closed before
    // they end.
    WaitIdle();
    for (auto& lane : lanes_)
        for (auto& eye : lane->decoders)
            for (auto& d : eye) d->Close();
}

bool QBMediaPlayerImporterQBHDDecodeLanes::TrySubmit(Job job)
{
    Lane* lane = nullptr;
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (free_.empty()) return false;
        // The lane freed last is reused first, so light loads tend to meet decoders that are
        // already open.
        lane = free_.back();
        free_.pop_back();
    }
    auto run = [this, lane, job = std::move(job)] {
        // The lane comes back whatever the job does, or the importer would wait for it for ever.
        struct Release {
            QBMediaPlayerImporterQBHDDecodeLanes* lanes;
            Lane* lane;
            ~Release()
            {
                std::lock_guard<std::mutex> g(lanes->mutex_);
                lanes->free_.push_back(lane);
                // Wakes all, since Submit and WaitIdle wait here for different conditions. It
                // happens under the lock because the object may be destroyed once WaitIdle
                // returns.
                lanes->freed_.notify_all();
            }
        } release{this, lane};
        job(*lane);
    };
    try {
        // Posted with the mutex released, as the task locks it again to give the lane back.
        executor_.post(std::move(run));
    } catch (...) {
        // A task that was never queued cannot return its lane, so it is put back here; WaitIdle
        // would otherwise never see all lanes free.
        std::lock_guard<std::mutex> g(mutex_);
        free_.push_back(lane);
        freed_.notify_all();
        throw;
    }
    return true;
}

void QBMediaPlayerImporterQBHDDecodeLanes::Submit(Job job)
{
    // Each round passes a copy of the job, so a refused attempt leaves it intact for the next.
    for (;;) {
        {
            std::unique_lock<std::mutex> g(mutex_);
            freed_.wait(g, [&] { return !free_.empty(); });
        }
        // Only the submitting thread takes lanes, so the one seen free is still free.
        if (TrySubmit(job)) return;
    }
}

void QBMediaPlayerImporterQBHDDecodeLanes::WaitIdle()
{
    std::unique_lock<std::mutex> g(mutex_);
    freed_.wait(g, [&] { return free_.size() == lanes_.size(); });
}

unsigned QBMediaPlayerImporterQBHDDecodeLanes::Busy()
{
    std::lock_guard<std::mutex> g(mutex_);
    return unsigned(lanes_.size() - free_.size());
}

unsigned QBMediaPlayerImporterQBHDDecodeLanes::DefaultCount()
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // Half the cores, kept within 2 to 4: 1 core gives 2, 6 give 3, 16 give 4. An unknown core
    // count, reported as 0, is taken as 1 above.
    return std::clamp(cores / 2, 2u, 4u);
}
