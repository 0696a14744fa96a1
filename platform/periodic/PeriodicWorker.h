#pragma once
// A worker thread that runs its body once per period. The next wake-up is armed when a run ends,
// so the period is measured from the end of one run to the next wake-up, and a slow run delays
// the following ones instead of piling them up.

#include "platform/periodic/Clock.h"

#include <chrono>
#include <functional>
#include <thread>

namespace qb::platform {

class PeriodicWorker {
public:
    using Body = std::function<void()>;

    // Runs keep the phase of the first: the next comes one period after the previous deadline,
    // not after the body ends, so a body's own time does not stretch the period. Deadlines a long
    // run has already passed are skipped rather than run back to back.
    static Clock::TimePoint nextDeadline(Clock::TimePoint previous, Clock::TimePoint now, Clock::Duration period);

    // Starts the thread; the first run comes one period from now. Periods under a millisecond
    // are taken as one millisecond, so a worker never spins.
    PeriodicWorker(Clock& clock, std::chrono::milliseconds period, Body body);
    ~PeriodicWorker();
    PeriodicWorker(const PeriodicWorker&) = delete;
    PeriodicWorker& operator=(const PeriodicWorker&) = delete;

    // Ends the worker and waits for a run in progress to finish. Called from the body itself it
    // only asks the thread to end after this run.
    void stop();

    std::chrono::milliseconds period() const { return period_; }

private:
    void run(std::stop_token stop);

    Clock& clock_;
    const std::chrono::milliseconds period_;
    Body body_;
    std::jthread thread_;
};

}  // namespace qb::platform
