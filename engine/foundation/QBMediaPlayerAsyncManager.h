#pragma once
// Base of every engine stage that owns a worker thread. The worker sleeps on a named counting
// semaphore in its thread data; each Pump(n) buys n passes of work, and ShutDownAsync clears the
// running flag and wakes the worker so that it leaves its loop.
//
// A stage's thread procedure looks like:
//     auto* data = static_cast<MyThreadData*>(arg);
//     for (;;) { data->WaitForWork(); if (!data->IsRunning()) break; doOnePass(data); }
//
// The manager owns the thread data and frees it only after the worker has been joined. A stage
// whose worker touches the stage's own members calls ShutDownAsync(true) in its destructor, so
// that the worker is gone before those members are.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace qb::platform {
class Semaphore;
}

class QBMediaPlayerAsyncManagerMainThreadData {
public:
    QBMediaPlayerAsyncManagerMainThreadData();
    QBMediaPlayerAsyncManagerMainThreadData(const QBMediaPlayerAsyncManagerMainThreadData&) = delete;
    QBMediaPlayerAsyncManagerMainThreadData& operator=(const QBMediaPlayerAsyncManagerMainThreadData&) = delete;
    virtual ~QBMediaPlayerAsyncManagerMainThreadData();

    bool IsValid() const { return valid_; }
    bool IsRunning() const { return running_.load(std::memory_order_acquire); }
    void SetRunning(bool running) { running_.store(running, std::memory_order_release); }
    void WaitForWork();
    void Post(unsigned count = 1);
    // The 16 name bytes: a fresh UUID with every zero byte replaced by 1.
    const std::uint8_t* SemaphoreName() const { return name_; }

private:
    std::unique_ptr<qb::platform::Semaphore> semaphore_;
    std::uint8_t name_[256] = {};
    bool semaphoreOpen_ = false;
    std::atomic<bool> running_{false};
    bool valid_ = false;
};

class QBMediaPlayerAsyncManager {
public:
    using ThreadProcedure = void* (*)(void*);

    QBMediaPlayerAsyncManager() = default;
    QBMediaPlayerAsyncManager(const QBMediaPlayerAsyncManager&) = delete;
    QBMediaPlayerAsyncManager& operator=(const QBMediaPlayerAsyncManager&) = delete;
    // Stops the worker with join, then frees the thread data.
    virtual ~QBMediaPlayerAsyncManager();

    // Each stage creates its thread data (SetThreadData) and calls the base form below.
    virtual unsigned StartUpAsync() = 0;
    // With join false the call returns at once; the worker is joined later (at the next start or
    // at destruction), never left running on freed data.
    virtual unsigned ShutDownAsync(bool join);
    virtual unsigned Pump(unsigned count);
    virtual bool IsValid() { return valid_; }
    bool MainThreadIsRunning();

protected:
    // 1 invalid thread data (it is then freed), 2 none, 14 already running, 5 when the thread
    // cannot be created.
    unsigned StartUpAsync(ThreadProcedure procedure);
    // Takes ownership; refused (false) while a worker runs.
    bool SetThreadData(QBMediaPlayerAsyncManagerMainThreadData* data);
    QBMediaPlayerAsyncManagerMainThreadData* GetThreadData();
    // For the stage: serialises its requests against starting and stopping (taken before the
    // base operations, never after).
    std::mutex& RequestLock() { return requestLock_; }

private:
    void JoinFinishedWorkerUnsynced();

    std::unique_ptr<QBMediaPlayerAsyncManagerMainThreadData> threadData_;
    std::mutex requestLock_;
    std::thread worker_;
    std::thread stoppedWorker_;  // stopped without join, still to be joined
    std::mutex stateLock_;
    bool running_ = false;
    bool valid_ = true;
};
