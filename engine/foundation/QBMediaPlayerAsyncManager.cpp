/*
 * Drives a worker thread through a counting semaphore held in its thread data. A stage hands that
 * data over with SetThreadData before StartUpAsync launches the thread; Pump then posts passes,
 * and ShutDownAsync lowers the running flag and posts once more. stateLock_ guards the thread data
 * pointer, the thread handles and running_. A worker stopped without join is parked in
 * stoppedWorker_ and joined before its data can be replaced or freed.
 */
#include "QBMediaPlayerAsyncManager.h"

#include "QBMediaPlayerStatus.h"
#include "platform/Semaphore.h"
#include "platform/Uuid.h"

#include <cstring>
#include <span>
#include <system_error>

using namespace QBMediaPlayerStatus;

QBMediaPlayerAsyncManagerMainThreadData::QBMediaPlayerAsyncManagerMainThreadData()
{
    const auto uuid = qb::platform::randomUuid();
    // With no zero among the 16 bytes and zeros in the rest of the array, the name also reads as a
    // 16-character C string.
    for (std::size_t i = 0; i < uuid.size(); ++i) name_[i] = uuid[i] ? uuid[i] : 1;
    std::error_code ec;
    // The count starts at 0, so the worker's first wait sleeps until something is posted.
    semaphore_ = qb::platform::Semaphore::createNamed(std::span<const std::uint8_t, 16>(name_, 16), 0, ec);
    if (!semaphore_) {
        std::memset(name_, 0, sizeof name_);
        return;
    }
    semaphoreOpen_ = true;
    valid_ = true;
}

QBMediaPlayerAsyncManagerMainThreadData::~QBMediaPlayerAsyncManagerMainThreadData()
{
    // The platform semaphore removed its name right after creating it; closing is all that is
    // left.
    semaphore_.reset();
    semaphoreOpen_ = false;
    std::memset(name_, 0, sizeof name_);
}

void QBMediaPlayerAsyncManagerMainThreadData::WaitForWork()
{
    if (semaphore_) semaphore_->wait();
}

void QBMediaPlayerAsyncManagerMainThreadData::Post(unsigned count)
{
    if (!semaphore_) return;
    for (unsigned i = 0; i < count; ++i) semaphore_->signal();
}

QBMediaPlayerAsyncManager::~QBMediaPlayerAsyncManager()
{
    // Inside a destructor this call binds to this class's version, not to a stage's override. A
    // worker parked by an earlier stop is joined below.
    ShutDownAsync(true);
    std::lock_guard<std::mutex> g(stateLock_);
    JoinFinishedWorkerUnsynced();
    threadData_.reset();
}

// The caller holds stateLock_.
void QBMediaPlayerAsyncManager::JoinFinishedWorkerUnsynced()
{
    if (stoppedWorker_.joinable()) stoppedWorker_.join();
}

bool QBMediaPlayerAsyncManager::SetThreadData(QBMediaPlayerAsyncManagerMainThreadData* data)
{
    std::lock_guard<std::mutex> g(stateLock_);
    // On refusal the caller still owns data.
    if (running_) return false;
    // A worker stopped without join may still read the old data: let it finish first.
    JoinFinishedWorkerUnsynced();
    threadData_.reset(data);
    return true;
}

QBMediaPlayerAsyncManagerMainThreadData* QBMediaPlayerAsyncManager::GetThreadData()
{
    std::lock_guard<std::mutex> g(stateLock_);
    return threadData_.get();
}

unsigned QBMediaPlayerAsyncManager::StartUpAsync(ThreadProcedure procedure)
{
    if (!valid_) return NotValid;
    std::lock_guard<std::mutex> g(stateLock_);
    if (!threadData_) return BadArgument;
    if (running_) return WorkerRunning;
    if (!threadData_->IsValid()) {
        threadData_.reset();
        return NotValid;
    }
    if (!procedure) return BadArgument;
    // The previous worker must have left its loop before the flag is raised again, or it would
    // carry on beside the new one.
    JoinFinishedWorkerUnsynced();
    // Raised before the thread exists; otherwise the worker could find the flag down and leave at
    // once.
    threadData_->SetRunning(true);
    QBMediaPlayerAsyncManagerMainThreadData* data = threadData_.get();
    try {
        worker_ = std::thread([procedure, data] { procedure(data); });
    } catch (const std::system_error&) {
        threadData_->SetRunning(false);
        return Failed;
    }
    running_ = true;
    return Success;
}

unsigned QBMediaPlayerAsyncManager::ShutDownAsync(bool join)
{
    if (!valid_) return NotValid;
    std::lock_guard<std::mutex> g(stateLock_);
    if (!running_ || !threadData_) return WorkerNotRunning;
    // The flag goes down before the post, so the worker that this post wakes finds it cleared.
    threadData_->SetRunning(false);
    threadData_->Post(1);
    if (join) {
        // stateLock_ is held while joining, so a worker must not call methods of its manager that
        // take this lock.
        worker_.join();
    } else {
        JoinFinishedWorkerUnsynced();
        stoppedWorker_ = std::move(worker_);
    }
    running_ = false;
    return Success;
}

unsigned QBMediaPlayerAsyncManager::Pump(unsigned count)
{
    if (!valid_) return NotValid;
    if (count == 0) return Success;
    std::lock_guard<std::mutex> g(stateLock_);
    if (!running_ || !threadData_) return WorkerNotRunning;
    // Counts from 0x80000000 up, such as -1 converted to unsigned (4294967295), report Success but
    // post nothing.
    if (count >= 0x80000000u) return Success;
    threadData_->Post(count);
    return Success;
}

bool QBMediaPlayerAsyncManager::MainThreadIsRunning()
{
    std::lock_guard<std::mutex> g(stateLock_);
    return valid_ && running_ && threadData_;
}
