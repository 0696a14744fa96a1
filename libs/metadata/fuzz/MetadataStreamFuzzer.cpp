// Feeds arbitrary bytes to the tuple stream reader, then checks that whatever it read writes
// back as a stream that reads again without fault.
#include "libs/metadata/MetadataTupleStream.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    // The first two bytes choose how much of the buffer the caller claims as the stream, so
    // continuation markers get room to act.
    const std::size_t claimed = (std::size_t(data[0]) << 8 | data[1]) % (size - 1);
    const std::span<const std::uint8_t> buffer(data + 2, size - 2);
    std::error_code ec;
    qb::myGUID guid;
    const qb::Dictionary tags = qb::MetadataTupleStream::read(buffer, std::int64_t(claimed), &guid, ec);
    auto written = qb::MetadataTupleStream::write(tags, ec);
    if (!written) return 0;
    qb::MetadataTupleStream::read(*written, std::int64_t(written->size()), nullptr, ec);
    if (ec) std::abort();
    return 0;
}
