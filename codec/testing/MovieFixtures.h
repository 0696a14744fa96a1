#pragma once
// For tests only: small real movies of the intermediate codec, written with the codec's own
// encoder and the movie library's writer (or, for AVI, laid out by hand), and samples encoded
// straight from pictures. Every frame is one flat colour that depends on its index, so a
// decoded picture can be told apart from its neighbours.

#include "codec/QBHDCodec.h"
#include "libs/movie/QuickTimeWriter.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace qbfixture {

// A metadata tuple for every frame: tag text, the codec's type code, payload.
struct Tuple {
    const char* tag;
    uint32_t type;
    std::vector<uint8_t> payload;
};

inline uint32_t tagOf(const char* s)
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

inline std::vector<uint8_t> word(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// The flat BGRA colour of frame `i`.
inline std::vector<uint8_t> colourOf(unsigned i)
{
    return {uint8_t(40 + 50 * (i % 4)), uint8_t(200 - 30 * (i % 5)), uint8_t(90 + 40 * (i % 3)), 255};
}

// One encoded sample of a BGRA picture (RGB 4:4:4, near lossless). A stereo picture is the two
// eyes stacked, left above right, each `height` rows.
inline std::vector<uint8_t> encodePicture(int width, int height, const std::vector<uint8_t>& pixels,
                                          const std::vector<Tuple>& tuples = {}, bool stereo = false)
{
    QBHD_Encoder* enc = nullptr;
    QBHD_Metadata* md = nullptr;
    std::vector<uint8_t> out;
    if (QBHD_OpenEncoder(&enc, nullptr) != 0) return out;
    if (!tuples.empty() && QBHD_MetadataOpen(&md) == 0) {
        for (const auto& t : tuples) QBHD_MetadataAdd(md, tagOf(t.tag), t.type, t.payload.size(), t.payload.data(), 0);
        QBHD_MetadataAttach(enc, md);
    }
    const void* data = nullptr;
    size_t size = 0;
    const unsigned flags = stereo ? QBHD_FLAG_STEREO : 0;
    if (QBHD_PrepareToEncode(enc, width, height, 'B' << 24 | 'G' << 16 | 'R' << 8 | 'A', QBHD_ENCODED_RGB444, flags, 5) ==
            0 &&
        QBHD_EncodeSample(enc, pixels.data(), width * 4) == 0 && QBHD_GetSampleData(enc, &data, &size) == 0)
        out.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    if (md) QBHD_MetadataClose(md);
    QBHD_CloseEncoder(enc);
    return out;
}

// One encoded sample of a flat picture of frame i's colour.
inline std::vector<uint8_t> encodeFrame(int width, int height, unsigned i, const std::vector<Tuple>& tuples = {},
                                        bool stereo = false)
{
    std::vector<uint8_t> pixels(size_t(width) * (stereo ? 2 * height : height) * 4);
    const auto c = colourOf(i);
    for (size_t p = 0; p < pixels.size(); p += 4) std::copy(c.begin(), c.end(), pixels.begin() + long(p));
    return encodePicture(width, height, pixels, tuples, stereo);
}

struct MovieSpec {
    int width = 64, height = 48;
    unsigned frames = 3;
    unsigned frameDuration = 1, timeScale = 25;  // 25 frames per second
    std::vector<Tuple> tuples;
    // Every frame the picture of frame 0: long movies made quickly.
    bool sameFrames = false;
    // Audio: none when the rate is 0; 16-bit little-endian stereo of `audioFrames` frames whose
    // sample k of channel c is k * 2 + c.
    unsigned audioRate = 0;
    unsigned audioFrames = 0;
    unsigned audioBits = 16;
    bool audioBigEndian = false;
    // Stereo frames of these two flat BGRA colours (left eye, right eye) when given.
    std::vector<uint8_t> leftColour, rightColour;
    // Every frame this BGRA picture of width x height when given (a test pattern).
    std::vector<uint8_t> picture;
};

// One stereo sample: each eye width x height of its flat BGRA colour.
inline std::vector<uint8_t> encodeStereoFrame(int width, int height, const std::vector<uint8_t>& left,
                                              const std::vector<uint8_t>& right)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 2 * 4);
    for (size_t p = 0; p < pixels.size(); p += 4) {
        const auto& c = p < pixels.size() / 2 ? left : right;
        std::copy(c.begin(), c.end(), pixels.begin() + long(p));
    }
    QBHD_Encoder* enc = nullptr;
    std::vector<uint8_t> out;
    if (QBHD_OpenEncoder(&enc, nullptr) != 0) return out;
    const void* data = nullptr;
    size_t size = 0;
    if (QBHD_PrepareToEncode(enc, width, height, 'B' << 24 | 'G' << 16 | 'R' << 8 | 'A', QBHD_ENCODED_RGB444,
                             QBHD_FLAG_STEREO, 5) == 0 &&
        QBHD_EncodeSampleInBuffer(enc, pixels.data(), pixels.size(), width * 4) == 0 &&
        QBHD_GetSampleData(enc, &data, &size) == 0)
        out.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    QBHD_CloseEncoder(enc);
    return out;
}

