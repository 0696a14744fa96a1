#pragma once
// What the speed ramp's two source files share: the tolerance and checks on normalized positions
// and statuses, and the locking forms of its operations. Included by those files only.

#include "QBMediaPlayerNormalizedBidirectionalSpeedRamp.h"
#include "QBMediaPlayerStatus.h"

#include <cmath>
#include <mutex>

namespace QBMediaPlayerSpeedRampPrivate {

inline constexpr double kEps = 1e-9;

// A value within p of a whole number becomes that number (truncating toward zero throughout).
inline double snapWhole(double x, double p)
{
    if (!(x <= 9.2233720368547758e18)) return x;
    if (std::trunc(x + p) != std::trunc(x)) return std::trunc(x + p);
    if (std::trunc(x - p) != std::trunc(x + p)) return std::trunc(x + p);
    if (x < p) return 0.0;
    return x;
}

inline bool unitRange(double x) { return std::isfinite(x) && x >= 0.0 && x <= 1.0; }
inline bool windowIsBad(double in, double out) { return !unitRange(in) || !unitRange(out) || in > out; }
inline bool failed(unsigned s)
{
    using namespace QBMediaPlayerStatus;
    return s != Success && s != Limited && s != MultiplierDiffers;
}

}  // namespace QBMediaPlayerSpeedRampPrivate

template <class F> unsigned QBMediaPlayerNormalizedBidirectionalSpeedRamp::Locked(F&& op) const
{
    if (!valid_) return QBMediaPlayerStatus::NotValid;
    std::lock_guard<std::mutex> g(rampLock_);
    return op();
}

template <class F> unsigned QBMediaPlayerNormalizedBidirectionalSpeedRamp::LockedEdit(F&& op)
{
    if (!valid_) return QBMediaPlayerStatus::NotValid;
    std::lock_guard<std::mutex> g(rampLock_);
    const State before = Snapshot();
    const unsigned status = op();
    if (QBMediaPlayerSpeedRampPrivate::failed(status)) Restore(before);
    return status;
}
