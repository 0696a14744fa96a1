/*
 * Shares the rows of one job among threads that stay alive between jobs. Run fills in each
 * worker's slot and raises its go flag, Loop runs the band and raises done, and Run then collects
 * the results.
 */
#include "engine/render/QBMediaPlayerBandWorkerPool.h"

#include "engine/foundation/QBMediaPlayerStatus.h"

#include <system_error>

QBMediaPlayerBandWorkerPool::QBMediaPlayerBandWorkerPool(unsigned workers)
{
    if (workers == 0) workers = 1;
    valid_ = true;
    for (unsigned i = 0; i < workers; ++i) {
        auto w = std::make_unique<Worker>();
        try {
            w->thread = std::thread(Loop, w.get());
        } catch (const std::system_error&) {
            valid_ = false;
            break;
        }
        // A worker enters the list only once its thread has started, so the destructor joins just
        // those that run, even when a later start failed.
        workers_.push_back(std::move(w));
    }
}

QBMediaPlayerBandWorkerPool::~QBMediaPlayerBandWorkerPool()
{
    for (auto& w : workers_) {
        {
            std::lock_guard<std::mutex> g(w->goMutex);
            w->running = false;
            w->go = 1;
        }
        w->goCondition.notify_one();
        if (w->thread.joinable()) w->thread.join();
    }
}

void QBMediaPlayerBandWorkerPool::Loop(Worker* w)
{
    for (;;) {
        const BandJob* job = nullptr;
        {
            std::unique_lock<std::mutex> g(w->goMutex);
            w->goCondition.wait(g, [w] { return w->go == 1; });
            // Lowered under the lock so that one post gives one run. The running flag is tested
            // before job is used, because the destructor posts go while job may still point to a
            // finished one.
            w->go = 0;
            if (!w->running) return;
            job = w->job;
        }
        const unsigned result = job ? (*job)(w->first, w->end) : QBMediaPlayerStatus::Failed;
        {
            std::lock_guard<std::mutex> g(w->doneMutex);
            w->result = result;
            w->done = 1;
        }
        w->doneCondition.notify_one();
    }
}

unsigned QBMediaPlayerBandWorkerPool::Run(unsigned height, const BandJob& job)
{
    if (!valid_ || workers_.empty()) return QBMediaPlayerStatus::Failed;
    std::lock_guard<std::mutex> owner(runMutex_);
    const unsigned count = unsigned(workers_.size());
    // With 10 rows and 4 workers, band is 2 and the ranges are [0,2), [2,4), [4,6) and [6,10).
    // With 3 rows band is 0: the last worker gets all 3 and the others get empty ranges.
    const unsigned band = height / count;
    for (unsigned k = 0; k < count; ++k) {
        Worker& w = *workers_[k];
        std::lock_guard<std::mutex> g(w.goMutex);
        w.job = &job;
        w.first = k * band;
        w.end = (k + 1 == count) ? height : (k + 1) * band;
        w.result = 0;
        w.go = 1;
        w.goCondition.notify_one();
    }
    unsigned status = QBMediaPlayerStatus::Success;
    for (unsigned k = 0; k < count; ++k) {
        Worker& w = *workers_[k];
        std::unique_lock<std::mutex> g(w.doneMutex);
        // Every worker is waited for even after one has failed, since the others still call
        // through the pointer to the caller's job.
        w.doneCondition.wait(g, [&w] { return w.done == 1; });
        w.done = 0;
        if (status == QBMediaPlayerStatus::Success) status = w.result;
    }
    return status;
}
