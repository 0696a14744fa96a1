#pragma once
// Distinct QBHD samples of one of ffmpeg's test patterns with noise (RGB 4:4:4, quality 4), for
// benchmarks that build movies of them: the codec's real work on realistic frames.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/QBHDCodec.h"

namespace qb::bench {

// `count` encoded frames of `pattern` at w × h, or none when ffmpeg or the encoder fails. The
// raw frames pass through `raw`, which is removed afterwards. A stereo frame carries both eyes,
// the right one the pattern's next frame (the picture moved on, as two cameras apart see it).
// `tuples`, when given, are carried by every sample, as a camera writes its clip's settings.
inline std::vector<std::vector<std::uint8_t>> qbhdPatternFrames(unsigned w, unsigned h, const std::string& pattern,
                                                                unsigned count, const std::filesystem::path& raw,
                                                                bool stereo = false, QBHD_Metadata* tuples = nullptr)
{
    using Bytes = std::vector<std::uint8_t>;
    const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i '" + pattern + "=size=" + std::to_string(w) +
                            "x" + std::to_string(h) + ":rate=25,noise=alls=12:allf=t' -frames:v " +
                            std::to_string(count) + " -pix_fmt bgra -f rawvideo '" + raw.string() + "'";
    if (std::system(cmd.c_str()) != 0) return {};
    std::ifstream in(raw, std::ios::binary);
    Bytes all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(raw);
    const std::size_t size = std::size_t(w) * h * 4;
    if (all.size() < size * count) return {};
    QBHD_Encoder* enc = nullptr;
    if (QBHD_OpenEncoder(&enc, nullptr) != 0) return {};
    bool ok = QBHD_PrepareToEncode(enc, int(w), int(h), 'B' << 24 | 'G' << 16 | 'R' << 8 | 'A', QBHD_ENCODED_RGB444,
                                   stereo ? QBHD_FLAG_STEREO : 0, 4) == 0;
    if (ok && tuples) ok = QBHD_MetadataAttach(enc, tuples) == 0;
    std::vector<Bytes> frames;
    Bytes pair(stereo ? 2 * size : 0);
    for (unsigned i = 0; ok && i < count; ++i) {
        const void* data = nullptr;
        size_t n = 0;
        if (stereo) {
            // The left eye above the right, in one image.
            std::copy_n(all.data() + i * size, size, pair.data());
            std::copy_n(all.data() + ((i + 1) % count) * size, size, pair.data() + size);
            ok = QBHD_EncodeSampleInBuffer(enc, pair.data(), pair.size(), int(w * 4)) == 0;
        } else {
            ok = QBHD_EncodeSample(enc, all.data() + i * size, int(w * 4)) == 0;
        }
        ok = ok && QBHD_GetSampleData(enc, &data, &n) == 0;
        if (ok) frames.emplace_back(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + n);
    }
    QBHD_CloseEncoder(enc);
    if (!ok) frames.clear();
    return frames;
}

}  // namespace qb::bench
