// The encoders' worker threads: free and busy sets, the free-worker semaphore, one go flag
// a worker.
#include "engine/export/QBMediaPlayerEncoderWorkerPool.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "platform/Uuid.h"

#include <algorithm>

using namespace QBMediaPlayerStatus;

struct QBMediaPlayerEncoderWorkerPool::Slot {
    std::mutex mutex;
    std::condition_variable cv;
    bool go = false;
    bool running = true;
    void* input = nullptr;
    QBMediaPlayerSampleBuffer* out = nullptr;
    std::thread thread;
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
        try {
            slot->thread = std::thread([this, slot] { Serve(slot); });
        } catch (...) {
            delete slot;
            break;
        }
        made.push_back(slot);
    }
    if (made.size() != workers) {
        for (Slot* s : made) {
            {
                std::lock_guard l(s->mutex);
                s->running = false;
                s->go = true;
            }
            s->cv.notify_one();
            s->thread.join();
            delete s;
        }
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
    {
        std::lock_guard l(slot->mutex);
        slot->input = input;
        slot->out = out;
        slot->go = true;
    }
    slot->cv.notify_one();
    return Success;
}

void QBMediaPlayerEncoderWorkerPool::Serve(Slot* slot)
{
    std::unique_ptr<Worker> worker = factory_();
    for (;;) {
        void* input = nullptr;
        QBMediaPlayerSampleBuffer* out = nullptr;
        {
            std::unique_lock l(slot->mutex);
            slot->cv.wait(l, [slot] { return slot->go; });
            slot->go = false;
            if (!slot->running) return;
            input = slot->input;
            out = slot->out;
        }
        // A worker whose codec state could not be made fails its jobs but still serves.
        const unsigned status = worker ? worker->Run(input, out) : Failed;
        {
            std::lock_guard lock(mutex_);
            busy_.erase(slot);
            idle_.insert(slot);
        }
        free_->signal();
        if (status != Success && onError_) onError_(Failed);
    }
}

unsigned QBMediaPlayerEncoderWorkerPool::Stop()
{
    if (!IsValid()) return NotValid;
    std::lock_guard stop(stopMutex_);
    for (; count_ > 0; --count_) {
        free_->wait();
        Slot* slot = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (idle_.empty()) continue;  // cannot happen: the count follows the free set
            slot = *idle_.begin();
            idle_.erase(idle_.begin());
        }
        {
            std::lock_guard l(slot->mutex);
            slot->running = false;
            slot->go = true;
        }
        slot->cv.notify_one();
        slot->thread.join();
        delete slot;
    }
    return Success;
}

unsigned QBMediaPlayerEncoderWorkerPool::NumWorkers()
{
    std::lock_guard lock(mutex_);
    return unsigned(idle_.size() + busy_.size());
}
