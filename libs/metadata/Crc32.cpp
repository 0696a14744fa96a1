/*
 * Computes CRC-32 one byte at a time from a table that is built once, even if several threads
 * arrive together.
 */
#include "Crc32.h"

#include <array>
#include <mutex>

namespace {

std::array<std::uint32_t, 256> gTable;
std::once_flag gTableOnce;

}  // namespace

extern "C" {

void make_crc_table(void)
{
    std::call_once(gTableOnce, [] {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            gTable[n] = c;
        }
    });
}

// Data in pieces is handled by passing the result back in; a length of 0 returns crc unchanged.
std::uint32_t update_crc(std::uint32_t crc, const unsigned char* buf, std::size_t len)
{
    make_crc_table();
    for (std::size_t i = 0; i < len; ++i) crc = gTable[(crc ^ buf[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

std::uint32_t calccrc(const unsigned char* buf, std::size_t len) { return update_crc(0xFFFFFFFFu, buf, len) ^ 0xFFFFFFFFu; }
}
