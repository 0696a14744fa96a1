/*
 * Keeps posted tasks in a queue guarded by a mutex and runs them on the thread that pumps.
 */
#include "ManualExecutor.h"

namespace qb::platform {

void ManualExecutor::post(Task task)
{
    if (!task) return;
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
}

std::size_t ManualExecutor::runPending()
{
    std::deque<Task> batch;
    {
        // Taking the whole queue at once lets the tasks run with the mutex released, so a task may
        // itself call post without deadlock.
        std::lock_guard lock(mutex_);
        batch.swap(tasks_);
    }
    for (Task& task : batch) task();
    return batch.size();
}

std::size_t ManualExecutor::runUntilIdle(std::size_t limit)
{
    std::size_t total = 0;
    for (std::size_t round = 0; round < limit; ++round) {
        const std::size_t ran = runPending();
        if (ran == 0) break;
        total += ran;
    }
    return total;
}

std::size_t ManualExecutor::pendingCount() const
{
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

}  // namespace qb::platform
