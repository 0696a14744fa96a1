// The developers' diagnostics: list a movie's GUIDs, or break them in fixed patterns to make
// test material for the repair.
#include "QTRepairMovie.h"

#include "QTFileHandler.h"
#include "platform/Uuid.h"
#include "libs/common/SampleWalk.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qb::repair {
namespace {

// Closes the descriptor on every return path and ignores the result; the one diagnostic that
// writes calls fsync itself first.
struct ScopedFd {
    int fd;
    ~ScopedFd()
    {
        if (fd >= 0) ::close(fd);
    }
};

// Assembles the value byte by byte, whatever the host's byte order: 78 56 34 12 gives 0x12345678.
std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

}  // namespace

bool QTRepairMovie::readFromFile(const std::filesystem::path& path)
{
    std::fprintf(stderr, "read file %s\n", path.c_str());
    SampleTables tables;
    ScopedFd movie{openMovie(path, tables, Walk::Document)};
    if (movie.fd < 0) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error_.c_str());
        return false;
    }
    const auto& offsets = tables.chunkOffsets.offsets;
    // Movies with 64-bit chunk offsets or fewer than two chunks are not listed, yet count as
    // success.
    if (tables.offsets64 || offsets.size() < 2) return true;
    constexpr std::uint32_t kGUID = 'G' | 'U' << 8 | 'I' << 16 | std::uint32_t('D') << 24;
    // The index serves both the chunk offsets and the sample sizes, so it must stay below both
    // counts.
    const std::size_t count = std::min<std::size_t>({offsets.size(), 10, tables.sampleCount()});
    for (std::size_t i = 0; i < count; ++i) {
        // Capped to the size of the block below, so a GUID further into the sample is not listed.
        const std::uint32_t size = std::min<std::uint32_t>(tables.sizeOf(std::uint32_t(i)), 4096);
        if (!tables.insideMediaData(offsets[i], size)) continue;
        std::uint8_t block[4096];
        if (!readExactly(movie.fd, offsets[i], block, size)) continue;
        std::uint32_t tupleSize = 0;
        std::uint8_t type = 0;
        const std::uint8_t* g = MetaDataFindInSample(block, std::int32_t(size), kGUID, &tupleSize, &type);
        if (!g || tupleSize != 16) continue;
        // The first three GUID fields are printed as little-endian numbers and the last eight
        // bytes in stored order. The offset is that of the value within the sample.
        std::fprintf(stderr, "Sample: %2zu offset %2td %08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x\n", i,
                     g - block, le32(g), unsigned(g[4] | g[5] << 8), unsigned(g[6] | g[7] << 8), g[8], g[9], g[10],
                     g[11], g[12], g[13], g[14], g[15]);
    }
    return true;
}

bool QTRepairMovie::logGUIDs_ForDebug(const std::filesystem::path& path)
{
    SampleTables tables;
    ScopedFd movie{openMovie(path, tables, Walk::Debug)};
    if (movie.fd < 0) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error_.c_str());
        return false;
    }
    return tables.forEachSample(
        [&](const SampleTables::Sample& s) {
            if (!tables.offsets64 && s.indexInChunk == 0)
                std::fprintf(stderr, "Chunk:%05u ContainsNumSamples:%05u\n", s.chunk, s.chunkSamples);
            // Cleared for each frame, so one without a GUID prints sixteen zeros and not its
            // predecessor's value.
            GUIDBytes g{};
            readGUID(g, movie.fd, s.offset, s.size);
            std::fprintf(stderr, "Frame:%05u GUID:", s.index);
            // Bytes are printed as signed decimals, so 0xFF appears as -1.
            for (std::size_t i = 0; i < g.size(); ++i)
                std::fprintf(stderr, i ? " %d" : "%d", int(std::int8_t(g[i])));
            std::fputc('\n', stderr);
            return true;
        },
        error_);
}

bool QTRepairMovie::breakMOV_ForDebug(const std::filesystem::path& path, int breakType)
{
    SampleTables tables;
    ScopedFd movie{openMovie(path, tables, Walk::Debug)};
    if (movie.fd < 0) return false;
    // An unknown pattern writes nothing and still reports success.
    if (breakType < 0 || breakType > 2) return true;
    GUIDBytes firstGUID{};
    std::string error;
    // The callback returns false to stop the walk after the first frame, whose GUID is the base
    // for patterns 0 and 1.
    tables.forEachSample(
        [&](const SampleTables::Sample& s) { return readGUID(firstGUID, movie.fd, s.offset, s.size), false; },
        error);
    const GUIDBytes stray = platform::randomUuid();
    // Rounds down: with five frames half is 2, so pattern 0 changes frames 2, 3 and 4.
    const std::uint32_t half = tables.sampleCount() / 2;
    bool written = true;
    const bool walked = tables.forEachSample(
        [&](const SampleTables::Sample& s) {
            // Frames the pattern does not pick are rewritten too, with the first frame's GUID.
            GUIDBytes g = firstGUID;
            if (breakType == 0 && s.index >= half) g = stray;
            if (breakType == 1 && s.index == 0) g = stray;
            if (breakType == 2) g = platform::randomUuid();
            // Kept outside the callback so that the final result can tell a failed write. A frame
            // without the tag is no failure.
            written = overwriteGUID(g, movie.fd, s.offset, s.size);
            return written;
        },
        error_);
    // The flush is attempted only when every frame was handled, and its failure fails the call.
    return walked && written && ::fsync(movie.fd) == 0;
}

}  // namespace qb::repair
