// A still's whole decode from arbitrary bytes, in both formats the sources send: the JPEG
// header's size against the picture cap, libturbojpeg's decode and the conversion after it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "libs/runtime/FourCC.h"
#include "libs/sources/JpegStill.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const auto format = data[0] & 1 ? qb::runtime::k2vuy : qb::runtime::kBGRA;
    qb::runtime::tVFInfo info;
    const auto frame = qb::sources::decodeStill(bytes, format, info);
    const auto header = qb::sources::stillHeaderSize(bytes);
    // A picture that decodes has the size its header gives.
    if (frame && (!header || frame->width() != header->width || frame->height() != header->height)) __builtin_trap();
    return 0;
}
