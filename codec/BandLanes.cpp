// The lane decoder for any x86-64, the group tables that every form reads, and the check for
// the AVX2 form.
#define QBHD_KERNEL_NAMESPACE portable
#include "codec/BandLanes.inc"

#include <cpuid.h>

namespace qbhd {
namespace {

inline int bitLength(uint32_t v) { return v ? 32 - __builtin_clz(v) : 0; }
inline int32_t unzigzag(uint32_t u) { return int32_t(u >> 1) ^ -int32_t(u & 1); }

struct GroupTables {
  GroupTable t[kTableMaxK + 1][2];  // [k][Z]

  GroupTables() {
    for (int k = 0; k <= kTableMaxK; ++k)
      for (int z = 0; z < 2; ++z)
        for (uint32_t bits = 0; bits < (1u << kPeekBits); ++bits)
          fill(k, z != 0, bits, t[k][z].values[bits], t[k][z].lengths[bits]);
  }

  static void fill(int k, bool z, uint32_t bits, uint32_t& values, uint8_t& length) {
    static_assert(kPeekBits < 16 && kContexts <= 16, "a length and a context share a byte");
    values = 0;
    length = 0;
    uint32_t w = bits << (32 - kPeekBits);  // MSB first, zeros after the peeked bits
    int pos = 0;
    if (z) {
      if (!(w >> 31)) {
        length = 1;  // all zeros, context 0
        return;
      }
      pos = 1;
      w <<= 1;
    }
    uint32_t packed = 0, sum = 0;
    for (int n = 0; n < kGroup; ++n) {
      const int q = w ? __builtin_clz(w) : 32;
      const int len = q + 1 + k;
      if (pos + len > kPeekBits) return;
      const uint32_t u = (w >> (32 - len)) - (1u << k) + (uint32_t(q) << k);
      sum += u;
      // At k <= 1 a code of at most kPeekBits bits holds |v| <= kPeekBits: an int8.
      packed |= uint32_t(uint8_t(int8_t(unzigzag(u)))) << (8 * n);
      pos += len;
      w <<= len;
    }
    values = packed;
    const int context = bitLength(sum) < 14 ? bitLength(sum) : 14;
    length = uint8_t(pos | context << 4);
  }
};

}  // namespace

const GroupTable& groupTable(int k, bool zeroGroups) {
  static const GroupTables tables;
  return tables.t[k][zeroGroups ? 1 : 0];
}

const LaneDecoders& portableLaneDecoders() { return portable::kLaneDecoders; }

bool avx2LanesSupported() {
  static const bool supported = [] {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("bmi2")) return false;
    // The form is also built for LZCNT and MOVBE, which the builtin cannot ask about everywhere.
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_MOVBE)) return false;
    return __get_cpuid(0x80000001, &a, &b, &c, &d) && (c & bit_LZCNT);
  }();
  return supported;
}

}  // namespace qbhd
