#include "ValueTransformers.h"

#include <algorithm>
#include <cmath>

namespace qb::corrections {

namespace {

float cubeRoot(float v)
{
    const double x = v;
    return static_cast<float>(x < 0 ? -std::pow(-x, 0.3333333333333333) : std::pow(x, 0.3333333333333333));
}

float cube(float v) { return static_cast<float>(std::pow(double{v}, 3.0)); }

float log10Of(float v) { return std::log10(v); }

float tenTo(float v) { return static_cast<float>(std::pow(10.0, double{v})); }

float decibels(float v) { return 10.0f * std::log10(v); }

float fromDecibels(float v) { return static_cast<float>(std::pow(10.0, double{v} / 10.0)); }

// A signed ratio (a speed, negative in reverse) as a signed slider position: 1 at 20, 0.01 and
// -0.01 at 0, -1 at -20.
float signedDecibels(float v)
{
    return v < 0 ? -10.0f * std::log10(-v) - 20.0f : 10.0f * std::log10(v) + 20.0f;
}

float fromSignedDecibels(float v)
{
    const double x = v;
    return static_cast<float>(x < 0 ? -std::pow(10.0, -(x + 20.0) / 10.0) : std::pow(10.0, (x - 20.0) / 10.0));
}

constexpr ValueTransformer kTransformers[] = {
    {"cubeRootTransform", cubeRoot, cube},
    {"Log10Transformer", log10Of, tenTo},
    {"dbValueTransformer", decibels, fromDecibels},
    {"bidirectionaLog10Transformer", signedDecibels, fromSignedDecibels},
};

}  // namespace

const ValueTransformer* valueTransformerNamed(std::string_view name)
{
    for (const auto& t : kTransformers) {
        if (t.name == name) return &t;
    }
    return nullptr;
}

float doubledClipSpeed(float speed) { return std::min(speed * 2.0f, kMaximumSpeed); }

// Without a floor, repeated halving reaches zero and the clip never ends.
float halvedClipSpeed(float speed) { return std::max(speed * 0.5f, kMinimumSpeed); }

}  // namespace qb::corrections
