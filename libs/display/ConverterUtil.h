#pragma once
// Small helpers shared by the converters and scaler kernels.

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace qb::display::detail {

inline std::uint16_t swap16(std::uint16_t v) {
  return static_cast<std::uint16_t>((v << 8) | (v >> 8));
}
inline std::uint32_t swap32(std::uint32_t v) { return __builtin_bswap32(v); }

template <typename T>
inline T clampTo(std::int64_t v, std::int64_t lo, std::int64_t hi) {
  return static_cast<T>(std::clamp(v, lo, hi));
}

// Signed 16-bit multiply keeping the high half, as the SIMD forms do it.
inline int mulhi16(int a, int b) { return (a * b) >> 16; }
inline int sat16(int v) { return std::clamp(v, -32768, 32767); }

// Row geometry of a whole-image call: sizes non-negative, each stride long enough for a row.
inline bool rowsFit(int width, int height, int rowBytes, int stride) {
  return width >= 0 && height >= 0 && std::abs(static_cast<long>(stride)) >= rowBytes;
}

inline const std::uint8_t* rowAt(const void* base, long stride, long row) {
  return static_cast<const std::uint8_t*>(base) + stride * row;
}
inline std::uint8_t* rowAt(void* base, long stride, long row) {
  return static_cast<std::uint8_t*>(base) + stride * row;
}

}  // namespace qb::display::detail
