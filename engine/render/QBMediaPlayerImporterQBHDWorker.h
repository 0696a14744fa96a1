#pragma once
// The decode workers of the codec importers: two per master thread, one per eye. A worker
// decodes the sample its master assigned into the image assigned to it and keeps one open
// decoder per parameter set met, for its whole life.

#include "engine/foundation/QBMediaPlayerEnums.h"

#include <condition_variable>
#include <mutex>
#include <thread>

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

// A master's two workers, A for the main (left-eye) image and B for the right eye.
class QBMediaPlayerImporterQBHDWorkerPair {
public:
    QBMediaPlayerImporterQBHDWorkerPair();
    // Stops and joins A, then B.
    ~QBMediaPlayerImporterQBHDWorkerPair();
    bool Usable() const { return usable_; }
    // Decodes the sample into the images given (null: that worker is neither signalled nor
    // waited for); the eyes decode at the same time. The result is A's status, else B's.
    unsigned Decode(QBMediaPlayerSampleBufferAsyncPipeline* sample, QBMediaPlayerImage* left,
                    QBMediaPlayerImage* right);

private:
    QBMediaPlayerImporterQBHDWorkerThreadData a_, b_;
    std::thread threadA_, threadB_;
    bool usable_ = false;
};
