#pragma once
// The video sample description each output codec gets: one table per writer library, as each
// library has its own compressor names and depth rule.

#include "libs/movieio/MovieLibraryTypes.h"

#include <cstdint>

namespace qbmovieio {

struct VideoFormat {
    uint32_t codec;
    uint32_t vendor;
    uint16_t version;
    uint16_t revision;
    const char* name;
    uint16_t depth;
};

// MovieWriter64: format 0 is 32-bit deep only when asked with optimise 2.
VideoFormat Writer64VideoFormat(QBQT_EncoderFormat format, QBQT_FCP_Optimize optimize, uint32_t height);
// MovieWriter32: format 0 is 32-bit deep when asked with 2, or (unless forced to 24 with 1)
// when the frame is larger than 1920 x 1080; the other codecs leave the depth to the codec (0).
VideoFormat Writer32VideoFormat(QBQT_EncoderFormat format, QBQT_FCP_Optimize optimize, uint32_t width,
                                uint32_t height);

}  // namespace qbmovieio
