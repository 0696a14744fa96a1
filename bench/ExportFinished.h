#pragma once
// Waits for an export's finish notice: the status it ends with, or nothing after half an hour.
// Read once per export; the next export waits anew.

#include "engine/export/QBMediaPlayerExporter.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace qb::bench {

class ExportFinished : public GlobalCallerCallTarget, public GlobalCallerExportFinishedDelegate {
public:
    void exportFinishedNotification(unsigned status) override
    {
        std::lock_guard l(mutex_);
        status_ = status;
        cv_.notify_all();
    }
    std::optional<unsigned> await()
    {
        std::unique_lock l(mutex_);
        cv_.wait_for(l, std::chrono::minutes(30), [this] { return status_.has_value(); });
        auto s = status_;
        status_.reset();
        return s;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::optional<unsigned> status_;
};

}  // namespace qb::bench
