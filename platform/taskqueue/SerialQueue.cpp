/*
 * Runs tasks in order on a pool by keeping at most one drain active there at a time. The post that
 * finds no drain active sets the draining flag, and the drain clears it under the same lock that
 * shows it an empty queue, so no task is left waiting without a drain.
 */
#include "platform/taskqueue/SerialQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace qb::platform {

struct SerialQueue::State {
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<Task> tasks;
    bool draining = false;
};

SerialQueue::SerialQueue(Executor& pool) : pool_(pool), state_(std::make_shared<State>()) {}

SerialQueue::~SerialQueue()
{
    std::unique_lock lock(state_->mutex);
    state_->idle.wait(lock, [&] { return !state_->draining && state_->tasks.empty(); });
}

void SerialQueue::post(Task task)
{
    if (!task) return;
    {
        std::lock_guard lock(state_->mutex);
        state_->tasks.push_back(std::move(task));
        if (state_->draining) return;
        state_->draining = true;
    }
    // Holds the state, not the queue: the destructor may return while the drain is still on its
    // way out.
    pool_.post([state = state_] { drain(state); });
}

void SerialQueue::drain(const std::shared_ptr<State>& state)
{
    for (;;) {
        Task task;
        {
            std::lock_guard lock(state->mutex);
            if (state->tasks.empty()) {
                state->draining = false;
                state->idle.notify_all();
                return;
            }
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
        }
        task();
    }
}

}  // namespace qb::platform
