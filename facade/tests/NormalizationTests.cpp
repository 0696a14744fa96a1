// Value normalization for sliders and trim bars, and the codec user data wrapper.

#include "engine/foundation/QBMediaPlayerData.h"
#include "facade/QBObjCMediaPlayerImporterUserData.h"
#include "facade/QBObjCMediaPlayerNormalization.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using N = QBObjCMediaPlayerNormalization;

TEST(Normalization, IndicesRoundToTheNearestAndCountsBelowTwoGiveZero)
{
    EXPECT_EQ(N::denormalizeToIndex(0.5, 4), 2u);  // 1.5 rounds up
    EXPECT_EQ(N::denormalizeToIndex(1.0, 4), 3u);
    EXPECT_EQ(N::denormalizeToIndex(-0.2, 4), 0u);
    EXPECT_EQ(N::denormalizeToIndex(0.7, 0), 0u);
    EXPECT_EQ(N::denormalizedToSignedIndex(-0.5, 4), -2);
    EXPECT_EQ(N::denormalizedToSignedIndex(0.5, 4), 2);
    EXPECT_EQ(N::denormalizedToSignedIndex(0.5, 0), 0);
    EXPECT_DOUBLE_EQ(N::normalizeToIndex(3, 4), 1.0);
    EXPECT_EQ(N::normalizeToIndex(5, 1), 0.0);
    EXPECT_EQ(N::normalize(5, 0), 0.0);
    EXPECT_DOUBLE_EQ(N::normalize(5, 20), 0.25);
    EXPECT_DOUBLE_EQ(N::denormalize(0.25, 20), 5.0);
}

// Positions far off the track (a drag beyond the window, a division by a zero width upstream)
// saturate instead of reaching an undefined float-to-integer conversion.
TEST(Normalization, IndicesOfPositionsOutOfRangeSaturate)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(N::denormalizeToIndex(inf, 4), UINT32_MAX);
    EXPECT_EQ(N::denormalizeToIndex(1e300, 4), UINT32_MAX);
    EXPECT_EQ(N::denormalizeToIndex(nan, 4), 0u);
    EXPECT_EQ(N::denormalizeToIndex(-inf, 4), 0u);
    EXPECT_EQ(N::denormalizedToSignedIndex(inf, 4), INT32_MAX);
    EXPECT_EQ(N::denormalizedToSignedIndex(1e12, 4), INT32_MAX);
    EXPECT_EQ(N::denormalizedToSignedIndex(-inf, 4), INT32_MIN);
    EXPECT_EQ(N::denormalizedToSignedIndex(-1e12, 4), INT32_MIN);
    EXPECT_EQ(N::denormalizedToSignedIndex(nan, 4), 0);
}

// Power curves over a table of exponents. Below 1 the curve is linear: a whole part of 0 must
// neither make every position the full scale nor divide by zero.
TEST(Normalization, PowerCurvesOverATableOfExponents)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double exponent;
        double value, scale;
        double normalized;  // expected normalize(value, scale)
    } cases[] = {
        {2.0, 25, 100, 0.5},   {2.9, 25, 100, 0.5},    {3.0, 8, 1000, 0.2},  {1.0, 30, 100, 0.3},
        {0.5, 30, 100, 0.3},   {0.0, 30, 100, 0.3},    {-2.0, 30, 100, 0.3}, {nan, 30, 100, 0.3},
        {0.999, 64, 100, 0.64}, {2.0, 0, 100, 0.0},    {2.0, 25, 0, 0.0},
    };
    for (const auto& c : cases) {
        const double n = N::normalizeWithPowerCurve(c.value, c.scale, c.exponent);
        EXPECT_TRUE(std::isfinite(n)) << c.exponent;
        EXPECT_NEAR(n, c.normalized, 1e-12) << c.exponent;
        if (c.scale != 0.0)  // the pair is inverse
            EXPECT_NEAR(N::denormalizeWithPowerCurve(n, c.scale, c.exponent), c.value, 1e-9) << c.exponent;
    }
    EXPECT_DOUBLE_EQ(N::denormalizeWithPowerCurve(0.5, 100, 2.9), 25.0);
    EXPECT_EQ(N::denormalizeWithPowerCurve(0.0, 100, 2.0), 0.0);
}

TEST(Normalization, SubRangesMapBothWaysAndAnEmptyRangeGivesItsStart)
{
    EXPECT_DOUBLE_EQ(N::renormalizeToFullRange(0.2, 0.6, 0.5), 0.4);
    EXPECT_DOUBLE_EQ(N::renormalizeToSubRange(0.2, 0.6, 0.4), 0.5);
    const double v = N::renormalizeToSubRange(0.3, 0.3, 0.3);
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(v, 0.0);
}

TEST(ImporterUserData, CarriesACopyOfTheCodecMetadata)
{
    EXPECT_FALSE(QBObjCMediaPlayerImporterUserData::CreateWithQuorbeamActiveMetadata(nullptr));
    std::vector<std::uint8_t> none;
    auto empty = QBObjCMediaPlayerImporterUserData::CreateWithQuorbeamActiveMetadata(&none);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->data());

    std::vector<std::uint8_t> bytes = {'G', 'A', 'M', 'A', 4, 0, 0, 'L', 1, 2, 3, 4};
    auto w = QBObjCMediaPlayerImporterUserData::CreateWithQuorbeamActiveMetadata(&bytes);
    ASSERT_TRUE(w);
    bytes[8] = 9;  // the wrapper has its own copy
    ASSERT_TRUE(w->data());
    EXPECT_EQ((*w->data())[8], 1);
    QBMediaPlayerImporterUserData* lent = nullptr;
    ASSERT_EQ(w->getCPPObject(&lent), 0);
    EXPECT_EQ(lent->GetSubtype(), QBMediaPlayerImporterUserDataQBHD::kSubtype);
    EXPECT_EQ(w->getCPPObject(nullptr), 2);
    QBObjCMediaPlayerImporterUserData blank;
    EXPECT_EQ(blank.getCPPObject(&lent), 1);
    EXPECT_FALSE(blank.data());
}
