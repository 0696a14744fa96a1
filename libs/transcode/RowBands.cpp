#include "libs/transcode/RowBands.h"

#include <algorithm>
#include <latch>

#include "platform/taskqueue/TaskPool.h"

namespace qb::transcode {

void forEachRowBand(int rows, const std::function<void(int, int)>& fn) {
    if (rows <= 0) return;
    // Bands of at least 16 rows: smaller ones cost more in hand-offs than they save.
    auto& pool = qb::platform::TaskPool::shared();
    const int bands = int(std::clamp<std::size_t>(std::size_t(rows) / 16, 1, pool.threadCount() + 1));
    std::latch done(bands - 1);
    auto band = [&](int k) { fn(int(std::int64_t{rows} * k / bands), int(std::int64_t{rows} * (k + 1) / bands)); };
    for (int k = 1; k < bands; ++k)
        pool.post([&, k] {
            band(k);
            done.count_down();
        });
    band(0);
    done.wait();
}

}  // namespace qb::transcode
