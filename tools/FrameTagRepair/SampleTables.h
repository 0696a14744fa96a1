#pragma once
// The video track's sample-to-chunk, sample-size and chunk-offset tables as read from the
// movie, with the walk that turns them into sample positions. The walk follows the chunks in
// table order, as the movie's own readers do, and checks every sample against the tables'
// counts and the media data before anyone writes.

#include "libs/movie/SampleTableAtom.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qb::repair {

struct SampleTables {
    QuorbeamQuickTime64Atom::SampleToChunkAtom samplesToChunk;
    QuorbeamQuickTime64Atom::SampleSizeAtom sampleSize;
    QuorbeamQuickTime64Atom::ChunkOffsetAtom chunkOffsets;
    bool offsets64 = false;
    // Payload ranges [begin, end) of the top-level 'mdat' atoms: no sample may leave them.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> mediaData;

    std::uint32_t sampleCount() const { return sampleSize.numberOfEntries; }
    std::uint32_t sizeOf(std::uint32_t index) const
    {
        return sampleSize.sampleSize ? sampleSize.sampleSize : sampleSize.sizes[index];
    }

    struct Sample {
        std::uint32_t index;  // over the whole movie, from 0
        std::uint64_t offset;
        std::uint32_t size;
        std::uint32_t chunk;        // chunk number, from 1
        std::uint32_t indexInChunk;
        std::uint32_t chunkSamples; // samples in this chunk
    };

    // Calls `visit(sample)` for each sample in chunk order; stops when it answers false.
    // Answers false (with `error`) when the tables disagree: a run of chunks naming more
    // samples than the size table holds, or fewer in all.
    template <class Visit>
    bool forEachSample(Visit&& visit, std::string& error) const;

    // Checks the whole walk: every sample non-empty and inside one 'mdat' payload.
    bool validate(std::string& error) const;
    bool insideMediaData(std::uint64_t offset, std::uint64_t size) const;
};

template <class Visit>
bool SampleTables::forEachSample(Visit&& visit, std::string& error) const
{
    const auto& entries = samplesToChunk.entries;
    const auto& offsets = chunkOffsets.offsets;
    if (entries.empty() || offsets.empty()) {
        error = "the sample tables are empty";
        return false;
    }
    const std::uint32_t total = sampleCount();
    std::size_t next = 1;  // the sample-to-chunk entry that takes over at its first chunk
    std::uint32_t perChunk = entries[0].samplesPerChunk;
    std::uint32_t index = 0;
    for (std::size_t k = 0; k < offsets.size(); ++k) {
        const std::uint64_t chunk = k + 1;
        while (next < entries.size() && chunk >= entries[next].firstChunk) perChunk = entries[next++].samplesPerChunk;
        std::uint64_t offset = offsets[k];
        for (std::uint32_t s = 0; s < perChunk; ++s, ++index) {
            if (index >= total) {
                error = "the chunks hold more samples than the size table lists";
                return false;
            }
            const std::uint32_t size = sizeOf(index);
            if (!visit(Sample{index, offset, size, std::uint32_t(chunk), s, perChunk})) return true;
            offset += size;
        }
    }
    if (index != total) {
        error = "the chunks hold fewer samples than the size table lists";
        return false;
    }
    return true;
}

}  // namespace qb::repair
