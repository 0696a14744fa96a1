#pragma once
// The 16-byte clip identifier that names a clip's metadata files.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace qb {

struct myGUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::array<std::uint8_t, 8> Data4{};

    // Stored form: Data1, Data2 and Data3 little-endian, then Data4 as it is. Bytes that
    // `bytes` lacks count as zero.
    static myGUID fromBytes(std::span<const std::uint8_t> bytes);
    std::array<std::uint8_t, 16> bytes() const;
    // Upper-case hexadecimal grouped 8-4-4-4-12.
    std::string text() const;
    bool isZero() const { return *this == myGUID{}; }

    friend bool operator==(const myGUID&, const myGUID&) = default;
};

}  // namespace qb
