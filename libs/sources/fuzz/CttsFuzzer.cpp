// A movie's 'ctts' payload as outside input. The first four bytes give the number of video
// samples (the movie's sample table has bounded it by then; kept small here so that a run
// tries payloads, not allocations), the rest is the payload. Past a header there is one
// offset per sample, each one a payload entry's, or 0 when no entry gives one.
#include "libs/sources/DisplayOffsets.h"

#include <cstdint>
#include <set>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto be32 = [](const std::uint8_t* q) {
        return std::uint32_t(q[0]) << 24 | std::uint32_t(q[1]) << 16 | std::uint32_t(q[2]) << 8 | q[3];
    };
    if (size < 4) return 0;
    const std::uint32_t samples = be32(data) % 65536;
    const std::uint8_t* payload = data + 4;
    const std::uint64_t length = size - 4;
    const auto offsets = qb::sources::displayOffsetsFromCtts(payload, length, samples);
    if (length < 8) {
        if (!offsets.empty()) __builtin_trap();
        return 0;
    }
    if (offsets.size() != samples) __builtin_trap();
    std::set<std::int64_t> given;
    for (std::uint64_t at = 8; at + 8 <= length; at += 8) {
        const std::uint32_t raw = be32(payload + at + 4);
        given.insert(payload[0] ? std::int64_t(std::int32_t(raw)) : std::int64_t(raw));
    }
    for (std::int64_t o : offsets)
        if (o != 0 && !given.count(o)) __builtin_trap();
    return 0;
}
