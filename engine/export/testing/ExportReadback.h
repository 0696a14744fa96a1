#pragma once
// For tests only: reading exported movies back as outside tools and our own decoder see them.
// ffprobe describes a movie, ffmpeg decodes H.264 to raw BGRA frames, our codec decodes the
// intermediate movies sample by sample, and a fixture clip's colour names its source frame.

#include "codec/testing/MovieFixtures.h"
#include "engine/render/testing/PipelineTestSupport.h"

#include "codec/QBHDCodec.h"
#include "libs/movieio/MovieReader64.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace pipelinetest {

inline std::string run(const std::string& command)
{
    std::string out;
    if (FILE* f = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        pclose(f);
    }
    return out;
}

inline std::string probe(const std::filesystem::path& movie, const std::string& args)
{
    return run("ffprobe -v error " + args + " -of default=nw=1 '" + movie.string() + "' 2>&1");
}

// Every frame of a movie as ffmpeg decodes it, w x h BGRA each.
inline std::vector<Bytes> ffmpegFrames(const std::filesystem::path& movie, unsigned width, unsigned height)
{
    const std::filesystem::path raw = movie.string() + ".bgra";
    std::vector<Bytes> frames;
    if (!ffmpeg({"-i", movie.string(), "-f", "rawvideo", "-pix_fmt", "bgra", raw.string()})) return frames;
    const Bytes bytes = readFile(raw);
    std::filesystem::remove(raw);
    const std::size_t size = std::size_t(width) * height * 4;
    for (std::size_t at = 0; at + size <= bytes.size(); at += size)
        frames.emplace_back(bytes.begin() + long(at), bytes.begin() + long(at + size));
    return frames;
}

// Every sample of an intermediate-codec movie decoded by our codec at full size, BGRA; the list
// stops at the first sample that does not read or decode.
inline std::vector<Bytes> codecFrames(const std::filesystem::path& movie, int* width = nullptr, int* height = nullptr)
{
    std::vector<Bytes> frames;
    CQuickTimeVideoReader* reader = nullptr;
    if (QTVFileOpen(&reader, movie.c_str()) != 0) return frames;
    uint32_t count = 0;
    QTVGetVideoFrameCount(reader, &count);
    QBHD_Decoder* decoder = nullptr;
    QBHD_OpenDecoder(&decoder, nullptr);
    for (uint32_t f = 0; f < count; ++f) {
        uint8_t* sample = nullptr;
        uint32_t size = 0;
        int w = 0, h = 0;
        QBHD_PixelFormat fmt = 0;
        if (QTVReadVideoSampleAtIndex(reader, int32_t(f), &sample, &size) != 0) break;
        bool ok = false;
        if (QBHD_PrepareToDecode(decoder, 0, 0, 'B' << 24 | 'G' << 16 | 'R' << 8 | 'A', 1, 0, sample, size, &w, &h,
                                 &fmt) == 0) {
            Bytes pixels(std::size_t(w) * h * 4);
            if (QBHD_DecodeSample(decoder, sample, size, pixels.data(), w * 4) == 0) {
                frames.push_back(std::move(pixels));
                if (width) *width = w;
                if (height) *height = h;
                ok = true;
            }
        }
        free(sample);
        if (!ok) break;
    }
    QBHD_CloseDecoder(decoder);
    QTVReadFileClose(reader);
    return frames;
}

// The (B, G, R) of the centre pixel of a w x h BGRA frame.
inline std::array<int, 3> centreOf(const Bytes& frame, unsigned width, unsigned height)
{
    const std::size_t at = (std::size_t(height / 2) * width + width / 2) * 4;
    return {frame[at], frame[at + 1], frame[at + 2]};
}

// The centre pixel (B, G, R) of every sample of an intermediate-codec movie.
inline std::vector<std::array<int, 3>> decodedColours(const std::filesystem::path& movie)
{
    int w = 0, h = 0;
    std::vector<std::array<int, 3>> colours;
    for (const Bytes& f : codecFrames(movie, &w, &h)) colours.push_back(centreOf(f, unsigned(w), unsigned(h)));
    return colours;
}

// The source frame of the fixture clip whose colour this is (-1 for none), each component
// within `tolerance`.
inline int sourceFrameOf(const std::array<int, 3>& c, unsigned frames, int tolerance = 3)
{
    for (unsigned i = 0; i < frames; ++i) {
        const auto k = qbfixture::colourOf(i);
        if (std::abs(c[0] - k[0]) <= tolerance && std::abs(c[1] - k[1]) <= tolerance &&
            std::abs(c[2] - k[2]) <= tolerance)
            return int(i);
    }
    return -1;
}

}  // namespace pipelinetest
