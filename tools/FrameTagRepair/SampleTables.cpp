/*
 * Decides whether tables read from a movie may be used: checks on counts and chunk order come
 * first, because the sample walk after them indexes by those tables, and then each visited sample
 * must lie in a media payload.
 */
#include "SampleTables.h"

namespace qb::repair {

bool SampleTables::insideMediaData(std::uint64_t offset, std::uint64_t size) const
{
    // Subtracting from end, once offset <= end is known, avoids the overflow that offset + size
    // could have.
    for (const auto& [begin, end] : mediaData)
        if (offset >= begin && offset <= end && size <= end - offset) return true;
    return false;
}

bool SampleTables::validate(std::string& error) const
{
    if (sampleSize.sampleSize == 0 && sampleSize.sizes.size() != sampleCount()) {
        error = "the sample-size table is shorter than its count";
        return false;
    }
    if (sampleCount() == 0) {
        error = "the movie has no samples";
        return false;
    }
    // First chunks must rise from 1, or the walk's switch points would be meaningless.
    const auto& entries = samplesToChunk.entries;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (i == 0 ? entries[0].firstChunk != 1 : entries[i].firstChunk <= entries[i - 1].firstChunk) {
            error = "the sample-to-chunk table is out of order";
            return false;
        }
    // forEachSample() also answers true when the visitor stops it, so a bad sample needs its own
    // flag.
    bool ok = true;
    const bool walked = forEachSample(
        [&](const Sample& s) {
            if (s.size == 0 || !insideMediaData(s.offset, s.size)) {
                error = "sample " + std::to_string(s.index) + " lies outside the media data";
                ok = false;
            }
            return ok;
        },
        error);
    return walked && ok;
}

}  // namespace qb::repair
