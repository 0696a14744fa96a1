#include "libs/runtime/CSPProc.h"

#include <string>
#include <system_error>
#include <vector>

#include "libs/runtime/Barrier.h"
#include "libs/runtime/One2OneChannel.h"
#include "libs/runtime/RuntimeLog.h"

namespace qb::runtime {

using Clock = std::chrono::steady_clock;

namespace {
std::optional<Clock::time_point> deadlineAfter(double seconds) {
    if (!(seconds > 0)) return Clock::now();  // also NaN: a poll
    const double capped = std::min(seconds, 1e9);
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(capped));
}
}  // namespace

CSPProc::~CSPProc() {
    if (thread_.joinable()) thread_.join();
}

bool CSPProc::stopRequested() const {
    std::lock_guard lock(mutex_);
    return stop_;
}

void CSPProc::requestStop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
    condition_.notify_all();
}

bool CSPProc::markParked() {
    std::lock_guard lock(mutex_);
    if (stop_) return false;
    state_ = State::Parked;
    condition_.notify_all();
    return true;
}

CSPProc::Wake CSPProc::waitReleased(std::optional<Clock::time_point> deadline) {
    std::unique_lock lock(mutex_);
    auto released = [this] { return state_ == State::Released || stop_; };
    bool woken = true;
    if (deadline)
        woken = condition_.wait_until(lock, *deadline, released);
    else
        condition_.wait(lock, released);
    // A release that raced with a stop or a time-out is taken: the rendezvous happened.
    if (state_ == State::Released) return Wake::Released;
    state_ = State::Released;
    return woken ? Wake::Stopped : Wake::TimedOut;
}

void CSPProc::parkOrThrow(std::optional<Clock::time_point> deadline) {
    if (!markParked() || waitReleased(deadline) == Wake::Stopped) throw ProcessStopped();
}

void CSPProc::yield() { parkOrThrow(std::nullopt); }

void CSPProc::yieldUntil(double seconds) { parkOrThrow(deadlineAfter(seconds)); }

void CSPProc::restart() {
    std::unique_lock lock(mutex_);
    condition_.wait(lock, [this] { return state_ == State::Parked || stop_ || ended_; });
    if (state_ != State::Parked) return;
    state_ = State::Released;
    condition_.notify_all();
}

void CSPProc::restartIfWaiting() {
    std::lock_guard lock(mutex_);
    if (state_ != State::Parked) return;
    state_ = State::Released;
    condition_.notify_all();
}

int CSPProc::ALT(std::span<ChannelCore* const> inputs) {
    if (inputs.empty()) return -1;  // nothing could ever become ready
    return alt(inputs, std::nullopt);
}

int CSPProc::ALT(std::span<ChannelCore* const> inputs, double seconds) {
    if (inputs.empty()) {
        yieldUntil(seconds);
        return 0;
    }
    const int r = alt(inputs, deadlineAfter(seconds));
    return r < 0 ? static_cast<int>(inputs.size()) : r;
}

int CSPProc::alt(std::span<ChannelCore* const> inputs, std::optional<Clock::time_point> deadline) {
    const int n = static_cast<int>(inputs.size());
    for (;;) {
        if (stopRequested()) throw ProcessStopped();
        int ready = -1;
        for (int i = 0; i < n; ++i) {
            if (inputs[i]->enableChannel(*this)) {
                ready = i;
                for (int j = 0; j < i; ++j) inputs[j]->unlockChannel();
                break;
            }
        }
        Wake wake = Wake::Released;
        if (ready < 0) {
            // Parked before the channels unlock, so that a writer's restartIfWaiting is not lost.
            const bool parked = markParked();
            for (int i = 0; i < n; ++i) inputs[i]->unlockChannel();
            wake = parked ? waitReleased(deadline) : Wake::Stopped;
        }
        // Disable what was enabled; the lowest-indexed input with a waiting writer wins.
        int result = ready;
        const int upTo = ready < 0 ? n : ready;
        for (int i = 0; i < upTo; ++i) {
            if (inputs[i]->disableChannel() && result < 0) result = i;
        }
        if (wake == Wake::Stopped) throw ProcessStopped();
        // Released with no writer left: the writer that woke us was stopped and withdrew.
        // Wait again rather than answer no input.
        if (result < 0 && wake == Wake::Released) continue;
        return result;
    }
}

bool CSPProc::SpawnProcess(Barrier& barrier) {
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::Created || thread_.joinable()) return false;
        endBarrier_ = &barrier;
        shutdown_ = barrier.shutdown();
    }
    // Enrolled here, before the next spawn begins, so that a creator that spawns several
    // processes and then syncs always counts every one of them.
    barrier.BarrierEnroll();
    try {
        thread_ = std::jthread([this, b = &barrier, sd = barrier.shutdown()] { threadMain(b, sd); });
    } catch (const std::system_error& e) {
        runtimeLog(std::string("Cannot start a process: ") + e.what());
        barrier.BarrierResign();  // no thread: the barrier must not wait for it
        return false;
    }
    restart();  // the start handshake: the new thread parks, the spawner releases it
    return true;
}

void CSPProc::threadMain(Barrier* barrier, std::shared_ptr<PipeShutdown> shutdown) {
    shutdown->add(this);
    if (markParked() && waitReleased(std::nullopt) == Wake::Released) {
        try {
            Run();
        } catch (const ProcessStopped&) {
            // The pipe stopped; the body has unwound.
        } catch (const std::exception& e) {
            runtimeLog(std::string("Process failed: ") + e.what());
            shutdown->stop(true);
        } catch (...) {
            runtimeLog("Process failed");
            shutdown->stop(true);
        }
    }
    shutdown->remove(this);
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        condition_.notify_all();
    }
    // The owner may destroy this process once the barrier's cycle completes: nothing of the
    // object is touched after the sync.
    barrier->BarrierSync(this);
}

std::int16_t CSPProc::PAR(std::span<CSPProc* const> processes, CSPProc* creator) {
    if (processes.empty()) return -1;
    for (CSPProc* p : processes)
        if (!p) return -1;
    std::shared_ptr<PipeShutdown> shutdown;
    if (creator) {
        std::lock_guard lock(creator->mutex_);
        shutdown = creator->shutdown_;
    }
    Barrier barrier(1, shutdown);
    for (CSPProc* p : processes) p->SpawnProcess(barrier);
    barrier.BarrierSync(creator);
    return 0;
}

}  // namespace qb::runtime
