#pragma once
// The decode workers of the codec importers: two per master, one per eye. A worker decodes the
// sample its master assigned into the image assigned to it and keeps one open decoder per
// parameter set met, for its whole life.

#include "engine/foundation/QBMediaPlayerEnums.h"
#include "engine/media/QBMediaPlayerImporterQBHD.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qb::platform {
class Executor;
}

class QBMediaPlayerFileReader;
class QBMediaPlayerImage;
class QBMediaPlayerSampleBuffer;
class QBMediaPlayerSampleBufferAsyncPipeline;

// Reads the sample at `index`, or the nearest earlier one that is not empty (repeated frames of
// AVI files): 27 when every one down to 0 is empty. A sample whose picture is not of the size
// the file describes gives 5: it would be composited as another clip's picture.
unsigned QBMediaPlayerImporterQBHDReadSample(QBMediaPlayerFileReader* reader, unsigned long long index,
                                             QBMediaPlayerSampleBuffer* sample);

// A signalled flag with its mutex and condition variable; a wait consumes the signal.
class QBMediaPlayerImporterQBHDEvent {
public:
    void Signal();
    void Wait();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

struct QBMediaPlayerImporterQBHDWorkerThreadData {
    QBMediaPlayerImporterQBHDEvent go, done;
    // Touched by the master only between the worker's go and done events.
    QBMediaPlayerSampleBufferAsyncPipeline* sample = nullptr;
    QBMediaPlayerImage* image = nullptr;
    QBMediaPlayerEnums::ImageTypes imageType = QBMediaPlayerEnums::ImageTypeLeftEye;
    unsigned result = 0;
    bool running = false;
    bool valid = true;
};

void* QBMediaPlayerImporterQBHDWorkerThreadProc(void* arg);

// Decodes one eye of the sample into the image with the decoder of `decoders` opened for the
// sample's parameters, opening one when none is.
unsigned QBMediaPlayerImporterQBHDDecodeEye(QBMediaPlayerSampleBufferAsyncPipeline* sample, QBMediaPlayerImage* image,
                                            QBMediaPlayerEnums::ImageTypes eye,
                                            std::vector<std::unique_ptr<QBMediaPlayerImporterQBHDDecoder>>* decoders);

// A master's two workers, A for the main (left-eye) image and B for the right eye. A runs on
// the master's own thread, in Finish: a frame costs no hand-off to a thread of A's and back.
class QBMediaPlayerImporterQBHDWorkerPair {
public:
    QBMediaPlayerImporterQBHDWorkerPair();
    // Stops and joins B, then closes A's decoders.
    ~QBMediaPlayerImporterQBHDWorkerPair();
    bool Usable() const { return usable_; }
    // Decodes the sample into the images given (null: that eye is not decoded), the eyes at the
    // same time, in two halves so that the caller can hand out other work in between. Start
    // assigns the images and signals B (false, with nothing assigned, when the workers are not
    // usable); Finish decodes A on the calling thread, waits for B and gives A's status, else
    // B's. The sample and images stay the workers' until Finish.
    bool Start(QBMediaPlayerSampleBufferAsyncPipeline* sample, QBMediaPlayerImage* left, QBMediaPlayerImage* right);
    unsigned Finish();

private:
    QBMediaPlayerImporterQBHDWorkerThreadData a_, b_;
    std::vector<std::unique_ptr<QBMediaPlayerImporterQBHDDecoder>> decodersA_;
    std::thread threadB_;
    bool usable_ = false;
};

// Several samples of one clip decoded at once as tasks on an executor (the process's task pool
// in playback): frames decode side by side rather than one frame after another spread over
// slices. Each lane keeps the decoders it opened and runs one job at a time, so at most Count()
// samples are in flight; jobs end in any order.
class QBMediaPlayerImporterQBHDDecodeLanes {
public:
    // One lane's decoders, per eye (left, right), one per parameter set met.
    struct Lane {
        std::vector<std::unique_ptr<QBMediaPlayerImporterQBHDDecoder>> decoders[2];
    };
    using Job = std::function<void(Lane&)>;

    QBMediaPlayerImporterQBHDDecodeLanes(unsigned count, qb::platform::Executor& executor);
    // Waits for the jobs posted to end (the executor must still run them), then closes every
    // decoder.
    ~QBMediaPlayerImporterQBHDDecodeLanes();
    QBMediaPlayerImporterQBHDDecodeLanes(const QBMediaPlayerImporterQBHDDecodeLanes&) = delete;
    QBMediaPlayerImporterQBHDDecodeLanes& operator=(const QBMediaPlayerImporterQBHDDecodeLanes&) = delete;

    unsigned Count() const { return unsigned(lanes_.size()); }
    // Posts the job for a free lane; false, with nothing posted, while every lane is busy.
    bool TrySubmit(Job job);
    // Posts the job once a lane is free.
    void Submit(Job job);
    void WaitIdle();
    unsigned Busy();
    // The lanes a playback importer keeps: enough to overlap decodes on this machine's cores,
    // few enough that the clips of a dissolve share them.
    static unsigned DefaultCount();

private:
    qb::platform::Executor& executor_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<Lane>> lanes_;
    std::vector<Lane*> free_;
};
