#pragma once
// The stand-in for the global dispatch queues: a fixed set of worker threads that run posted
// tasks in no particular order, several at once. Work that must run one task at a time, in
// order, goes through a SerialQueue on top of a pool.

#include "platform/executor/Executor.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace qb::platform {

class TaskPool final : public Executor {
public:
    // At least one thread; 0 asks for one per logical processor the process may use.
    explicit TaskPool(std::size_t threads = 0);
    // Runs every task still queued, then joins the threads.
    ~TaskPool() override;
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // The process's pool, made on first use.
    static TaskPool& shared();

    void post(Task task) override;
    // Queues `copies` runs of one task with a single hand-over, for loops that split their work
    // among whichever threads come.
    void post(const Task& task, std::size_t copies);
    std::size_t threadCount() const { return threads_.size(); }

private:
    void work(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Task> tasks_;
    std::vector<std::jthread> threads_;
};

}  // namespace qb::platform
