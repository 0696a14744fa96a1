#pragma once
// Time as periodic workers see it. The steady clock sleeps for real; the fake clock moves only
// when a test advances it, and then wakes each sleeper in deadline order and waits for it to go
// back to sleep, so a test can count exactly how many times a worker ran.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <stop_token>

namespace qb::platform {

class Clock {
public:
    using Duration = std::chrono::nanoseconds;
    using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    // Sleeps until the deadline has come; answers false at once when a stop is requested.
    virtual bool sleepUntil(TimePoint deadline, std::stop_token stop) = 0;
    // A thread that sleeps on the clock again and again is attached for as long as it does: a
    // fake clock waits for attached threads to be asleep before it moves on.
    virtual void attach() {}
    virtual void detach() {}
};

class SteadyClock final : public Clock {
public:
    TimePoint now() const override;
    bool sleepUntil(TimePoint deadline, std::stop_token stop) override;

    static SteadyClock& instance();

private:
    std::mutex mutex_;
    std::condition_variable_any cv_;
};

class FakeClock final : public Clock {
public:
    TimePoint now() const override;
    bool sleepUntil(TimePoint deadline, std::stop_token stop) override;
    void attach() override;
    void detach() override;

    // Moves time forward by `by`, stopping at every sleeper's deadline on the way: the sleepers
    // due run one at a time (those due at the same instant in the order they went to sleep, so
    // counts shared between workers come out the same on every run), and this returns once every
    // attached thread sleeps again (or has detached).
    void advance(Duration by);
    // Waits until every attached thread is asleep.
    void settle();

private:
    bool quiet() const;

    mutable std::mutex mutex_;
    std::condition_variable_any cv_;
    TimePoint now_{};
    // Deadline to the sleeper's ticket; equal deadlines keep their order of insertion.
    std::multimap<TimePoint, unsigned long long> sleepers_;
    unsigned long long nextTicket_ = 0;
    unsigned long long released_ = ~0ull;  // the one sleeper allowed to wake
    std::size_t attached_ = 0;
};

}  // namespace qb::platform
