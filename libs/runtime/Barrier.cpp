#include "libs/runtime/Barrier.h"

#include <condition_variable>

#include "libs/runtime/CSPProc.h"

namespace qb::runtime {

void PipeShutdown::add(CSPProc* process) {
    std::lock_guard lock(mutex_);
    processes_.insert(process);
    if (stopped_) process->requestStop();
}

void PipeShutdown::remove(CSPProc* process) {
    std::lock_guard lock(mutex_);
    processes_.erase(process);
}

void PipeShutdown::stop(bool failure) {
    // Held while stopping so that no process leaves (and is destroyed) in the middle.
    std::lock_guard lock(mutex_);
    stopped_ = true;
    failed_ = failed_ || failure;
    for (CSPProc* p : processes_) p->requestStop();
}

bool PipeShutdown::stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

bool PipeShutdown::failed() const {
    std::lock_guard lock(mutex_);
    return failed_;
}

// One waiting party; it lives on the waiter's stack until it is released.
struct Barrier::Waiter {
    std::mutex mutex;
    std::condition_variable released;
    bool isReleased = false;
    Waiter* next = nullptr;

    void wait() {
        std::unique_lock lock(mutex);
        released.wait(lock, [this] { return isReleased; });
    }
    // The waiter may return (and its node vanish) as soon as the lock is dropped.
    void release() {
        std::lock_guard lock(mutex);
        isReleased = true;
        released.notify_one();
    }
};

Barrier::Barrier(int count) : Barrier(count, std::make_shared<PipeShutdown>()) {}

Barrier::Barrier(int count, std::shared_ptr<PipeShutdown> shutdown)
    : enrolled_(count), leftToSync_(count), shutdown_(std::move(shutdown)) {
    if (!shutdown_) shutdown_ = std::make_shared<PipeShutdown>();
}

void Barrier::BarrierEnroll() {
    std::lock_guard lock(mutex_);
    ++enrolled_;
    ++leftToSync_;
}

void Barrier::releaseCycle(std::unique_lock<std::mutex>& lock) {
    Waiter* processes = processes_;
    Waiter* others = others_;
    processes_ = others_ = nullptr;
    leftToSync_ = enrolled_;
    // Released parties may destroy the barrier at once: touch nothing of it after this.
    lock.unlock();
    for (Waiter* w = processes; w;) {
        Waiter* next = w->next;
        w->release();
        w = next;
    }
    for (Waiter* w = others; w;) {
        Waiter* next = w->next;
        w->release();
        w = next;
    }
}

void Barrier::BarrierSync(CSPProc* process) {
    std::unique_lock lock(mutex_);
    if (leftToSync_ < 2) {
        releaseCycle(lock);
        return;
    }
    Waiter self;
    Waiter*& list = process ? processes_ : others_;
    self.next = list;
    list = &self;
    --leftToSync_;
    lock.unlock();
    self.wait();
}

void Barrier::BarrierResign() {
    std::unique_lock lock(mutex_);
    const bool completes = leftToSync_ <= 1;
    --enrolled_;
    --leftToSync_;
    if (completes) releaseCycle(lock);
}

}  // namespace qb::runtime
