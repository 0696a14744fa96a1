#pragma once
// A fixed team of worker threads that split one image job into horizontal bands. The owner
// posts a band to each worker (a go flag under the worker's own mutex and condition), then
// waits for every worker's done flag in index order. The compositor and the finisher each keep
// one team per road. The in-place road has two owners (the window's refresh and the playback
// thread's frame it could not wait for): a job holds the team until its last band is done, so
// that a second owner neither takes its handshakes nor writes into its picture.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QBMediaPlayerBandWorkerPool {
public:
    // One band: rows [first, end) of the output; answers a status (0 success).
    using BandJob = std::function<unsigned(unsigned first, unsigned end)>;

    // Starts `workers` threads (at least 1). IsValid is false when a thread could not start;
    // such a team refuses every job.
    explicit QBMediaPlayerBandWorkerPool(unsigned workers);
    QBMediaPlayerBandWorkerPool(const QBMediaPlayerBandWorkerPool&) = delete;
    QBMediaPlayerBandWorkerPool& operator=(const QBMediaPlayerBandWorkerPool&) = delete;
    // Stops each worker in turn (running cleared, go posted) and joins it.
    ~QBMediaPlayerBandWorkerPool();

    bool IsValid() const { return valid_; }
    unsigned WorkerCount() const { return unsigned(workers_.size()); }

    // Splits `height` rows: b = height / W; worker k gets [k b, (k + 1) b), the last worker the
    // rest up to height. Runs `job` on every band at once and answers the first non-zero result
    // in worker order (5 for a team that is not valid).
    unsigned Run(unsigned height, const BandJob& job);

private:
    struct Worker {
        std::mutex goMutex;
        std::condition_variable goCondition;
        int go = 0;
        std::mutex doneMutex;
        std::condition_variable doneCondition;
        int done = 0;
        const BandJob* job = nullptr;
        unsigned first = 0, end = 0;
        unsigned result = 0;
        bool running = true;
        std::thread thread;
    };
    static void Loop(Worker* worker);

    std::mutex runMutex_;
    std::vector<std::unique_ptr<Worker>> workers_;
    bool valid_ = false;
};
