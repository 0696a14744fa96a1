#pragma once
// Four-character codes as 32-bit integers, first character in the most significant byte.

#include <cstdint>
#include <string>

namespace qb::runtime {

using FourCC = std::uint32_t;

constexpr FourCC fourCC(const char (&s)[5]) {
    return FourCC(std::uint8_t(s[0])) << 24 | FourCC(std::uint8_t(s[1])) << 16 | FourCC(std::uint8_t(s[2])) << 8 |
           FourCC(std::uint8_t(s[3]));
}

inline std::string fourCCText(FourCC c) {
    return {char(c >> 24), char(c >> 16), char(c >> 8), char(c)};
}

// The pixel formats a video frame knows.
inline constexpr FourCC k2vuy = fourCC("2vuy");  // 8-bit 4:2:2, bytes Cb Y Cr Y
inline constexpr FourCC kQuor = fourCC("quor");  // raw camera samples, 2 bytes a pixel
inline constexpr FourCC kBGRA = fourCC("BGRA");
inline constexpr FourCC kYU64 = fourCC("YU64");  // 16-bit 4:2:2, Y0 Cr Y1 Cb per pixel pair
inline constexpr FourCC kV216 = fourCC("v216");  // taken as YU64
inline constexpr FourCC kDPX0 = fourCC("DPX0");  // 10-bit RGB, one big-endian word a pixel
inline constexpr FourCC kR210 = fourCC("r210");
inline constexpr FourCC kRG48 = fourCC("RG48");  // 16-bit R, G, B (native order)
inline constexpr FourCC kB64a = fourCC("b64a");  // 16-bit A, R, G, B, big-endian
inline constexpr FourCC kR4fl = fourCC("r4fl");
inline constexpr FourCC kRaw = fourCC("raw ");   // 8-bit B, G, R, rows bottom-up
inline constexpr FourCC kV210 = fourCC("v210");
inline constexpr FourCC kQBHD = fourCC("QBHD");  // a compressed sample of the intermediate codec
inline constexpr FourCC kBYR4 = fourCC("BYR4");  // 16-bit Bayer mosaic

}  // namespace qb::runtime
