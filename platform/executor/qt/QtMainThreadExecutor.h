#pragma once
// The executor of the application's main thread: tasks are posted to the Qt event loop and run
// there, in order. A QCoreApplication must exist. Tasks still queued when the executor is
// destroyed are dropped, never run against a dead owner.

#include "platform/executor/Executor.h"

#include <memory>

class QObject;

namespace qb::platform {

class QtMainThreadExecutor final : public Executor {
public:
    QtMainThreadExecutor();
    // Destroy it on the main thread.
    ~QtMainThreadExecutor() override;
    QtMainThreadExecutor(const QtMainThreadExecutor&) = delete;
    QtMainThreadExecutor& operator=(const QtMainThreadExecutor&) = delete;

    void post(Task task) override;

private:
    // Lives in the main thread; queued calls die with it.
    std::unique_ptr<QObject> context_;
};

}  // namespace qb::platform
