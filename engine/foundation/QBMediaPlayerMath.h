#pragma once
// Numeric constants shared by the engine.

struct QBMediaPlayerMath {
    // A large finite value used as the slope of a vertical fade edge (not an IEEE infinity).
    static constexpr long double INF = 2146435072.0L;
    static constexpr long double PI = 3.141592653589793L;
    // A ratio of two frame rates within this of a whole number counts as that whole number.
    static constexpr double frameRateDeltaPrecision = 0.00001;
};
