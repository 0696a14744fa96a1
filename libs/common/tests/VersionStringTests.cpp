#include "libs/common/VersionString.h"

#include <gtest/gtest.h>

TEST(VersionString, PacksFourFields)
{
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"2.1.0.1234", 0x040404D2},
        {"1.127.127.2047", 0x03FFFFFF},
        {"3.2.1.12", 3u << 25 | 2 << 18 | 1 << 11 | 12},
        {"2.0.0", 0},                                    // three fields
        {"1.2.3.4.5", 0},                                // five
        {"", 0},
        {"a.b.c.d", 0},                                  // fields without digits are 0
        {" 1. +2.3x.4-beta", 1u << 25 | 2 << 18 | 3 << 11 | 4},
        {"1.128.0.2048", 1u << 25},                      // fields keep their low bits only
        {"200.0.0.0", 200u << 25},                       // the first field's high bits shift out
        {"-1.0.0.0", 0xFE000000},
        {"99999999999.0.0.0", std::uint32_t(0x7FFFFFFF) << 25},
    };
    for (const auto& [text, packed] : cases) EXPECT_EQ(qb::versionStringToUInt(text), packed) << text;
    EXPECT_LT(qb::versionStringToUInt("3.2.0.99"), qb::versionStringToUInt("3.2.1.12"));
}
