#pragma once
// CRC-32 as zlib and PNG compute it (reflected polynomial 0xEDB88320), exported with C names
// for the programs that name look files by it.

#include <cstddef>
#include <cstdint>

extern "C" {

// Builds the 256-entry table; the other two call it when needed.
void make_crc_table(void);
// The running CRC (start with 0xFFFFFFFF) updated with the bytes, not yet inverted.
std::uint32_t update_crc(std::uint32_t crc, const unsigned char* buf, std::size_t len);
// The finished CRC-32 of the bytes.
std::uint32_t calccrc(const unsigned char* buf, std::size_t len);
}