// A movie of the intermediate codec; false when anything failed.
inline bool writeMovie(const std::string& path, const MovieSpec& spec)
{
    using namespace QuorbeamQuickTime64Atom;
    BasicQuickTimeWriter<SyncFileWriter> writer;
    if (writer.Create(path.c_str()) != 0 ||
        writer.PrepareWriterForVideo(uint32_t(spec.width), uint32_t(spec.height), spec.frameDuration, spec.timeScale, 1,
                                     1, 24, FourCC("QBHD"), FourCC("quor"), 1, "Quorbeam HD") != 0)
        return false;
    const unsigned bytes = spec.audioBits / 8;
    if (spec.audioRate &&
        writer.PrepareWriterForAudio(1, 2, bytes, uint16_t(spec.audioBits), spec.audioRate,
                                     spec.audioBigEndian ? SoundSampleDescription::kTwos : SoundSampleDescription::kSowt,
                                     spec.audioBigEndian ? SoundSampleDescription::kBigEndian
                                                         : SoundSampleDescription::kLittleEndian) != 0)
        return false;
    writer.defaultVideoSampleDuration = spec.frameDuration;
    std::vector<uint8_t> sample;
    for (unsigned i = 0; i < spec.frames; ++i) {
        if (!spec.picture.empty()) {
            if (i == 0) sample = encodePicture(spec.width, spec.height, spec.picture, spec.tuples);
        } else if (!spec.leftColour.empty())
            sample = encodeStereoFrame(spec.width, spec.height, spec.leftColour, spec.rightColour);
        else if (i == 0 || !spec.sameFrames)
            sample = encodeFrame(spec.width, spec.height, i, spec.tuples);
        QuickTimeMediaSampleBuffer buffer;
        if (sample.empty() || buffer.Alloc(sample.size(), sample.data()) != 0 || writer.WriteVideoSample(buffer, 0) != 0)
            return false;
    }
    if (spec.audioRate) {
        // In chunks of 1024 frames, so that reads cross chunk boundaries.
        for (unsigned at = 0; at < spec.audioFrames; at += 1024) {
            const unsigned n = std::min(1024u, spec.audioFrames - at);
            std::vector<uint8_t> pcm(size_t(n) * 2 * bytes);
            for (unsigned k = 0; k < n; ++k)
                for (unsigned c = 0; c < 2; ++c) {
                    const uint32_t v = (at + k) * 2 + c;
                    for (unsigned b = 0; b < bytes; ++b)
                        pcm[(size_t(k) * 2 + c) * bytes + b] =
                            uint8_t(v >> (8 * (spec.audioBigEndian ? bytes - 1 - b : b)));
                }
            QuickTimeMediaSampleBuffer buffer;
            if (buffer.Alloc(pcm.size(), pcm.data()) != 0 || writer.WriteAudioFrames(buffer, 0, n) != 0) return false;
        }
    }
    return writer.Close() == 0;
}

// An AVI of the intermediate codec with an 'idx1' index. An empty entry of `samples` is an
// empty chunk (a repeated frame). `handler` is the stream header's code (0 leaves only the
// bitmap's compression code); both are the bytes "QBHD" unless given.
struct AviSpec {
    int width = 64, height = 48;
    uint32_t scale = 1001, rate = 30000;  // the stream header's pair
    uint32_t handler = 0x44484251u, compression = 0x44484251u;
    std::vector<std::vector<uint8_t>> samples;
};

inline bool writeAvi(const std::string& path, const AviSpec& spec)
{
    std::vector<uint8_t> b;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    auto code = [&](const char* c) { b.insert(b.end(), c, c + 4); };
    auto patch = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    const uint32_t n = uint32_t(spec.samples.size());
    code("RIFF");
    const size_t riffSize = b.size();
    put32(0);
    code("AVI ");
    code("LIST");
    const size_t hdrlSize = b.size();
    put32(0);
    code("hdrl");
    code("avih");
    put32(56);
    put32(33367);  // microseconds per frame
    for (int i = 0; i < 3; ++i) put32(0);
    put32(n);  // total frames
    put32(0);
    put32(1);  // streams
    put32(0);
    put32(uint32_t(spec.width));
    put32(uint32_t(spec.height));
    for (int i = 0; i < 4; ++i) put32(0);
    code("LIST");
    const size_t strlSize = b.size();
    put32(0);
    code("strl");
    code("strh");
    put32(56);
    code("vids");
    put32(spec.handler);
    put32(0);
    put16(0);
    put16(0);
    put32(0);
    put32(spec.scale);
    put32(spec.rate);
    put32(0);
    put32(n);
    put32(0);
    put32(0);
    put32(0);
    for (int i = 0; i < 4; ++i) put16(0);
    code("strf");
    put32(40);
    put32(40);
    put32(uint32_t(spec.width));
    put32(uint32_t(spec.height));
    put16(1);
    put16(24);
    put32(spec.compression);
    for (int i = 0; i < 5; ++i) put32(0);
    patch(strlSize, uint32_t(b.size() - strlSize - 4));
    patch(hdrlSize, uint32_t(b.size() - hdrlSize - 4));
    code("LIST");
    const size_t moviSize = b.size();
    put32(0);
    const size_t moviCode = b.size();
    code("movi");
    std::vector<std::pair<uint32_t, uint32_t>> index;  // offset from 'movi', size
    for (const auto& s : spec.samples) {
        index.emplace_back(uint32_t(b.size() - moviCode), uint32_t(s.size()));
        code("00dc");
        put32(uint32_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        if (s.size() & 1) b.push_back(0);
    }
    patch(moviSize, uint32_t(b.size() - moviSize - 4));
    code("idx1");
    put32(n * 16);
    for (const auto& [offset, size] : index) {
        code("00dc");
        put32(0x10);
        put32(offset);
        put32(size);
    }
    patch(riffSize, uint32_t(b.size() - 8));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace qbfixture
