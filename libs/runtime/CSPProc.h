#pragma once
// A communicating sequential process: its body runs on a thread of its own and talks to other
// processes only over rendezvous channels. A process is created (state 0), parked (1) while it
// waits on a channel, an ALT or a timed wait, and released (2) when it may run.
//
// A pipe's processes share one shutdown (through their barrier): when the pipe is stopped, or
// when a process body throws, every process of the pipe is asked to stop; a process blocked on
// a channel, in an ALT or in a timed wait then leaves with ProcessStopped, which unwinds its
// body (and frees whatever it owns) and ends it at its barrier.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

namespace qb::runtime {

class Barrier;
class ChannelCore;
class PipeShutdown;

// Thrown out of a channel operation, ALT or timed wait of a process whose pipe stops.
struct ProcessStopped : std::exception {
    const char* what() const noexcept override { return "process stopped"; }
};

class CSPProc {
public:
    CSPProc() = default;
    // Waits for the process's thread. Destroy a process only once it has ended (after the
    // barrier it was spawned on has been synced by its owner).
    virtual ~CSPProc();
    CSPProc(const CSPProc&) = delete;
    CSPProc& operator=(const CSPProc&) = delete;

    // The process body.
    virtual void Run() = 0;

    // Starts Run on a new thread that enrols on the barrier, runs the body and syncs on the
    // barrier when the body returns. Returns once the new process has enrolled and been
    // released; false (nothing started) when the process was spawned before.
    bool SpawnProcess(Barrier& barrier);

    // Runs every process in parallel and returns 0 once all have ended; -1, starting
    // nothing, for an empty list or a null entry. A creator that is a process passes itself:
    // the children then belong to its pipe and stop with it.
    static std::int16_t PAR(std::span<CSPProc* const> processes, CSPProc* creator);

    // Calls a process makes on its own thread.
    void yield();
    void yieldUntil(double seconds);
    // Index of the lowest-indexed input with a waiting writer, waiting for one when none is
    // ready; -1 for an empty list.
    int ALT(std::span<ChannelCore* const> inputs);
    // The same, waiting at most `seconds`; the list's size when the time ran out. With an
    // empty list it sleeps and returns 0.
    int ALT(std::span<ChannelCore* const> inputs, double seconds);

    // Calls made on another process.
    // Waits until the process is parked, then releases it (returns without releasing when
    // the process is stopping or has ended).
    void restart();
    // Releases the process only if it is parked at this moment.
    void restartIfWaiting();

    bool stopRequested() const;
    // Asks the process to stop: its current and later waits end with ProcessStopped.
    void requestStop();

private:
    friend class ChannelCore;
    enum class State { Created, Parked, Released };
    enum class Wake { Released, Stopped, TimedOut };

    // Marks the process parked (a releaser may now restart it); false when it must stop.
    bool markParked();
    Wake waitReleased(std::optional<std::chrono::steady_clock::time_point> deadline);
    void parkOrThrow(std::optional<std::chrono::steady_clock::time_point> deadline);
    int alt(std::span<ChannelCore* const> inputs, std::optional<std::chrono::steady_clock::time_point> deadline);
    void threadMain(Barrier* barrier, std::shared_ptr<PipeShutdown> shutdown);

    mutable std::mutex mutex_;
    std::condition_variable condition_;
    State state_ = State::Created;
    bool stop_ = false;
    bool ended_ = false;
    Barrier* endBarrier_ = nullptr;
    std::shared_ptr<PipeShutdown> shutdown_;
    std::jthread thread_;
};

}  // namespace qb::runtime
