// The UTF-8 check against the forms that decoders disagree on: overlong, surrogate, past the
// last code point, cut short.
#include <gtest/gtest.h>

#include <string>

#include "libs/common/Utf8.h"

namespace {

TEST(Utf8, AcceptsWellFormedTextOnly)
{
    const struct {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ASCII", true},
        {"caf\xC3\xA9", true},
        {"\xE2\x82\xAC", true},          // U+20AC
        {"\xED\x9F\xBF", true},          // U+D7FF, just below the surrogates
        {"\xF0\x90\x80\x80", true},      // U+10000
        {"\xF4\x8F\xBF\xBF", true},      // U+10FFFF
        {"\x80", false},                 // a continuation byte alone
        {"\xC0\xAF", false},             // overlong '/'
        {"\xE0\x80\xAF", false},         // overlong '/' in three bytes
        {"\xF0\x80\x80\xAF", false},     // and in four
        {"\xED\xA0\x80", false},         // U+D800, a surrogate
        {"\xF4\x90\x80\x80", false},     // past U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xC3", false},                 // cut short at the end
        {"\xE2\x82", false},
        {"\xE2\x82(", false},            // a continuation that is not one
        {std::string("a\0b", 3), true},  // NUL is a character
    };
    for (const auto& c : cases) EXPECT_EQ(qb::isUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

// Each maximal ill-formed run becomes one U+FFFD; the byte that cut a sequence short starts
// the next one.
TEST(Utf8, IllFormedRunsAreReplaced)
{
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        std::string bytes, repaired;
    } cases[] = {
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\x80" "b", "a" + r + "b"},
        {"\x80\x80", r + r},
        {"\xC0\xAF", r + r},                  // overlong: neither byte starts anything
        {"\xE2\x82(", r + "("},               // cut short by a byte read afresh
        {"\xE2\x82\xE2\x82\xAC", r + "\xE2\x82\xAC"},
        {"\xED\xA0\x80", r + r + r},           // a surrogate
        {"\xF0\x90\x80", r},                  // cut short at the end
        {"\xF4\x90\x80\x80", r + r + r + r},
        {"\xFF", r},
    };
    for (const auto& c : cases) {
        const std::string out = qb::replaceInvalidUtf8(c.bytes);
        EXPECT_EQ(out, c.repaired) << testing::PrintToString(c.bytes);
        EXPECT_TRUE(qb::isUtf8(out));
    }
}

}  // namespace
