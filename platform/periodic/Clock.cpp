#include "platform/periodic/Clock.h"

namespace qb::platform {

Clock::TimePoint SteadyClock::now() const
{
    return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}

bool SteadyClock::sleepUntil(TimePoint deadline, std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    // Nothing notifies but a stop request: the wait ends at the deadline or on the stop.
    cv_.wait_until(lock, stop, deadline, [] { return false; });
    return !stop.stop_requested();
}

SteadyClock& SteadyClock::instance()
{
    static SteadyClock clock;
    return clock;
}

Clock::TimePoint FakeClock::now() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

bool FakeClock::sleepUntil(TimePoint deadline, std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    if (stop.stop_requested()) return false;
    if (deadline <= now_) return true;
    const unsigned long long ticket = nextTicket_++;
    auto entry = sleepers_.emplace(deadline, ticket);
    cv_.notify_all();
    const bool woke = cv_.wait(lock, stop, [&] { return released_ == ticket; });
    sleepers_.erase(entry);
    cv_.notify_all();
    return woke && !stop.stop_requested();
}

void FakeClock::attach()
{
    std::lock_guard lock(mutex_);
    ++attached_;
}

void FakeClock::detach()
{
    std::lock_guard lock(mutex_);
    --attached_;
    cv_.notify_all();
}

bool FakeClock::quiet() const
{
    // Every attached thread asleep, none of them already due.
    return sleepers_.size() >= attached_ && (sleepers_.empty() || sleepers_.begin()->first > now_);
}

void FakeClock::settle()
{
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return quiet(); });
}

void FakeClock::advance(Duration by)
{
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return quiet(); });
    const TimePoint target = now_ + by;
    while (!sleepers_.empty() && sleepers_.begin()->first <= target) {
        now_ = sleepers_.begin()->first;
        const unsigned long long ticket = sleepers_.begin()->second;
        released_ = ticket;
        cv_.notify_all();
        // The released sleeper has run and sleeps again (or left); then the next one is due.
        cv_.wait(lock, [&] {
            const bool gone = sleepers_.empty() || sleepers_.begin()->second != ticket;
            return gone && sleepers_.size() >= attached_;
        });
    }
    now_ = target;
}

}  // namespace qb::platform
