#pragma once
// QBHD movies for the repair tests: frames from our encoder (mono or stereo, each carrying a
// GUID and a unique frame number), written by MovieWriter64 or laid out here with a chosen
// atom order, chunk layout and offset width, so every layout the repair meets can be made.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qbtest {

using Bytes = std::vector<std::uint8_t>;
using GUID = std::array<std::uint8_t, 16>;

// Frame i carries `guids[i]` and number firstNumber + i; each eye width x eyeHeight, random
// pixels when small, a noisy gradient (camera-like sample sizes) when large.
std::vector<Bytes> encodeFrames(const std::vector<GUID>& guids, std::uint32_t firstNumber, bool stereo,
                                int width = 48, int eyeHeight = 16);
GUID guidOf(std::uint8_t seed);

bool writeWithMovieWriter64(const std::string& path, const std::vector<Bytes>& frames, int width = 48,
                            int eyeHeight = 16);

struct Layout {
    bool wide = true;                          // 'wide' before 'mdat'
    bool co64 = false;                         // 64-bit chunk offsets
    bool tablesFirst = false;                  // stts, stsc, stsz (else stsz, stsc)
    bool moovFirst = false;                    // 'moov' before 'mdat'
    std::vector<std::uint32_t> samplesPerChunk;  // empty: all frames in one chunk
    bool uniformSize = false;                  // stsz with one size (frames must be equal)
    // Bytes between chunks that look like a GUID tuple, to catch writes outside the frames.
    Bytes gap = {'G', 'U', 'I', 'D', 16, 0, 0, 'G', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
};

// Where frame i lies in the file written by buildMovie.
struct Built {
    Bytes file;
    std::vector<std::uint64_t> offsets;
};
Built buildMovie(const std::vector<Bytes>& frames, const Layout& layout);

Bytes readFile(const std::string& path);
void writeFile(const std::string& path, const Bytes& bytes);

// Offsets of the values of every "GUID" (16-byte) and "UFRM" (4-byte) tuple in the bytes, found
// by their tuple headers alone, independently of the repair's walker.
std::vector<std::size_t> tupleValues(const Bytes& bytes, const char* tag);

// ffprobe's packet list (positions, sizes, times) of the movie.
std::string probePackets(const std::string& path);

}  // namespace qbtest
