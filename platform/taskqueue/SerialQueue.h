#pragma once
// The stand-in for a serial dispatch queue: tasks posted from any thread run one at a time, in
// the order they were posted, on the threads of a pool. No thread is kept for an idle queue.

#include "platform/executor/Executor.h"

#include <memory>

namespace qb::platform {

class SerialQueue final : public Executor {
public:
    explicit SerialQueue(Executor& pool);
    // Waits for the tasks already posted to run. Must not be destroyed by one of its own tasks.
    ~SerialQueue() override;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(Task task) override;

private:
    struct State;
    static void drain(const std::shared_ptr<State>& state);

    Executor& pool_;
    std::shared_ptr<State> state_;
};

}  // namespace qb::platform
