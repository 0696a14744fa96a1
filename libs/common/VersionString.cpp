/*
 * Splits a version text at its dots, reads each piece as a saturated integer and packs four of
 * them into 32 bits.
 */
#include "VersionString.h"

#include <cstdint>
#include <limits>

namespace qb {
namespace {

// A field's leading integer, saturated to the 32-bit range.
std::int32_t fieldValue(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f' || s[i] == '\v'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    std::int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        // Capping at 2^32 keeps the next multiplication from overflowing, yet stays outside the
        // 32-bit range for either sign.
        if (v > std::int64_t{1} << 32) v = std::int64_t{1} << 32;  // stays saturated below
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(v);
}

}  // namespace

std::uint32_t versionStringToUInt(std::string_view version)
{
    std::uint32_t fields[4];
    std::size_t count = 0;
    for (std::size_t start = 0;;) {
        const std::size_t dot = version.find('.', start);
        // Checked before the store, so a fifth field never writes past the array.
        if (count == 4) return 0;
        // Without a further dot the length is huge and substr cuts it at the end.
        fields[count++] = std::uint32_t(fieldValue(version.substr(start, dot - start)));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (count != 4) return 0;
    // Fields wrap rather than saturate: 128 in the second packs as 0.
    return fields[0] << 25 | (fields[1] & 0x7F) << 18 | (fields[2] & 0x7F) << 11 | (fields[3] & 0x7FF);
}

}  // namespace qb
