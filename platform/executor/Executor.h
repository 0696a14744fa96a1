#pragma once
// Somewhere to run small tasks later: the main thread's event loop in the application, a queue
// that the test pumps in tests. Work done on other threads hands its results to the user
// interface through one of these.

#include <functional>

namespace qb::platform {

class Executor {
public:
    using Task = std::function<void()>;

    virtual ~Executor() = default;
    // Queues the task and returns at once; callable from any thread. Tasks run one at a time,
    // in the order they were posted.
    virtual void post(Task task) = 0;
};

}  // namespace qb::platform
