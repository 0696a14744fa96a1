#pragma once
// The value transformers the correction panels bind sliders through (found by name, as a
// binding names them), and the speed steps of the video panel's double and half buttons.

#include <string_view>

namespace qb::corrections {

struct ValueTransformer {
    std::string_view name;
    // Model value to control value, and back; both work in 32-bit floats, as the controls do.
    float (*transformed)(float);
    float (*reverseTransformed)(float);
};

// "cubeRootTransform", "Log10Transformer", "dbValueTransformer" or "bidirectionaLog10Transformer";
// null for another name.
const ValueTransformer* valueTransformerNamed(std::string_view name);

// Speed factors the video panel allows.
inline constexpr float kMinimumSpeed = 0.0001f;
inline constexpr float kMaximumSpeed = 100.0f;

// Twice the speed, at most 100; half the speed, at least 0.0001.
float doubledClipSpeed(float speed);
float halvedClipSpeed(float speed);

}  // namespace qb::corrections
