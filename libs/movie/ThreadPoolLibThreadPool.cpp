/*
 * Hands message pointers from callers to blocked worker threads, and starts and joins those
 * threads. A mutex guards the deque while a semaphore counts its entries, so a worker sleeps until
 * there is a message for it. The pool is itself the queue its workers wait on, and it ends them by
 * posting quit messages and then joining.
 */
#include "libs/movie/ThreadPoolLibThreadPool.h"

#include <unistd.h>

ThreadPoolLibMessageQueue::ThreadPoolLibMessageQueue() {
    std::error_code ec;
    semaphore_ = qb::platform::Semaphore::createUnnamed(0, ec);
}

ThreadPoolLibMessageQueue::~ThreadPoolLibMessageQueue() = default;

int ThreadPoolLibMessageQueue::AddMessage(ThreadPoolLibThreadMessage* message) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        messages_.push_back(message);
    }
    // Signalled only after the push, so that a woken waiter finds a message for front() to return.
    if (semaphore_) semaphore_->signal();
    return 0;
}

int ThreadPoolLibMessageQueue::WaitForMessage(ThreadPoolLibThreadMessage** message) {
    if (!semaphore_) return 1;
    semaphore_->wait();
    std::lock_guard<std::mutex> guard(lock_);
    ThreadPoolLibThreadMessage* front = messages_.front();
    messages_.pop_front();
    if (message) *message = front;
    return 0;
}

int ThreadPoolLibThread::Wait() {
    if (!running) return 0;
    if (pthread_join(handle, nullptr) != 0) return 2;
    // A later call then returns 0 without joining the same handle twice.
    running = false;
    return 0;
}

ThreadPoolLibThreadPool::ThreadPoolLibThreadPool(int threadCount)
    : threadCount_(threadCount > THREAD_POOL_MAX_THREADS ? THREAD_POOL_MAX_THREADS
                                                         : (threadCount < 1 ? 1 : threadCount)) {}

ThreadPoolLibThreadPool::~ThreadPoolLibThreadPool() { StopWorkerThreads(); }

void ThreadPoolLibThreadPool::StopWorkerThreads() {
    if (stopped_) return;
    stopped_ = true;
    for (int i = 0; i < threadCount_; ++i) {
        // A worker that never started leaves its quit message queued; the queue does not own it.
        if (threads_[i].running) AddMessage(new ThreadPoolLibThreadMessage(kThreadPoolMessageQuit));
    }
    // Joining starts once the quit messages are queued for all running threads, since a worker
    // takes whichever message comes first.
    for (int i = 0; i < threadCount_; ++i) threads_[i].Wait();
}

int ThreadPoolLibThreadPool::StartWorkerThreads(void* (*function)(void*), void* argument) {
    if (!IsValid()) return 1;
    for (int i = 0; i < threadCount_; ++i) {
        if (threads_[i].running) continue;
        if (pthread_create(&threads_[i].handle, nullptr, function, argument) == 0) threads_[i].running = true;
    }
    // Zero even if a thread failed to start; RunningThreadCount tells how many did.
    return 0;
}

int ThreadPoolLibThreadPool::RunningThreadCount() const {
    int n = 0;
    for (int i = 0; i < threadCount_; ++i) n += threads_[i].running ? 1 : 0;
    return n;
}

int ThreadPoolLibThreadLimiter::GetProcessorCount() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}
