#pragma once
// Host-order 16-bit words at any byte address: frame rows need not be aligned for them.

#include <cstdint>
#include <cstring>

namespace qb::runtime {

inline std::uint16_t load16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline void store16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }

}  // namespace qb::runtime
