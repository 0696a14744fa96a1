// The codec's display override file: tagged tuples read for the current 3D display type.
#include "engine/render/QBMediaPlayer3DDisplayTypeUtilities.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const unsigned type = QBMediaPlayerQuorbeamCodec3DDisplayTypeUtilities::Get3DDisplayTypeFromBytes({data, size});
    // Every answer is one of the display types.
    if (type < 8 || type > 0x20000 || (type & (type - 1)) != 0) __builtin_trap();
    return 0;
}
