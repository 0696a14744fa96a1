/*
 * Converts the identifier between stored bytes, integer fields and text. Shifts rather than memory
 * copies fix the byte order whatever the host's, so bytes() undoes fromBytes() for any 16-byte
 * input.
 */
#include "MyGUID.h"

#include <cstdio>

namespace qb {

myGUID myGUID::fromBytes(std::span<const std::uint8_t> bytes)
{
    // Starts zeroed, so a short input leaves its tail zero; bytes past the sixteenth are ignored.
    std::array<std::uint8_t, 16> b{};
    for (std::size_t i = 0; i < b.size() && i < bytes.size(); ++i) b[i] = bytes[i];
    myGUID g;
    // Bytes 33 22 11 00 give 0x00112233.
    g.Data1 = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
              std::uint32_t(b[3]) << 24;
    g.Data2 = std::uint16_t(b[4] | b[5] << 8);
    g.Data3 = std::uint16_t(b[6] | b[7] << 8);
    for (std::size_t i = 0; i < 8; ++i) g.Data4[i] = b[8 + i];
    return g;
}

std::array<std::uint8_t, 16> myGUID::bytes() const
{
    std::array<std::uint8_t, 16> b{};
    for (int i = 0; i < 4; ++i) b[i] = std::uint8_t(Data1 >> (8 * i));
    b[4] = std::uint8_t(Data2);
    b[5] = std::uint8_t(Data2 >> 8);
    b[6] = std::uint8_t(Data3);
    b[7] = std::uint8_t(Data3 >> 8);
    for (std::size_t i = 0; i < 8; ++i) b[8 + i] = Data4[i];
    return b;
}

std::string myGUID::text() const
{
    // 32 digits, 4 hyphens and the terminator.
    char s[37];
    std::snprintf(s, sizeof s, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", unsigned(Data1),
                  unsigned(Data2), unsigned(Data3), Data4[0], Data4[1], Data4[2], Data4[3], Data4[4],
                  Data4[5], Data4[6], Data4[7]);
    return s;
}

}  // namespace qb
