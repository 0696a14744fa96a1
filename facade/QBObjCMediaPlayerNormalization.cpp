#include "facade/QBObjCMediaPlayerNormalization.h"

#include <cmath>

namespace {

// The whole-number exponent of a power curve. Below 1 (a fractional or negative exponent,
// or NaN) the curve would turn into a constant or a division by zero: it stays linear.
double curveExponent(double exponent)
{
    const double e = std::trunc(exponent);
    return e >= 1.0 ? e : 1.0;
}

}  // namespace

double QBObjCMediaPlayerNormalization::normalize(double value, double scale)
{
    return scale == 0.0 ? 0.0 : value / scale;
}

double QBObjCMediaPlayerNormalization::normalizeToIndex(double index, uint32_t count)
{
    return count < 2 ? 0.0 : index / double(count - 1);
}

double QBObjCMediaPlayerNormalization::denormalize(double normalized, double scale) { return normalized * scale; }

uint32_t QBObjCMediaPlayerNormalization::denormalizeToIndex(double normalized, uint32_t count)
{
    if (count == 0) return 0;
    const double t = double(count - 1) * normalized;
    if (!(t >= 0.0)) return 0;
    // A position far off the end (or infinite) does not fit the 64-bit integer: it saturates
    // rather than leave the conversion undefined.
    const double rounded = t + 0.5;
    if (rounded >= 18446744073709551616.0) return UINT32_MAX;
    return uint32_t(static_cast<uint64_t>(rounded));
}

int32_t QBObjCMediaPlayerNormalization::denormalizedToSignedIndex(double normalized, uint32_t count)
{
    if (count == 0) return 0;
    const double t = double(count - 1) * normalized;
    if (std::isnan(t)) return 0;
    // Saturated: a position beyond the 32-bit range must not reach an undefined conversion.
    const double rounded = std::trunc(t >= 0.0 ? t + 0.5 : t - 0.5);
    if (rounded >= 2147483647.0) return INT32_MAX;
    if (rounded <= -2147483648.0) return INT32_MIN;
    return int32_t(rounded);
}

double QBObjCMediaPlayerNormalization::renormalizeToFullRange(double pointIn, double pointOut, double v)
{
    return pointIn + (pointOut - pointIn) * v;
}

double QBObjCMediaPlayerNormalization::renormalizeToSubRange(double pointIn, double pointOut, double v)
{
    const double width = pointOut - pointIn;
    // A range of no width has no inside: its start, rather than an infinity or NaN that would
    // travel on into a play head or a point.
    if (width == 0.0) return 0.0;
    return (v - pointIn) / width;
}

double QBObjCMediaPlayerNormalization::normalizeWithPowerCurve(double value, double scale, double exponent)
{
    if (scale == 0.0 || value == 0.0) return 0.0;
    return std::pow(value / scale, 1.0 / curveExponent(exponent));
}

double QBObjCMediaPlayerNormalization::denormalizeWithPowerCurve(double normalized, double scale, double exponent)
{
    if (normalized == 0.0) return 0.0;
    return scale * std::pow(normalized, curveExponent(exponent));
}
