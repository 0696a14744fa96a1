#pragma once
// A message queue that worker threads block on and a pool of up to 32 threads running one
// caller-given function. Messages are pointers the queue does not own; each added message
// wakes exactly one waiter, in the order added.

#include <deque>
#include <memory>
#include <mutex>
#include <pthread.h>

#include "platform/Semaphore.h"

constexpr int THREAD_POOL_MAX_THREADS = 32;

enum ThreadPoolLibMessageKind : int { kThreadPoolMessageQuit = 2, kThreadPoolMessageProcess = 3 };

class ThreadPoolLibThreadMessage {
public:
    explicit ThreadPoolLibThreadMessage(int kind) : kind(kind) {}
    virtual ~ThreadPoolLibThreadMessage() = default;
    int kind;
};

class ThreadPoolLibProcessMessage : public ThreadPoolLibThreadMessage {
public:
    ThreadPoolLibProcessMessage() : ThreadPoolLibThreadMessage(kThreadPoolMessageProcess), context(this) {}
    virtual int ProcessMessage(void* context) = 0;
    void* context;
    uintptr_t extra = 0;
};

class ThreadPoolLibMessageQueue {
public:
    ThreadPoolLibMessageQueue();
    virtual ~ThreadPoolLibMessageQueue();
    ThreadPoolLibMessageQueue(const ThreadPoolLibMessageQueue&) = delete;
    ThreadPoolLibMessageQueue& operator=(const ThreadPoolLibMessageQueue&) = delete;

    virtual int AddMessage(ThreadPoolLibThreadMessage* message);
    virtual int WaitForMessage(ThreadPoolLibThreadMessage** message);
    // False when the counting semaphore could not be made; the queue is then unusable.
    bool IsValid() const { return semaphore_ != nullptr; }

private:
    std::deque<ThreadPoolLibThreadMessage*> messages_;
    std::mutex lock_;
    std::unique_ptr<qb::platform::Semaphore> semaphore_;
};

struct ThreadPoolLibThread {
    pthread_t handle{};
    bool running = false;
    int Wait();
};

class ThreadPoolLibThreadPool : public ThreadPoolLibMessageQueue {
public:
    // 1 to 32 threads; more are lowered to 32, fewer raised to 1.
    explicit ThreadPoolLibThreadPool(int threadCount);
    ~ThreadPoolLibThreadPool() override;

    int StartWorkerThreads(void* (*function)(void*), void* argument);
    int ThreadCount() const { return threadCount_; }
    int RunningThreadCount() const;

protected:
    // Posts one quit message per thread and joins them; derived classes whose workers use
    // their members call it from their own destructor.
    void StopWorkerThreads();

private:
    ThreadPoolLibThread threads_[THREAD_POOL_MAX_THREADS];
    int threadCount_;
    bool stopped_ = false;
};

class ThreadPoolLibThreadLimiter {
public:
    static int GetProcessorCount();
};
