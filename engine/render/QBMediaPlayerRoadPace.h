#pragma once
// How fast the asynchronous road delivers frames while it has work, and from that how many play
// positions each dispatched frame must stand for so that a road slower than the play rate renders
// only frames it can deliver on time (every other frame at half the speed, two of three at two
// thirds) instead of rendering every frame late.
//
// A road that keeps up sits idle between frames, so only intervals during which it was busy all
// along (the frame that opened the interval completed with others still in flight) are measured;
// each frame given up as late makes the road count as a quarter slower. Frames are skipped only
// once one has come too late.

#include <algorithm>
#include <chrono>
#include <optional>

class QBMediaPlayerRoadPace {
public:
    using Time = std::chrono::nanoseconds;

    void Reset()
    {
        last_.reset();
        lastBusy_ = false;
        meanMs_ = 0;
        carry_ = 0;
        guessed_ = behind_ = false;
    }

    // A frame completed at `now`; `busy`: other frames were still rendering then.
    void Completed(Time now, bool busy)
    {
        if (last_ && lastBusy_ && now >= *last_) {
            const double ms = std::chrono::duration<double, std::milli>(now - *last_).count();
            // About the last eight intervals: follows a change of load within a few frames. A
            // measurement after a late frame replaces the guess that frame made.
            meanMs_ = meanMs_ > 0 && !guessed_ ? meanMs_ + (ms - meanMs_) / 8 : ms;
            guessed_ = false;
        }
        last_ = now;
        lastBusy_ = busy;
    }

    // A frame came too late to be shown: the road is slower than measured. Frames cancelled as
    // late never complete, so without this a road that falls behind would never measure it.
    void Late(double periodMs)
    {
        meanMs_ = std::max(meanMs_, periodMs) * 1.25;
        guessed_ = true;
        behind_ = true;
    }

    // Mean busy interval between completions in milliseconds; 0 before one was measured or a frame was late.
    double MeanIntervalMs() const { return meanMs_; }

    // Play positions the next dispatch steps over (0 while the road keeps up with one frame per
    // `periodMs`); the fractions add up, so a road needing 25% more time skips one frame in five.
    unsigned NextSkip(double periodMs)
    {
        if (!behind_ || !(periodMs > 0) || !(meanMs_ > periodMs)) {
            carry_ = 0;
            return 0;
        }
        // Never more than seven of eight frames: beyond that the picture is a slide show anyway.
        carry_ += std::min(meanMs_ / periodMs, 8.0) - 1;
        const auto skip = unsigned(carry_);
        carry_ -= skip;
        return skip;
    }

private:
    std::optional<Time> last_;
    bool lastBusy_ = false;
    double meanMs_ = 0;
    double carry_ = 0;
    bool guessed_ = false;  // the mean is a late frame's guess, not a measurement
    // Nothing is skipped before a frame has come too late: a road merely measured slow on a clock
    // that does not run with it (a test's) or in a burst is still on time.
    bool behind_ = false;
};
