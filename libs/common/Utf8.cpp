#include "libs/common/Utf8.h"

#include <cstdint>

namespace qb {

namespace {

// The length of the well-formed sequence at `i`, or 0 with `invalid` set to the length of the
// longest ill-formed prefix to replace (at least one byte).
std::size_t sequenceAt(std::string_view s, std::size_t i, std::size_t& invalid)
{
    const auto c = std::uint8_t(s[i]);
    if (c < 0x80) return 1;
    // Lead byte: the number of continuation bytes and the range of the first one, which
    // keeps out overlong forms, surrogates and code points past U+10FFFF.
    std::size_t n = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) n = 1;
    else if (c == 0xE0) n = 2, lo = 0xA0;
    else if (c == 0xED) n = 2, hi = 0x9F;
    else if (c >= 0xE1 && c <= 0xEF) n = 2;
    else if (c == 0xF0) n = 3, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) n = 3;
    else if (c == 0xF4) n = 3, hi = 0x8F;
    invalid = 1;
    if (n == 0) return 0;
    for (std::size_t k = 1; k <= n; ++k) {
        if (i + k >= s.size()) return 0;
        const auto ck = std::uint8_t(s[i + k]);
        if (k == 1 ? (ck < lo || ck > hi) : (ck & 0xC0) != 0x80) return 0;
        invalid = k + 1;
    }
    return n + 1;
}

}  // namespace

bool isUtf8(std::string_view s)
{
    std::size_t invalid = 0;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = sequenceAt(s, i, invalid);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string replaceInvalidUtf8(std::string_view s)
{
    if (isUtf8(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() + 16);
    std::size_t invalid = 0;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = sequenceAt(s, i, invalid);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            i += invalid;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

}  // namespace qb
