/*
 * Checks how GUIDs are parsed, printed, compared and generated, and what the host queries for
 * cores, time, sleep and memory return. A GUID built from text is either valid, with a lowercase
 * 36-character form, or invalid, with an empty one. The host queries return a status and write
 * through pointers, so their tests cover both null arguments and plausible values.
 */
#include "engine/foundation/QBMediaPlayerCrossPlatformGUID.h"
#include "engine/foundation/QBMediaPlayerOSUtilities.h"
#include "engine/foundation/QBMediaPlayerStatus.h"

#include <gtest/gtest.h>

#include <set>

TEST(Guid, TextFormsAndValidity)
{
    // The all-zero GUID is a valid value equal to NULLGUID, which is not the same as the invalid
    // state left by unreadable text.
    const QBMediaPlayerCrossPlatformGUID zero(std::string("00000000-0000-0000-0000-000000000000"));
    EXPECT_TRUE(zero.IsValid());
    EXPECT_TRUE(zero == QBMediaPlayerCrossPlatformGUID::NULLGUID);
    EXPECT_EQ(QBMediaPlayerCrossPlatformGUID::NULLGUID.Get(), "00000000-0000-0000-0000-000000000000");

    const QBMediaPlayerCrossPlatformGUID upper(std::string("A0B1C2D3-E4F5-4677-8899-AABBCCDDEEFF"));
    EXPECT_TRUE(upper.IsValid());
    // Uppercase digits are accepted, but the text that comes back is lowercase.
    EXPECT_EQ(upper.Get(), "a0b1c2d3-e4f5-4677-8899-aabbccddeeff");

    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", false},
        {"a0b1c2d3-e4f5-4677-8899-aabbccddeefg", false},   // not hex
        {"a0b1c2d3-e4f5-4677-8899-aabbccddeeff0", false},  // 37 characters
        {"a0b1c2d3e4f5-4677-8899-aabbccddeeff00", false},  // hyphen misplaced
        {std::string("a0b1c2d3-e4f5-4677-8899-aabbccddeeff\0junk", 41), true},  // up to the zero byte
    };
    for (const auto& c : cases) {
        const QBMediaPlayerCrossPlatformGUID g(c.text);
        EXPECT_EQ(g.IsValid(), c.valid) << c.text;
        if (!c.valid) {
            EXPECT_EQ(g.Get(), "");
        }
    }
    // All invalid GUIDs compare equal; an invalid one never equals a valid one.
    EXPECT_TRUE(QBMediaPlayerCrossPlatformGUID(std::string("x")) == QBMediaPlayerCrossPlatformGUID(std::string("y")));
    EXPECT_FALSE(QBMediaPlayerCrossPlatformGUID(std::string("x")) == zero);
}

TEST(Guid, FreshGuidsAreDistinctAndValid)
{
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        QBMediaPlayerCrossPlatformGUID g;
        ASSERT_TRUE(g.IsValid());
        ASSERT_EQ(g.Get().size(), 36u);
        seen.insert(g.Get());
        // The printed text must parse back to an equal GUID.
        EXPECT_TRUE(QBMediaPlayerCrossPlatformGUID(g.Get()) == g);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(OSUtilities, StatusesAndValues)
{
    using U = QBMediaPlayerOSUtilities;
    EXPECT_EQ(U::GetNumberOfRealCoresOnHostMachine(nullptr), QBMediaPlayerStatus::BadArgument);
    unsigned cores = 0;
    EXPECT_EQ(U::GetNumberOfRealCoresOnHostMachine(&cores), 0u);
    EXPECT_GE(cores, 1u);

    U::Time a = 1000, b = 250, d = 0;
    EXPECT_EQ(U::GetTimeDelta(&a, &b, &d), 0u);
    EXPECT_EQ(d, 750);
    // Swapping the arguments still gives 750, so the delta is a magnitude and carries no sign.
    EXPECT_EQ(U::GetTimeDelta(&b, &a, &d), 0u);
    EXPECT_EQ(d, 750);
    EXPECT_EQ(U::GetTimeDelta(&a, nullptr, &d), QBMediaPlayerStatus::BadArgument);

    U::Time t0 = 0, t1 = 0;
    EXPECT_EQ(U::GetTime(&t0), 0u);
    // The span is in milliseconds, and the check below allows one less than the 5 asked for.
    U::Time span = 5;
    EXPECT_EQ(U::Sleep(&span), 0u);
    EXPECT_EQ(U::GetTime(&t1), 0u);
    EXPECT_GE(t1 - t0, 4);  // wall clock in milliseconds
    EXPECT_EQ(U::Sleep(nullptr), QBMediaPlayerStatus::BadArgument);

    unsigned resident = 0, virt = 0;
    EXPECT_EQ(U::GetCurrentMemoryUsage(&resident, &virt), 0u);
    EXPECT_GT(resident, 0u);
    // This comparison holds only if both figures use the same unit.
    EXPECT_GE(virt, resident);
}
