#pragma once
// A cyclic barrier for processes and their creator, and the shutdown that a pipe's processes
// share. A pipe's owner makes a Barrier of count 1, spawns every process with it and later
// syncs on it (as a non-process) to wait until all of them have ended.

#include <memory>
#include <mutex>
#include <set>

namespace qb::runtime {

class CSPProc;

// The stop switch of one pipe. Every process spawned on a barrier that shares it is asked
// to stop when the pipe stops; a process spawned after that stops at once.
class PipeShutdown {
public:
    void add(CSPProc* process);
    void remove(CSPProc* process);
    // Stops every process of the pipe; `failure` records that a process failed.
    void stop(bool failure);
    bool stopped() const;
    bool failed() const;

private:
    mutable std::mutex mutex_;
    std::set<CSPProc*> processes_;
    bool stopped_ = false;
    bool failed_ = false;
};

class Barrier {
public:
    // `count` parties enrolled from the start (the owner, usually 1); each process spawned on
    // the barrier enrols one more.
    explicit Barrier(int count);
    // A barrier whose processes belong to an existing pipe (they stop with it).
    Barrier(int count, std::shared_ptr<PipeShutdown> shutdown);
    Barrier(const Barrier&) = delete;
    Barrier& operator=(const Barrier&) = delete;

    void BarrierEnroll();
    // Waits until every enrolled party has synced; the last to arrive releases the waiting
    // processes, the latest arrival first, then any waiting non-process caller, and starts
    // the next cycle. `process` is the calling process, or null for a thread that is not one.
    // Not interrupted by a stop: it is how a pipe waits for its processes to end.
    void BarrierSync(CSPProc* process);
    void BarrierResign();

    // Stops the pipe: every process blocked on a channel or in an ALT leaves its body.
    void stop() { shutdown_->stop(false); }
    bool stopped() const { return shutdown_->stopped(); }
    // True when a process of the pipe ended by failing (its body threw).
    bool failed() const { return shutdown_->failed(); }
    const std::shared_ptr<PipeShutdown>& shutdown() const { return shutdown_; }

private:
    struct Waiter;
    void releaseCycle(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    int enrolled_;
    int leftToSync_;
    Waiter* processes_ = nullptr;  // last in, first out
    Waiter* others_ = nullptr;
    std::shared_ptr<PipeShutdown> shutdown_;
};

}  // namespace qb::runtime
