/*
 * Makes template GUIDs from random bytes, writes them as text and reads them back. Reading splits
 * the text at dashes and hands the parts to scanHex, directly for the three numbers and two
 * characters at a time through readPairs for the bytes. What text() writes, readText() reads back
 * to an equal GUID.
 */
#include "app/uikit/TemplateGuid.h"

#include "platform/Uuid.h"

#include <cstdio>
#include <optional>
#include <vector>

namespace qb {
namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The leading hexadecimal number of a part, as a scanner reads it: leading blanks and an
// optional "0x" skipped; overlong numbers keep their low bits (the caller cuts to width).
std::optional<std::uint64_t> scanHex(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
    // The prefix is skipped only when a hexadecimal digit follows it: "0x1F" gives 31, while "0x"
    // alone stops at the x and gives 0.
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') && i + 2 < s.size() &&
        hexDigit(s[i + 2]) >= 0)
        i += 2;
    std::uint64_t value = 0;
    bool any = false;
    for (; i < s.size(); ++i) {
        const int d = hexDigit(s[i]);
        if (d < 0) break;
        // The 64-bit value pushes its oldest digits out after sixteen, so no length of input
        // fails.
        value = (value << 4) | std::uint64_t(d);
        any = true;
    }
    if (!any) return std::nullopt;
    return value;
}

// Bytes from pairs of characters; a pair without a hexadecimal number leaves its byte.
void readPairs(std::string_view part, std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (auto v = scanHex(part.substr(2 * i, 2))) bytes[i] = std::uint8_t(*v);
}

}  // namespace

TemplateGuid TemplateGuid::random()
{
    const auto b = platform::randomUuid();
    TemplateGuid g;
    // Bytes go in high first, so text() prints them in the order they came.
    g.data1 = std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
    g.data2 = std::uint16_t(b[4] << 8 | b[5]);
    g.data3 = std::uint16_t(b[6] << 8 | b[7]);
    for (int i = 0; i < 8; ++i) g.data4[i] = b[8 + i];
    return g;
}

std::string TemplateGuid::text() const
{
    // 36 characters and the closing null.
    char out[37];
    std::snprintf(out, sizeof out, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", unsigned(data1),
                  unsigned(data2), unsigned(data3), data4[0], data4[1], data4[2], data4[3], data4[4], data4[5],
                  data4[6], data4[7]);
    return out;
}

void TemplateGuid::readText(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dash = text.find('-', start);
        // Text without a dash still gives one part, and two dashes in a row give an empty one,
        // which counts toward the five.
        parts.push_back(text.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    if (parts.size() != 5) return;
    if (auto v = scanHex(parts[0])) data1 = std::uint32_t(*v);
    if (auto v = scanHex(parts[1])) data2 = std::uint16_t(*v);
    if (auto v = scanHex(parts[2])) data3 = std::uint16_t(*v);
    if (parts[3].size() == 4) readPairs(parts[3], &data4[0], 2);
    // By now the earlier parts are already stored; a last part of the wrong length does not undo
    // them.
    if (parts[4].size() != 12) return;
    readPairs(parts[4], &data4[2], 6);
}

}  // namespace qb
