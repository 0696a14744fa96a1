/*
 * Checks a key-value store kept in one property list file: setting, reading, removing, refusing a
 * file of the wrong shape, and writing from several threads. Each test works in its own temporary
 * folder, so the file is the state that its PreferenceDomain objects share.
 */
#include "platform/PreferenceDomain.h"

#include "libs/common/ValuePlist.h"
#include "libs/common/testing/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using qb::Value;
using qb::platform::PreferenceDomain;
using qb::test::TempDir;

TEST(PreferenceDomain, MissingFileThenSetAndReadBack)
{
    TempDir dir{"qbprefs"};
    // The config folder is not created here, so the first setValue has to succeed without it.
    PreferenceDomain prefs("com.quorbeam.codec", dir.path / "config");
    EXPECT_EQ(prefs.path(), dir.path / "config" / "com.quorbeam.codec.plist");
    EXPECT_FALSE(prefs.copyValue("OverridePath"));

    std::error_code ec;
    ASSERT_TRUE(prefs.setValue("OverridePath", Value("/data/Quorbeam"), ec)) << ec.message();
    ASSERT_TRUE(prefs.setValue("Count", Value(3), ec));
    EXPECT_EQ(prefs.copyValue("OverridePath"), Value("/data/Quorbeam"));
    EXPECT_EQ(prefs.copyValue("Count"), Value(3));

    // The file is an ordinary XML property list that another program can read.
    std::ifstream in(prefs.path());
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("<key>OverridePath</key>"), std::string::npos);

    // Setting an empty Value removes the key and leaves the others alone.
    ASSERT_TRUE(prefs.setValue("Count", Value(), ec));
    EXPECT_FALSE(prefs.copyValue("Count"));
    EXPECT_TRUE(prefs.copyValue("OverridePath"));
}

TEST(PreferenceDomain, CorruptFileIsNotOverwritten)
{
    TempDir dir{"qbprefs"};
    PreferenceDomain prefs("d", dir.path);
    {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // setValue runs. It is a well-formed list whose root is an array, not a dictionary.
        std::ofstream(prefs.path()) << "<plist><array><string>x</string></array></plist>";
    }
    std::error_code ec;
    EXPECT_FALSE(prefs.setValue("k", Value(1), ec));
    EXPECT_TRUE(ec);
    EXPECT_FALSE(prefs.copyValue("k"));
    // The refused write must leave the earlier contents in place.
    std::ifstream in(prefs.path());
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("<array>"), std::string::npos);
}

TEST(PreferenceDomain, ConcurrentWritersLoseNoKey)
{
    TempDir dir{"qbprefs"};
    constexpr int kWriters = 8;
    std::vector<std::thread> threads;
    for (int i = 0; i < kWriters; ++i) {
        threads.emplace_back([&, i] {
            // Each thread has its own object, as separate programs would.
            PreferenceDomain prefs("shared", dir.path);
            std::error_code ec;
            for (int j = 0; j < 5; ++j)
                EXPECT_TRUE(prefs.setValue("k" + std::to_string(i) + "_" + std::to_string(j), Value(j), ec));
        });
    }
    for (auto& t : threads) t.join();
    std::error_code ec;
    auto all = PreferenceDomain("shared", dir.path).copyAll(ec);
    ASSERT_TRUE(all);
    // The keys differ by writer and step (k0_0 to k7_4), so a lost update shows as fewer than 8 ×
    // 5 = 40 entries.
    EXPECT_EQ(all->size(), kWriters * 5u);
}
