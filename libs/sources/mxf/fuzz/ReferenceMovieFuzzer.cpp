// A card clip's reference movie data as outside input: a project keeps it and hands it back.
#include <cstdint>

#include "libs/sources/mxf/MxfReferenceMovie.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto movie = qb::sources::readMxfReferenceMovie(qb::Data(data, data + size), &error);
    if (movie) {
        for (const auto& s : movie->video)
            if (s.file >= movie->files.size()) __builtin_trap();
        for (const auto& track : movie->sound)
            for (const auto& b : track)
                if (b.file >= movie->files.size()) __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();
    }
    return 0;
}
