/*
 * Expands the run-length entries of a 'ctts' payload into one offset per sample, bounded by both
 * the payload's length and the caller's sample count.
 */
#include "libs/sources/DisplayOffsets.h"

#include <algorithm>

namespace qb::sources {

std::vector<std::int64_t> displayOffsetsFromCtts(const std::uint8_t* p, std::uint64_t length, std::uint32_t samples) {
    std::vector<std::int64_t> offsets;
    if (!p || length < 8) return offsets;
    auto be32 = [](const std::uint8_t* q) {
        return std::uint32_t(q[0]) << 24 | std::uint32_t(q[1]) << 16 | std::uint32_t(q[2]) << 8 | q[3];
    };
    const bool signedOffsets = p[0] != 0;
    // A claimed count is cut to the whole entries present: 28 bytes hold at most 2.
    const std::uint64_t entries = std::min<std::uint64_t>(be32(p + 4), (length - 8) / 8);
    offsets.reserve(samples);
    for (std::uint64_t e = 0; e < entries && offsets.size() < samples; ++e) {
        const std::uint32_t count = be32(p + 8 + 8 * e);
        const std::uint32_t raw = be32(p + 12 + 8 * e);
        // Raw 0xFFFFFFFF is -1 when signed, 4294967295 otherwise.
        const std::int64_t offset = signedOffsets ? std::int64_t(std::int32_t(raw)) : std::int64_t(raw);
        for (std::uint32_t i = 0; i < count && offsets.size() < samples; ++i) offsets.push_back(offset);
    }
    // Without entries every sample gets 0.
    offsets.resize(samples, offsets.empty() ? 0 : offsets.back());
    return offsets;
}

}  // namespace qb::sources
