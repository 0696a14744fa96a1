#pragma once
// Maps between engine values and the 0..1 positions of sliders, trim bars and the mouse. No
// state; every result is finite for finite arguments.

#include <cstdint>

class QBObjCMediaPlayerNormalization {
public:
    QBObjCMediaPlayerNormalization() = delete;

    // value / scale; 0 when scale is 0.
    static double normalize(double value, double scale);
    // index / (count - 1); 0 when count is below 2.
    static double normalizeToIndex(double index, uint32_t count);
    static double denormalize(double normalized, double scale);
    // The nearest index (halves round up); 0 for a count of 0 or a negative position.
    static uint32_t denormalizeToIndex(double normalized, uint32_t count);
    // The nearest index, halves away from zero; 0 for a count of 0.
    static int32_t denormalizedToSignedIndex(double normalized, uint32_t count);
    // in + (out - in) x v.
    static double renormalizeToFullRange(double pointIn, double pointOut, double valueNormedToSubRange);
    // (v - in) / (out - in); 0 for a range of no width.
    static double renormalizeToSubRange(double pointIn, double pointOut, double valueNormedToFullRange);
    // A slider that grows faster towards its end: (value / scale) to the power 1 / e, e the
    // exponent's whole part and at least 1; 0 when scale or value is 0.
    static double normalizeWithPowerCurve(double value, double scale, double exponent);
    // scale x normalized to the power e (the exponent's whole part, at least 1); 0 for 0.
    static double denormalizeWithPowerCurve(double normalized, double scale, double exponent);
};
