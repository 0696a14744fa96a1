#pragma once
// How many play positions each dispatched frame must stand for so that a road slower than the
// play rate renders only frames it can deliver on time (every other frame at half the speed, two
// of three at two thirds) instead of rendering every frame late.
//
// The road's speed is judged by whether frames are there at their slots, not by the intervals
// between completions: while the road is paced, it dispatches one frame per frame shown, so those
// intervals measure the pace it is given, and a road once thinned would measure itself thinned
// for ever. Each frame given up as late makes the road count as a quarter slower; each frame
// ready at its slot moves the estimate an eighth of the way back to the play rate, and once it is
// there nothing is skipped until the next late frame. A road that is truly too slow settles into
// an occasional late frame between runs of evenly thinned ones.

#include <algorithm>

class QBMediaPlayerRoadPace {
public:
    void Reset()
    {
        meanMs_ = 0;
        carry_ = 0;
        behind_ = false;
    }

    // A frame came too late to be shown: the road is slower than estimated.
    void Late(double periodMs)
    {
        if (!(periodMs > 0)) return;
        // Beyond eight periods a frame the picture is a slide show anyway (see NextSkip).
        meanMs_ = std::min(std::max(meanMs_, periodMs) * 1.25, periodMs * 8);
        behind_ = true;
    }

    // A frame was ready at its slot: the road keeps up with what it is given.
    void OnTime(double periodMs)
    {
        if (!behind_ || !(periodMs > 0)) return;
        meanMs_ -= (meanMs_ - periodMs) / 8;
        if (meanMs_ <= periodMs * 1.01) Reset();
    }

    // Estimated milliseconds the road needs a frame; 0 while it keeps up.
    double MeanIntervalMs() const { return meanMs_; }

    // Play positions the next dispatch steps over (0 while the road keeps up with one frame per
    // `periodMs`); the fractions add up, so a road needing 25% more time skips one frame in five.
    unsigned NextSkip(double periodMs)
    {
        if (!behind_ || !(periodMs > 0) || !(meanMs_ > periodMs)) {
            carry_ = 0;
            return 0;
        }
        carry_ += std::min(meanMs_ / periodMs, 8.0) - 1;
        const auto skip = unsigned(carry_);
        carry_ -= skip;
        return skip;
    }

private:
    double meanMs_ = 0;
    double carry_ = 0;
    // Nothing is skipped before a frame has come too late.
    bool behind_ = false;
};
