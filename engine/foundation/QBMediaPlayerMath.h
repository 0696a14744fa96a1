#pragma once
// Numeric constants shared by the engine.

struct QBMediaPlayerMath {
    // A large finite value used as the slope of a vertical fade edge (not an IEEE infinity).
    static constexpr long double INF = 2146435072.0L;
    static constexpr long double PI = 3.141592653589793L;
    // A ratio of two frame rates within this of a whole number counts as that whole number.
    static constexpr double frameRateDeltaPrecision = 0.00001;

    // The nearest whole count (halves up); 0 for negatives and NaN, the largest count beyond it.
    static unsigned NearestCount(double x)
    {
        if (!(x >= 0.0)) return 0;
        return x + 0.5 >= 4294967295.0 ? 4294967295u : unsigned(x + 0.5);
    }
    // The whole count toward zero (29.97 gives 29); 0 for negatives and NaN, the largest count
    // beyond it.
    static unsigned TruncatedCount(double x)
    {
        if (!(x >= 0.0)) return 0;
        return x >= 4294967295.0 ? 4294967295u : unsigned(x);
    }
    // The frame a normalized point names among `total` frames (0 and 1 are the first and last).
    static unsigned PointToFrame(double point, unsigned total)
    {
        return total == 0 ? 0 : NearestCount(double(total - 1) * point);
    }
};
