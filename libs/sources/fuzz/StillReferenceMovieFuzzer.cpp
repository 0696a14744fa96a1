// A still sequence's stored movie from arbitrary bytes (it comes back from project files).
#include <cstddef>
#include <cstdint>
#include <span>

#include "libs/sources/StillSequenceMovie.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto movie = qb::sources::readReferenceMovie(std::span<const std::uint8_t>(data, size));
    // What reads back writes out again and reads back the same.
    if (movie) {
        const auto again = qb::sources::readReferenceMovie(qb::sources::writeReferenceMovie(*movie));
        if (!again || again->stills.size() != movie->stills.size()) __builtin_trap();
    }
    return 0;
}
