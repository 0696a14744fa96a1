// An MXF file's KLV structure and index table segments as outside input.
#include <cstdint>

#include "libs/sources/mxf/MxfKlvIndex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qb::sources::MxfKlvIndex index = qb::sources::parseMxfKlvIndex(data, size);
    for (const auto& u : index.units)
        if (u.fileOffset < 0 || std::uint64_t(u.fileOffset) + u.size > size) __builtin_trap();
    return 0;
}
