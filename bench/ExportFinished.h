#pragma once
// Waits for an export's finish notice: the status it ends with, or nothing after half an hour.
// Read once per export; the next export waits anew. Given the frame notices too, it keeps when
// the first and the last frame were written and when the finish came, so that an export's fixed
// start and end can be told from its frames.

#include "engine/export/QBMediaPlayerExporter.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace qb::bench {

class ExportFinished : public GlobalCallerCallTarget,
                       public GlobalCallerExportFinishedDelegate,
                       public GlobalCallerFrameIndexExportProgressDelegate {
public:
    using Clock = std::chrono::steady_clock;

    void exportFinishedNotification(unsigned status) override
    {
        std::lock_guard l(mutex_);
        status_ = status;
        finishedAt = Clock::now();
        cv_.notify_all();
    }
    void frameIndexExportProgressUpdated(unsigned) override
    {
        std::lock_guard l(mutex_);
        if (!firstFrameAt) firstFrameAt = Clock::now();
        lastFrameAt = Clock::now();
    }
    std::optional<unsigned> await()
    {
        std::unique_lock l(mutex_);
        cv_.wait_for(l, std::chrono::minutes(30), [this] { return status_.has_value(); });
        auto s = status_;
        status_.reset();
        return s;
    }

    // Read after await().
    std::optional<Clock::time_point> firstFrameAt;
    Clock::time_point lastFrameAt{}, finishedAt{};

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::optional<unsigned> status_;
};

}  // namespace qb::bench
