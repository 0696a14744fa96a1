#pragma once
// An executor that runs nothing until its owner pumps it: tests decide exactly when posted work
// happens and on which thread.

#include "platform/executor/Executor.h"

#include <cstddef>
#include <deque>
#include <mutex>

namespace qb::platform {

class ManualExecutor final : public Executor {
public:
    void post(Task task) override;

    // Runs the tasks queued when it was called, on the calling thread, and answers how many ran.
    // Tasks they post wait for the next call, so a task that posts itself cannot loop forever.
    std::size_t runPending();
    // Pumps until nothing is queued, at most `limit` rounds; answers the tasks run.
    std::size_t runUntilIdle(std::size_t limit = 1000);
    std::size_t pendingCount() const;

private:
    mutable std::mutex mutex_;
    std::deque<Task> tasks_;
};

}  // namespace qb::platform
