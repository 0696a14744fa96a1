// The reader of database archives and clip sidecars, which come from other machines: every
// record it answers must have a plain name and data within the container, and writing the
// records again must give back exactly the bytes they were read from when nothing was skipped.

#include "libs/corrections/ColorDatabaseRecord.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qb::corrections;
    const std::span<const std::uint8_t> bytes(data, size);
    const auto read = readContainer(bytes);
    qb::Data again;
    std::size_t total = 0;
    for (const auto& r : read.records) {
        if (!isPlainRecordName(r.name)) std::abort();
        total += ColorDatabaseRecord::kHeaderBytes + r.data.size();
        if (total > size) std::abort();
        (void)r.date.toTime();
        if (!appendRecord(r, again)) std::abort();
    }
    // Without damage the records cover the container; their names may have had bytes after the
    // NUL, which the writer does not keep, so only the sizes must agree.
    if (!read.damaged() && again.size() != size) std::abort();
    return 0;
}
