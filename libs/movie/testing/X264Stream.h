#pragma once
// Test helper: a small H.264 stream made by libx264 — the parameter sets and, per frame, the
// length-prefixed sample with its timing, as an H.264 compressor hands them to a movie writer.

#include <cstdint>
#include <string>
#include <vector>

namespace qbtest {

struct X264Options {
    int width = 320;
    int height = 240;
    int frames = 10;
    int fpsNum = 30000;
    int fpsDen = 1001;
    int bframes = 2;
    bool interlaced = false;
    const char* profile = "high";
    bool annexB = false;  // start codes instead of 4-byte lengths
};

struct X264Frame {
    std::vector<uint8_t> data;  // the NAL units of one picture
    int64_t pts = 0;            // in frames
    int64_t dts = 0;
    bool keyframe = false;
};

struct X264Stream {
    std::vector<uint8_t> sps;  // NAL units without start code or length
    std::vector<uint8_t> pps;
    std::vector<X264Frame> frames;  // in decode order
    // The 'avcC' payload (AVCDecoderConfigurationRecord) for these parameter sets.
    std::vector<uint8_t> avcC() const;
};

// Encodes a moving test pattern; an empty stream (no SPS) when the encoder refused.
X264Stream encodeX264(const X264Options& options);

}  // namespace qbtest
