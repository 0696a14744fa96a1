#include "platform/taskqueue/RowBands.h"

#include "platform/taskqueue/TaskPool.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <latch>
#include <memory>
#include <mutex>

namespace qb::platform {

namespace {
// Shared with the posted tasks, which may start only after the caller has returned: they then
// find no band left and touch nothing else.
struct Bands {
    explicit Bands(int count) : count(count), done(count) {}
    const int count;
    std::atomic<int> next{0};
    std::latch done;
    const std::function<void(int)>* work = nullptr;

    // A band that throws still counts down, so no one waits forever and no task outlives the
    // caller's function; the first failure is rethrown to the caller once every band is done.
    void take()
    {
        for (int k; (k = next.fetch_add(1)) < count;) {
            try {
                (*work)(k);
            } catch (...) {
                std::lock_guard hold(failureLock);
                if (!failure) failure = std::current_exception();
            }
            done.count_down();
        }
    }
    std::mutex failureLock;
    std::exception_ptr failure;
};
}  // namespace

void forEachRowBand(int rows, const std::function<void(int, int)>& fn)
{
    if (rows <= 0) return;
    // Bands of at least 16 rows: smaller ones cost more in hand-offs than they save.
    auto& pool = TaskPool::shared();
    const int count = int(std::clamp<std::size_t>(std::size_t(rows) / 16, 1, pool.threadCount() + 1));
    const std::function<void(int)> band = [&](int k) {
        fn(int(std::int64_t{rows} * k / count), int(std::int64_t{rows} * (k + 1) / count));
    };
    auto bands = std::make_shared<Bands>(count);
    bands->work = &band;
    for (int k = 1; k < count; ++k) pool.post([bands] { bands->take(); });
    // The caller takes bands too, so the work ends even when every pool thread is busy.
    bands->take();
    bands->done.wait();
    if (bands->failure) std::rethrow_exception(bands->failure);
}

}  // namespace qb::platform
