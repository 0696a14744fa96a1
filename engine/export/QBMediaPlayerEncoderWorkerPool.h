#pragma once
// The workers of the codec and PCM encoders: each worker encodes one job at a time, a named
// semaphore counts the free workers, and Submit waits until one is free. A worker is a slot of
// encoder state, not a thread: its jobs run as tasks on the process's task pool, the pool the
// codec's own loops run on, so that an export keeps one thread per processor busy instead of
// adding its workers on top of them. A job that fails is reported through the error sink and
// the worker goes on serving, so the count always equals the free workers and Submit and Stop
// never wait for a worker that is gone.
#include "platform/Semaphore.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

class QBMediaPlayerSampleBuffer;

class QBMediaPlayerEncoderWorkerPool {
public:
    // What one worker does with a job. A worker runs one job at a time, on whichever pool
    // thread takes it; it is made at its first job. Run fills `out`, hands it on, and answers a
    // status.
    class Worker {
    public:
        virtual ~Worker() = default;
        virtual unsigned Run(void* input, QBMediaPlayerSampleBuffer* out) = 0;
    };
    using WorkerFactory = std::function<std::unique_ptr<Worker>()>;
    using ErrorSink = std::function<void(unsigned)>;

    QBMediaPlayerEncoderWorkerPool();
    ~QBMediaPlayerEncoderWorkerPool();
    QBMediaPlayerEncoderWorkerPool(const QBMediaPlayerEncoderWorkerPool&) = delete;
    QBMediaPlayerEncoderWorkerPool& operator=(const QBMediaPlayerEncoderWorkerPool&) = delete;

    bool IsValid() const { return free_ != nullptr; }
    // 4 when workers are there already; 5 when they cannot be made.
    unsigned Start(unsigned workers, WorkerFactory factory, ErrorSink onError);
    // Waits for a free worker and gives it the job; 5 when the pool is not started.
    unsigned Submit(void* input, QBMediaPlayerSampleBuffer* out);
    // Waits until every worker is free, then lets them go.
    unsigned Stop();
    unsigned NumWorkers();

private:
    struct Slot;
    void Serve(Slot* slot, void* input, QBMediaPlayerSampleBuffer* out);

    std::unique_ptr<qb::platform::Semaphore> free_;
    std::mutex mutex_;  // guards the two sets
    std::condition_variable idle_changed_;
    std::set<Slot*> idle_, busy_;
    std::mutex stopMutex_;  // one Stop or Start at a time
    unsigned count_ = 0;
    WorkerFactory factory_;
    ErrorSink onError_;
};
