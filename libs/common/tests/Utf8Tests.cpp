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

}  // namespace
