#pragma once
// The movie of a still sequence: one video sample of 1001/30000 s per still, each referring to
// its own file. Its stored form is a reference movie in the movie file format: a 'moov' atom
// whose one video track has a data reference ('url ', a file URL) and a sample description
// per still, so that the still's whole file is the sample. Reading it back checks every size
// and index against the bytes it has.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "libs/common/Value.h"
#include "libs/runtime/FourCC.h"

namespace qb::sources {

struct StillSequenceMovie {
    struct Still {
        std::filesystem::path path;
        std::uint32_t size = 0;  // bytes, when the movie was made
    };
    std::vector<Still> stills;
    qb::runtime::FourCC codec = qb::runtime::fourCC("jpeg");
    std::uint32_t width = 0, height = 0;
};

qb::Data writeReferenceMovie(const StillSequenceMovie& movie);
// The sample description of a still (the 86-byte image description, with its size and codec),
// naming data reference `dataReference` (from 1).
qb::Data stillSampleDescription(const StillSequenceMovie& movie, std::uint16_t dataReference);
// Nothing when the bytes are not such a movie.
std::optional<StillSequenceMovie> readReferenceMovie(std::span<const std::uint8_t> bytes);

}  // namespace qb::sources
