#pragma once
// The display offset of every video sample from the payload of a movie's 'ctts' table: a
// version byte (0 unsigned offsets, otherwise signed), three flag bytes, an entry count, then
// per entry a sample count and an offset, all big-endian. The payload comes from the file as
// it stands, so nothing in it is trusted.

#include <cstdint>
#include <vector>

namespace qb::sources {

// One offset per sample, `samples` in all: entries past the payload's end are ignored, and
// samples beyond the last entry repeat its offset. Empty when the payload has no header.
std::vector<std::int64_t> displayOffsetsFromCtts(const std::uint8_t* payload, std::uint64_t length,
                                                 std::uint32_t samples);

}  // namespace qb::sources
