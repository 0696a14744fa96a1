// The encoders' workers: free and busy sets, the free-worker semaphore, and each job a task on
// the process's task pool.
#include "engine/export/QBMediaPlayerEncoderWorkerPool.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "platform/Uuid.h"
#include "platform/taskqueue/TaskPool.h"

#include <algorithm>
#include <vector>

using namespace QBMediaPlayerStatus;

struct QBMediaPlayerEncoderWorkerPool::Slot {
    std::unique_ptr<Worker> worker;
    bool made = false;  // the factory was asked, whatever it answered
};

QBMediaPlayerEncoderWorkerPool::QBMediaPlayerEncoderWorkerPool()
{
    auto name = qb::platform::randomUuid();
    std::replace(name.begin(), name.end(), std::uint8_t(0), std::uint8_t(1));
    std::error_code ec;
    free_ = qb::platform::Semaphore::createNamed(name, 0, ec);
}

QBMediaPlayerEncoderWorkerPool::~QBMediaPlayerEncoderWorkerPool() { Stop(); }

unsigned QBMediaPlayerEncoderWorkerPool::Start(unsigned workers, WorkerFactory factory, ErrorSink onError)
{
    if (!IsValid()) return NotValid;
    if (workers == 0 || !factory) return BadArgument;
    std::lock_guard stop(stopMutex_);
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty() || !busy_.empty()) return Refused;
    }
    factory_ = std::move(factory);
    onError_ = std::move(onError);
    std::vector<Slot*> made;
    for (unsigned i = 0; i < workers; ++i) {
        auto* slot = new (std::nothrow) Slot;
        if (!slot) break;
        made.push_back(slot);
    }
    if (made.size() != workers) {
        for (Slot* s : made) delete s;
        return Failed;
    }
    {
        std::lock_guard lock(mutex_);
        idle_.insert(made.begin(), made.end());
    }
    count_ = workers;
    for (unsigned i = 0; i < workers; ++i) free_->signal();
    return Success;
}

unsigned QBMediaPlayerEncoderWorkerPool::Submit(void* input, QBMediaPlayerSampleBuffer* out)
{
    if (!IsValid()) return NotValid;
    {
        std::lock_guard lock(mutex_);
        if (idle_.empty() && busy_.empty()) return Failed;
    }
    free_->wait();
    Slot* slot = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            slot = *idle_.begin();
            idle_.erase(idle_.begin());
            busy_.insert(slot);
        }
    }
    if (!slot) {
        free_->signal();
        return Failed;
    }
    qb::platform::TaskPool::shared().post([this, slot, input, out] { Serve(slot, input, out); });
    return Success;
}

void QBMediaPlayerEncoderWorkerPool::Serve(Slot* slot, void* input, QBMediaPlayerSampleBuffer* out)
{
    if (!slot->made) {
        slot->worker = factory_();
        slot->made = true;
    }
    // A worker whose codec state could not be made fails its jobs but still serves.
    const unsigned status = slot->worker ? slot->worker->Run(input, out) : Failed;
    // Reported while the worker still counts as busy: Stop, and with it the owner's end, waits.
    if (status != Success && onError_) onError_(Failed);
    std::lock_guard lock(mutex_);
    busy_.erase(slot);
    idle_.insert(slot);
    free_->signal();
    // Notified under the lock: once it is released this task touches the pool no more.
    idle_changed_.notify_all();
}

unsigned QBMediaPlayerEncoderWorkerPool::Stop()
{
    if (!IsValid()) return NotValid;
    std::lock_guard stop(stopMutex_);
    std::vector<Slot*> slots;
    {
        std::unique_lock lock(mutex_);
        idle_changed_.wait(lock, [this] { return busy_.empty(); });
        slots.assign(idle_.begin(), idle_.end());
        idle_.clear();
    }
    // Every worker is free, so each signalled its slot back: take the count down to nothing.
    for (; count_ > 0; --count_) free_->wait();
    for (Slot* s : slots) delete s;
    return Success;
}

unsigned QBMediaPlayerEncoderWorkerPool::NumWorkers()
{
    std::lock_guard lock(mutex_);
    return unsigned(idle_.size() + busy_.size());
}
