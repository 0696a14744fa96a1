/*
 * Runs a body on its own thread at deadlines a fixed period apart, sleeping on the clock in
 * between. The constructor attaches to the clock and the thread detaches as it ends. A stop
 * request cuts the sleep short and is checked again after each body.
 */
#include "platform/periodic/PeriodicWorker.h"

#include <algorithm>

namespace qb::platform {

PeriodicWorker::PeriodicWorker(Clock& clock, std::chrono::milliseconds period, Body body)
    : clock_(clock), period_(std::max(period, std::chrono::milliseconds(1))), body_(std::move(body))
{
    // Attached before the thread exists, so a fake clock advanced right away waits for it.
    clock_.attach();
    try {
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    } catch (...) {
        clock_.detach();
        throw;
    }
}

PeriodicWorker::~PeriodicWorker() { stop(); }

void PeriodicWorker::stop()
{
    if (!thread_.joinable()) return;
    thread_.request_stop();
    // A thread cannot join itself; it stays joinable, so a later stop from another thread joins
    // it.
    if (thread_.get_id() == std::this_thread::get_id()) return;
    thread_.join();
}

Clock::TimePoint PeriodicWorker::nextDeadline(Clock::TimePoint previous, Clock::TimePoint now, Clock::Duration period)
{
    if (period <= Clock::Duration::zero()) return now;
    Clock::TimePoint next = previous + period;
    // Rounds the lateness up to whole periods: previous 16, period 16 and now 33 give next 32,
    // late by 1, so one period is added: 48.
    if (next < now) next += ((now - next + period - Clock::Duration(1)) / period) * period;
    return next;
}

void PeriodicWorker::run(std::stop_token stop)
{
    Clock::TimePoint deadline = clock_.now() + period_;
    while (clock_.sleepUntil(deadline, stop)) {
        if (body_) body_();
        if (stop.stop_requested()) break;
        deadline = nextDeadline(deadline, clock_.now(), period_);
    }
    clock_.detach();
}

}  // namespace qb::platform
