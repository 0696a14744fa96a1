#pragma once
// What the stages of one conversion tell its writer besides frames: that the user stopped the
// conversion part-way, or that a stage failed. The writer then finishes no movie, so that a
// stopped or failed conversion never leaves a movie that looks whole. Shared by the pipe and
// its stages; any thread may report.

#include <mutex>
#include <string>

namespace qb::transcode {

class ConversionOutcome {
public:
    void cancel() {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    // Keeps the first failure: later ones are usually its consequences.
    void fail(std::string why) {
        std::lock_guard lock(mutex_);
        if (error_.empty()) error_ = std::move(why);
    }
    bool cancelled() const {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }
    bool failed() const {
        std::lock_guard lock(mutex_);
        return !error_.empty();
    }
    std::string error() const {
        std::lock_guard lock(mutex_);
        return error_;
    }

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::string error_;
};

}  // namespace qb::transcode
