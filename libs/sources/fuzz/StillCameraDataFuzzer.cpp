// The camera data and header of a still from arbitrary bytes: the make and model at their
// fixed places, the EXIF segment walk and libexif's reading of it, and the JPEG header.
#include <cstddef>
#include <cstdint>
#include <span>

#include "libs/sources/JpegStill.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const qb::sources::StillCameraData d = qb::sources::readStillCameraData(bytes);
    volatile std::size_t sink = d.make.size() + d.model.size() + (d.software ? d.software->size() : 0);
    (void)sink;
    (void)qb::sources::stillHeaderSize(bytes);
    return 0;
}
