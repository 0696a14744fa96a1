// The panels' value transformers and speed steps.

#include "libs/corrections/ValueTransformers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace qb::corrections;

constexpr float kInf = std::numeric_limits<float>::infinity();

// Infinities are compared for equality because the difference of two equal infinities is NaN,
// which no tolerance accepts. Otherwise the tolerance is 1e-4 up to a magnitude of 1 and relative
// above it: for 1e8 it is about 1e4.
void expectNear(float got, float want)
{
    if (std::isinf(want))
        EXPECT_EQ(got, want);
    else
        EXPECT_NEAR(got, want, 1e-4f * std::max(1.0f, std::fabs(want)));
}

TEST(ValueTransformers, BothDirections)
{
    struct Case {
        const char* name;
        float in;
        float forward;
        float reverse;
    };
    // Both directions are applied to the same input, so a row is not a round trip: -8 gives the
    // cube root -2 one way and the cube -512 the other. The bidirectional rows fit 10 * log10(100
    // * |x|) with the sign of x put back, so 20 gives 33.0103, and in reverse 10^(|x| / 10) / 100,
    // so 20 gives 1. Both zeros take the positive side.
    const Case cases[] = {
        {"cubeRootTransform", -8, -2, -512},
        {"cubeRootTransform", 27, 3, 19683},
        {"cubeRootTransform", -2, -1.259921f, -8},
        {"Log10Transformer", 100, 2, kInf},
        {"Log10Transformer", 0, -kInf, 1},
        {"Log10Transformer", -2, std::nanf(""), 0.01f},
        {"dbValueTransformer", 1, 0, 1.258925f},
        {"dbValueTransformer", 10, 10, 10},
        {"dbValueTransformer", 3, 4.771213f, 1.995262f},
        {"bidirectionaLog10Transformer", -1, -20, -0.012589f},
        {"bidirectionaLog10Transformer", 0, -kInf, 0.01f},
        {"bidirectionaLog10Transformer", -0.0f, -kInf, 0.01f},
        {"bidirectionaLog10Transformer", 1, 20, 0.012589f},
        {"bidirectionaLog10Transformer", 100, 40, 1e8f},
        {"bidirectionaLog10Transformer", -0.01f, 0, -0.010023f},
        {"bidirectionaLog10Transformer", -20, -33.0103f, -1},
        {"bidirectionaLog10Transformer", 20, 33.0103f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.in));
        const auto* t = valueTransformerNamed(c.name);
        ASSERT_TRUE(t);
        // NaN compares unequal to everything, itself included, so it needs its own check.
        if (std::isnan(c.forward))
            EXPECT_TRUE(std::isnan(t->transformed(c.in)));
        else
            expectNear(t->transformed(c.in), c.forward);
        expectNear(t->reverseTransformed(c.in), c.reverse);
    }
    const auto* b = valueTransformerNamed("bidirectionaLog10Transformer");
    EXPECT_FLOAT_EQ(b->reverseTransformed(b->transformed(-1)), -1);
    EXPECT_FALSE(valueTransformerNamed("cubeRoot"));
}

TEST(ValueTransformers, SpeedStepsStopAtTheirLimits)
{
    struct Case {
        float speed, doubled, halved;
    };
    // Doubling stops at 100, so 80 does not reach 160. Halving stops at 0.0001, so 0.00015 does
    // not fall to 0.000075.
    const Case cases[] = {
        {1, 2, 0.5f},
        {80, 100, 40},
        {100, 100, 50},
        {0.01f, 0.02f, 0.005f},
        {0.0002f, 0.0004f, 0.0001f},
        {0.0001f, 0.0002f, 0.0001f},
        {0.00015f, 0.0003f, 0.0001f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        EXPECT_FLOAT_EQ(doubledClipSpeed(c.speed), c.doubled);
        EXPECT_FLOAT_EQ(halvedClipSpeed(c.speed), c.halved);
    }
    float s = 1;
    // Starting from 1, the fourteenth halving would give about 0.00006 and meets the limit; the
    // remaining ones must stay there exactly.
    for (int i = 0; i < 200; ++i) s = halvedClipSpeed(s);
    EXPECT_EQ(s, kMinimumSpeed);
}

}  // namespace
