/*
 * Checks how the keys of a dictionary are sorted by the rules of a locale, and which locale a
 * given name or the environment leads to. The sorting table builds a dictionary from a key list,
 * sorts it with or without a key forced to the front, and compares the whole answer. The
 * environment test changes LC_ALL for the whole process and puts it back at the end.
 */
#include "libs/utilities/ZV_NSDictionary_Utilities.h"

#include <gtest/gtest.h>

#include <cstdlib>

using qb::Dictionary;
using qb::ZV_NSDictionary_Utilities;
using Keys = std::vector<std::string>;

namespace {

Dictionary dictionaryOf(const Keys& keys)
{
    Dictionary d;
    for (const auto& k : keys) d[k] = 1;
    return d;
}

}  // namespace

TEST(DictionaryUtilities, SortsKeysByCollation)
{
    struct Case {
        const char* locale;
        Keys keys;
        int direction;
        const char* first;  // null: no key forced first
        std::optional<Keys> expected;
    };
    // Only direction 1 sorts downwards here; -1, 0 and 2 all sort upwards. A forced first key
    // stays in front either way: with 1, none still leads and only vivid and cool behind it are
    // reversed.
    const Case cases[] = {
        // Letters before case, not by character code.
        {"", {"b", "a", "C"}, 0, nullptr, Keys{"a", "b", "C"}},
        {"", {"b", "a", "C"}, -1, nullptr, Keys{"a", "b", "C"}},
        {"", {"b", "a", "C"}, 2, nullptr, Keys{"a", "b", "C"}},
        {"", {"b", "a", "C"}, 1, nullptr, Keys{"C", "b", "a"}},
        {"", {"vivid", "none", "cool"}, -1, "none", Keys{"none", "cool", "vivid"}},
        {"", {"vivid", "none", "cool"}, 1, "none", Keys{"none", "vivid", "cool"}},
        {"", {"vivid", "cool"}, -1, "none", std::nullopt},
        {"", {"vivid", "cool"}, -1, "", std::nullopt},
        {"", {}, 0, nullptr, Keys{}},
        {"", {}, 0, "none", std::nullopt},
        {"", {"10", "9", "1"}, 0, nullptr, Keys{"1", "10", "9"}},
        // The locale decides where accented letters go.
        {"en_US.UTF-8", {"z", "\xc3\xa4", "a"}, 0, nullptr, Keys{"a", "\xc3\xa4", "z"}},
        {"sv_SE.UTF-8", {"z", "\xc3\xa4", "a"}, 0, nullptr, Keys{"a", "z", "\xc3\xa4"}},
        {"de_DE@euro", {"z", "\xc3\xa4", "a"}, 0, nullptr, Keys{"a", "\xc3\xa4", "z"}},
        {"C", {"z", "\xc3\xa4", "a"}, 0, nullptr, Keys{"a", "\xc3\xa4", "z"}},
        {"xx_YY", {"b", "a", "C"}, 0, nullptr, Keys{"a", "b", "C"}},
        // Bytes that are not UTF-8 are ordered, not refused.
        {"", {"b", "\xff", "a"}, 0, nullptr, Keys{"a", "b", "\xff"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " first=" + (c.first ? c.first : "-"));
        ZV_NSDictionary_Utilities utilities(c.locale);
        const Dictionary d = dictionaryOf(c.keys);
        // A null first key picks the overload without one. An empty string is passed on as a key
        // to look for, and as the dictionary lacks it the answer is no list, which differs from an
        // empty list.
        const auto sorted = c.first ? utilities.sortDictionaryKeys(d, c.direction, c.first)
                                    : utilities.sortDictionaryKeys(d, c.direction);
        EXPECT_EQ(sorted, c.expected);
    }
}

TEST(DictionaryUtilities, LocaleFromTheEnvironmentOrRoot)
{
    EXPECT_EQ(ZV_NSDictionary_Utilities("").localeName(), "root");
    EXPECT_EQ(ZV_NSDictionary_Utilities("POSIX").localeName(), "root");
    EXPECT_EQ(ZV_NSDictionary_Utilities("xx_YY").localeName(), "root");
    EXPECT_EQ(ZV_NSDictionary_Utilities("sv_SE.UTF-8").localeName(), "sv");

    const char* old = std::getenv("LC_ALL");
    // Copied because setenv may overwrite or move the text that getenv points to.
    const std::string saved = old ? old : "";
    ::setenv("LC_ALL", "sv_SE.UTF-8", 1);
    EXPECT_EQ(ZV_NSDictionary_Utilities().localeName(), "sv");
    if (old) ::setenv("LC_ALL", saved.c_str(), 1);
    else ::unsetenv("LC_ALL");
}
