/*
 * Keeps worker threads that take tasks from the front of one shared queue under a mutex and run
 * them outside it, so several run at once and a task may post more. Destruction asks the threads
 * to stop, but a thread leaves only when it finds the queue empty, so queued tasks still run.
 */
#include "platform/taskqueue/TaskPool.h"

#include "platform/ProcessorInfo.h"

#include <algorithm>

namespace qb::platform {

TaskPool::TaskPool(std::size_t threads)
{
    if (threads == 0) threads = workerThreadCount();
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this](std::stop_token stop) { work(stop); });
}

TaskPool::~TaskPool()
{
    for (auto& thread : threads_) thread.request_stop();
    wake_.notify_all();
    threads_.clear();  // joins; the threads finish the queue first
}

TaskPool& TaskPool::shared()
{
    static TaskPool pool;
    return pool;
}

void TaskPool::post(Task task)
{
    if (!task) return;
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void TaskPool::post(const Task& task, std::size_t copies)
{
    if (!task || copies == 0) return;
    {
        std::lock_guard lock(mutex_);
        // Each entry is its own copy of the task, so anything the runs share must be held by
        // pointer or reference.
        for (std::size_t i = 0; i < copies; ++i) tasks_.push_back(task);
    }
    if (copies == 1)
        wake_.notify_one();
    else
        wake_.notify_all();
}

void TaskPool::work(std::stop_token stop)
{
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, stop, [&] { return !tasks_.empty(); });
            if (tasks_.empty()) return;  // stopping, and nothing left to run
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

}  // namespace qb::platform
